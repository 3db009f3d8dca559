/*
 * Checks that saving replaces a file whole or leaves it as it was, and that temporary files do not
 * pile up. The system calls of a save go through FileOps, whose virtual methods the subclasses
 * here override to fail, stutter or interfere at a chosen moment. The tests then look at the
 * folder itself: contents, names, permissions, owner and open descriptors. Saves follow the order
 * create a temporary file, write, sync, close, rename, so a fault can be placed at each stage.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "io/Error.h"
#include "io/ReplaceFile.h"

namespace io {
namespace {

namespace fs = std::filesystem;

// Names the call that FailingOps breaks. LaterWrite differs from FirstWrite in that some bytes
// have already reached the temporary file.
enum class Step { None, Open, FirstWrite, LaterWrite, Sync, Close, Rename };

/// The real system calls, except that one step fails with the given error.
class FailingOps : public FileOps {
public:
    FailingOps(Step step, int error) : m_step(step), m_error(error) {}

    // Tells whether the chosen step was reached, so a test cannot pass on a save that stopped for
    // another reason.
    bool failed() const { return m_failed; }

    int openNew(const std::string& path, mode_t mode) override {
        if (m_step == Step::Open) return fail();
        return FileOps::openNew(path, mode);
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        // Counts calls, not bytes, because the two write steps are told apart by the call's
        // number.
        ++m_writes;
        if (m_step == Step::FirstWrite && m_writes == 1) return fail();
        if (m_step == Step::LaterWrite) {
            // A short write first leaves part of the list in the temporary file.
            if (m_writes == 1) return FileOps::write(fd, data, std::min<std::size_t>(size, 7));
            // The first call took at most 7 bytes, so a longer list has to come back for this
            // second call and meets the error.
            if (m_writes == 2) return fail();
        }
        return FileOps::write(fd, data, size);
    }
    int sync(int fd) override {
        if (m_step == Step::Sync) return fail();
        return FileOps::sync(fd);
    }
    int close(int fd) override {
        // As on Linux, a failed close has released the descriptor anyway.
        const int result = FileOps::close(fd);
        if (m_step == Step::Close) return fail();
        return result;
    }
    int rename(const std::string& from, const std::string& to) override {
        if (m_step == Step::Rename) return fail();
        return FileOps::rename(from, to);
    }

private:
    // Imitates a failed system call: errno carries the reason and the result is -1. With ENOSPC
    // the save's message ends in "нет места на диске".
    int fail() {
        m_failed = true;
        errno = m_error;
        return -1;
    }

    Step m_step;
    int m_error;
    int m_writes = 0;
    bool m_failed = false;
};

/// Ops whose writes are cut short and interrupted, as a slow or signalled system does.
class StutteringOps : public FileOps {
public:
    ssize_t write(int fd, const char* data, std::size_t size) override {
        // Calls 3, 6, 9 and so on fail with EINTR, and the others take at most 5 bytes. A caller
        // has to advance by the count returned and repeat an interrupted call.
        if (++m_writes % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return FileOps::write(fd, data, std::min<std::size_t>(size, 5));
    }

private:
    int m_writes = 0;
};

std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Keeps a missing file distinct from an empty one, which would give an empty string.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int openDescriptors() {
    // The iterator's own descriptor on /proc/self/fd is counted too, but equally in every call, so
    // two counts can be compared.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

class ReplaceFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }

    /// The names in the folder, hidden ones too, in order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_scratch.path())) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    using Names = std::vector<std::string>;
    testing_support::ScratchDir m_scratch{"quorlen-io"};
};

TEST_F(ReplaceFileTest, AFailedStepLeavesTheOldFileAsItWas) {
    struct Case {
        Step step;
        const char* what;
    };
    const Case cases[] = {
        {Step::Open, "не удалось создать временный файл"},
        {Step::FirstWrite, "ошибка записи"},
        {Step::LaterWrite, "ошибка записи"},
        {Step::Sync, "ошибка записи на диск"},
        {Step::Close, "ошибка записи на диск"},
        {Step::Rename, "не удалось переименовать временный файл"},
    };
    const std::string old = "the list as it was saved before";
    // Far longer than the 7 bytes of a short write, so LaterWrite is sure to need its second call.
    const std::string bytes(100'000, 'n');
    for (const bool oldFileExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step)
                                            << (oldFileExists ? " over a file" : " new file"));
            const std::string file = path("опрос.tel");
            // Clears what the previous case left; removing a missing file is not an error.
            fs::remove(file);
            if (oldFileExists) std::ofstream(file, std::ios::binary) << old;
            // Taken before the save, so a descriptor left open on the failure path shows as a
            // difference below.
            const int descriptors = openDescriptors();
            FailingOps ops(c.step, ENOSPC);
            try {
                replaceFile(file, bytes, ops);
                ADD_FAILURE() << "saved";
            } catch (const Error& e) {
                EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + file + "»: " + c.what +
                                        " (нет места на диске).");
            }
            EXPECT_TRUE(ops.failed());
            EXPECT_EQ(fileContent(file), oldFileExists ? old : "<missing>");
            // The listing includes hidden names, so a leftover temporary file would show up here.
            EXPECT_EQ(entries(), oldFileExists ? Names{"опрос.tel"} : Names{});
            EXPECT_EQ(openDescriptors(), descriptors);
        }
    }
}

TEST_F(ReplaceFileTest, ShortAndInterruptedWritesAreCompleted) {
    const std::string file = path("poll.tel");
    std::string bytes;
    // 10 numbers of one digit, 90 of two and 900 of three, each with a line feed, make 20 + 270 +
    // 3600 = 3890 bytes. At 5 bytes a call that takes at least 778 successful writes, with
    // interruptions among them. Differing lines expose a piece lost, repeated or out of place.
    for (int i = 0; i < 1000; ++i) bytes += std::to_string(i) + '\n';
    StutteringOps ops;
    replaceFile(file, bytes, ops);
    EXPECT_EQ(fileContent(file), bytes);
    EXPECT_EQ(entries(), Names{"poll.tel"});
}

TEST_F(ReplaceFileTest, ReplacedFileKeepsItsPermissions) {
    const std::string file = path("poll.tel");
    replaceFile(file, "old");
    // With the mask set below, creating a file with mode 0660 would give 0640, so the group's
    // write bit survives only if the save restores it explicitly.
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    // Group write is what the usual umask takes away from a new file.
    const mode_t mask = ::umask(022);
    replaceFile(file, "new");
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(fileContent(file), "new");
}

TEST_F(ReplaceFileTest, SavingThroughALinkReplacesItsTarget) {
    const std::string target = path("target.tel");
    const std::string link = path("link.tel");
    replaceFile(target, "old");
    fs::create_symlink(target, link);
    replaceFile(link, "new");
    // Renaming onto the link's own path would put a plain file in its place, so the save has to
    // resolve the link first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileContent(target), "new");
}

TEST_F(ReplaceFileTest, PlacesThatCannotHoldTheFileAreReported) {
    const std::string folder = path("poll.tel");
    fs::create_directory(folder);
    const std::string inMissingFolder = path("gone/poll.tel");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder, "Не удалось сохранить файл «" + folder + "»: на его месте папка."},
        {inMissingFolder, "Не удалось сохранить файл «" + inMissingFolder +
                              "»: не удалось создать временный файл (нет такого файла или папки)."},
    };
    for (const Case& c : cases) {
        try {
            replaceFile(c.path, "new");
            ADD_FAILURE() << "saved to " << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST_F(ReplaceFileTest, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const std::string file = path("shared.tel");
    replaceFile(file, "old");
    // These ids differ from root's, so a new file would not have them unless the save sets them.
    ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
    replaceFile(file, "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(fileContent(file), "new");
}

// Sets both access and modification time the given number of seconds back. It returns void because
// the ASSERT macros need that.
void setAge(const std::string& path, std::time_t seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(ReplaceFileTest, TemporaryFilesOfKilledSavesAreRemovedBeforeTheNextSave) {
    // A file goes when its name fits the pattern, it is old enough and nobody holds a lock on it;
    // the kept rows each break one of these. The ages put the cut-off somewhere between 10 and 120
    // seconds.
    const struct {
        const char* name;
        std::time_t age;
        bool locked;
        bool removed;
    } cases[] = {
        {".quorlen-save-0badf00d.tmp", 120, false, true},
        {".quorlen-save-00000001.tmp", 10, false, false},   // may still be written
        {".quorlen-save-00000002.tmp", 120, true, false},   // a slow save holds it
        {".quorlen-save-00000003.tel", 120, false, false},  // not one of ours
        {"notes.tmp", 120, false, false},
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        const std::string name = path(c.name);
        // This save may clear the folder too, so a file has to be aged and locked within its own
        // turn, before the next save runs.
        replaceFile(name, std::string(1000, 'x'));
        setAge(name, c.age);
        if (c.locked) {
            locks.push_back(::open(name.c_str(), O_RDONLY));
            // flock locks belong to the open file, not the process, so this one also stands in the
            // way of a save in the same program.
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
    replaceFile(path("poll.tel"), "list");
    const Names left = entries();
    const auto isLeft = [&left](const std::string& name) {
        return std::find(left.begin(), left.end(), name) != left.end();
    };
    for (const auto& c : cases) EXPECT_EQ(isLeft(c.name), !c.removed) << c.name;
    EXPECT_TRUE(isLeft("poll.tel"));
    // Closing releases the locks, so it waits until the checks are done.
    for (const int fd : locks) ::close(fd);
}

/// Ops that, just before the rename, make the save's temporary file look abandoned and clear
/// the folder as another copy's save would.
class LateCleaningOps : public FileOps {
public:
    explicit LateCleaningOps(std::string directory) : m_directory(std::move(directory)) {}
    int rename(const std::string& from, const std::string& to) override {
        // An hour is well past the cut-off, so age alone would condemn the file; it has to be
        // spared because the save still holds it. Were it removed, the rename below would find no
        // source and the save would fail.
        setAge(from, 3600);
        removeAbandonedTemporaryFiles(m_directory);
        return FileOps::rename(from, to);
    }

private:
    std::string m_directory;
};

TEST_F(ReplaceFileTest, ASaveStillUnderWayIsNotTakenForAbandoned) {
    const std::string file = path("poll.tel");
    // The scratch folder is also where the list is saved, so the clearing meets this save's own
    // temporary file.
    LateCleaningOps ops(m_scratch.path().string());
    replaceFile(file, "list", ops);
    EXPECT_EQ(fileContent(file), "list");
    EXPECT_EQ(entries(), Names{"poll.tel"});
}

}  // namespace
}  // namespace io
