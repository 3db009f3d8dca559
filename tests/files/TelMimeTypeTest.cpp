#include <gtest/gtest.h>

#include <string>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QTemporaryDir>

#include "files/TelFormat.h"

namespace files {
namespace {

const QString kType = QStringLiteral("application/x-quorlen-tel");

void writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The package's shared-mime-info file, read as a desktop reads it: found under the user's
// data folder (XDG_DATA_HOME), beside the system's types. Qt reads the database once per
// process, so the whole of it is one case.
TEST(TelMimeType, ListsAreKnownByTheirNameAndByTheirFirstBytes) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("mime/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORLEN_MIME_PACKAGE),
                            data.filePath(QStringLiteral("mime/packages/quorlen.xml"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

    const std::string list = serializeTel({phonelist::Row{std::string("44-07-93")}});
    // CR LF made LF by a text-mode copy.
    const std::string mangled = std::string("\x89QTEL\n\x1a") + list.substr(kTelMagic.size());
    const struct {
        const char* name;
        std::string bytes;
        bool isList;
    } cases[] = {
        {"poll.tel", list, true},
        {"poll.TEL", list, true},
        // Named by someone else: the first bytes tell.
        {"copied", list, true},
        {"copied-as-text", mangled, false},
        {"notes.txt", "44-07-93\r\n", false},
    };
    const QMimeDatabase types;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = data.filePath(QString::fromUtf8(c.name));
        writeBytes(path, c.bytes);
        EXPECT_EQ(types.mimeTypeForFile(path).name() == kType, c.isList)
            << types.mimeTypeForFile(path).name().toStdString();
        const QByteArray bytes(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
        EXPECT_EQ(types.mimeTypeForData(bytes).name() == kType, c.isList);
    }

    const QMimeType type = types.mimeTypeForName(kType);
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type.globPatterns(), QStringList{QStringLiteral("*.tel")});
    EXPECT_EQ(type.iconName(), QStringLiteral("quorlen"));
    EXPECT_EQ(type.comment(), QStringLiteral("Quorlen phone list"));
    // The magic is the format's own.
    EXPECT_EQ(kTelMagic, std::string_view("\x89QTEL\r\n\x1a", 8));
}

}  // namespace
}  // namespace files
