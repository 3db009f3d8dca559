#include "settings/ProfileFile.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <QByteArray>
#include <QString>

#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace settings {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";
// Values are read into a buffer of 2048 characters, the last one being the terminator.
constexpr std::size_t kMaxValueCharacters = 2047;
// A profile of a few hundred lines takes a few kilobytes; a larger file is not one of ours.
constexpr io::ReadLimits kProfileLimits{16u << 20, "файла настроек"};

enum class LineKind { Other, Section, Key };

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n", or empty for a last line without one
    LineKind kind = LineKind::Other;
    std::string_view name;        // section or key name, trimmed
    std::string_view value;       // raw value, trimmed, quotes still on
    std::size_t valueOffset = 0;  // where the value starts in text, blanks after '=' skipped
};

struct Document {
    std::string_view bom;
    std::vector<Line> lines;
};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::optional<QString> decodedUtf8(std::string_view text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QString decoded = QString::fromUtf8(bytes);
    // Invalid sequences all decode to U+FFFD; such names are only equal byte for byte.
    if (decoded.toUtf8() != bytes) return std::nullopt;
    return decoded;
}

bool sameName(std::string_view a, std::string_view b) {
    if (sameAsciiIgnoringCase(a, b)) return true;
    if (isAscii(a) && isAscii(b)) return false;
    const auto decodedA = decodedUtf8(a);
    const auto decodedB = decodedUtf8(b);
    return decodedA && decodedB && decodedA->compare(*decodedB, Qt::CaseInsensitive) == 0;
}

Line parsedLine(std::string_view text, std::string_view end) {
    Line line;
    line.text = text;
    line.end = end;
    const auto content = trimmed(text);
    if (content.empty() || content.front() == ';' || content.front() == '#') return line;
    if (content.front() == '[') {
        const auto close = content.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trimmed(content.substr(1, close - 1));
        }
        return line;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) return line;
    line.name = trimmed(text.substr(0, equals));
    if (line.name.empty()) return line;
    line.kind = LineKind::Key;
    const auto afterEquals = text.substr(equals + 1);
    const auto valueStart = afterEquals.find_first_not_of(kBlanks);
    line.valueOffset =
        equals + 1 + (valueStart == std::string_view::npos ? afterEquals.size() : valueStart);
    line.value = trimmed(afterEquals);
    return line;
}

Document parsed(std::string_view bytes) {
    Document document;
    if (bytes.starts_with(kUtf8Bom)) {
        document.bom = bytes.substr(0, kUtf8Bom.size());
        bytes.remove_prefix(kUtf8Bom.size());
    }
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            document.lines.push_back(parsedLine(bytes, {}));
            break;
        }
        const bool crlf = newline > 0 && bytes[newline - 1] == '\r';
        const auto textLength = crlf ? newline - 1 : newline;
        document.lines.push_back(parsedLine(bytes.substr(0, textLength),
                                            bytes.substr(textLength, newline + 1 - textLength)));
        bytes.remove_prefix(newline + 1);
    }
    return document;
}

struct SectionRange {
    std::size_t header;  // index of the section's header line
    std::size_t end;     // index of the line after the section
};

std::optional<SectionRange> findSection(const Document& document, std::string_view section) {
    const auto& lines = document.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !sameName(lines[i].name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

const Line* findKey(const Document& document, std::string_view section, std::string_view key) {
    const auto range = findSection(document, section);
    if (!range) return nullptr;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const Line& line = document.lines[i];
        if (line.kind == LineKind::Key && sameName(line.name, key)) return &line;
    }
    return nullptr;
}

// Paths stay bytes from end to end: a folder named in another encoding than UTF-8 is still
// the same folder.
bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool makeFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// Reads never fail: a file that is missing or cannot be opened reads as empty.
std::string contentsOrEmpty(const std::string& path) {
    if (!isRegularFile(path)) return {};
    try {
        return io::readFile(path, kProfileLimits);
    } catch (const io::Error&) {
        return {};
    }
}

std::optional<std::int32_t> parsedInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range holds the 32-bit minimum.
    constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 - (c - '0');
        if (magnitude < kLowest) return std::nullopt;
    }
    if (!negative) {
        if (-magnitude > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        return static_cast<std::int32_t>(-magnitude);
    }
    return static_cast<std::int32_t>(magnitude);
}

std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// A character is a UTF-8 sequence, so no code point is cut in half; a byte that fits no
// sequence counts as one character of its own.
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
        const std::size_t end =
            std::min(text.size(), at + sequenceLength(static_cast<unsigned char>(text[at])));
        ++at;
        while (at < end && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// Names and values that the line format cannot hold would corrupt the file or come back
// different, so such writes are refused.
bool canHoldSection(std::string_view section) {
    return !section.empty() && section.find_first_of("]\r\n") == std::string_view::npos;
}

bool canHoldKey(std::string_view key) {
    return !key.empty() && key.find_first_of("=\r\n") == std::string_view::npos &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

bool canHoldValue(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

// A value that trimming or quote removal would change on reading is written in double quotes.
std::string writtenValue(std::string_view value) {
    std::string written;
    const bool quoted = unquoted(trimmed(value)) != value;
    written.reserve(value.size() + 2);
    if (quoted) written += '"';
    written += value;
    if (quoted) written += '"';
    return written;
}

// The file's bytes, empty when there is no file, nothing when it cannot be read: writing
// over such a file would lose everything else in it.
std::optional<std::string> existingContents(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) return std::string();
    if (ec || status.type() != std::filesystem::file_type::regular) return std::nullopt;
    try {
        return io::readFile(path, kProfileLimits);
    } catch (const io::Error&) {
        return std::nullopt;
    }
}

// The file's bytes with the key's first value replaced, or the key added at the end of its
// section.
std::string withValue(const std::string& bytes, std::string_view sectionName,
                      std::string_view keyName, const std::string& value) {
    Document document = parsed(bytes);
    std::string_view lineEnd = "\n";
    if (!document.lines.empty() && document.lines.front().end == "\r\n") lineEnd = "\r\n";

    const std::string keyLine = std::string(keyName) + "=" + writtenValue(value);
    std::string replacedLine;
    std::vector<std::string> added;
    std::size_t insertAt = document.lines.size();
    if (const auto range = findSection(document, sectionName)) {
        std::size_t lastOfSection = range->header;
        bool replaced = false;
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            Line& line = document.lines[i];
            if (line.kind != LineKind::Key) continue;
            if (sameName(line.name, keyName)) {
                // Keep the line's own spelling of the key and its spacing around '='.
                replacedLine =
                    std::string(line.text.substr(0, line.valueOffset)) + writtenValue(value);
                line.text = replacedLine;
                replaced = true;
                break;
            }
            lastOfSection = i;
        }
        if (!replaced) {
            added.push_back(keyLine);
            insertAt = lastOfSection + 1;
        }
    } else {
        added.push_back("[" + std::string(sectionName) + "]");
        added.push_back(keyLine);
    }

    std::string output(document.bom);
    output.reserve(bytes.size() + keyLine.size() + sectionName.size() + 8);
    // An inserted block after a last line without a line end gives that line one and takes
    // over its lack of one, so that nothing else in the file changes.
    const bool afterUnterminatedLast =
        !added.empty() && insertAt > 0 && document.lines[insertAt - 1].end.empty();
    for (std::size_t i = 0; i <= document.lines.size(); ++i) {
        if (i == insertAt) {
            for (std::size_t a = 0; a < added.size(); ++a) {
                output += added[a];
                if (!(afterUnterminatedLast && a + 1 == added.size())) output += lineEnd;
            }
        }
        if (i == document.lines.size()) break;
        const Line& line = document.lines[i];
        output += line.text;
        output += (afterUnterminatedLast && i + 1 == insertAt) ? lineEnd : line.end;
    }

    return output;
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

std::vector<std::string> ProfileFile::sectionKeys(const std::string& section) const {
    const std::string bytes = contentsOrEmpty(m_path);
    const Document document = parsed(bytes);
    std::vector<std::string> keys;
    const auto range = findSection(document, trimmed(section));
    if (!range) return keys;
    for (std::size_t i = range->header + 1; i < range->end; ++i)
        if (document.lines[i].kind == LineKind::Key) keys.emplace_back(document.lines[i].name);
    return keys;
}

std::int32_t ProfileFile::readInteger(const std::string& section, const std::string& key,
                                      std::int32_t defaultValue) const {
    const std::string bytes = contentsOrEmpty(m_path);
    const Document document = parsed(bytes);
    const Line* line = findKey(document, trimmed(section), trimmed(key));
    if (!line) return defaultValue;
    return parsedInteger(unquoted(line->value)).value_or(defaultValue);
}

std::string ProfileFile::readString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    const std::string bytes = contentsOrEmpty(m_path);
    const Document document = parsed(bytes);
    const Line* line = findKey(document, trimmed(section), trimmed(key));
    const std::string_view value = line ? unquoted(line->value) : std::string_view(defaultValue);
    return std::string(firstCharacters(value, kMaxValueCharacters));
}

void ProfileFile::writeInteger(const std::string& section, const std::string& key,
                               std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void ProfileFile::writeString(const std::string& section, const std::string& key,
                              const std::string& value) {
    const WriteError refused("Unable to write to " + m_path);
    const auto sectionName = trimmed(section);
    const auto keyName = trimmed(key);
    if (!canHoldSection(sectionName) || !canHoldKey(keyName) || !canHoldValue(value)) throw refused;

    if (!makeFolderOf(m_path)) throw refused;
    whileLocked([&] {
        const auto bytes = existingContents(m_path);
        if (!bytes) throw refused;
        try {
            io::replaceFile(m_path, withValue(*bytes, sectionName, keyName, value), *m_ops,
                            io::WhenNoTemporaryFile::WriteInPlace);
        } catch (const io::Error&) {
            throw refused;
        }
    });
}

std::string configurationDirectory() { return io::configurationDirectory(); }

}  // namespace settings
