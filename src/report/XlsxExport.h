#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Cases.h"
#include "Export.h"
#include "SampleFigures.h"
#include "io/FileOps.h"

namespace report {

/// Writes an Excel workbook to the target: a summary sheet with each list's counts and rates,
/// their total and the survey's by case, a sheet of the survey's cases (one line per number
/// of the survey), one of the interviewers' days, then the lists' numbers, one line each, the
/// time and interviewer of each code beside it. Up to kListSheetLimit lists each have a sheet
/// of their own; beyond that, all numbers stand on one sheet, kAllListsSheetName, with the
/// list's name in a column, and the summary says so above its table (oneSheetNote). A table
/// longer than Excel's 1,048,576 rows goes on in a sheet of its name with " (2)" .... The
/// workbook is built in constant memory, row after row. A file is replaced atomically like
/// exportCsv; on failure an io::Error names it. A file that is a tel list is refused, and
/// stays as it was.
void exportXlsx(const ExportTarget& target, const SurveyCases& survey,
                io::FileOps& ops = io::systemFileOps());
/// The same over the survey's sample: the survey's line of the summary and the interviewers'
/// sheet count the released replicates' cases alone, as the survey's rates do, and each line
/// of the cases sheet ends in the case's replicate (from 1), exchange and weight, left empty
/// for a number the sample lacks.
void exportXlsx(const ExportTarget& target, const SurveyCases& survey, const SampleFigures& sample,
                io::FileOps& ops = io::systemFileOps());
/// The same for tables, each a list of its own.
void exportXlsx(const ExportTarget& target, const std::vector<NamedTable>& lists,
                io::FileOps& ops = io::systemFileOps());

/// The name of the summary sheet.
inline constexpr const char* kSummarySheetName = "Сводка";
/// The summary sheet's line of the survey by case.
inline constexpr const char* kSurveyLineName = "Опрос по номерам";
/// The sheet of the survey's cases.
inline constexpr const char* kCasesSheetName = "Номера";
/// The sheet of the interviewers' days.
inline constexpr const char* kInterviewersSheetName = "Интервьюеры";
/// The most lists a workbook gives a sheet each: a sheet costs Excel and the writer a file
/// of its own, and a hundred thousand sheets are no longer something to read.
inline constexpr std::size_t kListSheetLimit = 250;
/// The sheet of every number beyond kListSheetLimit lists.
inline constexpr const char* kAllListsSheetName = "Все списки";

/// What the summary sheet says above its table when the numbers of lists stand on one sheet.
std::string oneSheetNote(std::size_t lists);

/// Sheet names Excel accepts for these list names, in the same order: the name without
/// ".tel", the characters []:*?/\ and control characters replaced by "_", at most 31
/// characters, no apostrophe at either end, and no two alike (letter case aside), nor like
/// the summary, cases or interviewers sheet; a repeated name gets " (2)", " (3)" ...
std::vector<std::string> sheetNames(const std::vector<std::string>& listNames);

}  // namespace report
