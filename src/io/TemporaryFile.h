#pragma once

#include <string>
#include <string_view>

namespace io {

/// A file under the saves' temporary naming (hidden, ".quorlen-save-XXXXXXXX.tmp"), for work
/// that builds a file by name before it is saved to target, such as a library that writes a
/// workbook itself. It is made in the folder of the file a save of target replaces, so it
/// takes room on that disk rather than in the system's temporary folder, and only where target
/// is a device or a pipe in that folder of the system. It is held locked while the object
/// lives and removed with it; a program killed meanwhile leaves it to the next save into that
/// folder, which removes it as it removes a killed save's (removeAbandonedTemporaryFiles).
class TemporaryFile {
public:
    /// Makes the file, empty; throws io::Error naming target when it cannot be made.
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }
    /// The folder it is in.
    const std::string& directory() const { return m_directory; }

private:
    std::string m_path;
    std::string m_directory;
    int m_lock = -1;
};

/// A name in directory under the temporary naming that is likely free; the caller creates it
/// exclusively and tries another should it be taken.
std::string temporaryFileName(const std::string& directory);

/// Whether a file name (without its folder) is one of the temporary naming.
bool isTemporaryFileName(std::string_view name);

}  // namespace io
