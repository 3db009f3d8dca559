#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

/// An optional sign followed by decimal digits whose value fits 32 bits; leading zeros are
/// allowed, blanks are not. Anything else, the empty text included, is no integer.
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace base
