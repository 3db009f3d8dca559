#include "Blacklist.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "AtomicFile.h"
#include "Error.h"
#include "Fields.h"
#include "PhoneNumber.h"
#include "PhoneTable.h"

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

}  // namespace

std::vector<std::string> Blacklist::lines() const { return splitLines(m_text); }

void Blacklist::setLines(const std::vector<std::string>& lines) {
    m_text.clear();
    for (const std::string& line : lines) appendNormalised(m_text, line + "\n");
}

void Blacklist::appendText(std::string_view text) { appendNormalised(m_text, text); }

void Blacklist::load(const std::string& path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) {
        m_loadFailed = true;
        throw Error("Не удалось прочитать черный список «" + path + "»: " + ec.message());
    }
    if (!exists) return;
    std::string bytes;
    try {
        bytes = readWholeFile(path);
    } catch (const Error&) {
        m_loadFailed = true;
        throw;
    }
    m_loadFailed = false;
    setText(std::move(bytes));
}

void Blacklist::setText(std::string text) {
    if (endsEveryLineWithCrLf(text)) {
        m_text = std::move(text);
    } else {
        m_text.clear();
        appendNormalised(m_text, text);
    }
}

void Blacklist::save(const std::string& path) const { writeFileAtomically(path, text()); }

std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText) {
    std::string offered;
    table.disableControls();
    try {
        for (table.first(); !table.eof(); table.next()) {
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (table.integer(markField(slot)) != kNotExistingCode) continue;
                const std::string number = table.text(telField(slot));
                if (blacklistText.find(number) == std::string_view::npos) {
                    offered += number;
                    offered += "\r\n";
                }
            }
        }
    } catch (...) {
        table.enableControls();
        throw;
    }
    table.enableControls();
    return offered;
}

std::string executableDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace phonelist
