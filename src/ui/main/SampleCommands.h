#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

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

/// The exchange of a list whose numbers are all of one; 0 when they are of several.
std::int32_t commonStation(const std::vector<std::string>& numbers);

/// What New is to make when the survey has a sample.
struct SampleChoice {
    enum Kind { FromSample, OwnExchange, Cancelled } kind = Cancelled;
    int count = 0;  ///< for FromSample
};

/// New's question when the survey has a sample with left numbers of its released replicates
/// to hand out: "Из выборки опроса" (and then how many, proposedCount first), an exchange of
/// one's own, or Cancel; at most mostPerList numbers. With none left it says why
/// (moreToRelease: the supervisor releases the next replicate) and offers the exchange or
/// Cancel.
SampleChoice chooseSampleList(QWidget* parent, std::int64_t left, bool moreToRelease,
                              int proposedCount, std::int64_t mostPerList);

}  // namespace ui
