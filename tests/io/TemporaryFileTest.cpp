/*
 * Checks where a TemporaryFile is made, that it goes away with its object, and what its error says
 * when it cannot be made. The longest test forks a child that holds such a file and reports its
 * name through a pipe; the parent then saves into the same folder twice, before and after killing
 * the child, to see when the leftover is swept.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ScratchDir.h"
#include "io/Error.h"
#include "io/Paths.h"
#include "io/ReplaceFile.h"
#include "io/TemporaryFile.h"

namespace io {
namespace {

namespace fs = std::filesystem;

// Sets access and modification time one hour back. A failed assertion here leaves only this
// helper; the test calling it runs on.
void makeOld(const std::string& path) {
    const std::time_t then = std::time(nullptr) - 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

/// Sets an environment variable for the life of the object.
class EnvironmentValue {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The old value is copied before setenv, which may invalidate what getenv returned.
    EnvironmentValue(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the old value a second time, possibly over a later change.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    // Empty when the variable was not set at all, which differs from being set to "": the
    // destructor then unsets it.
    std::optional<std::string> m_old;
};

class TemporaryFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    testing_support::ScratchDir m_scratch{"quorlen-temporary"};
};

TEST_F(TemporaryFileTest, ItLivesBesideTheSavedFileUnderTheSavesNaming) {
    fs::create_directory(path("real"));
    std::ofstream(path("real/out.xlsx")) << "old";
    fs::create_symlink(path("real/out.xlsx"), path("link.xlsx"));
    // A target that does not exist yet, one that does, and a link, for which the folder is the one
    // the link leads to, not the one it lies in.
    const struct {
        std::string target;
        std::string folder;
    } cases[] = {
        {path("new.xlsx"), m_scratch.path().string()},
        {path("real/out.xlsx"), path("real")},
        {path("link.xlsx"), fs::canonical(path("real")).string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Declared outside the block so the name is still known after the object has gone, when
        // the file must have gone too.
        std::string made;
        {
            const TemporaryFile file(c.target);
            made = file.path();
            EXPECT_EQ(folderOf(made), c.folder);
            EXPECT_EQ(file.directory(), folderOf(made));
            EXPECT_TRUE(isTemporaryFileName(fileNameOf(made))) << made;
            EXPECT_TRUE(fs::is_regular_file(made));
        }
        EXPECT_FALSE(fs::exists(made));
    }
}

TEST_F(TemporaryFileTest, ForADeviceItLivesInTheSystemsTemporaryFolder) {
    fs::create_directory(path("tmp"));
    // Declared before the temporary file and so destroyed after it: the variable keeps its value
    // for the file's whole life.
    const EnvironmentValue tmpdir("TMPDIR", path("tmp"));
    const TemporaryFile file("/dev/null");
    EXPECT_EQ(file.directory(), path("tmp"));
    EXPECT_TRUE(fs::is_regular_file(file.path()));
}

TEST_F(TemporaryFileTest, OneLeftByAKilledExportIsRemovedByTheNextSaveThere) {
    const std::string target = path("out.xlsx");
    int tell[2];
    ASSERT_EQ(::pipe(tell), 0);
    const pid_t exporter = ::fork();
    ASSERT_GE(exporter, 0);
    if (exporter == 0) {
        // The child never leaves this scope normally, so the destructor does not remove the file.
        const TemporaryFile file(target);
        const std::string& name = file.path();
        if (::write(tell[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) {
            // Ends the child without running destructors or the rest of the test program, of which
            // it is a copy.
            std::_Exit(2);
        }
        // pause returns after a handled signal, hence the loop.
        for (;;) ::pause();
    }
    char name[4096];
    const ssize_t length = ::read(tell[0], name, sizeof name);
    ASSERT_GT(length, 0);
    // The name comes without a terminating zero, so its length is taken from the read.
    const std::string leftover(name, static_cast<std::size_t>(length));
    ::close(tell[0]);
    ::close(tell[1]);

    // A long export still under way keeps its file, however old it looks.
    makeOld(leftover);
    // Another target in the same folder: the sweep goes by folder, not by the name being saved.
    replaceFile(path("other.csv"), "x");
    EXPECT_TRUE(fs::exists(leftover));
    // Killed, it leaves the file behind for the next save into the folder.
    ASSERT_EQ(::kill(exporter, SIGKILL), 0);
    // kill does not wait for the process to end. Only after waitpid is the child surely gone,
    // along with the descriptors it held.
    ASSERT_EQ(::waitpid(exporter, nullptr, 0), exporter);
    // Shows that the file outlived its process, so its disappearance below is the work of the
    // save.
    EXPECT_TRUE(fs::exists(leftover));
    replaceFile(path("other.csv"), "y");
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(TemporaryFileTest, OneThatCannotBeMadeNamesTheTarget) {
    // The folder is never created, so making a file in it fails. The message must name the target
    // and not the temporary file.
    const std::string target = path("нет/out.xlsx");
    try {
        const TemporaryFile file(target);
        ADD_FAILURE() << "made " << file.path();
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + target +
                                "»: не удалось создать временный файл (нет такого файла или "
                                "папки).");
    }
}

}  // namespace
}  // namespace io
