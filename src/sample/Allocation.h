#pragma once

#include <cstdint>
#include <vector>

namespace sample {

/// Splits size among strata in proportion to their measures by largest remainders: each
/// stratum gets its quota size * measure / total rounded down, and the units left go to the
/// largest fractions of a unit, the first strata first among equals. So each stratum's part
/// is within 1 of its quota, and the parts add up to size. Exact in integers, so the same on
/// every machine. The total of the measures must be above 0, and each measure times size must
/// fit in 64 bits (std::logic_error otherwise).
std::vector<std::uint32_t> proportionalAllocation(const std::vector<std::uint64_t>& measures,
                                                  std::uint32_t size);

}  // namespace sample
