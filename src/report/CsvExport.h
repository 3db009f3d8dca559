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

/// Writes csvText to path (the file system's bytes), replacing the file atomically. Throws
/// io::Error naming the file; the old file then stays as it was. ops are the system
/// calls the write uses.
void exportCsv(const std::string& path, const std::vector<NamedTable>& lists,
               io::FileOps& ops = io::systemFileOps());

}  // namespace report
