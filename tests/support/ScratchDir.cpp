/*
 * Makes a uniquely named folder with mkdtemp and, on destruction, gives the owner back the rights
 * on its folders before deleting the tree.
 */
#include "ScratchDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    }
    m_path = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have taken its own rights away to see a failure; remove_all needs them.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The rights are added before increment() steps into the folder, which it could not open
        // without them.
        if (it->is_directory(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The iterator visits only what lies below m_path, so the folder itself is done here.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string ScratchDir::file(const std::string& name) const { return (m_path / name).string(); }

std::string ScratchDir::dir(const std::string& name) const {
    return (m_path / name).string() + "/";
}

}  // namespace testing_support
