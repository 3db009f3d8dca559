/*
 * Makes a new list from the survey's sample, or tells the caller to go on with an ordinary list by
 * exchange. newListFromSample() reads the plan file of the survey folder, lets chooseSampleList()
 * ask for the source and the count, has the store hand the numbers out, and only then opens a
 * document for them. The folder comes from the settings at each call, so the plan dialog and the
 * new list work on the same plan file.
 */
#include "SampleCommands.h"

#include <algorithm>
#include <cstdint>

#include <QInputDialog>
#include <QMessageBox>
#include <QStatusBar>

#include "SampleDialog.h"
#include "TelUnit.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"
#include "sample/PlanStore.h"
#include "sample/Release.h"
#include "settings/ProgramSettings.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/NativePath.h"
#include "ui/document/TelDocUnit.h"

namespace ui {

// Compares the part before the first dash: "44-1234" and "44-5678" give 44, while adding "45-0001"
// gives 0. The -1 marks that nothing has been seen yet, so an empty vector also ends as 0. A
// number that does not begin with digits makes std::stol throw.
std::int32_t commonStation(const std::vector<std::string>& numbers) {
    std::int32_t station = -1;
    for (const std::string& number : numbers) {
        const std::string exchange = number.substr(0, number.find('-'));
        const std::int32_t value = static_cast<std::int32_t>(std::stol(exchange));
        if (station >= 0 && value != station) return 0;
        station = value;
    }
    return std::max(station, 0);
}

// Yes and No serve only as button identities here and carry their own captions. With nothing left
// the Yes button is not offered, so the code after the two early returns runs only when left is
// positive.
SampleChoice chooseSampleList(QWidget* parent, std::int64_t left, bool moreToRelease,
                              int proposedCount, std::int64_t mostPerList) {
    constexpr auto kFromSample = QMessageBox::Yes;
    constexpr auto kOwnExchange = QMessageBox::No;
    const QMessageBox::StandardButton answer =
        left <= 0
            ? showMessage(parent, QMessageBox::Question,
                          (moreToRelease ? QStringLiteral("Номера выпущенных частей выборки опроса "
                                                          "кончились: следующую часть выпускает "
                                                          "руководитель опроса («Опрос → Выборка "
                                                          "опроса…»).")
                                         : QStringLiteral("Все номера выборки опроса розданы.")) +
                              QStringLiteral(" Сделать список по станции?"),
                          kOwnExchange | QMessageBox::Cancel, QMessageBox::Cancel,
                          {{kOwnExchange, QStringLiteral("По &станции…")}})
            : showMessage(parent, QMessageBox::Question,
                          QStringLiteral("У опроса есть выборка: осталось %1 номеров "
                                         "выпущенных частей. Откуда взять номера нового списка?")
                              .arg(left),
                          kFromSample | kOwnExchange | QMessageBox::Cancel, kFromSample,
                          {{kFromSample, QStringLiteral("Из &выборки опроса")},
                           {kOwnExchange, QStringLiteral("По &станции…")}});
    if (answer == kOwnExchange) return {SampleChoice::OwnExchange, 0};
    if (answer != kFromSample) return {SampleChoice::Cancelled, 0};

    // The narrowing is harmless to the value because INT32_MAX is among the bounds. With 40 left
    // and 100 proposed, most is 40 and the input starts at 40. mostPerList must be at least 1,
    // since std::clamp needs its lower bound not above the upper.
    const int most = static_cast<int>(std::min({left, mostPerList, std::int64_t{INT32_MAX}}));
    bool ok = false;
    const int count =
        QInputDialog::getInt(parent, QStringLiteral("Из выборки опроса"),
                             QStringLiteral("Сколько номеров взять (осталось %1)?").arg(left),
                             std::clamp(proposedCount, 1, most), 1, most, 1, &ok);
    if (!ok) return {SampleChoice::Cancelled, 0};
    return {SampleChoice::FromSample, count};
}

std::string surveyFolder(TMainForm& window) {
    return settings::ProgramSettings(window.iniFile())
        .directory(encodePath(window.programDirectory()));
}

void editSamplePlan(TMainForm& window) {
    SampleDialog dialog(&window, surveyFolder(window), window.blacklist().text(),
                        window.doNotCall());
    dialog.exec();
}

bool newListFromSample(TMainForm& window) {
    const sample::PlanStore store(sample::planFilePath(surveyFolder(window)));
    std::optional<sample::PlanFile> file;
    try {
        file = store.read();
    } catch (const std::exception& error) {
        // A damaged plan keeps nobody from making a list of an exchange.
        showMessage(&window, QMessageBox::Warning,
                    errorText(error) + QStringLiteral("\nНовый список будет сделан без выборки."));
        return false;
    }
    // No plan file, a plan not yet drawn and a sample with no replicate released all lead silently
    // to the ordinary new list.
    if (!file || !file->sample || file->handedOut.empty()) return false;

    const SampleChoice choice = chooseSampleList(
        &window, sample::numbersLeft(*file), file->handedOut.size() < file->plan.replicates,
        settings::ProgramSettings(window.iniFile()).count(), INT32_MAX);
    if (choice.kind == SampleChoice::OwnExchange) return false;
    // True means that the command is finished, not that a list exists: returning false here would
    // confront a user who has just cancelled with the exchange questions.
    if (choice.kind == SampleChoice::Cancelled) return true;
    const int count = choice.count;

    std::vector<std::string> numbers;
    try {
        // The numbers are taken before any window is created, so a failure leaves no empty
        // document behind. It also ends the command instead of falling back to an exchange,
        // because the user had chosen the sample.
        numbers = store.handOut(static_cast<std::uint32_t>(count));
    } catch (const std::exception& error) {
        showMessage(&window, QMessageBox::Warning, errorText(error));
        return true;
    }
    TTelDoc* document = window.createDocumentWindow();
    // Numbers from several exchanges give station 0 here.
    document->document().setStation(commonStation(numbers));
    document->ClientDataSet1.load(sample::listRows(numbers));
    // The numbers are out of the sample now: the list must be saved, or they are lost to it.
    document->SetModified(true);
    window.enablePrint();
    window.statusBar()->showMessage(
        QStringLiteral("Список из выборки опроса: %1 номеров.").arg(numbers.size()));
    return true;
}

}  // namespace ui
