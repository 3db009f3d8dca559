#include "SurveyCommands.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStatusBar>

#include "TelUnit.h"
#include "base/Error.h"
#include "io/Paths.h"
#include "phonelist/DoNotCallList.h"
#include "report/CallBack.h"
#include "report/Export.h"
#include "report/Outcomes.h"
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

QString startDirectory(TMainForm& window) {
    return decodePath(settings::ProgramSettings::readFrom(window.iniFile())
                          .directory(encodePath(window.programDirectory())));
}

// The name a list's lines and sheet carry: its file name, or the window's caption for a
// list never saved.
std::string listName(const TTelDoc& document) {
    const std::string& fileName = document.document().fileName();
    if (fileName.empty()) return document.document().caption();
    return io::displayPath(io::fileNameOf(fileName));
}

void write(const QString& path, ExportFormat format, const std::vector<report::NamedTable>& lists) {
    if (format == ExportFormat::Xlsx) {
        report::exportXlsx(encodePath(path), lists);
    } else {
        report::exportCsv(encodePath(path), lists);
    }
}

// Open lists by the absolute path of their files, with what is being typed in a cell
// committed first; lists never saved have no file to stand in for.
std::vector<std::pair<QString, TTelDoc*>> openListFiles(TMainForm& window) {
    std::vector<std::pair<QString, TTelDoc*>> open;
    for (TTelDoc* document : window.documents()) {
        const std::string& fileName = document->document().fileName();
        if (fileName.empty() || !document->ClientDataSet1.isOpen()) continue;
        document->commitPendingEdit();
        open.emplace_back(QFileInfo(decodePath(fileName)).absoluteFilePath(), document);
    }
    return open;
}

using OpenTables = std::vector<std::pair<QString, const phonelist::PhoneTable*>>;

// The table standing in for a list file, or null when the file's list is not open.
const phonelist::PhoneTable* tableFor(const OpenTables& open, const QString& file) {
    const QString absolute = QFileInfo(file).absoluteFilePath();
    for (const auto& [name, table] : open) {
        if (name == absolute) return table;
    }
    return nullptr;
}

// What the export of a folder found.
struct FolderExport {
    report::FolderSummary summary;
    bool empty = false;
};

// The lists of a folder with the open ones as their windows hold them, read and written by a
// background job while the window waits. The open lists are copied first: the window keeps
// answering meanwhile, and a list edited or closed then must not change or vanish under the
// export. The tables read from files live only for the callback, so they are kept here until
// the file is written.
void writeFolder(TMainForm& window, const ExportChoice& choice, const QString& path) {
    auto tables = std::make_shared<std::deque<phonelist::PhoneTable>>();
    auto open = std::make_shared<OpenTables>();
    for (const auto& [file, document] : openListFiles(window)) {
        tables->emplace_back().load(document->ClientDataSet1.rows());
        open->emplace_back(file, &tables->back());
    }

    std::optional<FolderExport> found;
    QString error;
    BackgroundJob* job = runInBackground(
        &window,
        [tables, open, folder = choice.folder, format = choice.format, path](JobControl& control) {
            std::vector<report::NamedTable> lists;
            report::ReadOptions options;
            options.cancel = &control.cancelFlag();
            options.progress = [&control](int done, int total, const std::string&) {
                control.progress(done, total);
            };
            options.openTable = [open](const std::string& file) {
                return tableFor(*open, decodePath(file));
            };
            options.listRead = [&](const std::string& file, const phonelist::PhoneTable& table) {
                const std::string name = io::displayPath(io::fileNameOf(file));
                const auto* openTable = tableFor(*open, decodePath(file));
                if (openTable == nullptr) {
                    tables->emplace_back().load(table.rows());
                    openTable = &tables->back();
                }
                lists.push_back({name, openTable});
            };
            FolderExport result;
            result.summary = report::summarizeFolder(encodePath(folder), options);
            result.empty = lists.empty() && result.summary.failures.empty();
            if (!result.summary.cancelled && !result.empty) write(path, format, lists);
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
    write(path, choice.format, {{listName(*document), &document->ClientDataSet1}});
}

ResultsSources resultsSources(TMainForm& window) {
    ResultsSources sources;
    sources.startDirectory = startDirectory(window);
    if (window.team().used()) {
        sources.survey =
            QString::fromStdString(settings::ProgramSettings(window.iniFile()).team().survey);
        sources.teamSummary = [&window] {
            team::TeamClient* client = window.team().client();
            if (client == nullptr) throw base::Error("Командная работа выключена.");
            return client->teamSummary();
        };
    }
    sources.activeList = [&window]() -> std::optional<report::NamedTable> {
        TTelDoc* document = window.activeDocument();
        if (document == nullptr || !document->ClientDataSet1.isOpen()) return std::nullopt;
        // A value still in a cell editor is part of the list the user sees.
        document->commitPendingEdit();
        return report::NamedTable{listName(*document), &document->ClientDataSet1};
    };
    sources.openLists = [&window] {
        OpenTables open;
        for (const auto& [file, document] : openListFiles(window)) {
            open.emplace_back(file, &document->ClientDataSet1);
        }
        return [open](const QString& path) { return tableFor(open, path); };
    };
    return sources;
}

void exportSurvey(TMainForm& window) {
    const QString start = startDirectory(window);
    ExportDialog dialog(&window, window.activeDocument() != nullptr, start);
    if (dialog.exec() != QDialog::Accepted) return;
    const ExportChoice choice = dialog.choice();

    const bool xlsx = choice.format == ExportFormat::Xlsx;
    QFileDialog files(&window);
    files.setObjectName(QStringLiteral("ExportFileDialog"));
    setHelpContext(files, HelpContext::Survey);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setNameFilter(xlsx ? QStringLiteral("Книга Excel (*.xlsx)")
                             : QStringLiteral("Текст CSV (*.csv)"));
    files.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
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
