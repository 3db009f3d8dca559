#pragma once

#include <string>
#include <string_view>

namespace io {

// Paths are the file system's bytes from end to end below the windows, whatever their
// encoding: a folder named in CP1251 on a disk from an older machine is found and saved under
// its real name. Only what people read is text.

/// What stands before a part of a path shown as CP1251 text: the name was not UTF-8, and its
/// letters are a guess.
inline constexpr std::string_view kGuessedNameMark = "\u2248";

/// The path for people to read, as UTF-8. A part between slashes that is valid UTF-8 shows as
/// it is; any other part is read as CP1251, the encoding that disks from older Russian
/// machines carry, and shown after kGuessedNameMark: "≈Иванов.tel". The one byte CP1251 leaves
/// undefined shows as U+FFFD.
std::string displayPath(std::string_view path);

/// The last component of path: what follows its last "/", all of it when it has none.
std::string fileNameOf(std::string_view path);

/// The folder part of path, without a final "/": "." for a bare name, "/" for a name in the
/// root.
std::string folderOf(std::string_view path);

/// The path of name in folder, with one "/" between them.
std::string pathInFolder(std::string_view folder, std::string_view name);

}  // namespace io
