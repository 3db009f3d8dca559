#include "TeamFigures.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace report {

Summary summaryOfTeam(const team::TeamSummary& team, const std::string& name) {
    std::vector<std::pair<Code, std::int64_t>> counts;
    counts.reserve(team.codes.size());
    for (const team::CodeTotal& line : team.codes) counts.emplace_back(line.code, line.count);
    return summaryOfCounts(name, counts);
}

}  // namespace report
