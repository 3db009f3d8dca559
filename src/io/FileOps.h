#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace io {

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
    /// Forces the folder's entries, and with them a rename into it, to the disk.
    virtual int syncDirectory(const std::string& directory);
    /// Opens an existing file for writing over it, leaving its content until it is written:
    /// nothing is created or truncated, and nothing is waited for (a pipe that nobody reads
    /// fails with ENXIO, a terminal does not become the program's). Writes to what it returns
    /// wait as usual.
    virtual int openExisting(const std::string& path);
    /// Reserves the disk's room for length bytes from offset without changing the file's
    /// size, so that a later write there does not run out of it; fails with EOPNOTSUPP where
    /// the file system cannot reserve.
    virtual int reserve(int fd, off_t offset, off_t length);
};

/// The real system calls.
FileOps& systemFileOps();

}  // namespace io
