#pragma once

#include <optional>
#include <string>

#include "Outcomes.h"
#include "Survey.h"

namespace report {

/// A rate or share as Russian readers write it, with one decimal and a decimal comma:
/// "12,5 %"; "—" when there is none.
std::string percentText(std::optional<double> fraction);

/// The summary as aligned text for a terminal: each list's code table and rates, then, for
/// more than one list, a line per list (its counts and the rates kRates shows per list) and
/// the total.
std::string summaryTable(const FolderSummary& summary);

/// The same as JSON (UTF-8, rates as fractions or null).
std::string summaryJson(const FolderSummary& summary);

}  // namespace report
