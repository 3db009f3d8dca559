// The tel format's readers and writers, in memory, against a model of the format written out
// again from docs/tel-format.md. The promises checked: a file the reader accepts is exactly
// the model's bytes of what it read (rows, the list block and the attempts of version 2, the
// appointments of version 3; the
// rows of version 1, whose codes then are attempts at the file's time, and whose id is the
// hash of its bytes); the table Open fills from it holds those rows and attempts, the walk of
// TelNumbers gives what the walk of the table gives, and Save's writer (serializeTelRows)
// writes the model's version 3 bytes of it; a table edited as the grid edits it, stamped as
// the window stamps it, keeps the attempts the model expects and is written as the model
// writes it, or refused when the model says a value cannot be stored; and what is written
// reads back the same.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include "files/TelFormat.h"
#include "files/TelNumbers.h"
#include "io/Crc32.h"
#include "phonelist/Error.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneTable.h"

namespace {

using phonelist::Attempt;
using phonelist::Row;
using phonelist::Value;

void check(bool condition) {
    if (!condition) std::abort();
}

// The format as the page describes it, with nothing taken from the program's own tables.
namespace model {

struct Field {
    std::string_view name;
    std::uint8_t type;  // 1 text, 2 integer
    std::uint16_t width;
};

constexpr std::array<Field, 15> kFields{{
    {"Tel1", 1, 20},
    {"Tel2", 1, 20},
    {"Tel3", 1, 20},
    {"Tel4", 1, 20},
    {"Tel5", 1, 20},
    {"Mark1", 2, 0},
    {"Mark2", 2, 0},
    {"Mark3", 2, 0},
    {"Mark4", 2, 0},
    {"Mark5", 2, 0},
    {"Note1", 1, 10},
    {"Note2", 1, 10},
    {"Note3", 1, 10},
    {"Note4", 1, 10},
    {"Note5", 1, 10},
}};
constexpr std::size_t kMark1 = 5;

constexpr std::int64_t kLatestTime = 253'402'300'799'999;
constexpr int kMaxOffset = 1080;
constexpr int kMaxName = 64;

// The length of the well-formed UTF-8 sequence (Unicode, table 3-7) at text[i], or 0.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead == 0xE0) {
        size = 3;
        low = 0xA0;
    } else if (lead == 0xED) {
        size = 3;
        high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        size = 3;
    } else if (lead == 0xF0) {
        size = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        size = 4;
    } else if (lead == 0xF4) {
        size = 4;
        high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < size) return 0;
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return size;
}

// Code points of well-formed UTF-8, or -1.
int codePoints(std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t size = sequenceAt(text, i);
        if (size == 0) return -1;
        i += size;
    }
    return count;
}

bool fits(const Value& value, std::size_t field) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        const int length = codePoints(*text);
        return kFields[field].type == 1 && length >= 0 && length <= kFields[field].width;
    }
    if (std::holds_alternative<std::int32_t>(value)) return kFields[field].type == 2;
    return true;
}

bool coded(const Row& row, int slot) {
    return std::holds_alternative<std::int32_t>(row[kMark1 + static_cast<std::size_t>(slot - 1)]);
}

// A row with the attempts of its slots (index 0 is slot 1).
struct ListRow {
    Row values{};
    std::array<std::optional<Attempt>, 5> attempts;
};

// The list as a version 2 file stores it beside its rows.
struct ListBlock {
    std::array<std::uint8_t, 16> id{};
    std::optional<std::array<std::uint8_t, 16>> parent;
    std::int64_t savedAt = 0;
};

bool allFit(const std::vector<ListRow>& rows) {
    return std::all_of(rows.begin(), rows.end(), [](const ListRow& row) {
        for (std::size_t f = 0; f < row.values.size(); ++f) {
            if (!fits(row.values[f], f)) return false;
        }
        return true;
    });
}

// A stamp as a list keeps it: each byte that begins no character becomes U+FFFD, the name is
// cut to 64 characters, time and offset are held to their ranges.
Attempt fitted(const Attempt& stamp) {
    Attempt kept;
    kept.utcMilliseconds = std::clamp<std::int64_t>(stamp.utcMilliseconds, 0, kLatestTime);
    kept.offsetMinutes =
        static_cast<std::int16_t>(std::clamp<int>(stamp.offsetMinutes, -kMaxOffset, kMaxOffset));
    const std::string_view name = stamp.interviewer;
    int characters = 0;
    for (std::size_t i = 0; i < name.size() && characters < kMaxName; ++characters) {
        const std::size_t size = sequenceAt(name, i);
        if (size == 0) {
            kept.interviewer += "\xEF\xBF\xBD";
            ++i;
        } else {
            kept.interviewer += name.substr(i, size);
            i += size;
        }
    }
    return kept;
}

// Minutes east of UTC of the local time at a moment.
std::int16_t localOffset(std::int64_t utcMilliseconds) {
    return static_cast<std::int16_t>(
        QDateTime::fromMSecsSinceEpoch(utcMilliseconds).offsetFromUtc() / 60);
}

// Bit by bit, as the page defines it.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putBytes(std::string& out, const std::array<std::uint8_t, 16>& bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The one encoding of a list whose values all fit: version 1 stores the rows alone, version 2
// the list block and the attempts too, one for every coded slot (the save's own, by nobody
// known, for a code without one).
std::string bytesOf(int version, const ListBlock& list, const std::vector<ListRow>& rows,
                    const phonelist::Appointments& appointments = {}) {
    std::string out("\x89QTEL\r\n\x1a", 8);
    putLittleEndian(out, static_cast<std::uint64_t>(version), 2);
    putLittleEndian(out, kFields.size(), 2);
    for (const Field& field : kFields) {
        out.push_back(static_cast<char>(field.name.size()));
        out += field.name;
        out.push_back(static_cast<char>(field.type));
        putLittleEndian(out, field.width, 2);
    }
    if (version >= 2) {
        putBytes(out, list.id);
        out.push_back(list.parent ? '\x01' : '\x00');
        putBytes(out, list.parent.value_or(std::array<std::uint8_t, 16>{}));
        putLittleEndian(out, static_cast<std::uint64_t>(list.savedAt), 8);
    }
    putLittleEndian(out, rows.size(), 4);
    for (const ListRow& row : rows) {
        for (const Value& value : row.values) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                out.push_back('\x01');
                putLittleEndian(out, text->size(), 2);
                out += *text;
            } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                out.push_back('\x02');
                putLittleEndian(out, static_cast<std::uint32_t>(*number), 4);
            } else {
                out.push_back('\x00');
            }
        }
    }
    if (version >= 2) {
        const Attempt unknown{list.savedAt, localOffset(list.savedAt), {}};
        std::string attempts;
        std::uint32_t count = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int slot = 1; slot <= 5; ++slot) {
                if (!coded(rows[r].values, slot)) continue;
                const auto& kept = rows[r].attempts[static_cast<std::size_t>(slot - 1)];
                const Attempt& attempt = kept ? *kept : unknown;
                putLittleEndian(attempts, r, 4);
                attempts.push_back(static_cast<char>(slot));
                putLittleEndian(attempts, static_cast<std::uint64_t>(attempt.utcMilliseconds), 8);
                putLittleEndian(attempts, static_cast<std::uint16_t>(attempt.offsetMinutes), 2);
                putLittleEndian(attempts, attempt.interviewer.size(), 2);
                attempts += attempt.interviewer;
                ++count;
            }
        }
        putLittleEndian(out, count, 4);
        out += attempts;
    }
    if (version == 3) {
        // Each number's appointment at the first slot holding the number.
        std::string kept;
        std::uint32_t count = 0;
        std::vector<std::string> written;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int slot = 1; slot <= 5; ++slot) {
                const auto* tel =
                    std::get_if<std::string>(&rows[r].values[static_cast<std::size_t>(slot - 1)]);
                if (tel == nullptr || tel->find_first_not_of(' ') == std::string::npos) continue;
                const auto found = appointments.find(*tel);
                if (found == appointments.end() ||
                    std::find(written.begin(), written.end(), *tel) != written.end()) {
                    continue;
                }
                written.push_back(*tel);
                const phonelist::Appointment& a = found->second;
                putLittleEndian(kept, r, 4);
                kept.push_back(static_cast<char>(slot));
                putLittleEndian(kept, static_cast<std::uint64_t>(a.utcMilliseconds), 8);
                putLittleEndian(kept, static_cast<std::uint16_t>(a.offsetMinutes), 2);
                putLittleEndian(kept, static_cast<std::uint64_t>(a.madeAt), 8);
                kept.push_back(a.onlyMine ? '\x01' : '\x00');
                putLittleEndian(kept, a.interviewer.size(), 2);
                kept += a.interviewer;
                ++count;
            }
        }
        putLittleEndian(out, count, 4);
        out += kept;
    }
    putLittleEndian(out, crc32(out), 4);
    return out;
}

// The id of a version 1 file's list: the first 16 bytes of the SHA-256 of the file.
std::array<std::uint8_t, 16> version1Id(std::string_view bytes) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256);
    std::array<std::uint8_t, 16> id{};
    std::memcpy(id.data(), digest.constData(), id.size());
    return id;
}

}  // namespace model

const std::string kName = "fuzz.tel";
// The modification time the files are read with.
constexpr std::int64_t kModifiedAt = 1'600'000'000'123;

model::ListBlock blockOf(const files::TelListInfo& info) {
    model::ListBlock block;
    block.id = info.id.bytes;
    if (info.parent) block.parent = info.parent->bytes;
    block.savedAt = info.savedAt;
    return block;
}

files::TelListInfo infoOf(const model::ListBlock& block) {
    files::TelListInfo info;
    info.id.bytes = block.id;
    if (block.parent) info.parent.emplace().bytes = *block.parent;
    info.savedAt = block.savedAt;
    return info;
}

// The table's rows and attempts as the model holds a list.
std::vector<model::ListRow> listOf(const phonelist::PhoneTable& table) {
    std::vector<model::ListRow> rows(static_cast<std::size_t>(table.rowCount()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        table.readRow(static_cast<int>(r), rows[r].values, rows[r].attempts);
    }
    return rows;
}

// What the one walk over numbers gives, in a form to compare.
std::vector<std::string> walked(
    const std::function<void(const std::function<void(const phonelist::NumberSlot&)>&)>& walk) {
    std::vector<std::string> out;
    walk([&out](const phonelist::NumberSlot& s) {
        std::string line =
            std::to_string(s.row) + "." + std::to_string(s.slot) + "|" + std::string(s.number) +
            "|" + (s.code ? std::to_string(*s.code) : std::string("-")) + "|" + std::string(s.note);
        if (s.attempt != nullptr) {
            line += "|" + std::to_string(s.attempt->utcMilliseconds) + "|" +
                    std::to_string(s.attempt->offsetMinutes) + "|" + s.attempt->interviewer;
        }
        if (s.appointment != nullptr) {
            line += "|at " + std::to_string(s.appointment->utcMilliseconds) + "|" +
                    std::to_string(s.appointment->offsetMinutes) + "|" +
                    std::to_string(s.appointment->madeAt) + "|" +
                    (s.appointment->onlyMine ? "mine|" : "any|") + s.appointment->interviewer;
        }
        out.push_back(std::move(line));
    });
    return out;
}

// Save's writer on the table: the model's version 3 bytes when every value fits, else a
// refusal with its reason; what it writes reads back as the same list, through both readers
// and the walk over numbers.
void checkSave(const phonelist::PhoneTable& table, const std::vector<model::ListRow>& expected,
               const model::ListBlock& list) {
    const std::vector<model::ListRow> held = listOf(table);
    check(held.size() == expected.size());
    for (std::size_t r = 0; r < held.size(); ++r) {
        check(held[r].values == expected[r].values);
        check(held[r].attempts == expected[r].attempts);
        // An attempt is only ever on a coded slot.
        for (int slot = 1; slot <= 5; ++slot) {
            check(!held[r].attempts[static_cast<std::size_t>(slot - 1)] ||
                  model::coded(held[r].values, slot));
        }
    }
    QString problem;
    const std::string written = files::serializeTelRows(table, infoOf(list), problem);
    if (!model::allFit(expected)) {
        check(written.empty() && !problem.isEmpty());
        return;
    }
    check(problem.isEmpty());
    check(written == model::bytesOf(3, list, expected, table.appointments()));
    try {
        std::vector<Row> rows;
        for (const model::ListRow& row : expected) rows.push_back(row.values);
        check(files::parseTel(written, kName) == rows);
        files::TelList read = files::parseTelList(written, kName, kModifiedAt);
        check(read.info.version == 3);
        check(read.info == infoOf(list));
        phonelist::PhoneTable reopened;
        reopened.load(std::move(read.rows));
        // Every code now has its attempt: the table's, or the save's own.
        std::vector<model::ListRow> saved = expected;
        for (model::ListRow& row : saved) {
            for (int slot = 1; slot <= 5; ++slot) {
                auto& attempt = row.attempts[static_cast<std::size_t>(slot - 1)];
                if (model::coded(row.values, slot) && !attempt) {
                    attempt = Attempt{list.savedAt, model::localOffset(list.savedAt), {}};
                }
            }
        }
        const std::vector<model::ListRow> back = listOf(reopened);
        check(back.size() == saved.size());
        for (std::size_t r = 0; r < back.size(); ++r) {
            check(back[r].values == saved[r].values && back[r].attempts == saved[r].attempts);
        }
        const files::TelNumbers numbers(written, kName, kModifiedAt);
        check(walked([&](const auto& visit) { numbers.forEachNumber(visit); }) ==
              walked([&](const auto& visit) { phonelist::forEachNumber(reopened, visit); }));
    } catch (...) {
        std::abort();
    }
}

// What an accepted file holds: its version, its list block and its rows with their attempts.
struct Accepted {
    int version = 0;
    model::ListBlock list;
    std::vector<model::ListRow> rows;
};

// The list of an accepted file, or nothing when every reader refuses it; they must agree.
std::optional<Accepted> parseAndCompare(std::string_view bytes) {
    std::vector<Row> rows;
    try {
        rows = files::parseTel(bytes, kName);
    } catch (const files::FileError&) {
        try {
            (void)files::parseTelList(bytes, kName, kModifiedAt);
        } catch (const files::FileError&) {
            try {
                (void)files::TelNumbers(std::string(bytes), kName, kModifiedAt);
            } catch (const files::FileError&) {
                return std::nullopt;
            }
        }
        std::abort();  // one of the other readers took a file the plain reader refused
    }
    try {
        files::TelList read = files::parseTelList(bytes, kName, kModifiedAt);
        phonelist::PhoneTable table;
        table.load(std::move(read.rows));
        Accepted accepted;
        accepted.version = read.info.version;
        accepted.list = blockOf(read.info);
        accepted.rows = listOf(table);
        check(accepted.rows.size() == rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) check(accepted.rows[r].values == rows[r]);
        check(model::allFit(accepted.rows));
        // Every value has exactly one encoding, so the file is the model's bytes of what was
        // read, and a code always has its attempt.
        check(model::bytesOf(accepted.version, accepted.list, accepted.rows,
                             table.appointments()) == bytes);
        for (const model::ListRow& row : accepted.rows) {
            for (int slot = 1; slot <= 5; ++slot) {
                check(row.attempts[static_cast<std::size_t>(slot - 1)].has_value() ==
                      model::coded(row.values, slot));
            }
        }
        if (accepted.version == 1) {
            // Dated by the file's time at its local offset, by nobody known; named by a hash.
            check(accepted.list.id == model::version1Id(bytes));
            check(!accepted.list.parent && accepted.list.savedAt == kModifiedAt);
            const Attempt dated{kModifiedAt, model::localOffset(kModifiedAt), {}};
            for (const model::ListRow& row : accepted.rows) {
                for (const auto& attempt : row.attempts) check(!attempt || *attempt == dated);
            }
        } else {
            check(accepted.version == 2 || accepted.version == 3);
        }
        // Only version 3 keeps appointments.
        check(accepted.version == 3 || table.appointments().empty());
        const files::TelNumbers numbers(std::string(bytes), kName, kModifiedAt);
        check(numbers.info() == read.info);
        check(walked([&](const auto& visit) { numbers.forEachNumber(visit); }) ==
              walked([&](const auto& visit) { phonelist::forEachNumber(table, visit); }));
        return accepted;
    } catch (...) {
        std::abort();
    }
}

// The bytes of the input read as a few edits of the kind the grid makes.
class Script {
public:
    explicit Script(std::string_view bytes) : m_bytes(bytes) {}
    bool done() const { return m_pos >= m_bytes.size(); }
    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(m_bytes[m_pos++]); }
    std::uint64_t number(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }
    std::string text(std::size_t most) {
        const std::size_t size = std::min<std::size_t>(byte() % (most + 1), m_bytes.size() - m_pos);
        const std::string text(m_bytes.substr(m_pos, size));
        m_pos += size;
        return text;
    }
    Value value() {
        switch (byte() % 3) {
            case 1:
                // A little wider than the widest field, in bytes, so that both too-wide texts
                // and several-byte characters come up.
                return text(23);
            case 2:
                return static_cast<std::int32_t>(number(4));
            default:
                return std::monostate{};
        }
    }
    Attempt stamp() {
        Attempt stamp;
        // Mostly real times, now and then beyond either end of what a list keeps.
        stamp.utcMilliseconds = static_cast<std::int64_t>(number(byte() % 2 == 0 ? 6 : 8));
        stamp.offsetMinutes = static_cast<std::int16_t>(number(2));
        // Longer than the longest name, in bytes and in characters.
        stamp.interviewer = text(byte() % 2 == 0 ? 24 : 255);
        return stamp;
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

constexpr int kMaxEdits = 32;

// Sets a value as the grid does; a refusal leaves the row as it was, and the table refuses
// only what the format could not store either. A text it takes that the format cannot store
// is no valid UTF-8, which the writer must then refuse. A code set or changed is stamped
// when there is a stamp; a code cleared loses its attempt.
void setValue(phonelist::PhoneTable& table, model::ListRow& row, std::size_t field,
              const Value& value, const std::optional<Attempt>& stamp) {
    try {
        table.setValue(static_cast<int>(field), value);
    } catch (const phonelist::Error&) {
        check(!model::fits(value, field));
        return;
    }
    if (!model::fits(value, field)) {
        const auto* text = std::get_if<std::string>(&value);
        check(text != nullptr && model::codePoints(*text) < 0);
    }
    if (field >= model::kMark1 && field < model::kMark1 + 5) {
        auto& attempt = row.attempts[field - model::kMark1];
        if (std::holds_alternative<std::monostate>(value)) {
            attempt.reset();
        } else if (stamp && row.values[field] != value) {
            attempt = model::fitted(*stamp);
        }
    }
    row.values[field] = value;
}

void editAndSave(phonelist::PhoneTable& table, std::vector<model::ListRow>& rows,
                 const model::ListBlock& list, std::string_view bytes) {
    Script script(bytes);
    std::optional<Attempt> stamp;
    for (int edit = 0; edit < kMaxEdits && !script.done(); ++edit) {
        const std::uint8_t kind = script.byte();
        const std::size_t at = script.byte();
        const std::size_t field = script.byte() % model::kFields.size();
        const Value value = script.value();
        // Now and then the window's clock and interviewer move on, or there is no stamper.
        if (kind & 0x10) {
            stamp = script.stamp();
            table.setAttemptStamper([stamp] { return *stamp; });
        } else if (kind & 0x20) {
            stamp.reset();
            table.setAttemptStamper(nullptr);
        }
        try {
            switch (kind % 4) {
                case 0: {  // a value typed into a row
                    if (rows.empty()) break;
                    const std::size_t row = at % rows.size();
                    table.moveTo(static_cast<int>(row));
                    table.edit();
                    setValue(table, rows[row], field, value, stamp);
                    table.post();
                    break;
                }
                case 1: {  // a row added at the end
                    table.append();
                    model::ListRow added;
                    setValue(table, added, field, value, stamp);
                    table.post();
                    rows.push_back(added);
                    break;
                }
                case 2: {  // a row inserted before another, or at the end
                    const std::size_t row = at % (rows.size() + 1);
                    table.moveTo(static_cast<int>(row));
                    table.insert();
                    model::ListRow added;
                    setValue(table, added, field, value, stamp);
                    table.post();
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), added);
                    break;
                }
                default: {  // an edit or a new row given up with Escape
                    model::ListRow ignored;
                    if (!rows.empty() && at % 2 == 0) {
                        const std::size_t row = at % rows.size();
                        ignored = rows[row];
                        table.moveTo(static_cast<int>(row));
                        table.edit();
                    } else {
                        table.append();
                    }
                    setValue(table, ignored, field, value, stamp);
                    table.cancel();
                    break;
                }
            }
        } catch (...) {
            std::abort();  // every call above is one the table must take
        }
    }
    checkSave(table, rows, list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<Accepted> accepted = parseAndCompare(bytes);
    // Random changes almost never keep the checksum right; this second pass puts a fitting one
    // at the end so that the checks behind it are explored too.
    std::string sealed;
    if (!accepted && size >= 4) {
        sealed.assign(bytes.substr(0, size - 4));
        const std::uint32_t crc = io::crc32(sealed);
        for (int shift = 0; shift < 32; shift += 8)
            sealed.push_back(static_cast<char>(crc >> shift));
        accepted = parseAndCompare(sealed);
    }

    // The table Open fills, saved as it is and then after some edits; a file no reader takes
    // leaves a new, empty list to edit, saved as a list of its own.
    phonelist::PhoneTable table;
    std::vector<model::ListRow> rows;
    model::ListBlock list;
    try {
        if (accepted) {
            files::TelList read = files::parseTelList(
                sealed.empty() ? bytes : std::string_view(sealed), kName, kModifiedAt);
            table.load(std::move(read.rows));
            rows = accepted->rows;
            list = accepted->list;
        } else {
            table.create();
            list.id[0] = 1;
            list.savedAt = kModifiedAt;
        }
    } catch (...) {
        std::abort();
    }
    checkSave(table, rows, list);
    editAndSave(table, rows, list, bytes);
    return 0;
}
