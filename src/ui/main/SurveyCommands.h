#pragma once

#include <string>

#include <QString>

#include "phonelist/Clock.h"
#include "report/Recall.h"
#include "ui/results/ExportDialog.h"
#include "ui/results/ResultsWindow.h"

class QWidget;

namespace ui {

class TMainForm;
class TTelDoc;

/// The export command: asks what to export and the file name, then writes the file. A
/// failure is shown in a message box naming the file; the old file then stays.
void exportSurvey(TMainForm& window);

/// Writes the export to path. Lists open in a window count as the window holds them,
/// unsaved changes included; a folder is read and written by a background job, which shows
/// its progress once it lasts and may be cancelled. Throws an exception with the message for
/// the user when the file cannot be written.
void writeExport(TMainForm& window, const ExportChoice& choice, const QString& path);

/// What the results window counts: the active list and the open lists as their windows hold
/// them, and the DIR setting as the folder chooser's start.
ResultsSources resultsSources(TMainForm& window);

/// The call-back command: a new list window with every number of the active list whose code
/// is 3. Returns the window, or nullptr when there is nothing to call (the user is told).
TTelDoc* openCallBackList(TMainForm& window);

/// What a re-call of the survey needs to know besides the lists.
struct RecallRequest {
    report::RecallRules rules;
    /// Where the rules came from, as RecallCommands::rulesSource says it; the status bar
    /// names it with the list made.
    QString rulesSource;
    phonelist::Moment now;
    std::string interviewer;
    /// The most numbers the new list takes: the New dialog's count.
    std::size_t limit = 100;
};

/// The folder "Перезвонить по опросу" reads, the file system's bytes: the active list's
/// folder, or DIR when no saved list is active; empty when there is neither.
std::string recallFolder(TMainForm& window);

/// The survey's call-back command: a new list window with the cases of the survey due now
/// (the lists of the active list's folder, or of DIR without one, and every open list as it
/// stands), in the order they are to be called, each number with its note and appointment.
/// Returns the window, or nullptr when nothing is due (the user is told when the next case
/// will be) or the reading was given up.
TTelDoc* openSurveyCallBackList(TMainForm& window, const RecallRequest& request);

}  // namespace ui
