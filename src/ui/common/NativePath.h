#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace ui {

// The windows hold paths as QString; the libraries below them take and give the file system's
// bytes. These convert at the windows' edge.

/// A path's bytes as a QString that encodePath turns back into the same bytes. Valid UTF-8
/// reads as text; each byte outside valid UTF-8 (a folder named in CP1251, say) is kept as
/// the lone code unit U+DC80 + (byte - 0x80), which text decoded from UTF-8 never holds.
/// QFile::decodeName cannot be used for this: on Unix it decodes UTF-8 and turns every such
/// byte into U+FFFD, so the file could no longer be found.
QString decodePath(std::string_view bytes);

/// The file system's bytes for a path, the inverse of decodePath: escaped bytes are put
/// back, everything else is written as UTF-8.
std::string encodePath(const QString& path);

/// The path for people to read, as io::displayPath shows it: a part that is not UTF-8 is read
/// as CP1251 after the mark of a guess, "≈Иванов.tel".
QString displayPath(const QString& path);

}  // namespace ui
