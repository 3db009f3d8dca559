#pragma once

#include <string_view>

#include <QString>

#include "phonelist/AtomicFile.h"

namespace files {

using phonelist::FileOps;
using phonelist::systemFileOps;

/// Replaces the file at path with these bytes as phonelist::writeFileAtomically does;
/// throws FileError.
void replaceFile(const QString& path, std::string_view bytes, FileOps& ops = systemFileOps());

}  // namespace files
