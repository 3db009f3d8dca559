#include "SurveyCommands.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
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
#include "phonelist/NumberSlots.h"
#include "phonelist/RandomSource.h"
#include "report/CallBack.h"
#include "report/Export.h"
#include "report/SampleFigures.h"
#include "report/Survey.h"
#include "settings/ProgramSettings.h"
#include "team/Schema.h"
#include "team/TeamClient.h"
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

// The lists open in windows, with what is being typed in a cell committed first, under the
// identity of their documents; a list never saved has no file to stand in for, and counts
// only where every open list does. They are copied into the source, so the window keeps
// answering while it is read, and a list edited or closed meanwhile does not change or
// vanish under the reading.
void addOpenLists(TMainForm& window, report::SurveySource& source) {
    for (TTelDoc* document : window.documents()) {
        if (!document->ClientDataSet1.isOpen()) continue;
        document->commitPendingEdit();
        const phonelist::PhoneDocument& list = document->document();
        const report::OpenListIdentity identity{list.listId(), list.parentId()};
        if (list.fileName().empty()) {
            source.addUnsavedList(list.caption(), document->ClientDataSet1, identity);
        } else {
            source.addOpenList(list.fileName(), document->ClientDataSet1, identity);
        }
    }
}

// What the export of a folder found.
struct FolderExport {
    report::FolderSummary summary;
    bool empty = false;
    /// Why the folder's sample plan could not be read; the export is then without it.
    std::string sampleError;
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
            FolderExport result;
            result.summary = report::summarizeSurvey(source, read);
            result.empty =
                result.summary.survey->lists().empty() && result.summary.failures.empty();
            if (!result.summary.cancelled && !result.empty) {
                // With a plan beside the lists the workbook counts as the results window does.
                const std::optional<report::SampleFigures> sample = report::surveySampleFigures(
                    *result.summary.survey, source.paths(), {}, result.sampleError);
                report::writeExport(format, file, *result.summary.survey,
                                    sample ? &*sample : nullptr);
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
    QStringList lines;
    if (!found->summary.failures.empty()) {
        lines << QStringLiteral("Эти списки не прочитаны и в файл не вошли:");
        for (const report::ReadFailure& failure : found->summary.failures) {
            lines << QString::fromStdString(failure.message);
        }
    }
    if (!found->sampleError.empty()) {
        lines << QString::fromStdString(found->sampleError) +
                     QStringLiteral(" Итоги записаны без выборки.");
    }
    if (!lines.isEmpty()) showMessage(&window, QMessageBox::Warning, lines.join(u'\n'));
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
    report::writeExport(
        choice.format, encodePath(path),
        std::vector<report::NamedTable>{{listName(*document), &document->ClientDataSet1}});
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

namespace {

// The cases of the survey the active list belongs to: the lists of its folder, and every list
// open in a window as it holds it; read by a background job while the window waits. Null when
// the user gave the reading up.
std::shared_ptr<const report::SurveyCases> surveyOfActiveList(TMainForm& window,
                                                              const TTelDoc& active) {
    report::SurveySource source;
    const std::string& fileName = active.document().fileName();
    if (!fileName.empty()) source.add(io::folderOf(fileName));
    addOpenLists(window, source);
    source.countEveryOpenList();

    std::shared_ptr<const report::SurveyCases> survey;
    QString error;
    BackgroundJob* job = runInBackground(
        &window,
        [source = std::move(source)](JobControl& control) {
            report::ReadControl read;
            read.cancel = &control.cancelFlag();
            read.progress = [&control](int done, int total) { control.progress(done, total); };
            report::FolderSummary summary = report::summarizeSurvey(source, read);
            return summary.cancelled ? nullptr : summary.survey;
        },
        [&survey](std::shared_ptr<const report::SurveyCases> read) { survey = std::move(read); },
        [&error](const QString& message) { error = message; });
    if (!waitForJob(
            &window, job,
            {applicationTitle(), QStringLiteral("Чтение списков папки…"), kProgressDelay})) {
        return nullptr;
    }
    if (!error.isEmpty()) throw base::Error(error.toStdString());
    return survey;
}

// Where the results that left numbers out of a call-back list were found.
QString resolvedWhere(bool team) {
    return team ? QStringLiteral("в других списках папки или у команды")
                : QStringLiteral("в других списках папки");
}

// Why the call-back list has no number: what was left out, and why.
QString nothingToCallBack(const report::CallBackList& list, bool team) {
    if (list.resolved == 0) {
        return list.leftOut > 0 ? QStringLiteral(
                                      "В списке нет номеров с кодом 3, по которым можно "
                                      "звонить: все они в списке «Не звонить».")
                                : QStringLiteral("В списке нет номеров с кодом 3.");
    }
    if (list.leftOut == 0) {
        return QStringLiteral(
                   "В списке нет номеров с кодом 3, по которым ещё нужно звонить: у "
                   "всех уже есть итог %1.")
            .arg(resolvedWhere(team));
    }
    return QStringLiteral(
               "В списке нет номеров с кодом 3, по которым можно и ещё нужно звонить: "
               "в списке «Не звонить» — %1, уже с итогом %2 — %3.")
        .arg(list.leftOut)
        .arg(team ? QStringLiteral("в других списках или у команды")
                  : QStringLiteral("в других списках"))
        .arg(list.resolved);
}

// What the status bar says of the numbers a call-back list left out, or nothing.
QString leftOutOfCallBack(const report::CallBackList& list, bool team) {
    QStringList parts;
    if (list.leftOut > 0) parts << QStringLiteral("из списка «Не звонить»: %1").arg(list.leftOut);
    if (list.resolved > 0) {
        parts << QStringLiteral("уже с итогом %1: %2").arg(resolvedWhere(team)).arg(list.resolved);
    }
    if (parts.isEmpty()) return {};
    return QStringLiteral("Не вошли номера %1.").arg(parts.join(QStringLiteral("; ")));
}

// The survey's cases due now and what the reading found, worked out by a background job.
struct SurveyDue {
    report::DueChoice choice;
    std::vector<report::ReadFailure> failures;
    bool empty = false;
};

QString shownMoment(std::int64_t utcMilliseconds) {
    return QDateTime::fromMSecsSinceEpoch(utcMilliseconds)
        .toLocalTime()
        .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

}  // namespace

std::string recallFolder(TMainForm& window) {
    const TTelDoc* active = window.activeDocument();
    if (active != nullptr && !active->document().fileName().empty()) {
        return io::folderOf(active->document().fileName());
    }
    return encodePath(window.fileCommands().startDirectory());
}

TTelDoc* openSurveyCallBackList(TMainForm& window, const RecallRequest& request) {
    report::SurveySource source;
    TTelDoc* active = window.activeDocument();
    const std::string folder = recallFolder(window);
    if (!folder.empty()) source.add(folder);
    addOpenLists(window, source);
    source.countEveryOpenList();

    // The do-not-call list is copied: the job must not read what the window may change.
    std::vector<std::string> neverCall = window.doNotCall().numbers();
    std::sort(neverCall.begin(), neverCall.end());

    // In team mode others may hold some of the due cases: the cases after them in the order
    // are chosen too, as many as the server takes at a time, to stand in for those.
    team::TeamClient* client = window.team().client();
    const std::size_t chosen =
        client != nullptr ? std::max(request.limit, static_cast<std::size_t>(team::kMaxListNumbers))
                          : request.limit;
    std::optional<SurveyDue> found;
    QString error;
    BackgroundJob* job = runInBackground(
        &window,
        [source = std::move(source), request, chosen,
         neverCall = std::move(neverCall)](JobControl& control) {
            report::ReadControl read;
            read.cancel = &control.cancelFlag();
            read.progress = [&control](int done, int total) { control.progress(done, total); };
            const report::FolderSummary summary = report::summarizeSurvey(source, read);
            SurveyDue due;
            due.failures = summary.failures;
            due.empty = summary.survey->caseCount() == 0;
            if (summary.cancelled || due.empty) return due;
            phonelist::RandomSource random;
            random.seed(static_cast<std::uint32_t>(request.now.utcMilliseconds));
            due.choice = report::dueCases(
                *summary.survey, request.rules, request.now, request.interviewer, chosen, random,
                [&neverCall](std::string_view number) {
                    return std::binary_search(neverCall.begin(), neverCall.end(), number);
                });
            return due;
        },
        [&found](SurveyDue result) { found = std::move(result); },
        [&error](const QString& message) { error = message; });
    if (!waitForJob(
            &window, job,
            {applicationTitle(), QStringLiteral("Чтение списков опроса…"), kProgressDelay})) {
        return nullptr;
    }
    if (!found) throw base::Error(error.toStdString());
    if (!found->failures.empty()) {
        QStringList lines{QStringLiteral("Эти списки не прочитаны и в опрос не вошли:")};
        for (const report::ReadFailure& failure : found->failures) {
            lines << QString::fromStdString(failure.message);
        }
        showMessage(&window, QMessageBox::Warning, lines.join(u'\n'));
    }
    const report::DueChoice& choice = found->choice;
    if (choice.cases.empty()) {
        QString text = found->empty ? QStringLiteral("В опросе нет номеров.")
                                    : QStringLiteral("Сейчас перезванивать некому.");
        if (!found->empty) {
            if (choice.nextDue) {
                text += QStringLiteral(" Следующий номер можно будет набрать %1.")
                            .arg(shownMoment(*choice.nextDue));
            } else {
                text += QStringLiteral(
                    " Ни одного номера без итога, по которому ещё можно звонить, в опросе не "
                    "осталось.");
            }
            if (choice.neverCall > 0) {
                text += QStringLiteral(" В списке «Не звонить»: %1.").arg(choice.neverCall);
            }
        }
        showMessage(&window, QMessageBox::Information, text);
        return nullptr;
    }

    // In team mode the list takes only the numbers the server holds for this login, so that
    // no two interviewers re-call one number at once; a case another holds gives way to the
    // next one due, round by round, until the list has its count or no due case is left.
    // Without an answer the list is made as without a server, and the user is told that its
    // numbers are not held.
    const std::vector<report::DueCase>& candidates = choice.cases;
    std::vector<report::DueCase> cases;
    std::size_t takenByOthers = 0;
    QString notHeld;
    bool heldForMe = false;
    if (client != nullptr && window.team().client() == client) {
        const std::int32_t minutes = std::clamp(request.rules.reservationMinutes, 1, 1440);
        constexpr int kHoldRounds = 20;
        std::size_t next = 0;
        for (int round = 0;
             round < kHoldRounds && cases.size() < request.limit && next < candidates.size();
             ++round) {
            const std::size_t wanted =
                std::min(request.limit - cases.size(), candidates.size() - next);
            std::vector<std::string> asked;
            asked.reserve(wanted);
            for (std::size_t k = next; k < next + wanted; ++k) {
                asked.push_back(candidates[k].number);
            }
            std::optional<std::vector<std::string>> held;
            BackgroundJob* hold = window.team().whenReady(
                client->holdRecalls(std::move(asked), minutes),
                [&held](std::vector<std::string> numbers) { held = std::move(numbers); },
                [&notHeld](const QString& message) { notHeld = message; });
            if (!waitForJob(&window, hold, serverWaitBox())) {
                // Given up: what the earlier rounds held goes back at once.
                if (heldForMe && window.team().client() == client) {
                    std::vector<std::string> mine;
                    for (const report::DueCase& line : cases) mine.push_back(line.number);
                    try {
                        client->releaseRecalls(std::move(mine));
                    } catch (const std::exception&) {
                        // The holds run out in their time.
                    }
                }
                return nullptr;
            }
            if (!held) break;
            heldForMe = true;
            std::sort(held->begin(), held->end());
            for (std::size_t k = next; k < next + wanted; ++k) {
                if (std::binary_search(held->begin(), held->end(), candidates[k].number)) {
                    cases.push_back(candidates[k]);
                } else {
                    ++takenByOthers;
                }
            }
            next += wanted;
        }
        // The list holds only numbers held for this login when the server answered at all:
        // one that stopped answering half-way made the list shorter, not unheld.
        if (heldForMe) notHeld.clear();
        if (!heldForMe) {
            cases.assign(candidates.begin(),
                         candidates.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(request.limit, candidates.size())));
        }
        if (cases.empty()) {
            showMessage(&window, QMessageBox::Information,
                        QStringLiteral("Все номера, которым пора звонить (%1), сейчас "
                                       "перезванивают другие интервьюеры.")
                            .arg(takenByOthers));
            return nullptr;
        }
    } else {
        cases.assign(candidates.begin(),
                     candidates.begin() +
                         static_cast<std::ptrdiff_t>(std::min(request.limit, candidates.size())));
    }

    std::vector<phonelist::Row> rows;
    phonelist::Row row;
    int slot = 0;
    for (const report::DueCase& line : cases) {
        if (slot == 0) row = phonelist::Row{};
        row[static_cast<std::size_t>(phonelist::telField(slot + 1))] = line.number;
        // The note tells the caller what was agreed; it fits, since a list held it.
        if (!line.note.empty()) {
            row[static_cast<std::size_t>(phonelist::noteField(slot + 1))] = line.note;
        }
        if (++slot == phonelist::kSlotCount) {
            rows.push_back(row);
            slot = 0;
        }
    }
    if (slot != 0) rows.push_back(row);

    TTelDoc* document = window.createDocumentWindow();
    document->document().setStation(report::stationOfNumber(cases.front().number));
    // A list of the survey's: its numbers' cases are the survey's, found by their numbers.
    if (active != nullptr && window.documents().contains(active)) {
        document->document().setParentId(active->document().listId());
    }
    document->ClientDataSet1.load(rows);
    for (const report::DueCase& line : cases) {
        if (line.appointment)
            document->ClientDataSet1.setAppointment(line.number, *line.appointment);
    }
    document->SetModified(true);
    if (heldForMe) {
        std::vector<std::string> held;
        held.reserve(cases.size());
        for (const report::DueCase& line : cases) held.push_back(line.number);
        window.team().recallListHeld(document, std::move(held));
    }
    window.enablePrint();
    QString told = QStringLiteral("Перезвонить по опросу: %1 из %2 номеров, которым пора звонить.")
                       .arg(cases.size())
                       .arg(choice.due);
    if (choice.neverCall > 0) {
        told +=
            QStringLiteral(" Не вошли номера из списка «Не звонить»: %1.").arg(choice.neverCall);
    }
    if (takenByOthers > 0) {
        told += QStringLiteral(" Заняты другими интервьюерами: %1.").arg(takenByOthers);
    }
    if (!notHeld.isEmpty()) {
        told += QStringLiteral(" Номера не закреплены за вами: %1").arg(notHeld);
    }
    if (!request.rulesSource.isEmpty()) {
        told += QStringLiteral(" Правила перезвона — %1.").arg(request.rulesSource);
    }
    window.statusBar()->showMessage(told);
    return document;
}

TTelDoc* openCallBackList(TMainForm& window) {
    TTelDoc* active = window.activeDocument();
    if (active == nullptr) {
        showMessage(&window, QMessageBox::Information, QStringLiteral("Нет активного списка."));
        return nullptr;
    }
    active->commitPendingEdit();
    // A number whose case another list of the survey has resolved is called no more.
    std::shared_ptr<const report::SurveyCases> survey;
    try {
        survey = surveyOfActiveList(window, *active);
    } catch (const std::exception& error) {
        window.ShowMsg(errorText(error));
        return nullptr;
    }
    // The window may have gone while the survey was read.
    if (survey == nullptr || !window.documents().contains(active)) return nullptr;
    // In team mode a number someone else of the team resolved in the survey is called no
    // more either; without an answer the list is made from the folder alone, and says so.
    std::vector<std::string> teamResolved;
    QString teamUnknown;
    team::TeamClient* client = window.team().client();
    if (client != nullptr) {
        std::vector<std::string> asked;
        phonelist::forEachNumber(active->ClientDataSet1, [&](const phonelist::NumberSlot& slot) {
            if (slot.code == report::kCallBackCode) asked.emplace_back(slot.number);
        });
        if (!asked.empty()) {
            std::optional<std::vector<std::string>> answer;
            BackgroundJob* job = window.team().whenReady(
                client->resolvedNumbers(std::move(asked)),
                [&answer](std::vector<std::string> numbers) { answer = std::move(numbers); },
                [&teamUnknown](const QString& message) { teamUnknown = message; });
            if (!waitForJob(&window, job, serverWaitBox())) return nullptr;
            if (!window.documents().contains(active)) return nullptr;
            if (answer) teamResolved = std::move(*answer);
        }
    }
    const phonelist::DoNotCallList& neverCall = window.doNotCall();
    const report::CallBackList list = report::callBackList(
        active->ClientDataSet1, active->document().station(),
        [&neverCall](std::string_view number) { return neverCall.contains(number); },
        [&survey, &teamResolved](std::string_view number) {
            return survey->resolved(number) ||
                   std::binary_search(teamResolved.begin(), teamResolved.end(), number);
        });
    const bool team = client != nullptr;
    if (list.rows.empty()) {
        showMessage(&window, QMessageBox::Information, nothingToCallBack(list, team));
        return nullptr;
    }
    TTelDoc* document = window.createDocumentWindow();
    document->document().setStation(list.station);
    // A list of its own, made from the active one.
    document->document().setParentId(active->document().listId());
    document->ClientDataSet1.load(list.rows);
    document->SetModified(true);
    window.enablePrint();
    QString told = leftOutOfCallBack(list, team);
    if (!teamUnknown.isEmpty()) {
        if (!told.isEmpty()) told += u' ';
        told += QStringLiteral("Итоги команды не проверены: %1").arg(teamUnknown);
    }
    if (!told.isEmpty()) window.statusBar()->showMessage(told);
    return document;
}

}  // namespace ui
