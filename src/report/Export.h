#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Cases.h"
#include "SurveyList.h"
#include "io/FileOps.h"

namespace report {

struct SampleFigures;

/// Where an export goes: a file, replaced atomically, or the standard output, where the
/// bytes go as they are and nothing is replaced.
class ExportTarget {
public:
    /// The file at path (the file system's bytes). Not explicit: a path is where an export
    /// usually goes, and the callers that name one read as they did.
    ExportTarget(std::string path) : m_path(std::move(path)) {}
    ExportTarget(const char* path) : m_path(path) {}
    /// The standard output of the process.
    static ExportTarget standardOutput();

    bool isStandardOutput() const { return m_standardOutput; }
    /// The file's path; empty for the standard output.
    const std::string& path() const { return m_path; }
    /// What messages call it: the path as people read it, or "стандартный вывод".
    std::string shownName() const;

private:
    ExportTarget() = default;

    std::string m_path;
    bool m_standardOutput = false;
};

/// The file formats of an export.
enum class ExportFormat { Csv, Xlsx };

/// Every format, in the order the windows offer them and quorlen-report's help lists them.
inline constexpr ExportFormat kExportFormats[] = {ExportFormat::Csv, ExportFormat::Xlsx};

/// What a format is called where it is offered, and its writer. The export dialog, the
/// results window's buttons and quorlen-report's options are made from these.
struct ExportFormatInfo {
    using Writer = void (*)(const ExportTarget& target, const SurveyCases& survey,
                            io::FileOps& ops);

    // A constructor rather than an aggregate, so that a format without any of its parts does
    // not compile.
    constexpr ExportFormatInfo(std::string_view formatName, std::string_view formatChoice,
                               std::string_view formatSuffix, std::string_view formatFilter,
                               std::string_view formatOption, std::string_view formatOptionHelp,
                               Writer formatWriter)
        : name(formatName),
          choice(formatChoice),
          suffix(formatSuffix),
          fileFilter(formatFilter),
          option(formatOption),
          optionHelp(formatOptionHelp),
          write(formatWriter) {}

    std::string_view name;  ///< "CSV": in "Экспорт в CSV" and the button "Экспорт &CSV…"
    std::string_view choice;      ///< its choice in the export dialog
    std::string_view suffix;      ///< of the file's name, without the dot
    std::string_view fileFilter;  ///< the save dialog's filter
    std::string_view option;      ///< quorlen-report's option that names the file
    std::string_view optionHelp;  ///< what quorlen-report --help says of that option
    /// Writes the survey (its lists and cases) to the target: a file is replaced atomically,
    /// and on failure an io::Error names it and the old file stays as it was. A file that is
    /// a tel list is refused, and stays as it was.
    Writer write;
};

/// The format's names and writer.
const ExportFormatInfo& formatInfo(ExportFormat format);

/// Writes the survey in format to the target, as formatInfo(format).write does.
void writeExport(ExportFormat format, const ExportTarget& target, const SurveyCases& survey,
                 io::FileOps& ops = io::systemFileOps());
/// The same over the survey's sample when there is one (sample not null): the workbook's
/// survey counts the released replicates and its cases carry their place in the sample, as
/// exportXlsx with a sample writes them; the CSV of the lists' numbers has no case to carry
/// it and stays as it is.
void writeExport(ExportFormat format, const ExportTarget& target, const SurveyCases& survey,
                 const SampleFigures* sample, io::FileOps& ops = io::systemFileOps());
/// The same for tables, each a list of its own.
void writeExport(ExportFormat format, const ExportTarget& target,
                 const std::vector<NamedTable>& lists, io::FileOps& ops = io::systemFileOps());

}  // namespace report
