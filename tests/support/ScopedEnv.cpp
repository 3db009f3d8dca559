/*
 * Copies the variable's old value into a string before changing it, since setenv may invalidate
 * getenv's pointer, and restores or unsets it on destruction.
 */
#include "ScopedEnv.h"

#include <stdlib.h>

#include <cstdlib>

namespace testing_support {

// Only the pointer to the name is kept, so the name must outlive the object.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        ::setenv(m_name, m_old->c_str(), 1);
    } else {
        ::unsetenv(m_name);
    }
}

}  // namespace testing_support
