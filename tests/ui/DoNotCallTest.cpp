// The do-not-call list in the windows: a slot's "Больше не звонить" with its question, written
// at once; "Опрос → Не звонить…"; New and "Перезвонить" that leave its numbers out, with the
// team's server and without it.
#include <algorithm>
#include <set>
#include <string>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/TeamServer.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/DoNotCallDialog.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// Loopback, a port nothing listens on: the connection is refused at once.
const char* const kUnreachable = "host=127.0.0.1 port=1 dbname=quorlen connect_timeout=1";

// Ten numbers of exchange 44 that a list of all the others leaves free.
const std::set<int> kFree{0, 7, 1234, 2000, 4321, 5005, 6789, 8080, 9998, 9999};

// Splits each index into the two pairs that writtenForm takes: 1234 gives 12 and 34, 7 gives 0 and
// 7. The result is a set, so it can be compared with numbersOf whatever order the numbers were
// drawn in.
std::set<std::string> writtenFree() {
    std::set<std::string> numbers;
    for (const int index : kFree)
        numbers.insert(phonelist::writtenForm(44, index / 100, index % 100));
    return numbers;
}

// Walks the filled slots with forEachNumber and keeps its own string of each number. A number that
// occurred twice would be kept once, so a list of ten that equals a set of ten numbers also holds
// no repeats.
std::set<std::string> numbersOf(const ui::TTelDoc* document) {
    std::set<std::string> numbers;
    phonelist::forEachNumber(document->ClientDataSet1, [&](const phonelist::NumberSlot& slot) {
        numbers.emplace(slot.number);
    });
    return numbers;
}

// Reads the view's model and not the program's list, so a filter typed into the dialog and edits
// not yet confirmed both show here. The order of the rows is kept, because the tests check where
// an added number lands.
QStringList shownNumbers(const ui::DoNotCallDialog* dialog) {
    QStringList numbers;
    const QAbstractItemModel* model = dialog->numbersView->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        numbers << model->index(row, 0).data().toString();
    }
    return numbers;
}

// The fixture for a main window with a do-not-call file beside it. The helpers that write the file
// and the settings are called before startMainWindow, so that the window finds them when it
// starts.
class DoNotCallWindowTest : public MainWindowTest {
protected:
    QString doNotCallPath() const { return m_dir.filePath(QStringLiteral("DoNotCall.txt")); }

    /// A do-not-call file beside the program with every number of exchange 44 but kFree, and
    /// the numbers of exchange 144 that hold those ten.
    void writeAllButTen() {
        // One line is written for each index. A free index such as 1234 goes in under exchange
        // 144, so the file has 144-12-34 but not 44-12-34. The free number is the tail of a listed
        // one, and a comparison by part of the text would wrongly leave it out of the draw.
        std::string text;
        for (int index = 0; index < phonelist::kNumbersPerExchange; ++index) {
            const std::int32_t station = kFree.count(index) != 0 ? 144 : 44;
            text += phonelist::writtenForm(station, index / 100, index % 100) + "\r\n";
        }
        writeFile(doNotCallPath(), text);
    }

    void storeSettings(const settings::TeamKeys& team) {
        settings::ProfileFile file(profilePath().toStdString());
        settings::ProgramSettings program(file);
        // Every number of the exchange may be drawn, so that the ten left are found.
        program.setSampling(phonelist::Sampling::Uniform);
        // Team keys are stored only when they name a server. storeSettings({}) therefore changes
        // the sampling alone and leaves the run without a team.
        if (!team.server.empty()) program.setTeam(team);
    }

    /// Makes a cell of the list current, with the focus in its grid.
    void goTo(ui::TTelDoc* document, int row, int column) {
        // Columns are counted in the model, three to a slot, so 1 * 3 + 1 = 4 is the code of slot
        // 2. The focus is awaited first, because the shortcut is sent to the grid afterwards. If
        // it never comes, the assertion leaves only this helper, with the current cell unchanged,
        // and the test goes on.
        ui::PhoneGrid* grid = document->DBGridEh1;
        activateMainWindow();
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }));
        grid->setCurrentIndex(document->DataSource1->index(row, column));
    }

    /// Answers the next question with button and keeps its text.
    void answer(QString* text, QMessageBox::StandardButton button) {
        // The step runs later, when the dialog is up, so the pointer and the button are captured
        // by value and the caller's QString must live until then. The text is read before the
        // click, since the click closes the box.
        m_dialogs->then([text, button](QWidget* dialog) {
            *text = dialogText(dialog);
            clickMessageButton(dialog, button);
        });
    }

    QString status() { return parts().StatusBar1->currentMessage(); }
};

// Goes the whole way of the mouse: right click, menu entry, question, file. Both the menu's step
// and the question's answer are queued before the click is sent, because the event handler does
// not return until the menu and the question are done.
TEST_F(DoNotCallWindowTest, ASlotsContextMenuAsksAndWritesTheNumberAtOnce) {
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    ui::PhoneGrid* grid = document->DBGridEh1;
    // A right click on the note of slot 3 is about that slot's number.
    const QModelIndex note = document->DataSource1->index(1, 2 * 3 + 2);
    // Here slots count from 1, while the column above was worked out from 0: 2 * 3 + 2 = 8 is the
    // note of the third slot, and its number is slot 3 of the same row.
    const QString wanted = number(document, 1, 3);
    QString entry;
    // The timer fires inside the menu's own event loop, the only time activePopupWidget can find
    // it. A failed assertion in here leaves the lambda alone, so the checks after the click still
    // run.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The slot's menu: an appointment, and never calling again.
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().front()->objectName(), QStringLiteral("appoint"));
        QAction* neverCall = menu->actions().back();
        entry = neverCall->text();
        EXPECT_TRUE(neverCall->isEnabled());
        // Choosing by keyboard needs an active entry first; Return then triggers that one.
        menu->setActiveAction(neverCall);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QString question;
    answer(&question, QMessageBox::Yes);
    // visualRect gives viewport coordinates. The event is therefore sent to the viewport and not
    // to the grid, with the screen position mapped from the same point.
    const QPoint place = grid->visualRect(note).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, place, grid->viewport()->mapToGlobal(place));
    QApplication::sendEvent(grid->viewport(), &click);

    EXPECT_EQ(entry, QStringLiteral("Больше не звонить"));
    // The right click has also made the clicked cell current, so the entry and the shortcut are
    // about the same slot.
    EXPECT_EQ(grid->currentIndex(), note);
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_TRUE(question.startsWith(
        QStringLiteral("Quorlen: Больше никогда не звонить по номеру ") + wanted + u'?'))
        << question.toStdString();
    // On disk before the exit, for any other copy of the program to see.
    EXPECT_EQ(readFile(doNotCallPath()), wanted.toStdString() + "\r\n");
    // The list in memory has the number as well as the file, so a draw in the same run leaves it
    // out without a restart.
    EXPECT_TRUE(m_main->doNotCall().contains(wanted.toStdString()));
    EXPECT_EQ(status(), QStringLiteral("Номер %1 внесён в список «Не звонить».").arg(wanted));
}

// Checks two ways in which Ctrl+D leaves the list alone: the question is cancelled, or the number
// is listed already. The second part queues no answer, so a question there would not get the reply
// it needs.
TEST_F(DoNotCallWindowTest, TheShortcutAsksAboutTheCurrentSlotAndOtmenaChangesNothing) {
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    const QString wanted = number(document, 0, 2);
    // Column 1 * 3 + 1 = 4 is the code cell of slot 2, the slot whose number is in wanted.
    goTo(document, 0, 1 * 3 + 1);
    QString question;
    answer(&question, QMessageBox::Cancel);
    QTest::keySequence(document->DBGridEh1, QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_TRUE(question.contains(wanted)) << question.toStdString();
    // No file existed at the start, so its absence shows that Cancel did not even write an empty
    // list.
    EXPECT_FALSE(QFile::exists(doNotCallPath()));
    EXPECT_FALSE(m_main->doNotCall().contains(wanted.toStdString()));

    // A number listed already is only told of: no question (none is answered here).
    m_main->doNotCall().add(wanted.toStdString());
    // The cell is made current again because the question had taken the focus from the grid.
    goTo(document, 0, 1 * 3 + 1);
    QTest::keySequence(document->DBGridEh1, QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(status(), QStringLiteral("Номер %1 уже в списке «Не звонить».").arg(wanted));
    EXPECT_EQ(document->DBGridEh1->neverCallAction()->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+D")));
}

// Asks for ten numbers when exactly ten are left, so the result can be only one set. Asking for
// eleven must then be refused, which shows that the limit in the New dialog counts the listed
// numbers as taken.
TEST_F(DoNotCallWindowTest, NewNeverDrawsTheListsNumbersAndCountsThemAsTaken) {
    writeAllButTen();
    storeSettings({});
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(numbersOf(document), writtenFree());

    // The New dialog knows that only ten are left.
    QString refusal;
    // Three steps are queued for one trigger: fill in the form with 11, confirm the refusal, and
    // reject the dialog that remains after it. Without the last step the trigger would not return.
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->ComboBox1->setCurrentText(QStringLiteral("44"));
        form->Edit1->setText(QStringLiteral("11"));
        form->BitBtn1->click();
    });
    answer(&refusal, QMessageBox::Ok);
    m_dialogs->then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    parts().actNew->trigger();
    EXPECT_TRUE(refusal.contains(QStringLiteral("от 1 до 10 номеров"))) << refusal.toStdString();
    // Only the first list is there; the refused request has left no window behind.
    EXPECT_EQ(m_main->documents().size(), 1);
}

// The team's settings name a server that refuses the connection, so the numbers are drawn on this
// machine. The local list must hold for this fallback too, and the warning tells that nothing was
// reserved.
TEST_F(DoNotCallWindowTest, ATeamListDrawnWithoutTheServerLeavesTheListsNumbersOut) {
    writeAllButTen();
    storeSettings({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    // The form is the first dialog and the warning the second, so the answers are queued in that
    // order before the command is triggered.
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->ComboBox1->setCurrentText(QStringLiteral("44"));
        form->Edit1->setText(QStringLiteral("10"));
        form->BitBtn1->click();
    });
    QString warning;
    answer(&warning, QMessageBox::Ok);
    parts().actNew->trigger();
    // An assertion and not an expectation, because front() below needs at least one document.
    ASSERT_EQ(m_main->documents().size(), 1);
    EXPECT_TRUE(warning.contains(QStringLiteral("не зарезервирован"))) << warning.toStdString();
    EXPECT_EQ(numbersOf(m_main->documents().front()), writtenFree());
}

// Three slots get code 3, and one of their numbers, row 0 slot 2, is put on the list. The new list
// must hold the other two, and the status bar counts the one left out. With all three listed, a
// message takes the place of a new window.
TEST_F(DoNotCallWindowTest, CallBackLeavesOutTheListsNumbers) {
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    setCode(document, 0, 1, 3);
    setCode(document, 0, 2, 3);
    setCode(document, 1, 1, 3);
    m_main->doNotCall().add(number(document, 0, 2).toStdString());
    parts().actCallBack->trigger();
    ASSERT_EQ(m_main->documents().size(), 2);
    const ui::TTelDoc* callBack = m_main->documents().back();
    // The set stands in parentheses because the commas in its braces would otherwise split the
    // macro's arguments.
    EXPECT_EQ(numbersOf(callBack), (std::set<std::string>{number(document, 0, 1).toStdString(),
                                                          number(document, 1, 1).toStdString()}));
    EXPECT_EQ(status(), QStringLiteral("Не вошли номера из списка «Не звонить»: 1."));

    m_main->doNotCall().addAll(
        {number(document, 0, 1).toStdString(), number(document, 1, 1).toStdString()});
    // The first run opened a second window. The source list is made active again so that the
    // second run starts from the same three codes.
    parts().mdiArea->setActiveSubWindow(document->subWindow());
    QString told;
    answer(&told, QMessageBox::Ok);
    parts().actCallBack->trigger();
    EXPECT_TRUE(told.contains(QStringLiteral("все они в списке «Не звонить»")))
        << told.toStdString();
    // Still the source list and the first call-back list; no empty window was opened.
    EXPECT_EQ(m_main->documents().size(), 2);
}

// Follows one editing session up to OK and a second one up to Cancel. All checks of the open
// dialog stand inside the queued step, because trigger() returns only after the dialog has closed.
TEST_F(DoNotCallWindowTest, TheDialogSearchesAndEditsTheListAndWritesItAtOk) {
    // The second line starts with a space, which the dialog's rows no longer show.
    writeFile(doNotCallPath(), "44-12-34\r\n 44-55-66\r\n245-12-34\r\n");
    startMainWindow();
    m_dialogs->then([](QWidget* widget) {
        auto* dialog = qobject_cast<ui::DoNotCallDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << dialogText(widget).toStdString();
        EXPECT_EQ(shownNumbers(dialog),
                  (QStringList{QStringLiteral("44-12-34"), QStringLiteral("44-55-66"),
                               QStringLiteral("245-12-34")}));
        EXPECT_EQ(dialog->countLabel->text(), QStringLiteral("Номеров в списке: 3"));
        // Found by any part, spaces and dashes aside.
        QTest::keyClicks(dialog->filterEdit, QStringLiteral("45 12"));
        // Without spaces and dashes the filter is 4512. It occurs in 2451234, but neither in
        // 441234 nor in 445566, so one row of three is left.
        EXPECT_EQ(shownNumbers(dialog), QStringList{QStringLiteral("245-12-34")});
        EXPECT_EQ(dialog->countLabel->text(), QStringLiteral("Найдено: 1 из 3"));
        dialog->filterEdit->clear();
        EXPECT_EQ(shownNumbers(dialog).size(), 3);

        // Enter adds the typed number in its written form and leaves the dialog open.
        QTest::keyClicks(dialog->numberEdit, QStringLiteral("44 77 88"));
        QTest::keyClick(dialog->numberEdit, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->messageLabel->text(), QStringLiteral("Номер 44-77-88 добавлен."));
        EXPECT_EQ(shownNumbers(dialog).last(), QStringLiteral("44-77-88"));
        dialog->numberEdit->setText(QStringLiteral("звонок"));
        dialog->addButton->click();
        EXPECT_TRUE(dialog->messageLabel->text().contains(QStringLiteral("не номер")));
        dialog->numberEdit->setText(QStringLiteral("441234"));
        dialog->addButton->click();
        // 441234 is read as 44-12-34, which is there already. Three numbers from the file and one
        // added make four; neither the word nor the duplicate adds a row.
        EXPECT_EQ(dialog->messageLabel->text(), QStringLiteral("Номер 44-12-34 уже в списке."));
        EXPECT_EQ(shownNumbers(dialog).size(), 4);

        // Delete removes the selected number.
        dialog->numberEdit->clear();
        dialog->numbersView->setFocus();
        // Row 1 is 44-55-66, the number that must be missing from the rows below.
        dialog->numbersView->setCurrentIndex(dialog->numbersView->model()->index(1, 0));
        EXPECT_TRUE(dialog->removeButton->isEnabled());
        QTest::keyClick(dialog->numbersView, Qt::Key_Delete);
        EXPECT_EQ(shownNumbers(dialog),
                  (QStringList{QStringLiteral("44-12-34"), QStringLiteral("245-12-34"),
                               QStringLiteral("44-77-88")}));
        // A number typed and not yet added goes in with OK.
        dialog->numberEdit->setText(QStringLiteral("44-99-00"));
        dialog->okButton->click();
    });
    parts().actDoNotCall->trigger();
    EXPECT_EQ(m_dialogs->pending(), 0);
    // The numbers that stayed keep their order and the added ones follow in the order of adding.
    // The number still in the field at OK comes last.
    EXPECT_EQ(readFile(doNotCallPath()), "44-12-34\r\n245-12-34\r\n44-77-88\r\n44-99-00\r\n");
    EXPECT_FALSE(m_main->doNotCall().contains("44-55-66"));
    EXPECT_TRUE(m_main->doNotCall().contains("44-77-88"));
    // Added are 44-77-88 and 44-99-00, removed is 44-55-66. The refused word and the duplicate are
    // not counted.
    EXPECT_EQ(status(), QStringLiteral("Список «Не звонить» сохранен: добавлено номеров: 2, "
                                       "убрано: 1."));

    // Отмена keeps the list as it was.
    m_dialogs->then([](QWidget* widget) {
        auto* dialog = qobject_cast<ui::DoNotCallDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << dialogText(widget).toStdString();
        // The whole list is replaced inside the dialog, so that even one edit escaping before OK
        // would change the file or the list in memory.
        dialog->numbersView->selectAll();
        dialog->removeSelected();
        dialog->numberEdit->setText(QStringLiteral("44-00-01"));
        dialog->addTypedNumber();
        EXPECT_TRUE(shownNumbers(dialog) == QStringList{QStringLiteral("44-00-01")});
        dialog->cancelButton->click();
    });
    parts().actDoNotCall->trigger();
    EXPECT_EQ(readFile(doNotCallPath()), "44-12-34\r\n245-12-34\r\n44-77-88\r\n44-99-00\r\n");
    EXPECT_EQ(m_main->doNotCall().numbers().size(), 4U);
}

// The file changes behind the program's back while it runs. The exit must join its own addition to
// what the file holds now: the two lines on disk come first, then 44-00-02. Writing back just the
// list read at the start would lose 44-00-03.
TEST_F(DoNotCallWindowTest, TheExitSavesWhatTheRunAddedAndTheNextStartReadsIt) {
    writeFile(doNotCallPath(), "44-00-01\r\n");
    startMainWindow();
    // Another copy of the program added a number meanwhile.
    writeFile(doNotCallPath(), "44-00-01\r\n44-00-03\r\n");
    m_main->doNotCall().add("44-00-02");
    closeMainWindow();
    EXPECT_EQ(readFile(doNotCallPath()), "44-00-01\r\n44-00-03\r\n44-00-02\r\n");
    startMainWindow();
    EXPECT_EQ(m_main->doNotCall().numbers(),
              (std::vector<std::string>{"44-00-01", "44-00-03", "44-00-02"}));
}

// The team's server draws and reserves the list; the list's numbers stay out of it too.
class DoNotCallClusterTest : public DoNotCallWindowTest {
protected:
    // The base fixture is set up first. GTEST_SKIP returns from here and the test body does not
    // run, so m_database is never used while empty. A fresh database for each test keeps the
    // numbers of one out of the next.
    void SetUp() override {
        DoNotCallWindowTest::SetUp();
        std::string why;
        if (!teamtest::Cluster::reachable(&why)) GTEST_SKIP() << why;
        m_database = teamtest::Cluster::freshDatabase();
        teamtest::Cluster::addSurvey(m_database, "Весна");
    }

    std::string m_database;
};

// The same ten free numbers as without a server, but here the list is really reserved. The title
// is checked for that, since a silent fall back to a local draw would give the same numbers.
TEST_F(DoNotCallClusterTest, TheServersDrawLeavesTheListsNumbersOut) {
    writeAllButTen();
    storeSettings({teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->windowTitle().contains(QStringLiteral("не зарезервирован")));
    EXPECT_EQ(numbersOf(document), writtenFree());
}

TEST_F(DoNotCallClusterTest, ANumberNeverToBeCalledIsTheFirmsAndNoOtherMachineDrawsIt) {
    storeSettings({teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    ASSERT_NE(document, nullptr);
    // Row 0, slot 2: the same cell that goTo makes current below, column 1 * 3 + 1 = 4.
    const QString wanted = number(document, 0, 2);
    goTo(document, 0, 1 * 3 + 1);
    QString question;
    answer(&question, QMessageBox::Yes);
    QTest::keySequence(document->DBGridEh1, QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(m_dialogs->pending(), 0);
    // The server has it once the team's thread has sent it.
    team::Connection admin = teamtest::Cluster::admin(m_database);
    // Each call asks the server anew. Over no rows string_agg gives NULL, which coalesce turns
    // into an empty string, so the wait below can test for emptiness.
    const auto shared = [&] {
        return admin
            .exec(
                "SELECT coalesce(string_agg(number || ':' || added_by, ' '), '') FROM "
                "quorlen.do_not_call")
            .text(0, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shared().empty(); }, 10000));
    // Equality and not a search: the table holds this one number, entered under the name of the
    // user who marked it.
    EXPECT_EQ(shared(), wanted.toStdString() + ":alice");
    // Bob's machine, whose own list lacks it, draws every other number of the exchange in
    // another survey, and not it.
    teamtest::Cluster::addSurvey(m_database, "Осень");
    team::TeamServer bob(teamtest::Cluster::as("bob", m_database));
    phonelist::PhoneDocument drawn;
    drawn.setStation(44);
    phonelist::RandomSource random;
    phonelist::GenerateEnvironment environment;
    environment.random = &random;
    environment.sampling = phonelist::Sampling::Uniform;
    // All numbers of the exchange but one are asked for. The draw can be complete only if it takes
    // every number except the marked one, so the check does not depend on luck.
    ASSERT_TRUE(bob.makeReservedList(drawn, phonelist::kNumbersPerExchange - 1, "", "Осень", "bob",
                                     "b", environment)
                    .complete());
    const std::vector<std::string> numbers = team::numbersOf(drawn);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), wanted.toStdString()), 0);
}

// Two sources meet in one file: the user's own marks and the firm's. A second file remembers which
// numbers came from the firm alone, and a removal on the server is carried out here just for
// those.
TEST_F(DoNotCallClusterTest, TheFirmsListJoinsThisMachinesAndARemovalTakesOutOnlyWhatItBrought) {
    // Bob marked two numbers; this machine's user had marked one of them already.
    team::TeamServer(teamtest::Cluster::as("bob", m_database))
        .addDoNotCallNumbers({"44-11-11", "44-22-22"});
    writeFile(doNotCallPath(), "44-11-11\r\n");
    storeSettings({teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
    startMainWindow();
    // The firm's numbers arrive some time after the start, so the test waits for the one that is
    // new here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_main->doNotCall().contains("44-22-22"); }, 10000));
    EXPECT_EQ(readFile(doNotCallPath()), "44-11-11\r\n44-22-22\r\n");
    // 44-11-11 is not in this file although the firm has it too, because the user had marked it
    // first.
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("DoNotCall.team.txt"))), "44-22-22\r\n");

    // The supervisor takes both out: the next look (New asks first) takes out the one the
    // firm's list brought, and the user's own stays until the user takes it out.
    team::Connection boss(teamtest::Cluster::as("boss", m_database));
    boss.exec("SELECT quorlen.remove_do_not_call(ARRAY['44-11-11', '44-22-22'])");
    // Making a list brings the removal here; the checks below need no waiting.
    ASSERT_NE(newList(QStringLiteral("44"), QStringLiteral("10")), nullptr);
    EXPECT_EQ(readFile(doNotCallPath()), "44-11-11\r\n");
    EXPECT_FALSE(m_main->doNotCall().contains("44-22-22"));
    EXPECT_EQ(readFile(m_dir.filePath(QStringLiteral("DoNotCall.team.txt"))), "");
}

}  // namespace
}  // namespace testing_ui
