#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "settings/KnownStations.h"
#include "settings/ProfileFile.h"

namespace {

constexpr std::size_t kKeysProbed = 8;

// One directory per process, removed after every input because libFuzzer leaves without
// running exit handlers.
const std::filesystem::path& profileDirectory() {
    static const std::filesystem::path dir = [] {
        // On tmpfs the flush to disk of every atomic write costs next to nothing.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        return base / ("quorlen-settings-fuzz-" + std::to_string(getpid()));
    }();
    return dir;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void readSection(const settings::ProfileFile& file, const std::string& section) {
    std::vector<std::string> keys = file.sectionKeys(section);
    if (keys.size() > kKeysProbed) keys.resize(kKeysProbed);
    for (const std::string& key : keys) {
        file.readInteger(section, key, -1);
        check(file.readString(section, key, "").size() <= 4 * 2047);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::filesystem::create_directories(profileDirectory());
    const std::string path = (profileDirectory() / "Quorlen.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    settings::ProfileFile file(path);
    readSection(file, settings::kStationsSection);
    readSection(file, settings::kSettingsSection);
    const auto keys = file.sectionKeys(settings::kStationsSection);
    settings::knownStations(file, keys);

    // A write must come back as written and leave the other section alone. The value holds
    // no line break, so the write has no reason to be refused.
    const std::string value = bytes.substr(0, bytes.find_first_of("\r\n")).substr(0, 64);
    file.writeString(settings::kSettingsSection, "DIR", value);
    check(file.readString(settings::kSettingsSection, "dir", "?") == value);
    file.writeInteger(settings::kSettingsSection, "Station", static_cast<std::int32_t>(size));
    check(file.readInteger(settings::kSettingsSection, "STATION", -1) ==
          static_cast<std::int32_t>(size));
    check(file.sectionKeys(settings::kStationsSection) == keys);
    std::error_code ignored;
    std::filesystem::remove_all(profileDirectory(), ignored);
    return 0;
}
