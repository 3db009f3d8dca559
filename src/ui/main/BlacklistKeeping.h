#pragma once

#include <functional>

#include <QString>

#include "phonelist/Blacklist.h"

namespace ui {

/// Where the messages of the blacklist's keeping go: the standard error display.
using BlacklistMessage = std::function<void(const QString& text)>;

/// Loads the blacklist at start-up from source and, when it has to be saved to another file
/// (target: a blacklist carried over from beside the program), counts every line as new, so
/// the exit writes them all there. Numbers an earlier run could not save join it and are
/// saved to target at once; should that fail they stay kept for the exit.
void loadBlacklistAtStart(phonelist::Blacklist& blacklist, const QString& source,
                          const QString& target, const BlacklistMessage& show);

/// Saves the blacklist at exit, merging with what another copy of the program wrote
/// meanwhile. When it cannot be saved, the numbers this run added are kept for the next
/// start and the message says where; a file that could not be read at start is left alone
/// unless there is something to add.
void keepBlacklistAtExit(phonelist::Blacklist& blacklist, const QString& target,
                         const BlacklistMessage& show);

}  // namespace ui
