#pragma once

#include <functional>

#include <QString>

namespace ui {

/// Where a command's error message goes.
using ErrorReport = std::function<void(const QString& message)>;

// How the windows' commands treat errors. Qt's widget libraries are built without exception
// support, so no exception may unwind out of a handler into Qt: every command that can fail
// runs through runCommand, which catches the error and hands its message to a report.
// - A command's error goes to the standard error display (showError), and the program goes on.
// - Save and Print report to the main window's own box (ShowMsg), which stays silent while the
//   window is hidden.
// - The help command swallows its errors: the help viewer reports a missing file itself.

/// Runs command and gives true; an error it throws is handed to report (by default the
/// standard error display) and gives false.
bool runCommand(const std::function<void()>& command, const ErrorReport& report = {});

/// The command as a slot that runs it through runCommand.
std::function<void()> guarded(std::function<void()> command, ErrorReport report = {});

}  // namespace ui
