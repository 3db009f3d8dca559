#pragma once

#include <future>
#include <string>

#include "TeamClient.h"
#include "phonelist/Clock.h"
#include "phonelist/PhoneDocument.h"

namespace team {

/// The name a saved list's upload is shown under: the file's name without its folder, as the
/// window shows it (valid UTF-8, U+FFFD for each byte outside it). Only for people to read:
/// the upload is known by the list's id.
std::string uploadNameOf(const std::string& filePath);

/// What the server learns of the document saved at savedAt to filePath: its id, the name
/// uploadNameOf gives, and every slot that holds a number, with its place and attempt. A
/// coded slot whose time the list does not know counts, as the file keeps it, as an attempt
/// at the save by an interviewer nobody knows.
ListUpload savedListUpload(const std::string& filePath, const phonelist::PhoneDocument& document,
                           const phonelist::Moment& savedAt);

/// What saving a list does in team mode: savedListUpload of it, saved now, goes to the server
/// through the journal, which holds it before this returns; it replaces the list's earlier
/// upload by this login. The save itself is done whatever becomes of it; throws Error when it
/// could not even be journaled, and the future fails at once when team work is off.
std::future<void> uploadSavedList(TeamClient& client, const std::string& filePath,
                                  const phonelist::PhoneDocument& document,
                                  const phonelist::Clock& clock = phonelist::systemClock());

}  // namespace team
