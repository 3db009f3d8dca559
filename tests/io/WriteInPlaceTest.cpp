/*
 * Covers the fallback in which replaceFile, unable to write a temporary file, changes the existing
 * file in place. Two FileOps subclasses stand between it and the system: one leaves the temporary
 * file without room, records what goes into the real file and can fail a reservation or a write;
 * the other stops before a chosen write so that the process can be killed there. The tests then
 * compare the file's content with what an undisturbed, failed or killed save has to leave.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "io/Error.h"
#include "io/ReplaceFile.h"

namespace io {
namespace {

namespace fs = std::filesystem;

std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the bytes are flushed and the file closed by the end of the
// statement. Truncating keeps an existing file's inode.
void putFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An unchanged number shows that the file was written in place, not replaced by a rename. Zero
// stands for a file that cannot be examined.
ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

/// The real system calls on a disk too full for a second copy: the temporary file takes no
/// byte. What is written in place is noted, with where it went; the reservation, or a write
/// once so many bytes are in place, fails with the error asked for.
class FullDiskOps : public FileOps {
public:
    struct Reservation {
        off_t offset;
        off_t length;
        // Lets whole vectors of reservations be compared in the test.
        bool operator==(const Reservation&) const = default;
    };

    // An errno value, or 0 to pass the reservation on to the real call.
    int reserveError = 0;
    std::optional<std::size_t> failAfter;  // bytes written in place before a write fails

    int openNew(const std::string& path, mode_t mode) override {
        return m_temporary = FileOps::openNew(path, mode);
    }
    int close(int fd) override {
        // The system hands out closed descriptor numbers again. Without this, the file written in
        // place could get the same number and be refused as the temporary one.
        if (fd == m_temporary) m_temporary = -1;
        return FileOps::close(fd);
    }
    int reserve(int fd, off_t offset, off_t length) override {
        // Noted before any failure, so a refused reservation is recorded too.
        reservations.push_back({offset, length});
        if (reserveError != 0) {
            errno = reserveError;
            return -1;
        }
        return FileOps::reserve(fd, offset, length);
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        if (fd == m_temporary) {
            errno = ENOSPC;
            return -1;
        }
        // With failAfter 7, a 20-byte tail is first cut to 7 bytes, "44-00-0", and the next write
        // finds 7 in place and fails. With 0 the first write already fails.
        if (failAfter && written.size() >= *failAfter) {
            errno = ENOSPC;
            return -1;
        }
        // Moving by 0 from the current position only reports it. It has to be asked before the
        // write, which moves it on.
        if (written.empty()) firstOffset = ::lseek(fd, 0, SEEK_CUR);
        // Short writes, so that a failure can come halfway.
        if (failAfter) size = std::min(size, *failAfter - written.size());
        const ssize_t done = FileOps::write(fd, data, size);
        // Counts what really reached the file, which may be less than was asked for.
        if (done > 0) written.append(data, static_cast<std::size_t>(done));
        return done;
    }

    std::vector<Reservation> reservations;
    std::string written;
    off_t firstOffset = -1;

private:
    int m_temporary = -1;
};

class WriteInPlaceTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    testing_support::ScratchDir m_scratch{"quorlen-in-place"};
};

TEST_F(WriteInPlaceTest, OnlyWhatDiffersFromTheOldContentIsWritten) {
    // Writing starts at the first byte that differs and runs to the end. In "changed inside" the
    // first 4 + 5 = 9 bytes agree, so the remaining 8 are written from offset 9, even those that
    // only moved by one. A new content that is a beginning of the old needs no write, only a
    // shorter file.
    const struct {
        const char* name;
        std::string old;
        std::string now;
        off_t from;           // where the first write goes, -1 for no write at all
        std::string written;  // all that is written
    } cases[] = {
        {"grown", "44-00-01\r\n", "44-00-01\r\n44-00-02\r\n", 10, "44-00-02\r\n"},
        {"changed inside", "[S]\nDIR=/a/\nK=1\n", "[S]\nDIR=/bb/\nK=1\n", 9, "bb/\nK=1\n"},
        {"different from the start", "xyz", "abcd", 0, "abcd"},
        {"cut short", "44-00-01\r\n44-00-02\r\n", "44-00-01\r\n", -1, ""},
        {"the same", "44-00-01\r\n", "44-00-01\r\n", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("BlackList.txt");
        putFile(file, c.old);
        const ino_t inode = inodeOf(file);
        FullDiskOps ops;
        replaceFile(file, c.now, ops, WhenNoTemporaryFile::WriteInPlace);
        EXPECT_EQ(fileContent(file), c.now);
        EXPECT_EQ(inodeOf(file), inode);
        EXPECT_EQ(ops.firstOffset, c.from);
        EXPECT_EQ(ops.written, c.written);
        std::vector<FullDiskOps::Reservation> reserved;
        // One reservation is expected, covering exactly the bytes to be written, and none when
        // there is nothing to write.
        if (!c.written.empty()) reserved.push_back({c.from, static_cast<off_t>(c.written.size())});
        EXPECT_EQ(ops.reservations, reserved);
        // Counts the folder's entries: only the saved file may remain, so the temporary file that
        // got no bytes has been removed.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch.path()), {}), 1);
    }
}

TEST_F(WriteInPlaceTest, AFailedAppendLeavesTheOldFileAsItWas) {
    const std::string old = "44-00-01\r\n44-00-02\r\n";
    const std::string now = old + "44-00-03\r\n44-00-04\r\n";
    // The first two fail before any byte is written, "full halfway" after 7 of 20, which must be
    // taken back. A disk that does not support reservations is no reason to fail: the save goes on
    // without one.
    const struct {
        const char* name;
        int reserveError;
        std::optional<std::size_t> failAfter;
        const char* reason;  // nullptr when the save goes through
    } cases[] = {
        {"no room to reserve", ENOSPC, std::nullopt, "нет места на диске"},
        {"quota spent", EDQUOT, std::nullopt, "нет места на диске: исчерпана квота"},
        {"full halfway", 0, 7, "нет места на диске"},
        {"full at once", 0, 0, "нет места на диске"},
        {"no reservation on this disk", EOPNOTSUPP, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("BlackList.txt");
        putFile(file, old);
        FullDiskOps ops;
        ops.reserveError = c.reserveError;
        ops.failAfter = c.failAfter;
        try {
            replaceFile(file, now, ops, WhenNoTemporaryFile::WriteInPlace);
            EXPECT_EQ(c.reason, nullptr) << "saved";
        } catch (const Error& e) {
            // Must end the test here if no failure was expected, because the null reason would
            // otherwise be added to a string below.
            ASSERT_NE(c.reason, nullptr) << e.what();
            EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + file + "»: ошибка записи (" +
                                    c.reason + ").");
        }
        EXPECT_EQ(fileContent(file), c.reason ? old : now);
        EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch.path()), {}), 1);
    }
}

/// Real system calls with no room for a temporary file, whose writes in place go a few bytes
/// at a time; before the write numbered stopAt it tells the test through a pipe and waits to
/// be killed.
class KilledMidwayOps : public FileOps {
public:
    KilledMidwayOps(int tell, int stopAt) : m_tell(tell), m_stopAt(stopAt) {}
    // With no temporary file ever opened, the writes counted below are those to the real file.
    int openNew(const std::string&, mode_t) override {
        errno = ENOSPC;
        return -1;
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        // Counts from 0, so stopAt is also the number of writes already done: 0 stops before the
        // first byte.
        if (m_writes++ == m_stopAt) {
            const char ready = 'k';
            // The global call, since the class's own write would count this one and could stop
            // again.
            if (::write(m_tell, &ready, 1) != 1) std::_Exit(3);
            for (;;) ::pause();
        }
        return FileOps::write(fd, data, std::min<std::size_t>(size, 3));
    }

private:
    int m_tell;
    int m_stopAt;
    int m_writes = 0;
};

TEST_F(WriteInPlaceTest, AKilledAppendLeavesTheOldLinesAndPartOfTheNewNeverZeros) {
    const std::string file = path("BlackList.txt");
    const std::string old = "44-00-01\r\n44-00-02\r\n";
    const std::string tail = "44-00-03\r\n44-00-04\r\n";
    // At three bytes a write, these leave 0, 3 and 12 bytes of the tail. The whole tail would take
    // seven writes, so each stop comes before the end.
    for (const int stopAt : {0, 1, 4}) {
        SCOPED_TRACE(stopAt);
        putFile(file, old);
        int tell[2];
        ASSERT_EQ(::pipe(tell), 0);
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            KilledMidwayOps ops(tell[1], stopAt);
            // No exception may leave the child, or it would carry on as a second copy of the test
            // program.
            try {
                replaceFile(file, old + tail, ops, WhenNoTemporaryFile::WriteInPlace);
            } catch (...) {
                std::_Exit(2);
            }
            // Reached only if the save ended without being stopped. The child then exits by
            // itself, with no byte sent to the parent.
            std::_Exit(1);
        }
        char ready = 0;
        // Waits until the child stands before the chosen write, so the file no longer changes when
        // the kill comes.
        ASSERT_EQ(::read(tell[0], &ready, 1), 1);
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        EXPECT_TRUE(WIFSIGNALED(status));
        ::close(tell[0]);
        ::close(tell[1]);

        const std::string left = fileContent(file);
        // Had reserving space made the file longer, the part not yet written would read as zeros
        // here.
        EXPECT_EQ(left.find('\0'), std::string::npos) << "zeros in the file";
        // For stopAt 4 that is the 20 old bytes and 12 new ones, ending in "44-00-03\r\n44".
        EXPECT_EQ(left, old + tail.substr(0, 3 * static_cast<std::size_t>(stopAt)));
    }
}

}  // namespace
}  // namespace io
