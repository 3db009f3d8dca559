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
    /// Forces the folder's entries, and with them a rename into it, to the disk.
    virtual int syncDirectory(const std::string& directory);
    /// Opens an existing file for writing over it, leaving its content until it is written.
    virtual int openExisting(const std::string& path);
};

/// What a save does when there is no room for a temporary file: in a folder the user may not
/// write to, holding a file the user may, or on a disk too full for a second copy.
enum class WhenNoTemporaryFile {
    /// The save fails and the old file stays as it was: for files that must never be seen
    /// half written.
    Fail,
    /// The file is written over in place and synced; a crash meanwhile may leave it half
    /// written, which is better than losing the new content altogether.
    WriteInPlace,
};

/// The real system calls.
FileOps& systemFileOps();

/// Replaces the file at path with these bytes: a temporary file in the same folder is
/// written, synced and renamed over the old one, whose permissions, and owner and group as
/// far as the system allows, the new file keeps. A symbolic link is followed, so its target
/// is replaced. On any failure the temporary file is removed, the old file stays byte for
/// byte as it was and an Error naming the path is thrown; only a file written in place (see
/// WhenNoTemporaryFile) may be left half written. Temporary files that saves killed halfway
/// left in the folder are removed first.
void writeFileAtomically(const std::string& path, std::string_view bytes,
                         FileOps& ops = systemFileOps(),
                         WhenNoTemporaryFile noTemporary = WhenNoTemporaryFile::Fail);

/// The file that a save of path replaces: the target of a symbolic link, else path itself.
std::string savedFilePath(const std::string& path);

/// Removes the temporary files of saves that were killed halfway from the folder: those of
/// our own naming that nobody holds locked and that were last written over a minute ago.
void removeAbandonedTemporaryFiles(const std::string& directory);

/// The whole file; throws Error naming the path when it cannot be read.
std::string readWholeFile(const std::string& path);

/// A short Russian explanation of a system error number, for messages such as
/// "Не удалось сохранить файл «…»: нет места на диске".
std::string systemErrorText(int errorNumber);

}  // namespace phonelist
