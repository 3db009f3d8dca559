#pragma once

#include <string_view>

#include "Sample.h"
#include "SamplePlan.h"

namespace phonelist {
class DoNotCallList;
}

namespace sample {

/// Draws the plan's sample. The frame is every number of the plan's exchanges less those the
/// blacklist text holds (its substring rule, as a new list leaves them out) and those of the
/// do-not-call list; a 100-number bank whose every number the blacklist holds is left out
/// and counted. The size is split among the exchanges in proportion to their frames times
/// their shares (proportionalAllocation); each exchange's numbers are drawn with equal chance
/// among its frame; the sample is then shuffled and dealt into the replicates in turn, so
/// that they are random and of equal size within one. The same plan over the same frame gives
/// the same sample, number for number (SampleRandom). Throws PlanError when the plan is
/// refused (planRefusal) or the frame cannot give its size.
Sample drawSample(const SamplePlan& plan, std::string_view blacklistText,
                  const phonelist::DoNotCallList& doNotCall);

}  // namespace sample
