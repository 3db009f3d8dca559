/*
 * Checks where data and configuration folders are placed and which folders are accepted for
 * keeping files. The placement tests change HOME and the XDG variables through ScopedEnv and
 * compare the paths that come back. The folder tests use the fixture's scratch directory beside
 * real system paths.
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
#include "io/Places.h"

namespace io {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

class PlacesTest : public ::testing::Test {
protected:
    std::string dir(const std::string& name) const { return m_scratch.dir(name); }

    testing_support::ScratchDir m_scratch{"quorlen-places"};
};

TEST(Places, DataAndConfigurationFollowTheXdgVariablesElseHome) {
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::string data;
        std::string configuration;
    };
    // Data gets "quorlen/" added, while configuration returns the variable's value untouched, so
    // "/srv/data/" keeps its slash there. The relative "data" is passed over and both fall back to
    // folders under HOME.
    const std::vector<Case> cases = {
        {"XdgSet", "/srv/data", "/srv/data/quorlen/", "/srv/data"},
        {"XdgWithSeparator", "/srv/data/", "/srv/data/quorlen/", "/srv/data/"},
        {"RelativeXdgIsIgnored", "data", "/home/anna/.local/share/quorlen/", "/home/anna/.config"},
        {"EmptyXdg", "", "/home/anna/.local/share/quorlen/", "/home/anna/.config"},
        {"NoXdg", std::nullopt, "/home/anna/.local/share/quorlen/", "/home/anna/.config"},
    };
    const ScopedEnv home("HOME", "/home/anna");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables take the same value, so one row checks both functions.
        const ScopedEnv data("XDG_DATA_HOME", c.xdg);
        const ScopedEnv configuration("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(dataDirectory(), c.data);
        EXPECT_EQ(configurationDirectory(), c.configuration);
    }
}

TEST(Places, ARelativeHomeGivesWayToTheAccountsHome) {
    const ScopedEnv home("HOME", "relative");
    const std::string account = homeDirectory();
    // The account's home differs between machines, so the test asks for an absolute path or none.
    // The emptiness check comes first because front() needs a character.
    EXPECT_TRUE(account.empty() || account.front() == '/') << account;
}

TEST(Places, TheExecutableDirectoryEndsInASeparator) {
    const std::string directory = executableDirectory();
    // Stops here on an empty string, on which back() would be undefined.
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_TRUE(fs::is_directory(directory));
}

TEST_F(PlacesTest, FilesAreKeptOnlyInFoldersTheUserMayWriteOutsideTheSystemOnes) {
    EXPECT_TRUE(canKeepFilesIn(dir("")));
    EXPECT_FALSE(canKeepFilesIn(dir("missing")));
    // Root may write to /usr/bin, but an installed program keeps no data there.
    for (const char* system :
         {"/usr/bin/", "/usr/bin", "/bin/", "/usr/local/bin/", "/usr/share/", "/usr/"}) {
        EXPECT_FALSE(canKeepFilesIn(system)) << system;
    }
}

TEST_F(PlacesTest, AReadOnlyFolderIsNotWritable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders";
    fs::create_directory(dir("read-only"));
    // Mode 0500 replaces the old permissions: the folder can still be listed and entered, so the
    // lack of write permission is what the refusal rests on.
    fs::permissions(dir("read-only"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(canKeepFilesIn(dir("read-only")));
}

}  // namespace
}  // namespace io
