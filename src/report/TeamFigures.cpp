#include "TeamFigures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace report {

Summary summaryOfTeam(const team::TeamCaseFigures& team, const std::string& name) {
    std::vector<std::pair<Code, std::int64_t>> counts;
    counts.reserve(team.finalCodes.size());
    for (const team::FinalCodeCount& line : team.finalCodes)
        counts.emplace_back(line.code, line.cases);
    return summaryOfCounts(name, counts);
}

std::string teamSampleScope(const team::TeamCaseFigures& team) {
    if (team.replicates == 0) return {};
    const std::string all = std::to_string(team.replicates);
    // Before the first release the plan has given no number yet: the survey is what the
    // lists of exchanges hold.
    if (team.releasedReplicates == 0)
        return "выборка: не выпущено ни одной части из " + all + ", считаются все номера";
    return "выборка: выпущено частей " + std::to_string(team.releasedReplicates) + " из " + all +
           ", считаются только их номера";
}

}  // namespace report
