#pragma once

#include <string>

#include "base/Error.h"

namespace phonelist {

/// What the user asked of a list cannot be done: a value its field does not take, a count the
/// exchange cannot give. The message is for the user.
class Error : public base::Error {
public:
    explicit Error(const std::string& message) : base::Error(message) {}
};

}  // namespace phonelist
