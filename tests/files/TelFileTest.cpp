/*
 * Checks reading and writing of .tel files from two sides: tables are saved and loaded back, and
 * bytes from a second encoder in this test are compared with the writer's or fed to the reader.
 * TelBytes holds a file field by field and closes it with a matching checksum, so one spoilt field
 * still reaches the check meant for it. badFiles builds such files per version, and rejectionOf
 * checks that a refused file leaves the table as it was. Version 1 attempts take their time from
 * the file's modification time and their offset from the local time zone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SampleLists.h"
#include "files/TelFile.h"
#include "files/TelNumbers.h"
#include "io/Crc32.h"
#include "io/Error.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneDocument.h"

namespace files {
namespace {

using phonelist::Attempt;
using phonelist::ListId;
using phonelist::markField;
using phonelist::noteField;
using phonelist::PhoneTable;
using phonelist::Row;
using phonelist::telField;
using test::SampleAttempt;

// An encoder written from docs/tel-format.md alone, so that the writer, the reader and the
// document are checked against each other, and so that bad files can be built field by field.
std::string u16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }

// Lowest byte first: 0x01020304 becomes 04 03 02 01. The casts to char are needed because a braced
// list does not allow narrowing.
std::string u32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// The low half comes first, which keeps all eight bytes in little-endian order. Signed times are
// cast to unsigned by the callers, so -1 becomes eight FF bytes.
std::string u64(std::uint64_t v) {
    return u32(static_cast<std::uint32_t>(v & 0xFFFFFFFFu)) +
           u32(static_cast<std::uint32_t>(v >> 32));
}

// A single zero byte is the whole value. It is built by count because a string made from the
// literal "\0" would stop at the zero and be empty.
std::string emptyValue() { return std::string(1, '\0'); }
// Marker 1, the length in bytes rather than characters, then the text without a terminator.
// "44-07-93" takes 1 + 2 + 8 = 11 bytes, and "Нет" takes 9 because each of its letters is two
// bytes. A text above 65535 bytes would have its length cut by the cast.
std::string textValue(std::string_view s) {
    return "\x01" + u16(static_cast<std::uint16_t>(s.size())) + std::string(s);
}
// Marker 2 and the four bytes of the number in two's complement: -1 is 02 FF FF FF FF.
std::string intValue(std::int32_t v) { return "\x02" + u32(static_cast<std::uint32_t>(v)); }

// Describes one column. body() writes it as a one-byte name length, the name, the type and the
// width, so Tel1 takes 1 + 4 + 1 + 2 = 8 bytes. Integer columns carry width 0.
struct Descriptor {
    std::string name;
    std::uint8_t type;  // 1 text, 2 integer
    std::uint16_t width;
};

// The order gives the positions that telField, markField and noteField index: Tel at 0 to 4, Mark
// at 5 to 9, Note at 10 to 14. Encoded, the five Tel columns take 8 bytes each and the other ten 9
// each, 130 in all; badFiles counts on that when it cuts a file at a given byte.
std::vector<Descriptor> phoneListFields() {
    std::vector<Descriptor> fields;
    for (int i = 1; i <= 5; ++i) fields.push_back({"Tel" + std::to_string(i), 1, 20});
    for (int i = 1; i <= 5; ++i) fields.push_back({"Mark" + std::to_string(i), 2, 0});
    for (int i = 1; i <= 5; ++i) fields.push_back({"Note" + std::to_string(i), 1, 10});
    return fields;
}

constexpr std::int64_t kSavedAt = 1'700'000'000'000;  // 14 November 2023, 22:13:20 UTC
// Sixteen raw bytes, as the list block stores an id. The two ends differ, so an id read in reverse
// would not compare equal.
const std::string kId = "\x5a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\xa5";

/// An attempt as version 2 stores it; size, when given, stands for the name's length.
std::string attemptValue(std::uint32_t row, std::uint8_t slot, std::int64_t time = kSavedAt,
                         std::int16_t offset = 60, std::string_view name = "Анна",
                         std::optional<std::uint16_t> size = {}) {
    // Seventeen fixed bytes (4 + 1 + 8 + 2 + 2) and the name, so the default attempt takes 25. The
    // size argument changes only the length field, never the bytes that follow, which lets a name
    // claim more than the file holds.
    return u32(row) + char(slot) + u64(static_cast<std::uint64_t>(time)) +
           u16(static_cast<std::uint16_t>(offset)) +
           u16(size.value_or(static_cast<std::uint16_t>(name.size()))) + std::string(name);
}

/// An appointment as version 3 stores it.
std::string appointmentValue(std::uint32_t row, std::uint8_t slot, std::int64_t time = kSavedAt,
                             std::int16_t offset = 60, std::int64_t madeAt = kSavedAt,
                             std::uint8_t flags = 0, std::string_view name = "Анна",
                             std::optional<std::uint16_t> size = {}) {
    // Twenty-six fixed bytes and the name. Unlike an attempt it carries two times, that of the
    // call and that at which it was made, and a byte of flags between the second time and the
    // name's length.
    return u32(row) + char(slot) + u64(static_cast<std::uint64_t>(time)) +
           u16(static_cast<std::uint16_t>(offset)) + u64(static_cast<std::uint64_t>(madeAt)) +
           char(flags) + u16(size.value_or(static_cast<std::uint16_t>(name.size()))) +
           std::string(name);
}

// A file as separate parts, valid by default once rows are added. Tests change the parts that
// interest them and call bytes(), which works out counts, default attempts and checksum at that
// moment; a change therefore never leaves a stale checksum behind. The optional counts exist so
// that a count can disagree with what is stored.
struct TelBytes {
    std::string magic{"\x89QTEL\r\n\x1a", 8};
    std::uint16_t version = 2;
    std::vector<Descriptor> fields = phoneListFields();
    // The list block of version 2.
    std::string id = kId;
    std::uint8_t hasParent = 0;
    std::string parent = std::string(16, '\0');
    std::int64_t savedAt = kSavedAt;
    std::optional<std::uint32_t> rowCount;       // the number of rows unless set
    std::vector<std::vector<std::string>> rows;  // encoded values
    std::string trailing;  // bytes after the rows: before the checksum, or before the attempts
    // Version 2's encoded attempts; unless set, one by Анна at kSavedAt for every coded slot.
    std::optional<std::vector<std::string>> attempts;
    std::optional<std::uint32_t> attemptCount;  // the number of attempts unless set
    // Leaves out the count together with the attempts, unlike an empty attempts list, which still
    // writes a count of 0.
    bool noAttemptBlock = false;
    std::string afterAttempts;  // bytes after the attempts: before the appointments (version 3)
    // Version 3's encoded appointments, none unless set.
    std::vector<std::string> appointments;
    std::optional<std::uint32_t> appointmentCount;  // the number of appointments unless set
    bool noAppointmentBlock = false;
    std::string afterAppointments;  // bytes between the appointments and the checksum

    // Decides by the first byte of the encoded value, the integer marker, so a text placed in a
    // code column gets no attempt. The result is in row, then slot order, which the format
    // demands. Each row must hold fifteen non-empty strings, which row() sees to.
    std::vector<std::string> attemptsOfCodes() const {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int slot = 1; slot <= 5; ++slot) {
                if (rows[r][static_cast<std::size_t>(markField(slot))][0] == '\x02') {
                    out.push_back(attemptValue(static_cast<std::uint32_t>(r),
                                               static_cast<std::uint8_t>(slot)));
                }
            }
        }
        return out;
    }

    /// Appends a row; values not given, or given as {}, are empty.
    TelBytes& row(std::vector<std::string> values = {}) {
        // Pads to the fifteen columns. A value left as an empty string would add no byte at all
        // and shift the values after it by one column, so it is replaced by the one-byte empty
        // value. Returning the object lets calls be chained.
        values.resize(15);
        for (std::string& v : values) {
            if (v.empty()) v = emptyValue();
        }
        rows.push_back(std::move(values));
        return *this;
    }

    // Writes the parts in file order: magic, version, columns, list block, rows, attempts,
    // appointments. The version gates the blocks: below 2 there is no list block and no attempts,
    // below 3 no appointments. Version 4, used to test a future format, is laid out like version
    // 3.
    std::string body() const {
        std::string out = magic + u16(version) + u16(static_cast<std::uint16_t>(fields.size()));
        for (const Descriptor& f : fields) {
            out += char(f.name.size()) + f.name + char(f.type) + u16(f.width);
        }
        if (version >= 2) {
            out += id + char(hasParent) + parent + u64(static_cast<std::uint64_t>(savedAt));
        }
        out += u32(rowCount.value_or(static_cast<std::uint32_t>(rows.size())));
        for (const auto& r : rows) {
            for (const std::string& v : r) out += v;
        }
        out += trailing;
        if (version >= 2 && !noAttemptBlock) {
            // value_or evaluates its argument even when attempts are set, so the rows must be well
            // formed in either case.
            const std::vector<std::string> stored = attempts.value_or(attemptsOfCodes());
            out += u32(attemptCount.value_or(static_cast<std::uint32_t>(stored.size())));
            for (const std::string& a : stored) out += a;
            out += afterAttempts;
        }
        if (version >= 3 && !noAppointmentBlock) {
            out += u32(appointmentCount.value_or(static_cast<std::uint32_t>(appointments.size())));
            for (const std::string& a : appointments) out += a;
            out += afterAppointments;
        }
        return out;
    }

    // The checksum covers everything before it, the magic included, and is stored as the last four
    // bytes.
    std::string bytes() const {
        const std::string b = body();
        return b + u32(io::crc32(b));
    }
};

/// The bytes closed by the checksum they need, as a writer would.
std::string sealed(std::string body) { return body + u32(io::crc32(body)); }

// Returns a marker text instead of failing the test, so a comparison with the expected bytes fails
// and shows why.
std::string fileContent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

// Truncates first, so nothing of a longer earlier file is left behind the new bytes. Writing also
// sets a new modification time; a test that needs a certain time must call setModified afterwards.
void writeBytes(const QString& path, std::string_view bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// The content the fixture's table starts with. Tests compare with it after a refused load to see
// that neither a number nor a code was touched. It is also a short valid row for saving.
Row sentinelRow() {
    Row row{};
    row[telField(1)] = std::string("77-77-77");
    row[markField(1)] = 5;
    return row;
}

// Copies sixteen bytes without checking the length, so the argument must have at least that many.
std::string hexOf(const std::string& bytes) {
    ListId id;
    std::memcpy(id.bytes.data(), bytes.data(), 16);
    return id.hex();
}

/// The attempts of a table, in row then slot order, as the samples write them.
std::vector<SampleAttempt> attemptsOf(const PhoneTable& table) {
    // Asks for every slot of every row and keeps those that have an attempt, so the order comes
    // from the loops and not from how the table stores them.
    std::vector<SampleAttempt> out;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            if (const auto attempt = table.attempt(row, slot)) out.push_back({row, slot, *attempt});
        }
    }
    return out;
}

/// One attempt at a time for every coded slot of the rows, as a version 1 file's are.
std::vector<SampleAttempt> codedAt(const std::vector<Row>& rows, const Attempt& attempt) {
    // A slot counts as coded when it holds an integer, whatever its value: 0 and negative codes
    // get an attempt too. All of them share the one time, offset and name given.
    std::vector<SampleAttempt> out;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            if (std::holds_alternative<std::int32_t>(rows[row][markField(slot)])) {
                out.push_back({static_cast<int>(row), slot, attempt});
            }
        }
    }
    return out;
}

// The folder of the seed corpus is a macro that must be defined when this test is built.
QString samplePath(const std::string& fileName) {
    return QDir(QString::fromUtf8(QUORLEN_TEL_SAMPLES_DIR))
        .filePath(QString::fromStdString(fileName));
}

/// Sets the file's modification time (UTC milliseconds).
void setModified(const QString& path, std::int64_t utcMilliseconds) {
    // Qt sets the time only on an open file. ReadWrite is used because WriteOnly alone would empty
    // the file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(utcMilliseconds, Qt::UTC),
                                 QFileDevice::FileModificationTime));
}

// The tests run in Europe/Berlin (tests/files/CMakeLists.txt): an hour east of UTC in
// winter, two in summer.
constexpr std::int64_t kWinter = 1'705'320'000'000;  // 15 January 2024, 12:00 UTC
constexpr std::int64_t kSummer = 1'719'835'200'000;  // 1 July 2024, 12:00 UTC

// Gives each test an empty temporary folder and a table that already holds the sentinel row.
// m_opens counts the table's after-open callbacks, so a test can tell a completed load from one
// that was refused and from one that ran twice.
class TelFileTest : public ::testing::Test {
protected:
    // The counter is reset last, because loading the sentinel row may call the callback as well;
    // from here on it counts only what the test does.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_table.setAfterOpen([this] { ++m_opens; });
        m_table.load({sentinelRow()});
        m_opens = 0;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    /// Loads bytes from a file and expects the load to fail without touching the table.
    std::string rejectionOf(std::string_view bytes) {
        // The name is Cyrillic, so the message check below also covers a path outside ASCII.
        const QString file = path(QStringLiteral("список.tel"));
        writeBytes(file, bytes);
        try {
            loadTelFile(file.toStdString(), m_table);
        } catch (const FileError& e) {
            // A refused file must leave no trace: the same rows as before and no callback. That
            // holds only if the whole file is checked before the table is filled.
            EXPECT_EQ(m_table.rows(), std::vector<Row>{sentinelRow()});
            EXPECT_EQ(m_opens, 0);
            const std::string message = e.what();
            EXPECT_NE(message.find("«" + file.toStdString() + "»"), std::string::npos) << message;
            return message;
        }
        // Reached only when loadTelFile returned normally, since the handler above returns. An
        // exception of another type passes through and fails the test by itself.
        ADD_FAILURE() << "the file was accepted";
        return {};
    }

    QTemporaryDir m_dir;
    PhoneTable m_table;
    int m_opens = 0;
};

// Rows, attempts, id, parent and save time must all survive a save and a load for each version 2
// sample, the limits in extremes2.tel included.
TEST_F(TelFileTest, SavedListsLoadBackExactlyWithTheirAttemptsAndIdentity) {
    for (const auto& sample : test::version2Samples()) {
        SCOPED_TRACE(sample.fileName);
        PhoneTable source;
        sample.fill(source);
        const QString file = path(QString::fromStdString(sample.fileName));
        saveTelFile(file.toStdString(), source, sample.info);
        // Reset for each sample, because the same table is loaded again in every round.
        m_opens = 0;
        TelListInfo written = sample.info;
        // The samples say version 2, but the writer always writes its own version; all other parts
        // of the info must come back as given.
        written.version = kTelVersion;
        EXPECT_EQ(loadTelFile(file.toStdString(), m_table), written);
        EXPECT_EQ(m_table.rows(), sample.rows);
        EXPECT_EQ(attemptsOf(m_table), sample.attempts);
        EXPECT_EQ(m_opens, 1);
        EXPECT_EQ(m_table.state(), PhoneTable::State::Browse);
    }
}

TEST_F(TelFileTest, CodesWhoseTimeIsNotKnownAreSavedAsAttemptsOfTheSave) {
    for (const auto& sample : test::sampleLists()) {
        SCOPED_TRACE(sample.fileName);
        PhoneTable source;
        // Loading rows without attempts leaves the codes with no known time. On saving, such a
        // code becomes an attempt at the list's save time, at the local offset of that moment and
        // with no name.
        source.load(sample.rows);
        const QString file = path(QString::fromStdString(sample.fileName));
        TelListInfo list{kTelVersion, ListId::random(), std::nullopt, kSummer};
        saveTelFile(file.toStdString(), source, list);
        EXPECT_EQ(loadTelFile(file.toStdString(), m_table), list);
        EXPECT_EQ(m_table.rows(), sample.rows);
        // kSummer falls in summer time, hence 120 minutes; with a winter time it would be 60.
        EXPECT_EQ(attemptsOf(m_table), codedAt(sample.rows, {kSummer, 120, ""}));
    }
}

TEST_F(TelFileTest, SavingReplacesAnOlderList) {
    const QString file = path(QStringLiteral("poll.tel"));
    PhoneTable source;
    // The first list has six rows and the second two. Had the old content only been overwritten
    // from the start, bytes of the longer list would remain and the load would fail.
    source.load(test::sampleLists().back().rows);
    saveTelFile(file.toStdString(), source);
    source.load({sentinelRow(), Row{}});
    saveTelFile(file.toStdString(), source);
    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.rows(), source.rows());
}

// Without a TelListInfo every save makes a list of its own: the same table saved twice gets two
// ids, no parent and the current time. The clock is read before and after the two saves, so the
// stored times can be bounded without knowing them exactly.
TEST_F(TelFileTest, ATableSavedAloneIsAListOfItsOwnSavedNow) {
    PhoneTable source;
    source.load({sentinelRow()});
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    saveTelFile(path(QStringLiteral("a.tel")).toStdString(), source);
    saveTelFile(path(QStringLiteral("b.tel")).toStdString(), source);
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    const TelListInfo a = loadTelFile(path(QStringLiteral("a.tel")).toStdString(), m_table);
    const TelListInfo b = loadTelFile(path(QStringLiteral("b.tel")).toStdString(), m_table);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNil());
    EXPECT_EQ(a.parent, std::nullopt);
    EXPECT_GE(a.savedAt, before);
    EXPECT_LE(b.savedAt, after);
}

// A document carries its id and parent id, so saving it keeps its identity, unlike a bare table.
// Loading into a second document must hand both ids over, while the save time and the version come
// from the writer.
TEST_F(TelFileTest, ADocumentIsSavedAsItsListAndOpenedAsTheFilesList) {
    phonelist::PhoneDocument source;
    source.table().load({sentinelRow()});
    source.setParentId(ListId::random());
    const std::string file = path(QStringLiteral("a.tel")).toStdString();
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    saveTelFile(file, source);
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();

    phonelist::PhoneDocument opened;
    const TelListInfo info = loadTelFile(file, opened);
    EXPECT_EQ(opened.listId(), source.listId());
    EXPECT_EQ(opened.parentId(), source.parentId());
    EXPECT_EQ(info.id, source.listId());
    EXPECT_EQ(info.version, kTelVersion);
    EXPECT_GE(info.savedAt, before);
    EXPECT_LE(info.savedAt, after);
    EXPECT_EQ(opened.table().rows(), source.table().rows());
    // The code loaded without a time is an attempt of the save now.
    const std::optional<Attempt> attempt = opened.table().attempt(0, 1);
    ASSERT_TRUE(attempt);
    // The time written for the code is the save time itself, not a second reading of the clock, so
    // the two must be equal to the millisecond.
    EXPECT_EQ(attempt->utcMilliseconds, info.savedAt);
    EXPECT_EQ(attempt->interviewer, "");
}

// An all-zero id means that the list has none, which the caller must prevent; hence a logic_error
// and not a FileError. The first call has a nil id; the second has a proper id but a parent that
// is present and nil, which is different from having no parent.
TEST_F(TelFileTest, AListWithoutAnIdIsAFaultOfTheCaller) {
    TelListInfo list;
    list.savedAt = kSavedAt;
    EXPECT_THROW(serializeTel({sentinelRow()}, list), std::logic_error);
    list.id = ListId::random();
    list.parent = ListId{};
    EXPECT_THROW(serializeTel({sentinelRow()}, list), std::logic_error);
}

// Compares the writer with the encoder above byte for byte, first for bare rows and then for a
// table with attempts of its own and a parent. A mismatch means that the writer or TelBytes
// departs from the layout.
TEST_F(TelFileTest, WriterFollowsTheDocumentedLayout) {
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
    TelListInfo list{kTelVersion, *ListId::fromHex(hexOf(kId)), std::nullopt, kSavedAt};

    // From rows alone: the codes are attempts of the save by nobody known, at its offset.
    TelBytes expected;
    expected.version = 3;
    expected.row(values).row();
    // Makes the list of attempts present but empty. Left unset, body() would add attempts by Анна
    // in place of the nameless ones expected here.
    expected.attempts.emplace();
    for (std::uint8_t slot = 1; slot <= 4; ++slot) {
        // kSavedAt lies in November, so the local offset is 60 minutes.
        expected.attempts->push_back(attemptValue(0, slot, kSavedAt, 60, ""));
    }
    EXPECT_EQ(serializeTel({full, Row{}}, list), expected.bytes());

    // From a table: the attempts it keeps, and a parent.
    const ListId parent = ListId::random();
    list.parent = parent;
    expected.hasParent = 1;
    // The id's sixteen bytes go into the file as they are, without a change of byte order.
    expected.parent = std::string(reinterpret_cast<const char*>(parent.bytes.data()), 16);
    PhoneTable table;
    table.load({full, Row{}});
    // The table asks the stamper for an attempt when a code is set. It is installed after load, so
    // the codes loaded before have no known time and are saved as attempts of the save.
    table.setAttemptStamper([] { return Attempt{kSummer, 120, "Олег"}; });
    table.edit();
    table.setValue(markField(2), 7);
    table.setValue(markField(3), std::monostate{});
    table.post();
    expected.rows[0][static_cast<std::size_t>(markField(2))] = intValue(7);
    expected.rows[0][static_cast<std::size_t>(markField(3))] = emptyValue();
    // Of the four codes, slots 1 and 4 were not edited and take the save time. Slot 2 has a new
    // code and so the stamper's attempt. Slot 3 was cleared, and its attempt goes with the code.
    expected.attempts = {attemptValue(0, 1, kSavedAt, 60, ""),
                         attemptValue(0, 2, kSummer, 120, "Олег"),
                         attemptValue(0, 4, kSavedAt, 60, "")};
    QString problem;
    EXPECT_EQ(serializeTelRows(table, list, problem), expected.bytes());
    EXPECT_TRUE(problem.isEmpty());
}

/// The hex dump under the heading "### Example" of the section named.
std::string documentedExample(const std::string& section) {
    std::ifstream doc(QUORLEN_TEL_FORMAT_DOC);
    EXPECT_TRUE(doc) << QUORLEN_TEL_FORMAT_DOC;
    std::string line;
    // Three loops in turn skip to the section, to its example and to the opening fence. If a
    // heading is missing, they run to the end of the document and the result is empty, which the
    // callers check before going on.
    while (std::getline(doc, line) && line != section) {
    }
    while (std::getline(doc, line) && line != "### Example") {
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
    return dumped;
}

// Each of the documented examples stores this row. The two codes, 99 and -1, cover a positive and
// a negative integer, and the Cyrillic note a text whose byte length differs from its character
// count.
Row documentedRow() {
    Row row{};
    row[telField(1)] = std::string("44-07-93");
    row[markField(1)] = 99;
    row[markField(2)] = -1;
    row[noteField(1)] = std::string("Нет");
    return row;
}

// The hex dumps in the format's description are what an independent reader is written from.
TEST_F(TelFileTest, DocumentedExamplesAreWhatTheWriterWritesAndTheReaderReads) {
    const std::string version1 = documentedExample("## Version 1");
    // 12 bytes of header, 130 of column descriptions, 4 for the row count, 41 for the row and 4
    // for the checksum make 191.
    ASSERT_EQ(version1.size(), 191U);
    // The last argument stands for the file's modification time. Version 1 stores no time of its
    // own, so its attempts take this one.
    TelList one = parseTelList(version1, "v1.tel", kWinter);
    PhoneTable table;
    table.load(std::move(one.rows));
    EXPECT_EQ(table.rows(), std::vector<Row>{documentedRow()});
    EXPECT_EQ(one.info.version, 1);
    EXPECT_EQ(attemptsOf(table), codedAt({documentedRow()}, {kWinter, 60, ""}));

    const std::string version2 = documentedExample("## Version 2");
    ASSERT_FALSE(version2.empty());
    const TelListInfo list2{2, *ListId::fromHex("00112233445566778899aabbccddeeff"),
                            *ListId::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
                            1'719'860'400'000};
    TelList two = parseTelList(version2, "v2.tel", kWinter);
    // kWinter was passed here as well, but version 2 stores its own save time, and that must win.
    EXPECT_EQ(two.info, list2);
    PhoneTable read2;
    read2.load(std::move(two.rows));
    EXPECT_EQ(read2.rows(), std::vector<Row>{documentedRow()});
    EXPECT_EQ(attemptsOf(read2), (std::vector<SampleAttempt>{
                                     {0, 1, {1'719'853'200'000, 180, "Анна"}},
                                     {0, 2, {1'719'856'800'000, 180, "Олег"}},
                                 }));
    EXPECT_TRUE(read2.appointments().empty());

    const std::string version3 = documentedExample("## Version 3");
    ASSERT_FALSE(version3.empty());
    PhoneTable stamped;
    stamped.load(std::vector<Row>{Row{}});
    stamped.edit();
    stamped.setValue(telField(1), std::string("44-07-93"));
    // The stamper is exchanged between the two codes, so that they carry the same interviewers and
    // times as the documented file.
    stamped.setAttemptStamper([] { return Attempt{1'719'853'200'000, 180, "Анна"}; });
    stamped.setValue(markField(1), 99);
    stamped.setAttemptStamper([] { return Attempt{1'719'856'800'000, 180, "Олег"}; });
    stamped.setValue(markField(2), -1);
    stamped.setValue(noteField(1), std::string("Нет"));
    stamped.post();
    // The call is set for 20:00 at offset 180, exactly a day after the moment at which the
    // appointment was made (the last member).
    const phonelist::Appointment appointment{1'719'939'600'000, 180, true, "Анна",
                                             1'719'853'200'000};
    // The appointment belongs to the number, not to a row or slot. It is set after the row was
    // posted, when the number is in the table.
    stamped.setAppointment("44-07-93", appointment);
    TelListInfo list = list2;
    list.version = 3;
    QString problem;
    EXPECT_EQ(serializeTelRows(stamped, list, problem), version3);
    TelList three = parseTelList(version3, "v3.tel", kWinter);
    EXPECT_EQ(three.info, list);
    PhoneTable read3;
    read3.load(std::move(three.rows));
    EXPECT_EQ(read3.rows(), std::vector<Row>{documentedRow()});
    EXPECT_EQ(read3.appointments(), (phonelist::Appointments{{"44-07-93", appointment}}));
}

// The expected time is read from the file itself, because a checkout sets modification times anew.
// The save time, the attempts and their offset must all follow it, while the id depends only on
// the bytes.
TEST_F(TelFileTest, CommittedVersion1FilesLoadWithTheirCodesAsAttemptsAtTheFilesTime) {
    for (const auto& sample : test::sampleLists()) {
        SCOPED_TRACE(sample.fileName);
        const std::string file = samplePath(sample.fileName).toStdString();
        const TelListInfo info = loadTelFile(file, m_table);
        EXPECT_EQ(m_table.rows(), sample.rows);
        const std::int64_t modified = modificationTime(file);
        EXPECT_GT(modified, 0);
        EXPECT_EQ(info.version, 1);
        EXPECT_EQ(info.parent, std::nullopt);
        EXPECT_EQ(info.savedAt, modified);
        EXPECT_EQ(info.id, version1ListId(fileContent(samplePath(sample.fileName))));
        EXPECT_EQ(attemptsOf(m_table),
                  codedAt(sample.rows, {modified, localOffsetMinutesAt(modified), ""}));
    }
}

TEST_F(TelFileTest, CommittedVersion2FilesLoad) {
    for (const auto& sample : test::version2Samples()) {
        SCOPED_TRACE(sample.fileName);
        // The info is compared whole, with version 2 in it: reading reports the version found in
        // the file, not the one that would be written.
        EXPECT_EQ(loadTelFile(samplePath(sample.fileName).toStdString(), m_table), sample.info);
        EXPECT_EQ(m_table.rows(), sample.rows);
        EXPECT_EQ(attemptsOf(m_table), sample.attempts);
    }
}

TEST_F(TelFileTest, Version1And2OfTheSameRowsReadSideBySide) {
    const test::SampleList2& poll2 = test::version2Samples()[2];
    const test::SampleList& poll1 = test::sampleLists()[2];
    // The rest compares the two files with each other, which makes sense only if both samples hold
    // the same rows.
    ASSERT_EQ(poll1.rows, poll2.rows);
    const QString one = path(QStringLiteral("poll1.tel"));
    const QString two = path(QStringLiteral("poll2.tel"));
    writeBytes(one, fileContent(samplePath(poll1.fileName)));
    writeBytes(two, fileContent(samplePath(poll2.fileName)));
    // The two files get opposite seasons. Version 1 must take its time and its offset of 120 from
    // the file system, while version 2 must ignore the winter date given to it.
    setModified(one, kSummer);
    setModified(two, kWinter);

    // parseTel gives the rows alone, so files of different versions can be compared directly.
    EXPECT_EQ(parseTel(fileContent(one), "poll1.tel"), parseTel(fileContent(two), "poll2.tel"));
    PhoneTable other;
    const TelListInfo first = loadTelFile(one.toStdString(), m_table);
    const TelListInfo second = loadTelFile(two.toStdString(), other);
    EXPECT_EQ(m_table.rows(), other.rows());
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(second.version, 2);
    EXPECT_EQ(first.savedAt, kSummer);
    // Version 2 says when it was saved, whatever the file system says.
    EXPECT_EQ(second, poll2.info);
    EXPECT_EQ(attemptsOf(m_table), codedAt(poll1.rows, {kSummer, 120, ""}));
    EXPECT_EQ(attemptsOf(other), poll2.attempts);
}

// The offset is that of the file's date, not of the day on which the test runs: the same bytes
// give 60 minutes in January and 120 in July.
TEST_F(TelFileTest, Version1AttemptsHaveTheLocalOffsetOfTheFilesTime) {
    const QString file = path(QStringLiteral("poll.tel"));
    writeBytes(file, fileContent(samplePath("poll.tel")));
    for (const auto& [time, offset] : {std::pair{kWinter, 60}, std::pair{kSummer, 120}}) {
        SCOPED_TRACE(time);
        setModified(file, time);
        EXPECT_EQ(localOffsetMinutesAt(time), offset);
        loadTelFile(file.toStdString(), m_table);
        EXPECT_EQ(m_table.attempt(0, 1), (Attempt{time, static_cast<std::int16_t>(offset), ""}));
    }
    // A file dated before 1970 still opens, its attempts at the earliest time a list keeps.
    setModified(file, -86'400'000);
    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.attempt(0, 1)->utcMilliseconds, 0);
}

// A version 1 file has no id, so one is worked out from its bytes. Once the list is saved in the
// current version the id is stored, and the attempts keep the time of the old file even though the
// new file is younger.
TEST_F(TelFileTest, AVersion1ListSavedAgainStaysTheSameListWithItsAttempts) {
    const QString old = path(QStringLiteral("old.tel"));
    const std::string bytes = fileContent(samplePath("poll.tel"));
    writeBytes(old, bytes);
    setModified(old, kWinter);
    // A copy of the file is the same list: its id comes from its bytes, not its name or time.
    const QString copy = path(QStringLiteral("copy.tel"));
    writeBytes(copy, bytes);

    phonelist::PhoneDocument document;
    loadTelFile(old.toStdString(), document);
    EXPECT_EQ(document.listId(), version1ListId(bytes));
    EXPECT_EQ(loadTelFile(copy.toStdString(), m_table).id, document.listId());
    const QString saved = path(QStringLiteral("new.tel"));
    saveTelFile(saved.toStdString(), document);

    const TelListInfo info = loadTelFile(saved.toStdString(), m_table);
    EXPECT_EQ(info.version, kTelVersion);
    EXPECT_EQ(info.id, version1ListId(bytes));
    // Still kWinter, the date of old.tel: the attempts were fixed when the document was loaded,
    // not when it was saved.
    EXPECT_EQ(attemptsOf(m_table), codedAt(test::sampleLists()[2].rows, {kWinter, 60, ""}));
}

// Not run by default: rewrites the version 2 files of the seed corpus from the samples. The
// version 1 files stay as an older program wrote them.
// files_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteSampleFiles'
TEST_F(TelFileTest, DISABLED_WriteSampleFiles) {
    for (const auto& sample : test::version2Samples()) {
        PhoneTable source;
        sample.fill(source);
        saveTelFile(samplePath(sample.fileName).toStdString(), source, sample.info);
    }
}

// One broken file and the end of the message it must cause. The message starts with the closing
// quote of the file name, so the search also checks that the reason follows the name directly.
struct BadFile {
    const char* name;
    std::string bytes;
    const char* message;  // what the message must contain after the file's name
};

/// Faults of both versions; for version 2 the rows are followed by the attempts of their
/// codes. Faults in what follows the rows are told by version.
std::vector<BadFile> badFiles(std::uint16_t version) {
    auto base = [version] {
        TelBytes t;
        t.version = version;
        return t;
    };
    TelBytes validBytes = base();
    // A correct file whose single row has two numbers and no code. Tests cut it or flip its bits
    // at known places: the header takes bytes 0 to 11 and the column descriptions bytes 12 to 141.
    const std::string valid =
        validBytes.row({textValue("44-07-93"), textValue("44-12-01")}).bytes();
    // Starts from a row with one number and the code 1 in Mark1, lets the caller spoil it and only
    // then computes the checksum. The file therefore passes the checksum test and fails at the
    // fault meant.
    auto with = [&](auto change) {
        TelBytes t = base();
        t.row({textValue("44-07-93"), {}, {}, {}, {}, intValue(1)});
        change(t);
        return t.bytes();
    };
    // Puts raw encoded bytes into a column of the first row; the value need not be well formed.
    // From version 2 on, changing Mark1 also changes the default attempts, since these are derived
    // from the encoded rows.
    auto withValue = [&](int field, std::string value) {
        return with([&](TelBytes& t) { t.rows[0][static_cast<std::size_t>(field)] = value; });
    };
    // Replaces one column description; index counts from 0, whereas the messages count columns
    // from 1, so index 2 is reported as column 3.
    auto withField = [&](int index, Descriptor d) {
        return with([&](TelBytes& t) { t.fields[static_cast<std::size_t>(index)] = d; });
    };
    std::string flipped = valid;
    // Byte 40 is the digit in the name Tel4, since the descriptions start at 12 and take 8 bytes
    // each. The flip turns it into Tel5, yet the checksum must be reported: it is checked before
    // the columns.
    flipped[40] ^= 0x01;
    std::string badChecksum = valid;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 0x80);

    // Cuts within the header are reported as broken off there, and files that start otherwise as
    // no phone list. The cut at byte 12 keeps the whole header but no checksum. Widths count
    // characters, not bytes: 21 digits exceed 20, and the note Перезвонить exceeds 10 with its 11
    // letters. FieldNameBeyondFile claims a name of 255 bytes where 4 follow and is sealed again,
    // as the cut removed its checksum.
    std::vector<BadFile> files = {
        {"Empty", "", "» пуст."},
        {"TextFile", "Tel1;Tel2;Tel3\r\n44-07-93;44-12-01\r\n", "» не является списком телефонов."},
        {"OtherBinary", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + valid.substr(8),
         "» не является списком телефонов."},
        {"MagicOnlyPart", valid.substr(0, 5), "» повреждён: данные обрываются в заголовке."},
        {"NoVersion", valid.substr(0, 9), "» повреждён: данные обрываются в заголовке."},
        {"NoChecksum", valid.substr(0, 12), "» повреждён: данные обрываются в заголовке."},
        {"FutureVersion", with([](TelBytes& t) { t.version = 4; }),
         "» записан более новой версией программы (версия формата 4) и не может быть открыт."},
        {"VersionZero", with([](TelBytes& t) { t.version = 0; }),
         "» повреждён: неизвестная версия формата 0."},
        {"WrongChecksum", badChecksum, "» повреждён: контрольная сумма не совпадает."},
        {"FlippedBit", flipped, "» повреждён: контрольная сумма не совпадает."},
        {"FourteenFields", with([](TelBytes& t) { t.fields.pop_back(); }),
         "» не является списком телефонов: число полей 14 вместо 15."},
        {"SixteenFields", with([](TelBytes& t) {
             // The added column is well formed, so only the number of columns is at fault.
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
    if (version == 1) {
        files.push_back({"MoreRowsThanStored", with([](TelBytes& t) {
                             // The five zero bytes are read as five empty numbers of a second row,
                             // Tel1 to Tel5. The data then end where Mark1 should start, which is
                             // the place the message names.
                             t.rowCount = 2;
                             t.trailing = std::string(5, '\0');
                         }),
                         "» повреждён: данные обрываются в строке 2, поле «Mark1»."});
        // With a row count of 0 the stored row is left over. This holds for version 1 only: in
        // later versions the same bytes would be read as the count of attempts.
        files.push_back({"FewerRowsThanStored", with([](TelBytes& t) { t.rowCount = 0; }),
                         "» повреждён: после последней строки лишние данные."});
        files.push_back({"BytesAfterRows", with([](TelBytes& t) { t.trailing = "x"; }),
                         "» повреждён: после последней строки лишние данные."});
        return files;
    }

    // Any bytes but zeros would do: a file that says it has no parent must hold a zero parent id.
    const std::string parentBytes(16, '\x11');
    auto withAttempts = [&](std::vector<std::string> attempts) {
        // Codes in slots 1 and 3 of the first row; slot 2 has a number but no code.
        TelBytes t = base();
        t.row({textValue("44-07-93"),
               textValue("44-12-01"),
               textValue("44-12-02"),
               {},
               {},
               intValue(1),
               {},
               intValue(3)});
        // Replaces the derived attempts by the given ones. The codes stay in slots 1 and 3, so a
        // complete list has exactly those two attempts in that order.
        t.attempts = std::move(attempts);
        return t.bytes();
    };
    // The second attempt is always the correct one for slot 3, so the first is the only fault.
    auto withAttempt1 = [&](std::string first) {
        return withAttempts({std::move(first), attemptValue(0, 3)});
    };
    // Exactly the 64 characters allowed; the case NameTooLong adds one more letter.
    const std::string longest(64, 'x');
    // Each entry is a fault of the list block or of the attempts, which version 3 must report in
    // the same words. ListBlockBeyondFile keeps 20 of the block's 41 bytes. In MoreRowsThanStored
    // the second row is read from the attempts: their count 01 00 00 00 gives an empty Tel1 and
    // Tel2, the row number 0 gives empty Tel3 to Mark1, and the slot byte 01 is then taken for a
    // text in Mark2.
    const std::vector<BadFile> version2 = {
        {"ListBlockBeyondFile", sealed(valid.substr(0, 142 + 20)),
         "» повреждён: данные обрываются в описании списка."},
        {"NilId", with([](TelBytes& t) { t.id = std::string(16, '\0'); }),
         "» повреждён: у списка нулевой идентификатор."},
        {"ParentFlagTwo", with([](TelBytes& t) { t.hasParent = 2; }),
         "» повреждён: признак родительского списка 2 вместо 0 или 1."},
        {"ParentWithoutItsFlag", with([&](TelBytes& t) { t.parent = parentBytes; }),
         "» повреждён: у списка без родительского записан идентификатор родительского."},
        {"NilParent", with([](TelBytes& t) { t.hasParent = 1; }),
         "» повреждён: у родительского списка нулевой идентификатор."},
        {"SavedBefore1970", with([](TelBytes& t) { t.savedAt = -1; }),
         "» повреждён: время сохранения вне допустимых пределов."},
        {"SavedAfter9999",
         with([](TelBytes& t) { t.savedAt = phonelist::kLatestUtcMilliseconds + 1; }),
         "» повреждён: время сохранения вне допустимых пределов."},
        {"NoAttemptCount", with([](TelBytes& t) {
             // Both blocks must go: in version 3 the zero count of appointments would otherwise be
             // read as the count of attempts.
             t.noAttemptBlock = true;
             t.noAppointmentBlock = true;
         }),
         "» повреждён: данные обрываются в числе попыток."},
        {"AttemptCountBeyondFile", with([](TelBytes& t) { t.attemptCount = 0xFFFFFFFFu; }),
         "» повреждён: число попыток 4294967295 не помещается в файл."},
        {"MoreAttemptsThanStored", with([](TelBytes& t) {
             t.attemptCount = 2;
             // Ten bytes are too few for a second attempt, which has 17 before its name. In
             // version 3 the four bytes of the appointment count follow, and 14 are still too few.
             t.afterAttempts = std::string(10, '\0');
         }),
         "» повреждён: данные обрываются в попытке 2."},
        {"MoreRowsThanStored", with([](TelBytes& t) { t.rowCount = 2; }),
         "» повреждён: в строке 2, поле «Mark2» вместо числа записан текст."},
        {"AttemptOnASlotWithoutACode", withAttempts({attemptValue(0, 1), attemptValue(0, 2)}),
         "» повреждён: попытка 2 записана для места без кода: в строке 1, поле «Mark2» пусто."},
        {"ASlotTwice", withAttempts({attemptValue(0, 1), attemptValue(0, 1), attemptValue(0, 3)}),
         "» повреждён: попытка в строке 1, поле «Mark1» записана дважды."},
        {"AttemptsOutOfOrder", withAttempts({attemptValue(0, 3), attemptValue(0, 1)}),
         "» повреждён: попытка 2 записана не по порядку строк и мест."},
        {"AttemptBeyondTheRows",
         withAttempts({attemptValue(0, 1), attemptValue(0, 3), attemptValue(1, 1)}),
         "» повреждён: попытка 3 относится к строке 2, а строк в списке 1."},
        {"SlotZero", withAttempt1(attemptValue(0, 0)),
         "» повреждён: попытка 1 относится к месту 0 строки 1, а мест в строке 1–5."},
        {"SlotSix", withAttempt1(attemptValue(0, 6)),
         "» повреждён: попытка 1 относится к месту 6 строки 1, а мест в строке 1–5."},
        {"ACodeWithoutItsAttempt", withAttempts({attemptValue(0, 1)}),
         "» повреждён: у кода в строке 1, поле «Mark3» нет попытки."},
        {"NameNotUtf8", withAttempt1(attemptValue(0, 1, kSavedAt, 60, "\xC3\x28")),
         "» повреждён: имя интервьюера попытки в строке 1, поле «Mark1» не в кодировке UTF-8."},
        {"NameTooLong", withAttempt1(attemptValue(0, 1, kSavedAt, 60, longest + "я")),
         "» повреждён: имя интервьюера попытки в строке 1, поле «Mark1» длиннее 64 символов."},
        {"NameLengthBeyondFile", withAttempt1(attemptValue(0, 1, kSavedAt, 60, "Анна", 0xFFFF)),
         "» повреждён: длина имени интервьюера попытки в строке 1, поле «Mark1» выходит за "
         "конец файла."},
        {"OffsetTooFarEast", withAttempt1(attemptValue(0, 1, kSavedAt, 1081)),
         "» повреждён: смещение от UTC попытки в строке 1, поле «Mark1» (1081 мин) вне пределов "
         "±1080 мин."},
        {"OffsetTooFarWest", withAttempt1(attemptValue(0, 1, kSavedAt, -1081)),
         "» повреждён: смещение от UTC попытки в строке 1, поле «Mark1» (-1081 мин) вне "
         "пределов ±1080 мин."},
        {"AttemptBefore1970", withAttempt1(attemptValue(0, 1, -1)),
         "» повреждён: время попытки в строке 1, поле «Mark1» вне допустимых пределов."},
        {"AttemptAfter9999",
         withAttempt1(attemptValue(0, 1, phonelist::kLatestUtcMilliseconds + 1)),
         "» повреждён: время попытки в строке 1, поле «Mark1» вне допустимых пределов."},
    };
    files.insert(files.end(), version2.begin(), version2.end());
    if (version == 2) {
        // Only in version 2 do the attempts end the file. In version 3 the bytes left over would
        // be read as the count of appointments, and the message would be another.
        files.push_back({"FewerAttemptsThanStored", with([](TelBytes& t) { t.attemptCount = 0; }),
                         "» повреждён: после последней попытки лишние данные."});
        files.push_back({"BytesAfterAttempts", with([](TelBytes& t) { t.afterAttempts = "x"; }),
                         "» повреждён: после последней попытки лишние данные."});
        return files;
    }

    auto withAppointments = [&](std::vector<std::string> appointments) {
        // Numbers in slots 1 and 3 of the first row and slot 1 of the second, the same one
        // there as in slot 1; slot 2 is empty.
        TelBytes t = base();
        // The rows hold no codes, so the derived attempts are empty and only the appointments can
        // be at fault.
        t.row({textValue("44-07-93"), {}, textValue("44-12-02")});
        t.row({textValue("44-07-93")});
        t.appointments = std::move(appointments);
        return t.bytes();
    };
    auto withAppointment = [&](std::string one) { return withAppointments({std::move(one)}); };
    // An appointment belongs to a number and is stored once, at the first slot that holds the
    // number. Row 2, slot 1 repeats the number of row 1, slot 1: appointed alone it is not at the
    // first place, and after an appointment in row 1 it is a second one. Flags of 2 are refused
    // because that bit is not known.
    const std::vector<BadFile> version3 = {
        {"NoAppointmentCount", with([](TelBytes& t) { t.noAppointmentBlock = true; }),
         "» повреждён: данные обрываются в числе назначенных звонков."},
        {"AppointmentCountBeyondFile", with([](TelBytes& t) { t.appointmentCount = 0xFFFFFFFFu; }),
         "» повреждён: число назначенных звонков 4294967295 не помещается в файл."},
        {"FewerAppointmentsThanStored", with([](TelBytes& t) {
             t.appointments = {appointmentValue(0, 1)};
             // The appointment itself is correct; only the count denies it, so its bytes are left
             // over before the checksum.
             t.appointmentCount = 0;
         }),
         "» повреждён: после последнего назначенного звонка лишние данные."},
        {"BytesAfterAppointments", with([](TelBytes& t) { t.afterAppointments = "x"; }),
         "» повреждён: после последнего назначенного звонка лишние данные."},
        {"AppointmentOnAnEmptySlot", withAppointment(appointmentValue(0, 2)),
         "» повреждён: назначенный звонок 1 записан для места без номера: в строке 1, поле "
         "«Tel2» пусто."},
        {"AppointmentBeyondTheRows", withAppointment(appointmentValue(2, 1)),
         "» повреждён: назначенный звонок 1 относится к строке 3, а строк в списке 2."},
        {"AppointmentSlotSix", withAppointment(appointmentValue(0, 6)),
         "» повреждён: назначенный звонок 1 относится к месту 6 строки 1, а мест в строке 1–5."},
        {"AppointmentsOutOfOrder",
         withAppointments({appointmentValue(0, 3), appointmentValue(0, 1)}),
         "» повреждён: назначенный звонок 2 записан не по порядку строк и мест."},
        {"ANumberAppointedTwice",
         withAppointments({appointmentValue(0, 1), appointmentValue(1, 1)}),
         "» повреждён: номеру в строке 2, поле «Tel1» звонок назначен дважды."},
        {"AppointmentNotAtTheNumbersFirstSlot", withAppointment(appointmentValue(1, 1)),
         "» повреждён: звонок, назначенный в строке 2, поле «Tel1», записан не у первого места с "
         "этим номером."},
        {"AppointmentAfter9999",
         withAppointment(appointmentValue(0, 1, phonelist::kLatestUtcMilliseconds + 1)),
         "» повреждён: время звонка, назначенного в строке 1, поле «Tel1», вне допустимых "
         "пределов."},
        {"AppointmentMadeBefore1970", withAppointment(appointmentValue(0, 1, kSavedAt, 60, -1)),
         "» повреждён: время звонка, назначенного в строке 1, поле «Tel1», вне допустимых "
         "пределов."},
        {"AppointmentOffsetTooFar", withAppointment(appointmentValue(0, 1, kSavedAt, 1081)),
         "» повреждён: смещение от UTC звонка, назначенного в строке 1, поле «Tel1» (1081 мин), "
         "вне пределов ±1080 мин."},
        {"UnknownAppointmentFlags",
         withAppointment(appointmentValue(0, 1, kSavedAt, 60, kSavedAt, 2)),
         "» повреждён: неизвестные признаки 2 звонка, назначенного в строке 1, поле «Tel1»."},
        {"AppointmentNameNotUtf8",
         withAppointment(appointmentValue(0, 1, kSavedAt, 60, kSavedAt, 0, "\xC3\x28")),
         "» повреждён: имя интервьюера звонка, назначенного в строке 1, поле «Tel1», не в "
         "кодировке UTF-8."},
        {"AppointmentNameLengthBeyondFile",
         withAppointment(appointmentValue(0, 1, kSavedAt, 60, kSavedAt, 0, "Анна", 0xFFFF)),
         "» повреждён: длина имени интервьюера звонка, назначенного в строке 1, поле «Tel1», "
         "выходит за конец файла."},
    };
    files.insert(files.end(), version3.begin(), version3.end());
    return files;
}

// Runs every fault in each version that has it. rejectionOf adds the common demands: a FileError
// that names the file, and a table that stays untouched.
TEST_F(TelFileTest, BadFilesAreRefusedWithTheirReason) {
    for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}}) {
        for (const BadFile& bad : badFiles(version)) {
            SCOPED_TRACE(std::string(bad.name) + " in version " + std::to_string(version));
            const std::string message = rejectionOf(bad.bytes);
            EXPECT_NE(message.find(bad.message), std::string::npos) << message;
        }
    }
}

TEST_F(TelFileTest, AppointmentsGoWithTheirNumbersAndOnlyWithNumbersOfTheList) {
    Row first{};
    first[telField(1)] = std::string("44-07-93");
    first[telField(3)] = std::string("44-12-02");
    first[markField(1)] = 3;
    Row second{};
    // The number of the first row again, in another row and slot, with no appointment of its own
    // in the file: it must find the one stored at the first place.
    second[telField(2)] = std::string("44-07-93");
    PhoneTable source;
    source.load({first, second});
    const phonelist::Appointment mine{kSummer, 180, true, "Анна", kSavedAt};
    // Differs from mine in every member, so that a mix-up of the two or a field read from the
    // wrong place would show.
    const phonelist::Appointment anyone{kSummer + 3'600'000, -300, false, "", kSavedAt + 1};
    source.setAppointment("44-07-93", mine);
    source.setAppointment("44-12-02", anyone);
    source.setAppointment("99-99-99", anyone);  // no longer in the list: not kept in the file
    const QString file = path(QStringLiteral("appointed.tel"));
    saveTelFile(file.toStdString(), source);

    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.appointments(),
              (phonelist::Appointments{{"44-07-93", mine}, {"44-12-02", anyone}}));
    // Every slot of a number shows its appointment, in a table and in a file read for a survey.
    const TelNumbers numbers = readTelNumbers(file.toStdString());
    // Both ways of walking the numbers are wrapped in one std::function type, which lets them
    // stand in a single list and be held to the same result.
    for (const auto& walk :
         {std::function<void(const std::function<void(const phonelist::NumberSlot&)>&)>(
              [&](const auto& visit) { phonelist::forEachNumber(m_table, visit); }),
          std::function<void(const std::function<void(const phonelist::NumberSlot&)>&)>(
              [&](const auto& visit) { numbers.forEachNumber(visit); })}) {
        std::vector<std::string> seen;
        walk([&](const phonelist::NumberSlot& slot) {
            ASSERT_NE(slot.appointment, nullptr) << slot.number;
            seen.push_back(std::string(slot.number) +
                           (slot.appointment->onlyMine ? " mine" : " any"));
        });
        // Three visits for two appointments, in row, then slot order: the number 44-07-93 is met
        // twice and shows the same appointment each time.
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"44-07-93 mine", "44-12-02 any", "44-07-93 mine"}));
    }

    // Rows loaded afresh bring no appointments along; a number given none loses it.
    m_table.setAppointment("44-12-02", std::nullopt);
    EXPECT_EQ(m_table.appointments().size(), 1U);
    // The number 44-07-93 is in the new rows as well and still had an appointment until now, so an
    // empty result shows that load clears them.
    m_table.load(std::vector<Row>{first});
    EXPECT_TRUE(m_table.appointments().empty());
}

// Values exactly at the limits must be accepted, while badFiles goes one step beyond each: 1081
// minutes, 65 characters, -1 and one millisecond past the latest time.
TEST_F(TelFileTest, TheLimitsOfVersion2AreKept) {
    TelBytes t;
    t.row({textValue("44-07-93"),
           textValue("44-12-01"),
           {},
           {},
           {},
           intValue(1),
           intValue(2),
           intValue(3),
           intValue(4)});
    t.hasParent = 1;
    t.parent = std::string(16, '\xFF');
    t.savedAt = phonelist::kLatestUtcMilliseconds;
    std::string longest;
    // 64 characters but 256 bytes: the limit counts characters, and the length needs the two bytes
    // the format gives it.
    for (int i = 0; i < 64; ++i) longest += "😀";
    t.attempts = {attemptValue(0, 1, 0, -1080, ""),
                  attemptValue(0, 2, phonelist::kLatestUtcMilliseconds, 1080, longest),
                  attemptValue(0, 3, 1, 0, std::string("\0", 1)), attemptValue(0, 4)};
    const QString file = path(QStringLiteral("a.tel"));
    writeBytes(file, t.bytes());
    const TelListInfo info = loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(info.parent->hex(), std::string(32, 'f'));
    EXPECT_EQ(info.savedAt, phonelist::kLatestUtcMilliseconds);
    EXPECT_EQ(attemptsOf(m_table), (std::vector<SampleAttempt>{
                                       {0, 1, {0, -1080, ""}},
                                       {0, 2, {phonelist::kLatestUtcMilliseconds, 1080, longest}},
                                       {0, 3, {1, 0, std::string("\0", 1)}},
                                       {0, 4, {kSavedAt, 60, "Анна"}},
                                   }));
    QString problem;
    // Written again, the list takes the current version, although info says 2 from the file. The
    // only other differences are an empty block of appointments, four zero bytes, and the
    // checksum, so the same TelBytes serves as the expectation.
    t.version = 3;
    EXPECT_EQ(serializeTelRows(m_table, info, problem), t.bytes());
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
        for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
            TelBytes t;
            t.version = version;
            // Twelve empty values put the text into the thirteenth column, Note3. There is no code
            // in the row, so version 2 needs no attempt and the text is the only fault.
            t.row({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, textValue(text)});
            const std::string message = rejectionOf(t.bytes());
            EXPECT_NE(
                message.find("» повреждён: текст в строке 1, поле «Note3» не в кодировке UTF-8."),
                std::string::npos)
                << message;
        }
    }
}

TEST_F(TelFileTest, TruncationAtAnyByteIsRefused) {
    // One file of version 1 and all version 2 samples. The list block and the attempts are thus
    // cut at each of their bytes as well.
    std::vector<std::string> files{fileContent(samplePath("extremes.tel"))};
    for (const auto& sample : test::version2Samples()) {
        files.push_back(fileContent(samplePath(sample.fileName)));
    }
    for (const std::string& valid : files) {
        // Stops one short of the full size, since the whole file is valid. The sealed cuts below
        // stop four bytes earlier still: cut right before its checksum and sealed again, the file
        // would be the valid one. They start at 10 bytes, where magic and version are complete.
        for (std::size_t size = 0; size < valid.size(); ++size) {
            SCOPED_TRACE(size);
            rejectionOf(valid.substr(0, size));
            // With a fitting checksum the cut reaches the checks of the layout itself.
            if (size >= 10 && size < valid.size() - 4) rejectionOf(sealed(valid.substr(0, size)));
        }
    }
}

TEST_F(TelFileTest, FilesThatCannotBeReadAreRefused) {
    const QString folder = path(QStringLiteral("folder.tel"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString pipe = path(QStringLiteral("pipe.tel"));
    // Opening a pipe for reading normally waits for a writer, so this must be refused without a
    // blocking open or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString huge = path(QStringLiteral("huge.tel"));
    writeBytes(huge, serializeTel({}));
    // The start of the file is a valid empty list and the file is one byte over the limit, so its
    // size alone has to be the reason.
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
            // The message is compared whole, with the path put in place of %1.
            EXPECT_EQ(e.what(), c.message.arg(c.path).toStdString());
        }
        EXPECT_EQ(m_table.rows(), std::vector<Row>{sentinelRow()});
        EXPECT_EQ(m_opens, 0);
    }
}

// The writer applies the reader's rules to text and types, so it cannot produce a file that would
// later be refused. The bad value is put in the second row, after a good one, and the message must
// count rows from 1.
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
            // serializeTel knows of no file, so the message speaks of the list alone; saveTelFile
            // puts the file's name in front of the same reason.
            EXPECT_EQ(e.what(), "Список нельзя сохранить: " + std::string(c.message) + ".");
        }
    }
}

TEST_F(TelFileTest, AFailedSaveIsAnIoErrorNamingTheFile) {
    // The folder gone does not exist. The save starts with a temporary file, so that is the step
    // the message names.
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
    // The rows are refused before the old file is replaced, so it must be the same byte for byte.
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
    // 0444 lets everyone read and 0400 only the owner; neither has a write bit. Each mode is tried
    // through the file itself and through a link to it.
    for (const mode_t mode : {0444, 0400}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        for (const QString& saved : {file, link}) {
            SCOPED_TRACE(saved.toStdString() + " mode " + std::to_string(mode));
            try {
                saveTelFile(saved.toStdString(), source);
                ADD_FAILURE() << "written";
            } catch (const FileError& e) {
                // The message names the path the caller gave, so for the link it shows the link
                // and not its target.
                EXPECT_EQ(e.what(), QStringLiteral("Файл «%1» доступен только для чтения, список "
                                                   "в него не сохранён. Сохраните список под "
                                                   "другим именем.")
                                        .arg(saved)
                                        .toStdString());
            }
            EXPECT_EQ(fileContent(file), old);
            struct stat info {};
            // stat follows links and reads the mode of the list itself: the refused save must not
            // have altered the permissions either.
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, mode);
        }
    }
    // Once writable, the list is saved through the link and read through its real path. That
    // succeeds only if the link is followed to its target; a save that replaced the link with a
    // new file would leave the old rows here.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    saveTelFile(link.toStdString(), source);
    loadTelFile(file.toStdString(), m_table);
    EXPECT_EQ(m_table.rows(), source.rows());
}

}  // namespace
}  // namespace files
