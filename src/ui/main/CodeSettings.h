#pragma once

#include <string>

#include <QString>

namespace settings {
class ProfileFile;
}

namespace ui {

/// Makes the result codes and e that Quorlen.ini describes ([Codes], [Outcomes] E) those of
/// every figure, as report::CodeBook::install does. Returns what is wrong with the settings
/// and was not told before in this run of the program, one problem a line; empty when
/// nothing new is wrong. An unreadable file keeps the codes installed before.
/// teamCodes, when given, are the survey's own [Codes] lines from the team's server, which
/// stand for the file's [Codes]; [Outcomes] E is still the file's.
QString installCodeBook(const settings::ProfileFile& file, const std::string* teamCodes = nullptr);

}  // namespace ui
