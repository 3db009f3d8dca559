#pragma once

#include <QString>

#include "FileError.h"
#include "TelFormat.h"
#include "io/FileOps.h"
#include "phonelist/PhoneTable.h"

namespace files {

/// Writes the table's rows to path, replacing the file atomically; on failure the old file
/// is unchanged and FileError names the file. A read-only file (no write bit, or not
/// writable by this user) is refused before anything is written.
void saveTelFile(const QString& path, const phonelist::PhoneTable& table,
                 io::FileOps& ops = io::systemFileOps());

/// Replaces the table's rows with those of the file and opens it (after-open fires). On any
/// fault FileError names the file and the table is left as it was. Folders, devices and
/// files larger than kMaxTelFileSize are refused before they are read.
void loadTelFile(const QString& path, phonelist::PhoneTable& table);

}  // namespace files
