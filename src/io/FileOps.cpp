/*
 * Hands the steps of replacing a file to the system without retries or messages, so a short write
 * or EINTR reaches the caller as it is. Only syncDirectory and openExisting combine several calls.
 */
#include "FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace io {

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

int FileOps::syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}

int FileOps::openExisting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    // O_NONBLOCK matters only while opening; clearing that one bit keeps the other flags and lets
    // later writes wait.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // close may change errno, and the caller has to see why fcntl failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int FileOps::reserve(int fd, off_t offset, off_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length);
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

}  // namespace io
