#pragma once

#include <string>

#include "phonelist/Error.h"

namespace files {

/// A file could not be read or written. The message is for the user (Russian, UTF-8) and
/// names the file.
class FileError : public phonelist::Error {
public:
    explicit FileError(const std::string& message) : phonelist::Error(message) {}
};

}  // namespace files
