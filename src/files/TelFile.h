#pragma once

#include <string>

#include "FileError.h"
#include "TelFormat.h"
#include "io/FileOps.h"
#include "phonelist/PhoneTable.h"

namespace files {

/// Writes the table's rows to path, replacing the file atomically; on failure the old file
/// is unchanged and the error names the file: io::Error when it cannot be written, FileError
/// when the list cannot be written in the format. A read-only file (no write bit, or not
/// writable by this user) is refused with a FileError before anything is written.
void saveTelFile(const std::string& path, const phonelist::PhoneTable& table,
                 io::FileOps& ops = io::systemFileOps());

/// Replaces the table's rows with those of the file and opens it (after-open fires). On any
/// fault the table is left as it was and the error names the file: io::Error when it cannot
/// be read, FileError when it is no list or a damaged one. Folders, devices and files larger
/// than kMaxTelFileSize are refused before they are read.
void loadTelFile(const std::string& path, phonelist::PhoneTable& table);

}  // namespace files
