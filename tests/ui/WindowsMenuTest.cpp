/*
 * Checks how the window menu, the arranging commands and the Save action of the main window follow
 * the lists open in its MDI area. Tests open lists with newList, reach menus and actions through
 * parts(), and compare the outcome with the main window's active document or the geometry of the
 * subwindows. Menu entries come from openWindowsMenu, which tests call again after a change to see
 * the current entries and check marks. Tests that close a list flush deferred deletion before they
 * look at what is left.
 */
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include "TestSupport.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

class WindowsMenuTest : public MainWindowTest {
protected:
    // The window is built once the base fixture is set up, so each test starts with a main window
    // on screen and no lists of its own yet.
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }
    /// Opens the menu as the menu bar does, and lists the window entries after the fixed four.
    QList<QAction*> openWindowsMenu() {
        // Emitting the signal runs whatever fills the menu without putting a popup on screen. The
        // actions are read only afterwards, and with no lists open the result is empty.
        emit parts().N9->aboutToShow();
        return parts().N9->actions().mid(4);
    }
};

TEST_F(WindowsMenuTest, WithoutListsTheMenuHoldsItsThreeCommandsAndTheSeparator) {
    // The comma operator runs the opening first and then reads the full action list, so the fixed
    // entries are seen as they stand after a refill.
    const QList<QAction*> all = (openWindowsMenu(), parts().N9->actions());
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0], parts().N11);
    EXPECT_EQ(all[1], parts().N12);
    EXPECT_EQ(all[2], parts().N13);
    EXPECT_TRUE(all[3]->isSeparator());
    // QMenu by default collapses a separator with nothing after it, which would leave its geometry
    // empty. Being in the action list is therefore not enough, and the menu is popped up to look
    // at its real layout.
    parts().N9->popup(QPoint(0, 0));
    EXPECT_FALSE(parts().N9->actionGeometry(all[3]).isEmpty()) << "the separator is shown";
    parts().N9->hide();
    EXPECT_EQ(parts().N11->text(), QStringLiteral("Каскадно"));
    EXPECT_EQ(parts().N12->text(), QStringLiteral("Упорядочить"));
    EXPECT_EQ(parts().N13->text(), QStringLiteral("Выровнять"));
}

TEST_F(WindowsMenuTest, EveryListHasOneEntryAndTheActiveOneIsChecked) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    first->SetFileName(QStringLiteral("/tmp/first poll.tel"));
    parts().mdiArea->setActiveSubWindow(first->subWindow());

    // The result of this first opening is dropped on purpose: entries left over from it would make
    // the second one return four instead of two.
    openWindowsMenu();
    const QList<QAction*> entries = openWindowsMenu();
    ASSERT_EQ(entries.size(), 2) << "opening the menu twice must not duplicate entries";
    EXPECT_EQ(entries[0]->text(), QStringLiteral("first poll.tel"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Безымянный"));
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());

    entries[1]->trigger();
    EXPECT_EQ(m_main->activeDocument(), second);
    EXPECT_TRUE(openWindowsMenu()[1]->isChecked());
}

// Unnamed lists share one caption, so the menu numbers them from the second on. The count runs
// over equal captions, not positions: the fourth list is the third unnamed one and gets (3).
TEST_F(WindowsMenuTest, ListsOfOneCaptionAreToldApartInTheMenuAndEachEntryBringsItsOwn) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    ui::TTelDoc* named = newList(QStringLiteral("46"), QStringLiteral("5"));
    ui::TTelDoc* third = newList(QStringLiteral("47"), QStringLiteral("5"));
    named->SetFileName(QStringLiteral("/tmp/poll.tel"));
    const QList<ui::TTelDoc*> lists{first, second, named, third};

    const QList<QAction*> entries = openWindowsMenu();
    ASSERT_EQ(entries.size(), 4);
    const QStringList captions{QStringLiteral("Безымянный"), QStringLiteral("Безымянный (2)"),
                               QStringLiteral("poll.tel"), QStringLiteral("Безымянный (3)")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i]->text(), captions[i]) << i;
    EXPECT_EQ(entries[2]->statusTip(), QStringLiteral("/tmp/poll.tel")) << "which file it is";
    // Told apart in the menu only: the windows keep their captions.
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_EQ(third->windowTitle(), QStringLiteral("Безымянный"));

    // The order 1, 3, 0, 2 never picks the same list twice running, so an entry that did nothing
    // would leave the wrong document active and fail.
    for (int i : {1, 3, 0, 2}) {
        openWindowsMenu()[i]->trigger();
        EXPECT_EQ(m_main->activeDocument(), lists[i]) << captions[i].toStdString();
        EXPECT_TRUE(openWindowsMenu()[i]->isChecked()) << i;
    }
}

TEST_F(WindowsMenuTest, AnEntryWhoseListClosedMeanwhileBringsNothingForward) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    const QList<QAction*> entries = openWindowsMenu();
    // With the list marked unmodified, closing it should raise no question; a dialog without a
    // queued step would fail the test.
    second->SetModified(false);
    second->subWindow()->close();
    // Qt holds a deleteLater back until control returns to the event loop, which does not happen
    // inside a test body, so the deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    parts().mdiArea->setActiveSubWindow(first->subWindow());
    // This entry was taken before the list closed and the menu has not been reopened since, so it
    // stands for a window that is gone.
    entries[1]->trigger();
    EXPECT_EQ(m_main->activeDocument(), first);
    EXPECT_EQ(m_main->documents().size(), 1);
}

TEST_F(WindowsMenuTest, CtrlTabAndCtrlShiftTabGoRoundTheListsInMenuOrder) {
    const QList<ui::TTelDoc*> lists{newList(QStringLiteral("44"), QStringLiteral("5")),
                                    newList(QStringLiteral("45"), QStringLiteral("5")),
                                    newList(QStringLiteral("46"), QStringLiteral("5"))};
    ASSERT_EQ(m_main->activeDocument(), lists[2]);
    // As the keyboard sends them: Shift makes Tab a Backtab.
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // A focus widget exists only while a window of the application is active, and it is looked
        // up for each key press because focus can move with the list in front.
        activateMainWindow();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    };
    // From the grid, where a plain Tab moves between cells.
    for (int expected : {0, 1, 2}) {
        press(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(m_main->activeDocument(), lists[expected]) << expected;
    }
    // Going back from index 2 gives 1, then 0, then wraps to 2.
    for (int expected : {1, 0, 2}) {
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(m_main->activeDocument(), lists[expected]) << expected;
    }
}

TEST_F(WindowsMenuTest, ACaptionWithAnAmpersandShowsItAndStillFindsItsWindow) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    first->SetFileName(QStringLiteral("/tmp/A&B.tel"));
    second->SetFileName(QStringLiteral("/tmp/AB.tel"));
    const QList<QAction*> entries = openWindowsMenu();
    // Qt takes a single ampersand in an action's text as a mnemonic mark and would show AB.tel,
    // the same as the other list, so it has to be doubled.
    EXPECT_EQ(entries[0]->text(), QStringLiteral("A&&B.tel"));
    entries[1]->trigger();
    EXPECT_EQ(m_main->activeDocument(), second) << "AB.tel is not A&B.tel";
    entries[0]->trigger();
    EXPECT_EQ(m_main->activeDocument(), first);
}

TEST_F(WindowsMenuTest, CascadeTileAndArrangeKeepEveryWindowInsideTheFrame) {
    newList(QStringLiteral("44"), QStringLiteral("5"));
    newList(QStringLiteral("45"), QStringLiteral("5"));
    ui::TTelDoc* third = newList(QStringLiteral("46"), QStringLiteral("5"));
    m_main->N11Click();
    for (QMdiSubWindow* window : parts().mdiArea->subWindowList()) {
        EXPECT_FALSE(window->isMaximized());
    }
    m_main->N12Click();
    const QRect area = parts().mdiArea->viewport()->rect();
    // Tiled windows are expected as full-width strips stacked in creation order, each starting
    // where the one before ends: heights of 200 each would give tops 0, 200 and 400.
    int top = area.top();
    for (QMdiSubWindow* window : parts().mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        EXPECT_EQ(window->geometry().top(), top);
        EXPECT_EQ(window->geometry().width(), area.width());
        top += window->geometry().height();
    }
    // The last command is checked on a minimized window, which has to end up in the lower left
    // corner of the area.
    third->subWindow()->showMinimized();
    m_main->N13Click();
    EXPECT_EQ(third->subWindow()->geometry().bottom(), area.bottom());
    EXPECT_EQ(third->subWindow()->geometry().left(), area.left());
}

TEST_F(WindowsMenuTest, CascadedListsAreLargeEnoughToReadEveryColumn) {
    for (const QString& station :
         {QStringLiteral("44"), QStringLiteral("45"), QStringLiteral("46")})
        newList(station, QStringLiteral("5"));
    m_main->N11Click();
    // Pending layout and resize events are delivered first, so the widths measured below are the
    // final ones.
    QCoreApplication::processEvents();
    const QRect area = parts().mdiArea->viewport()->rect();
    for (ui::TTelDoc* document : m_main->documents()) {
        const ui::PhoneGrid* grid = document->DBGridEh1;
        EXPECT_TRUE(area.contains(document->subWindow()->geometry()));
        // A scroll maximum of 0 alone could be had by squeezing the columns, so each column is
        // also held to its readable width.
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            EXPECT_GE(grid->columnWidth(column), grid->readableWidth(column)) << column;
        }
    }
}

TEST_F(WindowsMenuTest, SaveFollowsTheListInFront) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    second->SetModified(false);
    // Clearing the modified flag must update the action by itself, with no change of window in
    // between.
    EXPECT_FALSE(parts().actSave->isEnabled());
    parts().mdiArea->setActiveSubWindow(first->subWindow());
    EXPECT_TRUE(parts().actSave->isEnabled()) << "the list in front still has unsaved changes";
    parts().mdiArea->setActiveSubWindow(second->subWindow());
    EXPECT_FALSE(parts().actSave->isEnabled());
}

TEST_F(WindowsMenuTest, SaveIsDisabledOnceTheLastListHasClosed) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    ASSERT_TRUE(parts().actSave->isEnabled());
    // The unsaved list is closed without saving.
    m_dialogs->then([](QWidget* box) { clickMessageButton(box, QMessageBox::Discard); });
    // The answer is queued before this call because closing a modified list opens a modal box, and
    // the code waits there until the driver handles it.
    document->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_main->documents().isEmpty());
    EXPECT_FALSE(parts().actSave->isEnabled());
    // Unlike Save, Print stays enabled with no list open.
    EXPECT_TRUE(parts().actPrint->isEnabled());
}

}  // namespace
}  // namespace testing_ui
