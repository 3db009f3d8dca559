#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "FileError.h"
#include "TelLayout.h"
#include "phonelist/Fields.h"
#include "phonelist/ListId.h"
#include "phonelist/PhoneTable.h"

namespace files {

/// The tel format, described byte by byte in docs/tel-format.md.
inline constexpr std::string_view kTelMagic{"\x89QTEL\r\n\x1a", 8};
/// Far above any real list (a full exchange of 10,000 numbers with every note filled takes
/// about 400 KB); it bounds the memory a stray or hostile file can make the reader take.
inline constexpr std::int64_t kMaxTelFileSize = 16 * 1024 * 1024;

/// Markers in front of every value.
enum class ValueMarker : std::uint8_t { Empty = 0, Text = 1, Integer = 2 };
/// Type codes of the field descriptors.
enum class TypeCode : std::uint8_t { Text = 1, Integer = 2 };

/// A list file as Open reads it: what it tells of the list, and the rows with their attempts
/// in the table's own compact form, for PhoneTable::load.
struct TelList {
    TelListInfo info;
    phonelist::RowBuffer rows;
};

/// The id of the list of a version 1 file: the first 128 bits of the SHA-256 of its bytes.
phonelist::ListId version1ListId(std::string_view bytes);

/// The local time's offset from UTC at a moment (UTC milliseconds), in minutes east.
std::int16_t localOffsetMinutesAt(std::int64_t utcMilliseconds);

/// The bytes of a tel file holding these rows as the list that list names (its id, parent
/// and saved-at; its version is not asked: kTelVersion is written). A coded slot without an
/// attempt is written as one at the saved-at time by an interviewer nobody knows. Throws
/// FileError (without a file name) when a value does not fit its field, because such a file
/// could not be opened again; a list without an id is a std::logic_error.
std::string serializeTel(const std::vector<phonelist::Row>& rows, const TelListInfo& list);
/// The same as a list of its own: a fresh id, no parent, saved now.
std::string serializeTel(const std::vector<phonelist::Row>& rows);

/// The bytes of a tel file holding the table's rows and attempts as the list that list names,
/// read from it one row at a time; empty, with problem saying why, when a value does not fit
/// its field. The writer Save uses.
std::string serializeTelRows(const phonelist::PhoneTable& table, const TelListInfo& list,
                             QString& problem);

/// The rows of a tel file's bytes, of any version. Checks everything and throws FileError
/// naming fileName (the path's bytes, shown as io::displayPath shows them) at the first
/// fault; never returns part of a list.
std::vector<phonelist::Row> parseTel(std::string_view bytes, const std::string& fileName);

/// The same checks, giving the list as Open reads it. modifiedAt (UTC milliseconds) is the
/// file's modification time, which dates a version 1 file: its saved-at, and the attempt of
/// each of its coded slots, at the local offset of that moment by an unknown interviewer.
TelList parseTelList(std::string_view bytes, const std::string& fileName, std::int64_t modifiedAt);

/// Checks the bytes as parseTelList does and tells where their parts lie, for a walk over
/// them (TelNumbers); throws FileError at the first fault.
TelLayout checkTel(std::string_view bytes, const std::string& fileName, std::int64_t modifiedAt);

}  // namespace files
