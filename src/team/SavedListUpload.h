#pragma once

#include <future>
#include <string>

#include "TeamClient.h"
#include "phonelist/PhoneTable.h"

namespace team {

/// The name a saved list's results go to the server under: the file's name without its
/// folder, so that the list saved again replaces its earlier upload.
std::string uploadNameOf(const std::string& filePath);

/// What saving a list does in team mode: its results, every slot that holds a number, go to
/// the server under uploadNameOf(filePath), through the journal, which holds them before this
/// returns. The save itself is done whatever becomes of them; throws Error when they could
/// not even be journaled, and the future fails at once when team work is off.
std::future<void> uploadSavedList(TeamClient& client, const std::string& filePath,
                                  const phonelist::PhoneTable& table);

}  // namespace team
