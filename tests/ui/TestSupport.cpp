/*
 * Lets tests work the main window without a user: modal dialogs are answered from a timer, window
 * parts are found by object name, and the fixture keeps files and settings in a temporary folder.
 * A test queues a step with then() before the action that opens a dialog, and the poll gives each
 * newly seen dialog the next step. SetUp redirects the environment first, and startMainWindow
 * creates the window afterwards. TearDown destroys the window before the driver, whose destructor
 * reports steps that were not used.
 */
#include "TestSupport.h"

#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/RecallCommands.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {

namespace {

constexpr int kPollMilliseconds = 5;

}  // namespace

// The timer also fires inside a dialog's own event loop, which is how a dialog opened by a
// blocking call still gets its answer.
DialogDriver::DialogDriver() {
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start(kPollMilliseconds);
}

DialogDriver::~DialogDriver() {
    EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialog(s) never appeared; seen: "
                                 << m_seen.join(QStringLiteral(" | ")).toStdString();
}

// Steps are used in the order they were queued, one for each dialog.
void DialogDriver::then(Step step) { m_steps.push_back(std::move(step)); }

void DialogDriver::poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    // Returns with m_lastHandled unchanged, so a dialog that is hidden and shown again with no
    // other in between is not handled a second time.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // A dialog counts again once another one has been in front of it, as when a message
    // about a refused input goes and the dialog waits for a correction.
    if (m_lastHandled == dialog) return;
    // Set before the step runs; otherwise the next poll, 5 ms later, would take the same dialog
    // for a new one and use up another step.
    m_lastHandled = dialog;
    m_seen.append(dialogText(dialog));
    if (m_steps.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialogText(dialog).toStdString();
        // Rejecting lets a blocking call return, so the test fails with a message instead of
        // hanging.
        if (auto* box = qobject_cast<QDialog*>(dialog)) box->reject();
        return;
    }
    // The step runs from an event of its own: it may open a dialog with a loop of its own,
    // and this poll must keep running inside that loop.
    QPointer<QWidget> target = dialog;
    // The guarded pointer becomes null if the dialog is destroyed before the event arrives, and
    // the step is then skipped.
    QTimer::singleShot(0, this, [step = std::move(m_steps.front()), target] {
        if (target) step(target);
    });
    // Removes the moved-from entry at once, before the posted step has run. The queue therefore
    // counts the steps not yet handed out, not those still to finish.
    m_steps.pop_front();
}

// A message box gives "title: text", other dialogs their title alone; failure messages and the
// list of seen dialogs use this form.
QString dialogText(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        return box->windowTitle() + QStringLiteral(": ") + box->text();
    }
    return dialog->windowTitle();
}

// The assertions leave only this function, so a caller goes on after a failure with the dialog
// still open.
void clickMessageButton(QWidget* dialog, int standardButton) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    ASSERT_NE(button, nullptr);
    button->click();
}

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// "\r\n" visible to comparisons.
std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string withoutCr(std::string text) {
    // Removes every carriage return, not just those before a line feed: "a\r\nb\r" becomes "a\nb".
    std::erase(text, '\r');
    return text;
}

// Replaces whatever the file held. The stream closes on return, so the program can read the bytes
// straight afterwards.
void writeFile(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

namespace {

template <typename Part>
Part* partOf(ui::TMainForm& window, const char* name) {
    // The search goes through all descendants and needs both name and type to match. A miss is
    // recorded as a failure and yields null, so the remaining parts are still looked up.
    auto* part = window.findChild<Part*>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << "the main window has no " << name;
    return part;
}

}  // namespace

// Holds plain pointers into the window, which owns the parts; they are valid only as long as that
// window lives. The names must equal the object names set there.
MainFormParts::MainFormParts(ui::TMainForm& window)
    : actNew(partOf<QAction>(window, "actNew")),
      actOpen(partOf<QAction>(window, "actOpen")),
      actSave(partOf<QAction>(window, "actSave")),
      actSaveAs(partOf<QAction>(window, "actSaveAs")),
      actPrint(partOf<QAction>(window, "actPrint")),
      actClose(partOf<QAction>(window, "actClose")),
      actResults(partOf<QAction>(window, "actResults")),
      actExport(partOf<QAction>(window, "actExport")),
      actCallBack(partOf<QAction>(window, "actCallBack")),
      actUniformSampling(partOf<QAction>(window, "actUniformSampling")),
      actTeam(partOf<QAction>(window, "actTeam")),
      actDoNotCall(partOf<QAction>(window, "actDoNotCall")),
      N8(partOf<QAction>(window, "N8")),
      N11(partOf<QAction>(window, "N11")),
      N12(partOf<QAction>(window, "N12")),
      N13(partOf<QAction>(window, "N13")),
      N15(partOf<QAction>(window, "N15")),
      N16(partOf<QAction>(window, "N16")),
      WebLink1(partOf<QAction>(window, "WebLink1")),
      MainMenu1(partOf<QMenuBar>(window, "MainMenu1")),
      N1(partOf<QMenu>(window, "N1")),
      N9(partOf<QMenu>(window, "N9")),
      N10(partOf<QMenu>(window, "N10")),
      PopupMenu1(partOf<QMenu>(window, "PopupMenu1")),
      mdiArea(partOf<QMdiArea>(window, "mdiArea")),
      ToolBar1(partOf<QToolBar>(window, "ToolBar1")),
      ToolButton1(partOf<QToolButton>(window, "ToolButton1")),
      ToolButton2(partOf<QToolButton>(window, "ToolButton2")),
      ToolButton3(partOf<QToolButton>(window, "ToolButton3")),
      ToolButton6(partOf<QAction>(window, "ToolButton6")),
      StatusBar1(partOf<QStatusBar>(window, "StatusBar1")) {}

void MainWindowTest::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // Numbers kept from a failed blacklist save stay in the test's own folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    // The user's home, where a first save may start, is the test's folder too.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    m_dialogs = std::make_unique<DialogDriver>();
}

void MainWindowTest::TearDown() {
    // A test may end without having started a window, so the pointer can be null here.
    if (m_main) {
        // Whatever the test left open closes without questions of its own.
        for (ui::TTelDoc* document : m_main->documents()) document->ClientDataSet1.close();
        // The window goes while the driver is still polling, so a dialog that appears during its
        // destruction is reported as unexpected.
        m_main.reset();
    }
    m_dialogs.reset();
    qputenv("HOME", m_home);
}

// Local noon of the current day in UTC milliseconds, with the zone's offset in minutes: 10800
// seconds ahead of UTC becomes 180.
phonelist::Moment noonToday() {
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    return {noon.toMSecsSinceEpoch(), static_cast<std::int16_t>(noon.offsetFromUtc() / 60)};
}

void MainWindowTest::startMainWindow() {
    // Without this reset the assignment below would build the new window while the old one still
    // existed.
    m_main.reset();
    // Zero means that no time has been set. A time chosen by the test before the start is kept,
    // also when the window is started again.
    if (m_recallClock.now().utcMilliseconds == 0) m_recallClock.set(noonToday());
    m_main = std::make_unique<ui::TMainForm>(profilePath(), programDirectory());
    m_main->recall().setClock(m_recallClock);
    m_main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    activateMainWindow();
}

void MainWindowTest::activateMainWindow() {
    m_main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_main.get()));
}

void MainWindowTest::closeMainWindow() {
    // Handles the events that closing left in the queue. The window may have refused to close, so
    // callers check the outcome themselves.
    m_main->close();
    QCoreApplication::processEvents();
}

ui::TTelDoc* MainWindowTest::newList(const QString& station, const QString& count) {
    // Queued before the action is triggered, because the form is already waiting for its answer
    // while trigger() runs.
    m_dialogs->then([station, count](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->ComboBox1->setCurrentText(station);
        form->Edit1->setText(count);
        form->BitBtn1->click();
    });
    const int before = static_cast<int>(m_main->documents().size());
    parts().actNew->trigger();
    EXPECT_EQ(m_main->documents().size(), before + 1);
    activateMainWindow();
    return ui::TelDoc;
}

// Rows count from 0 but slots from 1: slot 1 is column 1, slot 2 is column 4, slot 3 is column 7.
// The value goes through the model's setData, and a refusal fails the test.
void MainWindowTest::setCode(ui::TTelDoc* document, int row, int slot, int code) {
    ui::PhoneListModel* model = document->DataSource1;
    // Columns go number, code, note for each slot.
    const QModelIndex index = model->index(row, (slot - 1) * 3 + 1);
    ASSERT_TRUE(model->setData(index, QString::number(code)));
}

sample::PlanFile twoReplicatesOf44() {
    sample::PlanFile plan;
    plan.plan.exchanges = {{44, sample::kWholeExchange}};
    plan.plan.size = 2;
    plan.plan.replicates = 2;
    // The drawn sample has to agree with the plan above it: 2 replicates in both, and two entries
    // in numbers for a size of 2. Change them together.
    sample::Sample drawn;
    drawn.replicates = 2;
    drawn.strata = {{44, 10000, 0, 2}};
    drawn.numbers = {{0, 0, 0}, {0, 1, 1}};
    plan.sample = drawn;
    plan.handedOut = {1};
    return plan;
}

// The number is the first of a slot's three columns, so slot 1 reads column 0 and slot 2 column 3,
// as the text the model displays.
QString MainWindowTest::number(ui::TTelDoc* document, int row, int slot) {
    return document->DataSource1->index(row, (slot - 1) * 3).data().toString();
}

}  // namespace testing_ui
