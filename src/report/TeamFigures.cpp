#include "TeamFigures.h"

#include <cstdint>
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

}  // namespace report
