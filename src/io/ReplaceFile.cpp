#include "ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Error.h"
#include "Paths.h"
#include "TemporaryFile.h"

namespace io {

namespace {

[[noreturn]] void failSave(const std::string& path, const std::string& what, int errorNumber) {
    throw Error("Не удалось сохранить файл «" + displayPath(path) + "»: " + what + " (" +
                systemErrorText(errorNumber) + ").");
}

[[noreturn]] void refuseSave(const std::string& path, const std::string& why) {
    throw Error("Не удалось сохранить файл «" + displayPath(path) + "»: " + why + ".");
}

// A save writes its temporary file in well under this; one left this long unlocked was
// abandoned by a save that was killed.
constexpr std::time_t kAbandonedAfterSeconds = 60;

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

// Returns 0 once every byte is written, else the error.
int writeAll(FileOps& ops, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ops.write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// How many bytes from its start the open file already holds as they are to be. They need not
// be written again, so a new content that begins with the old one, as a blacklist that only
// grows does, is only appended. Nothing counts as there when the file cannot be read.
std::size_t bytesAlreadyThere(const std::string& target, const struct stat& opened,
                              std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t same = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_dev == opened.st_dev && info.st_ino == opened.st_ino) {
        const std::size_t limit =
            std::min(bytes.size(), static_cast<std::size_t>(std::max<off_t>(opened.st_size, 0)));
        std::vector<char> buffer(std::min<std::size_t>(limit, 1 << 16));
        while (same < limit) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min(buffer.size(), limit - same),
                                        static_cast<off_t>(same));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            const char* begin = buffer.data();
            const char* end = begin + got;
            const char* differs = std::mismatch(begin, end, bytes.data() + same).first;
            same += static_cast<std::size_t>(differs - begin);
            if (differs != end) break;
        }
    }
    ::close(fd);
    return same;
}

// A file system that cannot reserve room is written all the same.
bool cannotReserve(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == ENOTSUP || errorNumber == ENOSYS ||
           errorNumber == EINVAL;
}

// For when there is no room for a temporary file. Only the bytes that differ from the old
// content are written, from the first that differs, with the room that takes reserved first
// and the size left alone until the bytes are there: a full disk stops the save before the
// old content is touched, and a crash leaves the old bytes followed by some of the new, never
// a stretch of zeros. A save that only adds to the file is undone when it fails. Returns
// false when the file cannot be opened for writing either, so that the caller reports why the
// temporary file failed.
bool writeInPlace(const std::string& path, const std::string& target, std::string_view bytes,
                  FileOps& ops) {
    const int fd = ops.openExisting(target);
    if (fd < 0) return false;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ops.close(fd);
        failSave(path, "ошибка записи", error);
    }
    const off_t oldSize = opened.st_size;
    const std::size_t kept = bytesAlreadyThere(target, opened, bytes);
    const bool onlyAdding = static_cast<off_t>(kept) == oldSize;
    auto fail = [&](const char* what, int errorNumber) {
        // Cutting off what was appended gives the old file back; should even that fail, the
        // save's own error is still the one to report.
        if (onlyAdding) static_cast<void>(::ftruncate(fd, oldSize) == 0);
        ops.close(fd);
        failSave(path, what, errorNumber);
    };
    const auto size = static_cast<off_t>(bytes.size());
    const auto from = static_cast<off_t>(kept);
    if (size > from && ops.reserve(fd, from, size - from) != 0 && !cannotReserve(errno)) {
        fail("ошибка записи", errno);
    }
    if (::lseek(fd, from, SEEK_SET) != from) fail("ошибка записи", errno);
    if (const int error = writeAll(ops, fd, bytes.substr(kept)); error != 0) {
        fail("ошибка записи", error);
    }
    if (size < oldSize && ::ftruncate(fd, size) != 0) fail("ошибка записи", errno);
    if (ops.sync(fd) != 0) fail("ошибка записи на диск", errno);
    if (ops.close(fd) != 0) failSave(path, "ошибка записи на диск", errno);
    return true;
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the program with
// its unsaved work. The signal is held back on this thread while the bytes go, so the write
// fails with EPIPE and is reported, and one it raised is taken away before it is let through.
class BrokenPipeHeld {
public:
    BrokenPipeHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~BrokenPipeHeld() {
        if (!m_wasPending) {
            const struct timespec now {};
            while (::sigtimedwait(&m_pipe, nullptr, &now) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_wasPending = false;
};

// A device or a pipe is written as cp writes it: opened as it is, neither created nor cut,
// and the bytes sent through. Nothing is renamed over it.
void writeToSpecialFile(const std::string& path, std::string_view bytes, FileOps& ops,
                        const struct stat& info) {
    const int fd = ops.openExisting(path);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && S_ISFIFO(info.st_mode)) {
            refuseSave(path, "это канал, из которого никто не читает");
        }
        failSave(path, "не удалось открыть его для записи", error);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))) {
        ops.close(fd);
        refuseSave(path, "на его месте появился другой файл, сохраните еще раз");
    }
    int error = 0;
    {
        const BrokenPipeHeld held;
        error = writeAll(ops, fd, bytes);
    }
    if (error != 0) {
        ops.close(fd);
        failSave(path, "ошибка записи", error);
    }
    // A device or a pipe has no disk behind it to sync.
    if (ops.close(fd) != 0) failSave(path, "ошибка записи", errno);
}

bool isMember(uid_t account, gid_t group) {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize > 0 ? bufferSize : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    if (entry.pw_gid == group) return true;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count) + 32);
        count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether the account may write the file by its mode alone, as the system judges an account
// without privileges: by the owner's bits, else the group's, else everybody's.
bool accountMayWrite(uid_t account, const struct stat& file) {
    if (file.st_uid == account) return (file.st_mode & S_IWUSR) != 0;
    if (isMember(account, file.st_gid)) return (file.st_mode & S_IWGRP) != 0;
    return (file.st_mode & S_IWOTH) != 0;
}

// Whether this user may write the file at path. Root passes the system's check for any file,
// so for root the file's mode counts as well: a file that does not give root the right to
// write is not one a save of root's should change.
bool userMayWrite(const std::string& path, const struct stat& file) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return ::geteuid() != 0 || accountMayWrite(0, file);
}

std::string linkText(const std::string& link) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), text, sizeof text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// The owners of the links from path to the file they lead to, in their order.
std::vector<uid_t> linkOwners(const std::string& path) {
    std::vector<uid_t> owners;
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        owners.push_back(info.st_uid);
        const std::string next = linkText(current);
        if (next.empty()) break;
        current = next.front() == '/' ? next : pathInFolder(folderOf(current), next);
    }
    return owners;
}

enum class Place {
    New,      // nothing there yet, or something the temporary file's creation will report
    Regular,  // a file to replace
    Special,  // a device or a pipe, written in place
};

struct SaveTarget {
    Place place = Place::New;
    std::string path;  // of the file itself, links followed
    struct stat info {};
};

// What a save to path writes to, or why it must not.
SaveTarget saveTarget(const std::string& path) {
    SaveTarget target;
    target.path = path;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return target;
    const bool link = S_ISLNK(entry.st_mode);
    if (!link) {
        target.info = entry;
    } else if (::stat(path.c_str(), &target.info) != 0) {
        const int error = errno;
        // Creating the file a link names would let a link put there by anybody decide where
        // the program writes, and replacing the link would undo the user's arrangement.
        if (error == ENOENT)
            refuseSave(path,
                       "ссылка ведет к файлу «" + displayPath(linkText(path)) + "», которого нет");
        failSave(path, "не удалось пройти по ссылке", error);
    }
    const mode_t mode = target.info.st_mode;
    if (S_ISDIR(mode)) refuseSave(path, "на его месте папка");
    if (S_ISCHR(mode) || S_ISFIFO(mode)) {
        target.place = Place::Special;
        return target;
    }
    if (S_ISBLK(mode)) refuseSave(path, "на его месте дисковое устройство");
    if (S_ISSOCK(mode)) refuseSave(path, "на его месте сокет");
    if (!S_ISREG(mode)) refuseSave(path, "на его месте не обычный файл");
    target.place = Place::Regular;
    if (!link) return target;

    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        failSave(path, "не удалось пройти по ссылке", errno);
    }
    target.path = resolved;
    if (!userMayWrite(path, target.info)) {
        refuseSave(path, "ссылка ведет к файлу «" + displayPath(target.path) +
                             "», который вам нельзя изменять");
    }
    // A link is followed with no more right than its maker has: one that somebody else put
    // in the user's way does not make a save write over a file that person may not write.
    const uid_t user = ::geteuid();
    for (const uid_t owner : linkOwners(path)) {
        if (owner == user || owner == 0 || accountMayWrite(owner, target.info)) continue;
        refuseSave(path, "ссылка, сделанная другим пользователем, ведет к файлу «" +
                             displayPath(target.path) + "», который ему изменять нельзя");
    }
    return target;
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
        if (!isTemporaryFileName(entry->d_name)) continue;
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
    const SaveTarget where = saveTarget(path);
    if (where.place == Place::Special) {
        writeToSpecialFile(path, bytes, ops, where.info);
        return;
    }
    const std::string& target = where.path;
    const std::string directory = folderOf(target);
    const bool replacing = where.place == Place::Regular;
    const struct stat& old = where.info;
    // A new file's mode is narrowed by the umask, as for any new file.
    const mode_t mode = replacing ? (old.st_mode & 0777) : 0666;

    removeAbandonedTemporaryFiles(directory);
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = temporaryFileName(directory);
        fd = ops.openNew(tempName, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    const bool mayWriteInPlace = noTemporary == WhenNoTemporaryFile::WriteInPlace && replacing;
    if (fd < 0) {
        const int error = errno;
        if (mayWriteInPlace && writeInPlace(path, target, bytes, ops)) return;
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
        if (noRoom && mayWriteInPlace && writeInPlace(path, target, bytes, ops)) return;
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

    if (const int error = writeAll(ops, fd, bytes); error != 0) {
        return abandon("ошибка записи", error, false);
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
