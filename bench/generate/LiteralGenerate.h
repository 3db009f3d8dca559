#pragma once

#include <cstdint>
#include <string>

#include "phonelist/PhoneTable.h"

namespace phonelist {
class Clock;
class RandomSource;
}  // namespace phonelist

namespace bench {

/// The generation done the plain way: every candidate searched in the whole blacklist
/// text and in the list of numbers used so far. Kept only to measure against.
void literalGenerate(phonelist::PhoneTable& table, std::int32_t station, std::int32_t count,
                     const std::string& blacklistText, const phonelist::Clock& clock,
                     phonelist::RandomSource& random, const std::string& decimalSeparator);

}  // namespace bench
