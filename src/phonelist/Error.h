#pragma once

#include <stdexcept>
#include <string>

namespace phonelist {

/// The root of every error whose message is meant for the user (Russian, UTF-8): what the
/// user asked for cannot be done, and the message says why. The libraries above derive their
/// own (files::FileError, settings::WriteError, print::PrintError), and the windows show any
/// of them as it stands. A fault of the program itself is a std::logic_error instead.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace phonelist
