#pragma once

#include <string>
#include <vector>

#include "Cases.h"
#include "Export.h"
#include "SampleFigures.h"
#include "SurveyList.h"
#include "io/FileOps.h"

namespace report {

/// The CSV text of the survey's lists, one line per number (list, row, slot, number, code,
/// legend, note, time and interviewer of its attempt), as Excel in a Russian locale opens it
/// by a double click: UTF-8 with a byte order mark, ";" between fields, CR LF after each line,
/// fields quoted as RFC 4180 says.
std::string csvText(const SurveyCases& survey);
/// The same for tables, each a list of its own.
std::string csvText(const std::vector<NamedTable>& lists);

/// The CSV text of the survey's cases, one line per number of the survey (number, final code,
/// legend, class, attempts, first and last attempt, the lists it is in, the latest note), in
/// the same dialect.
std::string casesCsvText(const SurveyCases& survey);
/// The same, each line ending in the case's replicate (from 1), exchange and weight over the
/// sample; those three are empty for a number the sample lacks.
std::string casesCsvText(const SurveyCases& survey, const SampleFigures& sample);

/// Writes csvText to the target: a file (the file system's bytes) is replaced atomically, and
/// on failure an io::Error names it and the old file stays as it was; a file that is a tel
/// list is refused, and stays as it was. ops are the system calls the write uses.
void exportCsv(const ExportTarget& target, const SurveyCases& survey,
               io::FileOps& ops = io::systemFileOps());
/// The same for tables, each a list of its own.
void exportCsv(const ExportTarget& target, const std::vector<NamedTable>& lists,
               io::FileOps& ops = io::systemFileOps());

/// Writes casesCsvText to the target as exportCsv writes its text.
void exportCasesCsv(const ExportTarget& target, const SurveyCases& survey,
                    io::FileOps& ops = io::systemFileOps());
/// Writes casesCsvText with the sample's columns to the target.
void exportCasesCsv(const ExportTarget& target, const SurveyCases& survey,
                    const SampleFigures& sample, io::FileOps& ops = io::systemFileOps());

}  // namespace report
