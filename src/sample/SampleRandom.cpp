/*
 * Steps a 64-bit state and scrambles its old value into 32 bits; the arithmetic relies on unsigned
 * wraparound, and changing it would change the sample a seed gives.
 */
#include "SampleRandom.h"

namespace sample {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
}  // namespace

// The increment is made odd, which the full period needs.
SampleRandom::SampleRandom(std::uint64_t seed, std::uint64_t stream)
    : m_increment((stream << 1U) | 1U) {
    next();
    m_state += seed;
    next();
}

std::uint32_t SampleRandom::next() {
    const std::uint64_t old = m_state;
    m_state = old * kMultiplier + m_increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rot = static_cast<std::uint32_t>(old >> 59U);
    // The mask turns a shift by 32, undefined when rot is 0, into a shift by 0.
    return (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
}

std::uint32_t SampleRandom::below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // 2^32 mod bound, computed in 32 bits.
    const std::uint32_t threshold = (0U - bound) % bound;
    // For bound 10 the threshold is 6, leaving 4294967290 accepted outputs, a multiple of 10.
    std::uint32_t value = next();
    while (value < threshold) value = next();
    return value % bound;
}

}  // namespace sample
