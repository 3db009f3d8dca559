/*
 * Raises real SIGTERM and SIGHUP in the test process and checks what the main window does with
 * them: changed lists are written without questions, and a list that cannot be written keeps the
 * window open. The fixture connects endRequested to endUnattended, whose callback gathers the
 * reported texts in m_told. Answers to dialogs are queued in m_dialogs before the action that
 * brings the dialog up; the tests then run the event loop until the window is hidden or the queue
 * is empty. The last test exercises the signal object alone, without a window.
 */
#include <sys/stat.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>

#include "TerminationSignals.h"
#include "TestSupport.h"
#include "files/TelFile.h"
#include "phonelist/PhoneTable.h"
#include "ui/common/NativePath.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// An upper limit only: the waits return as soon as their condition holds, so the full five seconds
// pass only in a failing test.
constexpr int kEndTimeoutMs = 5000;

// The main window with the program's own handling of SIGTERM and SIGHUP: a signal raised
// here reaches the window as it does in the program, through the event loop.
class TerminationTest : public MainWindowTest {
protected:
    // The window has to be started before the connection is made, because it is the connection's
    // context object. The connection ends with that window, so a test that starts another one must
    // connect again.
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
        m_termination = std::make_unique<app::TerminationSignals>();
        QObject::connect(
            m_termination.get(), &app::TerminationSignals::endRequested, m_main.get(),
            [this] { m_main->endUnattended([this](const QString& text) { m_told << text; }); });
    }
    void TearDown() override {
        m_termination.reset();
        MainWindowTest::TearDown();
    }

    /// Marks the list saved under path, a file of its rows, so that its later changes are
    /// unsaved ones.
    void saveAs(ui::TTelDoc* document, const QString& path) {
        // Writes the rows directly instead of through the window's save command, so no file dialog
        // has to be answered.
        files::saveTelFile(ui::encodePath(path), document->document());
        document->SetFileName(path);
        document->SetModified(false);
    }
    // Reads into a fresh table, so the comparison is between rows as loaded back and not between
    // bytes of the file.
    static std::vector<phonelist::Row> rowsIn(const QString& path) {
        phonelist::PhoneTable table;
        files::loadTelFile(ui::encodePath(path), table);
        return table.rows();
    }
    // Hiding is taken as the sign of the end. The window object itself lives on in m_main, so its
    // documents and settings can still be examined afterwards.
    bool waitForTheEnd() {
        return QTest::qWaitFor([this] { return !m_main->isVisible(); }, kEndTimeoutMs);
    }

    std::unique_ptr<app::TerminationSignals> m_termination;
    QStringList m_told;
};

TEST_F(TerminationTest, NumbersConfirmedInAReviewAreInTheFileAtOnceWithAnotherCopysLines) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    setCode(document, 0, 1, 99);
    const QString confirmed = number(document, 0, 1);
    // Another copy of the program saved its own numbers meanwhile.
    writeFile(blackListPath(), "77-00-01\r\n");
    m_dialogs->then([](QWidget* dialog) {
        auto* review = qobject_cast<ui::TBlackListForm*>(dialog);
        ASSERT_NE(review, nullptr) << dialogText(dialog).toStdString();
        review->BitBtn1->click();
    });
    // Marked unmodified so that closing brings up the review alone: one step is queued, and a
    // second dialog would fail the test.
    document->SetModified(false);
    document->subWindow()->close();
    EXPECT_EQ(readFile(blackListPath()), "77-00-01\r\n" + confirmed.toStdString() + "\r\n");
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(TerminationTest, ASignalEndsTheProgramKeepingEveryListAndAsksNothing) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Destroys the window of SetUp or of the previous round, and its connection with it; hence
        // the new connect below.
        startMainWindow();
        QObject::connect(
            m_termination.get(), &app::TerminationSignals::endRequested, m_main.get(),
            [this] { m_main->endUnattended([this](const QString& text) { m_told << text; }); });
        // Each signal gets a folder of its own, for example run15/ for SIGTERM and run1/ for
        // SIGHUP. The closing slash is needed because file names are appended directly.
        const QString folder = m_dir.filePath(QStringLiteral("run%1/").arg(signal));
        ASSERT_TRUE(QDir().mkpath(folder));
        m_main->iniFile().writeString("Settings", "DIR", ui::encodePath(folder));
        // A file of that name is there already and stays as it is.
        writeFile(folder + QStringLiteral("Безымянный.tel"), "someone else's");

        ui::TTelDoc* named = newList(QStringLiteral("44"), QStringLiteral("5"));
        saveAs(named, folder + QStringLiteral("named.tel"));
        setCode(named, 0, 1, 99);  // offered to nobody: it stays in the list's file
        ui::TTelDoc* unnamed = newList(QStringLiteral("45"), QStringLiteral("5"));
        setCode(unnamed, 0, 2, 3);
        ui::TTelDoc* saved = newList(QStringLiteral("46"), QStringLiteral("5"));
        saveAs(saved, folder + QStringLiteral("saved.tel"));
        // Copies taken before the signal: once the window has ended, its documents are gone from
        // the list and these pointers must not be used.
        const auto namedRows = named->ClientDataSet1.rows();
        const auto unnamedRows = unnamed->ClientDataSet1.rows();
        const auto savedRows = saved->ClientDataSet1.rows();
        // Drops the texts of the previous round, as the comparison below is with the whole list.
        m_told.clear();

        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(waitForTheEnd()) << m_dialogs->seen().join(u'\n').toStdString();
        EXPECT_TRUE(m_main->documents().isEmpty());
        EXPECT_EQ(rowsIn(folder + QStringLiteral("named.tel")), namedRows);
        // The unnamed list goes to the folder of the DIR setting, and since the plain name is
        // taken it gets the number 2.
        EXPECT_EQ(rowsIn(folder + QStringLiteral("Безымянный (2).tel")), unnamedRows);
        EXPECT_EQ(readFile(folder + QStringLiteral("Безымянный.tel")), "someone else's");
        EXPECT_EQ(rowsIn(folder + QStringLiteral("saved.tel")), savedRows);
        EXPECT_EQ(m_main->iniFile().readString("Settings", "DIR", ""), ui::encodePath(folder));
        // Three lists were open but two texts are expected, in the order the lists were made: the
        // one without unsaved changes is not mentioned.
        EXPECT_EQ(
            m_told,
            (QStringList{
                QStringLiteral("Список «%1» сохранен.").arg(folder + QStringLiteral("named.tel")),
                QStringLiteral("Новый список сохранен в «%1».")
                    .arg(folder + QStringLiteral("Безымянный (2).tel")),
            }));
        EXPECT_TRUE(QFile::exists(blackListPath())) << "saved as at exit";
        // The number given code 99 was never confirmed in a review, so it must not have entered
        // the blacklist.
        EXPECT_TRUE(m_main->blacklist().text().empty());
        EXPECT_EQ(m_dialogs->pending(), 0);
    }
}

TEST_F(TerminationTest, ASignalDuringTheSaveQuestionClosesItAndKeepsTheList) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    const QString path = programDirectory() + QStringLiteral("list.tel");
    saveAs(document, path);
    setCode(document, 0, 2, 4);
    const auto rows = document->ClientDataSet1.rows();
    // The user closes the window; while the question is up, the system asks for the end.
    m_dialogs->then([](QWidget* question) {
        ASSERT_NE(qobject_cast<QMessageBox*>(question), nullptr);
        // The step presses no button, and the driver does not handle the same dialog twice, so the
        // question can go away only through the handling of the signal.
        ASSERT_EQ(::raise(SIGTERM), 0);
    });
    closeMainWindow();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_EQ(rowsIn(path), rows);
    EXPECT_EQ(m_told, QStringList{QStringLiteral("Список «%1» сохранен.").arg(path)});
}

TEST_F(TerminationTest, AListThatCanBeWrittenNowhereStopsTheEndAndStaysOpen) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    const QString path = programDirectory() + QStringLiteral("list.tel");
    saveAs(document, path);
    // Mode 0444 leaves the file readable but not writable. The test depends on running as a user
    // to whom the mode bits apply, which root is not.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    // The data directory, where a copy would go, cannot be made: a file is in its way.
    writeFile(m_dir.filePath(QStringLiteral("data")), "");
    setCode(document, 0, 2, 4);
    QString box;
    m_dialogs->then([&box](QWidget* dialog) {
        box = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Waits for the message to be taken up rather than for the window to hide, since here the
    // window has to stay.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_dialogs->pending() == 0; }, kEndTimeoutMs));
    EXPECT_TRUE(m_main->isVisible());
    ASSERT_EQ(m_main->documents().size(), 1);
    // Still modified, so the change is not mistaken for a saved one and a later end would have to
    // deal with it again.
    EXPECT_TRUE(m_main->documents()[0]->document().modified());
    EXPECT_TRUE(box.contains(path)) << box.toStdString();
    EXPECT_EQ(m_told.size(), 1);
}

TEST(TerminationSignalsTest, HandsTheSignalToTheEventLoop) {
    // Must exist before the first raise: with no handler installed, the default action of either
    // signal would end the test process.
    const app::TerminationSignals termination;
    QList<int> received;
    QObject::connect(&termination, &app::TerminationSignals::endRequested,
                     [&received](int signal) { received << signal; });
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(received.isEmpty()) << "nothing is done inside the handler";
    // Both signals were raised before the loop ran once, so this also checks that they are neither
    // merged nor reordered.
    EXPECT_TRUE(QTest::qWaitFor([&received] { return received.size() == 2; }, kEndTimeoutMs));
    EXPECT_EQ(received, (QList<int>{SIGHUP, SIGTERM}));
}

}  // namespace
}  // namespace testing_ui
