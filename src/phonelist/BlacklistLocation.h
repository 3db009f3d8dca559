#pragma once

#include <string>

namespace phonelist {

/// Where the blacklist file is kept, and which file start-up reads it from.
struct BlacklistLocation {
    /// The file written at exit.
    std::string path;
    /// The file read at start-up: path itself, or a blacklist left beside the program while
    /// path does not exist yet, so that its numbers carry over to the new place.
    std::string readPath;
    bool besideProgram = false;
};

/// What the choice of the blacklist's place rests on.
struct BlacklistPlaces {
    /// Ends in "/".
    std::string programDirectory;
    bool programDirectoryWritable = false;
    /// Ends in "/".
    std::string dataDirectory;
    bool dataFileExists = false;
    bool besideFileExists = false;
};

inline constexpr const char* kBlacklistFileName = "BlackList.txt";

/// Beside the program when its folder may be written, else in the data directory; a
/// blacklist already beside the program is read until the data directory holds one.
BlacklistLocation chooseBlacklistLocation(const BlacklistPlaces& places);

/// The blacklist's place for a program in programDirectory (ending in "/"), judged on the
/// running system (see io::canKeepFilesIn and io::dataDirectory). Nothing is made on disk: the
/// data directory is made by the first save into it (Blacklist::save, Blacklist::keepAdded).
BlacklistLocation blacklistLocation(const std::string& programDirectory);

}  // namespace phonelist
