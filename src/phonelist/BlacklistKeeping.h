#pragma once

#include <exception>
#include <functional>
#include <string>

#include "Blacklist.h"

namespace phonelist {

/// What the user reads of an error; without one, its message.
using ErrorText = std::function<std::string(const std::exception& error)>;

/// Loads the blacklist at start-up from source and, when it has to be saved to another file
/// (target: a blacklist carried over from beside the program), counts every line as new, so
/// the exit writes them all there. Numbers an earlier run could not save join it and are
/// saved to target at once; should that fail they stay kept for the exit. Returns what the
/// user must be told (a blacklist that could not be read, in the words of errorText), or
/// nothing.
std::string loadBlacklistAtStart(Blacklist& blacklist, const std::string& source,
                                 const std::string& target, const ErrorText& errorText = {});

/// Saves the blacklist at exit to target, merging with what another copy of the program
/// wrote meanwhile. When it cannot be saved, the numbers this run added are kept for the next
/// start (keptNumbersPath) and the message says where and which; a file that could not be
/// read at start is left alone unless there is something to add. Returns what the user must
/// be told, its errors in the words of errorText, or nothing.
std::string keepBlacklistAtExit(Blacklist& blacklist, const std::string& target,
                                const ErrorText& errorText = {});

}  // namespace phonelist
