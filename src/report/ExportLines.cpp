#include "ExportLines.h"

#include <unistd.h>

#include <cerrno>

#include <QString>

#include "files/TelFile.h"
#include "io/Error.h"
#include "io/Paths.h"
#include "io/ReplaceFile.h"

namespace report {

std::string listNamesOf(const SurveyCases& survey, const CaseLine& line) {
    std::string names;
    for (std::uint32_t k : line.lists) {
        if (!names.empty()) names += ", ";
        names += survey.lists()[k].name;
    }
    return names;
}

const std::string& LegendTexts::of(Code code) {
    for (const auto& [known, text] : m_texts) {
        if (known == code) return text;
    }
    return m_texts.emplace_back(code, legendOf(code)).second;
}

void refuseListAsExport(const std::string& path) {
    if (!files::isTelFile(path)) return;
    throw io::Error(QStringLiteral("Файл «%1» — список телефонов, выгрузка в него не записана: "
                                   "список остался как был. Выберите для выгрузки другое имя.")
                        .arg(QString::fromStdString(io::displayPath(path)))
                        .toStdString());
}

void writeExportFile(const ExportTarget& target, std::string_view bytes, io::FileOps& ops) {
    if (!target.isStandardOutput()) {
        refuseListAsExport(target.path());
        io::replaceFile(target.path(), bytes, ops);
        return;
    }
    while (!bytes.empty()) {
        const ssize_t written = ops.write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            throw io::Error("Не удалось записать в стандартный вывод (" +
                            io::systemErrorText(written < 0 ? errno : EIO) + ").");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace report
