#include "Blacklist.h"

#include <optional>
#include <unordered_map>

#include "Fields.h"
#include "NumberSlots.h"
#include "PhoneNumber.h"
#include "PhoneTable.h"
#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace phonelist {

namespace {

// Twenty million lines and more, far beyond any blacklist kept by hand or harvested from
// surveys; it bounds the memory that a stray file in the blacklist's place can take.
constexpr io::ReadLimits kBlacklistLimits{256u << 20, "черного списка"};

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

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    forEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

namespace {

// True when every line of the text already ends in CR LF and no CR or LF stands alone,
// that is when every CR is followed by an LF and every LF follows a CR. The loop is kept
// free of branches so that it vectorises: a million-line blacklist is checked in about
// the time it takes to read it.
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

// The file's lines, each followed by CR LF; a missing file has none.
std::string textOfFile(const std::string& path) {
    return normalised(io::readFileIfExists(path, kBlacklistLimits).value_or(std::string()));
}

// A blacklist kept in the user's data folder finds it missing on its first save: the folder
// is made then, not at start-up, so a run that writes nothing leaves nothing behind. A folder
// that is there, or anything else in its place, is left for the write to report.
void makeMissingFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    if (!io::exists(folder)) io::makeDirectories(folder);
}

// Under the file's lock: the file as it is now followed by the added lines it lacks.
std::string mergeIntoFile(const std::string& path, std::string_view added, io::FileOps& ops) {
    makeMissingFolder(path);
    const io::FileLock lock(path);
    std::string merged = mergedBlacklistText(
        io::readFileIfExists(path, kBlacklistLimits).value_or(std::string()), added);
    io::replaceFile(path, merged, ops, io::WhenNoTemporaryFile::WriteInPlace);
    return merged;
}

}  // namespace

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

std::string mergedBlacklistText(std::string fileText, std::string_view added) {
    std::string merged = normalised(std::move(fileText));
    merged += linesMissingFrom(merged, added);
    return merged;
}

std::vector<std::string> Blacklist::lines() const { return splitLines(m_text); }

void Blacklist::setLines(const std::vector<std::string>& lines) {
    m_text.clear();
    m_fromFile = 0;
    for (const std::string& line : lines) appendNormalised(m_text, line + "\n");
}

void Blacklist::appendText(std::string_view text) { appendNormalised(m_text, text); }

void Blacklist::load(const std::string& path) {
    std::optional<std::string> bytes;
    try {
        bytes = io::readFileIfExists(path, kBlacklistLimits);
    } catch (const io::Error&) {
        m_loadFailed = true;
        throw;
    }
    if (!bytes) return;
    m_loadFailed = false;
    setText(std::move(*bytes));
    m_fromFile = m_text.size();
}

void Blacklist::setText(std::string text) {
    m_text = normalised(std::move(text));
    m_fromFile = 0;
}

void Blacklist::countAllAsAdded() { m_fromFile = 0; }

void Blacklist::save(const std::string& path, io::FileOps& ops) {
    m_text = mergeIntoFile(path, added(), ops);
    m_fromFile = m_text.size();
    m_loadFailed = false;
}

void Blacklist::keepAdded(const std::string& path) const {
    if (added().empty()) return;
    mergeIntoFile(path, added(), io::systemFileOps());
}

bool Blacklist::takeKept(const std::string& path) {
    const std::string kept = textOfFile(path);
    appendText(kept);
    return !kept.empty();
}

void Blacklist::forgetKept(const std::string& path) const {
    const io::FileLock lock(path);
    const std::string left = linesMissingFrom(m_text, textOfFile(path));
    if (left.empty()) {
        // Lines that stay behind would only be added again, once: nothing is lost.
        io::removeFile(path);
    } else {
        io::replaceFile(path, left, io::systemFileOps(), io::WhenNoTemporaryFile::WriteInPlace);
    }
}

std::string keptNumbersPath() { return io::dataDirectory() + "BlackList.unsaved.txt"; }

std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText) {
    std::string offered;
    const ControlsDisabled quiet(table);
    forEachNumber(table, [&](const NumberSlot& slot) {
        if (slot.code != kNotExistingCode) return;
        if (blacklistText.find(slot.number) == std::string_view::npos) {
            offered += slot.number;
            offered += "\r\n";
        }
    });
    return offered;
}

}  // namespace phonelist
