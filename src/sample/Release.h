#pragma once

#include <cstdint>
#include <vector>

#include "PlanFile.h"

namespace sample {

/// How many numbers of the released replicates are still to be handed out.
std::uint32_t numbersLeft(const PlanFile& file);

/// Releases the next replicate as a whole. Throws PlanError when the sample is not drawn or
/// every replicate is out.
void releaseNextReplicate(PlanFile& file);

/// Hands out up to count of the numbers of the released replicates not handed out yet, the
/// earlier replicates first and each in its own order, and records them as handed out.
/// Throws PlanError when none is left (so the supervisor must release the next replicate).
std::vector<SampledNumber> handOutNumbers(PlanFile& file, std::uint32_t count);

}  // namespace sample
