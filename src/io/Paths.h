#pragma once

#include <string>
#include <string_view>

namespace io {

// Paths are the file system's bytes from end to end below the windows, whatever their
// encoding: a folder named in CP1251 on a disk from an older machine is found and saved under
// its real name. Only what people read is text.

/// The path for people to read, as UTF-8: each byte outside valid UTF-8 shows as U+FFFD.
std::string displayPath(std::string_view path);

/// The last component of path: what follows its last "/", all of it when it has none.
std::string fileNameOf(std::string_view path);

/// The folder part of path, without a final "/": "." for a bare name, "/" for a name in the
/// root.
std::string folderOf(std::string_view path);

/// The path of name in folder, with one "/" between them.
std::string pathInFolder(std::string_view folder, std::string_view name);

}  // namespace io
