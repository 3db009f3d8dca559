#include "AtomicWrite.h"

#include <QFile>

#include "FileError.h"

namespace files {

void replaceFile(const QString& path, std::string_view bytes, FileOps& ops) {
    try {
        phonelist::writeFileAtomically(QFile::encodeName(path).toStdString(), bytes, ops);
    } catch (const FileError&) {
        throw;
    } catch (const phonelist::Error& e) {
        throw FileError(e.what());
    }
}

}  // namespace files
