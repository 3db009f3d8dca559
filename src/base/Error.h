#pragma once

#include <stdexcept>
#include <string>

namespace base {

/// The root of every error whose message is meant for the user (Russian, UTF-8): what the
/// user asked for cannot be done, and the message says why. Each library derives its own
/// (io::Error, phonelist::Error, files::FileError, settings::WriteError, print::PrintError,
/// team::Error), and the windows show any of them as it stands. A fault of the program itself
/// is a std::logic_error instead, and no other exception's text is for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    ~Error() override;
};

}  // namespace base
