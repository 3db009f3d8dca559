#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phonelist {

/// Written form of a number: exchange in decimal, "-", two digits, "-", two digits (44-07-93).
std::string writtenForm(std::int32_t station, int first, int second);

struct ResultCode {
    std::int32_t code;
    std::string_view legend;
};

inline constexpr std::int32_t kNotExistingCode = 99;

/// The result codes with their legend texts, in the order the printed legend lists them.
const std::vector<ResultCode>& resultCodes();

}  // namespace phonelist
