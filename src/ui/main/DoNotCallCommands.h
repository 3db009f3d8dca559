#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "phonelist/DoNotCallList.h"

class QWidget;

namespace ui {

/// The main window's do-not-call list: kept in DoNotCall.txt beside the blacklist, loaded at
/// start-up and saved at exit as the blacklist is, and written at once whenever the user
/// changes it, so that another copy of the program started meanwhile leaves those numbers
/// out too.
class DoNotCallCommands {
public:
    /// window parents the questions and the dialog; the file is placed as the blacklist is
    /// for a program in programDirectory (file-system bytes, ending in "/"); showStatus
    /// reports what was done on the status bar.
    DoNotCallCommands(QWidget& window, std::string programDirectory,
                      std::function<void(const QString&)> showStatus);

    phonelist::DoNotCallList& list() { return m_list; }
    const phonelist::DoNotCallList& list() const { return m_list; }
    /// The file the list is written to (file-system bytes).
    std::string path() const;

    /// Reads the list, with the numbers an earlier run could not save; tells the user when
    /// the file cannot be read.
    void loadAtStart();
    /// Saves the list at exit, keeping for the next start what cannot be saved; tells the
    /// user where and which.
    void saveAtExit();

    /// Asks whether the number is never to be called again and, if so, adds it and writes
    /// the file at once. A number the list holds already is only told of.
    void neverCall(QWidget* parent, const QString& number);
    /// "Опрос → Не звонить…": the dialog; what it changed is written at OK.
    void editList();
    /// Called with the numbers the list gains by the two commands above, once written (the
    /// team shares them).
    void setNumbersAdded(std::function<void(const std::vector<std::string>&)> handler) {
        m_numbersAdded = std::move(handler);
    }

    /// The file naming the numbers the team's shared list put into this one (file-system
    /// bytes): "DoNotCall.team.txt" beside it.
    std::string teamPath() const;
    /// Joins what became of the team's shared list: a number added there that this list
    /// lacks comes in, marked as the team's; a number taken out there goes from this list
    /// only when the team's list put it here. A number this machine's user marked stays
    /// until this user takes it out, whatever the server says of it. Writes both files at
    /// once when they change; returns whether they are written (false, with the user told,
    /// when not: the next look joins the changes again).
    bool joinTeamChanges(const std::vector<std::string>& added,
                         const std::vector<std::string>& removed);

private:
    /// The numbers are this machine's user's now: a later removal on the server leaves them.
    void ownNumbers(const std::vector<std::string>& numbers);
    /// Writes the list now; false, with the user told, when it could not be written (the
    /// exit tries again).
    bool saveNow();

    QWidget& m_window;
    std::string m_programDirectory;
    std::function<void(const QString&)> m_showStatus;
    std::function<void(const std::vector<std::string>&)> m_numbersAdded;
    phonelist::DoNotCallList m_list;
};

}  // namespace ui
