#pragma once

#include <string>

#include "Outcomes.h"
#include "team/TeamServer.h"

namespace report {

/// The survey's figures over the whole team as a summary called name: the server counts the
/// numbers of every list uploaded by their codes.
Summary summaryOfTeam(const team::TeamSummary& team, const std::string& name);

}  // namespace report
