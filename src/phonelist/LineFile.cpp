#include "LineFile.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Places.h"
#include "io/ReplaceFile.h"

namespace phonelist {

namespace {

// Calls f with every line of the text; lines end at CR LF, LF or a lone CR, and a final
// line break ends the last line rather than starting an empty one.
template <typename F>
void forEachLine(std::string_view text, F&& f) {
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        f(text.substr(start, i - start));
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < size) f(text.substr(start));
}

// True when every line of the text already ends in CR LF and no CR or LF stands alone,
// that is when every CR is followed by an LF and every LF follows a CR. The loop is kept
// free of branches so that it vectorises: a million-line list is checked in about the time
// it takes to read it.
bool endsEveryLineWithCrLf(std::string_view text) {
    if (text.empty()) return true;
    const std::size_t n = text.size();
    if (n < 2 || text[n - 2] != '\r' || text[n - 1] != '\n' || text[0] == '\n') return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    unsigned char mismatch = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        mismatch |= static_cast<unsigned char>((p[i] == '\r') ^ (p[i + 1] == '\n'));
    }
    return mismatch == 0;
}

void appendNormalised(std::string& out, std::string_view text) {
    forEachLine(text, [&out](std::string_view line) {
        out.append(line);
        out += "\r\n";
    });
}

std::string normalised(std::string text) {
    if (endsEveryLineWithCrLf(text)) return text;
    std::string out;
    appendNormalised(out, text);
    return out;
}

// The lines of text, each followed by CR LF, without those that are, blanks aside, one of
// the removed.
std::string withoutLines(std::string_view text,
                         const std::unordered_set<std::string_view>& removed) {
    std::string out;
    out.reserve(text.size());
    forEachLine(text, [&](std::string_view line) {
        if (removed.count(trimmedLine(line)) != 0) return;
        out.append(line);
        out += "\r\n";
    });
    return out;
}

std::unordered_set<std::string_view> trimmedLinesOf(std::string_view text) {
    std::unordered_set<std::string_view> lines;
    forEachLine(text, [&lines](std::string_view line) {
        if (const std::string_view trimmed = trimmedLine(line); !trimmed.empty()) {
            lines.insert(trimmed);
        }
    });
    return lines;
}

// The file's lines, each followed by CR LF; a missing file has none.
std::string textOfFile(const std::string& path, const io::ReadLimits& limits) {
    return normalised(io::readFileIfExists(path, limits).value_or(std::string()));
}

// A list kept in the user's data folder finds it missing on its first save: the folder is
// made then, not at start-up, so a run that writes nothing leaves nothing behind. A folder
// that is there, or anything else in its place, is left for the write to report.
void makeMissingFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    if (!io::exists(folder)) io::makeDirectories(folder);
}

// Under the file's lock: the file as it is now, without the removed lines, followed by the
// added lines it lacks.
std::string mergeIntoFile(const std::string& path, std::string_view added, std::string_view removed,
                          io::FileOps& ops, const io::ReadLimits& limits) {
    makeMissingFolder(path);
    const io::FileLock lock(path);
    std::string merged =
        mergedLines(io::readFileIfExists(path, limits).value_or(std::string()), added, removed);
    io::replaceFile(path, merged, ops, io::WhenNoTemporaryFile::WriteInPlace);
    return merged;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string_view trimmedLine(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const std::size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// Only the few lines asked about are hashed, so a long text costs one walk.
std::string linesMissingFrom(std::string_view text, std::string_view lines) {
    std::unordered_map<std::string_view, bool> seen;
    forEachLine(lines, [&seen](std::string_view line) { seen.emplace(line, false); });
    if (seen.empty()) return {};
    forEachLine(text, [&seen](std::string_view line) {
        if (const auto it = seen.find(line); it != seen.end()) it->second = true;
    });
    std::string missing;
    forEachLine(lines, [&](std::string_view line) {
        bool& done = seen.find(line)->second;
        if (done) return;
        done = true;
        missing.append(line);
        missing += "\r\n";
    });
    return missing;
}

std::string mergedLines(std::string fileText, std::string_view added, std::string_view removed) {
    std::string merged = normalised(std::move(fileText));
    if (const auto gone = trimmedLinesOf(removed); !gone.empty()) {
        merged = withoutLines(merged, gone);
    }
    merged += linesMissingFrom(merged, added);
    return merged;
}

LineFile::LineFile(io::ReadLimits limits) : m_limits(limits) {}

std::vector<std::string> LineFile::lines() const { return splitLines(m_text); }

void LineFile::setLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) appendNormalised(text, line + "\n");
    replaceText(std::move(text));
    m_fromFile = 0;
}

void LineFile::appendText(std::string_view text) { appendNormalised(m_text, text); }

void LineFile::setText(std::string text) {
    replaceText(normalised(std::move(text)));
    m_fromFile = 0;
}

std::size_t LineFile::removeLines(std::string_view lines) {
    const std::unordered_set<std::string_view> gone = trimmedLinesOf(lines);
    if (gone.empty()) return 0;
    std::string kept;
    kept.reserve(m_text.size());
    std::size_t count = 0;
    std::size_t fromFile = 0;
    forEachLine(m_text, [&](std::string_view line) {
        if (gone.count(trimmedLine(line)) != 0) {
            ++count;
            return;
        }
        // The lines keep their order, so those read from the file still come first.
        if (static_cast<std::size_t>(line.data() - m_text.data()) < m_fromFile) {
            fromFile += line.size() + 2;
        }
        kept.append(line);
        kept += "\r\n";
    });
    if (count == 0) return 0;
    std::string asked;
    forEachLine(lines, [&asked](std::string_view line) {
        if (const std::string_view trimmed = trimmedLine(line); !trimmed.empty()) {
            asked.append(trimmed);
            asked += "\r\n";
        }
    });
    m_removed += linesMissingFrom(m_removed, asked);
    replaceText(std::move(kept));
    m_fromFile = fromFile;
    return count;
}

void LineFile::load(const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = io::readFileIfExists(path, m_limits);
    } catch (const io::Error&) {
        m_loadFailed = true;
        throw;
    }
    if (!bytes) return;
    m_loadFailed = false;
    setText(std::move(*bytes));
    m_fromFile = m_text.size();
    m_removed.clear();
}

void LineFile::countAllAsAdded() { m_fromFile = 0; }

void LineFile::save(const std::string& path, io::FileOps& ops) {
    std::string merged = mergeIntoFile(path, added(), m_removed, ops, m_limits);
    // Where nobody else wrote the file meanwhile, what was built from the text stays right.
    if (merged != m_text) replaceText(std::move(merged));
    m_fromFile = m_text.size();
    m_removed.clear();
    m_loadFailed = false;
}

void LineFile::keepAdded(const std::string& path) const {
    if (added().empty()) return;
    mergeIntoFile(path, added(), {}, io::systemFileOps(), m_limits);
}

bool LineFile::takeKept(const std::string& path) {
    const std::string kept = textOfFile(path, m_limits);
    appendText(kept);
    return !kept.empty();
}

void LineFile::forgetKept(const std::string& path) const {
    const io::FileLock lock(path);
    const std::string left = linesMissingFrom(m_text, textOfFile(path, m_limits));
    if (left.empty()) {
        // Lines that stay behind would only be added again, once: nothing is lost.
        io::removeFile(path);
    } else {
        io::replaceFile(path, left, io::systemFileOps(), io::WhenNoTemporaryFile::WriteInPlace);
    }
}

void LineFile::replaceText(std::string text) {
    m_text = std::move(text);
    ++m_revision;
}

}  // namespace phonelist
