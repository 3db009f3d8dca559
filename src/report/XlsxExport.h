#pragma once

#include <string>
#include <vector>

#include "Cases.h"
#include "io/FileOps.h"

namespace report {

/// Writes an Excel workbook to path (the file system's bytes): a summary sheet with each
/// list's counts and rates, their total and the survey's by case, a sheet of the survey's
/// cases (one line per number of the survey), one of the interviewers' days, then a sheet per
/// list with one line per number, the time and interviewer of each code beside it.
/// Replaced atomically like exportCsv; throws io::Error naming the file.
void exportXlsx(const std::string& path, const SurveyCases& survey,
                io::FileOps& ops = io::systemFileOps());
/// The same for tables, each a list of its own.
void exportXlsx(const std::string& path, const std::vector<NamedTable>& lists,
                io::FileOps& ops = io::systemFileOps());

/// The name of the summary sheet.
inline constexpr const char* kSummarySheetName = "Сводка";
/// The summary sheet's line of the survey by case.
inline constexpr const char* kSurveyLineName = "Опрос по номерам";
/// The sheet of the survey's cases.
inline constexpr const char* kCasesSheetName = "Номера";
/// The sheet of the interviewers' days.
inline constexpr const char* kInterviewersSheetName = "Интервьюеры";

/// Sheet names Excel accepts for these list names, in the same order: the name without
/// ".tel", the characters []:*?/\ and control characters replaced by "_", at most 31
/// characters, no apostrophe at either end, and no two alike (letter case aside), nor like
/// the summary, cases or interviewers sheet; a repeated name gets " (2)", " (3)" ...
std::vector<std::string> sheetNames(const std::vector<std::string>& listNames);

}  // namespace report
