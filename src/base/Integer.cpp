/*
 * Reads a signed decimal text in one pass, giving nullopt at the first character or value that
 * does not fit.
 */
#include "Integer.h"

#include <limits>

namespace base {

std::optional<std::int32_t> parseInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range holds the 32-bit minimum.
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 - (c - '0');
        // Checked after each digit, so value stays near ten times kLowest at worst and the 64-bit
        // product cannot overflow, however long the text.
        if (value < kLowest) return std::nullopt;
    }
    if (!negative) {
        // 2147483648 passes the loop's check but fits only with a minus.
        if (-value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        return static_cast<std::int32_t>(-value);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace base
