#include "settings/ProfileDocument.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>

#include <QChar>
#include <QList>
#include <QString>

#include "base/Integer.h"
#include "base/Utf8.h"

namespace settings {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";
// Values are read into a buffer of 2048 characters, the last one being the terminator.
constexpr std::size_t kMaxValueCharacters = 2047;

enum class LineKind { Other, Section, Key };

struct Line {
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n", or empty for a last line without one
    LineKind kind = LineKind::Other;
    std::string_view name;        // section or key name, trimmed
    std::string_view value;       // raw value, trimmed, quotes still on
    std::size_t valueOffset = 0;  // where the value starts in text, blanks after '=' skipped
    // A key line of a section that names find: the section's number, the name's key, and the
    // first line of that name in the section.
    std::uint32_t section = std::numeric_limits<std::uint32_t>::max();
    std::string_view key;
    std::size_t firstOfName = 0;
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
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Two names match when they are equal but for the case of ASCII letters, or when both are
// UTF-8 and equal as Unicode text without regard to case. Names map to one key exactly when
// they match: the key of UTF-8 is its case folded one code point at a time, as QString's
// case-insensitive comparison folds it, and is UTF-8 again; a name that is not UTF-8 can only
// match another that is not, byte for byte but for ASCII letters, and its key, those bytes
// with the ASCII letters in lower case, is no UTF-8 either.
std::string foldedName(std::string_view name) {
    // Qt's decoder drops a byte order mark in front, which would make a name that begins with
    // one the key of the name without it; such a name keeps its bytes.
    if (!isAscii(name) && base::isValidUtf8(name) && !name.starts_with(kUtf8Bom)) {
        const QString decoded = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        QString folded;
        folded.reserve(decoded.size());
        for (const char32_t c : decoded.toUcs4()) folded += QChar::fromUcs4(QChar::toCaseFolded(c));
        return folded.toStdString();
    }
    std::string key(name);
    for (char& c : key) c = asciiLower(c);
    return key;
}

// Most names (digits, lower-case words) are their own key and need no copy.
bool isOwnKey(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
    });
}

// The key of a name looked up, kept for as long as the lookup needs it.
class NameKey {
public:
    explicit NameKey(std::string_view name) {
        if (isOwnKey(name)) {
            m_key = name;
        } else {
            m_folded = foldedName(name);
            m_key = m_folded;
        }
    }
    std::string_view view() const { return m_key; }

private:
    std::string m_folded;
    std::string_view m_key;
};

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

}  // namespace

struct ProfileDocument::Parsed {
    static constexpr std::uint32_t kNoSection = std::numeric_limits<std::uint32_t>::max();

    struct Section {
        std::size_t header = 0;    // index of the header line
        std::size_t end = 0;       // index of the line after the section
        std::size_t lastKey = 0;   // index of its last key line, the header when it has none
        std::size_t keyLines = 0;  // how many key lines it has
    };

    std::string bytes;
    std::string_view bom;
    std::vector<Line> lines;
    // The first section of each name, by its key; files have few sections.
    std::unordered_map<std::string_view, std::uint32_t> sectionsByKey;
    std::vector<Section> sections;
    std::deque<std::string> foldedNames;  // the keys that are not a name itself
    // The first line of each key name in each section: an open-addressing table of line
    // numbers plus one, 0 for a free slot. A file of thousands of keys is indexed without an
    // allocation per key.
    std::vector<std::uint32_t> keyTable;

    explicit Parsed(std::string text) : bytes(std::move(text)) {
        std::string_view rest = bytes;
        if (rest.starts_with(kUtf8Bom)) {
            bom = rest.substr(0, kUtf8Bom.size());
            rest.remove_prefix(kUtf8Bom.size());
        }
        lines.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
        while (!rest.empty()) {
            const auto newline = rest.find('\n');
            if (newline == std::string_view::npos) {
                lines.push_back(parsedLine(rest, {}));
                break;
            }
            const bool crlf = newline > 0 && rest[newline - 1] == '\r';
            const auto textLength = crlf ? newline - 1 : newline;
            lines.push_back(parsedLine(rest.substr(0, textLength),
                                       rest.substr(textLength, newline + 1 - textLength)));
            rest.remove_prefix(newline + 1);
        }
        index();
    }

    std::string_view keyOf(std::string_view name) {
        if (isOwnKey(name)) return name;
        return foldedNames.emplace_back(foldedName(name));
    }

    static std::size_t hashOf(std::uint32_t section, std::string_view key) {
        return std::hash<std::string_view>{}(key) ^ (section * 0x9E3779B97F4A7C15ULL);
    }

    // The slot holding the first key line of that key in the section, or the free slot
    // where it would go.
    std::size_t slotOf(std::uint32_t section, std::string_view key) const {
        const std::size_t mask = keyTable.size() - 1;
        for (std::size_t at = hashOf(section, key) & mask;; at = (at + 1) & mask) {
            if (keyTable[at] == 0) return at;
            const Line& line = lines[keyTable[at] - 1];
            if (line.section == section && line.key == key) return at;
        }
    }

    void index() {
        // Keys before the first header, and those of a repeated section, belong to none
        // that a name finds.
        std::uint32_t current = kNoSection;
        std::size_t keyLines = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (line.kind == LineKind::Section) {
                if (current != kNoSection) sections[current].end = i;
                const auto ordinal = static_cast<std::uint32_t>(sections.size());
                const bool added = sectionsByKey.try_emplace(keyOf(line.name), ordinal).second;
                current = added ? ordinal : kNoSection;
                if (added) sections.push_back(Section{i, lines.size(), i, 0});
            } else if (line.kind == LineKind::Key && current != kNoSection) {
                line.section = current;
                line.key = keyOf(line.name);
                sections[current].lastKey = i;
                ++sections[current].keyLines;
                ++keyLines;
            }
        }
        if (current != kNoSection) sections[current].end = lines.size();

        std::size_t size = 8;
        while (size < 2 * keyLines) size *= 2;
        keyTable.assign(size, 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (line.section == kNoSection) continue;
            std::uint32_t& slot = keyTable[slotOf(line.section, line.key)];
            if (slot == 0) slot = static_cast<std::uint32_t>(i + 1);
            line.firstOfName = slot - 1;
        }
    }

    std::optional<std::uint32_t> section(std::string_view name) const {
        const auto found = sectionsByKey.find(NameKey(trimmed(name)).view());
        if (found == sectionsByKey.end()) return std::nullopt;
        return found->second;
    }

    std::optional<std::size_t> keyLine(std::uint32_t section, std::string_view name) const {
        const std::uint32_t slot = keyTable[slotOf(section, NameKey(trimmed(name)).view())];
        if (slot == 0) return std::nullopt;
        return slot - 1;
    }

    const Line* key(std::string_view sectionName, std::string_view keyName) const {
        const auto in = section(sectionName);
        if (!in) return nullptr;
        const auto at = keyLine(*in, keyName);
        return at ? &lines[*at] : nullptr;
    }
};

ProfileDocument::ProfileDocument() : ProfileDocument(std::string()) {}

ProfileDocument::ProfileDocument(std::string bytes)
    : m_parsed(std::make_shared<const Parsed>(std::move(bytes))) {}

const std::string& ProfileDocument::bytes() const { return m_parsed->bytes; }

std::vector<std::string> ProfileDocument::sectionKeys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto ordinal = m_parsed->section(section);
    if (!ordinal) return keys;
    const Parsed::Section* in = &m_parsed->sections[*ordinal];
    keys.reserve(in->keyLines);
    for (std::size_t i = in->header + 1; i < in->end; ++i) {
        const Line& line = m_parsed->lines[i];
        if (line.kind == LineKind::Key) keys.emplace_back(line.name);
    }
    return keys;
}

std::vector<std::int32_t> ProfileDocument::sectionIntegers(std::string_view section,
                                                           std::int32_t defaultValue) const {
    std::vector<std::int32_t> values;
    const auto ordinal = m_parsed->section(section);
    if (!ordinal) return values;
    const Parsed::Section* in = &m_parsed->sections[*ordinal];
    values.reserve(in->keyLines);
    for (std::size_t i = in->header + 1; i < in->end; ++i) {
        const Line& line = m_parsed->lines[i];
        if (line.kind != LineKind::Key) continue;
        const Line& first = m_parsed->lines[line.firstOfName];
        values.push_back(base::parseInt32(unquoted(first.value)).value_or(defaultValue));
    }
    return values;
}

std::int32_t ProfileDocument::readInteger(std::string_view section, std::string_view key,
                                          std::int32_t defaultValue) const {
    const Line* line = m_parsed->key(section, key);
    if (!line) return defaultValue;
    return base::parseInt32(unquoted(line->value)).value_or(defaultValue);
}

std::string ProfileDocument::readString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    const Line* line = m_parsed->key(section, key);
    const std::string_view value = line ? unquoted(line->value) : defaultValue;
    return std::string(base::firstCharacters(value, kMaxValueCharacters));
}

bool ProfileDocument::canHold(std::string_view section, std::string_view key,
                              std::string_view value) {
    return canHoldSection(trimmed(section)) && canHoldKey(trimmed(key)) && canHoldValue(value);
}

std::optional<std::string> ProfileDocument::withValue(std::string_view section,
                                                      std::string_view key,
                                                      std::string_view value) const {
    if (!canHold(section, key, value)) return std::nullopt;
    const std::string_view sectionName = trimmed(section);
    const std::string_view keyName = trimmed(key);
    const Parsed& document = *m_parsed;
    const std::vector<Line>& lines = document.lines;
    std::string_view lineEnd = "\n";
    if (!lines.empty() && lines.front().end == "\r\n") lineEnd = "\r\n";

    const std::string keyLine = std::string(keyName) + "=" + writtenValue(value);
    std::size_t replacedAt = lines.size();
    std::string replacedLine;
    std::vector<std::string> added;
    std::size_t insertAt = lines.size();
    if (const auto ordinal = document.section(sectionName)) {
        const Parsed::Section* in = &document.sections[*ordinal];
        if (const auto at = document.keyLine(*ordinal, keyName)) {
            // Keep the line's own spelling of the key and its spacing around '='.
            replacedAt = *at;
            const Line& line = lines[replacedAt];
            replacedLine = std::string(line.text.substr(0, line.valueOffset)) + writtenValue(value);
        } else {
            added.push_back(keyLine);
            insertAt = in->lastKey + 1;
        }
    } else {
        // Appended, not "[" + std::string(...): GCC 12 reports a false overlap (-Wrestrict) there.
        added.push_back(std::string("[").append(sectionName).append("]"));
        added.push_back(keyLine);
    }

    std::string output(document.bom);
    output.reserve(document.bytes.size() + keyLine.size() + sectionName.size() + 8);
    // An inserted block after a last line without a line end gives that line one and takes
    // over its lack of one, so that nothing else in the file changes.
    const bool afterUnterminatedLast =
        !added.empty() && insertAt > 0 && lines[insertAt - 1].end.empty();
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        if (i == insertAt) {
            for (std::size_t a = 0; a < added.size(); ++a) {
                output += added[a];
                if (!(afterUnterminatedLast && a + 1 == added.size())) output += lineEnd;
            }
        }
        if (i == lines.size()) break;
        const Line& line = lines[i];
        output += i == replacedAt ? std::string_view(replacedLine) : line.text;
        output += (afterUnterminatedLast && i + 1 == insertAt) ? lineEnd : line.end;
    }
    return output;
}

}  // namespace settings
