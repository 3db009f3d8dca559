/*
 * Keeps the do-not-call list in memory and on disk, and changes it by the user's commands and by
 * the team's shared list. A second file marks the numbers that came from the team: joinTeamChanges
 * writes the marks and ownNumbers takes them off numbers the user adds, so that a removal by the
 * team touches only marked ones. Numbers the user adds also go to the m_numbersAdded handler;
 * those joined from the team do not, so they are not sent back. loadAtStart has to run before the
 * commands, and saveAtExit writes the list once more.
 */
#include "DoNotCallCommands.h"

#include <QMessageBox>

#include "DoNotCallDialog.h"
#include "phonelist/KeptList.h"
#include "ui/common/ErrorDisplay.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Passed to the phonelist functions, which build their messages as std::string; fromUtf8 turns the
// finished message back into a QString for showError.
std::string userErrorText(const std::exception& error) { return errorText(error).toStdString(); }

}  // namespace

DoNotCallCommands::DoNotCallCommands(QWidget& window, std::string programDirectory,
                                     std::function<void(const QString&)> showStatus)
    : m_window(window),
      m_programDirectory(std::move(programDirectory)),
      m_showStatus(std::move(showStatus)) {}

std::string DoNotCallCommands::path() const {
    return phonelist::listLocation(m_programDirectory, phonelist::kDoNotCallKind.fileName).path;
}

std::string DoNotCallCommands::teamPath() const {
    const std::string list = path();
    // Keeps everything up to the last slash: "/home/a/DoNotCall.txt" gives
    // "/home/a/DoNotCall.team.txt". Without a slash rfind returns npos, and adding 1 wraps it to
    // 0, which leaves the bare file name.
    return list.substr(0, list.rfind('/') + 1) + "DoNotCall.team.txt";
}

bool DoNotCallCommands::joinTeamChanges(const std::vector<std::string>& added,
                                        const std::vector<std::string>& removed) {
    if (added.empty() && removed.empty()) return true;
    // The marks are read before m_list is touched, so a team file that cannot be read leaves the
    // list as it was.
    phonelist::DoNotCallList fromTeam;
    try {
        fromTeam.load(teamPath());
    } catch (const std::exception& error) {
        // The path is in file-system bytes, hence fromLocal8Bit here and not fromUtf8.
        showError(QStringLiteral("Общий список «Не звонить» не принят: не читается файл «%1».\n%2")
                      .arg(QString::fromLocal8Bit(teamPath().c_str()), errorText(error)));
        return false;
    }
    // A number this list holds already is this machine's own: the team's removal leaves it.
    std::vector<std::string> gained;
    for (const std::string& number : added) {
        if (m_list.add(number)) gained.push_back(number);
    }
    // The new marks go in before the removals are looked up, so a number that is new here and
    // stands in both added and removed comes in and goes out again.
    fromTeam.addAll(gained);
    std::vector<std::string> gone;
    for (const std::string& number : removed) {
        if (fromTeam.contains(number)) gone.push_back(number);
    }
    m_list.removeAll(gone);
    fromTeam.removeAll(gone);
    // Changes that alter nothing here write neither file.
    if (gained.empty() && gone.empty()) return true;
    // The list first: a crash between the two leaves a team number marked as the user's
    // own, which stays, never one of the user's marked as the team's.
    if (!saveNow()) return false;
    try {
        fromTeam.save(teamPath());
    } catch (const std::exception& error) {
        showError(QStringLiteral("Не сохранён файл «%1» с номерами общего списка «Не звонить».\n%2")
                      .arg(QString::fromLocal8Bit(teamPath().c_str()), errorText(error)));
        return false;
    }
    return true;
}

void DoNotCallCommands::ownNumbers(const std::vector<std::string>& numbers) {
    if (numbers.empty()) return;
    try {
        phonelist::DoNotCallList fromTeam;
        fromTeam.load(teamPath());
        // The file is rewritten only when a mark was really taken off.
        if (fromTeam.removeAll(numbers) > 0) fromTeam.save(teamPath());
    } catch (const std::exception&) {
        // Left as the team's: a supervisor's removal would take it out here too, as it does
        // everywhere else.
    }
}

void DoNotCallCommands::loadAtStart() {
    const phonelist::ListLocation location =
        phonelist::listLocation(m_programDirectory, phonelist::kDoNotCallKind.fileName);
    // The list may be read from one place and written to another: readPath is where it is found
    // now, path is where saveNow and saveAtExit put it.
    const std::string message = phonelist::loadListAtStart(
        m_list, phonelist::kDoNotCallKind, location.readPath, location.path, userErrorText);
    if (!message.empty()) showError(fromUtf8(message));
    m_list.prepare();
}

void DoNotCallCommands::saveAtExit() {
    const std::string message =
        phonelist::keepListAtExit(m_list, phonelist::kDoNotCallKind, path(), userErrorText);
    if (!message.empty()) showError(fromUtf8(message));
}

bool DoNotCallCommands::saveNow() {
    try {
        m_list.save(path());
        // Numbers another copy wrote meanwhile came in with the save.
        m_list.prepare();
        return true;
    } catch (const std::exception& error) {
        showError(QStringLiteral("Список «Не звонить» не сохранен.\n%1\nИзменения остаются в "
                                 "программе; она попробует сохранить их ещё раз при выходе.")
                      .arg(errorText(error)));
        return false;
    }
}

void DoNotCallCommands::neverCall(QWidget* parent, const QString& number) {
    const QString shown = number.trimmed();
    if (shown.isEmpty()) return;
    if (m_list.contains(shown.toStdString())) {
        m_showStatus(QStringLiteral("Номер %1 уже в списке «Не звонить».").arg(shown));
        return;
    }
    const auto answer = showMessage(
        parent != nullptr ? parent : &m_window, QMessageBox::Question,
        QStringLiteral("Больше никогда не звонить по номеру %1?\n\nНомер войдёт в список «Не "
                       "звонить»: его не будет в новых списках и в списках «Перезвонить».")
            .arg(shown),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes,
        {{QMessageBox::Yes, QStringLiteral("&Не звонить")},
         {QMessageBox::Cancel, QStringLiteral("&Отмена")}});
    if (answer != QMessageBox::Yes) return;
    const std::string added = shown.toStdString();
    m_list.add(added);
    // A mark left in the team file from earlier would let the team's next removal take this number
    // out, so it is dropped along with the adding.
    ownNumbers({added});
    if (saveNow())
        m_showStatus(QStringLiteral("Номер %1 внесён в список «Не звонить».").arg(shown));
    // Shared even when this file could not be written: the exit writes it again.
    if (m_numbersAdded) m_numbersAdded({added});
}

void DoNotCallCommands::editList() {
    DoNotCallDialog dialog(&m_window, m_list.numbers());
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog worked on a copy made when it opened. Applying only its differences leaves alone
    // the numbers that came into m_list while it was open.
    const std::vector<std::string> removed = dialog.removed();
    const std::vector<std::string> added = dialog.added();
    if (removed.empty() && added.empty()) return;
    m_list.removeAll(removed);
    const std::vector<std::string> gained = m_list.addAll(added);
    ownNumbers(gained);
    const bool saved = saveNow();
    // As in neverCall, the team is told whether or not the file could be written.
    if (m_numbersAdded && !gained.empty()) m_numbersAdded(gained);
    if (saved) {
        m_showStatus(QStringLiteral("Список «Не звонить» сохранен: добавлено номеров: %1, "
                                    "убрано: %2.")
                         .arg(added.size())
                         .arg(removed.size()));
    }
}

}  // namespace ui
