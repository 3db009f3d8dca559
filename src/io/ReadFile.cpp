#include "ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Error.h"
#include "Paths.h"

namespace io {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void failRead(const std::string& path, int errorNumber) {
    if (errorNumber == ENOENT) throw Error("Файл «" + displayPath(path) + "» не найден.");
    throw Error("Не удалось прочитать файл «" + displayPath(path) + "» (" +
                systemErrorText(errorNumber) + ").");
}

[[noreturn]] void failTooLarge(const std::string& path, const ReadLimits& limits) {
    std::string message = "Файл «" + displayPath(path) + "» слишком велик";
    if (!limits.tooLargeFor.empty()) {
        message += " для ";
        message += limits.tooLargeFor;
    }
    throw Error(message + ".");
}

// Reads an open file; the file is regular, so it ends rather than waits.
std::string readOpened(const std::string& path, int fd, const struct stat& info,
                       const ReadLimits& limits) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limits.maxBytes) failTooLarge(path, limits);
    // Read straight into the result, sized from the file; the size is only a hint, as the file
    // may change while it is read, and one byte more shows its end without a second pass.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > limits.maxBytes) failTooLarge(path, limits);
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failRead(path, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limits.maxBytes) failTooLarge(path, limits);
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> read(const std::string& path, const ReadLimits& limits,
                                bool missingIsNothing) {
    // Non-blocking, so that a pipe or a device in the file's place is refused instead of
    // holding the program up; whether it is a regular file is asked of what was opened.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (missingIsNothing && (error == ENOENT || error == ENOTDIR)) return std::nullopt;
        failRead(path, error);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) failRead(path, errno);
    if (S_ISDIR(info.st_mode)) throw Error("«" + displayPath(path) + "» — папка, а не файл.");
    if (!S_ISREG(info.st_mode)) throw Error("«" + displayPath(path) + "» — не обычный файл.");
    return readOpened(path, fd.get(), info, limits);
}

}  // namespace

std::string readFile(const std::string& path, const ReadLimits& limits) {
    return *read(path, limits, false);
}

std::optional<std::string> readFileIfExists(const std::string& path, const ReadLimits& limits) {
    return read(path, limits, true);
}

}  // namespace io
