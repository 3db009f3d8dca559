/*
 * Drives the help window through a running main window: F1 in dialogs, in a list's grid and in the
 * main window, and the Help menu command, must bring it up at the matching section of the guide.
 * The fixture points the viewer's shared settings at the built-in guide and a fixed help file path
 * before a test starts. Tests that open a modal dialog queue a handler in m_dialogs first, because
 * the call that opens the dialog returns only once the handler has closed it. What the handler
 * sees goes into locals, which are checked after that call returns.
 */
#include <cctype>
#include <functional>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include "TestSupport.h"
#include "phonelist/PhoneNumber.h"
#include "ui/document/TelDocUnit.h"
#include "ui/help/HelpViewer.h"
#include "ui/help/HelpWindow.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

const char* const kOldHelpFile = "D:\\Projects\\Products\\Quorlen\\QRLNHELP.HLP";

class HelpWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The guide setting outlives a single test, so the old value is kept here and put back in
        // TearDown. Without that, a test that sets another guide would change the help seen by
        // tests run after it.
        m_previousGuide = ui::HelpViewer::guide();
        ui::HelpViewer::setGuide(ui::HelpViewer::builtInGuide());
        ui::HelpViewer::setHelpFile(QString::fromLatin1(kOldHelpFile));
    }
    void TearDown() override {
        // The guide is put back after the base class has finished, so whatever its teardown does
        // still runs with this test's guide.
        MainWindowTest::TearDown();
        ui::HelpViewer::setGuide(m_previousGuide);
    }

    // Asks the viewer anew on each call. The result is null while no help window has been opened,
    // so tests check it before use.
    ui::HelpWindow* help() const { return ui::HelpViewer::window(); }

    /// Presses F1 with the focus in this widget of the main window.
    void pressF1In(QWidget* widget) {
        // Activation comes first because a widget gets the keyboard focus only while its window is
        // the active one.
        activateMainWindow();
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
    }

    /// Presses F1 where the focus of the dialog in front is.
    static void pressF1InDialog(QWidget* dialog) {
        // The focus may be nowhere, or in another window such as the help itself. The key then
        // goes to the dialog, so the press is still delivered to the dialog under test.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr && focus->window() == dialog ? focus : dialog, Qt::Key_F1);
    }
    /// Clicks an entry of the help window's contents with the mouse, through the window
    /// system as the user's click comes: a window a modal dialog blocks never gets it.
    void clickContentsEntry(const QString& entry) {
        QTreeWidget* contents = help()->contents();
        const QList<QTreeWidgetItem*> found = contents->findItems(entry, Qt::MatchExactly);
        // The entry must be unique, since the click below goes to the first one found. A failed
        // ASSERT leaves this helper only, and the caller goes on.
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        // The item's rectangle is in viewport coordinates, while the click is given to the
        // top-level window, so the point is mapped from one to the other.
        const QPoint place =
            contents->viewport()->mapTo(help(), contents->visualItemRect(found[0]).center());
        // The overload that takes a QWindow matters here. The one for widgets hands the event
        // straight to the widget and would succeed even behind a modal dialog.
        QTest::mouseClick(help()->windowHandle(), Qt::LeftButton, {}, place);
    }

    QString m_previousGuide;
};

// One way to bring up a dialog and the guide section F1 must show there. The opener gets both the
// window's parts and the form, as some dialogs are reached through an action and others through
// the form itself. The dialog text also becomes part of the test's name.
struct DialogCase {
    const char* dialog;
    std::function<void(MainFormParts&, ui::TMainForm&)> open;
    const char* section;
};

class DialogHelpTest : public HelpWindowTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogHelpTest, F1InADialogOpensTheGuideAtItsSection) {
    startMainWindow();
    QString section;
    bool shown = false;
    // Queued before the dialog is opened: open() below blocks in the dialog's own loop, and the
    // handler is what ends it.
    m_dialogs->then([&](QWidget* dialog) {
        pressF1InDialog(dialog);
        shown = help() != nullptr && help()->isVisible();
        if (shown) section = help()->sectionAtTop();
        // A QMessageBox is a QDialog too, so it has to be recognised first. It is closed with its
        // OK button, while other dialogs are rejected, which ends them without accepting anything.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            clickMessageButton(box, QMessageBox::Ok);
        } else {
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    MainFormParts window = parts();
    GetParam().open(window, *m_main);
    // Nothing pending means that the dialog really came up and took the handler.
    EXPECT_EQ(m_dialogs->pending(), 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(section, QString::fromLatin1(GetParam().section));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogHelpTest,
    ::testing::Values(
        DialogCase{"New", [](MainFormParts& parts, ui::TMainForm&) { parts.actNew->trigger(); },
                   "new-list"},
        DialogCase{"Open", [](MainFormParts& parts, ui::TMainForm&) { parts.actOpen->trigger(); },
                   "files"},
        DialogCase{"Export",
                   [](MainFormParts& parts, ui::TMainForm&) { parts.actExport->trigger(); },
                   "survey"},
        DialogCase{"Team", [](MainFormParts& parts, ui::TMainForm&) { parts.actTeam->trigger(); },
                   "team"},
        DialogCase{"DoNotCall",
                   [](MainFormParts& parts, ui::TMainForm&) { parts.actDoNotCall->trigger(); },
                   "do-not-call"},
        DialogCase{"Sample",
                   [](MainFormParts&, ui::TMainForm& main) {
                       main.findChild<QAction*>(QStringLiteral("actSamplePlan"))->trigger();
                   },
                   "sample"},
        DialogCase{"About", [](MainFormParts& parts, ui::TMainForm&) { parts.N15->trigger(); },
                   "main"},
        DialogCase{"an error box",
                   [](MainFormParts&, ui::TMainForm& main) {
                       main.ShowMsg(QStringLiteral("Не удалось записать файл"));
                   },
                   "main"}),
    [](const ::testing::TestParamInfo<DialogCase>& test) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique within the suite. Dropping the rest turns "an error box" into "anerrorbox".
        std::string name;
        for (const char* c = test.param.dialog; *c != 0; ++c) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        }
        return name;
    });

TEST_F(HelpWindowTest, TheBlacklistReviewsF1OpensTheBlacklistSection) {
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(document, 0, 1, 99);
    // With the flag cleared no save question should come up on closing, so the single handler
    // below is left for the blacklist review.
    document->SetModified(false);
    QString section;
    m_dialogs->then([&](QWidget* review) {
        pressF1InDialog(review);
        // If no help window came up, the section stays empty and the comparison at the end fails.
        if (help() != nullptr) section = help()->sectionAtTop();
        qobject_cast<QDialog*>(review)->reject();
    });
    // Closing the list is what brings up the review, so the handler has run by the time close()
    // returns.
    document->subWindow()->close();
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_EQ(section, QStringLiteral("blacklist"));
}

TEST_F(HelpWindowTest, HelpOpenedFromAModalDialogIsReadAndClosedWhileTheDialogWaits) {
    startMainWindow();
    QString clickedTo;
    bool dialogStayed = false;
    m_dialogs->then([&](QWidget* dialog) {
        pressF1InDialog(dialog);
        ASSERT_NE(help(), nullptr);
        // The click goes through the window system by position, so the help must be on screen
        // before it is sent.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help()));
        EXPECT_EQ(help()->sectionAtTop(), QStringLiteral("new-list"));
        // The reader goes on to another section, with the mouse.
        clickContentsEntry(QStringLiteral("Коды результата"));
        clickedTo = help()->sectionAtTop();
        // Escape and Ctrl+W close the help, and only the help.
        ASSERT_TRUE(QTest::qWaitForWindowActive(help()));
        QTest::keyClick(help()->searchField(), Qt::Key_Escape);
        EXPECT_FALSE(help()->isVisible()) << "Escape";
        // F1 must bring back a help window that was just closed, with the same dialog still
        // waiting. The second key is then tried from the browser, so closing is checked from two
        // different focus widgets.
        pressF1InDialog(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(help()));
        QTest::keyClick(help()->browser(), Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(help()->isVisible()) << "Ctrl+W";
        // Recorded before the reject below, since afterwards the dialog is gone in any case.
        dialogStayed = dialog->isVisible();
        // Left open when the dialog goes, the help stays.
        pressF1InDialog(dialog);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    parts().actNew->trigger();
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_EQ(clickedTo.toStdString(), "codes") << "the click reached the help window";
    EXPECT_TRUE(dialogStayed);
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    // The parent must be the main window although F1 was pressed in the dialog. As a child of the
    // dialog, the help would be destroyed along with it.
    EXPECT_EQ(help()->parentWidget(), m_main.get());
}

TEST_F(HelpWindowTest, TopicAndContextsOpenOneHelpWindowAtTheirSection) {
    startMainWindow();
    pressF1In(m_main.get());
    // The pointer is kept so that later steps can show that the same window is reused, not
    // replaced.
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(parts().N16->shortcut(), QKeySequence(Qt::Key_F1)) << "the menu shows the key";
    // It has a parent and is still a top-level window of its own, and not a modal one, so the main
    // window stays usable beside it.
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("main"));

    ui::TTelDoc* document = newList();
    pressF1In(document->DBGridEh1);
    EXPECT_EQ(help(), window);
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("grid"));
    EXPECT_EQ(window->contents()->currentItem()->text(0), QStringLiteral("Работа с таблицей"));

    // The menu command goes back to the main window's section in the same window.
    window->hide();
    parts().N16->trigger();
    EXPECT_EQ(help(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("main"));
}

TEST_F(HelpWindowTest, ContentsEntriesAndLinksBringTheirSectionToTheTop) {
    startMainWindow();
    parts().N16->trigger();
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* entry;
        const char* section;
    } cases[] = {{"Коды результата", "codes"},
                 {"Черный список", "blacklist"},
                 {"Как составить список", "new-list"}};
    for (const auto& c : cases) {
        const QList<QTreeWidgetItem*> found =
            window->contents()->findItems(QString::fromUtf8(c.entry), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << c.entry;
        window->contents()->setCurrentItem(found[0]);
        EXPECT_EQ(window->sectionAtTop(), QString::fromLatin1(c.section)) << c.entry;
    }
    // The guide's own links lead to a section the same way.
    emit window->browser()->anchorClicked(QUrl(QStringLiteral("#grid")));
    EXPECT_EQ(window->sectionAtTop(), QStringLiteral("grid"));
}

TEST_F(HelpWindowTest, GuideListsEveryResultCodeOfTheForm) {
    startMainWindow();
    parts().N16->trigger();
    ASSERT_NE(help(), nullptr);
    const QString text = help()->browser()->toPlainText();
    for (const phonelist::ResultCode& code : phonelist::resultCodes()) {
        const QString legend = QString::fromUtf8(code.legend.data(), code.legend.size());
        // In the plain text the number and its legend stand on neighbouring lines. Looking for
        // both together matters, as a bare number could match elsewhere in the guide.
        EXPECT_TRUE(text.contains(QString::number(code.code) + QStringLiteral("\n") + legend))
            << code.code << " " << legend.toStdString();
    }
}

TEST_F(HelpWindowTest, SearchHighlightsEveryMatchAndEnterGoesToTheNext) {
    startMainWindow();
    parts().N16->trigger();
    ui::HelpWindow* window = help();
    ASSERT_NE(window, nullptr);

    // As typed, in capitals: the search ignores case.
    window->searchField()->setText(QStringLiteral("ЧЕРНЫЙ СПИСОК"));
    // Matches are marked as extra selections, so their number is the number of hits.
    const int count = static_cast<int>(window->browser()->extraSelections().size());
    EXPECT_GE(count, 3);
    const QTextCursor first = window->currentMatch();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.selectedText().toLower(), QStringLiteral("черный список"));

    QTest::keyClick(window->searchField(), Qt::Key_Return);
    const QTextCursor second = window->currentMatch();
    // Both matches read the same apart from case, so only the position shows that Enter moved on.
    EXPECT_NE(second.selectionStart(), first.selectionStart());
    EXPECT_EQ(second.selectedText().toLower(), QStringLiteral("черный список"));
    // cursorRect() is in viewport coordinates, so an overlap with the viewport's rectangle means
    // the match was scrolled into view.
    const QRect view = window->browser()->viewport()->rect();
    EXPECT_TRUE(view.intersects(window->browser()->cursorRect(second)));

    QTest::keyClick(window->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window->currentMatch().selectionStart(), first.selectionStart());

    // A word the guide does not contain must clear both the current match and the marks left by
    // the search before.
    window->searchField()->setText(QStringLiteral("телепортация"));
    EXPECT_TRUE(window->currentMatch().isNull());
    EXPECT_TRUE(window->browser()->extraSelections().isEmpty());
}

TEST_F(HelpWindowTest, WithoutTheGuideHelpStillSaysTheHelpFileIsMissing) {
    // Replaces the guide set in SetUp with a path in the test's directory where no file exists, so
    // the message about the help file is the expected result.
    ui::HelpViewer::setGuide(m_dir.filePath(QStringLiteral("no-such-guide.html")));
    startMainWindow();
    QString message;
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    parts().N16->trigger();
    EXPECT_EQ(message,
              QString(QStringLiteral("Quorlen: Справка недоступна: файл справки «%1» не найден."))
                  .arg(QString::fromLatin1(kOldHelpFile)));
    EXPECT_EQ(help(), nullptr);
    EXPECT_TRUE(m_main->isVisible());
}

}  // namespace
}  // namespace testing_ui
