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

private:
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
