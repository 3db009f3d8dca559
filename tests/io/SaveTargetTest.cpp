/*
 * Saves through replaceFile to targets that are not plain files: a device, pipes, a socket, a
 * folder, and links that lead to such things, nowhere, in a circle or to files with restrictive
 * modes. A save that must go through is checked by the bytes that arrive, a refused one by its
 * exact message, and the scratch folder's listing shows whether anything was left behind or
 * replaced. Where a pipe is the target, its reading end is open before the save begins, and the
 * bytes are collected only after the test's own writing end is closed. Most tests repeat under
 * both modes, so the outcome is shown not to depend on the fallback.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "io/Error.h"
#include "io/ReplaceFile.h"

namespace io {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr WhenNoTemporaryFile kModes[] = {WhenNoTemporaryFile::Fail,
                                          WhenNoTemporaryFile::WriteInPlace};

/// Ends the test program, and with it the test, should a save wait instead of refusing.
class HangGuard {
public:
    // There is one alarm per process, so guards must not overlap: a second would reset the ten
    // seconds and its destructor would cancel the first. The default action of SIGALRM ends the
    // process.
    HangGuard() { ::alarm(10); }
    ~HangGuard() { ::alarm(0); }
};

// The marker for a file that cannot be opened keeps it apart from an empty one, which gives "".
std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Everything that comes out of a pipe's reading end until no writer is left, read on a
/// thread of its own as another program would.
class PipeReader {
public:
    // Takes over the descriptor: the thread closes it when the reading ends. The thread keeps a
    // pointer to this object, which can be neither copied nor moved because of its std::thread
    // member.
    explicit PipeReader(int fd)
        : m_thread([this, fd] {
              char buffer[4096];
              ssize_t got = 0;
              // Zero means the last writer has closed, -1 an error, and either ends the loop. A
              // descriptor of -1 therefore gives empty bytes, not a wait.
              while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                  m_bytes.append(buffer, static_cast<std::size_t>(got));
              }
              ::close(fd);
          }) {}
    // Destroying a thread that is still joinable would terminate the program. The join returns
    // only once every writing end is closed, so the owner has to see to that first.
    ~PipeReader() {
        if (m_thread.joinable()) m_thread.join();
    }
    // May be called once, since joining a second time throws. The join comes first because the
    // thread appends to m_bytes until it ends.
    std::string bytes() {
        m_thread.join();
        return m_bytes;
    }

private:
    // Declared before the thread, so that it exists by the time the thread starts appending.
    std::string m_bytes;
    std::thread m_thread;
};

/// A program reading a named pipe, which opened it before the save did.
class FifoReader {
public:
    explicit FifoReader(const std::string& fifo) {
        // Without O_NONBLOCK this open would wait for a writer. It has to come before the holder's
        // open, which fails when the pipe has no reader.
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Back to blocking reads: otherwise an empty pipe would give EAGAIN and end the reader's
        // loop too early.
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // A writer of its own, there before the reading starts, keeps the reader from meeting
        // the pipe's end before the save has opened it.
        m_holder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_reader.emplace(fd);
    }
    ~FifoReader() {
        // Runs before m_reader is destroyed and joins its thread. With the holder still open, that
        // join would never return.
        if (m_holder >= 0) ::close(m_holder);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    /// What came through once the save is done.
    std::string bytes() {
        ::close(m_holder);
        // Keeps the destructor from closing the same number again, which may by then belong to
        // another open file.
        m_holder = -1;
        return m_reader->bytes();
    }

private:
    // Optional because the reading must start in the constructor's body, after both ends are open.
    std::optional<PipeReader> m_reader;
    int m_holder = -1;
};

std::string payload() {
    // Larger than a pipe holds, so the save has to wait for the reader.
    std::string bytes;
    // The lines are numbered, so a lost, repeated or misplaced piece shows in a comparison.
    // Numbers of one to four digits make 60 + 630 + 7200 + 81000 = 88890 bytes, and 21111 lines of
    // ten bytes bring it to exactly 300000, ending with 44-31110.
    for (int i = 0; bytes.size() < 300'000; ++i) bytes += "44-" + std::to_string(i) + "\r\n";
    return bytes;
}

class SaveTargetTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_scratch.file(name); }
    // Sorted because a directory is listed in no particular order. Links are listed by their own
    // names, dangling ones too.
    Names entries() const {
        Names names;
        for (const auto& entry : fs::directory_iterator(m_scratch.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The message must name the target as the caller gave it, even when that is a link. An
    // exception of another type is not caught here and fails the test.
    void expectRefused(const std::string& target, WhenNoTemporaryFile mode,
                       const std::string& why) {
        try {
            replaceFile(target, "new", systemFileOps(), mode);
            ADD_FAILURE() << "saved to " << target;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + target + "»: " + why);
        }
    }

    testing_support::ScratchDir m_scratch{"quorlen-target"};
};

TEST_F(SaveTargetTest, ADeviceIsWrittenInPlaceAndStaysADevice) {
    const std::string link = path("null.csv");
    fs::create_symlink("/dev/null", link);
    for (const WhenNoTemporaryFile mode : kModes) {
        for (const std::string& target : {std::string("/dev/null"), link}) {
            SCOPED_TRACE(target);
            replaceFile(target, payload(), systemFileOps(), mode);
            struct stat info {};
            // Looks at the device itself, since a save that renamed a new file over it would leave
            // a regular file there.
            ASSERT_EQ(::stat("/dev/null", &info), 0);
            EXPECT_TRUE(S_ISCHR(info.st_mode));
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    EXPECT_EQ(entries(), Names{"null.csv"});
}

TEST_F(SaveTargetTest, APipeGetsTheBytesAndStaysAPipe) {
    const HangGuard guard;
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLink = path("fifo-link.csv");
    fs::create_symlink(fifo, fifoLink);
    const std::string bytes = payload();
    for (const WhenNoTemporaryFile mode : kModes) {
        for (const std::string& target : {fifo, fifoLink}) {
            SCOPED_TRACE(target);
            // Made anew for each save, because its bytes can be collected only once.
            FifoReader reader(fifo);
            replaceFile(target, bytes, systemFileOps(), mode);
            // The holder is closed here, so the reading ends only if the save has closed its own
            // descriptor as well. If it has not, the guard ends the wait.
            EXPECT_EQ(reader.bytes(), bytes);
        }
        // As /dev/stdout is when the output goes down a pipe: a link to the pipe's end.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string stdoutLink = path("stdout.csv");
        // On Linux, opening this link opens the pipe behind the descriptor, so the save gets a
        // writing end of its own.
        fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), stdoutLink);
        // Must be running before the save: the payload does not fit into the pipe, and the save
        // would wait forever for room.
        PipeReader reader(ends[0]);
        replaceFile(stdoutLink, bytes, systemFileOps(), mode);
        ::close(ends[1]);
        EXPECT_EQ(reader.bytes(), bytes);
        EXPECT_TRUE(fs::is_symlink(stdoutLink));
        // The second mode creates a link of the same name, which would fail if this one remained.
        fs::remove(stdoutLink);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(fifoLink));
    EXPECT_EQ(entries(), (Names{"fifo-link.csv", "out.fifo"}));
}

TEST_F(SaveTargetTest, APipeNobodyReadsIsRefusedAtOnce) {
    // A plain open of a named pipe for writing waits until someone reads, and the guard turns such
    // a wait into a failure.
    const HangGuard guard;
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const WhenNoTemporaryFile mode : kModes) {
        expectRefused(fifo, mode, "это канал, из которого никто не читает.");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), Names{"out.fifo"});
}

TEST_F(SaveTargetTest, AReaderThatGoesAwayFailsTheSaveAndTheProgramGoesOn) {
    const HangGuard guard;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string link = path("stdout.csv");
    fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), link);
    // The reader takes one byte and goes, as `head -c 1` does.
    std::thread reader([fd = ends[0]] {
        // The read waits for the save's first byte, so the pipe is not closed before the save has
        // begun writing.
        char first = 0;
        static_cast<void>(::read(fd, &first, 1) == 1);
        ::close(fd);
    });
    try {
        // 600000 bytes are far more than a pipe holds by default, so the save still has bytes to
        // write when the reader goes.
        replaceFile(link, payload() + payload());
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + link +
                                "»: ошибка записи (канал закрыт читающей стороной).");
    }
    reader.join();
    ::close(ends[1]);
    // Still here, and no SIGPIPE left waiting to end the program later.
    sigset_t pending;
    sigemptyset(&pending);
    // A signal raised while blocked stays pending and would strike on unblocking. SIGPIPE goes to
    // the thread that wrote, which is this one.
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(SaveTargetTest, WhatMustNotBeWrittenIsRefusedAndLeftAsItWas) {
    const std::string socketPath = path("socket.csv");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is not copied over, so the name stays
    // terminated. The scratch path has to fit in sun_path, or bind would use a shortened name.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // Binding is enough to create the socket's entry in the folder.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const std::string readOnly = path("read-only.csv");
    std::ofstream(readOnly) << "old";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // The message gives the path with links resolved, which may differ from path() if the scratch
    // folder itself is reached through a link.
    const std::string canonicalReadOnly = fs::canonical(readOnly).string();
    fs::create_symlink(readOnly, path("to-read-only.csv"));
    fs::create_symlink(path("nothing.csv"), path("dangling.csv"));
    // A relative link is resolved from its own folder, so this one leads to itself.
    fs::create_symlink("loop.csv", path("loop.csv"));
    fs::create_directory(path("folder"));
    fs::create_symlink(path("folder"), path("to-folder.csv"));

    const struct {
        std::string target;
        std::string why;
    } cases[] = {
        {socketPath, "на его месте сокет."},
        {path("dangling.csv"), "ссылка ведет к файлу «" + path("nothing.csv") + "», которого нет."},
        {path("loop.csv"),
         "не удалось пройти по ссылке (символические ссылки ведут по кругу или их слишком "
         "много подряд)."},
        {path("to-read-only.csv"),
         "ссылка ведет к файлу «" + canonicalReadOnly + "», который вам нельзя изменять."},
        {path("to-folder.csv"), "на его месте папка."},
    };
    // Taken after the setup, so a temporary file left over or nothing.csv created through the
    // dangling link would show as a difference.
    const Names before = entries();
    for (const WhenNoTemporaryFile mode : kModes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            expectRefused(c.target, mode, c.why);
        }
    }
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(fileContent(readOnly), "old");
    EXPECT_TRUE(fs::is_symlink(path("dangling.csv")));
    ::close(listening);
}

TEST_F(SaveTargetTest, ALinkIsFollowedOnlyWhereItsMakerAndTheUserMayWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a link to another user";
    // Any id but root's will do, and no account needs to exist for it. It serves as group too, so
    // that root does not match by group either.
    constexpr uid_t kOther = 4242;
    const std::string ours = path("ours.csv");
    std::ofstream(ours) << "old";
    // Root as owner may write here, the link's maker may only read.
    ASSERT_EQ(::chmod(ours.c_str(), 0644), 0);
    const std::string theirs = path("theirs.csv");
    std::ofstream(theirs) << "old";
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
    const std::string shared = path("shared.csv");
    std::ofstream(shared) << "old";
    // Writable by everyone, so neither the link's maker nor root stands in the way. Set by chmod
    // because the umask would cut the mode at creation.
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    const auto plant = [&](const std::string& name, const std::string& to) {
        fs::create_symlink(to, path(name));
        // lchown changes the link itself; chown would follow it and give away the file it leads
        // to.
        EXPECT_EQ(::lchown(path(name).c_str(), kOther, kOther), 0);
        return path(name);
    };
    const std::string planted = plant("planted.csv", ours);
    // Through a link of ours first: each link on the way counts.
    fs::create_symlink(planted, path("chain.csv"));
    const std::string theirsLink = plant("their-own.csv", theirs);
    const std::string byOther = "ссылка, сделанная другим пользователем, ведет к файлу «" +
                                fs::canonical(ours).string() + "», который ему изменять нельзя.";
    const struct {
        std::string link;
        std::string file;
        std::string why;  // empty when the save goes through
    } cases[] = {
        {planted, ours, byOther},
        {path("chain.csv"), ours, byOther},
        {plant("to-shared.csv", shared), shared, ""},
        // Root may write it, but the file's mode does not give root the right.
        {theirsLink, theirs,
         "ссылка ведет к файлу «" + fs::canonical(theirs).string() +
             "», который вам нельзя изменять."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        try {
            replaceFile(c.link, "new");
            EXPECT_EQ(c.why, "");
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), "Не удалось сохранить файл «" + c.link + "»: " + c.why);
        }
        // An empty reason also stands for the expected result: the file holds "new" if the save
        // went through and "old" if it was refused.
        EXPECT_EQ(fileContent(c.file), c.why.empty() ? "new" : "old");
        EXPECT_TRUE(fs::is_symlink(c.link));
    }
}

}  // namespace
}  // namespace io
