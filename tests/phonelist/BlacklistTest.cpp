/*
 * Checks the blacklist as text and as a file, and the harvest of numbers coded 99 from a table. A
 * Blacklist tells the lines it loaded from those added in this run; save takes a lock, reads the
 * file as it is now, merges the added lines in and replaces the file, or writes it in place when
 * no temporary file can be used. Lines that could not be saved go through keepAdded, takeKept and
 * forgetKept. NoRoomOps stands in for the system calls to bring about failures that a test cannot
 * easily cause on a real disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "io/Error.h"
#include "io/FileLock.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#include "phonelist/Blacklist.h"
#include "phonelist/PhoneTable.h"

using namespace phonelist;
namespace fs = std::filesystem;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/quorlen-blacklist-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        return io::readFile(path, io::ReadLimits{1 << 20, {}});
    }

    fs::path m_dir;
};

using BlacklistFile = TempDir;

// Fills slots from 1 upwards with a number and its code. A code of 0 means none and leaves the
// field unset.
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
    // CR, LF and CRLF each end one line, and a pair is not counted twice. An end closes a line
    // rather than opening another, so "a\r\nb\r\n" has two lines, while "\n" alone is one empty
    // line.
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
    // Empty text adds nothing, not even an empty line.
    list.appendText("");
    EXPECT_EQ(list.lines(), (std::vector<std::string>{"44-00-01", "44-25-34", "44-99-98"}));
}

TEST_F(BlacklistFile, LoadReplacesLinesAndAMissingFileKeepsThem) {
    Blacklist list;
    list.setLines({"old"});
    // A missing file is the normal state before the first save, so it neither throws nor counts as
    // a failed load.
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
    // The text is normalised on loading, with empty lines kept: in "a\r\rb" the second CR ends an
    // empty line, and in "a\n\r\nb" the LF ends "a" and the CRLF after it an empty line.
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
    } catch (const io::Error& e) {
        EXPECT_NE(std::string(e.what()).find(path("BlackList.txt")), std::string::npos);
    }
    // The flag outlives the exception, so that code which runs much later, such as the save at
    // exit, can still tell that the list was not read.
    EXPECT_TRUE(list.loadFailed());
}

TEST_F(BlacklistFile, APipeInTheFilesPlaceIsRefusedAtOnceAndLeftAlone) {
    const std::string pipe = path("BlackList.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ::alarm(10);  // a load that waited for a writer would hang start-up, and this test
    Blacklist list;
    list.setLines({"44-00-01"});
    try {
        list.load(pipe);
        ADD_FAILURE() << "loaded";
    } catch (const io::Error& e) {
        EXPECT_EQ(std::string(e.what()), "«" + pipe + "» — не обычный файл.");
    }
    EXPECT_TRUE(list.loadFailed());
    // Saving must refuse the pipe as well: replacing it would destroy something that is not the
    // program's, and opening it for writing could wait for a reader.
    EXPECT_THROW(list.save(pipe), io::Error);
    ::alarm(0);
    // The failed load must not have emptied or changed the lines already held.
    EXPECT_EQ(list.lines(), std::vector<std::string>{"44-00-01"});
    EXPECT_TRUE(fs::is_fifo(pipe));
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
    // The one entry is the blacklist, so the lock file has gone as well as the temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(BlacklistFile, TheFirstSaveIntoAMissingFolderMakesItForTheUserAlone) {
    // The user's data folder, ~/.local/share/quorlen, before the program has written there.
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(Blacklist&, const std::string&);
    } ways[] = {
        {"save", [](Blacklist& list, const std::string& file) { list.save(file); }},
        {"keepAdded", [](Blacklist& list, const std::string& file) { list.keepAdded(file); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets a folder tree of its own; otherwise the second would find the folders made
        // by the first and test nothing.
        const fs::path share = m_dir / way.name / ".local" / "share";
        const std::string file = (share / "quorlen" / "BlackList.txt").string();
        Blacklist list;
        list.appendText("44-25-34\r\n");
        way.write(list, file);
        EXPECT_EQ(read(file), "44-25-34\r\n");
        // Each level that had to be made is checked, not just the last, and must have mode 0700
        // exactly.
        for (const fs::path& made : {share.parent_path(), share, share / "quorlen"}) {
            EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all)
                << made;
        }
    }
}

TEST_F(BlacklistFile, FailedSaveNamesThePathAndKeepsTheOldFile) {
    write(path("BlackList.txt"), "44-00-01\r\n");
    Blacklist list;
    list.setLines({"new"});
    // The path treats an existing file as a folder, so nothing can be created under it.
    const std::string impossible = path("BlackList.txt") + "/inner.txt";
    try {
        list.save(impossible);
        FAIL() << "no error";
    } catch (const io::Error& e) {
        EXPECT_NE(std::string(e.what()).find(impossible), std::string::npos);
    }
    EXPECT_EQ(read(path("BlackList.txt")), "44-00-01\r\n");

    // Replacing a directory by a file fails at the rename; the temporary file goes too.
    fs::create_directory(path("dir.txt"));
    EXPECT_THROW(list.save(path("dir.txt")), io::Error);
    EXPECT_TRUE(fs::is_directory(path("dir.txt")));
    // The two entries are BlackList.txt and dir.txt; a temporary file left by the failed rename
    // would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(BlacklistFile, SaveKeepsThePermissionsOfTheFile) {
    write(path("BlackList.txt"), "");
    ::chmod(path("BlackList.txt").c_str(), 0600);
    Blacklist list;
    list.save(path("BlackList.txt"));
    struct stat info {};
    ::stat(path("BlackList.txt").c_str(), &info);
    // The mask drops the file type bits. The file that replaces the old one must take over its
    // 0600 instead of the default mode.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(BlacklistFile, SaveWritesTheFileAsItIsNowAndTheLinesThisRunAdded) {
    // Another copy of the program may have saved the file between our load and our save.
    struct Case {
        const char* name;
        // What the file held when this run loaded it and what it holds at the save; nothing means
        // that there was no file.
        std::optional<std::string> loaded;
        std::optional<std::string> now;
        std::string added;
        std::string saved;
    };
    // The file as it is now wins over what was loaded, and the lines added follow it, each once.
    // With "a", "x" in the file and "x", "y", "y", "a" added, just one "y" is new. A loaded line
    // that has since left the file does not come back.
    const Case cases[] = {
        {"another copy added a line", "a\r\nb\r\n", "a\r\nb\r\nc\r\n", "d\r\n",
         "a\r\nb\r\nc\r\nd\r\n"},
        {"lines the file has are not repeated", "a\r\n", "a\r\nx\r\n", "x\r\ny\r\ny\r\na\r\n",
         "a\r\nx\r\ny\r\n"},
        {"a line removed by hand stays removed", "a\r\nb\r\n", "b\n", "", "b\r\n"},
        {"the file was deleted", "a\r\n", std::nullopt, "d\r\n", "d\r\n"},
        {"no file at start", std::nullopt, "c\r\n", "d\r\n", "c\r\nd\r\n"},
    };
    const std::string file = path("BlackList.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.loaded) write(file, *c.loaded);
        Blacklist list;
        list.load(file);
        list.appendText(c.added);
        if (c.now) {
            write(file, *c.now);
        } else {
            fs::remove(file);
        }
        list.save(file);
        EXPECT_EQ(read(file), c.saved);
        // After a save the list takes on the merged lines, including those of the other copy, and
        // nothing is left waiting to be added.
        EXPECT_EQ(list.text(), c.saved);
        EXPECT_TRUE(list.added().empty());
    }
}

TEST_F(BlacklistFile, LinesReadFromAnotherFileAllReachTheFileTheyAreSavedTo) {
    write(path("old.txt"), "44-25-34\r\n44-11-22\r\n");
    Blacklist list;
    list.load(path("old.txt"));
    // Without this call the two lines would count as loaded from the file, and the save, not
    // finding them in new.txt, would take them for removed and write 44-99-00 alone.
    list.countAllAsAdded();
    list.appendText("44-99-00");
    list.save(path("new.txt"));
    EXPECT_EQ(read(path("new.txt")), "44-25-34\r\n44-11-22\r\n44-99-00\r\n");
    EXPECT_EQ(read(path("old.txt")), "44-25-34\r\n44-11-22\r\n") << "the old file is left alone";
}

TEST_F(BlacklistFile, SaveWaitsWhileAnotherCopyHoldsTheFile) {
    // The child sends a byte through this pipe once it has the lock, so the parent's save cannot
    // start too early.
    const std::string file = path("BlackList.txt");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other copy takes the lock, and saves what it learned a while later.
        {
            const io::FileLock lock(file);
            const char held = lock.held() ? 'y' : 'n';
            // _Exit ends the child without running the parent's copied test framework code or its
            // cleanup.
            if (::write(ready[1], &held, 1) != 1) std::_Exit(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The write happens while the lock is still held. The inner block then releases the
            // lock, which _Exit would not do as it runs no destructors.
            io::replaceFile(file, "44-00-01\r\n");
        }
        std::_Exit(0);
    }
    char held = 0;
    // Blocks until the child reports, and 'y' confirms that it really holds the lock.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    // Without the lock this save would come first and be written over.
    Blacklist list;
    list.appendText("44-00-02\r\n");
    // The save has to wait until the child is done and only then read the file, so that 44-00-01
    // is there to be merged with 44-00-02.
    list.save(file);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(read(file), "44-00-01\r\n44-00-02\r\n");
    EXPECT_FALSE(fs::exists(file + ".lock"));
}

enum class NoRoom { ForANewFile, ForANewFileNorToWrite, ForASecondCopy };

/// The real system calls, except that the folder takes no new file (and, if asked, the file
/// itself refuses to be written), or that the disk has no room for a second copy.
class NoRoomOps : public io::FileOps {
public:
    explicit NoRoomOps(NoRoom kind) : m_kind(kind) {}
    // For ForASecondCopy a real temporary file is opened and its descriptor remembered, so that
    // write can fail on it alone. In the other cases the file cannot even be created.
    int openNew(const std::string& path, mode_t mode) override {
        if (m_kind == NoRoom::ForASecondCopy) return m_temporary = FileOps::openNew(path, mode);
        errno = EACCES;
        return -1;
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        // Writes to any other descriptor go through and are recorded, counting the bytes the
        // system really took and not those asked for.
        if (fd != m_temporary) {
            const ssize_t written = FileOps::write(fd, data, size);
            if (written > 0) m_inPlace.append(data, static_cast<std::size_t>(written));
            return written;
        }
        errno = ENOSPC;
        return -1;
    }
    /// What was written to the file itself rather than to a temporary file.
    const std::string& writtenInPlace() const { return m_inPlace; }
    int close(int fd) override {
        // The system gives closed descriptor numbers out again, so without this the blacklist,
        // opened next, could get the same number and have its writes refused.
        if (fd == m_temporary) m_temporary = -1;
        return FileOps::close(fd);
    }
    int openExisting(const std::string& path) override {
        if (m_kind != NoRoom::ForANewFileNorToWrite) return FileOps::openExisting(path);
        errno = EACCES;
        return -1;
    }

private:
    NoRoom m_kind;
    // -1 is no valid descriptor, so while no temporary file is open it matches no write.
    int m_temporary = -1;
    std::string m_inPlace;
};

TEST_F(BlacklistFile, WithoutRoomForATemporaryFileTheFileIsWrittenInPlace) {
    const std::string file = path("BlackList.txt");
    const std::string old = "44-00-01\r\n44-00-02\r\n";
    struct Case {
        bool exists;
        NoRoom room;
        std::optional<std::string> saved;  // nothing when the save fails
    };
    // An existing file that can be written is saved in place, whether the temporary file could not
    // be created or could not be filled. The save fails if the file refuses writing too, or if
    // there is no file to fall back on.
    const Case cases[] = {
        {true, NoRoom::ForANewFile, old + "44-00-03\r\n"},
        {true, NoRoom::ForASecondCopy, old + "44-00-03\r\n"},
        {true, NoRoom::ForANewFileNorToWrite, std::nullopt},
        {false, NoRoom::ForANewFile, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "exists " << c.exists << ", case " << static_cast<int>(c.room));
        fs::remove(file);
        if (c.exists) write(file, old);
        // The inode number from before the save shows later whether the file was replaced; it is
        // compared only in cases where the file existed.
        struct stat before {};
        ::stat(file.c_str(), &before);
        Blacklist list;
        list.load(file);
        list.appendText("44-00-03\r\n");
        NoRoomOps ops(c.room);
        try {
            list.save(file, ops);
            EXPECT_TRUE(c.saved) << "saved";
        } catch (const io::Error& e) {
            EXPECT_FALSE(c.saved) << e.what();
            // Even when writing in place was refused as well, the message gives the first cause,
            // the temporary file that could not be created.
            EXPECT_EQ(std::string(e.what()), "Не удалось сохранить файл «" + file +
                                                 "»: не удалось создать временный файл (нет "
                                                 "доступа).");
            // After a failed save the new number still counts as added, so it can be kept
            // elsewhere.
            EXPECT_EQ(list.added(), "44-00-03\r\n");
        }
        // After a failed save the file must hold its old bytes, or be missing if it was missing
        // before.
        EXPECT_EQ(c.exists ? read(file) : std::string(), c.saved.value_or(c.exists ? old : ""));
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()),
                  c.exists ? 1 : 0);
        if (c.saved) {
            struct stat after {};
            ::stat(file.c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced rather than written in place";
            // The merge keeps the file's lines first, so only the new one is appended: a crash
            // meanwhile cannot touch the old ones.
            EXPECT_EQ(ops.writtenInPlace(), "44-00-03\r\n");
        }
    }
}

TEST_F(BlacklistFile, NumbersThatCouldNotBeSavedWaitForTheNextStart) {
    const std::string blacklist = path("BlackList.txt");
    const std::string kept = path("data/quorlen/BlackList.unsaved.txt");
    // Two runs whose saves failed keep what they added, each line once.
    Blacklist first;
    first.appendText("44-00-01\r\n44-00-02\r\n");
    first.keepAdded(kept);
    Blacklist second;
    second.appendText("44-00-02\r\n44-00-03\r\n");
    second.keepAdded(kept);
    EXPECT_EQ(read(kept), "44-00-01\r\n44-00-02\r\n44-00-03\r\n");
    // Keeping merges into the kept file alone: the second list does not take on 44-00-01 from it.
    EXPECT_EQ(second.text(), "44-00-02\r\n44-00-03\r\n");

    // The next start adds them to the blacklist.
    write(blacklist, "44-00-09\r\n");
    Blacklist next;
    next.load(blacklist);
    // True tells that there were kept numbers to take in. They then count as added, so the save
    // below writes them after the file's own line.
    EXPECT_TRUE(next.takeKept(kept));
    next.save(blacklist);
    EXPECT_EQ(read(blacklist), "44-00-09\r\n44-00-01\r\n44-00-02\r\n44-00-03\r\n");

    // A number another copy kept in the meantime stays kept until a save takes it in.
    Blacklist late;
    late.appendText("44-00-04\r\n");
    late.keepAdded(kept);
    // Numbers are forgotten one by one, not by deleting the file: 44-00-01 to 44-00-03 are in this
    // list by now and go, while 44-00-04 arrived after takeKept and must stay.
    next.forgetKept(kept);
    EXPECT_EQ(read(kept), "44-00-04\r\n");
    EXPECT_TRUE(next.takeKept(kept));
    next.save(blacklist);
    next.forgetKept(kept);
    // With the last number saved nothing remains to keep, so the file itself is removed, and
    // takeKept then answers false.
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(next.takeKept(kept));
    EXPECT_EQ(read(blacklist), "44-00-09\r\n44-00-01\r\n44-00-02\r\n44-00-03\r\n44-00-04\r\n");
}

TEST(KeptNumbers, LiveInTheUsersDataFolder) {
    // The value is copied because the pointer from getenv may become invalid at the next setenv.
    // Unset and empty are told apart, so that restore can bring back exactly what was there.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");
    // Only an absolute XDG_DATA_HOME counts. A relative, empty or unset one falls back to
    // .local/share under HOME.
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"/srv/data", "/srv/data/quorlen/BlackList.unsaved.txt"},
        {"relative/data", "/home/ivan/.local/share/quorlen/BlackList.unsaved.txt"},
        {"", "/home/ivan/.local/share/quorlen/BlackList.unsaved.txt"},
        {std::nullopt, "/home/ivan/.local/share/quorlen/BlackList.unsaved.txt"},
    };
    ::setenv("HOME", "/home/ivan", 1);
    for (const auto& c : cases) {
        restore("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(keptNumbersPath(), c.expected) << c.xdg.value_or("(unset)");
    }
    // Both variables belong to the whole process, so they are put back for the tests that run
    // after this one.
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

TEST(Harvest, OffersCode99NumbersNotYetListedInRowAndSlotOrder) {
    PhoneTable table;
    table.load({
        slots({{"44-00-01", 99}, {"44-00-02", 1}, {"44-00-03", 99}}),
        slots({{"44-00-04", 0}, {"44-12-34", 99}, {"44-00-05", 99}}),
        slots({{"44-00-06", 98}, {"44-00-07", 99}}),
    });
    // 44-12-34 is marked 99 but not offered, because the listed text contains it within
    // "144-12-34": a number counts as listed wherever it occurs in the text. 44-00-07 is listed as
    // it stands, and codes 0, 1 and 98 do not qualify.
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
    // The observer is added after load, so the reset caused by loading is not counted and any
    // event seen comes from the harvest.
    table.addObserver(&counter);
    EXPECT_EQ(harvestNotExisting(table, ""), "");
    EXPECT_EQ(counter.events, 0);
    // The harvest walks the table, and must not leave its controls disabled afterwards.
    EXPECT_FALSE(table.controlsDisabled());
}

TEST(Harvest, AnEmptyNumberMarked99IsNotOffered) {
    PhoneTable table;
    Row row{};
    // The code is set without a number in its slot. An offer made from it would put an empty line
    // into the blacklist.
    row[markField(1)] = std::int32_t{99};
    table.load({row});
    EXPECT_EQ(harvestNotExisting(table, ""), "");
}
