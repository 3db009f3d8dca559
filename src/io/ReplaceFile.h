#pragma once

#include <string>
#include <string_view>

#include "FileOps.h"

namespace io {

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

/// Replaces the file at path with these bytes: a temporary file in the same folder is
/// written, synced and renamed over the old one, whose permissions, and owner and group as
/// far as the system allows, the new file keeps. A symbolic link is followed, so its target
/// is replaced. On any failure the temporary file is removed, the old file stays byte for
/// byte as it was and an io::Error naming the path is thrown; only a file written in place (see
/// WhenNoTemporaryFile) may be left half written. Temporary files that saves killed halfway
/// left in the folder are removed first.
void replaceFile(const std::string& path, std::string_view bytes, FileOps& ops = systemFileOps(),
                 WhenNoTemporaryFile noTemporary = WhenNoTemporaryFile::Fail);

/// The file that a save of path replaces: the target of a symbolic link, else path itself.
std::string savedFilePath(const std::string& path);

/// Removes the temporary files of saves that were killed halfway from the folder: those of
/// our own naming that nobody holds locked and that were last written over a minute ago.
void removeAbandonedTemporaryFiles(const std::string& directory);

/// Removes the file at path; returns false when it could not be removed.
bool removeFile(const std::string& path);

}  // namespace io
