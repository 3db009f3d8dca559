/*
 * Decides where the blacklist is read and where it is saved. blacklistLocation looks at the disk
 * and fills BlacklistPlaces; chooseBlacklistLocation decides from those answers alone, without
 * touching the disk.
 */
#include "BlacklistLocation.h"

#include "io/Places.h"

namespace phonelist {

BlacklistLocation chooseBlacklistLocation(const BlacklistPlaces& places) {
    const std::string beside = places.programDirectory + kBlacklistFileName;
    if (places.programDirectoryWritable) return {beside, beside, true};
    const std::string data = places.dataDirectory + kBlacklistFileName;
    // The old list is read from beside the program, but saved in the data directory.
    if (!places.dataFileExists && places.besideFileExists) return {data, beside, false};
    return {data, data, false};
}

BlacklistLocation blacklistLocation(const std::string& programDirectory) {
    BlacklistPlaces places;
    places.programDirectory = programDirectory;
    places.programDirectoryWritable = io::canKeepFilesIn(programDirectory);
    // With a writable program folder the choice is made before these fields are read, so they stay
    // unset.
    if (!places.programDirectoryWritable) {
        places.dataDirectory = io::dataDirectory();
        places.dataFileExists = io::exists(places.dataDirectory + kBlacklistFileName);
        places.besideFileExists = io::exists(programDirectory + kBlacklistFileName);
    }
    return chooseBlacklistLocation(places);
}

}  // namespace phonelist
