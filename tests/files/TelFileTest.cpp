#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SampleLists.h"
#include "files/TelFile.h"
#include "io/Crc32.h"
#include "io/Error.h"

namespace files {
namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::PhoneTable;
using phonelist::Row;
using phonelist::telField;

// An encoder written from docs/tel-format.md alone, so that the writer, the reader and the
// document are checked against each other, and so that bad files can be built field by field.
std::string u16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

std::string u32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

std::string emptyValue() { return std::string(1, '\0'); }
std::string textValue(std::string_view s) {
    return "\x01" + u16(static_cast<std::uint16_t>(s.size())) + std::string(s);
}
std::string intValue(std::int32_t v) { return "\x02" + u32(static_cast<std::uint32_t>(v)); }

struct Descriptor {
    std::string name;
    std::uint8_t type;  // 1 text, 2 integer
    std::uint16_t width;
};

std::vector<Descriptor> phoneListFields() {
    std::vector<Descriptor> fields;
    for (int i = 1; i <= 5; ++i) fields.push_back({"Tel" + std::to_string(i), 1, 20});
    for (int i = 1; i <= 5; ++i) fields.push_back({"Mark" + std::to_string(i), 2, 0});
    for (int i = 1; i <= 5; ++i) fields.push_back({"Note" + std::to_string(i), 1, 10});
    return fields;
}

struct TelBytes {
    std::string magic{"\x89QTEL\r\n\x1a", 8};
    std::uint16_t version = 1;
    std::vector<Descriptor> fields = phoneListFields();
    std::optional<std::uint32_t> rowCount;       // the number of rows unless set
    std::vector<std::vector<std::string>> rows;  // encoded values
    std::string trailing;                        // bytes between the rows and the checksum

    /// Appends a row; values not given, or given as {}, are empty.
    TelBytes& row(std::vector<std::string> values = {}) {
        values.resize(15);
        for (std::string& v : values) {
            if (v.empty()) v = emptyValue();
        }
        rows.push_back(std::move(values));
        return *this;
    }

    std::string body() const {
        std::string out = magic + u16(version) + u16(static_cast<std::uint16_t>(fields.size()));
        for (const Descriptor& f : fields) {
            out += char(f.name.size()) + f.name + char(f.type) + u16(f.width);
        }
        out += u32(rowCount.value_or(static_cast<std::uint32_t>(rows.size())));
        for (const auto& r : rows) {
            for (const std::string& v : r) out += v;
        }
        return out + trailing;
    }

    std::string bytes() const {
        const std::string b = body();
        return b + u32(io::crc32(b));
    }
};

/// The bytes closed by the checksum they need, as a writer would.
std::string sealed(std::string body) { return body + u32(io::crc32(body)); }

std::string fileContent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

void writeBytes(const QString& path, std::string_view bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

Row sentinelRow() {
    Row row{};
    row[telField(1)] = std::string("77-77-77");
    row[markField(1)] = 5;
    return row;
}

class TelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_table.setAfterOpen([this] { ++m_opens; });
        m_table.load({sentinelRow()});
        m_opens = 0;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    /// Loads bytes from a file and expects the load to fail without touching the table.
    std::string rejectionOf(std::string_view bytes) {
        const QString file = path(QStringLiteral("список.tel"));
        writeBytes(file, bytes);
        try {
            loadTelFile(file.toStdString(), m_table);
        } catch (const FileError& e) {
            EXPECT_EQ(m_table.rows(), std::vector<Row>{sentinelRow()});
            EXPECT_EQ(m_opens, 0);
            const std::string message = e.what();
            EXPECT_NE(message.find("«" + file.toStdString() + "»"), std::string::npos) << message;
            return message;
        }
        ADD_FAILURE() << "the file was accepted";
        return {};
    }

    QTemporaryDir m_dir;
    PhoneTable m_table;
    int m_opens = 0;
};

TEST_F(TelFileTest, SavedListsLoadBackExactly) {
    for (const auto& sample : test::sampleLists()) {
        SCOPED_TRACE(sample.fileName);
        PhoneTable source;
        source.load(sample.rows);
        const QString file = path(QString::fromStdString(sample.fileName));
        saveTelFile(file.toStdString(), source);
        m_opens = 0;
        loadTelFile(file.toStdString(), m_table);
        EXPECT_EQ(m_table.rows(), sample.rows);
        EXPECT_EQ(m_opens, 1);
        EXPECT_EQ(m_table.state(), PhoneTable::State::Browse);
    }
}

TEST_F(TelFileTest, SavingReplacesAnOlderList) {
    const QString file = path(QStringLiteral("poll.tel"));
    PhoneTable source;
    source.load(test::sampleLists().back().rows);
    saveTelFile(file.toStdString(), source);
    source.load({sentinelRow(), Row{}});
    saveTelFile(file.toStdString(), source);
    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.rows(), source.rows());
}

TEST_F(TelFileTest, WriterFollowsTheDocumentedLayout) {
    TelBytes expected;
    const Row& full = test::sampleLists()[1].rows[0];
    std::vector<std::string> values;
    for (const auto& v : full) {
        if (const auto* s = std::get_if<std::string>(&v)) {
            values.push_back(textValue(*s));
        } else if (const auto* i = std::get_if<std::int32_t>(&v)) {
            values.push_back(intValue(*i));
        } else {
            values.push_back(emptyValue());
        }
    }
    expected.row(values).row();
    EXPECT_EQ(serializeTel({full, Row{}}), expected.bytes());
}

// The hex dump in the format's description is what an independent reader is written from.
TEST_F(TelFileTest, DocumentedExampleIsWhatTheWriterWrites) {
    std::ifstream doc(QUORLEN_TEL_FORMAT_DOC);
    ASSERT_TRUE(doc) << QUORLEN_TEL_FORMAT_DOC;
    std::string line;
    while (std::getline(doc, line) && line != "## Example") {
    }
    while (std::getline(doc, line) && line != "```") {
    }
    std::string dumped;
    while (std::getline(doc, line) && line != "```") {
        // "00000000: 89 51 ..  comment": sixteen bytes after the offset, fewer on the last line.
        std::istringstream fields(line.substr(line.find(':') + 1, 16 * 3));
        std::string byte;
        while (fields >> byte) dumped += static_cast<char>(std::stoi(byte, nullptr, 16));
    }
    Row row{};
    row[telField(1)] = std::string("44-07-93");
    row[markField(1)] = 99;
    row[markField(2)] = -1;
    row[noteField(1)] = std::string("Нет");
    EXPECT_EQ(dumped, serializeTel({row}));
}

TEST_F(TelFileTest, CommittedVersion1FilesStillLoad) {
    for (const auto& sample : test::sampleLists()) {
        SCOPED_TRACE(sample.fileName);
        const QString file = QDir(QString::fromUtf8(QUORLEN_TEL_SAMPLES_DIR))
                                 .filePath(QString::fromStdString(sample.fileName));
        loadTelFile(file.toStdString(), m_table);
        EXPECT_EQ(m_table.rows(), sample.rows);
    }
}

// Not run by default: rewrites the seed corpus of the fuzzer from the sample lists.
// files_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteSampleFiles'
TEST_F(TelFileTest, DISABLED_WriteSampleFiles) {
    for (const auto& sample : test::sampleLists()) {
        PhoneTable source;
        source.load(sample.rows);
        saveTelFile(std::string(QUORLEN_TEL_SAMPLES_DIR) + "/" + sample.fileName, source);
    }
}

struct BadFile {
    const char* name;
    std::string bytes;
    const char* message;  // what the message must contain after the file's name
};

std::vector<BadFile> badFiles() {
    const std::string valid =
        TelBytes{}.row({textValue("44-07-93"), textValue("44-12-01")}).bytes();
    auto with = [](auto change) {
        TelBytes t;
        t.row({textValue("44-07-93"), {}, {}, {}, {}, intValue(1)});
        change(t);
        return t.bytes();
    };
    auto withValue = [&](int field, std::string value) {
        return with([&](TelBytes& t) { t.rows[0][static_cast<std::size_t>(field)] = value; });
    };
    auto withField = [&](int index, Descriptor d) {
        return with([&](TelBytes& t) { t.fields[static_cast<std::size_t>(index)] = d; });
    };
    std::string flipped = valid;
    flipped[40] ^= 0x01;
    std::string badChecksum = valid;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x80);

    return {
        {"Empty", "", "» пуст."},
        {"TextFile", "Tel1;Tel2;Tel3\r\n44-07-93;44-12-01\r\n", "» не является списком телефонов."},
        {"OtherBinary", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + valid.substr(8),
         "» не является списком телефонов."},
        {"MagicOnlyPart", valid.substr(0, 5), "» повреждён: данные обрываются в заголовке."},
        {"NoVersion", valid.substr(0, 9), "» повреждён: данные обрываются в заголовке."},
        {"NoChecksum", valid.substr(0, 12), "» повреждён: данные обрываются в заголовке."},
        {"FutureVersion", with([](TelBytes& t) { t.version = 2; }),
         "» записан более новой версией программы (версия формата 2) и не может быть открыт."},
        {"VersionZero", with([](TelBytes& t) { t.version = 0; }),
         "» повреждён: неизвестная версия формата 0."},
        {"WrongChecksum", badChecksum, "» повреждён: контрольная сумма не совпадает."},
        {"FlippedBit", flipped, "» повреждён: контрольная сумма не совпадает."},
        {"FourteenFields", with([](TelBytes& t) { t.fields.pop_back(); }),
         "» не является списком телефонов: число полей 14 вместо 15."},
        {"SixteenFields", with([](TelBytes& t) {
             t.fields.push_back({"Note6", 1, 10});
         }),
         "» не является списком телефонов: число полей 16 вместо 15."},
        {"RenamedField", withField(2, {"Phone3", 1, 20}),
         "» не является списком телефонов: поле 3 называется не «Tel3»."},
        {"FieldNameInOtherCase", withField(10, {"note1", 1, 10}),
         "» не является списком телефонов: поле 11 называется не «Note1»."},
        {"FieldsInOtherOrder", with([](TelBytes& t) { std::swap(t.fields[4], t.fields[5]); }),
         "» не является списком телефонов: поле 5 называется не «Tel5»."},
        {"TextCodeField", withField(5, {"Mark1", 1, 0}),
         "» не является списком телефонов: у поля «Mark1» другой тип."},
        {"UnknownFieldType", withField(0, {"Tel1", 9, 20}),
         "» не является списком телефонов: у поля «Tel1» другой тип."},
        {"WiderNote", withField(12, {"Note3", 1, 20}),
         "» не является списком телефонов: ширина поля «Note3» 20 вместо 10."},
        {"FieldNameBeyondFile", sealed(valid.substr(0, 12) + std::string(1, '\xFF') + "Tel1"),
         "» повреждён: данные обрываются в описании полей."},
        {"RowCountBeyondFile", with([](TelBytes& t) { t.rowCount = 0xFFFFFFFFu; }),
         "» повреждён: число строк 4294967295 не помещается в файл."},
        {"MoreRowsThanStored", with([](TelBytes& t) {
             t.rowCount = 2;
             t.trailing = std::string(5, '\0');
         }),
         "» повреждён: данные обрываются в строке 2, поле «Mark1»."},
        {"FewerRowsThanStored", with([](TelBytes& t) { t.rowCount = 0; }),
         "» повреждён: после последней строки лишние данные."},
        {"BytesAfterRows", with([](TelBytes& t) { t.trailing = "x"; }),
         "» повреждён: после последней строки лишние данные."},
        {"TextLengthBeyondFile", withValue(telField(2), "\x01" + u16(0xFFFF) + "44"),
         "» повреждён: длина текста в строке 1, поле «Tel2» выходит за конец файла."},
        {"UnknownMarker", withValue(noteField(2), "\x07"),
         "» повреждён: неизвестная метка значения 7 в строке 1, поле «Note2»."},
        {"NumberInNoteField", withValue(noteField(1), intValue(5)),
         "» повреждён: в строке 1, поле «Note1» вместо текста записано число."},
        {"TextInCodeField", withValue(markField(1), textValue("1")),
         "» повреждён: в строке 1, поле «Mark1» вместо числа записан текст."},
        {"OverWideNumber", withValue(telField(1), textValue("123456789012345678901")),
         "» повреждён: текст в строке 1, поле «Tel1» длиннее 20 символов."},
        {"OverWideCyrillicNote", withValue(noteField(5), textValue("Перезвонить")),
         "» повреждён: текст в строке 1, поле «Note5» длиннее 10 символов."},
    };
}

TEST_F(TelFileTest, BadFilesAreRefusedWithTheirReason) {
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        const std::string message = rejectionOf(bad.bytes);
        EXPECT_NE(message.find(bad.message), std::string::npos) << message;
    }
}

TEST_F(TelFileTest, InvalidUtf8IsRefused) {
    const char* const invalid[] = {
        "\xC3\x28",          // lead byte without its continuation
        "ab\xD0",            // sequence cut off at the end
        "\x80",              // continuation without a lead byte
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong in three bytes
        "\xED\xA0\x80",      // UTF-16 surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xFF",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        TelBytes t;
        t.row({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, textValue(text)});
        const std::string message = rejectionOf(t.bytes());
        EXPECT_NE(message.find("» повреждён: текст в строке 1, поле «Note3» не в кодировке UTF-8."),
                  std::string::npos)
            << message;
    }
}

TEST_F(TelFileTest, TruncationAtAnyByteIsRefused) {
    const std::string valid = serializeTel(test::sampleLists()[1].rows);
    for (std::size_t size = 0; size < valid.size(); ++size) {
        SCOPED_TRACE(size);
        rejectionOf(valid.substr(0, size));
        // With a fitting checksum the cut reaches the checks of the layout itself.
        if (size >= 10 && size < valid.size() - 4) rejectionOf(sealed(valid.substr(0, size)));
    }
}

TEST_F(TelFileTest, FilesThatCannotBeReadAreRefused) {
    const QString folder = path(QStringLiteral("folder.tel"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString pipe = path(QStringLiteral("pipe.tel"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = path(QStringLiteral("huge.tel"));
    writeBytes(huge, serializeTel({}));
    ASSERT_TRUE(QFile::resize(huge, kMaxTelFileSize + 1));

    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {path(QStringLiteral("missing.tel")), QStringLiteral("Файл «%1» не найден.")},
        {folder, QStringLiteral("«%1» — папка, а не файл.")},
        {pipe, QStringLiteral("«%1» — не обычный файл.")},
        {huge, QStringLiteral("Файл «%1» слишком велик для списка телефонов.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            loadTelFile(c.path.toStdString(), m_table);
            ADD_FAILURE() << "loaded";
        } catch (const io::Error& e) {
            EXPECT_EQ(e.what(), c.message.arg(c.path).toStdString());
        }
        EXPECT_EQ(m_table.rows(), std::vector<Row>{sentinelRow()});
        EXPECT_EQ(m_opens, 0);
    }
}

TEST_F(TelFileTest, RowsThatCouldNotBeReadBackAreNotWritten) {
    struct Case {
        const char* name;
        int field;
        phonelist::Value value;
        const char* message;
    };
    const Case cases[] = {
        {"InvalidUtf8", noteField(1), std::string("\xD0"),
         "текст в строке 2, поле «Note1» не в кодировке UTF-8"},
        {"OverWide", telField(4), std::string(21, '1'),
         "текст в строке 2, поле «Tel4» длиннее 20 символов"},
        {"TextInCodeField", markField(2), std::string("1"),
         "в строке 2, поле «Mark2» вместо числа записан текст"},
        {"NumberInTextField", telField(1), std::int32_t{1},
         "в строке 2, поле «Tel1» вместо текста записано число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Row> rows{sentinelRow(), Row{}};
        rows[1][static_cast<std::size_t>(c.field)] = c.value;
        try {
            serializeTel(rows);
            ADD_FAILURE() << "written";
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), "Список нельзя сохранить: " + std::string(c.message) + ".");
        }
    }
}

TEST_F(TelFileTest, AFailedSaveIsAnIoErrorNamingTheFile) {
    const QString file = path(QStringLiteral("gone/poll.tel"));
    PhoneTable source;
    source.load({sentinelRow()});
    try {
        saveTelFile(file.toStdString(), source);
        ADD_FAILURE() << "written";
    } catch (const io::Error& e) {
        EXPECT_EQ(e.what(), QStringLiteral("Не удалось сохранить файл «%1»: не удалось создать "
                                           "временный файл (нет такого файла или папки).")
                                .arg(file)
                                .toStdString());
    }
}

TEST_F(TelFileTest, SavingRowsThatDoNotFitKeepsTheOldFile) {
    // The table takes any bytes as text; only the file insists on UTF-8.
    const QString file = path(QStringLiteral("poll.tel"));
    const std::string old = serializeTel({sentinelRow()});
    writeBytes(file, old);
    Row bad{};
    bad[noteField(1)] = std::string("\xFF");
    PhoneTable source;
    source.load({bad});
    try {
        saveTelFile(file.toStdString(), source);
        ADD_FAILURE() << "written";
    } catch (const FileError& e) {
        EXPECT_EQ(e.what(), QStringLiteral("Не удалось сохранить файл «%1»: текст в строке 1, поле "
                                           "«Note1» не в кодировке UTF-8.")
                                .arg(file)
                                .toStdString());
    }
    EXPECT_EQ(fileContent(file), old);
}

TEST_F(TelFileTest, AReadOnlyListIsRefusedAndKeptAsItWas) {
    // The mode bits decide, so the refusal holds for root as well, who may write anything.
    const QString file = path(QStringLiteral("poll.tel"));
    const QString link = path(QStringLiteral("link.tel"));
    const std::string old = serializeTel({sentinelRow()});
    writeBytes(file, old);
    ASSERT_TRUE(QFile::link(file, link));
    PhoneTable source;
    source.load(test::sampleLists().back().rows);
    for (const mode_t mode : {0444, 0400}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        for (const QString& saved : {file, link}) {
            SCOPED_TRACE(saved.toStdString() + " mode " + std::to_string(mode));
            try {
                saveTelFile(saved.toStdString(), source);
                ADD_FAILURE() << "written";
            } catch (const FileError& e) {
                EXPECT_EQ(e.what(), QStringLiteral("Файл «%1» доступен только для чтения, список "
                                                   "в него не сохранён. Сохраните список под "
                                                   "другим именем.")
                                        .arg(saved)
                                        .toStdString());
            }
            EXPECT_EQ(fileContent(file), old);
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, mode);
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    saveTelFile(link.toStdString(), source);
    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.rows(), source.rows());
}

}  // namespace
}  // namespace files
