#pragma once

#include <string>

#include "Outcomes.h"
#include "team/TeamServer.h"

namespace report {

/// The survey's figures by case over the whole team as a summary called name: each line
/// counts the cases (numbers) whose final disposition its code decides, as the server counts
/// them over every list uploaded, so that numbers is the count of cases.
Summary summaryOfTeam(const team::TeamCaseFigures& team, const std::string& name);

/// Which numbers the team's figures count when the survey has a sample plan, as the window
/// and the report say it beside them; empty without a plan.
std::string teamSampleScope(const team::TeamCaseFigures& team);

}  // namespace report
