/*
 * Saves, lists and loads phone lists in temporary folders whose names need not be valid UTF-8,
 * once for each folder name given at the bottom. Paths travel as raw bytes, so a list must
 * reappear under exactly the bytes it was saved with. Error messages instead carry the readable
 * form of a path, which the last two tests compare with io::displayPath.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SampleLists.h"
#include "base/Utf8.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "io/Error.h"
#include "io/Paths.h"
#include "phonelist/PhoneTable.h"

namespace files {
namespace {

namespace fs = std::filesystem;

// "Пробный" in CP1251, as a folder copied from an older machine is often named.
const std::string kCp1251Folder = "\xcf\xf0\xee\xe1\xed\xfb\xe9";

// Folders whose names are CP1251, UTF-8 or both: lists are saved there, listed and loaded.
class ListFolderTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // QTemporaryDir could not remove what it cannot name.
        char pattern[] = "/tmp/quorlen-paths-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and m_temp
        // can be taken from it only after the call.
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
    phonelist::PhoneTable saved;
    saved.load({test::numbersRow(44, 1234)});
    saveTelFile(io::pathInFolder(m_folder, name), saved);
    ASSERT_TRUE(fs::is_regular_file(m_folder + "/" + name)) << "written under its real name";

    const std::vector<std::string> listed = telFilesIn(m_folder);
    EXPECT_EQ(listed, std::vector<std::string>{name});

    phonelist::PhoneTable loaded;
    // The EXPECT_EQ above does not stop the test; at(0) throws instead of reading past the end
    // when nothing was listed.
    loadTelFile(io::pathInFolder(m_folder, listed.at(0)), loaded);
    EXPECT_EQ(loaded.rows(), saved.rows());
}

TEST_P(ListFolderTest, AMissingListIsNamedReadably) {
    const std::string shownFolder = io::displayPath(m_folder);
    EXPECT_TRUE(base::isValidUtf8(shownFolder));
    try {
        phonelist::PhoneTable table;
        loadTelFile(m_folder + "/gone.tel", table);
        FAIL() << "no error";
    } catch (const io::Error& e) {
        // As the windows read the message.
        EXPECT_NE(base::validUtf8(e.what()).find(shownFolder), std::string::npos) << e.what();
    }
}

TEST_P(ListFolderTest, AListThatIsNoListIsNamedReadably) {
    const std::string path = m_folder + "/" + kCp1251Folder + ".tel";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    ASSERT_TRUE(std::ofstream(path) << "not a list");
    try {
        phonelist::PhoneTable table;
        loadTelFile(path, table);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл «" + io::displayPath(path) + "» не является списком телефонов.");
    }
}

// GoogleTest takes only ASCII letters, digits and underscores in these names, so the index stands
// in for the folder name: Folder0 to Folder2.
INSTANTIATE_TEST_SUITE_P(FolderNames, ListFolderTest,
                         ::testing::Values(kCp1251Folder, std::string("Опросы"),
                                           "Опросы " + kCp1251Folder),
                         [](const auto& test) { return "Folder" + std::to_string(test.index); });

}  // namespace
}  // namespace files
