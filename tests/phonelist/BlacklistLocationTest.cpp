#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "phonelist/BlacklistLocation.h"

using namespace phonelist;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class BlacklistLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorlen-location-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir);
    }
    std::string dir(const std::string& name) const { return (m_dir / name).string() + "/"; }

    fs::path m_dir;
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

TEST_F(BlacklistLocationTest, AnInstalledProgramGetsItsDataDirectoryMadeForItsUserAlone) {
    const ScopedEnv xdg("XDG_DATA_HOME", (m_dir / "share").string());
    const BlacklistLocation location = blacklistLocation("/usr/bin/");
    EXPECT_FALSE(location.besideProgram);
    EXPECT_EQ(location.path, dir("share/quorlen") + "BlackList.txt");
    EXPECT_EQ(location.readPath, location.path);
    ASSERT_TRUE(fs::is_directory(dir("share/quorlen")));
    EXPECT_EQ(fs::status(dir("share/quorlen")).permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(BlacklistLocationTest, AProgramInAWritableFolderKeepsItsBlacklistBesideItself) {
    const ScopedEnv xdg("XDG_DATA_HOME", (m_dir / "share").string());
    const BlacklistLocation location = blacklistLocation(dir(""));
    EXPECT_TRUE(location.besideProgram);
    EXPECT_EQ(location.path, dir("") + "BlackList.txt");
    EXPECT_FALSE(fs::exists(dir("share"))) << "no data directory is made for nothing";
}

}  // namespace
