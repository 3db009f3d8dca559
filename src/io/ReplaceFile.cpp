#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "Error.h"
#include "Paths.h"

namespace io {

namespace {

[[noreturn]] void failSave(const std::string& path, const std::string& what, int errorNumber) {
    throw Error("Не удалось сохранить файл «" + displayPath(path) + "»: " + what + " (" +
                systemErrorText(errorNumber) + ").");
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

constexpr const char* kTemporaryPrefix = ".quorlen-save-";
constexpr const char* kTemporarySuffix = ".tmp";
// A save writes its temporary file in well under this; one left this long unlocked was
// abandoned by a save that was killed.
constexpr std::time_t kAbandonedAfterSeconds = 60;

// Hidden and without the file's own extension, so a leftover after a crash is never offered
// as a list.
std::string temporaryName(const std::string& directory) {
    static std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return directory + "/" + kTemporaryPrefix + suffix + kTemporarySuffix;
}

bool isTemporaryName(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    const std::size_t suffix = std::strlen(kTemporarySuffix);
    return length > prefix + suffix && std::strncmp(name, kTemporaryPrefix, prefix) == 0 &&
           std::strcmp(name + length - suffix, kTemporarySuffix) == 0;
}

// A refusal of a change of owner: not allowed (EPERM), or an owner this system cannot give a
// file, as an unmapped owner in a container (EINVAL).
bool refusedOwner(int errorNumber) { return errorNumber == EPERM || errorNumber == EINVAL; }

// Replacing a file keeps its owner and group where the system lets us: a user who may not
// give the file to its owner may still keep its group, which is what a shared file needs.
// A refusal leaves the new file ours; any other failure is reported.
int keepOwner(int fd, const struct stat& old) {
    if (old.st_uid == ::geteuid() && old.st_gid == ::getegid()) return 0;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
    if (!refusedOwner(errno)) return -1;
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || refusedOwner(errno)) return 0;
    return -1;
}

// For when there is no room for a temporary file: the old file is written over from its start
// and cut to the new length afterwards, with the room it grows by reserved first, so that a
// full disk stops the save before the old content is touched rather than after it has been
// truncated. Returns false when the file cannot be opened for writing either, so that the
// caller reports why the temporary file failed.
bool writeInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                  off_t oldSize, FileOps& ops) {
    const int fd = ops.openExisting(target);
    if (fd < 0) return false;
    auto fail = [&](const char* what, int errorNumber, bool closed) {
        if (!closed) ops.close(fd);
        failSave(path, what, errorNumber);
    };
    const auto size = static_cast<off_t>(bytes.size());
    if (size > oldSize) {
        const int reserved = ::posix_fallocate(fd, 0, size);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            fail("ошибка записи", reserved, false);
        }
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ops.write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) fail("ошибка записи", written < 0 ? errno : EIO, false);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd, size) != 0) fail("ошибка записи", errno, false);
    if (ops.sync(fd) != 0) fail("ошибка записи на диск", errno, false);
    if (ops.close(fd) != 0) fail("ошибка записи на диск", errno, true);
    return true;
}

}  // namespace

std::string savedFilePath(const std::string& path) {
    // A link is replaced through: its target gets the new bytes, the link stays.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

void removeAbandonedTemporaryFiles(const std::string& directory) {
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(entry->d_name)) continue;
        const std::string name = directory + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime <= kAbandonedAfterSeconds) continue;
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A save holds its temporary file locked until it has been renamed into place.
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
            ::unlink(name.c_str());
        }
        ::close(fd);
    }
    ::closedir(folder);
}

void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops,
                 WhenNoTemporaryFile noTemporary) {
    const std::string target = savedFilePath(path);
    const std::string directory = directoryOf(target);

    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) {
            throw Error("Не удалось сохранить файл «" + displayPath(path) +
                        "»: на его месте папка.");
        }
        mode = old.st_mode & 0777;
    }

    removeAbandonedTemporaryFiles(directory);
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = temporaryName(directory);
        fd = ops.openNew(tempName, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    const bool mayWriteInPlace =
        noTemporary == WhenNoTemporaryFile::WriteInPlace && replacing && S_ISREG(old.st_mode);
    if (fd < 0) {
        const int error = errno;
        if (mayWriteInPlace && writeInPlace(path, target, bytes, old.st_size, ops)) return;
        failSave(path, "не удалось создать временный файл", error);
    }
    // The lock tells a later save that this file is still being written. It lives on a
    // second descriptor of the same open file, so that it outlasts the close before the
    // rename and goes only once the file is in place.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const int lockFd = ::dup(fd);

    // Throws, unless the file could be written in place instead.
    auto abandon = [&](const char* what, int errorNumber, bool closed) {
        if (!closed) ops.close(fd);
        ::unlink(tempName.c_str());
        if (lockFd >= 0) ::close(lockFd);
        // A disk too full for a second copy of the file may still hold what it grows by.
        const bool noRoom = errorNumber == ENOSPC || errorNumber == EDQUOT;
        if (noRoom && mayWriteInPlace && writeInPlace(path, target, bytes, old.st_size, ops)) {
            return;
        }
        failSave(path, what, errorNumber);
    };

    if (replacing) {
        if (keepOwner(fd, old) != 0) {
            return abandon("не удалось сохранить владельца файла", errno, false);
        }
        // The umask may have narrowed the mode given to open, and a new owner clears the
        // set-id bits; the old file's mode wins.
        ::fchmod(fd, mode);
    }

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ops.write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return abandon("ошибка записи", written < 0 ? errno : EIO, false);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (ops.sync(fd) != 0) return abandon("ошибка записи на диск", errno, false);
    // Some file systems report a failed write only when the file is closed. On Linux the
    // descriptor is released even then, so it is not closed a second time.
    if (ops.close(fd) != 0) return abandon("ошибка записи на диск", errno, true);
    if (ops.rename(tempName, target) != 0) {
        return abandon("не удалось переименовать временный файл", errno, true);
    }
    if (lockFd >= 0) ::close(lockFd);
    // The rename is durable only once the directory entry is on disk. The new file is
    // already complete and in place, so a failure here is not reported.
    ops.syncDirectory(directory);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace io
