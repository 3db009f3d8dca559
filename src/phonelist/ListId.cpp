/*
 * Draws 16-byte ids from the system's random device and turns them into hexadecimal text and back.
 * Both directions go through the bytes in array order, the high half of each first, so
 * fromHex(hex()) gives the same id; the hash folds the first eight bytes.
 */
#include "ListId.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace phonelist {

ListId ListId::random() {
    // The generator's own source is seeded from the clock and repeats; ids must not.
    std::random_device device;
    ListId id;
    do {
        for (std::size_t i = 0; i < id.bytes.size(); i += 4) {
            const std::uint32_t word = device();
            std::memcpy(id.bytes.data() + i, &word, 4);
        }
    } while (id.isNil());
    return id;
}

std::optional<ListId> ListId::fromHex(std::string_view text) {
    ListId id;
    // Checked first, as the loop below reads 32 characters without a bound check.
    if (text.size() != 2 * id.bytes.size()) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The digits "a7" give 10 * 16 + 7 = 167.
        id.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return id;
}

bool ListId::isNil() const {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string ListId::hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace phonelist

std::size_t std::hash<phonelist::ListId>::operator()(const phonelist::ListId& id) const noexcept {
    // The bits are random already; any eight of them make a good hash.
    std::uint64_t word;
    // Copied rather than cast, as the byte array need not be aligned for a 64-bit read.
    std::memcpy(&word, id.bytes.data(), sizeof word);
    // Brings the upper half in where size_t has 32 bits.
    return static_cast<std::size_t>(word ^ (word >> 32));
}
