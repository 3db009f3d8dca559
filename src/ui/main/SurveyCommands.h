#pragma once

#include <QString>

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

}  // namespace ui
