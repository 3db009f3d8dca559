#include <algorithm>
#include <iterator>
#include <set>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "ServerFixture.h"
#include "TestSupport.h"
#include "io/Places.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/Journal.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"
#include "ui/common/BackgroundJob.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/MasterUnit.h"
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
    settings::TeamKeys storedTeam() {
        settings::ProfileFile file(profilePath().toStdString());
        return settings::ProgramSettings(file).team();
    }
    void storeTeam(const settings::TeamKeys& keys) {
        settings::ProfileFile file(profilePath().toStdString());
        settings::ProgramSettings(file).setTeam(keys);
    }
    QString statusText() { return m_main->teamStatusLabel()->text(); }

    /// Answers the team dialog with these texts and OK.
    void answerTeamDialog(const QString& server, const QString& survey,
                          const QString& interviewer) {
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
        std::vector<team::JournalEntry> entries;
        const bool found = QTest::qWaitFor(
            [&] {
                if (!QFile::exists(m_main->teamJournalPath())) return false;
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

    startMainWindow();
    EXPECT_TRUE(m_main->team().used());
    EXPECT_NE(statusText(), QStringLiteral("Командная работа: выключена"));
}

TEST_F(TeamWindowTest, TheInterviewerIsTheLoginNameUnlessSet) {
    storeTeam({"host=server", "Весна", ""});
    EXPECT_EQ(storedTeam().interviewer, io::loginName());
}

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
    EXPECT_TRUE(refusal.contains(QStringLiteral(".pgpass"))) << refusal.toStdString();
    EXPECT_EQ(storedTeam(), before);
}

TEST_F(TeamWindowTest, TheConnectionCheckSaysWhatIsWrong) {
    startMainWindow();
    ui::TeamDialog dialog(m_main.get(), {});
    dialog.serverEdit->setText(QString::fromLatin1(kUnreachable));
    dialog.checkButton->click();
    EXPECT_FALSE(dialog.checkButton->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.checkButton->isEnabled(); }, 10000));
    EXPECT_TRUE(dialog.checkResult->text().contains(QStringLiteral("Нет связи")))
        << dialog.checkResult->text().toStdString();
}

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
    EXPECT_EQ(document->document().caption(), "Безымянный");
    // The keys go to the new list, as after a New without the server.
    EXPECT_EQ(QApplication::focusWidget(), document->DBGridEh1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusText().contains(QStringLiteral("нет связи")); }, 5000))
        << statusText().toStdString();

    // A number confirmed for the blacklist is kept for the server.
    setCode(document, 0, 1, 99);
    const std::string line = number(document, 0, 1).toStdString();
    m_dialogs->then([](QWidget* dialog) {
        auto* review = qobject_cast<ui::TBlackListForm*>(dialog);
        ASSERT_NE(review, nullptr) << dialogText(dialog).toStdString();
        review->BitBtn1->click();
    });
    document->SetModified(false);
    document->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto entries = journalOnce(team::JournalEntry::Kind::BlacklistLine);
    bool lineKept = false;
    bool listKept = false;
    for (const auto& entry : entries) {
        lineKept = lineKept ||
                   (entry.kind == team::JournalEntry::Kind::BlacklistLine && entry.line == line);
        listKept = listKept || (entry.kind == team::JournalEntry::Kind::Reservation &&
                                entry.numbers.size() == 30 && entry.survey == "Весна");
    }
    EXPECT_TRUE(lineKept) << line;
    EXPECT_TRUE(listKept);
}

// A server that takes the connection and never answers: the window waits for it nowhere.
class HangingServerWindowTest : public TeamWindowTest {
protected:
    void TearDown() override {
        TeamWindowTest::TearDown();
        // The calls still waiting run out once the server goes, and their workers end.
        m_server.close();
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                return team::TeamClient::runningWorkers() == 0 &&
                       ui::BackgroundJob::runningWorkers() == 0;
            },
            10000));
    }
    /// Long enough that a window waiting for a call to give up would hold the test for it.
    std::string hanging() const { return m_server.connection(60); }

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
    EXPECT_EQ(storedTeam().survey, "Осень");
    // Had the window waited for the old client, its call would have run out by now.
    EXPECT_TRUE(m_server.clientsStillConnected());

    answerTeamDialog(QString::fromStdString(hanging()), QStringLiteral("Весна"),
                     QStringLiteral("Иванова"));
    parts().actTeam->trigger();
    ASSERT_TRUE(m_server.waitForClient(std::chrono::seconds(10)));
    closeMainWindow();
    m_main.reset();
    EXPECT_TRUE(m_server.clientsStillConnected());
    EXPECT_TRUE(QFile::exists(blackListPath()));
}

TEST_F(HangingServerWindowTest, NewWaitsInABoxThatOtmenaAnswers) {
    storeTeam({hanging(), "Весна", "Иванова"});
    startMainWindow();
    m_dialogs->then([](QWidget* dialog) {
        auto* form = qobject_cast<ui::TMasterForm*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->BitBtn1->click();
    });
    QString title;
    m_dialogs->then([&](QWidget* dialog) {
        auto* box = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
        title = box->windowTitle();
        auto* cancel = box->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
        cancel->click();
    });
    parts().actNew->trigger();
    EXPECT_EQ(title, QStringLiteral("Связь с сервером…"));
    EXPECT_TRUE(m_main->documents().isEmpty());
    EXPECT_EQ(parts().StatusBar1->currentMessage(), QStringLiteral("Новый список отменён."));
    EXPECT_TRUE(m_server.clientsStillConnected());
}

// Two machines, each with a home of its own, work one survey on the team's server.
class TeamClusterTest : public TeamWindowTest {
protected:
    void SetUp() override {
        TeamWindowTest::SetUp();
        std::string why;
        if (!teamtest::Cluster::reachable(&why)) GTEST_SKIP() << why;
        m_database = teamtest::Cluster::freshDatabase();
        // A supervisor's first connection makes the tables.
        team::TeamServer(teamtest::Cluster::as("boss", m_database)).open();
    }

    /// The numbers of a list of count that New makes on the machine of login.
    std::set<std::string> listOn(const QString& home, const std::string& login, int count) {
        QDir().mkpath(home);
        const QString profile = home + QStringLiteral("/Quorlen.ini");
        {
            settings::ProfileFile file(profile.toStdString());
            settings::ProgramSettings(file).setTeam(
                {teamtest::Cluster::as(login, m_database), "Весна", login});
        }
        m_main.reset();
        m_main = std::make_unique<ui::TMainForm>(profile, home + u'/');
        m_main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        activateMainWindow();
        ui::TTelDoc* document = newList(QStringLiteral("44"), QString::number(count));
        std::set<std::string> numbers;
        if (document == nullptr) return numbers;
        EXPECT_FALSE(document->windowTitle().contains(QStringLiteral("не зарезервирован")));
        for (const team::ResultRow& row : team::resultRowsOf(document->ClientDataSet1)) {
            numbers.insert(row.number);
        }
        return numbers;
    }

    /// The results window's team pane once its answer is in.
    ui::ResultsWindow* teamResults() {
        m_main->actResultsExecute();
        auto* results = m_main->findChild<ui::ResultsWindow*>();
        if (results == nullptr) return nullptr;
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
    const std::set<std::string> second = listOn(m_dir.filePath(QStringLiteral("b")), "bob", kCount);
    EXPECT_EQ(first.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(second.size(), static_cast<std::size_t>(kCount));
    std::vector<std::string> shared;
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << shared.size() << " numbers shared";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusText().contains(QStringLiteral("Весна")); }, 5000))
        << statusText().toStdString();
}

TEST_F(TeamClusterTest, ASavedListsResultsReachTheTeamPane) {
    listOn(m_dir.filePath(QStringLiteral("a")), "alice", 10);
    ui::TTelDoc* document = m_main->documents().front();
    setCode(document, 0, 1, 1);
    setCode(document, 0, 2, 1);
    setCode(document, 1, 1, 2);
    document->SetFileName(m_dir.filePath(QStringLiteral("a/list.tel")));
    m_main->actSaveExecute();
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
    EXPECT_EQ(countOf(results, QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(countOf(results, QStringLiteral("3")), QStringLiteral("1"));
}

TEST_F(TeamWindowTest, TheResultsWindowHasATeamPaneOnlyWithTeamSettings) {
    startMainWindow();
    m_main->actResultsExecute();
    auto* results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(results->hasTeamPane());
    EXPECT_EQ(results->findChild<QTabWidget*>()->count(), 2);
    results->close();

    storeTeam({kUnreachable, "Весна", "Иванова"});
    startMainWindow();
    m_main->actResultsExecute();
    results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->findChild<QTabWidget*>()->count(), 3);
    QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
    results->showTeam();
    ASSERT_TRUE(shown.wait(10000));
    // Without the server the pane says why instead of showing figures of nothing.
    EXPECT_EQ(results->codesModel(ui::ResultsWindow::Pane::Team)->rowCount(), 0);
}

TEST_F(TeamWindowTest, CodesAreTheInterviewersOfTheSettingsOfTheMomentInEveryOpenList) {
    startMainWindow();
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("10"));
    EXPECT_EQ(list->interviewer(), io::loginName());
    answerTeamDialog(QString(), QString(), QStringLiteral("Олег"));
    parts().actTeam->trigger();
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_FALSE(m_main->team().used());
    EXPECT_EQ(list->interviewer(), "Олег");
    setCode(list, 0, 1, 1);
    EXPECT_EQ(list->ClientDataSet1.attempt(0, 1)->interviewer, "Олег");
    EXPECT_EQ(newList(QStringLiteral("44"), QStringLiteral("10"))->interviewer(), "Олег");
}

}  // namespace
}  // namespace testing_ui
