/*
 * Turns a 64-bit state into 31-bit numbers and reduces them to a range; both bounded draws go
 * through the virtual raw31, so an override feeds them too.
 */
#include "RandomSource.h"

#include "Clock.h"

namespace phonelist {

// PCG32 (O'Neill): small state, good statistics, and the same sequence for the same seed.
namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
}  // namespace

void RandomSource::seed(std::uint32_t value) {
    m_state = 0;
    step();
    // Added between two steps, so the second multiplies the seed into the whole state before the
    // first draw.
    m_state += value;
    step();
}

std::uint32_t RandomSource::raw31() { return step(); }

std::uint32_t RandomSource::step() {
    const std::uint64_t old = m_state;
    m_state = old * kMultiplier + kIncrement;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    const auto rot = static_cast<std::uint32_t>(old >> 59U);
    // The mask keeps the left shift at 0 instead of an undefined 32 when rot is 0.
    const std::uint32_t out = (xorshifted >> rot) | (xorshifted << ((32U - rot) & 31U));
    return out >> 1U;
}

std::int32_t RandomSource::random(std::int32_t n) {
    if (n <= 0) return 0;
    return static_cast<std::int32_t>(raw31() % static_cast<std::uint32_t>(n));
}

std::int32_t RandomSource::uniform(std::int32_t n) {
    if (n <= 0) return 0;
    constexpr std::uint32_t kRange = 1U << 31U;
    const auto bound = static_cast<std::uint32_t>(n);
    // The largest multiple of n within 2^31: for n = 3 it is 2147483646, so the top two raw values
    // are redrawn.
    const std::uint32_t limit = kRange - kRange % bound;
    std::uint32_t value = raw31();
    while (value >= limit) value = raw31();
    return static_cast<std::int32_t>(value % bound);
}

void RandomSource::seedFromClock(const Clock& clock) { seed(clock.utcMillisecondsOfDay()); }

RandomSource& processRandom() {
    // Starts from the fixed default state, so runs repeat until it is seeded.
    static RandomSource source;
    return source;
}

}  // namespace phonelist
