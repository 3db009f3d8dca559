#pragma once

#include <array>
#include <optional>
#include <string>

#include "Outcomes.h"

namespace report {

/// A rate or share as Russian readers write it, with one decimal and a decimal comma:
/// "12,5 %"; "—" when there is none.
std::string percentText(std::optional<double> fraction);

/// The heading of each rate, in the order rateValues lists them.
inline constexpr std::string_view kRateNames[] = {"RR1", "RR3", "COOP1", "REF1", "CON1"};
/// The rates in the order of kRateNames.
std::array<std::optional<double>, 5> rateValues(const Rates& rates);

/// The summary as aligned text for a terminal: each list's code table and rates, then, for
/// more than one list, a line per list and the total.
std::string summaryTable(const FolderSummary& summary);

/// The same as JSON (UTF-8, rates as fractions or null).
std::string summaryJson(const FolderSummary& summary);

}  // namespace report
