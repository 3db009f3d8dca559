#include "BlacklistLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace phonelist {

namespace {

namespace fs = std::filesystem;

// The system's own folders: /usr and what lies below it (/usr/local too), /bin and /sbin. A
// program there was installed by a package or an administrator; the file system hierarchy
// keeps such folders free of data, so the program keeps its data in the user's home,
// whoever runs it.
constexpr std::array<std::string_view, 3> kSystemFolders = {"/usr", "/bin", "/sbin"};

bool isSystemFolder(const std::string& directory) {
    std::error_code ec;
    fs::path resolved = fs::canonical(directory, ec);
    if (ec) resolved = fs::path(directory).lexically_normal();
    std::string text = resolved.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    for (std::string_view folder : kSystemFolders) {
        if (text == folder || (text.size() > folder.size() && text.starts_with(folder) &&
                               text[folder.size()] == '/')) {
            return true;
        }
    }
    return false;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Creates the missing folders of directory with mode 0700, as the user's data should be.
void makeDirectories(const std::string& directory) {
    std::string partial;
    std::size_t from = 0;
    while (from < directory.size()) {
        const std::size_t slash = directory.find('/', from + 1);
        partial = directory.substr(0, slash == std::string::npos ? directory.size() : slash);
        from = slash == std::string::npos ? directory.size() : slash;
        if (partial.empty() || partial == "/") continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

BlacklistLocation chooseBlacklistLocation(const BlacklistPlaces& places) {
    const std::string beside = places.programDirectory + kBlacklistFileName;
    if (places.programDirectoryWritable) return {beside, beside, true};
    const std::string data = places.dataDirectory + kBlacklistFileName;
    if (!places.dataFileExists && places.besideFileExists) return {data, beside, false};
    return {data, data, false};
}

BlacklistLocation blacklistLocation(const std::string& programDirectory) {
    BlacklistPlaces places;
    places.programDirectory = programDirectory;
    places.programDirectoryWritable = canKeepFilesIn(programDirectory);
    if (!places.programDirectoryWritable) {
        places.dataDirectory = dataDirectory();
        makeDirectories(places.dataDirectory);
        places.dataFileExists = fileExists(places.dataDirectory + kBlacklistFileName);
        places.besideFileExists = fileExists(programDirectory + kBlacklistFileName);
    }
    return chooseBlacklistLocation(places);
}

bool canKeepFilesIn(const std::string& directory) {
    // access() answers for the real user and also sees a read-only file system; root passes
    // it everywhere else, hence the system's folders are ruled out by name.
    return ::access(directory.c_str(), W_OK | X_OK) == 0 && !isSystemFolder(directory);
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::string dataDirectory() {
    std::string base;
    // A relative XDG_DATA_HOME is to be ignored, as the base directory specification says.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        base = homeDirectory() + "/.local/share";
    }
    if (base.empty() || base.back() != '/') base += '/';
    return base + "quorlen/";
}

}  // namespace phonelist
