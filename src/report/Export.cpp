#include "Export.h"

#include "CsvExport.h"
#include "XlsxExport.h"

namespace report {

const ExportFormatInfo& formatInfo(ExportFormat format) {
    // A format added to the enumeration without its line here does not compile (-Wswitch).
    static constexpr ExportFormatInfo kCsv(
        "CSV", "CSV (текст с разделителем «;»)", "csv", "Текст CSV (*.csv)", "--csv",
        "записать все номера в CSV для Excel (UTF-8, разделитель «;»)", &exportCsv);
    static constexpr ExportFormatInfo kXlsx("Excel", "Excel (.xlsx)", "xlsx",
                                            "Книга Excel (*.xlsx)", "--xlsx",
                                            "записать книгу Excel: лист итогов и лист на каждый "
                                            "список",
                                            &exportXlsx);
    switch (format) {
        case ExportFormat::Csv:
            return kCsv;
        case ExportFormat::Xlsx:
            return kXlsx;
    }
    return kCsv;
}

void writeExport(ExportFormat format, const std::string& path, const SurveyCases& survey,
                 io::FileOps& ops) {
    formatInfo(format).write(path, survey, ops);
}

void writeExport(ExportFormat format, const std::string& path, const std::vector<NamedTable>& lists,
                 io::FileOps& ops) {
    writeExport(format, path, *SurveyCases::ofTables(lists), ops);
}

}  // namespace report
