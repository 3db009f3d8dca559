#include "Places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "Error.h"
#include "Paths.h"

namespace io {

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

// The value of an environment variable that names a directory, when it is an absolute path:
// a relative one is ignored, as desktop programs agree to do for the XDG variables.
const char* absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

std::string homeDirectory() {
    if (const char* home = absoluteFromEnvironment("HOME")) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::string loginName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::string dataDirectory() {
    const char* xdg = absoluteFromEnvironment("XDG_DATA_HOME");
    std::string base = xdg != nullptr ? std::string(xdg) : homeDirectory() + "/.local/share";
    if (base.empty() || base.back() != '/') base += '/';
    return base + "quorlen/";
}

std::string configurationDirectory() {
    if (const char* xdg = absoluteFromEnvironment("XDG_CONFIG_HOME")) return xdg;
    return homeDirectory() + "/.config";
}

std::string executableDirectory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

bool canKeepFilesIn(const std::string& directory) {
    // access() answers for the real user and also sees a read-only file system; root passes
    // it everywhere else, hence the system's folders are ruled out by name.
    return ::access(directory.c_str(), W_OK | X_OK) == 0 && !isSystemFolder(directory);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isReadOnlyFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

void makeDirectories(const std::string& directory) {
    std::size_t from = 0;
    while (from < directory.size()) {
        const std::size_t slash = directory.find('/', from + 1);
        from = slash == std::string::npos ? directory.size() : slash;
        const std::string partial = directory.substr(0, from);
        if (partial.empty() || partial == "/") continue;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        const int error = errno;
        // A folder that is there already will do, whatever stopped mkdir from saying so.
        struct stat info {};
        if (::stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        throw Error("Не удалось создать папку «" + displayPath(partial) + "» (" +
                    systemErrorText(error) + ").");
    }
}

}  // namespace io
