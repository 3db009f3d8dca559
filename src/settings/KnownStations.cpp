#include "settings/KnownStations.h"

#include <algorithm>

#include "settings/ProfileDocument.h"
#include "settings/ProfileFile.h"

namespace settings {

std::vector<std::int32_t> knownStations(const ProfileDocument& document) {
    std::vector<std::int32_t> stations = document.sectionIntegers(kStationsSection, 0);
    std::erase(stations, 0);
    return stations;
}

bool rememberStation(ProfileFile& file, std::int32_t station) {
    // A 0 would be skipped on reading anyway; writing it would only take up a key.
    if (station == 0) return false;
    bool written = false;
    file.whileLocked([&] {
        // One value for every key name, so that their number names the new key.
        const std::vector<std::int32_t> values = file.read().sectionIntegers(kStationsSection, 0);
        if (std::find(values.begin(), values.end(), station) != values.end()) return;
        file.writeInteger(kStationsSection, std::to_string(values.size()), station);
        written = true;
    });
    return written;
}

}  // namespace settings
