#pragma once

#include <string>
#include <vector>

#include "io/FileOps.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// A list to export: the name its lines and sheet carry (its file name as people read it,
/// UTF-8) and its table.
struct NamedTable {
    std::string name;
    const phonelist::PhoneTable* table = nullptr;
};

/// The CSV text of these lists, one line per number (list, row, slot, number, code, legend,
/// note), as Excel in a Russian locale opens it by a double click: UTF-8 with a byte order
/// mark, ";" between fields, CR LF after each line, fields quoted as RFC 4180 says.
std::string csvText(const std::vector<NamedTable>& lists);

/// Writes csvText to path (the file system's bytes), replacing the file atomically. Throws
/// io::Error naming the file; the old file then stays as it was. ops are the system calls the write
/// uses.
void exportCsv(const std::string& path, const std::vector<NamedTable>& lists,
               io::FileOps& ops = io::systemFileOps());

/// Writes an Excel workbook to path: a summary sheet with each list's counts and rates and
/// their total, then a sheet per list with one line per number. Replaced atomically like
/// exportCsv; throws io::Error naming the file.
void exportXlsx(const std::string& path, const std::vector<NamedTable>& lists,
                io::FileOps& ops = io::systemFileOps());

/// The name of the summary sheet.
inline constexpr const char* kSummarySheetName = "Сводка";

/// Sheet names Excel accepts for these list names, in the same order: the name without
/// ".tel", the characters []:*?/\ and control characters replaced by "_", at most 31
/// characters, no apostrophe at either end, and no two alike (letter case aside), nor like
/// the summary sheet; a repeated name gets " (2)", " (3)" ...
std::vector<std::string> sheetNames(const std::vector<std::string>& listNames);

}  // namespace report
