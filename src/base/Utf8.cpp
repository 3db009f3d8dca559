#include "Utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned lead = *p;
    if (lead < 0x80) return 1;
    const auto left = static_cast<std::size_t>(end - p);
    // Two-byte sequences (Cyrillic among them) are the common case and have the simplest rule.
    if (lead < 0xC2) return 0;  // a continuation byte, or an overlong 2-byte form
    if (lead < 0xE0) return left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
    std::size_t size;
    if (lead < 0xF0) {
        size = 3;
    } else if (lead < 0xF5) {
        size = 4;
    } else {
        return 0;
    }
    if (left < size) return 0;
    // The range of the second byte depends on the lead byte: it rules out the overlong
    // forms, the UTF-16 surrogates and everything above U+10FFFF (Unicode table 3-7).
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead == 0xE0) {
        low = 0xA0;
    } else if (lead == 0xED) {
        high = 0x9F;
    } else if (lead == 0xF0) {
        low = 0x90;
    } else if (lead == 0xF4) {
        high = 0x8F;
    }
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t k = 2; k < size; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
    }
    return size;
}

const unsigned char* begin(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Numbers, codes and most notes are plain ASCII; taking it eight bytes at a time keeps the
// walk from dominating the time to save, load or export a list. Returns where the ASCII ends.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080u) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return p;
}

// A text that holds no byte of a sequence longer than two (ASCII, Cyrillic and the other
// alphabets up to U+07FF, nearly every text of a list) is counted without a walk: a
// continuation byte then belongs to the byte before it exactly when that is a two-byte lead,
// so its characters are its bytes less those pairs, and it is valid when every lead and every
// continuation byte is in a pair and no 0xC0 or 0xC1 (the leads of overlong forms) occurs.
// Sixteen bytes are classified at a time: a walk that branches on every byte takes twice as
// long over Russian words, and the table counts every text it takes.

// What shortSequences gives instead of a count of characters.
constexpr std::size_t kLongerSequence = kNotUtf8 - 1;
constexpr std::size_t kNotValid = kNotUtf8;

/// What is counted of the bytes of a text; whether it is valid only when asked for.
template <bool kCheckValid>
struct ByteCounts {
    std::size_t pairs = 0;
    std::size_t leads = 0;
    std::size_t continuations = 0;
    bool overlong = false;

    /// One byte, with the byte before it (0 at the start of the text); false for a byte of a
    /// longer sequence.
    bool add(unsigned byte, unsigned before) {
        if (byte >= 0xE0) return false;
        const bool continuation = (byte & 0xC0) == 0x80;
        pairs += continuation && before >= 0xC2 && before < 0xE0;
        if constexpr (kCheckValid) {
            leads += byte >= 0xC2;
            continuations += continuation;
            overlong |= byte == 0xC0 || byte == 0xC1;
        }
        return true;
    }

    /// The characters of size bytes, or kNotValid when asked for and so.
    std::size_t result(std::size_t size) const {
        if (kCheckValid && (overlong || pairs != leads || pairs != continuations)) return kNotValid;
        return size - pairs;
    }
};

using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Lanes16 = signed char __attribute__((vector_size(16)));  // a comparison's -1 or 0 a lane

Bytes16 load16(const unsigned char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool anyLane(Lanes16 lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

/// Sums per lane, each below 32 (they are added up before), so that eight fit in a byte.
std::size_t laneTotal(Bytes16 sums) {
    std::uint64_t halves[2];
    std::memcpy(halves, &sums, sizeof halves);
    std::size_t total = 0;
    for (const std::uint64_t half : halves) {
        total += static_cast<std::size_t>((half * 0x0101010101010101u) >> 56);
    }
    return total;
}

/// The characters of the bytes from p to end of a text that begins at start, kNotValid when
/// they are checked and found no UTF-8, kLongerSequence when they hold a byte of a sequence
/// longer than two.
template <bool kCheckValid>
std::size_t shortSequences(const unsigned char* start, const unsigned char* p,
                           const unsigned char* end) {
    const auto size = static_cast<std::size_t>(end - p);
    ByteCounts<kCheckValid> counts;
    // A block reads the byte before it as well, and the last one the sixteen bytes before the
    // end, so a text shorter than seventeen is counted byte by byte, as is a first byte.
    if (end - start < 17) {
        unsigned before = p > start ? p[-1] : 0;
        for (; p < end; before = *p++) {
            if (!counts.add(*p, before)) return kLongerSequence;
        }
        return counts.result(size);
    }
    if (p == start && !counts.add(*p++, 0)) return kLongerSequence;
    Bytes16 pairs{};
    Bytes16 leads{};
    Bytes16 continuations{};
    Lanes16 longer{};
    Lanes16 overlong{};
    int blocks = 0;
    auto addUp = [&] {
        counts.pairs += laneTotal(pairs);
        counts.leads += laneTotal(leads);
        counts.continuations += laneTotal(continuations);
        pairs = leads = continuations = Bytes16{};
        blocks = 0;
    };
    auto block = [&](const unsigned char* at, Lanes16 taken) {
        const Bytes16 bytes = load16(at);
        const Bytes16 before = load16(at - 1);
        const Lanes16 continuation = ((bytes & 0xC0) == 0x80) & taken;
        const Lanes16 leadBefore = (before >= 0xC2) & (before < 0xE0);
        longer |= (bytes >= 0xE0) & taken;
        pairs -= std::bit_cast<Bytes16>(continuation & leadBefore);
        if constexpr (kCheckValid) {
            const Lanes16 lead = (bytes >= 0xC2) & (bytes < 0xE0) & taken;
            leads -= std::bit_cast<Bytes16>(lead);
            continuations -= std::bit_cast<Bytes16>(continuation);
            overlong |= ((bytes & 0xFE) == 0xC0) & taken;
        }
        if (++blocks == 31) addUp();
    };
    for (; end - p >= 16; p += 16) block(p, ~Lanes16{});
    if (p < end) {
        // The last sixteen bytes, without those the blocks before took.
        const Lanes16 lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        block(end - 16, lane >= static_cast<signed char>(16 - (end - p)));
    }
    addUp();
    if (anyLane(longer)) return kLongerSequence;
    counts.overlong |= anyLane(overlong);
    return counts.result(size);
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    return sequenceLength(begin(text), begin(text) + text.size());
}

std::size_t characterLength(std::string_view text) {
    if (text.empty()) return 0;
    const std::size_t size = sequenceLength(begin(text), begin(text) + text.size());
    return size == 0 ? 1 : size;
}

std::size_t characterCount(std::string_view text) {
    const unsigned char* const start = begin(text);
    const unsigned char* const end = start + text.size();
    const unsigned char* p = skipAscii(start, end);
    std::size_t count = static_cast<std::size_t>(p - start);
    if (p == end) return count;
    if (const std::size_t counted = shortSequences<false>(start, p, end);
        counted != kLongerSequence) {
        return count + counted;
    }
    while (p < end) {
        const std::size_t size = sequenceLength(p, end);
        p += size == 0 ? 1 : size;
        ++count;
    }
    return count;
}

std::size_t validCharacterCount(std::string_view text) {
    const unsigned char* const start = begin(text);
    const unsigned char* const end = start + text.size();
    const unsigned char* p = skipAscii(start, end);
    std::size_t count = static_cast<std::size_t>(p - start);
    if (p == end) return count;
    if (const std::size_t counted = shortSequences<true>(start, p, end);
        counted != kLongerSequence) {
        return counted == kNotValid ? kNotUtf8 : count + counted;
    }
    while (p < end) {
        const std::size_t size = sequenceLength(p, end);
        if (size == 0) return kNotUtf8;
        p += size;
        ++count;
    }
    return count;
}

bool isValidUtf8(std::string_view text) { return validCharacterCount(text) != kNotUtf8; }

std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
        at += characterLength(text.substr(at));
    }
    return text.substr(0, at);
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const unsigned char* const start = begin(text);
    const unsigned char* const end = start + text.size();
    const unsigned char* run = start;
    const unsigned char* p = start;
    while (p < end) {
        const std::size_t size = sequenceLength(p, end);
        if (size > 0) {
            p += size;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        out += kReplacement;
        run = ++p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    return out;
}

}  // namespace base
