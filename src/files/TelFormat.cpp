#include "TelFormat.h"

#include <cstring>
#include <memory>

#include "base/Utf8.h"
#include "io/Crc32.h"
#include "io/Paths.h"
#include "phonelist/Error.h"

namespace files {

namespace {

using phonelist::FieldType;
using phonelist::kFieldCount;
using phonelist::kFields;
using phonelist::Row;
using phonelist::Value;

constexpr std::size_t kChecksumSize = 4;
// Each value takes at least its marker byte.
constexpr std::size_t kMinRowSize = kFieldCount;

QString shownFileName(const std::string& fileName) {
    return QString::fromStdString(io::displayPath(fileName));
}

QString fieldName(int field) {
    const std::string_view name = kFields[static_cast<std::size_t>(field)].name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString valuePlace(int row, int field) {
    return QStringLiteral("в строке %1, поле «%2»").arg(row + 1).arg(fieldName(field));
}

enum class Misfit { None, TextInIntegerField, IntegerInTextField, NotUtf8, TooWide };

/// Whether this value can be stored in this field; cheap, as it runs for every value.
Misfit misfit(const Value& value, int field) {
    const auto& def = kFields[static_cast<std::size_t>(field)];
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (def.type != FieldType::Text) return Misfit::TextInIntegerField;
        const std::size_t length = base::validCharacterCount(*text);
        if (length == base::kNotUtf8) return Misfit::NotUtf8;
        if (length > static_cast<std::size_t>(def.width)) return Misfit::TooWide;
    } else if (std::holds_alternative<std::int32_t>(value) && def.type != FieldType::Integer) {
        return Misfit::IntegerInTextField;
    }
    return Misfit::None;
}

QString misfitText(Misfit misfit, int row, int field) {
    const QString place = valuePlace(row, field);
    switch (misfit) {
        case Misfit::TextInIntegerField:
            return QStringLiteral("%1 вместо числа записан текст").arg(place);
        case Misfit::IntegerInTextField:
            return QStringLiteral("%1 вместо текста записано число").arg(place);
        case Misfit::NotUtf8:
            return QStringLiteral("текст %1 не в кодировке UTF-8").arg(place);
        case Misfit::TooWide:
            return QStringLiteral("текст %1 длиннее %2 символов")
                .arg(place)
                .arg(kFields[static_cast<std::size_t>(field)].width);
        case Misfit::None:
            break;
    }
    return {};
}

// A text that fits its field always fits the u16 length in front of it.
static_assert([] {
    for (const auto& def : kFields) {
        if (4 * def.width > 0xFFFF) return false;
    }
    return true;
}());

/// The file's bytes for rowCount rows given by rowAt(index), or the reason they cannot be
/// written. The rows are read once, into a buffer sized for the widest possible rows.
template <typename RowAt>
std::string serialize(std::size_t rowCount, RowAt rowAt, QString& problem) {
    std::size_t headerSize = kTelMagic.size() + 2 + 2 + 4;
    std::size_t maxRowSize = 0;
    for (const auto& def : kFields) {
        headerSize += 1 + def.name.size() + 1 + 2;
        // A character takes at most four bytes of UTF-8.
        maxRowSize += def.type == FieldType::Text ? 3 + 4 * static_cast<std::size_t>(def.width) : 5;
    }
    // Left uninitialised: only the part that is written is ever touched.
    const auto buffer =
        std::make_unique_for_overwrite<char[]>(headerSize + rowCount * maxRowSize + kChecksumSize);
    char* p = buffer.get();
    auto putU8 = [&p](std::uint8_t v) { *p++ = static_cast<char>(v); };
    auto putU16 = [&p](std::uint16_t v) {
        *p++ = static_cast<char>(v & 0xFF);
        *p++ = static_cast<char>(v >> 8);
    };
    auto putU32 = [&p](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) *p++ = static_cast<char>((v >> shift) & 0xFF);
    };
    auto putBytes = [&p](std::string_view bytes) {
        std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
    };

    putBytes(kTelMagic);
    putU16(kTelVersion);
    putU16(kFieldCount);
    for (const auto& def : kFields) {
        putU8(static_cast<std::uint8_t>(def.name.size()));
        putBytes(def.name);
        putU8(static_cast<std::uint8_t>(def.type == FieldType::Text ? TypeCode::Text
                                                                    : TypeCode::Integer));
        putU16(static_cast<std::uint16_t>(def.width));
    }
    putU32(static_cast<std::uint32_t>(rowCount));
    for (std::size_t r = 0; r < rowCount; ++r) {
        const Row& row = rowAt(r);
        for (int f = 0; f < kFieldCount; ++f) {
            const Value& value = row[static_cast<std::size_t>(f)];
            if (const Misfit m = misfit(value, f); m != Misfit::None) {
                problem = misfitText(m, static_cast<int>(r), f);
                return {};
            }
            if (const auto* text = std::get_if<std::string>(&value)) {
                putU8(static_cast<std::uint8_t>(ValueMarker::Text));
                putU16(static_cast<std::uint16_t>(text->size()));
                putBytes(*text);
            } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
                putU8(static_cast<std::uint8_t>(ValueMarker::Integer));
                putU32(static_cast<std::uint32_t>(*number));
            } else {
                putU8(static_cast<std::uint8_t>(ValueMarker::Empty));
            }
        }
    }
    putU32(io::crc32(std::string_view(buffer.get(), static_cast<std::size_t>(p - buffer.get()))));
    return std::string(buffer.get(), p);
}

std::uint16_t getU16(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t getU32(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

/// Reads a tel file front to back. Every read is checked against the end of the data
/// first, so no count or length from the file is used before it is known to fit.
class Parser {
public:
    Parser(std::string_view bytes, const std::string& fileName)
        : m_bytes(bytes), m_fileName(fileName) {}

    /// Reads the whole file, handing every value to sink in table order: its beginRow(),
    /// addEmpty(), addText(view) and addInteger(number).
    template <typename Sink>
    void parse(Sink& sink) {
        checkHeader();
        checkFields();
        m_place = Place::Header;
        const std::uint32_t rowCount = u32();
        if (rowCount > (m_end - m_pos) / kMinRowSize) {
            damaged(QStringLiteral("число строк %1 не помещается в файл").arg(rowCount));
        }
        sink.reserve(rowCount);
        m_place = Place::RowData;
        for (m_row = 0; m_row < static_cast<int>(rowCount); ++m_row) {
            sink.beginRow();
            for (m_field = 0; m_field < kFieldCount; ++m_field) readValue(sink);
        }
        if (m_pos != m_end) damaged(QStringLiteral("после последней строки лишние данные"));
    }

private:
    enum class Place { Header, Fields, RowData };

    [[noreturn]] void fail(const QString& message) const { throw FileError(message.toStdString()); }
    QString shownName() const { return shownFileName(m_fileName); }
    [[noreturn]] void damaged(const QString& reason) const {
        fail(QStringLiteral("Файл «%1» повреждён: %2.").arg(shownName(), reason));
    }
    [[noreturn]] void notPhoneList(const QString& reason) const {
        fail(QStringLiteral("Файл «%1» не является списком телефонов: %2.")
                 .arg(shownName(), reason));
    }

    QString place() const {
        switch (m_place) {
            case Place::Header:
                return QStringLiteral("в заголовке");
            case Place::Fields:
                return QStringLiteral("в описании полей");
            case Place::RowData:
                break;
        }
        return valuePlace(m_row, m_field);
    }

    void need(std::size_t size) const {
        if (m_end - m_pos < size) damaged(QStringLiteral("данные обрываются ") + place());
    }
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    std::uint16_t u16() {
        need(2);
        m_pos += 2;
        return getU16(m_bytes.data() + m_pos - 2);
    }
    std::uint32_t u32() {
        need(4);
        m_pos += 4;
        return getU32(m_bytes.data() + m_pos - 4);
    }
    std::string_view take(std::size_t size) {
        need(size);
        m_pos += size;
        return m_bytes.substr(m_pos - size, size);
    }

    // Magic and version stay where they are in every version, so that a newer file is
    // recognised as such whatever else changed. The checksum is verified before anything
    // else is interpreted, so a damaged list is called damaged, not foreign.
    void checkHeader() {
        if (m_bytes.empty()) fail(QStringLiteral("Файл «%1» пуст.").arg(shownName()));
        const std::size_t magicPart = std::min(m_bytes.size(), kTelMagic.size());
        if (m_bytes.substr(0, magicPart) != kTelMagic.substr(0, magicPart)) {
            fail(QStringLiteral("Файл «%1» не является списком телефонов.").arg(shownName()));
        }
        m_end = m_bytes.size();
        m_pos = magicPart;
        need(kTelMagic.size() - magicPart);
        const std::uint16_t version = u16();
        if (version > kTelVersion) {
            fail(QStringLiteral("Файл «%1» записан более новой версией программы (версия формата "
                                "%2) и не может быть открыт.")
                     .arg(shownName())
                     .arg(version));
        }
        if (version == 0) damaged(QStringLiteral("неизвестная версия формата 0"));
        need(kChecksumSize);
        m_end = m_bytes.size() - kChecksumSize;
        const std::string_view body = m_bytes.substr(0, m_end);
        if (getU32(m_bytes.data() + m_end) != io::crc32(body)) {
            damaged(QStringLiteral("контрольная сумма не совпадает"));
        }
    }

    void checkFields() {
        m_place = Place::Fields;
        const std::uint16_t count = u16();
        if (count != kFieldCount) {
            notPhoneList(QStringLiteral("число полей %1 вместо %2").arg(count).arg(kFieldCount));
        }
        for (int f = 0; f < kFieldCount; ++f) {
            const auto& def = kFields[static_cast<std::size_t>(f)];
            const std::string_view name = take(u8());
            const std::uint8_t type = u8();
            const std::uint16_t width = u16();
            if (name != def.name) {
                notPhoneList(
                    QStringLiteral("поле %1 называется не «%2»").arg(f + 1).arg(fieldName(f)));
            }
            const TypeCode expected =
                def.type == FieldType::Text ? TypeCode::Text : TypeCode::Integer;
            if (type != static_cast<std::uint8_t>(expected)) {
                notPhoneList(QStringLiteral("у поля «%1» другой тип").arg(fieldName(f)));
            }
            if (width != def.width) {
                notPhoneList(QStringLiteral("ширина поля «%1» %2 вместо %3")
                                 .arg(fieldName(f))
                                 .arg(width)
                                 .arg(def.width));
            }
        }
    }

    template <typename Sink>
    void readValue(Sink& sink) {
        const std::uint8_t marker = u8();
        const FieldType type = kFields[static_cast<std::size_t>(m_field)].type;
        switch (marker) {
            case static_cast<std::uint8_t>(ValueMarker::Empty):
                sink.addEmpty();
                return;
            case static_cast<std::uint8_t>(ValueMarker::Text): {
                if (type != FieldType::Text) misfitHere(Misfit::TextInIntegerField);
                const std::uint16_t size = u16();
                if (m_end - m_pos < size) {
                    damaged(QStringLiteral("длина текста %1 выходит за конец файла").arg(place()));
                }
                const std::string_view text = m_bytes.substr(m_pos, size);
                const std::size_t length = base::validCharacterCount(text);
                if (length == base::kNotUtf8) misfitHere(Misfit::NotUtf8);
                if (length >
                    static_cast<std::size_t>(kFields[static_cast<std::size_t>(m_field)].width)) {
                    misfitHere(Misfit::TooWide);
                }
                sink.addText(text);
                m_pos += size;
                return;
            }
            case static_cast<std::uint8_t>(ValueMarker::Integer):
                if (type != FieldType::Integer) misfitHere(Misfit::IntegerInTextField);
                sink.addInteger(static_cast<std::int32_t>(u32()));
                return;
            default:
                damaged(
                    QStringLiteral("неизвестная метка значения %1 %2").arg(marker).arg(place()));
        }
    }

    [[noreturn]] void misfitHere(Misfit misfit) const {
        damaged(misfitText(misfit, m_row, m_field));
    }

    std::string_view m_bytes;
    const std::string& m_fileName;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;  // where the data ends and the checksum begins
    Place m_place = Place::Header;
    int m_row = 0;
    int m_field = 0;
};

/// Gathers the values of a file as rows of their own, for parseTel.
class RowVectorSink {
public:
    explicit RowVectorSink(std::vector<Row>& rows) : m_rows(rows) {}
    void reserve(std::size_t rowCount) { m_rows.reserve(rowCount); }
    // Rows are added one by one rather than all cleared up front, so that each is filled
    // while it is still in the cache.
    void beginRow() {
        m_row = &m_rows.emplace_back();
        m_field = 0;
    }
    void addEmpty() { ++m_field; }
    void addText(std::string_view text) { slot().emplace<std::string>(text); }
    void addInteger(std::int32_t number) { slot() = number; }

private:
    Value& slot() { return (*m_row)[static_cast<std::size_t>(m_field++)]; }

    std::vector<Row>& m_rows;
    Row* m_row = nullptr;
    std::size_t m_field = 0;
};

/// Gathers the values of a file straight into the table's compact rows, for loadTelFile.
class RowBufferSink {
public:
    explicit RowBufferSink(phonelist::RowBuffer& rows) : m_rows(rows) {}
    void reserve(std::size_t) {}
    void beginRow() {}
    void addEmpty() { m_rows.addEmpty(); }
    void addText(std::string_view text) { m_rows.addText(text); }
    void addInteger(std::int32_t number) { m_rows.addInteger(number); }

private:
    phonelist::RowBuffer& m_rows;
};

}  // namespace

std::string serializeTel(const std::vector<Row>& rows) {
    QString problem;
    std::string bytes = serialize(
        rows.size(), [&rows](std::size_t r) -> const Row& { return rows[r]; }, problem);
    if (!problem.isEmpty()) {
        throw FileError(QStringLiteral("Список нельзя сохранить: %1.").arg(problem).toStdString());
    }
    return bytes;
}

std::vector<Row> parseTel(std::string_view bytes, const std::string& fileName) {
    std::vector<Row> rows;
    RowVectorSink sink(rows);
    Parser(bytes, fileName).parse(sink);
    return rows;
}

std::string serializeTelRows(const phonelist::PhoneTable& table, QString& problem) {
    // rows() would copy the whole list; the rows are read one at a time into the same row,
    // which serialize() is done with before it asks for the next.
    Row current;
    return serialize(
        static_cast<std::size_t>(table.rowCount()),
        [&table, &current](std::size_t r) -> const Row& {
            table.readRow(static_cast<int>(r), current);
            return current;
        },
        problem);
}

phonelist::RowBuffer parseTelRows(std::string_view bytes, const std::string& fileName) {
    phonelist::RowBuffer rows;
    try {
        RowBufferSink sink(rows);
        Parser(bytes, fileName).parse(sink);
    } catch (const phonelist::Error& e) {
        // The parser checks what the table checks, so this means the two rules drifted apart.
        throw FileError(QStringLiteral("Файл «%1» повреждён: %2.")
                            .arg(shownFileName(fileName), QString::fromStdString(e.what()))
                            .toStdString());
    }
    return rows;
}

}  // namespace files
