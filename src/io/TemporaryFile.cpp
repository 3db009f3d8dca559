#include "TemporaryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Error.h"
#include "Paths.h"
#include "ReplaceFile.h"

namespace io {

namespace {

constexpr std::string_view kTemporaryPrefix = ".quorlen-save-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Where the file goes when target is no file of a folder, as a device or a pipe is not.
std::string systemTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && folder[0] == '/') return folder;
    return "/tmp";
}

}  // namespace

// Hidden and without the file's own extension, so a leftover after a crash is never offered
// as a list.
std::string temporaryFileName(const std::string& directory) {
    static std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    std::string name = directory + "/";
    name += kTemporaryPrefix;
    name += suffix;
    name += kTemporarySuffix;
    return name;
}

bool isTemporaryFileName(std::string_view name) {
    return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix);
}

TemporaryFile::TemporaryFile(const std::string& target) {
    struct stat info {};
    const bool special = ::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    m_directory = special ? systemTemporaryFolder() : folderOf(savedFilePath(target));
    removeAbandonedTemporaryFiles(m_directory);
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_lock < 0; ++attempt) {
        m_path = temporaryFileName(m_directory);
        m_lock = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        error = errno;
        if (m_lock < 0 && error != EEXIST) break;
    }
    if (m_lock < 0) {
        throw Error("Не удалось сохранить файл «" + displayPath(target) +
                    "»: не удалось создать временный файл (" + systemErrorText(error) + ").");
    }
    // Whoever writes the file by its name writes this same file, so the lock keeps the
    // cleaning of other saves away from it for as long as the work takes.
    ::flock(m_lock, LOCK_EX | LOCK_NB);
}

TemporaryFile::~TemporaryFile() {
    ::unlink(m_path.c_str());
    ::close(m_lock);
}

}  // namespace io
