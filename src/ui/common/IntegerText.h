#pragma once

#include <cstdint>
#include <optional>

#include <QStringView>

namespace ui {

/// An optional sign and decimal digits that fit 32 bits; anything else, the empty text
/// included, is no integer.
std::optional<std::int32_t> parseInteger(QStringView text);

/// The text as an integer, 0 when it is none.
std::int32_t integerOrZero(QStringView text);

}  // namespace ui
