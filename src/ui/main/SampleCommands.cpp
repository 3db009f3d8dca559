#include "SampleCommands.h"

#include <algorithm>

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

namespace {

// The exchange of a list whose numbers are all of one; 0 when they are of several.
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

}  // namespace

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
    if (!file || !file->sample || file->handedOut.empty()) return false;

    const std::uint32_t left = sample::numbersLeft(*file);
    constexpr auto kFromSample = QMessageBox::Yes;
    constexpr auto kOwnExchange = QMessageBox::No;
    const QMessageBox::StandardButton answer =
        left == 0
            ? showMessage(&window, QMessageBox::Question,
                          (file->handedOut.size() < file->plan.replicates
                               ? QStringLiteral("Номера выпущенных частей выборки опроса "
                                                "кончились: следующую часть выпускает "
                                                "руководитель опроса («Опрос → Выборка "
                                                "опроса…»).")
                               : QStringLiteral("Все номера выборки опроса розданы.")) +
                              QStringLiteral(" Сделать список по станции?"),
                          kOwnExchange | QMessageBox::Cancel, QMessageBox::Cancel,
                          {{kOwnExchange, QStringLiteral("По &станции…")}})
            : showMessage(&window, QMessageBox::Question,
                          QStringLiteral("В папке опроса есть выборка: осталось %1 номеров "
                                         "выпущенных частей. Откуда взять номера нового списка?")
                              .arg(left),
                          kFromSample | kOwnExchange | QMessageBox::Cancel, kFromSample,
                          {{kFromSample, QStringLiteral("Из &выборки опроса")},
                           {kOwnExchange, QStringLiteral("По &станции…")}});
    if (answer == kOwnExchange) return false;
    if (answer != kFromSample) return true;

    const int proposed =
        std::clamp(settings::ProgramSettings(window.iniFile()).count(), 1, static_cast<int>(left));
    bool ok = false;
    const int count =
        QInputDialog::getInt(&window, QStringLiteral("Из выборки опроса"),
                             QStringLiteral("Сколько номеров взять (осталось %1)?").arg(left),
                             proposed, 1, static_cast<int>(left), 1, &ok);
    if (!ok) return true;

    std::vector<std::string> numbers;
    try {
        numbers = store.handOut(static_cast<std::uint32_t>(count));
    } catch (const std::exception& error) {
        showMessage(&window, QMessageBox::Warning, errorText(error));
        return true;
    }
    TTelDoc* document = window.createDocumentWindow();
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
