#include "BlacklistScan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace sample {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where a station's numbers go: a table by value for the usual short exchanges, a hash for
// the rest.
class StationSlots {
public:
    explicit StationSlots(const std::vector<std::int32_t>& stations) {
        std::int32_t largest = 0;
        for (const std::int32_t station : stations) largest = std::max(largest, station);
        for (std::int64_t bound = 10; bound <= largest; bound *= 10) ++m_maxDigits;
        if (largest < kDenseLimit) {
            m_dense.assign(static_cast<std::size_t>(largest) + 1, -1);
            for (std::size_t i = 0; i < stations.size(); ++i) {
                if (stations[i] >= 0) m_dense[static_cast<std::size_t>(stations[i])] = to32(i);
            }
        } else {
            for (std::size_t i = 0; i < stations.size(); ++i)
                m_sparse.emplace(stations[i], to32(i));
        }
    }

    int maxDigits() const { return m_maxDigits; }

    int slotOf(std::int64_t value) const {
        if (!m_dense.empty() || m_sparse.empty()) {
            return value < static_cast<std::int64_t>(m_dense.size())
                       ? m_dense[static_cast<std::size_t>(value)]
                       : -1;
        }
        if (value > INT32_MAX) return -1;
        const auto found = m_sparse.find(static_cast<std::int32_t>(value));
        return found == m_sparse.end() ? -1 : found->second;
    }

private:
    static constexpr std::int32_t kDenseLimit = 1 << 16;
    static int to32(std::size_t i) { return static_cast<int>(i); }

    int m_maxDigits = 1;
    std::vector<int> m_dense;
    std::unordered_map<std::int32_t, int> m_sparse;
};

}  // namespace

std::vector<std::bitset<phonelist::kNumbersPerExchange>> numbersInTextOfEach(
    const std::vector<std::int32_t>& stations, std::string_view text) {
    std::vector<std::bitset<phonelist::kNumbersPerExchange>> found(stations.size());
    if (stations.empty()) return found;
    const StationSlots slots(stations);
    const char* const begin = text.data();
    const char* const end = begin + text.size();

    // Each "-dd-dd" at d ends a number of every station whose decimal form ends right before
    // it: "144-12-34" holds 12-34 of 144, of 44 and of 4.
    const auto take = [&](const char* d) {
        const auto index = static_cast<std::size_t>(((d[1] - '0') * 10 + (d[2] - '0')) * 100 +
                                                    (d[4] - '0') * 10 + (d[5] - '0'));
        std::int64_t value = 0;
        std::int64_t weight = 1;
        for (int k = 1; k <= slots.maxDigits() && d - k >= begin; ++k) {
            const char c = d[-k];
            if (!isDigit(c)) break;
            value += (c - '0') * weight;
            weight *= 10;
            // A decimal form starts with 0 only when it is "0" itself.
            if (c == '0' && k > 1) continue;
            if (const int slot = slots.slotOf(value); slot >= 0) {
                found[static_cast<std::size_t>(slot)][index] = true;
            }
        }
    };
    const auto isNumberTail = [](const char* d) {
        return d[0] == '-' && isDigit(d[1]) && isDigit(d[2]) && d[3] == '-' && isDigit(d[4]) &&
               isDigit(d[5]);
    };

    // No match spans a line break, so the text is read line by line. A line that is one
    // number as the program writes it is taken in one walk; any other is searched dash by
    // dash.
    for (const char* line = begin; line < end;) {
        const char* q = line;
        while (q < end && isDigit(*q) && q - line <= 10) ++q;
        if (q > line && end - q >= 8 && isNumberTail(q) && q[6] == '\r' && q[7] == '\n') {
            take(q);
            line = q + 8;
            continue;
        }
        const auto* newline =
            static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const char* lineEnd = newline == nullptr ? end : newline;
        for (const char* d = line; lineEnd - d > 5;) {
            if (*d != '-') {
                d = static_cast<const char*>(
                    std::memchr(d, '-', static_cast<std::size_t>(lineEnd - 5 - d)));
                if (d == nullptr) break;
            }
            if (isNumberTail(d)) {
                take(d);
                // The second dash of the number may begin another ("12-34-56-78").
                d += 3;
            } else {
                ++d;
            }
        }
        line = newline == nullptr ? end : newline + 1;
    }
    return found;
}

}  // namespace sample
