#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlanFile.h"
#include "phonelist/Fields.h"

namespace phonelist {
class DoNotCallList;
}

namespace sample {

/// The plan file of a survey on one machine, which every copy of the program running there
/// may change at once: each change reads the file, changes it and writes it back while
/// holding its lock (io::FileLock), so that no two copies hand out the same number and none
/// undoes what another did. Each throws io::Error when the file cannot be read or written,
/// PlanError when it is damaged or the change cannot be made; the file then stays as it was.
class PlanStore {
public:
    explicit PlanStore(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    /// The file as it is now; nothing when there is none.
    std::optional<PlanFile> read() const;

    /// Draws the plan's sample (drawSample) and writes it as the survey's plan. A plan whose
    /// replicates have begun to be released is never replaced: its numbers are out.
    PlanFile drawAndSave(const SamplePlan& plan, std::string_view blacklistText,
                         const phonelist::DoNotCallList& doNotCall) const;

    /// Releases the next replicate (releaseNextReplicate).
    PlanFile releaseNext() const;

    /// Hands out up to count numbers of the released replicates (handOutNumbers), in their
    /// written form; they are recorded as handed out before they are returned.
    std::vector<std::string> handOut(std::uint32_t count) const;

private:
    std::string m_path;
};

/// A new list's rows holding the numbers, five to a row in their order, codes and notes empty.
std::vector<phonelist::Row> listRows(const std::vector<std::string>& numbers);

}  // namespace sample
