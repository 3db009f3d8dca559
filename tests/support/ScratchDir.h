#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

/// A fresh folder under /tmp for one test, removed with all it holds, read-only folders
/// among them, when the object goes.
class ScratchDir {
public:
    /// Makes /tmp/<prefix>-XXXXXX; throws std::runtime_error when it cannot.
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    /// The path of an entry of the folder.
    std::string file(const std::string& name) const;
    /// The path of a folder below it with the trailing slash the program's folders carry;
    /// the folder itself for an empty name.
    std::string dir(const std::string& name) const;

private:
    std::filesystem::path m_path;
};

}  // namespace testing_support
