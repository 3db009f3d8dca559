#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SamplePlan.h"

namespace sample {

/// The exchanges of an area as a supervisor types them, one a line: the exchange alone (all
/// of it), or the exchange and its share in percent ("44 37,5%" or "44 37.5"; "44 100%" is all
/// of it). Blanks around and between are free; empty lines and lines from "#" on are skipped.
/// Throws PlanError naming the first line that is none of these.
std::vector<PlanExchange> exchangesFromText(std::string_view text);

/// The exchanges in the form exchangesFromText reads, each line ended by "\n".
std::string exchangesText(const std::vector<PlanExchange>& exchanges);

}  // namespace sample
