#include "TelDirectory.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace files {

namespace {

bool hasTelSuffix(std::string_view name) {
    constexpr std::string_view kSuffix = ".tel";
    if (name.size() < kSuffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - kSuffix.size());
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        const char c = tail[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kSuffix[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> telFilesIn(const std::string& dir) {
    // An empty path would mean the working folder, which is not a folder the user chose.
    if (dir.empty()) return {};
    // The folder is read by its bytes: QDir skips names that are not UTF-8 and cannot open
    // a folder whose own name is not, as lists copied from older machines often are.
    std::error_code ec;
    std::filesystem::directory_iterator entries(
        dir, std::filesystem::directory_options::skip_permission_denied, ec);
    std::vector<std::string> names;
    if (ec) return names;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.front() == '.' || !hasTelSuffix(name)) continue;
        // Follows a link, so links to lists count and broken links, folders, devices and
        // pipes do not.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    return names;
}

}  // namespace files
