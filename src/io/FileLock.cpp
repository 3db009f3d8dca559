#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "ReplaceFile.h"

namespace io {

namespace {

constexpr std::chrono::milliseconds kRetryEvery{10};

bool stillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) {
    const std::string target = savedFilePath(path);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::string lockPath = target + ".lock";
        // Read and write, as an exclusive lock over NFS needs a descriptor open for writing.
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            lockPath.clear();
            // Non-blocking, so that a pipe in the file's place cannot hold the program up.
            fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(kRetryEvery);
        }
        if (lockPath.empty() || stillNamed(fd, lockPath)) {
            m_fd = fd;
            m_lockPath = std::move(lockPath);
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (m_fd < 0) return;
    // Removed while still held, so that nobody takes a lock on a file about to vanish
    // without learning of it.
    if (!m_lockPath.empty()) ::unlink(m_lockPath.c_str());
    ::close(m_fd);
}

}  // namespace io
