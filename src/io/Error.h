#pragma once

#include <string>

#include "base/Error.h"

namespace io {

/// A file could not be read or written. The message is for the user (Russian, UTF-8) and names
/// the file by the path it was given.
class Error : public base::Error {
public:
    explicit Error(const std::string& message) : base::Error(message) {}
};

/// A short Russian explanation of a system error number, for messages such as
/// "Не удалось сохранить файл «…»: нет места на диске".
std::string systemErrorText(int errorNumber);

}  // namespace io
