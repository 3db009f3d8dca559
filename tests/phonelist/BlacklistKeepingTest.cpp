// The blacklist's keeping from one run to the next: what start-up loads, what the exit saves,
// and the numbers that could not be saved, kept until a later start can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "phonelist/BlacklistKeeping.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder that also holds the user's data folder. The order of the
// members matters: m_dir comes first because the others build on its path, and m_kept comes after
// m_dataHome because keptNumbersPath depends on XDG_DATA_HOME.
class BlacklistKeepingTest : public ::testing::Test {
protected:
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    testing_support::ScratchDir m_dir{"quorlen-keeping"};
    testing_support::ScopedEnv m_dataHome{"XDG_DATA_HOME", m_dir.file("data")};
    const std::string m_file = m_dir.file("BlackList.txt");
    const std::string m_kept = phonelist::keptNumbersPath();
};

TEST_F(BlacklistKeepingTest, NumbersAnExitCouldNotSaveAreKeptAndSavedAtTheNextStart) {
    put(m_file, "44-12-34\r\n");
    phonelist::Blacklist blacklist;
    // The second argument is the path to read and the third the path that later saves go to; an
    // empty result means there is nothing to tell the user.
    EXPECT_EQ(phonelist::loadBlacklistAtStart(blacklist, m_file, m_file), "");
    blacklist.appendText("44-25-34\r\n245-00-01\r\n");
    // The blacklist's place is taken, so the exit cannot save it.
    fs::remove(m_file);
    // A file cannot be renamed over a directory or written into it, so the save fails whatever
    // rights the test runs with.
    fs::create_directory(m_file);
    const std::string message = phonelist::keepBlacklistAtExit(blacklist, m_file);
    EXPECT_NE(message.find("Черный список не сохранен."), std::string::npos) << message;
    EXPECT_NE(message.find("«" + m_kept + "»"), std::string::npos) << message;
    EXPECT_NE(message.find("44-25-34\r\n245-00-01"), std::string::npos) << message;
    EXPECT_EQ(message.find("44-12-34"), std::string::npos) << "only this run's numbers";
    // The kept file holds just the two numbers appended in this run, since 44-12-34 had come from
    // the blacklist itself.
    EXPECT_EQ(contents(m_kept), "44-25-34\r\n245-00-01\r\n");

    fs::remove(m_file);
    put(m_file, "44-12-34\r\n");
    phonelist::Blacklist next;
    EXPECT_EQ(phonelist::loadBlacklistAtStart(next, m_file, m_file), "");
    EXPECT_EQ(contents(m_file), "44-12-34\r\n44-25-34\r\n245-00-01\r\n");
    // Once the start has saved the kept numbers into the blacklist, the file that held them must
    // go, or they would be taken in again at later starts.
    EXPECT_FALSE(fs::exists(m_kept));
}

TEST_F(BlacklistKeepingTest, ABlacklistCarriedOverToANewPlaceIsWrittenThereWhole) {
    const std::string beside = m_dir.file("beside.txt");
    put(beside, "44-12-34\r\n");
    phonelist::Blacklist blacklist;
    EXPECT_EQ(phonelist::loadBlacklistAtStart(blacklist, beside, m_file), "");
    EXPECT_EQ(phonelist::keepBlacklistAtExit(blacklist, m_file), "");
    // This run added no number, yet the whole list is written: as the read path differs from the
    // save path, the lines that were read count as still to be saved.
    EXPECT_EQ(contents(m_file), "44-12-34\r\n");
    EXPECT_EQ(contents(beside), "44-12-34\r\n");
}

TEST_F(BlacklistKeepingTest, ABlacklistThatCouldNotBeReadIsToldOfAndLeftAloneAtExit) {
    fs::create_directory(m_file);
    phonelist::Blacklist blacklist;
    const std::string message = phonelist::loadBlacklistAtStart(blacklist, m_file, m_file);
    EXPECT_NE(message.find("BlackList.txt"), std::string::npos) << message;
    // The failed load is remembered in the blacklist, so the exit skips the save and has nothing
    // to report or to keep.
    EXPECT_EQ(phonelist::keepBlacklistAtExit(blacklist, m_file), "");
    EXPECT_TRUE(fs::is_directory(m_file));
    EXPECT_FALSE(fs::exists(m_kept));
}

TEST_F(BlacklistKeepingTest, ErrorsAreToldInTheWordsTheCallerGives) {
    // The windows tell a fault of the program in words of their own, not in its message.
    const phonelist::ErrorText words = [](const std::exception& error) {
        return std::string("<") + error.what() + ">";
    };
    fs::create_directory(m_file);
    phonelist::Blacklist unread;
    const std::string atStart = phonelist::loadBlacklistAtStart(unread, m_file, m_file, words);
    // front() and back() are undefined on an empty string, so the test stops here if there is no
    // message.
    ASSERT_FALSE(atStart.empty());
    EXPECT_EQ(atStart.front(), '<') << atStart;
    EXPECT_EQ(atStart.back(), '>') << atStart;

    phonelist::Blacklist blacklist;
    blacklist.appendText("44-25-34\r\n");
    // m_file is still a directory, but this blacklist never tried to load it, so the exit does
    // attempt the save and fails. The caller's words must stand between the heading and the list
    // of new numbers.
    const std::string atExit = phonelist::keepBlacklistAtExit(blacklist, m_file, words);
    EXPECT_NE(atExit.find("Черный список не сохранен.\n<"), std::string::npos) << atExit;
    EXPECT_NE(atExit.find(">\nНовые номера"), std::string::npos) << atExit;
}

}  // namespace
