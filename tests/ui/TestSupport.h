#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "phonelist/Clock.h"
#include "sample/PlanFile.h"

class QAbstractButton;
class QAction;
class QMdiArea;
class QMenu;
class QMenuBar;
class QMessageBox;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace ui {
class TMainForm;
class TTelDoc;
}  // namespace ui

namespace testing_ui {

/// A clock standing at a moment the test sets.
class FixedClock : public phonelist::Clock {
public:
    phonelist::Moment now() const override { return m_now; }
    void set(phonelist::Moment now) { m_now = now; }

private:
    phonelist::Moment m_now;
};

/// Today at noon, local time: inside the calling hours whenever a test runs.
phonelist::Moment noonToday();

/// Answers the modal dialogs the code under test opens, one step per dialog, in order.
/// A dialog that no step is left for is a test failure; it is rejected so the test ends.
class DialogDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    DialogDriver();
    ~DialogDriver() override;

    void then(Step step);
    int pending() const { return static_cast<int>(m_steps.size()); }
    /// Captions and texts of every dialog seen, for messages of failing tests.
    const QStringList& seen() const { return m_seen; }

private:
    void poll();

    std::deque<Step> m_steps;
    QPointer<QWidget> m_lastHandled;
    QStringList m_seen;
    QTimer m_timer;
};

/// The text of a message box, or the caption of any other dialog.
QString dialogText(QWidget* dialog);
/// Clicks a message box's standard button.
void clickMessageButton(QWidget* dialog, int standardButton);

std::string readFile(const QString& path);
/// The text with every CR taken out, to compare line structure alone.
std::string withoutCr(std::string text);
void writeFile(const QString& path, const std::string& bytes);

/// A sample plan of exchange 44 in two replicates of one number each: 44-00-00 the first's,
/// released and handed out, 44-00-01 the second's, not released.
sample::PlanFile twoReplicatesOf44();

/// The parts of the main window's form that tests reach, under their designer names, found
/// by those names as object names; a part missing from the window fails the test.
struct MainFormParts {
    explicit MainFormParts(ui::TMainForm& window);

    QAction* actNew;
    QAction* actOpen;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* actPrint;
    QAction* actClose;
    QAction* actResults;
    QAction* actExport;
    QAction* actCallBack;
    QAction* actUniformSampling;
    QAction* actTeam;
    QAction* actDoNotCall;
    QAction* N8;
    QAction* N11;
    QAction* N12;
    QAction* N13;
    QAction* N15;
    QAction* N16;
    QAction* WebLink1;
    QMenuBar* MainMenu1;
    QMenu* N1;
    QMenu* N9;
    QMenu* N10;
    QMenu* PopupMenu1;
    QMdiArea* mdiArea;
    QToolBar* ToolBar1;
    QToolButton* ToolButton1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton3;
    QAction* ToolButton6;
    QStatusBar* StatusBar1;
};

/// A main window over a settings file and a program directory of its own.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Builds (or rebuilds) the main window and shows it.
    void startMainWindow();
    /// Closes the main window as the user would; dialogs it shows go to the driver.
    void closeMainWindow();

    QString profilePath() const { return m_dir.filePath(QStringLiteral("Quorlen.ini")); }
    QString blackListPath() const { return m_dir.filePath(QStringLiteral("BlackList.txt")); }
    QString programDirectory() const { return m_dir.path() + QStringLiteral("/"); }

    /// Brings the main window back to the front, as after a dialog has gone.
    void activateMainWindow();
    /// Runs New with the dialog's proposals changed to these texts, confirmed with OK.
    ui::TTelDoc* newList(const QString& station = QStringLiteral("44"),
                         const QString& count = QStringLiteral("100"));
    /// Marks slot of a row with a result code through the grid's model.
    void setCode(ui::TTelDoc* document, int row, int slot, int code);
    QString number(ui::TTelDoc* document, int row, int slot);
    /// The parts of the main window's form as the window is now.
    MainFormParts parts() const { return MainFormParts(*m_main); }

    QTemporaryDir m_dir;
    /// The clock the main window's re-calls and calling hours read: noon today unless a test
    /// moves it.
    FixedClock m_recallClock;
    std::unique_ptr<ui::TMainForm> m_main;
    std::unique_ptr<DialogDriver> m_dialogs;
    QByteArray m_home;
};

}  // namespace testing_ui
