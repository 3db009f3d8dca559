#include "TelDirectory.h"

#include <QDir>

namespace files {

QStringList telFilesIn(const QString& dir) {
    // An empty path would mean the working folder, which is not a folder the user chose.
    if (dir.isEmpty()) return {};
    // Without QDir::Hidden and QDir::System, dot files, devices, pipes, sockets and broken
    // links are not listed; name filters match without regard to case unless told otherwise.
    const QDir folder(dir, QStringLiteral("*.tel"), QDir::Unsorted, QDir::Files);
    return folder.entryList();
}

}  // namespace files
