#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Outcomes.h"
#include "Recall.h"
#include "SampleFigures.h"
#include "Survey.h"

namespace report {

/// A rate or share as Russian readers write it, with one decimal and a decimal comma:
/// "12,5 %"; "—" when there is none.
std::string percentText(std::optional<double> fraction);

/// A span of time in hours and minutes, as the interviewers' figures write it: "7:05".
std::string spanText(std::int64_t milliseconds);

/// A number with one decimal and the decimal comma: "1,3"; "—" when there is none.
std::string decimalText(std::optional<double> value);

/// What a summary's text holds beside the lists' own figures.
struct SummaryParts {
    /// The survey's figures by case; none where they are not known (the team's survey).
    const CaseFigures* cases = nullptr;
    /// The interviewers' days as well (from cases).
    bool interviewers = false;
    /// What the re-call rules made final, under rules; none where not known.
    const RecallFigures* recall = nullptr;
    const RecallRules* rules = nullptr;
    /// The figures over the survey's sample plan; none without a plan with a replicate
    /// released. With them, cases is expected to be their released figures.
    const SampleFigures* sample = nullptr;
};

/// The summary as aligned text for a terminal: each list's code table and rates, counted by
/// its slots; then, for more than one list, a line per list (its counts and the rates kRates
/// shows per list), their total and the survey's figures by case; then what the re-call rules
/// made final; then, with a sample, a line per replicate and per exchange; then, if asked, the
/// interviewers' days.
std::string summaryTable(const FolderSummary& summary, const SummaryParts& parts = {});

/// The interviewers' days as aligned text: a line per interviewer and day, each
/// interviewer's total, and the survey's.
std::string interviewersTable(const CaseFigures& cases);

/// The same as JSON (UTF-8, rates as fractions or null): "lists" and "total" by slots,
/// "survey" by case (with cases), "recall" (with recall), "sample" (with sample), "interviewers"
/// (if asked), "superseded", "failures".
std::string summaryJson(const FolderSummary& summary, const SummaryParts& parts = {});

}  // namespace report
