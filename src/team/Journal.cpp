#include "Journal.h"

#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "Error.h"
#include "io/Crc32.h"
#include "io/Error.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace team {

namespace {

constexpr const char* kHeader = "quorlen-team-journal 1";
constexpr std::uint64_t kMaxBytes = 256ull << 20;

// Fields are separated by single spaces; a field escapes the characters that would break
// that, so any text survives, an empty one included.
std::string escaped(const std::string& text) {
    std::string out = text.empty() ? "\\e" : "";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ' ':
                out += "\\s";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class Reader {
public:
    Reader(const std::string& path, std::string_view line) : m_path(path), m_line(line) {}

    Error fault(const std::string& what) const {
        return Error(Problem::Journal, "Журнал неотправленной работы «" + m_path + "» повреждён (" +
                                           what +
                                           "); он сохранён как есть, программа его не трогает.");
    }
    bool atEnd() const { return m_pos >= m_line.size(); }
    std::string field() {
        if (atEnd()) throw fault("строка обрывается");
        std::size_t end = m_line.find(' ', m_pos);
        if (end == std::string_view::npos) end = m_line.size();
        const std::string_view raw = m_line.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        if (raw == "\\e") return {};
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += raw[i];
                continue;
            }
            if (++i == raw.size()) throw fault("обрыв после «\\»");
            switch (raw[i]) {
                case '\\':
                    out += '\\';
                    break;
                case 's':
                    out += ' ';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                default:
                    throw fault("неизвестный знак после «\\»");
            }
        }
        return out;
    }
    std::int64_t integer() {
        const std::string text = field();
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size()) throw fault("не число: " + text);
        return value;
    }

private:
    const std::string& m_path;
    std::string_view m_line;
    std::size_t m_pos = 0;
};

std::string hex8(std::uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

}  // namespace

std::string defaultJournalPath() { return io::configurationDirectory() + "/Quorlen.team-journal"; }

Journal::Journal(std::string path) : m_path(std::move(path)) {
    std::optional<std::string> text;
    try {
        text = io::readFileIfExists(m_path, {kMaxBytes, "журнала"});
    } catch (const io::Error& e) {
        throw Error(Problem::Journal, e.what());
    }
    if (!text) return;
    Reader whole(m_path, {});
    const std::size_t tail = text->rfind("crc32 ");
    if (!text->starts_with(std::string(kHeader) + "\n") || tail == std::string::npos ||
        text->substr(tail) !=
            "crc32 " + hex8(io::crc32(std::string_view(*text).substr(0, tail))) + "\n") {
        throw whole.fault("не сходится контрольная сумма");
    }
    std::string_view body = std::string_view(*text).substr(0, tail);
    body.remove_prefix(std::string_view(kHeader).size() + 1);
    std::unordered_set<std::uint64_t> sequences;
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        Reader r(m_path, line);
        const std::string tag = r.field();
        if (tag == "since") {
            m_blacklistId = r.integer();
        } else if (tag == "next") {
            // Never below an entry already read: a new entry must not take its number.
            m_next = std::max(m_next, static_cast<std::uint64_t>(r.integer()));
        } else {
            JournalEntry e;
            e.sequence = static_cast<std::uint64_t>(r.integer());
            if (tag == "line") {
                e.kind = JournalEntry::Kind::BlacklistLine;
                e.line = r.field();
            } else if (tag == "reserve" || tag == "results") {
                e.kind = tag == "reserve" ? JournalEntry::Kind::Reservation
                                          : JournalEntry::Kind::Results;
                e.survey = r.field();
                e.interviewer = r.field();
                e.list = r.field();
                e.station = static_cast<std::int32_t>(r.integer());
                while (!r.atEnd()) {
                    if (e.kind == JournalEntry::Kind::Reservation) {
                        e.numbers.push_back(r.field());
                        continue;
                    }
                    ResultRow row;
                    row.number = r.field();
                    const std::string code = r.field();
                    if (code != "-") {
                        std::int32_t value = 0;
                        const auto [p, ec] =
                            std::from_chars(code.data(), code.data() + code.size(), value);
                        if (ec != std::errc{} || p != code.data() + code.size())
                            throw r.fault("не код: " + code);
                        row.code = value;
                    }
                    row.note = r.field();
                    e.rows.push_back(std::move(row));
                }
            } else {
                throw r.fault("неизвестная запись «" + tag + "»");
            }
            if (!r.atEnd()) throw r.fault("лишнее в конце строки");
            // Entries leave the journal by their number, so two with one number would leave
            // together, and one of them unsent.
            if (!sequences.insert(e.sequence).second) {
                throw r.fault("запись " + std::to_string(e.sequence) + " повторяется");
            }
            m_next = std::max(m_next, e.sequence + 1);
            m_entries.push_back(std::move(e));
        }
    }
}

std::string Journal::serialized() const {
    std::string text = std::string(kHeader) + "\n";
    text += "since " + std::to_string(m_blacklistId) + "\n";
    text += "next " + std::to_string(m_next) + "\n";
    for (const JournalEntry& e : m_entries) {
        const std::string sequence = std::to_string(e.sequence);
        switch (e.kind) {
            case JournalEntry::Kind::BlacklistLine:
                text += "line " + sequence + " " + escaped(e.line);
                break;
            case JournalEntry::Kind::Reservation:
            case JournalEntry::Kind::Results:
                text += (e.kind == JournalEntry::Kind::Reservation ? "reserve " : "results ") +
                        sequence + " " + escaped(e.survey) + " " + escaped(e.interviewer) + " " +
                        escaped(e.list) + " " + std::to_string(e.station);
                // Appended piece by piece: GCC 12 misreads " " + text as an overlapping copy.
                for (const std::string& n : e.numbers) {
                    text += ' ';
                    text += escaped(n);
                }
                for (const ResultRow& row : e.rows) {
                    text += ' ';
                    text += escaped(row.number);
                    text += ' ';
                    text += row.code ? std::to_string(*row.code) : std::string("-");
                    text += ' ';
                    text += escaped(row.note);
                }
                break;
        }
        text += "\n";
    }
    text += "crc32 " + hex8(io::crc32(text)) + "\n";
    return text;
}

void Journal::save() {
    try {
        const std::size_t slash = m_path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) io::makeDirectories(m_path.substr(0, slash));
        io::replaceFile(m_path, serialized());
    } catch (const io::Error& e) {
        throw Error(Problem::Journal, e.what());
    }
}

std::uint64_t Journal::add(JournalEntry entry) {
    const std::vector<JournalEntry> before = m_entries;
    const std::uint64_t next = m_next;
    entry.sequence = m_next++;
    if (entry.kind == JournalEntry::Kind::Results) {
        std::erase_if(m_entries, [&](const JournalEntry& e) {
            return e.kind == JournalEntry::Kind::Results && e.survey == entry.survey &&
                   e.interviewer == entry.interviewer && e.list == entry.list;
        });
    }
    m_entries.push_back(std::move(entry));
    try {
        save();
    } catch (...) {
        m_entries = before;
        m_next = next;
        throw;
    }
    return m_entries.back().sequence;
}

void Journal::remove(std::uint64_t sequence) {
    std::erase_if(m_entries, [&](const JournalEntry& e) { return e.sequence == sequence; });
    save();
}

void Journal::setBlacklistId(std::int64_t id) {
    if (id == m_blacklistId) return;
    m_blacklistId = id;
    save();
}

}  // namespace team
