#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sample.h"
#include "SamplePlan.h"

namespace sample {

/// The file beside a survey's lists that holds its sample plan.
inline constexpr std::string_view kPlanFileName = "sample.qsp";
/// The newest version of the plan file this program writes and reads.
inline constexpr std::uint16_t kPlanFormatVersion = 1;
/// The largest plan file there is: the most exchanges and the largest sample drawn.
inline constexpr std::uint64_t kMaxPlanFileSize =
    64 + kMaxExchanges * 16 + std::uint64_t{kMaxSampleSize} * 6 + kMaxReplicates * 4;

/// What a plan file holds: the plan, the sample once drawn, and for each replicate released
/// so far (in order, from the first) how many of its numbers have been handed out to lists.
struct PlanFile {
    SamplePlan plan;
    std::optional<Sample> sample;
    std::vector<std::uint32_t> handedOut;

    bool operator==(const PlanFile&) const = default;
};

/// The file's bytes (docs/sample-plan.md). Throws std::logic_error for contents the reader
/// would refuse: a plan that planRefusal refuses, or a sample or release that does not fit it.
std::string planFileBytes(const PlanFile& file);

/// The plan file the bytes hold. Every count and length is checked against the rest of the
/// file before anything is allocated, and the sample against the plan; throws PlanError
/// naming fileName (as people read it) with the first fault found.
PlanFile planFileFromBytes(std::string_view bytes, const std::string& fileName);

/// Reads the plan file at path; throws io::Error when it cannot be read, PlanError when it is
/// not a plan file or is damaged.
PlanFile loadPlanFile(const std::string& path);

/// Replaces the plan file at path atomically (io::replaceFile); throws io::Error.
void savePlanFile(const std::string& path, const PlanFile& file);

/// The path of the plan file of the survey whose lists are in the folder.
std::string planFilePath(const std::string& folder);

}  // namespace sample
