#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "TestSupport.h"
#include "io/Places.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/Journal.h"
#include "ui/BlackListUnit.h"
#include "ui/MasterUnit.h"
#include "ui/TeamDialog.h"
#include "ui/TeamLink.h"
#include "ui/TelDocUnit.h"
#include "ui/TelUnit.h"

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
    EXPECT_EQ(statusText(), QStringLiteral("Команда: не используется"));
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
    m_main->actTeam->trigger();
    const settings::TeamKeys expected{kUnreachable, "Весна", "Иванова"};
    EXPECT_EQ(storedTeam(), expected);
    EXPECT_TRUE(m_main->team().used());

    startMainWindow();
    EXPECT_TRUE(m_main->team().used());
    EXPECT_NE(statusText(), QStringLiteral("Команда: не используется"));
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
    m_main->actTeam->trigger();
    EXPECT_TRUE(refusal.contains(QStringLiteral(".pgpass"))) << refusal.toStdString();
    EXPECT_EQ(storedTeam(), before);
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
    m_main->actNew->trigger();
    activateMainWindow();
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* document = m_main->documents().front();
    EXPECT_TRUE(warning.contains(QStringLiteral("не зарезервирован"))) << warning.toStdString();
    EXPECT_EQ(document->ClientDataSet1.rowCount(), 6);
    EXPECT_TRUE(document->windowTitle().contains(QStringLiteral("не зарезервирован")));
    EXPECT_EQ(document->document().caption(), "Безымянный");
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

}  // namespace
}  // namespace testing_ui
