#pragma once

#include <stdexcept>
#include <string>

namespace phonelist {

/// An error whose message is meant for the user (Russian, UTF-8).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace phonelist
