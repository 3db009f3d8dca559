#include "DoNotCallList.h"

#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "KeptList.h"
#include "PhoneNumber.h"

namespace phonelist {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The exchange and the four digits of a number in its written form, as station * 10000 +
// index. Only the very text writtenForm gives counts, so that two lines share a key exactly
// when they are the same text: an exchange with a leading zero, or one beyond 32 bits, is
// some other text.
std::optional<std::uint64_t> writtenKey(std::string_view number) {
    const std::size_t n = number.size();
    if (n < 7 || n > 16) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(number.data());
    const auto* tail = p + n - 6;
    // Each digit less '0' is below 10 exactly when it is a digit.
    const unsigned d1 = tail[1] - 48u, d2 = tail[2] - 48u, d3 = tail[4] - 48u, d4 = tail[5] - 48u;
    if (tail[0] != '-' || tail[3] != '-' || ((d1 > 9) | (d2 > 9) | (d3 > 9) | (d4 > 9))) {
        return std::nullopt;
    }
    const std::size_t digits = n - 6;
    if (digits > 1 && p[0] == '0') return std::nullopt;
    std::uint64_t station = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const unsigned d = p[i] - 48u;
        if (d > 9) return std::nullopt;
        station = station * 10 + d;
    }
    if (station > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return station * kNumbersPerExchange + d1 * 1000 + d2 * 100 + d3 * 10 + d4;
}

// Calls f with every line of a text whose lines all end in CR LF, and hold no other CR or
// LF, from offset on.
template <typename F>
void forEachCrLfLine(std::string_view text, std::size_t offset, F&& f) {
    const char* p = text.data() + offset;
    const char* end = text.data() + text.size();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r') ++stop;
        f(std::string_view(p, static_cast<std::size_t>(stop - p)));
        p = stop + 2;
    }
}

}  // namespace

// Built from the text in one walk and brought up to date by walking only what was appended
// since; any other change of the text builds it anew.
struct DoNotCallList::Index {
    std::uint64_t revision = 0;
    std::size_t indexedBytes = 0;
    /// writtenKey of every line in the written form; a line held twice is here twice.
    std::vector<std::uint64_t> keys;
    /// The other lines, blanks taken off.
    std::unordered_set<std::string> others;
    /// The exchange asked about last, as the generation and a run of questions about one
    /// list's numbers ask about one exchange again and again.
    std::int32_t station = 0;
    bool stationKnown = false;
    std::bitset<kNumbersPerExchange> stationNumbers;

    void take(std::string_view text, std::size_t from) {
        // A key or more to a line of a number and its line end.
        keys.reserve(keys.size() + (text.size() - from) / 8);
        const char* p = text.data() + from;
        const char* end = text.data() + text.size();
        while (p < end) {
            // A line as the program writes it is read in one walk over its bytes; any other
            // goes the long way, which gives the same key.
            if (const char* next = takeWritten(p, end)) {
                p = next;
                continue;
            }
            const char* stop = p;
            while (*stop != '\r') ++stop;
            const std::string_view number =
                trimmedLine(std::string_view(p, static_cast<std::size_t>(stop - p)));
            if (const auto key = writtenKey(number)) {
                keys.push_back(*key);
            } else if (!number.empty()) {
                others.emplace(number);
            }
            p = stop + 2;
        }
        indexedBytes = text.size();
        stationKnown = false;
    }

    // Takes the key of a line at p that is a written number followed by CR LF and returns
    // where the next line starts; null for any other line.
    const char* takeWritten(const char* p, const char* end) {
        std::uint64_t exchange = 0;
        const char* q = p;
        while (q < end && static_cast<unsigned char>(*q - '0') <= 9) {
            exchange = exchange * 10 + static_cast<unsigned>(*q - '0');
            ++q;
        }
        const auto digits = static_cast<std::size_t>(q - p);
        if (digits == 0 || digits > 10 || (digits > 1 && *p == '0') || end - q < 8) return nullptr;
        const auto digit = [q](int at) { return static_cast<unsigned char>(q[at] - '0'); };
        if (q[0] != '-' || q[3] != '-' || q[6] != '\r' || digit(1) > 9 || digit(2) > 9 ||
            digit(4) > 9 || digit(5) > 9) {
            return nullptr;
        }
        if (exchange > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            return nullptr;
        }
        keys.push_back(exchange * kNumbersPerExchange + digit(1) * 1000u + digit(2) * 100u +
                       digit(4) * 10u + digit(5));
        return q + 8;
    }

    const std::bitset<kNumbersPerExchange>& numbersOf(std::int32_t exchange) {
        if (stationKnown && station == exchange) return stationNumbers;
        stationNumbers.reset();
        if (exchange >= 0) {
            const std::uint64_t first = static_cast<std::uint64_t>(exchange) * kNumbersPerExchange;
            for (const std::uint64_t key : keys) {
                const std::uint64_t index = key - first;
                if (index < kNumbersPerExchange)
                    stationNumbers.set(static_cast<std::size_t>(index));
            }
        } else if (!others.empty()) {
            // The written form of a negative exchange is no key; such lines are found by
            // their text.
            for (int index = 0; index < kNumbersPerExchange; ++index) {
                if (others.count(writtenForm(exchange, index / 100, index % 100)) != 0) {
                    stationNumbers.set(static_cast<std::size_t>(index));
                }
            }
        }
        station = exchange;
        stationKnown = true;
        return stationNumbers;
    }
};

DoNotCallList::DoNotCallList() : LineFile(keptListLimits(kDoNotCallKind)) {}

DoNotCallList::~DoNotCallList() = default;
DoNotCallList::DoNotCallList(DoNotCallList&&) noexcept = default;
DoNotCallList& DoNotCallList::operator=(DoNotCallList&&) noexcept = default;

const DoNotCallList::Index& DoNotCallList::index() const {
    if (!m_index || m_index->revision != revision() || m_index->indexedBytes > text().size()) {
        m_index = std::make_unique<Index>();
        m_index->revision = revision();
    }
    if (m_index->indexedBytes < text().size()) m_index->take(text(), m_index->indexedBytes);
    return *m_index;
}

void DoNotCallList::prepare() const { index(); }

bool DoNotCallList::contains(std::string_view number) const {
    const std::string_view trimmed = trimmedLine(number);
    if (trimmed.empty()) return false;
    index();
    if (const auto key = writtenKey(trimmed)) {
        const auto station = static_cast<std::int32_t>(*key / kNumbersPerExchange);
        return m_index->numbersOf(station)[static_cast<std::size_t>(*key % kNumbersPerExchange)];
    }
    return m_index->others.count(std::string(trimmed)) != 0;
}

std::bitset<kNumbersPerExchange> DoNotCallList::exchangeNumbers(std::int32_t station) const {
    index();
    return m_index->numbersOf(station);
}

std::vector<std::bitset<kNumbersPerExchange>> DoNotCallList::exchangeNumbersOfEach(
    const std::vector<std::int32_t>& stations) const {
    index();
    std::vector<std::bitset<kNumbersPerExchange>> found(stations.size());
    std::unordered_map<std::int32_t, std::size_t> slots;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (stations[i] >= 0) slots.emplace(stations[i], i);
    }
    for (const std::uint64_t key : m_index->keys) {
        const std::uint64_t exchange = key / kNumbersPerExchange;
        const auto slot = slots.find(static_cast<std::int32_t>(exchange));
        if (slot != slots.end()) {
            found[slot->second].set(static_cast<std::size_t>(key % kNumbersPerExchange));
        }
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // A negative exchange is found by its text, and a station named twice is one.
        if (stations[i] < 0) {
            found[i] = exchangeNumbers(stations[i]);
        } else if (const std::size_t first = slots.at(stations[i]); first != i) {
            found[i] = found[first];
        }
    }
    return found;
}

std::string DoNotCallList::exchangeText(std::int32_t station) const {
    const std::bitset<kNumbersPerExchange> listed = exchangeNumbers(station);
    std::string text;
    for (int index = 0; index < kNumbersPerExchange; ++index) {
        if (!listed[static_cast<std::size_t>(index)]) continue;
        text += writtenForm(station, index / 100, index % 100);
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> DoNotCallList::numbers() const {
    std::vector<std::string> result;
    std::unordered_set<std::string_view> seen;
    // About the count of numbers of the usual length.
    seen.reserve(text().size() / 10);
    forEachCrLfLine(text(), 0, [&](std::string_view line) {
        const std::string_view number = trimmedLine(line);
        if (!number.empty() && seen.insert(number).second) result.emplace_back(number);
    });
    return result;
}

bool DoNotCallList::add(std::string_view number) {
    const std::string_view trimmed = trimmedLine(number);
    if (trimmed.empty() || contains(trimmed)) return false;
    std::string line(trimmed);
    line += "\r\n";
    appendText(line);
    return true;
}

std::vector<std::string> DoNotCallList::addAll(const std::vector<std::string>& numbers) {
    std::vector<std::string> added;
    std::unordered_set<std::string_view> taken;
    std::string lines;
    // Every question is asked before the first line goes in, so that they all are answered
    // from the index as it stands.
    for (const std::string& number : numbers) {
        const std::string_view trimmed = trimmedLine(number);
        if (trimmed.empty() || contains(trimmed) || !taken.insert(trimmed).second) continue;
        added.emplace_back(trimmed);
        lines.append(trimmed);
        lines += "\r\n";
    }
    appendText(lines);
    return added;
}

std::size_t DoNotCallList::removeAll(const std::vector<std::string>& numbers) {
    std::string lines;
    for (const std::string& number : numbers) {
        lines += number;
        lines += "\n";
    }
    return removeLines(lines);
}

std::string doNotCallForm(std::string_view typed) {
    std::string digits;
    for (const char c : typed) {
        if (c == ' ' || c == '\t' || c == '-') continue;
        if (!isDigit(c)) return {};
        digits += c;
    }
    // An exchange of one to ten digits, then the four of the number.
    if (digits.size() < 5 || digits.size() > 14) return {};
    const std::string_view exchange = std::string_view(digits).substr(0, digits.size() - 4);
    std::uint64_t station = 0;
    for (const char c : exchange) station = station * 10 + static_cast<std::uint64_t>(c - '0');
    if (station > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
    const std::string_view rest = std::string_view(digits).substr(digits.size() - 4);
    return writtenForm(static_cast<std::int32_t>(station), (rest[0] - '0') * 10 + (rest[1] - '0'),
                       (rest[2] - '0') * 10 + (rest[3] - '0'));
}

}  // namespace phonelist
