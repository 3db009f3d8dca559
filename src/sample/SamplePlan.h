#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

/// A share of an exchange in hundredths of a percent; this one means all of it.
inline constexpr std::uint16_t kWholeExchange = 10000;
/// Bounds of a plan, which also bound what a reader of a plan file allocates.
inline constexpr std::size_t kMaxExchanges = 100'000;
inline constexpr std::uint32_t kMaxSampleSize = 1'000'000;
inline constexpr std::uint16_t kMaxReplicates = 10'000;

/// An exchange of the survey's area. An exchange that serves the area only in part counts
/// with its share: its stratum gets that part of the sample its numbers would otherwise get.
struct PlanExchange {
    std::int32_t station = 0;
    /// Hundredths of a percent, 1 .. kWholeExchange.
    std::uint16_t share = kWholeExchange;

    bool operator==(const PlanExchange&) const = default;
};

/// What a supervisor decides of a survey's sample: where the numbers come from, how many
/// are drawn, in how many replicates they are released, and the seed that makes the draw
/// repeatable.
struct SamplePlan {
    std::vector<PlanExchange> exchanges;
    std::uint32_t size = 0;
    std::uint16_t replicates = 1;
    std::uint64_t seed = 0;

    bool operator==(const SamplePlan&) const = default;
};

/// Why the plan cannot be drawn as it stands, for the user; empty when it can (the frame
/// aside, which only the draw knows): at least one exchange and at most kMaxExchanges, each
/// from 0 to 2 147 483 647 and named once, shares from 0.01 % to 100 %, a size from 1 to
/// kMaxSampleSize and from 1 to kMaxReplicates replicates, no more than numbers.
std::string planRefusal(const SamplePlan& plan);

/// A seed for a new plan, from the system's source of entropy.
std::uint64_t freshSeed();

}  // namespace sample
