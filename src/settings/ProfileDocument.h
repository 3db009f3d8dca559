#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

/// The bytes of a profile file parsed once: key=value lines under [section] headers, with
/// comments (';' or '#'), blank lines and anything else kept as they are. It answers any
/// number of reads from the same bytes, and makes the bytes of a write that changes one line
/// or adds lines and keeps every other byte. Section and key names are matched without
/// regard to case; the first of repeated sections or keys counts. Pure: no file is touched.
/// Copies share the parsed bytes.
class ProfileDocument {
public:
    /// The document of no file at all.
    ProfileDocument();
    explicit ProfileDocument(std::string bytes);

    /// The bytes the document was made of.
    const std::string& bytes() const;

    /// Key names of a section in file order, a repeated key as often as it occurs.
    std::vector<std::string> sectionKeys(std::string_view section) const;
    /// For every key name of the section in file order, its value read as readInteger reads
    /// it: the answer to readInteger for each of sectionKeys, in one pass.
    std::vector<std::int32_t> sectionIntegers(std::string_view section,
                                              std::int32_t defaultValue) const;
    /// Optional sign and decimal digits within 32 bits; anything else gives the default.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    /// At most 2047 characters come back; quotes around the value are taken off.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    /// Whether the line format can carry the names and the value (no line breaks, no
    /// characters that would end a name early); a refused write would corrupt the file or
    /// come back different.
    static bool canHold(std::string_view section, std::string_view key, std::string_view value);
    /// The bytes with the key's first value replaced (its spelling and spacing kept), or the
    /// key added after the last key of its section, or the section added at the end. Names
    /// are trimmed; nothing when canHold refuses them.
    std::optional<std::string> withValue(std::string_view section, std::string_view key,
                                         std::string_view value) const;

private:
    struct Parsed;
    std::shared_ptr<const Parsed> m_parsed;
};

}  // namespace settings
