#include "settings/KnownStations.h"

#include <algorithm>

#include "settings/ProfileFile.h"

namespace settings {

std::vector<std::int32_t> knownStations(const ProfileFile& file,
                                        const std::vector<std::string>& keys) {
    std::vector<std::int32_t> stations;
    stations.reserve(keys.size());
    for (const std::string& key : keys) {
        const std::int32_t station = file.readInteger(kStationsSection, key, 0);
        if (station != 0) stations.push_back(station);
    }
    return stations;
}

bool rememberStation(ProfileFile& file, std::int32_t station) {
    // A 0 would be skipped on reading anyway; writing it would only take up a key.
    if (station == 0) return false;
    bool written = false;
    file.whileLocked([&] {
        const std::vector<std::string> keys = file.sectionKeys(kStationsSection);
        const std::vector<std::int32_t> known = knownStations(file, keys);
        if (std::find(known.begin(), known.end(), station) != known.end()) return;
        file.writeInteger(kStationsSection, std::to_string(keys.size()), station);
        written = true;
    });
    return written;
}

}  // namespace settings
