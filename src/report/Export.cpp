/*
 * Turns an export request into a call of the chosen format's writer. formatInfo keeps one constant
 * description per format, and the writeExport overloads go through its write pointer, except for a
 * workbook with a sample, which calls exportXlsx directly. Loose tables are first made into a
 * survey, because the writers take nothing else.
 */
#include "Export.h"

#include "CsvExport.h"
#include "XlsxExport.h"
#include "io/Paths.h"

namespace report {

ExportTarget ExportTarget::standardOutput() {
    ExportTarget target;
    target.m_standardOutput = true;
    return target;
}

std::string ExportTarget::shownName() const {
    return m_standardOutput ? std::string("стандартный вывод") : io::displayPath(m_path);
}

// The help of --xlsx names the limit.
static_assert(kListSheetLimit == 250);

// The descriptions are static constants, so the returned reference stays valid for the whole run.
// The Writer type decides which overload &exportCsv and &exportXlsx stand for: the one taking a
// SurveyCases and no sample.
const ExportFormatInfo& formatInfo(ExportFormat format) {
    // A format added to the enumeration without its line here does not compile (-Wswitch).
    static constexpr ExportFormatInfo kCsv(
        "CSV", "CSV (текст с разделителем «;»)", "csv", "Текст CSV (*.csv)", "--csv",
        "записать все номера в CSV для Excel (UTF-8, разделитель «;»)", &exportCsv);
    static constexpr ExportFormatInfo kXlsx("Excel", "Excel (.xlsx)", "xlsx",
                                            "Книга Excel (*.xlsx)", "--xlsx",
                                            "записать книгу Excel: лист итогов и лист на каждый "
                                            "список (больше 250 — один лист всех номеров)",
                                            &exportXlsx);
    switch (format) {
        case ExportFormat::Csv:
            return kCsv;
        case ExportFormat::Xlsx:
            return kXlsx;
    }
    return kCsv;
}

void writeExport(ExportFormat format, const ExportTarget& target, const SurveyCases& survey,
                 io::FileOps& ops) {
    formatInfo(format).write(target, survey, ops);
}

void writeExport(ExportFormat format, const ExportTarget& target, const SurveyCases& survey,
                 const SampleFigures* sample, io::FileOps& ops) {
    // Writer has no parameter for a sample, so this one combination has to go past the format's
    // description.
    if (sample != nullptr && format == ExportFormat::Xlsx) {
        exportXlsx(target, survey, *sample, ops);
        return;
    }
    writeExport(format, target, survey, ops);
}

void writeExport(ExportFormat format, const ExportTarget& target,
                 const std::vector<NamedTable>& lists, io::FileOps& ops) {
    writeExport(format, target, *SurveyCases::ofTables(lists), ops);
}

}  // namespace report
