#include "SurveyCommands.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStatusBar>

#include "FileCommands.h"
#include "TelUnit.h"
#include "base/Error.h"
#include "io/Paths.h"
#include "phonelist/DoNotCallList.h"
#include "report/CallBack.h"
#include "report/Export.h"
#include "report/Survey.h"
#include "settings/ProgramSettings.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"
#include "ui/common/JobWait.h"
#include "ui/common/NativePath.h"
#include "ui/document/TelDocUnit.h"
#include "ui/results/ExportDialog.h"
#include "ui/team/TeamLink.h"

namespace ui {

namespace {

// A folder read sooner than this is written without a progress window flashing up.
constexpr std::chrono::milliseconds kProgressDelay(400);

// The name a list's lines and sheet carry: its file name, or the window's caption for a
// list never saved.
std::string listName(const TTelDoc& document) {
    const std::string& fileName = document.document().fileName();
    if (fileName.empty()) return document.document().caption();
    return io::displayPath(io::fileNameOf(fileName));
}

// The lists open in windows that have a file, with what is being typed in a cell committed
// first; lists never saved have no file to stand in for. They are copied into the source,
// so the window keeps answering while it is read, and a list edited or closed meanwhile
// does not change or vanish under the reading.
void addOpenLists(TMainForm& window, report::SurveySource& source) {
    for (TTelDoc* document : window.documents()) {
        const std::string& fileName = document->document().fileName();
        if (fileName.empty() || !document->ClientDataSet1.isOpen()) continue;
        document->commitPendingEdit();
        source.addOpenList(fileName, document->ClientDataSet1);
    }
}

// What the export of a folder found.
struct FolderExport {
    report::FolderSummary summary;
    bool empty = false;
};

// The lists of a folder with the open ones as their windows hold them, read and written by a
// background job while the window waits.
void writeFolder(TMainForm& window, const ExportChoice& choice, const QString& path) {
    report::SurveySource source({encodePath(choice.folder)});
    addOpenLists(window, source);

    std::optional<FolderExport> found;
    QString error;
    BackgroundJob* job = runInBackground(
        &window,
        [source = std::move(source), format = choice.format,
         file = encodePath(path)](JobControl& control) {
            report::ReadControl read;
            read.cancel = &control.cancelFlag();
            read.progress = [&control](int done, int total) { control.progress(done, total); };
            std::vector<report::SurveyList> lists;
            FolderExport result;
            result.summary = report::summarizeSurvey(source, read, &lists);
            result.empty = lists.empty() && result.summary.failures.empty();
            if (!result.summary.cancelled && !result.empty) {
                report::writeExport(format, file, report::namedTables(lists));
            }
            return result;
        },
        [&found](FolderExport result) { found = std::move(result); },
        [&error](const QString& message) { error = message; });
    if (!waitForJob(&window, job,
                    {applicationTitle(), QStringLiteral("Чтение списков…"), kProgressDelay})) {
        return;
    }
    if (!found) throw base::Error(error.toStdString());
    if (found->summary.cancelled) return;
    if (found->empty) {
        showMessage(&window, QMessageBox::Information,
                    QStringLiteral("В папке «%1» нет списков.")
                        .arg(displayPath(QDir::toNativeSeparators(choice.folder))));
        return;
    }
    if (!found->summary.failures.empty()) {
        QStringList lines{QStringLiteral("Эти списки не прочитаны и в файл не вошли:")};
        for (const report::ReadFailure& failure : found->summary.failures) {
            lines << QString::fromStdString(failure.message);
        }
        showMessage(&window, QMessageBox::Warning, lines.join(u'\n'));
    }
}

}  // namespace

void writeExport(TMainForm& window, const ExportChoice& choice, const QString& path) {
    if (choice.wholeFolder) {
        writeFolder(window, choice, path);
        return;
    }
    TTelDoc* document = window.activeDocument();
    if (document == nullptr) return;
    // A value still in a cell editor is part of the list the user sees.
    document->commitPendingEdit();
    report::writeExport(choice.format, encodePath(path),
                        {{listName(*document), &document->ClientDataSet1}});
}

ResultsSources resultsSources(TMainForm& window) {
    ResultsSources sources;
    sources.startDirectory = window.fileCommands().startDirectory();
    if (window.team().used()) {
        sources.survey =
            QString::fromStdString(settings::ProgramSettings(window.iniFile()).team().survey);
        sources.teamSummary = [&window] {
            team::TeamClient* client = window.team().client();
            if (client == nullptr) throw base::Error("Командная работа выключена.");
            return client->teamCaseFigures();
        };
    }
    sources.activeList = [&window](PendingEdit pending) -> std::optional<ActiveList> {
        TTelDoc* document = window.activeDocument();
        if (document == nullptr || !document->ClientDataSet1.isOpen()) return std::nullopt;
        // A value still in a cell editor is part of the list the user sees; a recount of its
        // own accord takes the list as posted, and leaves the editor to the user.
        if (pending == PendingEdit::Commit) document->commitPendingEdit();
        return ActiveList{{listName(*document), &document->ClientDataSet1},
                          decodePath(document->document().fileName())};
    };
    sources.openLists = [&window](report::SurveySource& source) { addOpenLists(window, source); };
    return sources;
}

void exportSurvey(TMainForm& window) {
    const QString start = window.fileCommands().startDirectory();
    ExportDialog dialog(&window, window.activeDocument() != nullptr, start);
    if (dialog.exec() != QDialog::Accepted) return;
    const ExportChoice choice = dialog.choice();

    const report::ExportFormatInfo& format = report::formatInfo(choice.format);
    QFileDialog files(&window);
    files.setObjectName(QStringLiteral("ExportFileDialog"));
    setHelpContext(files, HelpContext::Survey);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setNameFilter(QString::fromUtf8(format.fileFilter.data(), format.fileFilter.size()));
    files.setDefaultSuffix(QString::fromUtf8(format.suffix.data(), format.suffix.size()));
    files.setDirectory(start);
    if (files.exec() != QDialog::Accepted) return;
    const QString path = files.selectedFiles().value(0);
    if (path.isEmpty()) return;
    try {
        writeExport(window, choice, path);
    } catch (const std::exception& error) {
        window.ShowMsg(errorText(error));
    }
}

TTelDoc* openCallBackList(TMainForm& window) {
    TTelDoc* active = window.activeDocument();
    report::CallBackList list;
    if (active != nullptr) {
        active->commitPendingEdit();
        const phonelist::DoNotCallList& neverCall = window.doNotCall();
        list = report::callBackList(
            active->ClientDataSet1, active->document().station(),
            [&neverCall](std::string_view number) { return neverCall.contains(number); });
    }
    if (list.rows.empty()) {
        showMessage(&window, QMessageBox::Information,
                    active == nullptr ? QStringLiteral("Нет активного списка.")
                    : list.leftOut > 0
                        ? QStringLiteral("В списке нет номеров с кодом 3, по которым можно "
                                         "звонить: все они в списке «Не звонить».")
                        : QStringLiteral("В списке нет номеров с кодом 3."));
        return nullptr;
    }
    TTelDoc* document = window.createDocumentWindow();
    document->document().setStation(list.station);
    // A list of its own, made from the active one.
    document->document().setParentId(active->document().listId());
    document->ClientDataSet1.load(list.rows);
    document->SetModified(true);
    window.enablePrint();
    if (list.leftOut > 0) {
        window.statusBar()->showMessage(
            QStringLiteral("Не вошли номера из списка «Не звонить»: %1.").arg(list.leftOut));
    }
    return document;
}

}  // namespace ui
