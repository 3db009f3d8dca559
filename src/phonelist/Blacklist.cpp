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

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < size) lines.emplace_back(text.substr(start));
    return lines;
}

std::string Blacklist::text() const {
    std::size_t size = 0;
    for (const std::string& line : m_lines) size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const std::string& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void Blacklist::appendText(std::string_view text) {
    for (std::string& line : splitLines(text)) m_lines.push_back(std::move(line));
}

void Blacklist::load(const std::string& path) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec) {
        m_loadFailed = true;
        throw Error("Не удалось прочитать черный список «" + path + "»: " + ec.message());
    }
    if (!exists) return;
    try {
        m_lines = splitLines(readWholeFile(path));
        m_loadFailed = false;
    } catch (const Error& e) {
        m_loadFailed = true;
        throw;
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
