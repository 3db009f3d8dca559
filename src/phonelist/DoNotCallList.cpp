#include "DoNotCallList.h"

#include <cstring>
#include <limits>
#include <optional>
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
    const char* tail = number.data() + n - 6;
    if (tail[0] != '-' || !isDigit(tail[1]) || !isDigit(tail[2]) || tail[3] != '-' ||
        !isDigit(tail[4]) || !isDigit(tail[5])) {
        return std::nullopt;
    }
    const std::string_view exchange = number.substr(0, n - 6);
    if (exchange.size() > 1 && exchange[0] == '0') return std::nullopt;
    std::uint64_t station = 0;
    for (const char c : exchange) {
        if (!isDigit(c)) return std::nullopt;
        station = station * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (station > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    const auto digits = [&](int at) { return static_cast<std::uint64_t>(tail[at] - '0'); };
    return station * kNumbersPerExchange + digits(1) * 1000 + digits(2) * 100 + digits(4) * 10 +
           digits(5);
}

// Calls f with every line of a text whose lines all end in CR LF, from offset on.
template <typename F>
void forEachCrLfLine(std::string_view text, std::size_t offset, F&& f) {
    const char* p = text.data() + offset;
    const char* end = text.data() + text.size();
    while (p < end) {
        const auto* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) lf = end;
        const char* stop = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
        f(std::string_view(p, static_cast<std::size_t>(stop - p)));
        p = lf + 1;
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
        forEachCrLfLine(text, from, [this](std::string_view line) {
            const std::string_view number = trimmedLine(line);
            if (number.empty()) return;
            if (const auto key = writtenKey(number)) {
                keys.push_back(*key);
            } else {
                others.emplace(number);
            }
        });
        indexedBytes = text.size();
        stationKnown = false;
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

const DoNotCallList::Index& DoNotCallList::index() const {
    if (!m_index || m_index->revision != revision() || m_index->indexedBytes > text().size()) {
        m_index = std::make_unique<Index>();
        m_index->revision = revision();
    }
    if (m_index->indexedBytes < text().size()) m_index->take(text(), m_index->indexedBytes);
    return *m_index;
}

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
