#include "settings/ProfileFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace settings {

namespace {

// A profile of a few hundred lines takes a few kilobytes; a larger file is not one of ours.
constexpr io::ReadLimits kProfileLimits{kMaxProfileBytes, "файла настроек"};

// Everything this file asks of the disk. Paths stay bytes from end to end: a folder named
// in another encoding than UTF-8 is still the same folder.

// Why the folder of the file is not there and could not be made; empty when it is there.
std::string makeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) return {};
    return "Не удалось создать папку «" + folder.string() + "» (" +
           io::systemErrorText(ec ? ec.value() : ENOTDIR) + ").";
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

// The file's bytes, empty when there is no file. Throws io::Error when there is one that
// cannot be read: writing over it would lose everything else in it.
std::string existingContents(const std::string& path) {
    return io::readFileIfExists(path, kProfileLimits).value_or(std::string());
}

std::string cannotHoldReason(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
        return "Значение с переводом строки нельзя записать в файл настроек.";
    }
    return "Такое имя раздела или ключа нельзя записать в файл настроек.";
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

std::string ProfileFile::readProblem() const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_path, ec)) return {};
    if (std::filesystem::file_size(m_path, ec) > kMaxProfileBytes && !ec) {
        return "Файл настроек «" + m_path +
               "» больше 16 МБ, и программа его не читает: настройки взяты по умолчанию, и "
               "изменить их не удастся, пока файл не станет меньше.";
    }
    try {
        io::readFile(m_path, kProfileLimits);
    } catch (const io::Error& error) {
        return std::string(error.what()) + "\nНастройки взяты по умолчанию.";
    }
    return {};
}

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
    const auto refused = [this](const std::string& reason) {
        return WriteError("Unable to write to " + m_path + "\n" + reason);
    };
    if (!ProfileDocument::canHold(section, key, value)) throw refused(cannotHoldReason(value));
    if (const std::string problem = makeFolderOf(m_path); !problem.empty()) throw refused(problem);
    whileLocked([&] {
        try {
            const auto edited =
                ProfileDocument(existingContents(m_path)).withValue(section, key, value);
            if (!edited) throw refused(cannotHoldReason(value));
            // The reader takes no larger file: written, it would read as empty from then on.
            if (edited->size() > kMaxProfileBytes) {
                throw refused(
                    "Файл настроек стал бы больше 16 МБ, а такой программа уже не "
                    "прочитала бы.");
            }
            io::replaceFile(m_path, *edited, *m_ops, io::WhenNoTemporaryFile::WriteInPlace);
        } catch (const io::Error& error) {
            throw refused(error.what());
        }
    });
}

std::string configurationDirectory() { return io::configurationDirectory(); }

}  // namespace settings
