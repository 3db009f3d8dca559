#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/FileOps.h"
#include "io/ReadFile.h"

namespace phonelist {

/// Splits a text into lines at CR LF, LF or a lone CR; a final line break ends the last line.
std::vector<std::string> splitLines(std::string_view text);

/// The line with the blanks around it (spaces, tabs and other white space) taken off.
std::string_view trimmedLine(std::string_view line);

/// The lines of `lines` that are not lines of text, in their order and each once, each
/// followed by CR LF. Lines end as splitLines says.
std::string linesMissingFrom(std::string_view text, std::string_view lines);

/// What a save leaves in a file that held fileText: its lines, each followed by CR LF, except
/// those that are, blanks around them aside, lines of removed; then the lines of added it
/// lacks (linesMissingFrom).
std::string mergedLines(std::string fileText, std::string_view added,
                        std::string_view removed = {});

/// Lines kept in a text file that every copy of the program running at once adds to: the
/// blacklist and the do-not-call list. The lines are kept as one text, each followed by
/// CR LF, so that a list of a million lines loads and is searched without a million separate
/// strings. A save writes the file as another copy may have left it, with this run's changes
/// on top, so that neither copy loses the other's lines.
class LineFile {
public:
    /// limits bound what is read of the file and name the list in a refusal.
    explicit LineFile(io::ReadLimits limits);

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

    /// Takes out every line that is, blanks around it aside, one of those of lines (CR LF, LF
    /// or CR between them); the next save takes them out of the file too, as it is then.
    /// Returns how many lines went.
    std::size_t removeLines(std::string_view lines);

    /// Replaces the lines by the file's when it exists; a missing file leaves them as they
    /// are. A file that exists but cannot be read (a folder or a pipe among them) throws
    /// io::Error and marks the load failed.
    void load(const std::string& path);
    bool loadFailed() const { return m_loadFailed; }

    /// The lines added since the file was loaded or saved, each followed by CR LF.
    std::string_view added() const { return std::string_view(m_text).substr(m_fromFile); }
    /// The lines removed since then (removeLines), each followed by CR LF.
    const std::string& removed() const { return m_removed; }
    /// Whether a save has anything of this run's to write.
    bool changed() const { return !added().empty() || !m_removed.empty(); }

    /// Makes every line count as added, for lines read from another file than the one they
    /// are saved to: the save then writes them all, not only the new ones.
    void countAllAsAdded();

    /// Writes the file as it is now, which another copy of the program may have changed
    /// since it was loaded, without the removed lines and followed by the added lines it
    /// lacks, in their order and each once (mergedLines); the lines become that text. A
    /// missing folder of the file is made first, for the user alone (io::makeDirectories). The
    /// file is locked against the other copies meanwhile and replaced atomically, or written
    /// in place where its folder holds no new file. Throws io::Error, and then keeps the lines
    /// as they were.
    void save(const std::string& path, io::FileOps& ops = io::systemFileOps());

    /// Adds the added lines to the file at path as save does, creating it and its folder;
    /// the lines themselves stay as they are. Keeps what a failed save would lose until
    /// takeKept; throws io::Error.
    void keepAdded(const std::string& path) const;
    /// Appends the lines of a file written by keepAdded as added lines; returns whether it
    /// held any. A missing file holds none; one that cannot be read throws io::Error.
    bool takeKept(const std::string& path);
    /// Takes the lines that the list now holds out of a file written by keepAdded and
    /// removes the file once none is left; lines that another copy kept there meanwhile stay.
    void forgetKept(const std::string& path) const;

    /// Counts up whenever the text changes other than by lines appended at its end, so that
    /// what was built from the text of one revision stays right while only appended to.
    std::uint64_t revision() const { return m_revision; }

private:
    void replaceText(std::string text);

    io::ReadLimits m_limits;
    std::string m_text;
    std::size_t m_fromFile = 0;  // how much of m_text was read from or written to the file
    std::string m_removed;
    std::uint64_t m_revision = 0;
    bool m_loadFailed = false;
};

}  // namespace phonelist
