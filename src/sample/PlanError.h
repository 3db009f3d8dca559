#pragma once

#include <string>

#include "base/Error.h"

namespace sample {

/// A sample plan cannot be made, drawn or read as it stands: the message says why, for the
/// user (Russian, UTF-8), and names the file where there is one. A file that cannot be read or
/// written at all is an io::Error.
class PlanError : public base::Error {
public:
    explicit PlanError(const std::string& message) : base::Error(message) {}
};

}  // namespace sample
