/*
 * Keeps the work not yet sent to the team's server in one text file: a version header, the
 * positions reached in the server's lists, the notices, a line for each entry and a closing CRC-32
 * line. parse() reads four versions of this format and serialized() writes the newest, so the
 * first change to an older file upgrades it. Changes go through modify(), which locks the file,
 * reads it afresh, applies the change and replaces the file. Entries and notices take their
 * numbers from one counter, m_next, and are removed by those numbers. Damage and failed reads or
 * writes reach the caller as Problem::Journal.
 */
#include "Journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "Error.h"
#include "io/Crc32.h"
#include "io/Error.h"
#include "io/FileLock.h"
#include "io/Paths.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#include "phonelist/Fields.h"

namespace team {

namespace {

// Version 1 kept the blacklist's position as a line id ("since"); version 2 keeps the
// server's transaction position, the release of lists and the notices; version 3 knows an
// upload's list by its id, and keeps each slot's place and attempt, and the numbers for the
// firm's do-not-call list; version 4 keeps where the machine stands in that list, and the
// re-calls given up.
constexpr const char* kHeader = "quorlen-team-journal 4";
constexpr const char* kHeaderVersion3 = "quorlen-team-journal 3";
constexpr const char* kHeaderVersion2 = "quorlen-team-journal 2";
constexpr const char* kHeaderVersion1 = "quorlen-team-journal 1";
// The limit handed to the file reader for the journal and for the refused file alike: 256 << 20 is
// 268,435,456 bytes, or 256 MiB.
constexpr std::uint64_t kMaxBytes = 256ull << 20;

// Fields are separated by single spaces; a field escapes the characters that would break
// that, so any text survives, an empty one included.
std::string escaped(const std::string& text) {
    // "a b" becomes "a\sb" and an empty text "\e", as nothing at all between two spaces could not
    // be told from a missing field. A text that really reads "\e" has its backslash doubled, so
    // the two never meet.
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

// Takes one line apart field by field, undoing escaped(). It holds the path by reference and the
// line as a view, so both must outlive it; the fields it returns are copies. Whatever does not fit
// the format is thrown as fault().
class Reader {
public:
    Reader(const std::string& path, std::string_view line) : m_path(path), m_line(line) {}

    // Returned rather than thrown, so that parse() can also use it for faults of the whole file.
    // The message promises that the file is left alone, which holds because modify() reads before
    // it writes and a failed read ends it.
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
        // Steps over the separating space. After the last field this lies beyond the end of the
        // line, which is why atEnd() compares with >=.
        m_pos = end + 1;
        // Compared before the escapes are undone; the switch below does not know "\e", so it is
        // accepted just as a whole field.
        if (raw == "\\e") return {};
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += raw[i];
                continue;
            }
            // Moves on to the character after the backslash; a field ending in a lone backslash
            // has none.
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
        // from_chars stops at the first character that is not part of a number, so the end is
        // compared too: "12x" is refused, as are an empty field and a value too large for 64 bits.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size()) throw fault("не число: " + text);
        return value;
    }
    /// An integer within [least, most], or none for "-".
    std::optional<std::int64_t> optionalInteger(std::int64_t least, std::int64_t most) {
        const std::string text = field();
        // Just a lone "-" means none; "-5" goes on to be read as a number.
        if (text == "-") return std::nullopt;
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size() || value < least ||
            value > most) {
            throw fault("не число или вне пределов: " + text);
        }
        return value;
    }
    // For fields that must be there: the "-" that optionalInteger() accepts is a fault here.
    std::int64_t integer(std::int64_t least, std::int64_t most) {
        const std::optional<std::int64_t> value = optionalInteger(least, most);
        if (!value) throw fault("нет числа");
        return *value;
    }

private:
    const std::string& m_path;
    std::string_view m_line;
    std::size_t m_pos = 0;
};

std::string hex8(std::uint32_t value) {
    // Eight hexadecimal digits and the closing zero. The padding matters, since parse() compares
    // the checksum line as text: 255 is written "000000ff".
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

// The most rows a list's upload names: more than a list of every number of an exchange has.
constexpr std::int64_t kMaxRow = 999999;

std::optional<std::int32_t> code(Reader& r) {
    // The limits are those of the 32-bit type, so the cast below cannot change the value.
    const std::optional<std::int64_t> value = r.optionalInteger(
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// These words are part of the file format, and parse() recognises a kind by comparing with them.
// Changing one would make journals already written unreadable.
const char* noticeTag(TeamNotice::Kind kind) {
    switch (kind) {
        case TeamNotice::Kind::Overlap:
            return "overlap";
        case TeamNotice::Kind::SetAside:
            return "set-aside";
        case TeamNotice::Kind::Journal:
            return "journal";
        case TeamNotice::Kind::NotCounted:
            return "not-counted";
        case TeamNotice::Kind::NeverCall:
            return "never-call";
    }
    // Reached only by a value outside the enumeration.
    return "set-aside";
}

std::string optionalNumber(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

// An upload: the list, then each slot's place, number, code, note and attempt.
std::string resultsLine(const JournalEntry& e) {
    // The station is not written for an upload, and parse() does not expect one in versions 3 and
    // 4.
    std::string text = "results " + std::to_string(e.sequence) + " " + escaped(e.survey) + " " +
                       escaped(e.interviewer) + " " + escaped(e.list) + " " + escaped(e.name) +
                       " " + optionalNumber(e.savedAt);
    // Eight fields a row, in the order parse() reads them. A row without an attempt still writes
    // its last three, as "-", "-" and "\e", because rows are told apart by counting fields alone.
    for (const ResultRow& row : e.rows) {
        // Appended piece by piece: GCC 12 misreads " " + text as an overlapping copy.
        text += ' ';
        text += std::to_string(row.row);
        text += ' ';
        text += std::to_string(row.slot);
        text += ' ';
        text += escaped(row.number);
        text += ' ';
        text += row.code ? std::to_string(*row.code) : std::string("-");
        text += ' ';
        text += escaped(row.note);
        text += ' ';
        text += row.attempt ? std::to_string(row.attempt->utcMilliseconds) : std::string("-");
        text += ' ';
        text += row.attempt ? std::to_string(row.attempt->offsetMinutes) : std::string("-");
        text += ' ';
        text += escaped(row.attempt ? row.attempt->interviewer : std::string());
    }
    return text;
}

}  // namespace

std::string defaultJournalPath() { return io::configurationDirectory() + "/Quorlen.team-journal"; }

// Writes an entry as parse() reads it back, without the newline; setAside() uses the same form for
// the refused file. Nothing is checked here, so an entry has to keep within the limits parse()
// sets, such as the rows and slots of an upload, or the journal written could not be read again.
std::string journalLine(const JournalEntry& e) {
    const std::string sequence = std::to_string(e.sequence);
    if (e.kind == JournalEntry::Kind::BlacklistLine)
        return "line " + sequence + " " + escaped(e.line);
    if (e.kind == JournalEntry::Kind::DoNotCall) return "dnc " + sequence + " " + escaped(e.line);
    if (e.kind == JournalEntry::Kind::Results) return resultsLine(e);
    if (e.kind == JournalEntry::Kind::RecallRelease) {
        std::string text = "recall-release " + sequence + " " + escaped(e.survey);
        for (const std::string& n : e.numbers) {
            text += ' ';
            text += escaped(n);
        }
        return text;
    }
    // Reservations and releases are what remains, and they share their first fields: a reservation
    // of 100 and 101 reads "reserve 5 survey anna list 3 100 101".
    std::string text;
    text = e.kind == JournalEntry::Kind::Reservation ? "reserve " : "release ";
    text += sequence + " " + escaped(e.survey) + " " + escaped(e.interviewer) + " " +
            escaped(e.list) + " " + std::to_string(e.station);
    // A release must carry no numbers: parse() refuses a release line that goes on after the
    // station.
    for (const std::string& n : e.numbers) {
        text += ' ';
        text += escaped(n);
    }
    return text;
}

// Reads the file at once, without the lock that reload() takes, and throws Error when it is
// damaged.
Journal::Journal(std::string path) : m_path(std::move(path)) { read(); }

void Journal::reload() {
    const io::FileLock lock(m_path);
    read();
}

// Parses the text without touching the file. The path serves the fault messages and later changes,
// and since modify() reads the file at that path first, the contents given here do not outlast a
// change.
Journal Journal::fromText(std::string path, std::string_view text) {
    Journal journal;
    journal.m_path = std::move(path);
    journal.parse(text);
    return journal;
}

void Journal::read() {
    std::optional<std::string> text;
    try {
        text = io::readFileIfExists(m_path, {kMaxBytes, "журнала"});
    } catch (const io::Error& e) {
        throw Error(Problem::Journal, e.what());
    }
    // No file is an empty journal and no error; numbering then starts at 1.
    if (!text) {
        m_entries.clear();
        m_notices.clear();
        m_blacklist = {};
        m_doNotCall = 0;
        m_next = 1;
        return;
    }
    parse(*text);
}

// Checks the checksum, then the header, then reads line by line. The version decides which tags
// are known: a tag from another version falls through to the last branch and is refused there as
// an unknown entry.
void Journal::parse(std::string_view text) {
    // Read aside first: a file found damaged leaves the contents as they were.
    std::vector<JournalEntry> entries;
    std::vector<TeamNotice> notices;
    BlacklistPosition blacklist;
    std::int64_t doNotCall = 0;
    std::uint64_t next = 1;
    // Has no line to read; it serves to word the faults that concern the whole file.
    Reader whole(m_path, {});
    // The last occurrence is taken, and everything from there on must equal the expected line,
    // newline included, so a file cut short or with something added after the checksum is refused.
    // The sum covers all the text before that line.
    const std::size_t tail = text.rfind("crc32 ");
    if (tail == std::string_view::npos ||
        text.substr(tail) != "crc32 " + hex8(io::crc32(text.substr(0, tail))) + "\n") {
        throw whole.fault("не сходится контрольная сумма");
    }
    std::string_view body = text.substr(0, tail);
    const bool version1 = body.starts_with(std::string(kHeaderVersion1) + "\n");
    const bool version2 = body.starts_with(std::string(kHeaderVersion2) + "\n");
    const bool version3 = body.starts_with(std::string(kHeaderVersion3) + "\n");
    const bool version4 = body.starts_with(std::string(kHeader) + "\n");
    if (!version1 && !version2 && !version3 && !version4) {
        throw whole.fault("неизвестный заголовок");
    }
    // Serves all four versions because their headers are equally long: 22 characters and the
    // newline. A header of another length would need its own size here.
    body.remove_prefix(std::string_view(kHeader).size() + 1);
    std::unordered_set<std::uint64_t> sequences;
    // Called for notices as well as entries, since both draw on the same counter.
    auto takeSequence = [&](Reader& r, std::uint64_t sequence) {
        // Entries leave the journal by their number, so two with one number would leave
        // together, and one of them unsent.
        if (!sequences.insert(sequence).second) {
            throw r.fault("запись " + std::to_string(sequence) + " повторяется");
        }
        // Keeps the counter above every number in use: with "next 5" and an entry 9 the next one
        // given is 10.
        next = std::max(next, sequence + 1);
    };
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        Reader r(m_path, line);
        // An empty line has no tag, so field() throws and the file counts as damaged.
        const std::string tag = r.field();
        if (tag == "since" && version1) {
            const std::int64_t id = r.integer();
            // Version 1 wrote a position even when there was none yet; zero or less leaves the
            // legacy id unset.
            if (id > 0) blacklist.legacyId = id;
        } else if (tag == "position" && !version1) {
            blacklist.position = r.integer();
        } else if (tag == "legacy-id" && !version1) {
            blacklist.legacyId = r.integer();
        } else if (tag == "dnc-position" && version4) {
            doNotCall = r.integer(0, std::numeric_limits<std::int64_t>::max());
        } else if (tag == "next") {
            // Never below an entry already read: a new entry must not take its number.
            next = std::max(next, static_cast<std::uint64_t>(r.integer()));
        } else if (tag == "notice" && !version1) {
            TeamNotice notice;
            notice.id = static_cast<std::uint64_t>(r.integer());
            const std::string kind = r.field();
            bool known = false;
            for (TeamNotice::Kind k :
                 {TeamNotice::Kind::Overlap, TeamNotice::Kind::SetAside, TeamNotice::Kind::Journal,
                  TeamNotice::Kind::NotCounted, TeamNotice::Kind::NeverCall}) {
                // The never-call notice came with version 4, so in an older file its tag is as
                // unknown as a misspelt one.
                if (kind == noticeTag(k) && (version4 || k != TeamNotice::Kind::NeverCall)) {
                    notice.kind = k;
                    known = true;
                }
            }
            if (!known) throw r.fault("неизвестное сообщение «" + kind + "»");
            notice.list = r.field();
            notice.text = r.field();
            while (!r.atEnd()) notice.numbers.push_back(r.field());
            takeSequence(r, notice.id);
            notices.push_back(std::move(notice));
        } else {
            JournalEntry e;
            // The number follows the tag in every kind of entry, so it is read before the kinds
            // part ways.
            e.sequence = static_cast<std::uint64_t>(r.integer());
            if (tag == "line") {
                e.kind = JournalEntry::Kind::BlacklistLine;
                e.line = r.field();
            } else if (tag == "dnc" && !version1 && !version2) {
                e.kind = JournalEntry::Kind::DoNotCall;
                e.line = r.field();
            } else if (tag == "recall-release" && version4) {
                e.kind = JournalEntry::Kind::RecallRelease;
                e.survey = r.field();
                while (!r.atEnd()) e.numbers.push_back(r.field());
            } else if (tag == "results" && !version1 && !version2) {
                e.kind = JournalEntry::Kind::Results;
                e.survey = r.field();
                e.interviewer = r.field();
                e.list = r.field();
                e.name = r.field();
                e.savedAt = r.optionalInteger(0, phonelist::kLatestUtcMilliseconds);
                // A row cut short makes field() throw, so no partial row is ever stored.
                while (!r.atEnd()) {
                    ResultRow row;
                    row.row = static_cast<std::int32_t>(r.integer(0, kMaxRow));
                    row.slot = static_cast<std::int32_t>(r.integer(1, phonelist::kSlotCount));
                    row.number = r.field();
                    row.code = code(r);
                    row.note = r.field();
                    const std::optional<std::int64_t> time =
                        r.optionalInteger(0, phonelist::kLatestUtcMilliseconds);
                    const std::optional<std::int64_t> offset = r.optionalInteger(
                        -phonelist::kMaxOffsetMinutes, phonelist::kMaxOffsetMinutes);
                    std::string by = r.field();
                    // Time and offset come together or not at all, and an interviewer cannot stand
                    // without them. An attempt whose interviewer is empty is accepted.
                    if (time.has_value() != offset.has_value() || (!time && !by.empty())) {
                        throw r.fault("неполная попытка");
                    }
                    if (time) {
                        row.attempt = phonelist::Attempt{*time, static_cast<std::int16_t>(*offset),
                                                         std::move(by)};
                    }
                    e.rows.push_back(std::move(row));
                }
            } else if (tag == "reserve" || tag == "results" || (tag == "release" && !version1)) {
                // Uploads that get this far are those of versions 1 and 2, as the branch above has
                // taken the later ones.
                e.kind = tag == "reserve"   ? JournalEntry::Kind::Reservation
                         : tag == "results" ? JournalEntry::Kind::Results
                                            : JournalEntry::Kind::Release;
                e.survey = r.field();
                e.interviewer = r.field();
                e.list = r.field();
                e.station = static_cast<std::int32_t>(r.integer());
                if (e.kind == JournalEntry::Kind::Results) {
                    // Known by its file's name then, its slots in their order without their
                    // places: the server finds the list by that name.
                    e.name = io::displayPath(e.list);
                    e.list.clear();
                    // The old line carried a station, which had to be read to reach the rows but
                    // is dropped, as today's uploads have none.
                    e.station = 0;
                }
                while (!r.atEnd()) {
                    if (e.kind == JournalEntry::Kind::Release) throw r.fault("лишнее в записи");
                    if (e.kind == JournalEntry::Kind::Reservation) {
                        e.numbers.push_back(r.field());
                        continue;
                    }
                    ResultRow row;
                    // Old rows hold a number, a code and a note, and their place follows from
                    // their order. If a row had 3 slots, the entry at index 4 would get row 4 / 3
                    // = 1 and slot 4 % 3 + 1 = 2: rows count from 0, slots from 1.
                    const auto at = static_cast<std::int32_t>(e.rows.size());
                    row.row = at / phonelist::kSlotCount;
                    row.slot = at % phonelist::kSlotCount + 1;
                    row.number = r.field();
                    row.code = code(r);
                    row.note = r.field();
                    e.rows.push_back(std::move(row));
                }
            } else {
                throw r.fault("неизвестная запись «" + tag + "»");
            }
            if (!r.atEnd()) throw r.fault("лишнее в конце строки");
            takeSequence(r, e.sequence);
            entries.push_back(std::move(e));
        }
    }
    // The members change only now that the whole text has been read, so a fault on the last line
    // leaves the journal in memory as it was.
    m_entries = std::move(entries);
    m_notices = std::move(notices);
    m_blacklist = blacklist;
    m_doNotCall = doNotCall;
    m_next = next;
}

// Always writes version 4, whichever version was read. The notices and entries keep their order.
std::string Journal::serialized() const {
    std::string text = std::string(kHeader) + "\n";
    text += "position " + std::to_string(m_blacklist.position) + "\n";
    // The legacy id and the do-not-call position are left out when unset or 0, which is what
    // parse() assumes when the line is absent.
    if (m_blacklist.legacyId) text += "legacy-id " + std::to_string(*m_blacklist.legacyId) + "\n";
    if (m_doNotCall != 0) text += "dnc-position " + std::to_string(m_doNotCall) + "\n";
    // Written although parse() also derives it from the entries: once entry 5 is sent and removed,
    // nothing else would tell that 5 was used, and its number would be given out again.
    text += "next " + std::to_string(m_next) + "\n";
    for (const TeamNotice& n : m_notices) {
        text += "notice " + std::to_string(n.id) + " " + noticeTag(n.kind) + " " + escaped(n.list) +
                " " + escaped(n.text);
        for (const std::string& number : n.numbers) {
            text += ' ';
            text += escaped(number);
        }
        text += "\n";
    }
    for (const JournalEntry& e : m_entries) text += journalLine(e) + "\n";
    // The sum is taken before this line is appended, so it covers exactly what parse() checks.
    text += "crc32 " + hex8(io::crc32(text)) + "\n";
    return text;
}

void Journal::save() {
    try {
        const std::size_t slash = m_path.find_last_of('/');
        // A bare file name, or a file directly under the root, has no directory to create.
        if (slash != std::string::npos && slash > 0) io::makeDirectories(m_path.substr(0, slash));
        io::replaceFile(m_path, serialized());
    } catch (const io::Error& e) {
        throw Error(Problem::Journal, e.what());
    }
}

// The lock is held from the reading to the writing, so what another process added in between is
// neither missed nor overwritten. change() should edit the members and nothing more: calling
// another method built on modify() would read the file again and discard the edits made so far.
// The vectors are replaced on reading, so references into them do not survive a call.
template <typename Change>
void Journal::modify(Change change) {
    const io::FileLock lock(m_path);
    read();
    // Copied after the reading, so a failure in change() or save() brings back what the file
    // holds, not what was in memory before the call.
    const std::vector<JournalEntry> entries = m_entries;
    const std::vector<TeamNotice> notices = m_notices;
    const BlacklistPosition blacklist = m_blacklist;
    const std::int64_t doNotCall = m_doNotCall;
    const std::uint64_t next = m_next;
    try {
        change();
        save();
    } catch (...) {
        m_entries = entries;
        m_notices = notices;
        m_blacklist = blacklist;
        m_doNotCall = doNotCall;
        m_next = next;
        throw;
    }
}

std::uint64_t Journal::add(JournalEntry entry) {
    std::vector<JournalEntry> entries;
    entries.push_back(std::move(entry));
    return add(std::move(entries)).front();
}

// The whole batch is written in one save, so it enters the journal together or not at all. The
// numbers come back in the order of the entries given.
std::vector<std::uint64_t> Journal::add(std::vector<JournalEntry> entries) {
    std::vector<std::uint64_t> sequences;
    modify([&] {
        sequences.clear();
        for (JournalEntry& entry : entries) {
            // With m_next at 7 a batch of two gets 7 and 8. If both are saves of the same list,
            // entry 7 is erased again when 8 is added, though both numbers are returned.
            sequences.push_back(entry.sequence = m_next++);
            if (entry.kind == JournalEntry::Kind::Results) {
                // The list saved again: only its latest save goes. A list of before is known
                // by its name.
                std::erase_if(m_entries, [&](const JournalEntry& e) {
                    return e.kind == JournalEntry::Kind::Results && e.survey == entry.survey &&
                           e.list == entry.list && (!e.list.empty() || e.name == entry.name);
                });
            }
            m_entries.push_back(entry);
        }
    });
    return sequences;
}

void Journal::remove(std::uint64_t sequence) { remove(std::vector<std::uint64_t>{sequence}); }

// Numbers that are not in the journal are passed over, so removing an entry twice does no harm.
// One call with many numbers rewrites the file once.
void Journal::remove(const std::vector<std::uint64_t>& sequences) {
    modify([&] {
        std::erase_if(m_entries, [&](const JournalEntry& e) {
            return std::find(sequences.begin(), sequences.end(), e.sequence) != sequences.end();
        });
    });
}

// Moves an entry out of the journal into the refused file, beside the reason. If that file cannot
// be written, the exception makes modify() restore the journal and the entry stays.
void Journal::setAside(std::uint64_t sequence, const std::string& reason) {
    modify([&] {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const JournalEntry& e) { return e.sequence == sequence; });
        // The search runs after modify() has read the file, so the entry may already have been
        // removed by another process; nothing is then added to the refused file.
        if (it == m_entries.end()) return;
        // The refused file first: a crash between the two writes leaves the entry in both,
        // to be refused once more, never in neither.
        std::string kept;
        try {
            // The earlier refusals are read and written back with the new one at their end, as the
            // file is replaced whole. The journal's lock is still held here, so two refusals
            // cannot overwrite each other.
            kept = io::readFileIfExists(refusedPath(), {kMaxBytes, "журнала"}).value_or("");
            char when[32] = "";
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            // If the local time cannot be had, the stamp stays empty and the entry is kept all the
            // same.
            if (localtime_r(&now, &local))
                std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
            kept +=
                "# " + std::string(when) + " " + escaped(reason) + "\n" + journalLine(*it) + "\n";
            io::replaceFile(refusedPath(), kept);
        } catch (const io::Error& e) {
            // modify() passes exceptions on unchanged, so the conversion to Problem::Journal has
            // to happen here.
            throw Error(Problem::Journal, e.what());
        }
        m_entries.erase(it);
    });
}

void Journal::setBlacklistPosition(const BlacklistPosition& position) {
    // Compared with the copy in memory, so that a position that has not moved costs neither the
    // lock nor a rewrite of the file.
    if (position == m_blacklist) return;
    modify([&] { m_blacklist = position; });
}

void Journal::setDoNotCallPosition(std::int64_t position) {
    if (position == m_doNotCall) return;
    modify([&] { m_doNotCall = position; });
}

std::uint64_t Journal::addNotice(TeamNotice notice) {
    std::uint64_t id = 0;
    modify([&] {
        // These kinds describe the present state of a list, so a new notice takes the place of the
        // earlier one of its kind for that list. Notices of the other kinds, about set-aside work
        // and the journal, add up.
        if (notice.kind == TeamNotice::Kind::Overlap ||
            notice.kind == TeamNotice::Kind::NotCounted ||
            notice.kind == TeamNotice::Kind::NeverCall) {
            std::erase_if(m_notices, [&](const TeamNotice& n) {
                return n.kind == notice.kind && n.list == notice.list;
            });
        }
        // Drawn from the entries' counter, so a notice and an entry never share a number, which
        // parse() would refuse as a repetition.
        id = notice.id = m_next++;
        m_notices.push_back(std::move(notice));
    });
    return id;
}

// An unknown id removes nothing and is no error.
void Journal::removeNotice(std::uint64_t id) {
    modify([&] { std::erase_if(m_notices, [&](const TeamNotice& n) { return n.id == id; }); });
}

}  // namespace team
