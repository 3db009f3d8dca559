#pragma once

#include <string>

#include "phonelist/Error.h"

namespace print {

/// The form could not be printed on the device; the message is for the user.
class PrintError : public phonelist::Error {
public:
    explicit PrintError(const std::string& message) : phonelist::Error(message) {}
};

}  // namespace print
