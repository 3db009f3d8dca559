#pragma once

#include <QString>
#include <QStringList>

namespace app {

/// What the program's command line asks for.
struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    /// The list files to open at start-up, in order: absolute paths whose bytes are kept as
    /// ui::decodePath keeps them.
    QStringList files;
    /// Why the command line is refused, for the user.
    QString problem;
};

/// Reads the arguments after the program's name: "--help" (or "-h") and "--version" answer
/// at once; every other argument is a list file, relative to the current folder unless it
/// is absolute; "--" makes the arguments after it files even when they begin with "-", and
/// any other argument that begins with "-" is refused. Qt's own options are to be taken out
/// first (QApplication does), else they are refused as well.
CommandLine readCommandLine(int argc, const char* const* argv);

/// What --help prints.
QString usageText();

/// What --version prints.
QString versionText();

}  // namespace app
