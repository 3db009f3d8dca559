/*
 * Tests scheduled calls and the re-call lists built from them, first on one machine and then with
 * a team server that shares numbers out among interviewers. Time is a clock held by the fixture:
 * setNow() moves it and refreshes the status bar, so hours pass without waiting. Dialogs are
 * answered by queued steps, and settle() lets the event loop run until they are used up. The
 * cluster tests skip when no server can be reached; otherwise each works in a fresh database, with
 * a second connection playing another interviewer, Bob, who takes numbers first or tries to take
 * them afterwards.
 */
#include <algorithm>

#include <QDateTimeEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "files/TelFile.h"
#include "phonelist/Fields.h"
#include "report/CodeBook.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/Setup.h"
#include "team/TeamServer.h"
#include "ui/common/NativePath.h"
#include "ui/document/AppointmentDialog.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/FileCommands.h"
#include "ui/main/RecallCommands.h"
#include "ui/main/TelUnit.h"
#include "ui/team/TeamLink.h"

namespace testing_ui {
namespace {

// Appointments and the clock count in milliseconds, so one minute is 60000.
constexpr std::int64_t kMinute = 60'000;

class RecallWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }

    // Keeps the offset of noonToday(), so only the instant moves and not the time zone. The
    // refresh makes the status bar follow at once.
    void setNow(std::int64_t utcMilliseconds) {
        m_recallClock.set({utcMilliseconds, noonToday().offsetMinutes});
        m_main->recall().refresh();
    }
    std::int64_t now() const { return m_recallClock.now().utcMilliseconds; }

    QLabel* appointmentsLabel() const { return m_main->recall().statusLabel(); }

    /// Answers "Назначить звонок" with a time minutes from now, for this interviewer only.
    void answerAppointment(int minutes, bool onlyMine) {
        // Captured by value, because the step runs after this function has returned.
        m_dialogs->then([this, minutes, onlyMine](QWidget* dialog) {
            auto* form = qobject_cast<ui::AppointmentDialog*>(dialog);
            ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
            // now() is read when the dialog is answered, not when the step is queued, so the
            // minutes count from the clock's time at that moment.
            form->timeEdit()->setDateTime(
                QDateTime::fromMSecsSinceEpoch(now() + minutes * kMinute).toLocalTime());
            (onlyMine ? form->onlyMineButton() : form->anyoneButton())->setChecked(true);
            form->accept();
        });
    }

    // Stores the message through the pointer later, when the box appears, so the string must live
    // until settle() has returned.
    void answerMessage(QString* text, int button = QMessageBox::Ok) {
        m_dialogs->then([text, button](QWidget* dialog) {
            *text = dialogText(dialog);
            clickMessageButton(dialog, button);
        });
    }

    /// Runs the event loop until the driver has answered every dialog.
    void settle() {
        // Gives up after 100 waits of 20 ms, about two seconds, so a dialog that never comes
        // cannot hang the test. The checks after the call then show what is missing.
        for (int k = 0; k < 100 && m_dialogs->pending() > 0; ++k) QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    // The grid has three columns per slot, the number first: slot 1 is column 0, slot 2 is column
    // 3.
    static QModelIndex numberCell(ui::TTelDoc* document, int row, int slot) {
        return document->DataSource1->index(row, (slot - 1) * 3);
    }
};

TEST_F(RecallWindowTest, AnAppointmentIsMarkedCountedAndCalledAtItsTime) {
    ui::TTelDoc* list = newList();
    // The list stamps its calls with the same clock that decides what is due; with the real one
    // the two would disagree about the order of events.
    list->setAttemptClock(m_recallClock);
    setCode(list, 0, 1, 3);
    const QString number = this->number(list, 0, 1);
    // The appointment action works on the current cell, so the number has to be selected first.
    list->DBGridEh1->setCurrentIndex(numberCell(list, 0, 1));
    // Measured before the mark exists, to be compared with the width that has to hold the mark as
    // well.
    const int widthBefore = list->DBGridEh1->readableWidth(0);
    answerAppointment(60, true);
    list->DBGridEh1->appointAction()->trigger();
    settle();

    // The slot shows a mark and says when; the status bar says when the next one is.
    const QModelIndex cell = numberCell(list, 0, 1);
    EXPECT_FALSE(cell.data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(
        cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Назначен звонок: ")))
        << cell.data(Qt::ToolTipRole).toString().toStdString();
    // The neighbouring slot stays bare: the mark belongs to one number, not to the row.
    EXPECT_TRUE(numberCell(list, 0, 2).data(Qt::DecorationRole).isNull());
    // The mark stands before the number, which still shows whole: its column makes room.
    ui::PhoneGrid* grid = list->DBGridEh1;
    EXPECT_GE(grid->readableWidth(0),
              widthBefore + grid->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, grid));
    EXPECT_TRUE(list->document().modified());
    EXPECT_TRUE(appointmentsLabel()->isVisibleTo(m_main.get()));
    EXPECT_TRUE(
        appointmentsLabel()->text().startsWith(QStringLiteral("Следующий назначенный звонок в ")))
        << appointmentsLabel()->text().toStdString();

    // Before its time nothing is due: the survey says when the appointment is.
    setNow(now() + 30 * kMinute);
    QString told;
    answerMessage(&told);
    // The difference in the number of windows shows whether the command opened a list; here it
    // must be zero.
    const int before = static_cast<int>(m_main->documents().size());
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    EXPECT_EQ(m_main->documents().size(), before);
    EXPECT_TRUE(
        told.contains(QStringLiteral("Сейчас перезванивать некому. Следующий номер можно "
                                     "будет набрать ")))
        << told.toStdString();

    // At its time it is due: counted on the status bar and first in the survey's list.
    setNow(now() + 30 * kMinute);
    // Twice 30 minutes reach the appointment's 60 exactly, so a call is due at its very minute and
    // not only after it.
    EXPECT_EQ(appointmentsLabel()->text(), QStringLiteral("Назначенных звонков пора сделать: 1"));
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    ASSERT_EQ(m_main->documents().size(), before + 1);
    ui::TTelDoc* recall = m_main->documents().back();
    // The new list holds just the due number, moved to its first slot, and carries the appointment
    // and its mark along.
    EXPECT_EQ(this->number(recall, 0, 1), number);
    EXPECT_EQ(recall->DataSource1->rowCount(), 1);
    EXPECT_NE(recall->ClientDataSet1.appointment(number.toStdString()), nullptr);
    EXPECT_FALSE(numberCell(recall, 0, 1).data(Qt::DecorationRole).isNull());
    // The re-call list remembers which list its numbers came from.
    EXPECT_EQ(recall->document().parentId(), list->document().listId());

    // The call made keeps it: the mark goes, and the count with it.
    recall->setAttemptClock(m_recallClock);
    // Entering a code records a call, and that settles the appointment even though the code is the
    // same as before.
    setCode(recall, 0, 1, 3);
    m_main->recall().refresh();
    EXPECT_TRUE(numberCell(recall, 0, 1).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(appointmentsLabel()->isVisibleTo(m_main.get()))
        << appointmentsLabel()->text().toStdString();
}

// The status bar counts the survey, not only the open lists: an appointment of a saved list
// of the survey's folder that no window holds shows there and falls due at its time, and a
// window's unsaved state of a list counts instead of its file.
TEST_F(RecallWindowTest, AnAppointmentOfASavedClosedListOfTheFolderIsCountedWhenDue) {
    const std::string number = "44-12-34";
    phonelist::PhoneTable table;
    // The saved list is built without a window, so nothing but its file can make the appointment
    // known. The row is added and filled, then posted.
    table.create();
    table.append();
    table.setValue(phonelist::telField(1), number);
    table.post();
    phonelist::Appointment appointment;
    appointment.utcMilliseconds = now() + 60 * kMinute;
    appointment.offsetMinutes = noonToday().offsetMinutes;
    // The appointment is this interviewer's own, so that it counts on this status bar.
    appointment.interviewer = m_main->interviewer();
    appointment.madeAt = now() - kMinute;
    table.setAppointment(number, appointment);
    // DIR is the program's folder, the survey's without a saved list in front.
    const QString path = m_dir.filePath(QStringLiteral("вчера.tel"));
    files::saveTelFile(ui::encodePath(path), table);
    ASSERT_TRUE(m_main->documents().isEmpty());

    // The scan goes on after this call returns, so the label is waited for, up to ten seconds.
    m_main->recall().scanSurveyFolder();
    // QTRY_ macros report to QTest, not to this test: the wait's answer is asserted here.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return appointmentsLabel()->text().startsWith(
                QStringLiteral("Следующий назначенный звонок в "));
        },
        10000))
        << appointmentsLabel()->text().toStdString();
    EXPECT_TRUE(appointmentsLabel()->isVisibleTo(m_main.get()));

    // Its time comes without another look at the folder.
    setNow(now() + 60 * kMinute);
    EXPECT_EQ(appointmentsLabel()->text(), QStringLiteral("Назначенных звонков пора сделать: 1"));

    // Open, the list counts once; its appointment taken away and not saved, it counts no
    // more, though its file still holds it.
    m_main->fileCommands().openFile(path);
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* list = m_main->documents().front();
    m_main->recall().refresh();
    EXPECT_EQ(appointmentsLabel()->text(), QStringLiteral("Назначенных звонков пора сделать: 1"));
    // Removes the appointment from the open list only; the file is not saved and still has it.
    list->ClientDataSet1.setAppointment(number, std::nullopt);
    m_main->recall().refresh();
    EXPECT_FALSE(appointmentsLabel()->isVisibleTo(m_main.get()))
        << appointmentsLabel()->text().toStdString();
    const auto scanned = [this] { return !m_main->recall().isScanning(); };
    // A scan may still be under way. It has to end first, so that the one started next is sure to
    // read the file in its present state.
    ASSERT_TRUE(QTest::qWaitFor(scanned, 10000));
    m_main->recall().scanSurveyFolder();
    // Makes sure that a scan did start; otherwise the wait below would succeed at once and prove
    // nothing.
    ASSERT_TRUE(m_main->recall().isScanning());
    ASSERT_TRUE(QTest::qWaitFor(scanned, 10000));
    // The scan has read the file with the appointment in it, and the open window's state still
    // wins.
    EXPECT_FALSE(appointmentsLabel()->isVisibleTo(m_main.get()))
        << appointmentsLabel()->text().toStdString();
}

// In team mode the survey's re-call list holds only the numbers the server holds for this
// interviewer.
class RecallClusterTest : public RecallWindowTest {
protected:
    // Calls the SetUp() of MainWindowTest and not that of the direct base, which would start the
    // main window at once. The team settings must be in the profile before the window reads it.
    void SetUp() override {
        MainWindowTest::SetUp();
        std::string why;
        // Skipping returns from SetUp() here, so neither a database nor a window is made and the
        // test's body does not run.
        if (!teamtest::Cluster::reachable(&why)) GTEST_SKIP() << why;
        m_database = teamtest::Cluster::freshDatabase();
        teamtest::Cluster::addSurvey(m_database, "Весна");
        settings::ProfileFile file(profilePath().toStdString());
        settings::ProgramSettings(file).setTeam(
            {teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
        startMainWindow();
    }

    std::string m_database;
};

TEST_F(RecallClusterTest, ANumberAnotherInterviewerHoldsStaysOutAndTheOthersAreHeld) {
    ui::TTelDoc* list = newList();
    ASSERT_NE(list, nullptr);
    list->setAttemptClock(m_recallClock);
    // Both numbers get a code and an appointment an hour ahead, so both fall due together and only
    // Bob's hold can tell them apart.
    for (int slot = 1; slot <= 2; ++slot) {
        setCode(list, 0, slot, 3);
        list->DBGridEh1->setCurrentIndex(numberCell(list, 0, slot));
        answerAppointment(60, true);
        list->DBGridEh1->appointAction()->trigger();
        settle();
    }
    const std::string first = number(list, 0, 1).toStdString();
    const std::string second = number(list, 0, 2).toStdString();
    team::TeamServer bob(teamtest::Cluster::as("bob", m_database));
    // Bob takes the first number before this interviewer asks, and the server confirms it by
    // returning it.
    ASSERT_EQ(bob.holdRecalls("Весна", {first}, 60), std::vector<std::string>{first});

    setNow(now() + 60 * kMinute);
    const int before = static_cast<int>(m_main->documents().size());
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    ASSERT_EQ(m_main->documents().size(), before + 1);
    ui::TTelDoc* recall = m_main->documents().back();
    // The free number moves up to the first slot; the held one leaves no gap behind.
    EXPECT_EQ(number(recall, 0, 1).toStdString(), second);
    EXPECT_TRUE(number(recall, 0, 2).isEmpty());
    const QString told = m_main->statusBar()->currentMessage();
    EXPECT_TRUE(told.contains(QStringLiteral("Заняты другими интервьюерами: 1.")))
        << told.toStdString();
    // Bob cannot take the one she holds now.
    EXPECT_TRUE(bob.holdRecalls("Весна", {second}, 60).empty());

    // Once Bob holds both, nothing is left for her.
    QString nothing;
    answerMessage(&nothing);
    // Hands over every hold in the table directly, because the server would refuse Bob a number
    // that she still holds.
    teamtest::Cluster::admin(m_database).exec("UPDATE quorlen.recall_hold SET login = 'bob'");
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    // Nothing could be held, so a message comes up in place of an empty list.
    EXPECT_EQ(m_main->documents().size(), before + 1);
    EXPECT_TRUE(nothing.contains(QStringLiteral("перезванивают другие интервьюеры")))
        << nothing.toStdString();
}

TEST_F(RecallClusterTest, ADueCaseAnotherHoldsGivesWayToTheNextOneDue) {
    ui::TTelDoc* list = newList();
    ASSERT_NE(list, nullptr);
    list->setAttemptClock(m_recallClock);
    // The two with appointments come first in the order; Bob holds both, and the list asks
    // for one number.
    for (int slot = 1; slot <= 3; ++slot) {
        setCode(list, 0, slot, 3);
        // The second number gets a code but no appointment, so it comes after the other two and is
        // the one left when Bob holds them.
        if (slot == 2) continue;
        list->DBGridEh1->setCurrentIndex(numberCell(list, 0, slot));
        answerAppointment(60, false);
        list->DBGridEh1->appointAction()->trigger();
        settle();
    }
    const std::string free = number(list, 0, 2).toStdString();
    team::TeamServer bob(teamtest::Cluster::as("bob", m_database));
    ASSERT_EQ(
        bob.holdRecalls("Весна",
                        {number(list, 0, 1).toStdString(), number(list, 0, 3).toStdString()}, 60)
            .size(),
        2u);
    {
        settings::ProfileFile file(profilePath().toStdString());
        // The list may take one number. If the limit were applied before the holds are known, it
        // would be spent on a number of Bob's and the list would stay empty. The block ends the
        // life of the profile object before the command runs.
        settings::ProgramSettings(file).setCount(1);
    }
    // Three hours on, the appointments are two hours past and the number without one is due as
    // well.
    setNow(now() + 180 * kMinute);
    const auto before = m_main->documents().size();
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    ASSERT_EQ(m_main->documents().size(), before + 1);
    ui::TTelDoc* recall = m_main->documents().back();
    EXPECT_EQ(number(recall, 0, 1).toStdString(), free);
    EXPECT_TRUE(number(recall, 0, 2).isEmpty());
    const QString told = m_main->statusBar()->currentMessage();
    // Three numbers are due and one is in the list, so the two that Bob holds still count in the
    // total.
    EXPECT_TRUE(told.startsWith(QStringLiteral("Перезвонить по опросу: 1 из 3 ")))
        << told.toStdString();
}

TEST_F(RecallClusterTest, CallingBackOneListLeavesOutWhatTheTeamResolved) {
    ui::TTelDoc* list = newList();
    ASSERT_NE(list, nullptr);
    // No appointments here: this command calls back one list, and codes alone make both numbers
    // candidates.
    setCode(list, 0, 1, 3);
    setCode(list, 0, 2, 3);
    // Bob's upload decided the first number's case with an interview.
    teamtest::Cluster::admin(m_database)
        .exec(
            "INSERT INTO quorlen.results (survey, login, list_id, \"row\", slot, number, code, "
            "attempted_at, interviewer) VALUES ('Весна', 'bob', md5('bob')::uuid, 0, 1, $1, 1, "
            "now(), 'bob')",
            {number(list, 0, 1).toStdString()});
    const auto before = m_main->documents().size();
    QMetaObject::invokeMethod(m_main.get(), "actCallBackExecute");
    settle();
    ASSERT_EQ(m_main->documents().size(), before + 1);
    ui::TTelDoc* recall = m_main->documents().back();
    // The first number has a result from the team, so the second takes the first slot and the
    // message counts one left out.
    EXPECT_EQ(number(recall, 0, 1), number(list, 0, 2));
    EXPECT_TRUE(number(recall, 0, 2).isEmpty());
    const QString told = m_main->statusBar()->currentMessage();
    EXPECT_TRUE(
        told.contains(QStringLiteral("уже с итогом в других списках папки или у команды: 1")))
        << told.toStdString();
}

TEST_F(RecallClusterTest, ClosingTheReCallListGivesItsNumbersBackAtOnce) {
    ui::TTelDoc* list = newList();
    ASSERT_NE(list, nullptr);
    list->setAttemptClock(m_recallClock);
    for (int slot = 1; slot <= 2; ++slot) {
        setCode(list, 0, slot, 3);
        list->DBGridEh1->setCurrentIndex(numberCell(list, 0, slot));
        answerAppointment(60, true);
        list->DBGridEh1->appointAction()->trigger();
        settle();
    }
    const std::vector<std::string> both{number(list, 0, 1).toStdString(),
                                        number(list, 0, 2).toStdString()};
    setNow(now() + 60 * kMinute);
    const auto before = m_main->documents().size();
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    ASSERT_EQ(m_main->documents().size(), before + 1);
    ui::TTelDoc* recall = m_main->documents().back();
    team::TeamServer bob(teamtest::Cluster::as("bob", m_database));
    // Proves that both numbers are held before the list closes; without it, Bob's success below
    // would say nothing about the release.
    ASSERT_TRUE(bob.holdRecalls("Весна", both, 60).empty());

    // Closed without a call made: the holds go with the list, not at their time.
    recall->SetModified(false);
    recall->subWindow()->close();
    // Delivers the deferred deletion now. Until the closed window is destroyed, it would still be
    // among the documents.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(m_main->documents().size(), before);
    std::vector<std::string> got;
    // The release reaches the server a little later, so Bob asks again until he gets something.
    // The first answer that is not empty is kept and must hold both numbers, not one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got = bob.holdRecalls("Весна", both, 60);
            return !got.empty();
        },
        10000));
    std::vector<std::string> sorted = both;
    // Only the expected side is sorted, so the server's answer has to come in ascending order by
    // itself.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
}

TEST_F(RecallClusterTest, TheSurveysRulesOnTheServerStandForTheLocalOnesWhileInTeamMode) {
    team::Connection boss(teamtest::Cluster::as("boss", m_database));
    // Both texts differ from the local rules: two attempts, 15 minutes after code 3, and an extra
    // code 7 that the code book does not have otherwise.
    team::setSurveyRules(boss, "Весна", std::string("MaxAttempts=2\nDelay3=15\n"),
                         std::string("7=Автоответчик на сервере;NC\n"));
    // A connection brings them: New asks the server first.
    ASSERT_NE(newList(), nullptr);
    // The rules arrive with the connection, after newList() has returned, so they are waited for
    // before anything reads them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_main->team().status().rules.has_value(); }, 10000));
    report::RecallRules rules = m_main->recall().rules();
    EXPECT_EQ(rules.maxAttempts, 2);
    EXPECT_EQ(rules.delayOf(3), 15 * kMinute);
    EXPECT_TRUE(m_main->recall().rulesSource().contains(QStringLiteral("с сервера команды")));
    // The code book is shared by the whole program; running the results command is what puts the
    // rules now in force into it.
    QMetaObject::invokeMethod(m_main.get(), "actResultsExecute");
    ASSERT_NE(report::CodeBook::current().extra(7), nullptr);
    EXPECT_EQ(report::CodeBook::current().extra(7)->legend, "Автоответчик на сервере");

    // Out of team mode Quorlen.ini's count again.
    m_main->team().configure({});
    rules = m_main->recall().rules();
    EXPECT_EQ(rules.maxAttempts, report::RecallRules::defaults().maxAttempts);
    EXPECT_EQ(m_main->recall().rulesSource(), QStringLiteral("из Quorlen.ini"));
    QMetaObject::invokeMethod(m_main.get(), "actResultsExecute");
    // The results command ran again, so the server's extra code must be gone from the shared code
    // book and not linger from the first run.
    EXPECT_EQ(report::CodeBook::current().extra(7), nullptr);
}

TEST_F(RecallWindowTest, ACodeTypedOutsideTheCallingHoursIsAskedAboutOncePerList) {
    ui::TTelDoc* list = newList();
    setNow(noonToday().utcMilliseconds + 11 * 60 * kMinute);  // 23:00
    QString question;
    // No means that the call was not made now, so the typed code must not be stored.
    answerMessage(&question, QMessageBox::No);
    setCode(list, 0, 1, 3);
    settle();
    EXPECT_TRUE(question.contains(
        QStringLiteral("Сейчас 23:00 — вне часов звонков (09:00–21:00). Звонок по этому номеру "
                       "действительно был сейчас?")))
        << question.toStdString();
    // In the data set the codes follow the five number columns, so column 5 is the code of slot 1
    // and column 6 that of slot 2. This differs from the grid, where each slot has its three
    // columns together.
    EXPECT_EQ(list->ClientDataSet1.valueAt(0, 5), phonelist::Value{});

    // A refusal does not count as the answer for the list: the same code typed again brings the
    // question back.
    answerMessage(&question, QMessageBox::Yes);
    setCode(list, 0, 1, 3);
    settle();
    EXPECT_EQ(list->ClientDataSet1.valueAt(0, 5), phonelist::Value{3});
    // Asked once for the list: the next code goes in at once.
    setCode(list, 0, 2, 2);
    // No step is queued for this code, so a second question would find no answer.
    EXPECT_EQ(list->ClientDataSet1.valueAt(0, 6), phonelist::Value{2});
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(RecallWindowTest, MakingAListOutsideTheCallingHoursSaysSoAndAsks) {
    setNow(noonToday().utcMilliseconds - 4 * 60 * kMinute);  // 08:00
    // The parameters dialog comes first and is accepted as proposed; the question about the hour
    // follows it, so its step is queued second.
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<QDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        form->accept();
    });
    QString question;
    answerMessage(&question, QMessageBox::No);
    parts().actNew->trigger();
    settle();
    EXPECT_TRUE(question.contains(QStringLiteral("Сейчас 08:00 — вне часов звонков")))
        << question.toStdString();
    // Refusing leaves no window behind, although the parameters were confirmed.
    EXPECT_TRUE(m_main->documents().isEmpty());

    // The survey's re-call command asks in the same way and names itself in the question. It is
    // refused too, so there is still no document.
    answerMessage(&question, QMessageBox::No);
    QMetaObject::invokeMethod(m_main.get(), "actCallBackSurveyExecute");
    settle();
    EXPECT_TRUE(question.contains(QStringLiteral("«Перезвонить по опросу»")))
        << question.toStdString();
    EXPECT_TRUE(m_main->documents().isEmpty());
}

}  // namespace
}  // namespace testing_ui
