#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace phonelist {

/// The system calls that replacing a file is made of, in the order they are used. The
/// default implementation calls the system; a test overrides one to make that step fail.
/// Each returns what the system call returns and sets errno on failure.
class FileOps {
public:
    virtual ~FileOps() = default;
    /// Creates a new file that must not exist yet and opens it for writing.
    virtual int openNew(const std::string& path, mode_t mode);
    virtual ssize_t write(int fd, const char* data, std::size_t size);
    /// Forces the written data to the disk.
    virtual int sync(int fd);
    virtual int close(int fd);
    /// Puts the finished file in place of the old one in one step.
    virtual int rename(const std::string& from, const std::string& to);
};

/// The real system calls.
FileOps& systemFileOps();

/// Replaces the file at path with these bytes: a temporary file in the same folder is
/// written, synced and renamed over the old one, which keeps its permissions. A symbolic
/// link is followed, so its target is replaced. On any failure the temporary file is
/// removed, the old file stays byte for byte as it was and an Error naming the path is
/// thrown.
void writeFileAtomically(const std::string& path, std::string_view bytes,
                         FileOps& ops = systemFileOps());

/// The whole file; throws Error naming the path when it cannot be read.
std::string readWholeFile(const std::string& path);

/// A short Russian explanation of a system error number, for messages such as
/// "Не удалось сохранить файл «…»: нет места на диске".
std::string systemErrorText(int errorNumber);

}  // namespace phonelist
