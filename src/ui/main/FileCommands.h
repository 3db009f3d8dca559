#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "ui/common/CommandGuard.h"
#include "ui/document/SaveResult.h"

class QAction;
class QMenu;
class QWidget;

namespace settings {
class ProfileFile;
}

namespace ui {

class TTelDoc;

/// The file commands of the main window: Open, Save, Save As and the file drop-down of the
/// Open button. They start in the folder the DIR setting names (by default the program's; a
/// first save starts elsewhere when the user may not write there), and Save remembers there
/// the folder a list was first saved to.
class FileCommands {
public:
    /// window parents the file dialogs; createDocument makes an empty document window in the
    /// frame, and documents gives the open ones; listOffered runs once a list may be printed;
    /// showMessage reports a failed save.
    FileCommands(QWidget& window, settings::ProfileFile& iniFile, const QString& programDirectory,
                 std::function<TTelDoc*()> createDocument,
                 std::function<QList<TTelDoc*>()> documents, std::function<void()> listOffered,
                 ErrorReport showMessage);

    /// The DIR setting: where Open and the file drop-down start.
    QString startDirectory() const;
    /// Where the file dialog of a list's first save starts: DIR when the user may keep files
    /// there, else the user's documents folder, else the home folder.
    QString saveStartDirectory() const;

    /// Asks for a list file and opens it in a new document window, which stays open and empty
    /// when the file cannot be read; the error is thrown. A file that is open already, under
    /// whatever name, is not opened twice: its window comes to the front.
    void open();
    /// Opens the list file at path as Open does, for a file named on the command line: in a
    /// new document window, which stays open and empty when the file cannot be read; the
    /// error goes to the standard error display.
    void openFile(const QString& path);
    /// Opens the file a drop-down entry stands for, if it is still there.
    void openRecent(QAction* entry);
    /// The window of the list whose file is the file at path (the same file, not merely the
    /// same name: a link or another spelling of its path leads to it too); nullptr for none.
    TTelDoc* documentOf(const QString& path) const;
    /// Fills the drop-down with the list files of DIR; their entries call chosen, and the entry
    /// for the files beyond the first ones calls more.
    void fillDropDown(QMenu& menu, const std::function<void(QAction*)>& chosen,
                      const std::function<void()>& more);

    /// Saves the document: asks for a file name if it has none (or always, under a new name),
    /// writes the list and marks it saved. An error is shown with showMessage and gives Failed;
    /// a cancelled file dialog gives Cancelled, a missing or closed list NotSaved. A list saved
    /// under a new name takes that name only once the file is written.
    SaveResult save(TTelDoc* document, SaveMode mode = SaveMode::ToItsFile);

    /// What saveUnattended did: told is for the user to read, empty when the list had nothing
    /// to save; kept is false when the list could be written nowhere.
    struct UnattendedSave {
        bool kept = true;
        QString told;
    };
    /// Keeps the changes of a list when nobody is there to be asked about them, as for an
    /// end the system asked for: a named list is saved to its file, as the save question's
    /// Save would; an unnamed one to a new file, "Безымянный.tel" or "Безымянный (2).tel" and
    /// so on, in the folder its first save would start in, never over another file. Where
    /// that fails, a copy goes to the data directory. No dialog is shown and DIR is not
    /// changed.
    UnattendedSave saveUnattended(TTelDoc& document);

private:
    SaveResult write(TTelDoc& document, SaveMode mode);
    void openDocument(const QString& path);
    void rememberFolder(const QString& path);

    QWidget& m_window;
    settings::ProfileFile& m_iniFile;
    QString m_programDirectory;
    std::function<TTelDoc*()> m_createDocument;
    std::function<QList<TTelDoc*>()> m_documents;
    std::function<void()> m_listOffered;
    ErrorReport m_showMessage;
};

}  // namespace ui
