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
    /// The file is written over in place and synced. Only the bytes from the first that
    /// differs are written, with their room reserved first and without the size changing
    /// until they are there: where the new content begins with the old, the new bytes are
    /// only appended, and a crash meanwhile leaves the old content followed by part of the
    /// new; otherwise it may leave the file half written, which is better than losing the new
    /// content altogether. A failure of a save that only appends leaves the old file as it was.
    WriteInPlace,
};

/// Replaces the file at path with these bytes: a temporary file in the same folder is
/// written, synced and renamed over the old one, whose permissions, and owner and group as
/// far as the system allows, the new file keeps. On any failure the temporary file is removed,
/// the old file stays byte for byte as it was and an io::Error naming the path is thrown; only
/// a file written in place (see WhenNoTemporaryFile) may be left half written. Temporary files
/// that saves killed halfway left in the folder are removed first.
///
/// What is at path decides how it is written:
/// - a regular file, or nothing yet: as above;
/// - a character device or a named pipe (/dev/null, a terminal, a pipe): written in place as
///   cp writes it, neither created, cut nor replaced; a pipe nobody reads is refused at once
///   rather than waited on, and one whose reader goes away fails the save;
/// - a folder, a block device or a socket: refused;
/// - a symbolic link: followed, and the link stays. A link to a device or a pipe writes to
///   it as above. A link to a regular file replaces that file, provided the user may write it
///   (root only where the file's mode gives root the right) and so may whoever made each link
///   on the way other than the user or root: a link somebody else put there is followed with no
///   more right than theirs. A link that leads nowhere is refused: the file it names is not
///   created, nor the link replaced by a file.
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
