#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace phonelist {

class PhoneTable;

/// The numbers known not to exist: plain text lines, searched as one text. The lines are
/// kept as that text itself, so a blacklist of a million lines loads and is searched
/// without a million separate strings.
class Blacklist {
public:
    std::vector<std::string> lines() const;
    void setLines(const std::vector<std::string>& lines);
    bool empty() const { return m_text.empty(); }

    /// All lines, each followed by CR LF.
    const std::string& text() const { return m_text; }
    /// Splits a text at CR LF, LF or CR and adds its lines; a final line break adds no line.
    void appendText(std::string_view text);

    /// Replaces the lines by those of a text (CR LF, LF or CR between them).
    void setText(std::string text);

    /// Replaces the lines by the file's when it exists; a missing file leaves them as they
    /// are. A file that exists but cannot be read throws Error and marks the load failed.
    void load(const std::string& path);
    bool loadFailed() const { return m_loadFailed; }
    /// Writes the lines, each ended by CR LF, replacing the file atomically; throws Error.
    void save(const std::string& path) const;

private:
    std::string m_text;
    bool m_loadFailed = false;
};

/// Splits a text into lines at CR LF, LF or a lone CR; a final line break ends the last line.
std::vector<std::string> splitLines(std::string_view text);

/// Every number marked "does not exist" that the blacklist text does not contain, each
/// followed by CR LF, in row and slot order. The table's observers are silenced meanwhile.
std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText);

/// The directory of the running executable, ending in "/".
std::string executableDirectory();

}  // namespace phonelist
