/*
 * Parses decimal text strictly: an optional sign, then ASCII digits with no spaces, within 32
 * bits.
 */
#include "IntegerText.h"

#include <limits>

namespace ui {

std::optional<std::int32_t> parseInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Rejects empty text and a lone sign.
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative number, whose range reaches INT32_MIN.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 - (c - u'0');
        // Checking after each digit keeps the 64-bit value from overflowing on long input.
        if (value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    }
    if (!negative) {
        value = -value;
        // Only 2147483648 without a minus fails here, since -2147483648 passed the loop's check.
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t integerOrZero(QStringView text) { return parseInteger(text).value_or(0); }

}  // namespace ui
