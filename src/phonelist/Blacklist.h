#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/FileOps.h"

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

    /// Replaces the lines by those of a text (CR LF, LF or CR between them); they count as
    /// added, as none of them came from the file.
    void setText(std::string text);

    /// Replaces the lines by the file's when it exists; a missing file leaves them as they
    /// are. A file that exists but cannot be read (a folder or a pipe among them) throws
    /// io::Error and marks the load failed.
    void load(const std::string& path);
    bool loadFailed() const { return m_loadFailed; }

    /// The lines added since the file was loaded or saved, each followed by CR LF.
    std::string_view added() const { return std::string_view(m_text).substr(m_fromFile); }

    /// Makes every line count as added, for lines read from another file than the one they
    /// are saved to: the save then writes them all, not only the new ones.
    void countAllAsAdded();

    /// Writes the file as it is now, which another copy of the program may have changed
    /// since it was loaded, followed by the added lines it lacks, in their order and each
    /// once; the lines become that text. A missing folder of the file is made first, for the
    /// user alone (io::makeDirectories). The file is locked against the other copies
    /// meanwhile and replaced atomically, or written in place where its folder holds no new
    /// file. Throws io::Error, and then keeps the lines as they were.
    void save(const std::string& path, io::FileOps& ops = io::systemFileOps());

    /// Adds the added lines to the file at path as save does, creating it and its folder;
    /// the lines themselves stay as they are. Keeps what a failed save would lose until
    /// takeKept; throws io::Error.
    void keepAdded(const std::string& path) const;
    /// Appends the lines of a file written by keepAdded as added lines; returns whether it
    /// held any. A missing file holds none; one that cannot be read throws io::Error.
    bool takeKept(const std::string& path);
    /// Takes the lines that the blacklist now holds out of a file written by keepAdded and
    /// removes the file once none is left; lines that another copy kept there meanwhile stay.
    void forgetKept(const std::string& path) const;

private:
    std::string m_text;
    std::size_t m_fromFile = 0;  // how much of m_text was read from or written to the file
    bool m_loadFailed = false;
};

/// Where the numbers that could not be saved wait for the next start:
/// "BlackList.unsaved.txt" in $XDG_DATA_HOME/quorlen/, by default ~/.local/share/quorlen/.
std::string keptNumbersPath();

/// The lines of `lines` that are not lines of text, in their order and each once, each
/// followed by CR LF. Lines end as splitLines says.
std::string linesMissingFrom(std::string_view text, std::string_view lines);

/// What a save leaves in a blacklist file that held fileText: its lines, each followed by
/// CR LF, then the lines of added it lacks (linesMissingFrom).
std::string mergedBlacklistText(std::string fileText, std::string_view added);

/// Splits a text into lines at CR LF, LF or a lone CR; a final line break ends the last line.
std::vector<std::string> splitLines(std::string_view text);

/// Every number marked "does not exist" that the blacklist text does not contain, each
/// followed by CR LF, in row and slot order. The table's observers are silenced meanwhile.
std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText);

}  // namespace phonelist
