/*
 * Hands the encoded path and the bytes to phonelist's writer, turning its phonelist::Error into a
 * FileError with the same message.
 */
#include "AtomicWrite.h"

#include "FileError.h"
#include "NativePath.h"

namespace files {

void replaceFile(const QString& path, std::string_view bytes, FileOps& ops) {
    try {
        phonelist::writeFileAtomically(encodePath(path), bytes, ops);
    } catch (const FileError&) {
        throw;
    } catch (const phonelist::Error& e) {
        throw FileError(e.what());
    }
}

}  // namespace files
