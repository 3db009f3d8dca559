#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

class ProfileDocument;
class ProfileFile;

inline constexpr const char* kStationsSection = "Stations";
inline constexpr const char* kSettingsSection = "Settings";

/// The remembered exchanges: the values of the keys of the Stations section in file order,
/// 0 and non-numbers skipped.
std::vector<std::int32_t> knownStations(const ProfileDocument& document);

/// Writes a station that the Stations section does not hold under the key named by the
/// number of its key names (replacing that key's value if a hand-edited section already has
/// it). The section is read as it is at the time of writing, under the file's lock, so that
/// a station another copy of the program added meanwhile is neither written over nor listed
/// twice. Returns whether it wrote; station 0 is never written. Throws WriteError when the
/// file cannot be written.
bool rememberStation(ProfileFile& file, std::int32_t station);

}  // namespace settings
