#pragma once

#include <cstdint>
#include <string>

#include "FileError.h"
#include "TelFormat.h"
#include "io/FileOps.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneTable.h"

namespace files {

/// Writes the table's rows to path as the list that list names (its id, parent and saved-at),
/// replacing the file atomically; on failure the old file is unchanged and the error names
/// the file: io::Error when it cannot be written, FileError when the list cannot be written
/// in the format. A read-only file (no write bit, or not writable by this user) is refused
/// with a FileError before anything is written.
void saveTelFile(const std::string& path, const phonelist::PhoneTable& table,
                 const TelListInfo& list, io::FileOps& ops = io::systemFileOps());
/// The same for a document: its table as the list it is (its id and parent), saved now.
void saveTelFile(const std::string& path, const phonelist::PhoneDocument& document,
                 io::FileOps& ops = io::systemFileOps());
/// The same for a table alone, as a list of its own: a fresh id, no parent, saved now.
void saveTelFile(const std::string& path, const phonelist::PhoneTable& table,
                 io::FileOps& ops = io::systemFileOps());

/// Replaces the table's rows with those of the file, attempts included, and opens it
/// (after-open fires); returns what the file tells of its list. On any fault the table is
/// left as it was and the error names the file: io::Error when it cannot be read, FileError
/// when it is no list or a damaged one. Folders, devices and files larger than
/// kMaxTelFileSize are refused before they are read. Files of every version are read.
TelListInfo loadTelFile(const std::string& path, phonelist::PhoneTable& table);
/// The same into a document, which takes the list's id and parent from the file.
TelListInfo loadTelFile(const std::string& path, phonelist::PhoneDocument& document);

/// The bytes of the list file at path, refused as loadTelFile refuses a file it cannot read.
std::string readTelBytes(const std::string& path);
/// The file's modification time in UTC milliseconds; 0 when it cannot be told.
std::int64_t modificationTime(const std::string& path);

}  // namespace files
