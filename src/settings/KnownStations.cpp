#include "settings/KnownStations.h"

#include <algorithm>

#include "settings/ProfileDocument.h"
#include "settings/ProfileFile.h"

namespace settings {

std::vector<std::int32_t> knownStations(const ProfileDocument& document,
                                        const std::vector<std::string>& keys) {
    std::vector<std::int32_t> stations;
    stations.reserve(keys.size());
    for (const std::string& key : keys) {
        const std::int32_t station = document.readInteger(kStationsSection, key, 0);
        if (station != 0) stations.push_back(station);
    }
    return stations;
}

std::vector<std::int32_t> knownStations(const ProfileFile& file,
                                        const std::vector<std::string>& keys) {
    return knownStations(file.read(), keys);
}

bool rememberStation(ProfileFile& file, std::int32_t station) {
    // A 0 would be skipped on reading anyway; writing it would only take up a key.
    if (station == 0) return false;
    bool written = false;
    file.whileLocked([&] {
        const ProfileDocument now = file.read();
        const std::vector<std::string> keys = now.sectionKeys(kStationsSection);
        const std::vector<std::int32_t> known = knownStations(now, keys);
        if (std::find(known.begin(), known.end(), station) != known.end()) return;
        file.writeInteger(kStationsSection, std::to_string(keys.size()), station);
        written = true;
    });
    return written;
}

}  // namespace settings
