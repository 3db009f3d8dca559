/*
 * Turns text into a 32-bit integer by handing its UTF-8 bytes to base::parseInt32.
 */
#include "IntegerText.h"

#include "base/Integer.h"

namespace ui {

std::optional<std::int32_t> parseInteger(QStringView text) {
    return base::parseInt32(text.toUtf8().toStdString());
}

std::int32_t integerOrZero(QStringView text) { return parseInteger(text).value_or(0); }

}  // namespace ui
