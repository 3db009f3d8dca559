#pragma once

#include <string>
#include <vector>

#include "Export.h"
#include "io/FileOps.h"

namespace report {

/// The CSV text of these lists, one line per number (list, row, slot, number, code, legend,
/// note), as Excel in a Russian locale opens it by a double click: UTF-8 with a byte order
/// mark, ";" between fields, CR LF after each line, fields quoted as RFC 4180 says.
std::string csvText(const std::vector<NamedTable>& lists);

/// Writes csvText to the target: a file (the file system's bytes) is replaced atomically, and
/// on failure an io::Error names it and the old file stays as it was. ops are the system
/// calls the write uses.
void exportCsv(const ExportTarget& target, const std::vector<NamedTable>& lists,
               io::FileOps& ops = io::systemFileOps());

}  // namespace report
