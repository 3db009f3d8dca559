/*
 * Drives the main window through its team features and compares what the user sees with what the
 * profile, the journal and the server's tables hold. Dialogs are answered by handlers queued with
 * m_dialogs->then before the action that opens them, in the order the dialogs will appear, since
 * the lines after the action read its outcome at once. One fixture works without a usable server,
 * one with a server that accepts and stays silent, and one with a real PostgreSQL cluster, skipped
 * when that can't be reached. Answers from background work are awaited with QTest::qWaitFor or a
 * QSignalSpy. Starting the window again in one test stands for a restart of the program, so what
 * is checked afterwards must have come through the files on disk.
 */
#include <algorithm>
#include <iterator>
#include <set>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "io/Places.h"
#include "phonelist/NumberSlots.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/Connection.h"
#include "team/Journal.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ElidedLabel.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/FileCommands.h"
#include "ui/main/MasterUnit.h"
#include "ui/main/RecallCommands.h"
#include "ui/main/TeamSampleDialog.h"
#include "ui/main/TelUnit.h"
#include "ui/results/ResultsWindow.h"
#include "ui/team/TeamDialog.h"
#include "ui/team/TeamLink.h"

namespace testing_ui {
namespace {

// Loopback, a port nothing listens on: the connection is refused at once, and nothing
// leaves the machine.
const char* const kUnreachable = "host=127.0.0.1 port=1 dbname=quorlen connect_timeout=1";

class TeamWindowTest : public MainWindowTest {
protected:
    // Opens the profile afresh, so a value found here has been written to the file and is not
    // merely remembered by the running window.
    settings::TeamKeys storedTeam() {
        settings::ProfileFile file(profilePath().toStdString());
        return settings::ProgramSettings(file).team();
    }
    // Tests call this before startMainWindow, so that the window finds the keys as it starts. The
    // settings of a window already running are changed through answerTeamDialog instead.
    void storeTeam(const settings::TeamKeys& keys) {
        settings::ProfileFile file(profilePath().toStdString());
        settings::ProgramSettings(file).setTeam(keys);
    }
    QString statusText() { return m_main->teamStatusLabel()->text(); }
    ui::ElidedLabel* noticesLabel() { return m_main->teamNoticesLabel(); }
    // Spelled out here instead of asked of the window, because some tests plant a journal before a
    // window exists.
    QString journalPath() const { return m_dir.filePath(QStringLiteral("Quorlen.team-journal")); }

    /// Answers New's dialog with the exchange and count, and the warning that the list is not
    /// reserved with OK; the new list, or nullptr.
    ui::TTelDoc* newOfflineList(const QString& station, const QString& count) {
        // Both handlers must be queued before the trigger: New opens the form first and the
        // warning second, and the queue answers them in that order.
        m_dialogs->then([=](QWidget* dialog) {
            auto* form = qobject_cast<ui::TMasterForm*>(dialog);
            // A failed ASSERT inside a handler leaves the handler, not the test; the test goes on
            // after the trigger, which is why callers check the returned list as well.
            ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
            form->ComboBox1->setCurrentText(station);
            form->Edit1->setText(count);
            form->BitBtn1->click();
        });
        m_dialogs->then([](QWidget* dialog) { clickMessageButton(dialog, QMessageBox::Ok); });
        parts().actNew->trigger();
        activateMainWindow();
        // The last document is taken to be the new one, so call this with no list open: an older
        // list would otherwise stand in for a New that made none.
        return m_main->documents().isEmpty() ? nullptr : m_main->documents().back();
    }

    /// The numbers of the list whose slots carry a mark, with the reason of each.
    static std::map<std::string, QString> marksOf(ui::TTelDoc* document) {
        std::map<std::string, QString> marks;
        ui::PhoneListModel* model = document->DataSource1;
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex cell = model->index(row, column);
                // Skipping the code and note columns counts a marked slot once, though the mark
                // covers the cell beside the number too.
                if (!ui::PhoneListModel::isNumberColumn(column)) continue;
                // The tooltip decides whether a slot is marked. A cell with a reason must also
                // have a background, so a mark that lost its colour fails here instead of passing
                // unnoticed.
                const QString reason = cell.data(Qt::ToolTipRole).toString();
                if (reason.isEmpty()) continue;
                EXPECT_TRUE(cell.data(Qt::BackgroundRole).isValid());
                // The slot's code and note share the mark.
                EXPECT_EQ(model->index(row, column + 1).data(Qt::ToolTipRole).toString(), reason);
                // Keyed by the number's text: a number standing in two slots gives one entry, so
                // the size of the map counts distinct numbers and not cells.
                marks[cell.data().toString().toStdString()] = reason;
            }
        }
        return marks;
    }

    /// Answers the team dialog with these texts and OK.
    void answerTeamDialog(const QString& server, const QString& survey,
                          const QString& interviewer) {
        // Captured by value because the handler runs after this method has returned, when the
        // caller's temporary strings are gone.
        m_dialogs->then([=](QWidget* dialog) {
            auto* form = qobject_cast<ui::TeamDialog*>(dialog);
            ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
            form->serverEdit->setText(server);
            form->surveyEdit->setText(survey);
            form->interviewerEdit->setText(interviewer);
            form->okButton->click();
        });
    }

    /// The journal's entries once one of this kind is there, or all of them after a while.
    std::vector<team::JournalEntry> journalOnce(team::JournalEntry::Kind kind) {
        // Kept outside the polling lambda so that the last read survives a timeout: the caller
        // then gets what the journal did hold, along with the failed expectation.
        std::vector<team::JournalEntry> entries;
        // qWaitFor runs the event loop between polls, which lets the window receive background
        // answers and write its journal while the test waits.
        const bool found = QTest::qWaitFor(
            [&] {
                // The file may not have been written yet. Testing for it first keeps this poll
                // from opening a journal before the program has made one.
                if (!QFile::exists(m_main->teamJournalPath())) return false;
                // A new Journal for each poll reads the file again, so entries the window added
                // since the last poll are seen.
                entries = team::Journal(m_main->teamJournalPath().toStdString()).entries();
                for (const auto& entry : entries) {
                    if (entry.kind == kind) return true;
                }
                return false;
            },
            5000);
        EXPECT_TRUE(found);
        return entries;
    }
};

TEST_F(TeamWindowTest, WithoutTeamSettingsNothingChanges) {
    startMainWindow();
    EXPECT_EQ(statusText(), QStringLiteral("Командная работа: выключена"));
    EXPECT_FALSE(m_main->team().used());
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("100"));
    ASSERT_NE(document, nullptr);
    // A row holds five numbers, so 100 numbers make 20 rows; the list of 30 in a later test makes
    // 6.
    EXPECT_EQ(document->ClientDataSet1.rowCount(), 20);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_FALSE(QFile::exists(m_main->teamJournalPath()));
}

TEST_F(TeamWindowTest, SettingsFromTheDialogPersistAndTakeEffect) {
    startMainWindow();
    answerTeamDialog(QString::fromLatin1(kUnreachable), QStringLiteral("Весна"),
                     QStringLiteral("Иванова"));
    parts().actTeam->trigger();
    const settings::TeamKeys expected{kUnreachable, "Весна", "Иванова"};
    EXPECT_EQ(storedTeam(), expected);
    EXPECT_TRUE(m_main->team().used());

    // The second start has no dialog to answer, so the settings it uses can have come from nowhere
    // but the profile.
    startMainWindow();
    EXPECT_TRUE(m_main->team().used());
    // The exact text is left open, since it changes as the attempt to connect goes on; what
    // matters is that team work no longer counts as switched off.
    EXPECT_NE(statusText(), QStringLiteral("Командная работа: выключена"));
}

TEST_F(TeamWindowTest, AnUnsetInterviewerIsLeftForTheDatabaseUser) {
    // The server names the results by the database user then, not by this machine's login.
    storeTeam({"host=server", "Весна", ""});
    // The empty name has to come back empty: a login filled in on storing or loading would hide
    // that the user left the field unset.
    EXPECT_EQ(storedTeam().interviewer, "");
}

// Three handlers for one trigger: the team dialog is accepted, a message box refuses the password,
// and the team dialog is there again and is cancelled.
TEST_F(TeamWindowTest, TheDialogRefusesAPasswordAndKeepsTheOldSettings) {
    const settings::TeamKeys before{kUnreachable, "Весна", "Иванова"};
    storeTeam(before);
    startMainWindow();
    QString refusal;
    answerTeamDialog(QStringLiteral("host=server user=ivanova password=secret"),
                     QStringLiteral("Осень"), QStringLiteral("Петров"));
    m_dialogs->then([&](QWidget* dialog) {
        refusal = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TeamDialog*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->cancelButton->click();
    });
    parts().actTeam->trigger();
    // .pgpass is the file in which the PostgreSQL client library looks up passwords, so the
    // refusal has to tell the user where the password belongs.
    EXPECT_TRUE(refusal.contains(QStringLiteral(".pgpass"))) << refusal.toStdString();
    // The refused answer also carried another survey and another interviewer. Comparing the whole
    // structure shows that no part of it was stored.
    EXPECT_EQ(storedTeam(), before);
}

TEST_F(TeamWindowTest, TheConnectionCheckSaysWhatIsWrong) {
    startMainWindow();
    // The dialog is built directly and not run modally, so the test can press its button and watch
    // it without a queued handler.
    ui::TeamDialog dialog(m_main.get(), {});
    dialog.serverEdit->setText(QString::fromLatin1(kUnreachable));
    dialog.checkButton->click();
    // The check runs in the background and keeps its button disabled meanwhile. The button coming
    // back is therefore the sign that checkResult holds the answer.
    EXPECT_FALSE(dialog.checkButton->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.checkButton->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog.checkResult->text().contains(QStringLiteral("Нет связи")))
        << dialog.checkResult->text().toStdString();
}

// Follows one list from New to closing without a server. Opening it must leave a reservation in
// the journal and confirming a number for the blacklist must leave a blacklist line, both waiting
// to be sent.
TEST_F(TeamWindowTest, WithoutTheServerANewListOpensMarkedNotReservedAndWorkWaitsInTheJournal) {
    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    QString warning;
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->ComboBox1->setCurrentText(QStringLiteral("44"));
        form->Edit1->setText(QStringLiteral("30"));
        form->BitBtn1->click();
    });
    m_dialogs->then([&](QWidget* dialog) {
        warning = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    parts().actNew->trigger();
    activateMainWindow();
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* document = m_main->documents().front();
    EXPECT_TRUE(warning.contains(QStringLiteral("не зарезервирован"))) << warning.toStdString();
    EXPECT_EQ(document->ClientDataSet1.rowCount(), 6);
    EXPECT_EQ(document->DataSource1->rowCount(), 6);
    EXPECT_TRUE(document->windowTitle().contains(QStringLiteral("не зарезервирован")));
    // The words about the missing reservation belong to the window's title; the document's own
    // caption stays as it would be for an ordinary new list.
    EXPECT_EQ(document->document().caption(), "Безымянный");
    // The keys go to the new list, as after a New without the server.
    EXPECT_EQ(QApplication::focusWidget(), document->DBGridEh1);
    // A new list is one to save, as without team settings.
    EXPECT_TRUE(document->document().modified());
    EXPECT_TRUE(parts().actSave->isEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusText().contains(QStringLiteral("нет связи")); }, 5000))
        << statusText().toStdString();

    // A number confirmed for the blacklist is kept for the server.
    setCode(document, 0, 1, 99);
    // Copied now, because the document is gone by the time the journal is searched for this
    // number.
    const std::string line = number(document, 0, 1).toStdString();
    m_dialogs->then([](QWidget* dialog) {
        auto* review = qobject_cast<ui::TBlackListForm*>(dialog);
        ASSERT_NE(review, nullptr) << dialogText(dialog).toStdString();
        review->BitBtn1->click();
    });
    // Clearing the flag keeps the close from asking whether to save, as the one handler queued
    // here expects the blacklist form.
    document->SetModified(false);
    document->subWindow()->close();
    // Closing posts deferred deletions, which wait for an event loop; delivering them here
    // finishes the close before the journal is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One read serves both checks below: the reservation dates from New, so it is expected to be
    // there by the time the later blacklist line is.
    const auto entries = journalOnce(team::JournalEntry::Kind::BlacklistLine);
    bool lineKept = false;
    bool listKept = false;
    for (const auto& entry : entries) {
        // The flags gather over the loop because the two entries may stand anywhere in the
        // journal, in either order. The sizes must match too: 30 numbers were asked for, and 30
        // must be in the reservation.
        lineKept = lineKept ||
                   (entry.kind == team::JournalEntry::Kind::BlacklistLine && entry.line == line);
        listKept = listKept || (entry.kind == team::JournalEntry::Kind::Reservation &&
                                entry.numbers.size() == 30 && entry.survey == "Весна");
    }
    EXPECT_TRUE(lineKept) << line;
    EXPECT_TRUE(listKept);
}

TEST_F(TeamWindowTest, ANewTeamListIsNotLostOnCloseUnasked) {
    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    ui::TTelDoc* document = newOfflineList(QStringLiteral("44"), QStringLiteral("10"));
    ASSERT_NE(document, nullptr);
    QString question;
    m_dialogs->then([&](QWidget* dialog) {
        question = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Cancel);
    });
    document->subWindow()->close();
    EXPECT_TRUE(question.contains(QStringLiteral("Сохранить"))) << question.toStdString();
    EXPECT_EQ(m_main->documents().size(), 1);
    // The cancelled close left the list open and modified. Clearing the flag means a later close
    // has nothing to ask, as no handler is queued for it.
    document->SetModified(false);
}

TEST_F(TeamWindowTest, ADamagedJournalIsToldUntilTheUserHasReadIt) {
    // Written before the first start, so the window meets the unreadable journal while starting
    // and not in the middle of its work.
    writeFile(journalPath(), "not a journal\n");
    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    ASSERT_TRUE(noticesLabel()->isVisible());
    EXPECT_TRUE(noticesLabel()->text().contains(QStringLiteral(".damaged")))
        << noticesLabel()->text().toStdString();

    // Not read: it is there at the next start too.
    startMainWindow();
    ASSERT_TRUE(noticesLabel()->isVisible());
    QString shown;
    // Reading the notice is what ends it. The two starts above show that being displayed in the
    // label is not enough, and the start below that a read notice stays away.
    m_dialogs->then([&](QWidget* dialog) {
        shown = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    QTest::mouseClick(noticesLabel(), Qt::LeftButton);
    EXPECT_TRUE(shown.contains(QStringLiteral(".damaged"))) << shown.toStdString();
    // The label may disappear a little after the box is closed, so its state is awaited and not
    // tested at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noticesLabel()->isVisible(); }, 2000));
    // A Journal opened anew shows that the notice has left the file and not just the label.
    EXPECT_TRUE(team::Journal(journalPath().toStdString()).notices().empty());

    startMainWindow();
    EXPECT_FALSE(noticesLabel()->isVisible());
}

TEST_F(TeamWindowTest, TheNumbersANoticeNamesAreMarkedInTheListOpenedFromItsFile) {
    // A list of an earlier run, saved before the server told what became of its numbers.
    startMainWindow();
    ui::TTelDoc* saved = newList(QStringLiteral("44"), QStringLiteral("10"));
    ASSERT_NE(saved, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("список.tel"));
    saved->SetFileName(path);
    m_main->actSaveExecute();
    // The three numbers come from different rows and different attempts, so a mark put on a wrong
    // row or slot would show. They are copied because the list is closed before they are looked
    // up.
    const std::string heldByOthers = number(saved, 0, 1).toStdString();
    const std::string notCounted = number(saved, 1, 2).toStdString();
    const std::string unmarked = number(saved, 2, 3).toStdString();
    // Taken while the document is open. The id is saved with the list, which is how a notice can
    // find it after a restart.
    const std::string listId = saved->document().listId().hex();
    saved->subWindow()->close();
    {
        // The inner scope ends this Journal before the window of the next start opens the same
        // file.
        team::Journal journal(journalPath().toStdString());
        team::TeamNotice overlap;
        overlap.kind = team::TeamNotice::Kind::Overlap;
        // This notice names its list by id and the next one by file name, so both ways of matching
        // a notice to an opened list are exercised.
        overlap.list = listId;
        overlap.numbers = {heldByOthers};
        overlap.text = "Номера уже выданы другим.";
        journal.addNotice(overlap);
        team::TeamNotice upload;
        upload.kind = team::TeamNotice::Kind::NotCounted;
        upload.list = "список.tel";
        upload.numbers = {notCounted};
        upload.text = "Результаты не вошли в итоги.";
        journal.addNotice(upload);
    }
    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    // The label gives the number of unread notices, and two were added above.
    EXPECT_TRUE(noticesLabel()->text().contains(QStringLiteral("(2)")))
        << noticesLabel()->text().toStdString();

    m_main->fileCommands().openFile(path);
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* document = m_main->documents().front();
    std::map<std::string, QString> marks;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Waiting for exactly two marks, not at least two, also catches a mark on a number
            // that no notice names.
            marks = marksOf(document);
            return marks.size() == 2;
        },
        2000));
    // operator[] gives an empty text for a number that isn't marked, so a missing mark fails the
    // expectation without ending the test.
    EXPECT_TRUE(marks[heldByOthers].contains(QStringLiteral("другому интервьюеру")));
    EXPECT_TRUE(marks[notCounted].contains(QStringLiteral("выдан не вам")));
    // count is used here because operator[] would add the very entry whose absence is being
    // checked.
    EXPECT_EQ(marks.count(unmarked), 0u);
    // A mark changes neither the list nor what the grid shows.
    EXPECT_FALSE(document->document().modified());
    EXPECT_EQ(number(document, 0, 1).toStdString(), heldByOthers);

    // Both notices are read in one box, and both go.
    QString shown;
    m_dialogs->then([&](QWidget* dialog) {
        shown = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    QTest::mouseClick(noticesLabel(), Qt::LeftButton);
    EXPECT_TRUE(shown.contains(QStringLiteral("Номера уже выданы другим.")) &&
                shown.contains(QStringLiteral("Результаты не вошли в итоги.")))
        << shown.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noticesLabel()->isVisible(); }, 2000));
    EXPECT_TRUE(team::Journal(journalPath().toStdString()).notices().empty());
}

TEST_F(TeamWindowTest, ALongTeamMessageNeverWidensTheWindow) {
    // A connection string the library cannot read: its message quotes the option whole.
    const std::string option(400, 'x');
    // The option name of 400 letters makes the error message far wider than a screen; since the
    // library quotes it in full, no long server text is needed.
    storeTeam({"host=server " + option + "=1", "Весна", "Иванова"});
    startMainWindow();
    ui::ElidedLabel* label = m_main->teamStatusLabel();
    const QString message = label->text();
    // The rest of the test proves nothing unless the label really holds the long message, so this
    // is an ASSERT, as is the width check below.
    ASSERT_TRUE(message.contains(QString::fromStdString(option))) << message.toStdString();
    EXPECT_EQ(label->toolTip(), message);
    const int screen = m_main->screen()->availableGeometry().width();
    ASSERT_GT(label->fontMetrics().horizontalAdvance(message), screen);
    // A layout takes its minimum from its widgets. If the label asked for the width of its full
    // text, the window's minimum would exceed the screen and the resize below couldn't shrink it.
    EXPECT_LE(m_main->minimumSizeHint().width(), screen);
    m_main->showNormal();
    m_main->resize(screen / 2, 400);
    EXPECT_LE(m_main->width(), screen);
    // At half the screen's width the text cannot fit, so the label has to shorten it; the tooltip
    // checked above still holds the whole message.
    EXPECT_TRUE(label->isElided());
}

// A server that takes the connection and never answers: the window waits for it nowhere.
class HangingServerWindowTest : public TeamWindowTest {
protected:
    void TearDown() override {
        TeamWindowTest::TearDown();
        // The calls still waiting run out once the server goes, and their workers end.
        m_server.close();
        // The worker counts are static, so they cover the whole process. Waiting for both to reach
        // zero keeps this test's workers from running on into the next test.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return team::TeamClient::runningWorkers() == 0 &&
                       ui::BackgroundJob::runningWorkers() == 0;
            },
            10000));
    }
    /// Long enough that a window waiting for a call to give up would hold the test for it.
    std::string hanging() const { return m_server.connection(60); }

    // Built with the fixture, before SetUp runs, so hanging() can be used from the first line of a
    // test.
    teamtest::SilentServer m_server;
};

TEST_F(HangingServerWindowTest, NewSettingsAndTheExitDoNotWaitForTheServer) {
    storeTeam({hanging(), "Весна", "Иванова"});
    startMainWindow();
    // The look at the server's blacklist starts at once, and hangs.
    ASSERT_TRUE(m_server.waitForClient(std::chrono::seconds(10)));

    answerTeamDialog(QString::fromLatin1(kUnreachable), QStringLiteral("Осень"),
                     QStringLiteral("Иванова"));
    parts().actTeam->trigger();
    // The trigger has returned and the new survey is stored although the call to the silent server
    // is still open; the next check proves that it is.
    EXPECT_EQ(storedTeam().survey, "Осень");
    // Had the window waited for the old client, its call would have run out by now.
    EXPECT_TRUE(m_server.clientsStillConnected());

    answerTeamDialog(QString::fromStdString(hanging()), QStringLiteral("Весна"),
                     QStringLiteral("Иванова"));
    parts().actTeam->trigger();
    // The window has to be waiting for the silent server again before it is closed, or the exit
    // would have nothing to wait for.
    ASSERT_TRUE(m_server.waitForClient(std::chrono::seconds(10)));
    closeMainWindow();
    m_main.reset();
    EXPECT_TRUE(m_server.clientsStillConnected());
    // The look at the server's blacklist never got its answer, yet the local blacklist file has to
    // be there after the exit.
    EXPECT_TRUE(QFile::exists(blackListPath()));
}

TEST_F(HangingServerWindowTest, NewWaitsInABoxThatOtmenaAnswers) {
    storeTeam({hanging(), "Весна", "Иванова"});
    startMainWindow();
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        // The form is accepted with its defaults, since the test ends before a list is drawn and
        // the exchange and count don't matter.
        form->BitBtn1->click();
    });
    QString title;
    m_dialogs->then([&](QWidget* dialog) {
        auto* box = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
        title = box->windowTitle();
        // The dialog is searched for a button of any name: QProgressDialog has one push button,
        // the cancel button.
        auto* cancel = box->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
    });
    parts().actNew->trigger();
    EXPECT_EQ(title, QStringLiteral("Связь с сервером…"));
    EXPECT_TRUE(m_main->documents().isEmpty());
    EXPECT_EQ(parts().StatusBar1->currentMessage(), QStringLiteral("Новый список отменён."));
    // Cancelling gives the window back without waiting for the call: the connection is still open
    // when New has already returned.
    EXPECT_TRUE(m_server.clientsStillConnected());
}

// Two machines, each with a home of its own, work one survey on the team's server.
class TeamClusterTest : public TeamWindowTest {
protected:
    void SetUp() override {
        TeamWindowTest::SetUp();
        std::string why;
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so without a cluster
        // no database is made and m_database stays empty.
        if (!teamtest::Cluster::reachable(&why)) GTEST_SKIP() << why;
        // A database of its own for each test keeps the reservations and results of one from
        // counting in another.
        m_database = teamtest::Cluster::freshDatabase();
        teamtest::Cluster::addSurvey(m_database, "Весна");
    }

    /// The main window of a machine with a home of its own, its team settings these.
    void startMachine(const QString& home, const settings::TeamKeys& keys,
                      phonelist::Sampling sampling = phonelist::Sampling::Classic) {
        QDir().mkpath(home);
        const QString profile = home + QStringLiteral("/Quorlen.ini");
        {
            // The block ends before the window is built from the same profile, so the settings are
            // in place when it reads them.
            settings::ProfileFile file(profile.toStdString());
            settings::ProgramSettings program(file);
            program.setTeam(keys);
            program.setSampling(sampling);
        }
        // The old window is destroyed first. Assigning the new one directly would build it while
        // the old one still lived, and two machines would run at once.
        m_main.reset();
        m_main = std::make_unique<ui::TMainForm>(profile, home + u'/');
        // Zero stands for a clock not set yet. It is set once, so machines started one after
        // another in a test share the same time.
        if (m_recallClock.now().utcMilliseconds == 0) m_recallClock.set(testing_ui::noonToday());
        m_main->recall().setClock(m_recallClock);
        m_main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        activateMainWindow();
    }

    /// Whether the status bar says the machine is connected to the survey, within a while.
    bool waitUntilConnected() {
        // Compared whole, not with contains: a status that names the survey but adds some trouble
        // doesn't count as connected.
        return QTest::qWaitFor(
            [&] { return statusText() == QStringLiteral("Команда: опрос Весна"); }, 10000);
    }

    /// The numbers of a list of count that New makes on the machine of login.
    std::set<std::string> listOn(const QString& home, const std::string& login, int count) {
        // The draw that reaches every number of the exchange: now and then the classic one
        // reaches only a part of it (its digits come from a number drawn below a modulus made
        // of the day), and a long list would stop short whatever the server does.
        startMachine(home, {teamtest::Cluster::as(login, m_database), "Весна", login},
                     phonelist::Sampling::Uniform);
        ui::TTelDoc* document = newList(QStringLiteral("44"), QString::number(count));
        std::set<std::string> numbers;
        // An empty set makes the caller's size checks fail, where using the null list would crash.
        if (document == nullptr) return numbers;
        EXPECT_FALSE(document->windowTitle().contains(QStringLiteral("не зарезервирован")));
        for (const team::ResultRow& row : team::resultRowsOf(document->ClientDataSet1)) {
            // A set drops repeats, so a caller that finds the full count has also shown that the
            // list holds no number twice.
            numbers.insert(row.number);
        }
        return numbers;
    }

    /// The results window's team pane once its answer is in.
    ui::ResultsWindow* teamResults() {
        m_main->actResultsExecute();
        auto* results = m_main->findChild<ui::ResultsWindow*>();
        if (results == nullptr) return nullptr;
        // wait() counts signals that arrive while it runs. This works because the summary comes
        // through the event loop, after showTeam has returned.
        QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
        results->showTeam();
        EXPECT_TRUE(shown.wait(10000));
        return results;
    }

    std::string m_database;
};

/// The count the code table shows for a code ("" for no code).
QString countOf(ui::ResultsWindow* results, const QString& code) {
    QStandardItemModel* codes = results->codesModel(ui::ResultsWindow::Pane::Team);
    // Column 0 holds the code and column 2 its count, compared as text. A code without a row gives
    // an empty string, which differs from a count of "0".
    for (int row = 0; row < codes->rowCount(); ++row) {
        if (codes->item(row, 0)->text() == code) return codes->item(row, 2)->text();
    }
    return {};
}

TEST_F(TeamClusterTest, TwoMachinesNeverShareANumber) {
    // Lists this long drawn apart from each other would share hundreds of numbers.
    constexpr int kCount = 3000;
    const std::set<std::string> first =
        listOn(m_dir.filePath(QStringLiteral("a")), "alice", kCount);
    // Starting the second machine destroys the first one's window, but the numbers reserved by it
    // stay in the database, where the second draw has to avoid them.
    const std::set<std::string> second = listOn(m_dir.filePath(QStringLiteral("b")), "bob", kCount);
    // Without full lists the check below would be worth little: two short or empty lists share
    // nothing by default.
    EXPECT_EQ(first.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(second.size(), static_cast<std::size_t>(kCount));
    std::vector<std::string> shared;
    // set_intersection needs both ranges sorted, which std::set guarantees.
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << shared.size() << " numbers shared";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusText().contains(QStringLiteral("Весна")); }, 5000))
        << statusText().toStdString();
}

// Follows a sample from the plan to the second release. The supervisor stores and releases through
// a direct connection, an interviewer takes numbers and sees the plan, then the supervisor's own
// window releases the next part.
TEST_F(TeamClusterTest, TheSurveysSampleComesFromTheServerAndASupervisorReleasesIt) {
    sample::SamplePlan plan;
    // 5000 stands for half an exchange, as the plan is shown further down as "45 50%", while the
    // exchange taken whole is shown without a share.
    plan.exchanges = {{44, sample::kWholeExchange}, {45, 5000}};
    plan.size = 90;
    // Three parts of 90 numbers hold 30 each. After the first release 30 can be taken; 12 taken
    // leave 18; the second release makes 60 - 12 = 48. The texts checked below carry these
    // figures.
    plan.replicates = 3;
    plan.seed = 5;
    team::TeamServer boss(teamtest::Cluster::as("boss", m_database));
    // The drawn sample is kept so that the numbers handed out later can be compared with it one by
    // one.
    const sample::Sample drawn = boss.drawSample(plan);
    boss.storeSamplePlan("Весна", plan, drawn, false);
    boss.releaseReplicate("Весна");

    startMachine(m_dir.filePath(QStringLiteral("a")),
                 {teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
    // New asks a server that has answered, as it has by the time anyone works.
    ASSERT_TRUE(waitUntilConnected());
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("осталось 30 номеров")))
            << dialogText(box).toStdString();
        clickMessageButton(box, QMessageBox::Yes);
    });
    m_dialogs->then([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr) << dialogText(dialog).toStdString();
        // The input stops at what is released and still free, so the user cannot ask for more than
        // the server can give.
        EXPECT_EQ(input->intMaximum(), 30);
        input->setIntValue(12);
        input->accept();
    });
    parts().actNew->trigger();
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* list = m_main->documents().back();
    std::vector<std::string> expected, got;
    // Numbers are handed out in the order of the draw, so the first list gets the first twelve.
    // Vectors are compared, not sets, because that order matters.
    for (std::size_t i = 0; i < 12; ++i) expected.push_back(drawn.writtenForm(drawn.numbers[i]));
    for (const team::ResultRow& row : team::resultRowsOf(list->ClientDataSet1)) {
        got.push_back(row.number);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(list->document().modified());
    // The server took them for her, under the list's own id.
    team::Connection admin = teamtest::Cluster::admin(m_database);
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM quorlen.sample_number WHERE login = 'alice' AND "
                        "list_id = $1",
                        {list->document().listId().hex()})
                  .integer(0, 0),
              12);

    // She sees the plan, and may not release.
    m_dialogs->then([](QWidget* dialog) {
        auto* shown = qobject_cast<ui::TeamSampleDialog*>(dialog);
        ASSERT_NE(shown, nullptr) << dialogText(dialog).toStdString();
        EXPECT_TRUE(shown->stateLabel->text().contains(QStringLiteral("выпущено 1")));
        EXPECT_TRUE(shown->stateLabel->text().contains(QStringLiteral("осталось выпущенных 18")));
        EXPECT_FALSE(shown->stateLabel->text().contains(QStringLiteral("Начальное число")));
        EXPECT_FALSE(shown->releaseButton->isEnabled());
        EXPECT_EQ(shown->exchangesEdit->toPlainText(), QStringLiteral("44\n45 50%"));
        shown->closeButton->click();
    });
    m_main->findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();

    // The supervisor's machine releases the next part, after asking.
    startMachine(m_dir.filePath(QStringLiteral("b")),
                 {teamtest::Cluster::as("boss", m_database), "Весна", "boss"});
    ASSERT_TRUE(waitUntilConnected());
    // Captures this because it queues further handlers while the dialog is open. They must be in
    // the queue before releaseButton is clicked: the click opens the question, and then the same
    // dialog is in front again.
    m_dialogs->then([this](QWidget* dialog) {
        auto* shown = qobject_cast<ui::TeamSampleDialog*>(dialog);
        ASSERT_NE(shown, nullptr) << dialogText(dialog).toStdString();
        EXPECT_TRUE(shown->stateLabel->text().contains(QStringLiteral("Начальное число: 5.")));
        ASSERT_TRUE(shown->releaseButton->isEnabled());
        m_dialogs->then([](QWidget* box) {
            EXPECT_TRUE(dialogText(box).contains(QStringLiteral("часть 2 из 3")))
                << dialogText(box).toStdString();
            clickMessageButton(box, QMessageBox::Yes);
        });
        // The dialog is back in front once the question has gone, and shows the state after
        // once the server's answer is in (the release waits for it in its own loop).
        m_dialogs->then([](QWidget* again) {
            auto* after = qobject_cast<ui::TeamSampleDialog*>(again);
            ASSERT_NE(after, nullptr) << dialogText(again).toStdString();
            auto* timer = new QTimer(after);
            // Polls every 10 ms and gives up at the 500th tick, about five seconds. The count
            // lives in the mutable lambda. On giving up it goes on to the expectations, which
            // fail, and still closes the dialog, so the trigger that opened it can return.
            QObject::connect(timer, &QTimer::timeout, after, [after, timer, ticks = 0]() mutable {
                const QString text = after->stateLabel->text();
                if (!text.contains(QStringLiteral("выпущено 2")) && ++ticks < 500) return;
                timer->stop();
                EXPECT_TRUE(text.contains(QStringLiteral("выпущено 2"))) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("осталось выпущенных 48")));
                after->closeButton->click();
            });
            timer->start(10);
        });
        shown->releaseButton->click();
    });
    m_main->findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();
    // Asked over the supervisor's separate connection, so it is the server that confirms the
    // release and not the text of the dialog.
    EXPECT_EQ(boss.sampleState("Весна")->released, 2);
}

// Goes through two cases of New on a survey with a sample: the plan is there but no part is
// released, and then the server is gone. In neither may a list be made when the user cancels.
TEST_F(TeamClusterTest, WithoutTheServerNewSaysTheSamplesNumbersCannotBeHad) {
    sample::SamplePlan plan;
    plan.exchanges = {{44, sample::kWholeExchange}};
    plan.size = 20;
    plan.seed = 1;
    team::TeamServer boss(teamtest::Cluster::as("boss", m_database));
    // Stored without a release, so the server knows a plan but has no number to give out yet.
    boss.storeSamplePlan("Весна", plan, boss.drawSample(plan), false);
    startMachine(m_dir.filePath(QStringLiteral("a")),
                 {teamtest::Cluster::as("alice", m_database), "Весна", "alice"});
    // New asks a server that has answered, as it has by the time anyone works.
    ASSERT_TRUE(waitUntilConnected());
    // The plan seen, nothing out yet: New says so and offers an exchange.
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("кончились: следующую часть")))
            << dialogText(box).toStdString();
        clickMessageButton(box, QMessageBox::Cancel);
    });
    parts().actNew->trigger();
    EXPECT_TRUE(m_main->documents().isEmpty());

    // Stops the cluster the tests share. Until it is started again below use EXPECT, not ASSERT:
    // an early return would leave it stopped for the tests that follow.
    ASSERT_TRUE(teamtest::Cluster::control("stop")) << teamtest::Cluster::clusterName();
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("только с сервера команды")))
            << dialogText(box).toStdString();
        clickMessageButton(box, QMessageBox::Cancel);
    });
    parts().actNew->trigger();
    // The window has seen the plan while connected, so it must not draw numbers of its own now, as
    // it does for a survey without a sample.
    EXPECT_TRUE(m_main->documents().isEmpty());
    m_dialogs->then([](QWidget* box) {
        EXPECT_TRUE(dialogText(box).contains(QStringLiteral("хранится на сервере команды")))
            << dialogText(box).toStdString();
        clickMessageButton(box, QMessageBox::Ok);
    });
    m_main->findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();
    EXPECT_TRUE(teamtest::Cluster::control("start"));
}

TEST_F(TeamClusterTest, ASavedListsResultsReachTheTeamPane) {
    listOn(m_dir.filePath(QStringLiteral("a")), "alice", 10);
    ui::TTelDoc* document = m_main->documents().front();
    setCode(document, 0, 1, 1);
    setCode(document, 0, 2, 1);
    setCode(document, 1, 1, 2);
    // The folder a was made by listOn as the machine's home, so the save has somewhere to go.
    document->SetFileName(m_dir.filePath(QStringLiteral("a/list.tel")));
    m_main->actSaveExecute();
    // A cleared flag shows that the save went through; without it the team pane would have nothing
    // to count.
    ASSERT_FALSE(document->document().modified());

    ui::ResultsWindow* results = teamResults();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(countOf(results, QStringLiteral("1")), QStringLiteral("2"));
    EXPECT_EQ(countOf(results, QStringLiteral("2")), QStringLiteral("1"));

    // Saved again, the list replaces its earlier upload instead of adding to it.
    setCode(document, 0, 2, 3);
    m_main->actSaveExecute();
    QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
    results->showTeam();
    ASSERT_TRUE(shown.wait(10000));
    // The second save changed one slot from code 1 to code 3. Had the upload been added to the
    // first, code 1 would stand at 2 + 1 = 3 instead of 1.
    EXPECT_EQ(countOf(results, QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(countOf(results, QStringLiteral("3")), QStringLiteral("1"));
}

// Goes through two ways a reachable server can be of no use, a login it refuses and a database
// without the program's tables, and expects the status bar and the dialog's check to tell them
// apart.
TEST_F(TeamClusterTest, AWrongPasswordAndADatabaseNotSetUpSayWhatTheyAre) {
    const std::string empty = teamtest::Cluster::emptyDatabase();
    struct Case {
        std::string server;
        QString check;   // what the dialog's check says
        QString status;  // what the status bar says
    };
    const Case cases[] = {
        {teamtest::Cluster::as("carol", m_database), QStringLiteral("не принял вход"),
         QStringLiteral("Команда: сервер не принял вход")},
        {teamtest::Cluster::as("alice", empty), QStringLiteral("quorlen-team setup"),
         QStringLiteral("Команда: база на сервере не подготовлена")},
    };
    // Numbers the homes 1 and 2, so the second case starts without files left by the first.
    int machine = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        startMachine(m_dir.filePath(QString::number(++machine)), {c.server, "Весна", ""});
        // Just the beginning is compared, which leaves room for details after it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusText().startsWith(c.status); }, 10000))
            << statusText().toStdString();
        ui::TeamDialog dialog(m_main.get(), {c.server, "Весна", ""});
        dialog.checkButton->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.checkButton->isEnabled(); }, 10000));
        EXPECT_TRUE(dialog.checkResult->text().contains(c.check))
            << dialog.checkResult->text().toStdString();
    }
    // Neither the program's connections nor its check made anything in the database.
    team::Connection admin = teamtest::Cluster::admin(empty);
    // Counts tables, indexes, views and sequences outside the system schemas. Connecting and
    // checking must leave an unprepared database as it was.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                        "c.relnamespace WHERE n.nspname NOT IN ('pg_catalog', "
                        "'information_schema', 'pg_toast')")
                  .integer(0, 0),
              0);
    // A schema with nothing in it has no rows in pg_class, so the query above would miss it and
    // this one looks for it by name.
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM pg_namespace WHERE nspname = 'quorlen'").integer(0, 0), 0);
}

// The survey typed differs from the existing one by a single letter. Accepting it would split the
// team's results over two names, so the dialog has to hold on to the user until the name is one
// the server knows.
TEST_F(TeamClusterTest, TheDialogRefusesASurveyNobodyAdded) {
    const std::string server = teamtest::Cluster::as("alice", m_database);
    startMachine(m_dir.filePath(QStringLiteral("a")), {server, "Весна", ""});
    QString warning;
    answerTeamDialog(QString::fromStdString(server), QStringLiteral("Вёсна"), {});
    m_dialogs->then([&](QWidget* dialog) {
        warning = dialogText(dialog);
        clickMessageButton(dialog, QMessageBox::Ok);
    });
    QString check;
    m_dialogs->then([&](QWidget* dialog) {
        auto* form = qobject_cast<ui::TeamDialog*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        check = form->checkResult->text();
        // After the warning the dialog is back with the cursor in the survey field, ready for the
        // name to be corrected.
        EXPECT_EQ(form->focusWidget(), form->surveyEdit);
        form->cancelButton->click();
    });
    parts().actTeam->trigger();
    EXPECT_TRUE(warning.contains(QStringLiteral("Опроса «Вёсна» нет"))) << warning.toStdString();
    EXPECT_TRUE(check.contains(QStringLiteral("нет на сервере"))) << check.toStdString();
    settings::ProfileFile file(m_dir.filePath(QStringLiteral("a/Quorlen.ini")).toStdString());
    EXPECT_EQ(settings::ProgramSettings(file).team().survey, "Весна");

    // The survey a supervisor added is taken.
    answerTeamDialog(QString::fromStdString(server), QStringLiteral("Весна"),
                     QStringLiteral("Алиса"));
    parts().actTeam->trigger();
    // Asked through the file object made before the second dialog, so this relies on the profile
    // being read when the question is put and not when the object was built.
    EXPECT_EQ(settings::ProgramSettings(file).team().interviewer, "Алиса");
}

// A statement trigger stops the reservation halfway, as a hanging server would, but at a point the
// test chooses. The user cancels meanwhile; once the trigger lets go, the finished reservation has
// to be given back.
TEST_F(TeamClusterTest, AListGivenUpWhileTheServerHangsIsGivenBack) {
    // Every reservation waits, inside its statement, for as long as the row is there.
    team::Connection admin = teamtest::Cluster::admin(m_database);
    admin.exec("CREATE TABLE quorlen.test_hold (held boolean)");
    admin.exec("INSERT INTO quorlen.test_hold VALUES (true)");
    // SECURITY DEFINER runs the function with its owner's rights, so an interviewer's login needs
    // no grant on test_hold. Under PostgreSQL's default isolation each turn of the loop sees newly
    // committed rows, so deleting the row from another connection ends the wait.
    admin.exec(R"(CREATE FUNCTION quorlen.test_wait() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER AS $$
BEGIN
  WHILE EXISTS (SELECT FROM quorlen.test_hold) LOOP PERFORM pg_sleep(0.02); END LOOP;
  RETURN NULL;
END $$)");
    // Fires once per INSERT statement, before the first number is entered. The NULL it returns is
    // ignored for statement triggers, so the insert then goes on.
    admin.exec(
        "CREATE TRIGGER test_wait BEFORE INSERT ON quorlen.issued FOR EACH STATEMENT "
        "EXECUTE FUNCTION quorlen.test_wait()");
    auto count = [&](const char* query) { return admin.exec(query).integer(0, 0); };

    startMachine(m_dir.filePath(QStringLiteral("a")),
                 {teamtest::Cluster::as("alice", m_database), "Весна", ""});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return statusText().contains(QStringLiteral("Весна")); }, 10000))
        << statusText().toStdString();
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->ComboBox1->setCurrentText(QStringLiteral("44"));
        form->Edit1->setText(QStringLiteral("30"));
        form->BitBtn1->click();
    });
    m_dialogs->then([](QWidget* dialog) {
        auto* box = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
        box->findChild<QPushButton*>()->click();
    });
    parts().actNew->trigger();
    EXPECT_TRUE(m_main->documents().isEmpty());
    // The reservation is still inside its transaction, so another connection sees none, although
    // the server is working on it.
    EXPECT_EQ(count("SELECT count(*) FROM quorlen.reservation"), 0);

    // The server comes back to life: the reservation it was making goes through, and is
    // given back at once.
    admin.exec("DELETE FROM quorlen.test_hold");
    // Exactly one closed reservation shows both steps: the late one was committed, and then
    // closed. Finding none could also mean that it never went through.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return count(
                       "SELECT count(*) FROM quorlen.reservation WHERE closed_at IS NOT "
                       "NULL") == 1;
        },
        10000));
    EXPECT_EQ(count("SELECT count(*) FROM quorlen.reservation WHERE closed_at IS NULL"), 0);
    // The numbers have to be free again too, or the cancelled list would keep them from everyone
    // else.
    EXPECT_EQ(count("SELECT count(*) FROM quorlen.issued"), 0);
}

// Draws a list without the server and then connects. Numbers that were free go to Alice in the
// register; those Bob already held stay his and are marked in her open list.
TEST_F(TeamClusterTest, AListDrawnWithoutTheServerHasTheNumbersOthersTookMarked) {
    // Bob holds most of the exchange by the time Alice's list reaches the server.
    {
        team::TeamServer bob(teamtest::Cluster::as("bob", m_database));
        phonelist::PhoneDocument list;
        list.setStation(44);
        bob.makeReservedList(list, 7000, "", "Весна", "", "bob's list", {});
    }
    startMachine(m_dir.filePath(QStringLiteral("a")), {kUnreachable, "Весна", ""});
    ui::TTelDoc* document = newOfflineList(QStringLiteral("44"), QStringLiteral("2000"));
    ASSERT_NE(document, nullptr);
    // Nothing is known about other people's numbers yet, so a mark at this point would be a false
    // one.
    EXPECT_TRUE(marksOf(document).empty());
    EXPECT_FALSE(noticesLabel()->isVisible());

    // The right server: the list's numbers go into the register as far as they are free.
    answerTeamDialog(QString::fromStdString(teamtest::Cluster::as("alice", m_database)),
                     QStringLiteral("Весна"), {});
    // The settings change while the list is open, so the reservation waiting in the journal goes
    // to the new server without a restart.
    parts().actTeam->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticesLabel()->isVisible(); }, 10000))
        << statusText().toStdString();
    std::map<std::string, QString> marks;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            marks = marksOf(document);
            return !marks.empty();
        },
        5000));
    team::Connection admin = teamtest::Cluster::admin(m_database);
    // Builds a PostgreSQL array literal from the marked numbers and passes it as one parameter:
    // two numbers give {n1,n2}. The text starts with the brace, so a size above 1 means that a
    // number is already in and a comma is due.
    const std::int64_t bobs = admin
                                  .exec(
                                      "SELECT count(*) FROM quorlen.issued WHERE login = "
                                      "'bob' AND number = ANY($1::text[])",
                                      {[&] {
                                          std::string array = "{";
                                          for (const auto& [number, reason] : marks) {
                                              if (array.size() > 1) array += ',';
                                              array += number;
                                          }
                                          return array + "}";
                                      }()})
                                  .integer(0, 0);
    // As many rows of Bob's as there are marks means that each marked number really is his, so
    // none was marked by mistake.
    EXPECT_EQ(bobs, static_cast<std::int64_t>(marks.size()));
    std::set<std::string> alices;
    // Collected in a set, as the register is compared by distinct numbers; each is copied into a
    // string of its own to outlive the slot.
    phonelist::forEachNumber(document->ClientDataSet1, [&](const phonelist::NumberSlot& slot) {
        alices.insert(std::string(slot.number));
    });
    // What wasn't marked must be hers in the register. With 1400 of 2000 distinct numbers marked,
    // for instance, 600 rows have to carry her login.
    EXPECT_EQ(admin.exec("SELECT count(*) FROM quorlen.issued WHERE login = 'alice'").integer(0, 0),
              static_cast<std::int64_t>(alices.size() - marks.size()));

    // Read, the notice goes; the marks stay with the list.
    m_dialogs->then([](QWidget* dialog) { clickMessageButton(dialog, QMessageBox::Ok); });
    QTest::mouseClick(noticesLabel(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !noticesLabel()->isVisible(); }, 2000));
    EXPECT_EQ(marksOf(document).size(), marks.size());
}

TEST_F(TeamWindowTest, TheResultsWindowHasATeamPaneOnlyWithTeamSettings) {
    startMainWindow();
    m_main->actResultsExecute();
    auto* results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->hasTeamPane());
    EXPECT_EQ(results->findChild<QTabWidget*>()->count(), 3);
    results->close();

    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    m_main->actResultsExecute();
    // Starting again replaced the main window, and its results window went with it, so the earlier
    // pointer must not be used and the new one is looked up.
    results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->findChild<QTabWidget*>()->count(), 4);
    QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
    results->showTeam();
    // The signal has to come after a failed request as well; without it the pane would seem to be
    // loading for good.
    ASSERT_TRUE(shown.wait(10000));
    // Without the server the pane says why instead of showing figures of nothing.
    EXPECT_EQ(results->codesModel(ui::ResultsWindow::Pane::Team)->rowCount(), 0);
}

// The interviewer's name is looked up when a code is set and not fixed when the list is made, so a
// change in the team dialog reaches lists already open.
TEST_F(TeamWindowTest, CodesAreTheInterviewersOfTheSettingsOfTheMomentInEveryOpenList) {
    startMainWindow();
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("10"));
    // With no name in the settings the list falls back to the login of the machine's user.
    EXPECT_EQ(list->interviewer(), io::loginName());
    answerTeamDialog(QString(), QString(), QStringLiteral("Олег"));
    parts().actTeam->trigger();
    // Shows that the dialog really opened and used its answer; a handler left in the queue would
    // answer some later dialog instead.
    EXPECT_EQ(m_dialogs->pending(), 0);
    // A name alone doesn't switch team work on: the server and the survey were left empty.
    EXPECT_FALSE(m_main->team().used());
    EXPECT_EQ(list->interviewer(), "Олег");
    setCode(list, 0, 1, 1);
    EXPECT_EQ(list->ClientDataSet1.attempt(0, 1)->interviewer, "Олег");
    EXPECT_EQ(newList(QStringLiteral("44"), QStringLiteral("10"))->interviewer(), "Олег");
}

}  // namespace
}  // namespace testing_ui
