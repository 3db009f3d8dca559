#pragma once

#include <string>

#include "base/Error.h"

namespace files {

/// A list file is not one, is damaged, or the list cannot be written in the format. The
/// message is for the user (Russian, UTF-8) and names the file. A file that cannot be read or
/// written at all is an io::Error.
class FileError : public base::Error {
public:
    explicit FileError(const std::string& message) : base::Error(message) {}
};

}  // namespace files
