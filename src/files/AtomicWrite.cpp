#include "AtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include <QFile>
#include <QFileInfo>

#include "FileError.h"
#include "SystemError.h"

namespace files {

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

namespace {

[[noreturn]] void fail(const QString& path, const QString& what, int errorNumber) {
    throw FileError(QStringLiteral("Не удалось сохранить файл «%1»: %2 (%3).")
                        .arg(path, what, systemErrorText(errorNumber))
                        .toStdString());
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Hidden and without the tel extension, so a leftover after a crash is never offered as a
// list.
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

}  // namespace

void replaceFile(const QString& path, std::string_view bytes, FileOps& ops) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) target = info.canonicalFilePath();
    const std::string targetName = QFile::encodeName(target).toStdString();
    const std::string directory = directoryOf(targetName);

    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    struct stat old {};
    const bool replacing = ::stat(targetName.c_str(), &old) == 0;
    if (replacing) {
        if (S_ISDIR(old.st_mode)) {
            throw FileError(QStringLiteral("Не удалось сохранить файл «%1»: на его месте папка.")
                                .arg(path)
                                .toStdString());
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
    if (fd < 0) fail(path, QStringLiteral("не удалось создать временный файл"), errno);

    auto abandon = [&](const QString& what, int errorNumber, bool closed) {
        if (!closed) ops.close(fd);
        ::unlink(tempName.c_str());
        fail(path, what, errorNumber);
    };

    // The umask may have narrowed the mode given to open; the old file's mode wins.
    if (replacing) ::fchmod(fd, mode);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ops.write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            abandon(QStringLiteral("ошибка записи"), written < 0 ? errno : EIO, false);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (ops.sync(fd) != 0) abandon(QStringLiteral("ошибка записи на диск"), errno, false);
    // Some file systems report a failed write only when the file is closed. On Linux the
    // descriptor is released even then, so it is not closed a second time.
    if (ops.close(fd) != 0) abandon(QStringLiteral("ошибка записи на диск"), errno, true);
    if (ops.rename(tempName, targetName) != 0) {
        abandon(QStringLiteral("не удалось переименовать временный файл"), errno, true);
    }
    syncDirectory(directory);
}

}  // namespace files
