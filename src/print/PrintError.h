#pragma once

#include <string>

#include "base/Error.h"

namespace print {

/// The form could not be printed on the device; the message is for the user.
class PrintError : public base::Error {
public:
    explicit PrintError(const std::string& message) : base::Error(message) {}
};

}  // namespace print
