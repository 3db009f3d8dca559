/*
 * Looks up legends for the export formats and hands finished bytes to an atomic file replacement
 * or to the standard output.
 */
#include "ExportLines.h"

#include <unistd.h>

#include <cerrno>

#include "io/Error.h"
#include "io/ReplaceFile.h"

namespace report {

// A later call with a new code may grow the vector and invalidate the returned reference, so use
// or copy it before that.
const std::string& LegendTexts::of(Code code) {
    for (const auto& [known, text] : m_texts) {
        if (known == code) return text;
    }
    return m_texts.emplace_back(code, legendOf(code)).second;
}

void writeExportFile(const ExportTarget& target, std::string_view bytes, io::FileOps& ops) {
    if (!target.isStandardOutput()) {
        io::replaceFile(target.path(), bytes, ops);
        return;
    }
    while (!bytes.empty()) {
        const ssize_t written = ops.write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno; it is reported as EIO, since retrying could loop
        // forever.
        if (written <= 0) {
            throw io::Error("Не удалось записать в стандартный вывод (" +
                            io::systemErrorText(written < 0 ? errno : EIO) + ").");
        }
        // A pipe may take part of the bytes: after 4096 of 10000 the loop goes on with the
        // remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace report
