#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "phonelist/Generator.h"

namespace sample {

/// For each of the stations (none negative), the numbers of its exchange that occur
/// anywhere in the text, exactly as phonelist::numbersInText finds them for one station, but
/// in one pass over the text for all of them: a blacklist of a million lines is read once,
/// not once per exchange.
std::vector<std::bitset<phonelist::kNumbersPerExchange>> numbersInTextOfEach(
    const std::vector<std::int32_t>& stations, std::string_view text);

}  // namespace sample
