#pragma once

#include <string>
#include <vector>

namespace files {

/// Names (without the folder, as the file system's bytes) of the tel files in dir, in the order the
/// file system returns them: regular files, and links to them, whose name ends in ".tel" in any
/// letter case, as the open dialog's filter matches them. Hidden files, folders, devices, pipes and
/// broken links are left out. An empty dir, a missing or unreadable folder give an empty list.
std::vector<std::string> telFilesIn(const std::string& dir);

}  // namespace files
