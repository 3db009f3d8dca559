#include "settings/ProfileFile.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace settings {

namespace {

// A profile of a few hundred lines takes a few kilobytes; a larger file is not one of ours.
constexpr io::ReadLimits kProfileLimits{16u << 20, "файла настроек"};

// Everything this file asks of the disk. Paths stay bytes from end to end: a folder named
// in another encoding than UTF-8 is still the same folder.

bool makeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// Reads never fail: a file that is missing or cannot be opened reads as empty.
std::string contentsOrEmpty(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    try {
        return io::readFile(path, kProfileLimits);
    } catch (const io::Error&) {
        return {};
    }
}

// The file's bytes, empty when there is no file, nothing when it cannot be read: writing
// over such a file would lose everything else in it.
std::optional<std::string> existingContents(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::string();
    if (ec || status.type() != std::filesystem::file_type::regular) return std::nullopt;
    try {
        return io::readFile(path, kProfileLimits);
    } catch (const io::Error&) {
        return std::nullopt;
    }
}

// False when the file could not be replaced; the old one is then left as it was.
bool replaceContents(const std::string& path, const std::string& bytes, io::FileOps& ops) {
    try {
        io::replaceFile(path, bytes, ops, io::WhenNoTemporaryFile::WriteInPlace);
        return true;
    } catch (const io::Error&) {
        return false;
    }
}

}  // namespace

ProfileFile::ProfileFile(const std::string& fileName, io::FileOps& ops)
    : m_path(fileName.find('/') == std::string::npos ? configurationDirectory() + "/" + fileName
                                                     : fileName),
      m_ops(&ops) {}

void ProfileFile::whileLocked(const std::function<void()>& work) {
    if (m_locked) {
        work();
        return;
    }
    // The lock lives beside the file, so its folder must exist first; should it not be
    // made, the write that follows reports it.
    makeFolderOf(m_path);
    const io::FileLock lock(m_path);
    struct Holding {
        bool& locked;
        explicit Holding(bool& flag) : locked(flag) { locked = true; }
        ~Holding() { locked = false; }
    } holding(m_locked);
    work();
}

ProfileDocument ProfileFile::read() const { return ProfileDocument(contentsOrEmpty(m_path)); }

std::vector<std::string> ProfileFile::sectionKeys(const std::string& section) const {
    return read().sectionKeys(section);
}

std::int32_t ProfileFile::readInteger(const std::string& section, const std::string& key,
                                      std::int32_t defaultValue) const {
    return read().readInteger(section, key, defaultValue);
}

std::string ProfileFile::readString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    return read().readString(section, key, defaultValue);
}

void ProfileFile::writeInteger(const std::string& section, const std::string& key,
                               std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void ProfileFile::writeString(const std::string& section, const std::string& key,
                              const std::string& value) {
    const WriteError refused("Unable to write to " + m_path);
    if (!ProfileDocument::canHold(section, key, value)) throw refused;
    if (!makeFolderOf(m_path)) throw refused;
    whileLocked([&] {
        const auto bytes = existingContents(m_path);
        if (!bytes) throw refused;
        const auto edited = ProfileDocument(*bytes).withValue(section, key, value);
        if (!edited || !replaceContents(m_path, *edited, *m_ops)) throw refused;
    });
}

std::string configurationDirectory() { return io::configurationDirectory(); }

}  // namespace settings
