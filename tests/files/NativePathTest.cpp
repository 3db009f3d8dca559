/*
 * Checks that a path survives the way from bytes to QString and back even when it is not valid
 * UTF-8, and that lists can be saved, listed and loaded in folders with such names. encodePath
 * must undo decodePath exactly, while displayPath is for reading only: it puts replacement
 * characters where bytes could not be decoded, and those bytes cannot be recovered from it. The
 * parameterised tests work through decoded paths and compare the outcome with the raw names on
 * disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SampleLists.h"
#include "files/NativePath.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "io/Error.h"
#include "phonelist/PhoneTable.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// "Пробный" in CP1251, as a folder copied from an older machine is often named.
const std::string kCp1251Folder = "\xcf\xf0\xee\xe1\xed\xfb\xe9";

TEST(NativePathTest, EveryPathComesBackByteForByte) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Two of the literals are split before the letter b because a hex escape takes in the hex
    // digits that follow it: \xaf and b written together would be one escape too large for a char.
    const std::vector<Case> cases = {
        {"Ascii", "/home/anna/lists/poll.tel"},
        {"Utf8Cyrillic", "/home/anna/Опросы/май.tel"},
        {"Cp1251Folder", "/mnt/old/" + kCp1251Folder + "/poll.tel"},
        {"Cp1251AndUtf8Mixed", "/Опросы/" + kCp1251Folder + "/май.tel"},
        {"LoneContinuationBytes", "/a\x80\xbf/b"},
        {"TruncatedSequenceAtTheEnd", "/a/\xd0"},
        {"OverlongSlash",
         "/a\xc0\xaf"
         "b"},
        {"EncodedSurrogate",
         "/a\xed\xa0\x80"
         "b"},
        {"AboveU10FFFF", "/a\xf4\x90\x80\x80"},
        // U+10080 is D800 DC80 in UTF-16: its low half must not be taken for byte 0x80.
        {"FourByteCharacterWhoseLowHalfLooksEscaped", "/\xf0\x90\x82\x80/x"},
        {"AllHighBytes", std::string("\x80\x81\xfe\xff", 4)},
        {"Empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodePath(decodePath(c.bytes)), c.bytes);
    }
}

TEST(NativePathTest, ValidUtf8ReadsAsTextAndOtherBytesShowAsReplacements) {
    EXPECT_EQ(decodePath("/Опросы/май.tel"), QStringLiteral("/Опросы/май.tel"));
    EXPECT_EQ(encodePath(QStringLiteral("/Опросы/май.tel")), "/Опросы/май.tel");
    const QString folder = decodePath("/old/" + kCp1251Folder);
    // Each undecodable byte takes one QChar: 5 for "/old/" and 7 for the folder name, 12 in all.
    // displayPath keeps that length and shows the last 7 as U+FFFD.
    EXPECT_EQ(folder.size(), 5 + static_cast<qsizetype>(kCp1251Folder.size()));
    EXPECT_EQ(displayPath(folder), QStringLiteral("/old/") + QString(7, QChar(0xFFFD)));
}

// Folders whose names are CP1251, UTF-8 or both: lists are saved there, listed and loaded.
class ListFolderTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // QTemporaryDir could not remove what it cannot name.
        char pattern[] = "/tmp/quorlen-paths-XXXXXX";
        // mkdtemp writes the name it chose into the array, so m_temp is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_temp = pattern;
        m_folder = m_temp + "/" + GetParam();
        ASSERT_TRUE(fs::create_directory(m_folder));
    }
    void TearDown() override { fs::remove_all(m_temp); }

    std::string m_temp;
    std::string m_folder;
};

TEST_P(ListFolderTest, ListsAreSavedListedAndLoadedThere) {
    const std::string name = kCp1251Folder + ".tel";
    const QString path = decodePath(m_folder + "/" + name);
    phonelist::PhoneTable saved;
    saved.load({test::numbersRow(44, 1234)});
    saveTelFile(path, saved);
    // Looked up by raw bytes through std::filesystem, without decodePath or encodePath, so that a
    // mistake the two share would still show.
    ASSERT_TRUE(fs::is_regular_file(m_folder + "/" + name)) << "written under its real name";

    const QStringList listed = telFilesIn(decodePath(m_folder));
    // This has to be an ASSERT: front() on an empty list is undefined.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(encodePath(listed.front()), name);

    phonelist::PhoneTable loaded;
    // Folder and file name are decoded apart and joined as QStrings; the joined path must still
    // lead to the bytes the list was saved under.
    loadTelFile(decodePath(m_folder + "/") + listed.front(), loaded);
    EXPECT_EQ(loaded.rows(), saved.rows());
}

TEST_P(ListFolderTest, AMissingListIsNamedReadably) {
    try {
        phonelist::PhoneTable table;
        loadTelFile(decodePath(m_folder + "/gone.tel"), table);
        FAIL() << "no error";
    } catch (const io::Error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(displayPath(decodePath(m_folder)))) << e.what();
    }
}

// Test names may hold only ASCII letters, digits and underscores, hence the index instead of the
// folder name.
INSTANTIATE_TEST_SUITE_P(FolderNames, ListFolderTest,
                         ::testing::Values(kCp1251Folder, std::string("Опросы"),
                                           "Опросы " + kCp1251Folder),
                         [](const auto& test) { return "Folder" + std::to_string(test.index); });

}  // namespace
}  // namespace files
