#pragma once

#include <string>
#include <string_view>

#include "LineFile.h"

namespace phonelist {

class PhoneTable;

/// The numbers known not to exist: plain text lines, searched as one text (a line that
/// holds a number anywhere blocks it).
class Blacklist : public LineFile {
public:
    Blacklist();
};

/// Where the numbers that could not be saved wait for the next start:
/// "BlackList.unsaved.txt" in $XDG_DATA_HOME/quorlen/, by default ~/.local/share/quorlen/.
std::string keptNumbersPath();

/// What a save leaves in a blacklist file that held fileText: its lines, each followed by
/// CR LF, then the lines of added it lacks (linesMissingFrom).
std::string mergedBlacklistText(std::string fileText, std::string_view added);

/// Every number marked "does not exist" that the blacklist text does not contain, each
/// followed by CR LF, in row and slot order. The table's observers are silenced meanwhile.
std::string harvestNotExisting(PhoneTable& table, std::string_view blacklistText);

}  // namespace phonelist
