#pragma once

#include <string>

#include "Blacklist.h"
#include "KeptList.h"

namespace phonelist {

/// Loads the blacklist at start-up as loadListAtStart does.
inline std::string loadBlacklistAtStart(Blacklist& blacklist, const std::string& source,
                                        const std::string& target,
                                        const ErrorText& errorText = {}) {
    return loadListAtStart(blacklist, kBlacklistKind, source, target, errorText);
}

/// Saves the blacklist at exit as keepListAtExit does.
inline std::string keepBlacklistAtExit(Blacklist& blacklist, const std::string& target,
                                       const ErrorText& errorText = {}) {
    return keepListAtExit(blacklist, kBlacklistKind, target, errorText);
}

}  // namespace phonelist
