/*
 * Checks where the blacklist is read from and saved to. chooseBlacklistLocation is a plain
 * decision over facts passed in, so every combination that matters is tried in a table without
 * touching the disk. blacklistLocation gathers those facts from the real file system and
 * XDG_DATA_HOME, and is tried in a scratch folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "ScratchDir.h"
#include "phonelist/BlacklistLocation.h"

using namespace phonelist;
namespace fs = std::filesystem;
using testing_support::ScopedEnv;

namespace {

class BlacklistLocationTest : public ::testing::Test {
protected:
    // The file name is joined to the result by plain concatenation below, so the path must end
    // with a slash.
    std::string dir(const std::string& name) const { return m_scratch.dir(name); }

    testing_support::ScratchDir m_scratch{"quorlen-location"};
};

TEST(ChooseBlacklistLocation, BesideAWritableProgramElseInTheDataDirectory) {
    const std::string program = "/opt/quorlen/";
    const std::string data = "/home/u/.local/share/quorlen/";
    const std::string beside = program + "BlackList.txt";
    const std::string kept = data + "BlackList.txt";
    struct Case {
        const char* name;
        bool writable;
        bool dataFileExists;
        bool besideFileExists;
        std::string path;
        std::string readPath;
    };
    // path is where saves go and readPath where the start reads. They differ in one case: a
    // read-only program folder with an old blacklist in it and no data file yet, where the old
    // numbers are read once and then saved to the data directory.
    const std::vector<Case> cases = {
        {"WritableFolder", true, false, false, beside, beside},
        {"WritableFolderIgnoresTheDataDirectory", true, true, true, beside, beside},
        {"ReadOnlyFolder", false, false, false, kept, kept},
        {"ReadOnlyFolderWithTheDataFile", false, true, false, kept, kept},
        // The numbers of a blacklist left beside the program carry over to the data directory.
        {"OldBlacklistBesideAReadOnlyProgram", false, false, true, kept, beside},
        {"DataFileWinsOverTheOldOne", false, true, true, kept, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlacklistLocation location = chooseBlacklistLocation(
            {program, c.writable, data, c.dataFileExists, c.besideFileExists});
        EXPECT_EQ(location.path, c.path);
        EXPECT_EQ(location.readPath, c.readPath);
        EXPECT_EQ(location.besideProgram, c.writable);
    }
}

TEST_F(BlacklistLocationTest, AnInstalledProgramKeepsItsBlacklistInTheDataDirectoryNotYetMade) {
    const ScopedEnv xdg("XDG_DATA_HOME", m_scratch.file("share"));
    // This relies on /usr/bin/ not being writable for the user who runs the test.
    const BlacklistLocation location = blacklistLocation("/usr/bin/");
    EXPECT_FALSE(location.besideProgram);
    EXPECT_EQ(location.path, dir("share/quorlen") + "BlackList.txt");
    EXPECT_EQ(location.readPath, location.path);
    // Finding the location must not create anything: the variable names a folder that did not
    // exist before the call and still does not.
    EXPECT_FALSE(fs::exists(dir("share"))) << "the first save makes the folder";
}

TEST_F(BlacklistLocationTest, AProgramInAWritableFolderKeepsItsBlacklistBesideItself) {
    const ScopedEnv xdg("XDG_DATA_HOME", m_scratch.file("share"));
    // An empty name gives the scratch folder itself, which is writable and so stands for the
    // program's folder.
    const BlacklistLocation location = blacklistLocation(dir(""));
    EXPECT_TRUE(location.besideProgram);
    EXPECT_EQ(location.path, dir("") + "BlackList.txt");
    EXPECT_FALSE(fs::exists(dir("share"))) << "no data directory is made for nothing";
}

}  // namespace
