#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Cases.h"
#include "Outcomes.h"
#include "sample/PlanFile.h"

namespace report {

// A survey whose numbers come from a sample plan counts only the cases of numbers in the
// replicates released so far: a number never released is not part of the sample, and a
// number no plan drew (a list typed by exchange) is not part of it either
// (docs/outcomes.md, "Over the sample").

/// Where a case's number stands in the sample.
struct SampleMark {
    std::uint16_t replicate = 0;  ///< from 0
    std::uint32_t stratum = 0;    ///< the plan's exchange by position
    double weight = 1.0;          ///< 1 / the number's chance of being drawn
    bool released = false;        ///< its replicate has been released
};

/// The figures of a replicate or a stratum, by case.
struct SampleLine {
    std::string name;        ///< "1" for the first replicate, the exchange for a stratum
    std::int64_t drawn = 0;  ///< the sample's numbers in it
    bool released = false;   ///< a replicate released; a stratum always
    Summary cases;           ///< its cases' final dispositions (released ones, for a stratum)
};

/// The survey's figures over its sample.
struct SampleFigures {
    /// The survey's figures over the cases of the released replicates alone; the
    /// interviewers' days stay those of every case.
    CaseFigures released;
    std::uint16_t releasedReplicates = 0;
    std::uint16_t replicates = 0;
    /// Every replicate in order, and each exchange over the released replicates.
    std::vector<SampleLine> replicateLines;
    std::vector<SampleLine> strataLines;
    /// Cases left out: numbers of replicates not released, and numbers the sample lacks.
    std::int64_t unreleasedCases = 0;
    std::int64_t outsideCases = 0;
    /// Each case's place in the sample, by its place among the survey's cases; none for a
    /// number the sample lacks.
    std::vector<std::optional<SampleMark>> marks;
};

/// The figures of the survey over the plan's sample; none when the plan has no sample drawn
/// or no replicate released yet, so that the survey counts as it would without a plan.
std::optional<SampleFigures> sampleFigures(const SurveyCases& survey, const sample::PlanFile& plan,
                                           const std::string& name);

/// The plan file of the first folder among paths that holds one; none when none does.
/// Throws io::Error or sample::PlanError when that file cannot be read.
std::optional<sample::PlanFile> surveyPlanFile(const std::vector<std::string>& paths);

/// The survey's figures over the plan beside its lists (surveyPlanFile, then sampleFigures);
/// none without one, and none with error set to why when the plan cannot be read, so that
/// the survey counts as without a plan.
std::optional<SampleFigures> surveySampleFigures(const SurveyCases& survey,
                                                 const std::vector<std::string>& paths,
                                                 const std::string& name, std::string& error);

/// The weight as the exports write it, with a decimal comma: "125,5"; up to six decimals.
std::string weightText(double weight);

}  // namespace report
