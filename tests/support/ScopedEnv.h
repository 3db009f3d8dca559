#pragma once

#include <optional>
#include <string>

namespace testing_support {

/// Sets an environment variable (or unsets it, for nullopt) for one scope and puts the old
/// value back when the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace testing_support
