/*
 * Tests saving by way of a temporary file and a rename, on real files in a temporary folder of
 * each test's own. Subclasses of FileOps stand between the save and the system calls to fail one
 * step, cut writes short or step in just before the rename. The tests then look at what the save
 * left behind: content, folder entries, open descriptors, mode and owner. Counting descriptors
 * needs /proc/self/fd.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SampleLists.h"
#include "files/AtomicWrite.h"
#include "files/TelFile.h"

namespace files {
namespace {

// FirstWrite fails with nothing written yet, LaterWrite with up to 7 bytes already in the
// temporary file, so the cleanup is tried on an empty file and on a partly filled one.
enum class Step { None, Open, FirstWrite, LaterWrite, Sync, Close, Rename };

/// The real system calls, except that one step fails with the given error.
class FailingOps : public FileOps {
public:
    FailingOps(Step step, int error) : m_step(step), m_error(error) {}

    // Tells whether the chosen step was reached at all; without it an error from some other step
    // could pass for the expected one.
    bool failed() const { return m_failed; }

    int openNew(const std::string& path, mode_t mode) override {
        if (m_step == Step::Open) return fail();
        return FileOps::openNew(path, mode);
    }
    ssize_t write(int fd, const char* data, std::size_t size) override {
        ++m_writes;
        if (m_step == Step::FirstWrite && m_writes == 1) return fail();
        if (m_step == Step::LaterWrite) {
            // A short write first leaves part of the list in the temporary file.
            if (m_writes == 1) return FileOps::write(fd, data, std::min<std::size_t>(size, 7));
            // Reached when the save comes back for the rest after the short write, so the list
            // must be longer than 7 bytes. Were the short write taken for the whole, failed()
            // would stay false.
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
        // Reported after the real close, so the test's count of descriptors comes out even.
        if (m_step == Step::Close) return fail();
        return result;
    }
    int rename(const std::string& from, const std::string& to) override {
        if (m_step == Step::Rename) return fail();
        return FileOps::rename(from, to);
    }

private:
    int fail() {
        m_failed = true;
        // The reason in the message comes from errno: the test passes ENOSPC and expects "нет
        // места на диске".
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
        // Every third call fails without writing, the others take at most 5 bytes. A text of 12
        // bytes goes as 5, 5, EINTR, 2.
        if (++m_writes % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return FileOps::write(fd, data, std::min<std::size_t>(size, 5));
    }

private:
    int m_writes = 0;
};

std::string fileContent(const QString& path) {
    QFile file(path);
    // A marker in place of an error lets one EXPECT_EQ cover both an absent file and one with the
    // wrong content.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

int openDescriptors() {
    // The iterator's own descriptor is counted as well, which does not matter as long as two
    // counts taken this way are compared.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

class AtomicWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_table.load(files::test::sampleLists().back().rows);
    }

    QStringList entries() const {
        // Hidden entries are asked for because the temporary files' names begin with a dot; a
        // leftover would otherwise go unseen.
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir m_dir;
    phonelist::PhoneTable m_table;
};

TEST_F(AtomicWriteTest, AFailedStepLeavesTheOldFileAsItWas) {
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
    for (const bool oldFileExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(c.step)
                                            << (oldFileExists ? " over a file" : " new file"));
            const QString file = m_dir.filePath(QStringLiteral("опрос.tel"));
            // All rounds share one folder, so without this a round for a new file would still find
            // the list of the round before.
            QFile::remove(file);
            if (oldFileExists) {
                QFile out(file);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(old.data(), static_cast<qint64>(old.size()));
            }
            // Counted after out has closed its file at the end of its block, so a difference later
            // can be put down to the save.
            const int descriptors = openDescriptors();
            FailingOps ops(c.step, ENOSPC);
            try {
                saveTelFile(file, m_table, ops);
                ADD_FAILURE() << "saved";
            } catch (const FileError& e) {
                EXPECT_EQ(e.what(), QStringLiteral("Не удалось сохранить файл «%1»: %2 (нет места "
                                                   "на диске).")
                                        .arg(file, QString::fromUtf8(c.what))
                                        .toStdString());
            }
            EXPECT_TRUE(ops.failed());
            EXPECT_EQ(fileContent(file), oldFileExists ? old : "<missing>");
            EXPECT_EQ(entries(),
                      oldFileExists ? QStringList{QStringLiteral("опрос.tel")} : QStringList{});
            EXPECT_EQ(openDescriptors(), descriptors);
        }
    }
}

TEST_F(AtomicWriteTest, ShortAndInterruptedWritesAreCompleted) {
    const QString file = m_dir.filePath(QStringLiteral("poll.tel"));
    StutteringOps ops;
    saveTelFile(file, m_table, ops);
    // Comparing with the serialized rows shows any byte lost or written twice where a write was
    // cut or interrupted.
    EXPECT_EQ(fileContent(file), serializeTel(m_table.rows()));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("poll.tel")});
}

TEST_F(AtomicWriteTest, ReplacedFileKeepsItsPermissions) {
    const QString file = m_dir.filePath(QStringLiteral("poll.tel"));
    replaceFile(file, "old");
    const QByteArray name = QFile::encodeName(file);
    ASSERT_EQ(::chmod(name.constData(), 0660), 0);
    // Group write is what the usual umask takes away from a new file.
    const mode_t mask = ::umask(022);
    // A file created with mode 0660 under umask 022 would get 0640, so finding 0660 afterwards
    // means the old mode was carried over. The umask belongs to the whole process and is put back
    // right after the save.
    replaceFile(file, "new");
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(fileContent(file), "new");
}

TEST_F(AtomicWriteTest, SavingThroughALinkReplacesItsTarget) {
    const QString target = m_dir.filePath(QStringLiteral("target.tel"));
    const QString link = m_dir.filePath(QStringLiteral("link.tel"));
    replaceFile(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    replaceFile(link, "new");
    // Renaming onto the link's own path would have put a regular file in its place and left the
    // target with "old".
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileContent(target), "new");
}

TEST_F(AtomicWriteTest, PlacesThatCannotHoldTheFileAreReported) {
    // A folder occupies the name the file should have. In the other case "gone" is not created, so
    // the save already fails at making its temporary file.
    const QString folder = m_dir.filePath(QStringLiteral("poll.tel"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("gone/poll.tel"));
    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {folder, QStringLiteral("Не удалось сохранить файл «%1»: на его месте папка.")},
        {inMissingFolder, QStringLiteral("Не удалось сохранить файл «%1»: не удалось создать "
                                         "временный файл (нет такого файла или папки).")},
    };
    for (const Case& c : cases) {
        try {
            replaceFile(c.path, "new");
            ADD_FAILURE() << "saved to " << c.path.toStdString();
        } catch (const FileError& e) {
            EXPECT_EQ(e.what(), c.message.arg(c.path).toStdString());
        }
    }
}

TEST_F(AtomicWriteTest, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const QString file = m_dir.filePath(QStringLiteral("shared.tel"));
    replaceFile(file, "old");
    const QByteArray name = QFile::encodeName(file);
    // Ids other than root's 0, so a file newly made by this process would not have them by chance.
    ASSERT_EQ(::chown(name.constData(), 4242, 4343), 0);
    replaceFile(file, "new");
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(fileContent(file), "new");
}

void setAge(const QString& path, std::time_t seconds) {
    const std::time_t then = std::time(nullptr) - seconds;
    // The first time is that of access, the second that of modification; both are moved back by
    // the same number of seconds.
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

TEST_F(AtomicWriteTest, TemporaryFilesOfKilledSavesAreRemovedBeforeTheNextSave) {
    // Ages are in seconds. The first row alone meets all the conditions for removal; the others
    // miss one each: age, no lock, the .tmp ending, the name's prefix. The rows put the age limit
    // somewhere between 10 and 120 seconds.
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
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        replaceFile(path, std::string(1000, 'x'));
        // Set after replaceFile, which leaves a file with the time of now.
        setAge(path, c.age);
        // The lock must be in place before the next round, because the replaceFile there is a save
        // as well and clears the folder.
        if (c.locked) {
            // A flock lock belongs to the open file description, so it holds against another
            // descriptor of the same process, but goes when this one is closed. The descriptors
            // are therefore kept until the checks are done.
            locks.push_back(::open(QFile::encodeName(path).constData(), O_RDONLY));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
    }
    replaceFile(m_dir.filePath(QStringLiteral("poll.tel")), "list");
    for (const auto& c : cases) {
        EXPECT_EQ(entries().contains(QString::fromLatin1(c.name)), !c.removed) << c.name;
    }
    EXPECT_TRUE(entries().contains(QStringLiteral("poll.tel")));
    for (const int fd : locks) ::close(fd);
}

/// Ops that, just before the rename, make the save's temporary file look abandoned and clear
/// the folder as another copy's save would.
class LateCleaningOps : public FileOps {
public:
    explicit LateCleaningOps(QString directory) : m_directory(std::move(directory)) {}
    int rename(const std::string& from, const std::string& to) override {
        // An hour is well past the age at which an unlocked file is removed, so a lock held by the
        // save itself is what must keep the file here.
        setAge(QFile::decodeName(QByteArray::fromStdString(from)), 3600);
        phonelist::removeAbandonedTemporaryFiles(QFile::encodeName(m_directory).toStdString());
        return FileOps::rename(from, to);
    }

private:
    QString m_directory;
};

TEST_F(AtomicWriteTest, ASaveStillUnderWayIsNotTakenForAbandoned) {
    const QString file = m_dir.filePath(QStringLiteral("poll.tel"));
    LateCleaningOps ops(m_dir.path());
    // Had the cleaning taken the temporary file, the rename would find no source and the save
    // would fail.
    replaceFile(file, "list", ops);
    EXPECT_EQ(fileContent(file), "list");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("poll.tel")});
}

}  // namespace
}  // namespace files
