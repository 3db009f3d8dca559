#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "FileError.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"

namespace files {

/// The tel format, described byte by byte in docs/tel-format.md.
inline constexpr std::string_view kTelMagic{"\x89QTEL\r\n\x1a", 8};
inline constexpr std::uint16_t kTelVersion = 1;
/// Far above any real list (a full exchange of 10,000 numbers with every note filled takes
/// about 400 KB); it bounds the memory a stray or hostile file can make the reader take.
inline constexpr std::int64_t kMaxTelFileSize = 16 * 1024 * 1024;

/// Markers in front of every value.
enum class ValueMarker : std::uint8_t { Empty = 0, Text = 1, Integer = 2 };
/// Type codes of the field descriptors.
enum class TypeCode : std::uint8_t { Text = 1, Integer = 2 };

/// The bytes of a tel file holding these rows. Throws FileError (without a file name) when
/// a value does not fit its field, because such a file could not be opened again.
std::string serializeTel(const std::vector<phonelist::Row>& rows);

/// The rows of a tel file's bytes. Checks everything and throws FileError naming
/// fileName (the path's bytes, shown as io::displayPath shows them) at the first fault;
/// never returns part of a list.
std::vector<phonelist::Row> parseTel(std::string_view bytes, const std::string& fileName);

/// The same rows and checks as parseTel, gathered in the table's own compact form for
/// PhoneTable::load: the way Open reads a file.
phonelist::RowBuffer parseTelRows(std::string_view bytes, const std::string& fileName);

/// The bytes of a tel file holding the table's rows, read from it one at a time; empty, with
/// problem saying why, when a value does not fit its field.
std::string serializeTelRows(const phonelist::PhoneTable& table, QString& problem);

}  // namespace files
