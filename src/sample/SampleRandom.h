#pragma once

#include <cstdint>

namespace sample {

/// The random source of a sample draw: PCG32 (XSH RR, 64-bit state) with the seed and the
/// stream given in full, so that a plan's seed gives the same numbers on every machine and
/// with every library. Its output is part of the plan file's promise (docs/sample-plan.md).
class SampleRandom {
public:
    /// The generator as pcg32_srandom_r(seed, stream) sets it up.
    SampleRandom(std::uint64_t seed, std::uint64_t stream);

    /// The next 32-bit output.
    std::uint32_t next();
    /// A value drawn with equal chance from 0 .. bound-1 (0 for bound 0): outputs below
    /// 2^32 mod bound, which would favour the low residues, are drawn again.
    std::uint32_t below(std::uint32_t bound);

private:
    std::uint64_t m_state = 0;
    std::uint64_t m_increment = 0;
};

}  // namespace sample
