#pragma once

#include <string>
#include <string_view>

namespace phonelist {

/// Replaces the file with these bytes: a temporary file in the same directory, written,
/// flushed to disk and renamed over the old one. On any failure the old file is untouched
/// and an Error naming the path is thrown.
void writeFileAtomically(const std::string& path, std::string_view bytes);

/// The whole file; throws Error naming the path when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace phonelist
