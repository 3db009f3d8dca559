#include "TelFile.h"

#include <QString>

#include "io/Paths.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace files {

namespace {

// The reader's own limit; a file is refused by its size before it is read.
constexpr io::ReadLimits kTelLimits{kMaxTelFileSize, "списка телефонов"};

QString shown(const std::string& path) { return QString::fromStdString(io::displayPath(path)); }

}  // namespace

void saveTelFile(const std::string& path, const phonelist::PhoneTable& table, io::FileOps& ops) {
    if (io::isReadOnlyFile(path)) {
        throw FileError(QStringLiteral("Файл «%1» доступен только для чтения, список в него не "
                                       "сохранён. Сохраните список под другим именем.")
                            .arg(shown(path))
                            .toStdString());
    }
    QString problem;
    const std::string bytes = serializeTelRows(table, problem);
    if (!problem.isEmpty()) {
        throw FileError(QStringLiteral("Не удалось сохранить файл «%1»: %2.")
                            .arg(shown(path), problem)
                            .toStdString());
    }
    io::replaceFile(path, bytes, ops);
}

void loadTelFile(const std::string& path, phonelist::PhoneTable& table) {
    phonelist::RowBuffer rows;
    {
        // The file's bytes are let go before the table takes the rows, so that the two are
        // never held twice over.
        const std::string bytes = io::readFile(path, kTelLimits);
        rows = parseTelRows(bytes, path);
    }
    table.load(std::move(rows));
}

}  // namespace files
