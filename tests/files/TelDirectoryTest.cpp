/*
 * Checks which names telFilesIn returns for a folder and in which order. Each case fills a fresh
 * temporary folder and compares the names sorted, because the order is that of the file system; a
 * test of its own covers that order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/TelDirectory.h"

namespace files {
namespace {

// A failed ASSERT here ends only this helper; it marks the test as failed, but the caller goes on.
void makeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The names as text, sorted, for comparing with the expected ones.
QStringList sorted(const std::vector<std::string>& names) {
    // QStringList sorts by code unit, so capitals come before small letters and Cyrillic after
    // both: B.TEL, a.tel, опрос 2.Tel. The expected lists must be written in that order.
    QStringList texts;
    for (const std::string& name : names) texts.append(QString::fromStdString(name));
    texts.sort();
    return texts;
}

// telFilesIn takes the path as bytes, so the QString from Qt's temporary folder is encoded the way
// Qt names files on disk.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

TEST(TelDirectoryTest, ListsOnlyVisibleTelFiles) {
    struct Case {
        const char* name;
        std::function<void(const QDir&)> make;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"EmptyFolder", [](const QDir&) {}, {}},
        {"OtherExtensions",
         [](const QDir& d) {
             for (const char* name :
                  {"a.txt", "b.tel.bak", "tel", "c.tell", "d.te", "BlackList.txt"}) {
                 makeFile(d.filePath(QString::fromUtf8(name)));
             }
         },
         {}},
        {"AnyLetterCase",
         [](const QDir& d) {
             makeFile(d.filePath(QStringLiteral("a.tel")));
             makeFile(d.filePath(QStringLiteral("B.TEL")));
             makeFile(d.filePath(QStringLiteral("опрос 2.Tel")));
         },
         {QStringLiteral("B.TEL"), QStringLiteral("a.tel"), QStringLiteral("опрос 2.Tel")}},
        {"HiddenFiles",
         [](const QDir& d) {
             makeFile(d.filePath(QStringLiteral(".old.tel")));
             makeFile(d.filePath(QStringLiteral(".tel")));
             makeFile(d.filePath(QStringLiteral("shown.tel")));
         },
         {QStringLiteral("shown.tel")}},
        {"FoldersAndSpecialFiles",
         [](const QDir& d) {
             ASSERT_TRUE(d.mkdir(QStringLiteral("folder.tel")));
             makeFile(d.filePath(QStringLiteral("folder.tel/inside.tel")));
             // Opening a pipe for reading waits for a writer, so a listing that opened its
             // candidates could hang here.
             ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath(QStringLiteral("pipe.tel"))), 0600),
                       0);
             // The link's target is never created: a broken link must be left out, while link.tel
             // below, which leads to a regular file, must be listed.
             ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("nowhere")),
                                     d.filePath(QStringLiteral("broken.tel"))));
             makeFile(d.filePath(QStringLiteral("real.tel")));
             ASSERT_TRUE(QFile::link(d.filePath(QStringLiteral("real.tel")),
                                     d.filePath(QStringLiteral("link.tel"))));
         },
         {QStringLiteral("link.tel"), QStringLiteral("real.tel")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The case runs before the listing; the folder and all in it go away with dir at the end
        // of the round.
        c.make(QDir(dir.path()));
        EXPECT_EQ(sorted(telFilesIn(bytes(dir.path()))), c.expected);
    }
}

TEST(TelDirectoryTest, NoFolderGivesNoFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(telFilesIn(bytes(dir.filePath(QStringLiteral("missing")))).empty());
    // No last folder yet: the working folder is not offered instead.
    EXPECT_TRUE(telFilesIn(std::string()).empty());
}

TEST(TelDirectoryTest, KeepsTheOrderOfTheFileSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Created in numeric order, which differs from byte order: list10.tel sorts before list2.tel.
    // Forty names make it unlikely that a directory returns them sorted by chance.
    for (int i = 0; i < 40; ++i) makeFile(dir.filePath(QStringLiteral("list%1.tel").arg(i)));
    std::vector<std::string> fileSystemOrder;
    for (const auto& entry : std::filesystem::directory_iterator(bytes(dir.path()))) {
        fileSystemOrder.push_back(entry.path().filename().string());
    }
    // When the directory itself comes back sorted, the comparison below could not tell a function
    // that sorts from one that keeps the order, so the test is skipped.
    if (std::is_sorted(fileSystemOrder.begin(), fileSystemOrder.end())) {
        GTEST_SKIP() << "the file system sorts names";
    }
    EXPECT_EQ(telFilesIn(bytes(dir.path())), fileSystemOrder);
}

}  // namespace
}  // namespace files
