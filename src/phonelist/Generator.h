#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace phonelist {

class Clock;

inline constexpr int kNumbersPerExchange = 10000;
/// Consecutive draws without a new number after which a generation gives up.
inline constexpr int kMaxFruitlessDraws = 1'000'000;

/// Which of the exchange's numbers (index first * 100 + second) occur anywhere in the text.
std::bitset<kNumbersPerExchange> numbersInText(std::int32_t station, std::string_view text);

/// How many of the exchange's numbers the text leaves free.
int freeNumberCount(std::int32_t station, std::string_view text);

/// Why a generation of count numbers cannot be fulfilled when `free` numbers of the exchange
/// are left, as a message for the user; empty when 1 <= count <= free.
std::string countRefusal(std::int32_t station, std::int32_t count, int free);

/// The digit modulus source: the day number written with at most 15 significant digits in
/// the given decimal separator, every "." removed, the first 7 characters deleted, read as a
/// 32-bit integer (0 when it is not one).
std::int32_t digitModulus(double dayNumber, std::string_view decimalSeparator);

}  // namespace phonelist
