#pragma once

#include <chrono>
#include <string>

namespace io {

/// Keeps the other copies of the program from writing a file between our reading it and our
/// writing it back: an exclusive lock, held from construction to destruction, that every
/// copy takes before a read-modify-write of that file.
///
/// The lock is taken on "<file>.lock" beside the file rather than on the file itself, since
/// a save renames a new file over the old one and a lock on the old one would no longer
/// exclude anybody. The lock file is removed by the holder that releases it; a copy that was
/// waiting on the removed one notices and takes a fresh one. Where the folder holds no new
/// file, the file itself is locked: a save there writes in place and keeps the file.
class FileLock {
public:
    /// Waits up to patience for the copy holding the lock; after that, and where neither
    /// file can be opened, goes on without it, as a save is better done than given up.
    explicit FileLock(const std::string& path,
                      std::chrono::milliseconds patience = std::chrono::seconds(10));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::string m_lockPath;  // empty when the file itself is locked
};

}  // namespace io
