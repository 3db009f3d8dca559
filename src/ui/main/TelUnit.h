#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QList>
#include <QMainWindow>

#include "phonelist/Blacklist.h"
#include "phonelist/PhoneDocument.h"
#include "print/GridPrinter.h"
#include "settings/ProfileFile.h"
#include "ui_TelUnit.h"

class QMdiSubWindow;
class QTimer;
class QToolButton;

namespace phonelist {
class DoNotCallList;
}

namespace ui {

class DoNotCallCommands;
class ElidedLabel;
class FileCommands;
class RecallCommands;
class ResultsWindow;
class TTelDoc;
class TeamCommands;
class TeamLink;
enum class SaveMode;
enum class SaveResult;

/// The main window: a frame for the document windows with the commands New, Open, Save
/// and Print, the menus, the toolbar and the status bar. It owns the settings file and the
/// blacklist for the whole run. The parts of its form keep their designer names, which are
/// also their object names (findChild reaches them); they are its own, not part of what it
/// offers the other units.
class TMainForm : public QMainWindow, private Ui::TMainForm {
    Q_OBJECT
public:
    /// The settings file is profilePath (a bare name lives in the user's configuration
    /// directory); the blacklist lives in programDirectory, by default the executable's, when
    /// that may be written. Paths hold bytes outside UTF-8 as decodePath does.
    explicit TMainForm(const QString& profilePath = QStringLiteral("Quorlen.ini"),
                       const QString& programDirectory = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    /// The blacklist of the whole run (Memo1), which New draws around and every list's close
    /// adds to.
    phonelist::Blacklist& blacklist() { return Memo1; }
    /// The numbers never to be called again, which New leaves out and call-backs skip.
    phonelist::DoNotCallList& doNotCall();
    /// The do-not-call list's file, its slot command and its dialog.
    DoNotCallCommands& doNotCallCommands() { return *m_doNotCall; }
    /// The printed survey form as the last Print laid it out (PrintDBGridEh1).
    const print::GridPrinter& gridPrinter() const { return PrintDBGridEh1; }

    settings::ProfileFile& iniFile() { return FIniFile; }
    /// Open, Save and the file drop-down; also how files named at start-up are opened.
    FileCommands& fileCommands() { return *m_files; }
    /// The directory of the program, ending in "/": the default DIR, and the blacklist's
    /// when it may be written.
    const QString& programDirectory() const { return m_programDirectory; }
    /// The blacklist file: beside the program when its folder may be written, else in the
    /// user's data directory ($XDG_DATA_HOME/quorlen/); stored in FBlackListPath as well.
    QString GetBlackListPath();
    /// The file start-up reads the blacklist from: GetBlackListPath(), or the blacklist left
    /// beside the program until the data directory holds one of its own.
    QString blackListSource();
    const QString& blackListPath() const { return FBlackListPath; }

    /// Creates a document window in the frame and makes it TelDoc.
    TTelDoc* createDocumentWindow();
    /// The active document window, or nullptr.
    TTelDoc* activeDocument() const;
    /// The document windows in the frame's child-window order.
    QList<TTelDoc*> documents() const;
    /// Print stays enabled once a list has been offered (New, Open, a call-back list).
    void enablePrint();

    /// How New generates: the draw the settings choose.
    phonelist::GenerateEnvironment generationEnvironment() const;

    /// The team's work: its client while the [Team] settings are set, and its status.
    TeamLink& team();
    /// The status bar's permanent label of the team's state, its whole text in the tool tip.
    ElidedLabel* teamStatusLabel() const;
    /// The status bar's label of the team's notices not yet seen; hidden while there are none.
    ElidedLabel* teamNoticesLabel() const;
    /// Where the team's journal lives: beside the settings file.
    QString teamJournalPath() const;

    /// The re-call rules, "Перезвонить по опросу", the calling hours and the status bar's
    /// appointments.
    RecallCommands& recall() { return *m_recall; }
    /// Who sets the codes typed here: the team's interviewer, or the login name.
    std::string interviewer() const;

    /// An error box with the application title; nothing while the window is hidden.
    void ShowMsg(const QString& text);

    /// Ends the program as closing this window does, for the system's request to end
    /// (SIGTERM, SIGHUP), which nobody is there to answer questions for: the dialogs up are
    /// closed, every list's changes are kept (FileCommands::saveUnattended) and its window
    /// closed without its questions, then the blacklist and the do-not-call list are saved as
    /// at exit and the application quits. What the user would have read (the lists kept, the
    /// boxes the end shows) goes to tell. Should a list be written nowhere, the end stops with
    /// that list open and a box saying so.
    void endUnattended(std::function<void(const QString&)> tell);

public slots:
    void actNewExecute();
    void actOpenExecute();
    void actSaveExecute();
    /// Saves the active list under a name the user chooses, and remembers its folder in DIR.
    void actSaveAsExecute();
    void actPrintExecute();
    void PopupMenu1Popup();
    void RecentFileClick(QAction* entry);
    /// Closes the active list with its close sequence, as its window's close button does.
    void actCloseExecute();
    void N8Click();
    void N9Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N15Click();
    void N16Click();
    void WebLink1Click();
    void WindowItemClick(QAction* entry);
    /// Opens the survey results window.
    void actResultsExecute();
    /// Exports the active list or a folder of lists to CSV or Excel.
    void actExportExecute();
    /// Opens a new list of the active list's numbers with code 3.
    void actCallBackExecute();
    /// Opens a new list of the survey's numbers due to be called again now.
    void actCallBackSurveyExecute();
    /// Stores the equal-probability draw for new lists; a refused write puts the item back.
    void actUniformSamplingToggled(bool on);
    /// Edits the [Team] settings; accepted ones take effect at once.
    void actTeamExecute();
    /// Shows, searches and edits the do-not-call list.
    void actDoNotCallExecute();
    /// "Опрос → Выборка опроса…".
    void actSamplePlanExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void FormCreate();
    /// Takes the result codes and e of the settings for the figures and the printed form, and
    /// tells what is wrong with them, once.
    void refreshCodeBook();
    /// Closes every document window, each with its close sequence, then saves the
    /// blacklist and the do-not-call list. A document window that refuses to close stops the
    /// exit.
    void FormClose(QCloseEvent* event);
    /// Saves the blacklist, merged with what other copies wrote, as at exit; the numbers
    /// added in this run that cannot be saved are kept for the next start, and the user is
    /// told where and which. Runs at exit and whenever a review adds numbers, so that they
    /// outlive a program that is killed.
    void saveBlacklist();
    /// One step of endUnattended: closes the popup or dialog in front, or, with none left,
    /// ends.
    void dismissOrEnd();
    void printActiveList();
    void nameSeparators();
    void setUpToolBar();
    void setUpIcons();
    void setUpSaveCommands();
    /// Ctrl+S while Save is disabled: a value still being typed into a cell may be the list's
    /// only change; once it is in the table, the list is saved as usual.
    void saveTypedValue();
    void connectHandlers();
    /// Connects the Опрос menu and shows the stored draw on its check item.
    void setUpSurveyCommands();
    /// Sets Save and Save As from the active document window; runs whenever another window
    /// comes to the front and whenever a list's modified state changes.
    void updateMenus();
    /// Tells an open results window that the active list has changed or is another one.
    void activeListChanged();
    /// Opens the first menu of the menu bar, as F10 does on other desktops.
    void openMenuBar();
    QString countRefusal(std::int32_t station, std::int32_t count) const;
    /// Saves through the file commands; a saved list's results then go to the team's server.
    SaveResult saveDocument(TTelDoc* document, SaveMode mode);

    /// The blacklist's lines; the name is the hidden text holder's that kept them once.
    phonelist::Blacklist Memo1;
    /// Lays out the active list as the printed survey form.
    print::GridPrinter PrintDBGridEh1;
    /// The file drop-down of the Open button.
    QMenu* PopupMenu1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton3;
    QToolButton* ToolButton4;
    QToolButton* ToolButton2;
    /// The 8 pixels between Save and Print.
    QAction* ToolButton6;

    settings::ProfileFile FIniFile;
    QString FBlackListPath;
    QString m_programDirectory;
    QAction* m_nextList;
    QAction* m_previousList;
    QAction* m_saveTypedValue = nullptr;
    QAction* m_menuKey;
    std::unique_ptr<FileCommands> m_files;
    // Before the team's commands, which draw around the list.
    std::unique_ptr<DoNotCallCommands> m_doNotCall;
    std::unique_ptr<TeamCommands> m_team;
    ResultsWindow* m_results = nullptr;
    RecallCommands* m_recall = nullptr;
    /// While endUnattended runs: closes the dialogs as they come, and where it is told.
    QTimer* m_unattendedEnd = nullptr;
    std::function<void(const QString&)> m_tell;
    bool m_ending = false;
};

/// The one main window.
extern TMainForm* MainForm;

/// The maker's web page.
extern const char* const kWebAddress;

}  // namespace ui
