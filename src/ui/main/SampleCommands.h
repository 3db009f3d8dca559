#pragma once

#include <string>

namespace ui {

class TMainForm;

/// The folder of the survey's lists on this machine, where its sample plan lives: the folder
/// lists are opened from and saved to (DIR), file-system bytes.
std::string surveyFolder(TMainForm& window);

/// "Опрос → Выборка опроса…": the supervisor's dialog over the survey folder's plan.
void editSamplePlan(TMainForm& window);

/// New on one machine, when the survey's folder holds a sample with replicates released:
/// asks whether the new list is to be made of its next numbers ("Из выборки опроса"), and if
/// so how many, and makes it; the plan file records them as handed out. Returns true when New
/// is done with (the list was made, or the user cancelled), false when New is to go on with
/// an exchange and a count as usual.
bool newListFromSample(TMainForm& window);

}  // namespace ui
