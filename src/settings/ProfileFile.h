#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "io/FileOps.h"
#include "settings/ProfileDocument.h"

namespace settings {

/// The largest profile file that is read; a larger one is none of ours, and no write makes one.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{16} << 20;

/// A refused write; the message is "Unable to write to <file>", the profile functions' own,
/// followed on a line of its own by the reason.
class WriteError : public base::Error {
public:
    using base::Error::Error;
};

/// A sectioned profile file on disk (the line format is ProfileDocument's). Every call reads
/// or writes the file itself: nothing is cached from one call to the next, because another
/// copy of the program may change the file meanwhile, and a write keeps every other line,
/// comment and the order of the file. Every copy of the program shares the file: a write
/// reads it and writes it back under a lock, so that no copy's write is lost to another's.
class ProfileFile {
public:
    /// A bare file name resolves to the user's configuration directory; a path is used as is.
    /// The file is written through ops.
    explicit ProfileFile(const std::string& fileName, io::FileOps& ops = io::systemFileOps());

    const std::string& path() const { return m_path; }

    /// The file as it is now, read once: a question of several keys is answered from it. A
    /// missing or unreadable file reads as empty.
    ProfileDocument read() const;
    /// What keeps the file that is there from being read (larger than kMaxProfileBytes, no
    /// right to read it, a read error), for the user; empty when it reads or is missing. Its
    /// values then read as their defaults and writes are refused, so the program says so once.
    std::string readProblem() const;

    /// Key names of a section in file order, a repeated key as often as it occurs.
    std::vector<std::string> sectionKeys(const std::string& section) const;
    /// Optional sign and decimal digits within 32 bits; anything else gives the default.
    std::int32_t readInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    /// At most 2047 characters come back; quotes around the value are taken off.
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    /// Replaces the key's first value or adds the key at the end of its section. Throws
    /// WriteError when the file cannot be read or written, when the file would grow past
    /// kMaxProfileBytes, or when a name or a value holds a line break or something else the
    /// line format cannot carry.
    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    /// Runs work with the file locked against the other copies of the program, so that what
    /// it reads still holds when it writes; the writes inside take no lock of their own.
    void whileLocked(const std::function<void()>& work);

private:
    std::string m_path;
    io::FileOps* m_ops;
    bool m_locked = false;
};

/// Where a bare profile name lives: $XDG_CONFIG_HOME, else ~/.config.
std::string configurationDirectory();

}  // namespace settings
