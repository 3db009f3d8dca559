// The tel format's reader and both writers, in memory, against a model of the format written
// out again from docs/tel-format.md. The promises checked: a file the reader accepts is
// exactly the model's bytes of its rows; the table Open fills from it holds those rows and
// Save's writer (serializeTelRows) gives the same bytes back; a table edited as the grid
// edits it is written as the model writes its rows, or refused when the model says a value
// cannot be stored, and what is written reads back as the same rows.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "files/TelFormat.h"
#include "io/Crc32.h"
#include "phonelist/Error.h"
#include "phonelist/PhoneTable.h"

namespace {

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

// Code points of well-formed UTF-8 (Unicode, table 3-7), or -1.
int codePoints(std::string_view text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t size = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            size = 1;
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
            return -1;
        }
        if (text.size() - i < size) return -1;
        for (std::size_t k = 1; k < size; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return -1;
        }
        i += size;
        ++count;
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

bool allFit(const std::vector<Row>& rows) {
    return std::all_of(rows.begin(), rows.end(), [](const Row& row) {
        for (std::size_t f = 0; f < row.size(); ++f) {
            if (!fits(row[f], f)) return false;
        }
        return true;
    });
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

void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The one encoding of rows whose values all fit.
std::string bytesOf(const std::vector<Row>& rows) {
    std::string out("\x89QTEL\r\n\x1a", 8);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, kFields.size(), 2);
    for (const Field& field : kFields) {
        out.push_back(static_cast<char>(field.name.size()));
        out += field.name;
        out.push_back(static_cast<char>(field.type));
        putLittleEndian(out, field.width, 2);
    }
    putLittleEndian(out, static_cast<std::uint32_t>(rows.size()), 4);
    for (const Row& row : rows) {
        for (const Value& value : row) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                out.push_back('\x01');
                putLittleEndian(out, static_cast<std::uint32_t>(text->size()), 2);
                out += *text;
            } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                out.push_back('\x02');
                putLittleEndian(out, static_cast<std::uint32_t>(*number), 4);
            } else {
                out.push_back('\x00');
            }
        }
    }
    putLittleEndian(out, crc32(out), 4);
    return out;
}

}  // namespace model

const std::string kName = "fuzz.tel";

// Save's writer on the table: the model's bytes when every value fits, else a refusal with
// its reason; what it writes reads back as the same rows, through both readers.
void checkSave(const phonelist::PhoneTable& table, const std::vector<Row>& expected) {
    check(table.rows() == expected);
    QString problem;
    const std::string written = files::serializeTelRows(table, problem);
    if (!model::allFit(expected)) {
        check(written.empty() && !problem.isEmpty());
        return;
    }
    check(problem.isEmpty());
    check(written == model::bytesOf(expected));
    try {
        check(files::parseTel(written, kName) == expected);
        phonelist::PhoneTable reopened;
        reopened.load(files::parseTelRows(written, kName));
        check(reopened.rows() == expected);
    } catch (...) {
        std::abort();
    }
}

// Rows of an accepted file, or nothing when both readers refuse it; they must agree.
bool parseAndCompare(std::string_view bytes, std::vector<Row>& rows) {
    try {
        rows = files::parseTel(bytes, kName);
    } catch (const files::FileError&) {
        try {
            (void)files::parseTelRows(bytes, kName);
        } catch (const files::FileError&) {
            return false;
        }
        std::abort();  // the table's path took a file the plain reader refused
    }
    // Every value has exactly one encoding, so the file is the model's bytes of its rows, and
    // the writer gives them back byte for byte.
    check(model::allFit(rows));
    check(model::bytesOf(rows) == bytes);
    try {
        check(files::serializeTel(rows) == bytes);
    } catch (...) {
        std::abort();
    }
    return true;
}

// The bytes of the input read as a few edits of the kind the grid makes.
class Script {
public:
    explicit Script(std::string_view bytes) : m_bytes(bytes) {}
    bool done() const { return m_pos >= m_bytes.size(); }
    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(m_bytes[m_pos++]); }
    Value value() {
        switch (byte() % 3) {
            case 1: {
                // A little wider than the widest field, in bytes, so that both too-wide texts
                // and several-byte characters come up.
                const std::size_t size = std::min<std::size_t>(byte() % 24, m_bytes.size() - m_pos);
                const std::string text(m_bytes.substr(m_pos, size));
                m_pos += size;
                return text;
            }
            case 2: {
                std::uint32_t number = 0;
                for (int i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(byte()) << (8 * i);
                return static_cast<std::int32_t>(number);
            }
            default:
                return std::monostate{};
        }
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

constexpr int kMaxEdits = 32;

// Sets a value as the grid does; a refusal leaves the row as it was, and the table refuses
// only what the format could not store either. A text it takes that the format cannot store
// is no valid UTF-8, which the writer must then refuse.
void setValue(phonelist::PhoneTable& table, Row& row, std::size_t field, const Value& value) {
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
    row[field] = value;
}

void editAndSave(phonelist::PhoneTable& table, std::vector<Row>& rows, std::string_view bytes) {
    Script script(bytes);
    for (int edit = 0; edit < kMaxEdits && !script.done(); ++edit) {
        const std::uint8_t kind = script.byte() % 4;
        const std::size_t at = script.byte();
        const std::size_t field = script.byte() % model::kFields.size();
        const Value value = script.value();
        try {
            switch (kind) {
                case 0: {  // a value typed into a row
                    if (rows.empty()) break;
                    const std::size_t row = at % rows.size();
                    table.moveTo(static_cast<int>(row));
                    table.edit();
                    setValue(table, rows[row], field, value);
                    table.post();
                    break;
                }
                case 1: {  // a row added at the end
                    table.append();
                    Row added{};
                    setValue(table, added, field, value);
                    table.post();
                    rows.push_back(added);
                    break;
                }
                case 2: {  // a row inserted before another, or at the end
                    const std::size_t row = at % (rows.size() + 1);
                    table.moveTo(static_cast<int>(row));
                    table.insert();
                    Row added{};
                    setValue(table, added, field, value);
                    table.post();
                    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), added);
                    break;
                }
                default: {  // an edit or a new row given up with Escape
                    Row ignored{};
                    if (!rows.empty() && at % 2 == 0) {
                        table.moveTo(static_cast<int>(at % rows.size()));
                        table.edit();
                    } else {
                        table.append();
                    }
                    setValue(table, ignored, field, value);
                    table.cancel();
                    break;
                }
            }
        } catch (...) {
            std::abort();  // every call above is one the table must take
        }
    }
    checkSave(table, rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Row> rows;
    bool accepted = parseAndCompare(bytes, rows);
    // Random changes almost never keep the checksum right; this second pass puts a fitting one
    // at the end so that the checks behind it are explored too.
    std::string sealed;
    if (!accepted && size >= 4) {
        sealed.assign(bytes.substr(0, size - 4));
        const std::uint32_t crc = io::crc32(sealed);
        for (int shift = 0; shift < 32; shift += 8)
            sealed.push_back(static_cast<char>(crc >> shift));
        accepted = parseAndCompare(sealed, rows);
    }

    // The table Open fills, saved as it is and then after some edits; a file neither reader
    // takes leaves a new, empty list to edit.
    phonelist::PhoneTable table;
    try {
        if (accepted) {
            table.load(
                files::parseTelRows(sealed.empty() ? bytes : std::string_view(sealed), kName));
        } else {
            table.create();
        }
    } catch (...) {
        std::abort();
    }
    checkSave(table, rows);
    editAndSave(table, rows, bytes);
    return 0;
}
