#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

/// An exchange of the plan as the draw found it: how many of its numbers made the frame, how
/// many of its 100-number banks were left out as known not to exist, and its part of the
/// sample.
struct Stratum {
    std::int32_t station = 0;
    std::uint32_t frameSize = 0;
    std::uint16_t emptyBanks = 0;
    std::uint32_t allocated = 0;

    bool operator==(const Stratum&) const = default;
};

/// A number of the sample: its stratum (the plan's exchange by position), its index in the
/// exchange (first * 100 + second) and the replicate it is released in (from 0).
struct SampledNumber {
    std::uint32_t stratum = 0;
    std::uint16_t index = 0;
    std::uint16_t replicate = 0;

    bool operator==(const SampledNumber&) const = default;
};

/// A drawn sample: the strata in the plan's order and the numbers replicate by replicate,
/// each replicate in the order its numbers are handed out.
struct Sample {
    std::vector<Stratum> strata;
    std::vector<SampledNumber> numbers;
    std::uint16_t replicates = 1;

    /// The chance the number had of being drawn: its stratum's part over its frame.
    double probability(const SampledNumber& number) const;
    /// The number as the lists write it (44-07-93).
    std::string writtenForm(const SampledNumber& number) const;
    /// Where replicate r begins among the numbers, and how many it holds: the first
    /// (size mod replicates) replicates hold one number more than the rest.
    std::size_t replicateBegin(std::uint16_t r) const;
    std::size_t replicateSize(std::uint16_t r) const;

    bool operator==(const Sample&) const = default;
};

}  // namespace sample
