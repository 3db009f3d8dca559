#pragma once

#include <cstdint>

namespace phonelist {

class Clock;

/// A pseudo-random source with random(n): a non-negative 31-bit raw value modulo n, 0 for n = 0.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void seed(std::uint32_t value);
    /// The next raw value in 0 .. 2^31-1.
    virtual std::uint32_t raw31();

    std::int32_t random(std::int32_t n);
    /// A value drawn with equal chance from 0 .. n-1, 0 for n <= 0: raw values from the top
    /// of the range that would favour the low residues are drawn again.
    std::int32_t uniform(std::int32_t n);
    /// Seeds from the UTC time of day in milliseconds.
    void seedFromClock(const Clock& clock);

private:
    std::uint32_t step();

    std::uint64_t m_state = 0x853c49e6748fea9bULL;
};

/// The one random source of the program.
RandomSource& processRandom();

}  // namespace phonelist
