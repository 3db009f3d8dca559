#pragma once

#include <string>

#include "KeptList.h"

namespace phonelist {

/// The blacklist is placed as every kept list is (KeptList.h).
using BlacklistLocation = ListLocation;
using BlacklistPlaces = ListPlaces;

/// Beside the program when its folder may be written, else in the data directory; a
/// blacklist already beside the program is read until the data directory holds one.
inline BlacklistLocation chooseBlacklistLocation(const BlacklistPlaces& places) {
    return chooseListLocation(places, kBlacklistKind.fileName);
}

/// The blacklist's place for a program in programDirectory (ending in "/"), as listLocation.
inline BlacklistLocation blacklistLocation(const std::string& programDirectory) {
    return listLocation(programDirectory, kBlacklistKind.fileName);
}

}  // namespace phonelist
