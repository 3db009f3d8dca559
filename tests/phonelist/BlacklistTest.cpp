#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "phonelist/AtomicFile.h"
#include "phonelist/Blacklist.h"
#include "phonelist/Error.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;
namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorlen-blacklist-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) { return readWholeFile(path); }

    fs::path m_dir;
};

using BlacklistFile = TempDir;

Row slots(std::initializer_list<std::pair<const char*, int>> values) {
    Row row{};
    int slot = 1;
    for (const auto& [number, mark] : values) {
        row[telField(slot)] = std::string(number);
        if (mark != 0) row[markField(slot)] = std::int32_t{mark};
        ++slot;
    }
    return row;
}

}  // namespace

TEST(Blacklist, TextViewEndsEveryLineWithCrLf) {
    Blacklist list;
    EXPECT_EQ(list.text(), "");
    list.setLines({"44-25-34", "", "x"});
    EXPECT_EQ(list.text(), "44-25-34\r\n\r\nx\r\n");
}

TEST(Blacklist, SplitLinesAcceptsEveryLineEnd) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(Blacklist, AppendedTextBecomesFurtherLines) {
    Blacklist list;
    list.setLines({"44-00-01"});
    list.appendText("44-25-34\r\n44-99-98\r\n");
    list.appendText("");
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"44-00-01", "44-25-34", "44-99-98"}));
}

TEST_F(BlacklistFile, LoadReplacesLinesAndAMissingFileKeepsThem) {
    Blacklist list;
    list.setLines({"old"});
    list.load(path("BlackList.txt"));
    EXPECT_EQ(list.lines(), std::vector<std::string>{"old"});
    EXPECT_FALSE(list.loadFailed());

    write(path("BlackList.txt"), "44-12-34\r\n244-00-01\nПримечание\r\n");
    list.load(path("BlackList.txt"));
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"44-12-34", "244-00-01", "Примечание"}));
}

TEST_F(BlacklistFile, LoadedTextEndsEveryLineWithCrLf) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\rb\r\n", "a\r\n\r\nb\r\n"},
        {"a\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"\r\n", "\r\n"},
    };
    for (const Case& c : cases) {
        write(path("BlackList.txt"), c.bytes);
        Blacklist list;
        list.load(path("BlackList.txt"));
        EXPECT_EQ(list.text(), c.text) << c.bytes;
    }
}

TEST_F(BlacklistFile, UnreadableFileIsReportedAndRemembered) {
    fs::create_directory(path("BlackList.txt"));  // exists, cannot be read as a file
    Blacklist list;
    try {
        list.load(path("BlackList.txt"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path("BlackList.txt")), std::string::npos);
    }
    EXPECT_TRUE(list.loadFailed());
}

TEST_F(BlacklistFile, SaveWritesCrLfAndAnEmptyListGivesAnEmptyFile) {
    Blacklist list;
    list.save(path("BlackList.txt"));
    EXPECT_TRUE(fs::exists(path("BlackList.txt")));
    EXPECT_EQ(read(path("BlackList.txt")), "");

    list.setLines({"44-25-34", "Ж"});
    list.save(path("BlackList.txt"));
    EXPECT_EQ(read(path("BlackList.txt")), "44-25-34\r\nЖ\r\n");

    Blacklist again;
    again.load(path("BlackList.txt"));
    EXPECT_EQ(again.lines(), list.lines());
    EXPECT_EQ(fs::directory_iterator(m_dir) == fs::directory_iterator(), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(BlacklistFile, FailedSaveNamesThePathAndKeepsTheOldFile) {
    write(path("BlackList.txt"), "44-00-01\r\n");
    Blacklist list;
    list.setLines({"new"});
    const std::string impossible = path("BlackList.txt") + "/inner.txt";
    try {
        list.save(impossible);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(impossible), std::string::npos);
    }
    EXPECT_EQ(read(path("BlackList.txt")), "44-00-01\r\n");

    // Replacing a directory by a file fails at the rename; the temporary file goes too.
    fs::create_directory(path("dir.txt"));
    EXPECT_THROW(list.save(path("dir.txt")), Error);
    EXPECT_TRUE(fs::is_directory(path("dir.txt")));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(BlacklistFile, SaveKeepsThePermissionsOfTheFile) {
    write(path("BlackList.txt"), "");
    ::chmod(path("BlackList.txt").c_str(), 0600);
    Blacklist list;
    list.save(path("BlackList.txt"));
    struct stat info {};
    ::stat(path("BlackList.txt").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(Harvest, OffersCode99NumbersNotYetListedInRowAndSlotOrder) {
    PhoneTable table;
    table.load({
        slots({{"44-00-01", 99}, {"44-00-02", 1}, {"44-00-03", 99}}),
        slots({{"44-00-04", 0}, {"44-12-34", 99}, {"44-00-05", 99}}),
        slots({{"44-00-06", 98}, {"44-00-07", 99}}),
    });
    const std::string offered = harvestNotExisting(table, "144-12-34\r\n44-00-07\r\n");
    EXPECT_EQ(offered, "44-00-01\r\n44-00-03\r\n44-00-05\r\n");
}

TEST(Harvest, NothingToOfferAndObserversStayQuiet) {
    struct Counter : TableObserver {
        int events = 0;
        void rowsReset() override { ++events; }
    } counter;
    PhoneTable table;
    table.load({slots({{"44-00-01", 1}, {"44-00-02", 0}})});
    table.addObserver(&counter);
    EXPECT_EQ(harvestNotExisting(table, ""), "");
    EXPECT_EQ(counter.events, 0);
    EXPECT_FALSE(table.controlsDisabled());
}

TEST(Harvest, AnEmptyNumberMarked99IsNotOffered) {
    PhoneTable table;
    Row row{};
    row[markField(1)] = std::int32_t{99};
    table.load({row});
    EXPECT_EQ(harvestNotExisting(table, ""), "");
}

TEST(ExecutableDirectory, EndsInASeparator) {
    const std::string dir = executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::is_directory(dir));
}
