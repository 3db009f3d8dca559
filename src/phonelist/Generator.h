#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Sampling.h"

namespace phonelist {

class Clock;
class RandomSource;

inline constexpr int kNumbersPerExchange = 10000;
/// Consecutive draws without a new number after which a generation gives up.
inline constexpr int kMaxFruitlessDraws = 1'000'000;

/// How a generation draws its candidates (the settings keep it as well, so it lives below
/// both).
using Sampling = base::Sampling;

/// Which of the exchange's numbers (index first * 100 + second) occur anywhere in the text.
std::bitset<kNumbersPerExchange> numbersInText(std::int32_t station, std::string_view text);

/// How many of the exchange's numbers the text leaves free.
int freeNumberCount(std::int32_t station, std::string_view text);

/// Why a generation of count numbers cannot be fulfilled when `free` numbers of the exchange
/// are left, as a message for the user; empty when 1 <= count <= free. `withReserved` says
/// that numbers reserved in the survey's register were taken out besides the blacklist,
/// `withDoNotCall` that the numbers of the do-not-call list were.
std::string countRefusal(std::int32_t station, std::int32_t count, int free,
                         bool withReserved = false, bool withDoNotCall = false);

/// The digit modulus source: the day number written with at most 15 significant digits in
/// the given decimal separator, every "." removed, the first 7 characters deleted, read as a
/// 32-bit integer (0 when it is not one).
std::int32_t digitModulus(double dayNumber, std::string_view decimalSeparator);

/// A classic candidate, as index first * 100 + second: decimal forms of random(modulus)
/// strung together until there are at least six digits, the number cut from characters 2-3
/// and the two before the last.
int classicCandidate(RandomSource& random, std::int32_t modulus);

/// A candidate drawn with equal chance from the exchange's numbers, as index
/// first * 100 + second.
int uniformCandidate(RandomSource& random);

}  // namespace phonelist
