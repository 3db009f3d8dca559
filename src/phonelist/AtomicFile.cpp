#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Error.h"

namespace phonelist {

int FileOps::openNew(const std::string& path, mode_t mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

ssize_t FileOps::write(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

int FileOps::sync(int fd) { return ::fsync(fd); }

int FileOps::close(int fd) { return ::close(fd); }

int FileOps::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

std::string systemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case ENOSPC:
        case EDQUOT:
            return "нет места на диске";
        case EROFS:
            return "диск доступен только для чтения";
        case EISDIR:
            return "это папка";
        case ENOTDIR:
            return "часть пути не является папкой";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        default:
            return "системная ошибка " + std::to_string(errorNumber);
    }
}

namespace {

[[noreturn]] void failSave(const std::string& path, const std::string& what, int errorNumber) {
    throw Error("Не удалось сохранить файл «" + path + "»: " + what + " (" +
                systemErrorText(errorNumber) + ").");
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Hidden and without the file's own extension, so a leftover after a crash is never offered
// as a list.
std::string temporaryName(const std::string& directory) {
    static std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    return directory + "/.quorlen-save-" + suffix + ".tmp";
}

// The rename is durable only once the directory entry is on disk. The new file is already
// complete and in place when this runs, so a failure here is not reported.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A link is replaced through: its target gets the new bytes, the link stays.
std::string linkTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes, FileOps& ops) {
    const std::string target = linkTarget(path);
    const std::string directory = directoryOf(target);

    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) {
            throw Error("Не удалось сохранить файл «" + path + "»: на его месте папка.");
        }
        mode = old.st_mode & 0777;
    }

    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = temporaryName(directory);
        fd = ops.openNew(tempName, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) failSave(path, "не удалось создать временный файл", errno);

    auto abandon = [&](const char* what, int errorNumber, bool closed) {
        if (!closed) ops.close(fd);
        ::unlink(tempName.c_str());
        failSave(path, what, errorNumber);
    };

    // The umask may have narrowed the mode given to open; the old file's mode wins.
    if (replacing) ::fchmod(fd, mode);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ops.write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) abandon("ошибка записи", written < 0 ? errno : EIO, false);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (ops.sync(fd) != 0) abandon("ошибка записи на диск", errno, false);
    // Some file systems report a failed write only when the file is closed. On Linux the
    // descriptor is released even then, so it is not closed a second time.
    if (ops.close(fd) != 0) abandon("ошибка записи на диск", errno, true);
    if (ops.rename(tempName, target) != 0) {
        abandon("не удалось переименовать временный файл", errno, true);
    }
    syncDirectory(directory);
}

std::string readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto failRead = [&](int errorNumber) {
        throw Error("Не удалось прочитать файл «" + path + "» (" + systemErrorText(errorNumber) +
                    ").");
    };
    if (fd < 0) failRead(errno);
    // Read straight into the result, sized from the file; a file that grows meanwhile
    // still comes in whole.
    struct stat info {};
    std::size_t capacity = 1 << 16;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        capacity = static_cast<std::size_t>(info.st_size) + 1;
    }
    std::string bytes(capacity, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            failRead(error);
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(size);
    return bytes;
}

}  // namespace phonelist
