#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

class ProfileFile;

inline constexpr const char* kStationsSection = "Stations";
inline constexpr const char* kSettingsSection = "Settings";

/// The remembered exchanges: the Stations section's values in file order, 0 and
/// non-numbers skipped.
std::vector<std::int32_t> knownStations(const ProfileFile& file,
                                        const std::vector<std::string>& keys);

/// Writes a station that none of the keys holds under the key named by the number of keys
/// (replacing that key's value if a hand-edited section already has it). Returns whether it
/// wrote; station 0 is never written. Throws WriteError when the file cannot be written.
bool rememberStation(ProfileFile& file, const std::vector<std::string>& keys, std::int32_t station);

}  // namespace settings
