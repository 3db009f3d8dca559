/*
 * Tests the settings file on disk, from reading values to replacing the file safely. Reads are
 * forgiving: what is missing, malformed or unreadable gives the caller's default. Writes change
 * one line, keep the remaining bytes and throw WriteError when the result could not be stored or
 * read back. Further tests record the system calls behind a write, make a second process hold the
 * lock, and check where a bare file name is looked for. Most tests build a file from literal bytes
 * and compare the bytes left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ProfileFixture.h"
#include "io/FileLock.h"
#include "io/ReplaceFile.h"
#include "settings/KnownStations.h"
#include "settings/ProfileFile.h"

namespace settings {
namespace {

using Keys = std::vector<std::string>;
using testing::ProfileFixture;

class ProfileFileReadTest : public ProfileFixture {};

TEST_F(ProfileFileReadTest, MissingFileGivesDefaultsAndIsNotCreated) {
    // The folder is missing as well as the file, so reading must create neither.
    const ProfileFile file(pathOf("absent/Quorlen.ini"));
    EXPECT_EQ(file.sectionKeys("Stations"), Keys{});
    EXPECT_EQ(file.readInteger("Settings", "Station", 44), 44);
    EXPECT_EQ(file.readString("Settings", "DIR", "/opt/quorlen/"), "/opt/quorlen/");
    EXPECT_FALSE(std::filesystem::exists(pathOf("absent")));
}

TEST_F(ProfileFileReadTest, MissingSectionOrKeyGivesDefault) {
    const ProfileFile file(fileWith("[Settings]\nSelect=100\n"));
    EXPECT_EQ(file.readInteger("Settings", "Station", 44), 44);
    // The key exists, but in another section, and must not be found from here.
    EXPECT_EQ(file.readInteger("Other", "Select", 7), 7);
    EXPECT_EQ(file.sectionKeys("Other"), Keys{});
}

// One way of writing the same settings: the bytes differ in line ends, byte order mark or final
// line end, and the answers may not.
struct Layout {
    const char* name;
    std::string bytes;
    friend void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }
};

class ProfileFileLayoutTest : public ProfileFixture,
                              public ::testing::WithParamInterface<Layout> {};

// The same settings in every line-end and BOM combination read alike.
TEST_P(ProfileFileLayoutTest, ReadsKeysAndValues) {
    const ProfileFile file(fileWith(GetParam().bytes));
    EXPECT_EQ(file.sectionKeys("Stations"), (Keys{"0", "1"}));
    EXPECT_EQ(file.readInteger("Stations", "0", 0), 44);
    EXPECT_EQ(file.readInteger("Stations", "1", 0), 244);
    EXPECT_EQ(file.sectionKeys("Settings"), (Keys{"Station", "DIR"}));
    EXPECT_EQ(file.readInteger("Settings", "Station", 0), 244);
    EXPECT_EQ(file.readString("Settings", "DIR", ""), "/home/u/Опросы/");
}

// Puts the given line end in place of each \n, so that one sample text serves for both kinds of
// line end.
std::string withEnds(const std::string& lf, const std::string& end) {
    std::string out;
    for (const char c : lf) out += c == '\n' ? end : std::string(1, c);
    return out;
}

// Ends without a line end on purpose; the layouts that need one add it themselves.
const std::string kSample = "[Stations]\n0=44\n1=244\n[Settings]\nStation=244\nDIR=/home/u/Опросы/";
const std::string kBom = "\xEF\xBB\xBF";

// A byte order mark that was not skipped would become part of the first line, and [Stations] would
// not be found. BomCrLf also lacks the final line end, which joins three of the variations.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProfileFileLayoutTest,
    ::testing::Values(Layout{"Lf", kSample + "\n"},
                      Layout{"CrLf", withEnds(kSample + "\n", "\r\n")},
                      Layout{"NoFinalLineEnd", kSample}, Layout{"Bom", kBom + kSample + "\n"},
                      Layout{"BomCrLf", kBom + withEnds(kSample, "\r\n")},
                      Layout{"Mixed",
                             "[Stations]\r\n0=44\n1=244\r\n[Settings]\nStation=244\r\n"
                             "DIR=/home/u/Опросы/\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ProfileFileReadTest, SkipsCommentsAndLinesWithoutEquals) {
    const ProfileFile file(
        fileWith("; settings of Quorlen\n"
                 "[Stations]\n"
                 ";0=11\n"
                 "#1=22\n"
                 "  ; 2=33\n"
                 "just text\n"
                 "\n"
                 "  7  =  44  \n"
                 "\t8\t=\t244\t\n"));
    EXPECT_EQ(file.sectionKeys("Stations"), (Keys{"7", "8"}));
    EXPECT_EQ(file.readInteger("Stations", "7", 0), 44);
    EXPECT_EQ(file.readInteger("Stations", "8", 0), 244);
    // Asking for the text of a comment, or of a line without an equals sign, gives the default:
    // neither is stored as a key.
    EXPECT_EQ(file.readInteger("Stations", ";0", 0), 0);
    EXPECT_EQ(file.readInteger("Stations", "just text", 0), 0);
}

TEST_F(ProfileFileReadTest, KeysBeforeAnySectionBelongToNone) {
    const ProfileFile file(fileWith("Station=1\n[Settings]\nSelect=2\n"));
    EXPECT_EQ(file.sectionKeys("Settings"), Keys{"Select"});
    // The line above the first header must not be taken for part of the section that follows it.
    EXPECT_EQ(file.readInteger("Settings", "Station", 44), 44);
}

TEST_F(ProfileFileReadTest, KeysComeInFileOrderWithDuplicates) {
    const ProfileFile file(fileWith("[Stations]\n9=1\n2=2\nb=3\n2=4\na=5\n"));
    // The list of keys keeps repeats and the order of the lines, while a value is taken from the
    // first key of the name: 2, not 4.
    EXPECT_EQ(file.sectionKeys("Stations"), (Keys{"9", "2", "b", "2", "a"}));
    EXPECT_EQ(file.readInteger("Stations", "2", 0), 2);
}

TEST_F(ProfileFileReadTest, FirstOfRepeatedSectionsCounts) {
    const ProfileFile file(
        fileWith("[Settings]\nStation=1\n[Other]\n[SETTINGS]\nStation=2\nSelect=3\n"));
    EXPECT_EQ(file.sectionKeys("Settings"), Keys{"Station"});
    EXPECT_EQ(file.readInteger("Settings", "Station", 0), 1);
    // Sections of the same name are not merged: Select stands only in the second one and is
    // therefore not found.
    EXPECT_EQ(file.readInteger("Settings", "Select", 100), 100);
}

TEST_F(ProfileFileReadTest, NamesMatchWithoutRegardToCase) {
    const ProfileFile file(fileWith("[  sTaTiOnS ]\nKEY=1\n[Раздел]\nКлюч=2\n"));
    // Names match in any case, but the list returns them as the file spells them.
    EXPECT_EQ(file.sectionKeys("Stations"), Keys{"KEY"});
    EXPECT_EQ(file.readInteger("STATIONS", "key", 0), 1);
    EXPECT_EQ(file.readInteger("РАЗДЕЛ", "КЛЮЧ", 0), 2);
}

TEST_F(ProfileFileReadTest, ReadsTheFileAfreshEveryTime) {
    const std::string path = fileWith("[Settings]\nStation=1\n");
    const ProfileFile file(path);
    EXPECT_EQ(file.readInteger("Settings", "Station", 0), 1);
    // The same object has to see a change made behind its back, as when another running copy of
    // the program writes the file.
    put(path, "[Settings]\nStation=2\nSelect=3\n");
    EXPECT_EQ(file.readInteger("Settings", "Station", 0), 2);
    EXPECT_EQ(file.sectionKeys("Settings"), (Keys{"Station", "Select"}));
}

TEST_F(ProfileFileReadTest, DirectoryInPlaceOfFileReadsAsEmpty) {
    std::filesystem::create_directory(pathOf("Quorlen.ini"));
    const ProfileFile file(pathOf("Quorlen.ini"));
    EXPECT_EQ(file.sectionKeys("Settings"), Keys{});
    EXPECT_EQ(file.readInteger("Settings", "Station", 44), 44);
}

// A text in the file and the number it has to give.
struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> value;  // none: the default comes back
    friend void PrintTo(const IntegerCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }
};

class ProfileFileIntegerTest : public ProfileFixture,
                               public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(ProfileFileIntegerTest, ReadsOnlyDecimalIntegersWithin32Bits) {
    const ProfileFile file(fileWith("[S]\nK=" + GetParam().text + "\n"));
    // -99 is the value of none of the texts, so getting it back can only mean that the default was
    // used.
    EXPECT_EQ(file.readInteger("S", "K", -99), GetParam().value.value_or(-99))
        << "text: [" << GetParam().text << "]";
}

// The last values that fit in 32 bits are read and those one beyond give the default. Leading
// zeros do not count towards the length, blanks and one pair of quotes are taken off first, and a
// sign has to be followed directly by ASCII digits. A number with something after it is refused
// whole: 5a is not 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProfileFileIntegerTest,
    ::testing::Values(IntegerCase{"12", 12}, IntegerCase{"+7", 7}, IntegerCase{"-5", -5},
                      IntegerCase{"0", 0}, IntegerCase{"-0", 0}, IntegerCase{"007", 7},
                      IntegerCase{" 5 ", 5}, IntegerCase{"'42'", 42},
                      IntegerCase{"2147483647", std::numeric_limits<std::int32_t>::max()},
                      IntegerCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                      IntegerCase{"00000000002147483647", std::numeric_limits<std::int32_t>::max()},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"99999999999999999999999", std::nullopt},
                      IntegerCase{"0x10", std::nullopt}, IntegerCase{"5a", std::nullopt},
                      IntegerCase{"a5", std::nullopt}, IntegerCase{"5 5", std::nullopt},
                      IntegerCase{"- 5", std::nullopt}, IntegerCase{"+-5", std::nullopt},
                      IntegerCase{"1.5", std::nullopt}, IntegerCase{"1e3", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"+", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{"٣", std::nullopt}));

struct ValueCase {
    std::string written;  // the text after '=' in the file
    std::string read;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << "[" << c.written << "]"; }
};

class ProfileFileValueTest : public ProfileFixture,
                             public ::testing::WithParamInterface<ValueCase> {};

// Blanks go first, then one pair of equal quotes. What was inside the quotes stays as it is, so
// quoting is the way to keep blanks at the ends of a value.
TEST_P(ProfileFileValueTest, TrimsAndTakesOffMatchingQuotes) {
    const ProfileFile file(fileWith("[S]\nK=" + GetParam().written + "\n"));
    EXPECT_EQ(file.readString("S", "K", "default"), GetParam().read);
}

// Only the outer pair is removed, so a quoted 'x' keeps its single quotes. Quotes that differ, or
// a single quote mark alone, are part of the value. The line is split at its first equals sign, so
// a=b survives as a value.
INSTANTIATE_TEST_SUITE_P(Values, ProfileFileValueTest,
                         ::testing::Values(ValueCase{"  C:\\Polls\\  ", "C:\\Polls\\"},
                                           ValueCase{"\"a b\"", "a b"},
                                           ValueCase{" ' padded ' ", " padded "},
                                           ValueCase{"\"'x'\"", "'x'"}, ValueCase{"\"x'", "\"x'"},
                                           ValueCase{"\"", "\""}, ValueCase{"\"\"", ""},
                                           ValueCase{"", ""}, ValueCase{"a=b", "a=b"}));

// The limit counts characters and not bytes: 2047 of ж take 4094 bytes and 2047 of 😀 take 8188.
// Cutting by bytes would return fewer of them and could split one in the middle.
TEST_F(ProfileFileReadTest, TextComesBackWithAtMost2047Characters) {
    const struct {
        std::string character;
        std::size_t count;
        std::size_t expected;
    } cases[] = {{"a", 2047, 2047},
                 {"a", 2048, 2047},
                 {"a", 5000, 2047},
                 {"ж", 3000, 2047},
                 {"😀", 2100, 2047},
                 {"ж", 10, 10},
                 // bytes that form no whole sequence count one each
                 {"\x80", 3000, 2047},
                 {"\xFF", 3000, 2047},
                 {"\xD0", 3000, 2047}};
    for (const auto& c : cases) {
        std::string value;
        for (std::size_t i = 0; i < c.count; ++i) value += c.character;
        const ProfileFile file(fileWith("[S]\nK=" + value + "\n"));
        std::string expected;
        for (std::size_t i = 0; i < c.expected; ++i) expected += c.character;
        EXPECT_EQ(file.readString("S", "K", ""), expected) << c.character << " x " << c.count;
        // A default given by the caller is cut to the same length as a value from the file.
        const std::string longDefault(3000, 'd');
        EXPECT_EQ(file.readString("S", "missing", longDefault).size(), 2047u);
    }
}

// A file before and after one write, compared byte for byte.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileFileEditTest : public ProfileFixture,
                            public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileFileEditTest, ChangesOneLineAndKeepsTheRest) {
    const WriteCase& c = GetParam();
    const std::string path = fileWith(c.before);
    ProfileFile file(path);
    file.writeString(c.section, c.key, c.value);
    EXPECT_EQ(take(path), c.after);
    // Reading the value back shows that any quotes added by the write come off again.
    EXPECT_EQ(file.readString(c.section, c.key, "default"), c.value);
}

// Has what a person adds by hand: comments, blank lines, blanks around an equals sign, and a last
// line without a line end. The last one matters, since a key added there must first end that line.
const std::string kHandEdited =
    "; Quorlen\r\n"
    "\r\n"
    "[Stations]\r\n"
    "0 = 44\r\n"
    "; the second one\r\n"
    "1=244\r\n"
    "\r\n"
    "; settings follow\r\n"
    "[Settings]\r\n"
    "Select=100";

// A new key goes right after the last key of its section, before blank lines, comments or junk
// that follow. New lines take the line end the file uses, or \n in an empty file, and a file whose
// last line was open stays so: Select=100 gains its line end and the new last line has none.
// Values that the reader would trim or unquote are written in double quotes. Where names repeat,
// the first one is changed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileEditTest,
    ::testing::Values(
        WriteCase{"ReplaceKeepsSpacingAndOtherLines", kHandEdited, "Stations", "0", "55",
                  "; Quorlen\r\n\r\n[Stations]\r\n0 = 55\r\n; the second one\r\n1=244\r\n\r\n"
                  "; settings follow\r\n[Settings]\r\nSelect=100"},
        WriteCase{"NewKeyAfterLastKeyOfSection", kHandEdited, "stations", "2", "77",
                  "; Quorlen\r\n\r\n[Stations]\r\n0 = 44\r\n; the second one\r\n1=244\r\n2=77\r\n"
                  "\r\n; settings follow\r\n[Settings]\r\nSelect=100"},
        WriteCase{"NewKeyAfterUnterminatedLastLine", kHandEdited, "Settings", "Station", "244",
                  "; Quorlen\r\n\r\n[Stations]\r\n0 = 44\r\n; the second one\r\n1=244\r\n\r\n"
                  "; settings follow\r\n[Settings]\r\nSelect=100\r\nStation=244"},
        WriteCase{"NewSectionAppended", kHandEdited, "Extra", "K", "v",
                  "; Quorlen\r\n\r\n[Stations]\r\n0 = 44\r\n; the second one\r\n1=244\r\n\r\n"
                  "; settings follow\r\n[Settings]\r\nSelect=100\r\n[Extra]\r\nK=v"},
        WriteCase{"ReplaceUnterminatedLastLine", "[S]\nK=1", "S", "K", "2", "[S]\nK=2"},
        WriteCase{"NewKeyInEmptySection", "[S]\n[T]\nK=1\n", "S", "K", "2", "[S]\nK=2\n[T]\nK=1\n"},
        WriteCase{"NewKeyBeforeTrailingComment", "[S]\nA=1\n\n; T below\n[T]\n", "S", "B", "2",
                  "[S]\nA=1\nB=2\n\n; T below\n[T]\n"},
        WriteCase{"NewKeyAfterLastKeyNotAfterJunk", "[S]\nA=1\njunk\n[T]\n", "S", "B", "2",
                  "[S]\nA=1\nB=2\njunk\n[T]\n"},
        WriteCase{"NewSectionInLfFile", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
        WriteCase{"EmptyFile", "", "Settings", "Station", "44", "[Settings]\nStation=44\n"},
        WriteCase{"BomKept", kBom + "[S]\r\nA=1\r\n", "S", "A", "2", kBom + "[S]\r\nA=2\r\n"},
        WriteCase{"BomOnlyFile", kBom, "S", "A", "2", kBom + "[S]\nA=2\n"},
        WriteCase{"FirstDuplicateReplaced", "[S]\nK=1\nK=2\n", "S", "K", "3", "[S]\nK=3\nK=2\n"},
        WriteCase{"FirstDuplicateSectionWritten", "[S]\nA=1\n[T]\n[s]\nB=1\n", "S", "B", "2",
                  "[S]\nA=1\nB=2\n[T]\n[s]\nB=1\n"},
        WriteCase{"FileSpellingOfNamesKept", "[settings]\nSTATION=1\n", "Settings", "Station", "2",
                  "[settings]\nSTATION=2\n"},
        WriteCase{"EmptyValue", "[S]\nK=1\n", "S", "K", "", "[S]\nK=\n"},
        WriteCase{"PaddedValueQuoted", "[S]\n", "S", "K", " x ", "[S]\nK=\" x \"\n"},
        WriteCase{"QuotedValueQuotedAgain", "[S]\n", "S", "K", "'q'", "[S]\nK=\"'q'\"\n"},
        WriteCase{"Utf8Value", "[S]\n", "S", "DIR", "/home/u/Опросы/",
                  "[S]\nDIR=/home/u/Опросы/\n"},
        WriteCase{"LinesWithLoneCarriageReturnKept", "[S]\nA=1\rB\n", "S", "C", "2",
                  "[S]\nA=1\rB\nC=2\n"}),
    [](const auto& test) { return std::string(test.param.name); });

class ProfileFileWriteTest : public ProfileFixture {};

TEST_F(ProfileFileWriteTest, WritesTheSampleFileFromNothing) {
    const std::string path = pathOf("Quorlen.ini");
    ProfileFile file(path);
    file.writeInteger("Stations", "0", 44);
    file.writeInteger("Stations", "1", 244);
    file.writeInteger("Settings", "Station", 244);
    file.writeInteger("Settings", "Select", 100);
    file.writeString("Settings", "DIR", "C:\\Polls\\");
    // Sections and keys appear in the order in which they were first written.
    EXPECT_EQ(take(path),
              "[Stations]\n0=44\n1=244\n[Settings]\nStation=244\nSelect=100\nDIR=C:\\Polls\\\n");
    // The smallest 32-bit integer, written as a difference because 2147483648 does not fit in an
    // int before the minus sign is applied.
    file.writeInteger("Settings", "Station", -2147483647 - 1);
    EXPECT_EQ(file.readInteger("Settings", "Station", 0), -2147483647 - 1);
}

TEST_F(ProfileFileWriteTest, FirstWriteCreatesTheDirectoryAndLeavesNoTemporaryFile) {
    const std::string path = pathOf("config/quorlen/Quorlen.ini");
    ProfileFile file(path);
    file.writeInteger("Settings", "Select", 100);
    // The second write finds the folder and the file in place, so replacing an existing file is
    // covered as well as creating one.
    file.writeInteger("Settings", "Select", 200);
    EXPECT_EQ(take(path), "[Settings]\nSelect=200\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf("config/quorlen")))
        names.push_back(entry.path().filename().string());
    // A temporary file left over from either write would show up here as a second name.
    EXPECT_EQ(names, Keys{"Quorlen.ini"});
}

TEST_F(ProfileFileWriteTest, AFolderNamedInAnotherEncodingIsWrittenAndReadBack) {
    // "Профиль" in code page 1251: bytes that are not UTF-8.
    const std::string path = pathOf("\xcf\xf0\xee\xf4\xe8\xeb\xfc/Quorlen.ini");
    ProfileFile file(path);
    file.writeInteger("Settings", "Select", 250);
    EXPECT_EQ(take(path), "[Settings]\nSelect=250\n");
    // A new object finds the file by the same bytes. The default of 100 differs from the 250
    // written, so it could not pass for it.
    EXPECT_EQ(ProfileFile(path).readInteger("Settings", "Select", 100), 250);
}

/// The real system calls, each one noted; no temporary file can be made if asked.
class NotingOps : public io::FileOps {
public:
    // With false, openNew fails as it would in a folder that takes no new files.
    explicit NotingOps(bool temporaryFiles = true) : m_temporaryFiles(temporaryFiles) {}
    int openNew(const std::string& path, mode_t mode) override {
        // The step is noted before the call, so an attempt that fails is in the list too.
        m_steps.push_back("openNew");
        if (m_temporaryFiles) return FileOps::openNew(path, mode);
        // The caller learns of a failed open by -1 and errno, so both are set as the system would
        // set them.
        errno = EACCES;
        return -1;
    }
    int openExisting(const std::string& path) override {
        m_steps.push_back("openExisting");
        return FileOps::openExisting(path);
    }
    int sync(int fd) override {
        m_steps.push_back("sync");
        return FileOps::sync(fd);
    }
    int close(int fd) override {
        m_steps.push_back("close");
        return FileOps::close(fd);
    }
    int rename(const std::string& from, const std::string& to) override {
        m_steps.push_back("rename");
        return FileOps::rename(from, to);
    }
    int syncDirectory(const std::string& directory) override {
        m_steps.push_back("syncDirectory");
        return FileOps::syncDirectory(directory);
    }
    // The names of the calls so far, in order. The tests compare the whole list, so an extra or
    // missing call fails them.
    const Keys& steps() const { return m_steps; }

private:
    bool m_temporaryFiles;
    Keys m_steps;
};

TEST_F(ProfileFileWriteTest, AWriteIsRenamedIntoPlaceAndItsFolderSynced) {
    NotingOps ops;
    ProfileFile file(fileWith("[Settings]\nSelect=100\n"), ops);
    file.writeInteger("Settings", "Station", 44);
    EXPECT_EQ(take(file.path()), "[Settings]\nSelect=100\nStation=44\n");
    // The order is what protects the settings. The new contents are synced before the rename, so
    // the file's name does not come to stand for data that is not yet on disk. The folder is
    // synced last, so that the rename itself outlasts a power failure.
    EXPECT_EQ(ops.steps(), (Keys{"openNew", "sync", "close", "rename", "syncDirectory"}));
}

TEST_F(ProfileFileWriteTest, WhereNoTemporaryFileCanBeMadeTheFileIsWrittenInPlace) {
    NotingOps ops(false);
    // The new value is shorter than the old one, so bytes left over from the old contents would
    // show up in the comparison.
    ProfileFile file(fileWith("[Settings]\nDIR=/home/ivan/Опросы/Весна/\nSelect=100\n"), ops);
    struct stat before {};
    ASSERT_EQ(::stat(file.path().c_str(), &before), 0);
    file.writeString("Settings", "DIR", "/tmp/");
    EXPECT_EQ(take(file.path()), "[Settings]\nDIR=/tmp/\nSelect=100\n");
    // The attempt at a temporary file comes first. After it fails the file itself is opened, and
    // no rename or folder sync follows, since no name has changed.
    EXPECT_EQ(ops.steps(), (Keys{"openNew", "openExisting", "sync", "close"}));
    struct stat after {};
    ASSERT_EQ(::stat(file.path().c_str(), &after), 0);
    // The same inode means that the file was written in place and not replaced by another of the
    // same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ProfileFileWriteTest, AWriteWaitsWhileAnotherCopyHoldsTheFile) {
    // What the other copy writes while it holds the lock must survive our write.
    const struct {
        const char* name;
        void (*write)(ProfileFile&);
        std::string result;
    } cases[] = {
        {"station", [](ProfileFile& f) { rememberStation(f, 245); },
         "[Stations]\n0=44\n1=244\n2=245\n"},
        {"setting", [](ProfileFile& f) { f.writeInteger("Settings", "Select", 50); },
         "[Stations]\n0=44\n1=244\n[Settings]\nSelect=50\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same single station, whatever the case before has left.
        const std::string path = fileWith("[Stations]\n0=44\n");
        // The pipe tells the parent when the lock is taken. Without it the parent might write
        // first and the test would pass without any waiting.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            {
                // The inner block ends before _Exit, which runs no destructors: the lock is let go
                // by leaving the scope, after the file is replaced.
                const io::FileLock lock(path);
                const char held = lock.held() ? 'y' : 'n';
                if (::write(ready[1], &held, 1) != 1) std::_Exit(2);
                // Keeps the lock long enough for the parent to reach its own write while the lock
                // is still held.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                io::replaceFile(path, "[Stations]\n0=44\n1=244\n");
            }
            std::_Exit(0);
        }
        char held = 0;
        // Blocks until the child has reported, so the write below begins with the lock in other
        // hands.
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ASSERT_EQ(held, 'y');
        ProfileFile file(path);
        c.write(file);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(ready[0]);
        ::close(ready[1]);
        // Holds the other copy's line and ours, which is possible only if ours was added to the
        // file as that copy left it.
        EXPECT_EQ(take(path), c.result);
    }
}

class ProfileFileRefusalTest : public ProfileFixture {
protected:
    /// The message is the profile functions' own line, then the reason, which holds because.
    void expectRefused(ProfileFile& file, const std::string& section, const std::string& key,
                       const std::string& value, const std::string& because) {
        // A write that goes through is a failure too, and is reported with the section, key and
        // value that got past.
        try {
            file.writeString(section, key, value);
            ADD_FAILURE() << "written: [" << section << "] " << key << "=" << value;
        } catch (const WriteError& error) {
            const std::string message = error.what();
            const std::string first = "Unable to write to " + file.path() + "\n";
            EXPECT_TRUE(message.starts_with(first)) << message;
            // The search starts behind the first line, so a path that happens to contain the text
            // looked for does not count as the reason.
            EXPECT_NE(message.find(because, first.size()), std::string::npos) << message;
        }
    }
};

TEST_F(ProfileFileRefusalTest, PathUnderARegularFile) {
    put(pathOf("plain"), "not a directory");
    ProfileFile file(pathOf("plain/Quorlen.ini"));
    // The folder of the file would have to be created under a name that a regular file already
    // has, so creating it fails.
    expectRefused(
        file, "Settings", "Station", "44",
        "Не удалось создать папку «" + pathOf("plain") + "» (часть пути не является папкой).");
    EXPECT_EQ(take(pathOf("plain")), "not a directory");
}

TEST_F(ProfileFileRefusalTest, PathIsADirectory) {
    std::filesystem::create_directory(pathOf("Quorlen.ini"));
    ProfileFile file(pathOf("Quorlen.ini"));
    // A folder in this place reads as empty settings but cannot be written, and it must still be
    // there afterwards.
    expectRefused(file, "Settings", "Station", "44", "«" + file.path() + "» — папка, а не файл.");
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("Quorlen.ini")));
}

TEST_F(ProfileFileRefusalTest, UnwritableDirectoryKeepsTheOldFile) {
    // /proc refuses new files even to root, and this file refuses to be written in place.
    const std::string path = "/proc/version";
    // The test needs a /proc file system and is skipped on systems without one.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    ProfileFile file(path);
    const std::string before = take(path);
    // The expected text stops at the colon, because the reason after it comes from the system and
    // may differ.
    expectRefused(file, "Settings", "Station", "44", "Не удалось сохранить файл «/proc/version»: ");
    EXPECT_EQ(take(path), before);
}

// Whatever the reader would understand differently has to be refused before the file is touched. A
// line break in a value would start a new line, such as a section header; an equals sign in a key
// would split the line too early; and a key starting with ; or # would be read as a comment.
TEST_F(ProfileFileRefusalTest, NamesAndValuesTheFormatCannotHold) {
    const std::string before = "[S]\nK=1\n";
    ProfileFile file(fileWith(before));
    const std::string lineBreak = "Значение с переводом строки нельзя записать в файл настроек.";
    const std::string name = "Такое имя раздела или ключа нельзя записать в файл настроек.";
    const struct {
        std::string section, key, value, because;
    } cases[] = {{"S", "K", "1\n[T]", lineBreak},
                 {"S", "K", "1\r2", lineBreak},
                 {"S", "K=", "1", name},
                 {"S", "", "1", name},
                 {"S", "  ", "1", name},
                 {"S", ";K", "1", name},
                 {"S", "#K", "1", name},
                 {"S", "[K", "1", name},
                 {"S", "K\nL", "1", name},
                 {"S]", "K", "1", name},
                 {"", "K", "1", name},
                 {"S\n", "K", "1", name}};
    // The cases share one file, so the comparison after the loop shows that none of the refused
    // writes changed it.
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + "=" + c.value);
        expectRefused(file, c.section, c.key, c.value, c.because);
    }
    EXPECT_EQ(take(file.path()), before);
}

/// A file of exactly size bytes: the lines given, then a comment that fills it up.
std::string paddedTo(const std::string& lines, std::uint64_t size) {
    std::string bytes = lines + ";";
    // The semicolon starts a comment, so the filling adds no key and new keys go above it. One
    // byte is kept back for the line end, and the lines given have to be shorter than size, or
    // resize would cut them.
    bytes.resize(static_cast<std::size_t>(size) - 1, 'x');
    return bytes + "\n";
}

TEST_F(ProfileFileRefusalTest, AWriteThatWouldPassTheReadersLimitIsRefused) {
    // One key line more fills the file to the byte; the next would make it one the reader
    // takes for none of ours.
    const std::string full = paddedTo("[S]\nK=1\n", kMaxProfileBytes - 4);
    ProfileFile file(fileWith(full));
    // Adds the line L=2 and its line end, 4 bytes in all, which is exactly the room left by the
    // text above.
    file.writeInteger("S", "L", 2);
    EXPECT_EQ(std::filesystem::file_size(file.path()), kMaxProfileBytes);
    const std::string before = take(file.path());
    expectRefused(file, "S", "M", "3",
                  "Файл настроек стал бы больше 16 МБ, а такой программа уже не прочитала бы.");
    EXPECT_EQ(take(file.path()), before);
    EXPECT_EQ(file.readInteger("S", "L", 0), 2);
    // A file of exactly the maximum size still counts as readable.
    EXPECT_EQ(file.readProblem(), "");
    // A change that does not grow the file still goes through.
    file.writeInteger("S", "K", 7);
    EXPECT_EQ(file.readInteger("S", "K", 0), 7);
}

TEST_F(ProfileFileRefusalTest, AFileOverTheLimitIsReportedAndKeptAsItIs) {
    // One byte over the limit, the smallest file that has to be turned away.
    const std::string bytes = paddedTo("[Settings]\nStation=245\n", kMaxProfileBytes + 1);
    ProfileFile file(fileWith(bytes));
    EXPECT_EQ(file.readProblem(),
              "Файл настроек «" + file.path() +
                  "» больше 16 МБ, и программа его не читает: настройки взяты по умолчанию, и "
                  "изменить их не удастся, пока файл не станет меньше.");
    // The file says 245, but the default comes back, as the problem text tells the user.
    EXPECT_EQ(file.readInteger("Settings", "Station", 44), 44);
    // Writing into a file that reads as empty would replace the user's settings by a single line,
    // so the write is refused too.
    expectRefused(file, "Settings", "Station", "246",
                  "Файл «" + file.path() + "» слишком велик для файла настроек.");
    EXPECT_EQ(take(file.path()), bytes);
}

TEST_F(ProfileFileRefusalTest, OnlyAFileThatCannotBeReadIsAProblem) {
    std::filesystem::create_directory(pathOf("folder.ini"));
    // A missing file, a good one and a folder give no problem text, although two of them leave the
    // program with its defaults.
    for (const std::string& path :
         {pathOf("missing.ini"), fileWith("[Settings]\nStation=245\n"), pathOf("folder.ini")}) {
        EXPECT_EQ(ProfileFile(path).readProblem(), "") << path;
    }
    if (::geteuid() == 0) return;  // root reads a file whatever its mode
    const std::string locked = fileWith("[Settings]\nStation=245\n", "locked.ini");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Mode 0 takes the right to read away even from the owner. The text has to give the reason and
    // say that defaults are in use.
    EXPECT_EQ(
        ProfileFile(locked).readProblem(),
        "Не удалось прочитать файл «" + locked + "» (нет доступа).\nНастройки взяты по умолчанию.");
}

// The tests change environment variables of the whole process, so the old values are kept and put
// back for the tests that follow.
class ConfigurationDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        remember("XDG_CONFIG_HOME", m_xdg);
        remember("HOME", m_home);
    }
    void TearDown() override {
        restore("XDG_CONFIG_HOME", m_xdg);
        restore("HOME", m_home);
    }

private:
    static void remember(const char* name, std::optional<std::string>& slot) {
        // The value is copied, since a later setenv may make the pointer from getenv invalid. A
        // variable that is not set leaves the slot empty, and restore then unsets it again.
        if (const char* value = std::getenv(name)) slot = value;
    }
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> m_xdg;
    std::optional<std::string> m_home;
};

TEST_F(ConfigurationDirectoryTest, BareNameResolvesToTheConfigurationDirectory) {
    // XDG_CONFIG_HOME counts only when it is an absolute path. Relative, empty or unset, it gives
    // way to .config under HOME.
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {{"/srv/xdg", "/srv/xdg/Quorlen.ini"},
                 {"relative/xdg", "/home/ivan/.config/Quorlen.ini"},
                 {"", "/home/ivan/.config/Quorlen.ini"},
                 {std::nullopt, "/home/ivan/.config/Quorlen.ini"}};
    setenv("HOME", "/home/ivan", 1);
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(ProfileFile("Quorlen.ini").path(), c.expected) << c.xdg.value_or("(unset)");
    }
    // A name with a slash is taken as it stands, so ./ is the way to ask for a file in the current
    // folder.
    EXPECT_EQ(ProfileFile("./Quorlen.ini").path(), "./Quorlen.ini");
    EXPECT_EQ(ProfileFile("/etc/quorlen/Quorlen.ini").path(), "/etc/quorlen/Quorlen.ini");
}

}  // namespace
}  // namespace settings
