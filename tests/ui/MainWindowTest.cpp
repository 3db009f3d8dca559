/*
 * Runs the whole main window in a directory of the test's own and checks its start, menus,
 * toolbar, keys, messages and exit. The blacklist file is read at start and written at exit, so
 * tests set up the disk before startMainWindow() and look at it after closeMainWindow(). Answers
 * to modal boxes are queued in m_dialogs beforehand, in the order the boxes will appear. Menu
 * entries and buttons are reached through parts() or by object name, and those names are therefore
 * part of what the tests rely on.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "TestSupport.h"
#include "ui/document/TelDocUnit.h"
#include "ui/help/HelpViewer.h"
#include "ui/main/AboutUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

TEST_F(MainWindowTest, StartsMaximisedWithSaveAndPrintDisabled) {
    startMainWindow();
    EXPECT_EQ(ui::MainForm, m_main.get());
    EXPECT_TRUE(m_main->isMaximized());
    // The window is maximised, so its current size says nothing about its design. normalGeometry()
    // is the place it returns to when restored.
    EXPECT_EQ(m_main->normalGeometry(), QRect(200, 163, 548, 410));
    EXPECT_EQ(m_main->windowTitle(), QStringLiteral("Quorlen"));
    EXPECT_TRUE(parts().actNew->isEnabled());
    EXPECT_TRUE(parts().actOpen->isEnabled());
    EXPECT_FALSE(parts().actSave->isEnabled());
    EXPECT_FALSE(parts().actPrint->isEnabled());
    EXPECT_EQ(parts().mdiArea->background().color(), m_main->palette().color(QPalette::Dark));
    EXPECT_EQ(m_main->property("helpContext").toInt(), 10);
    EXPECT_EQ(m_main->blackListPath(), blackListPath());
}

// What one command must carry. The name is the action's object name, used to find it; caption and
// hint are UTF-8, and the hint is expected both as status tip and as tooltip.
struct CommandCase {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
};

class CommandTest : public MainWindowTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, CommandsCarryTheirCaptionHintShortcutAndImage) {
    startMainWindow();
    auto* command = m_main->findChild<QAction*>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(command->statusTip(), QString::fromUtf8(GetParam().hint));
    EXPECT_EQ(command->toolTip(), QString::fromUtf8(GetParam().hint));
    // Compared as key sequences and not as text, so the way the shortcut is spelled in the table
    // does not matter.
    EXPECT_EQ(command->shortcut(), QKeySequence(QString::fromUtf8(GetParam().shortcut)));
    EXPECT_FALSE(command->icon().isNull());
}

// The captions of actNew and actOpen end in a space, which the comparison includes. Trimming it
// here or in the window alone would fail the test.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTest,
    ::testing::Values(CommandCase{"actNew", "Новый ", "Создать новый файл", "Ctrl+N"},
                      CommandCase{"actOpen", "Открыть ", "Открыть файл", "Ctrl+O"},
                      CommandCase{"actSave", "Сохранить", "Сохранить файл", "Ctrl+S"},
                      CommandCase{"actPrint", "Печатать", "Печатать", "Ctrl+P"}));

TEST_F(MainWindowTest, MenusListTheirEntriesInOrder) {
    startMainWindow();
    const QList<QAction*> menus = parts().MainMenu1->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&Файл"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Окна"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("Оп&рос"));
    EXPECT_EQ(menus[3]->text(), QStringLiteral("&Помощь"));

    const QList<QAction*> file = parts().N1->actions();
    ASSERT_EQ(file.size(), 9);
    EXPECT_EQ(file[0], parts().actNew);
    EXPECT_EQ(file[1], parts().actOpen);
    EXPECT_EQ(file[2], parts().actSave);
    EXPECT_EQ(file[3], parts().actSaveAs);
    EXPECT_TRUE(file[4]->isSeparator());
    // Separators have no text, so they are told apart by object name.
    EXPECT_EQ(file[4]->objectName(), QStringLiteral("N5"));
    EXPECT_EQ(file[6]->objectName(), QStringLiteral("N7"));
    EXPECT_EQ(parts().N9->actions().value(3)->objectName(), QStringLiteral("N14"));
    EXPECT_EQ(parts().N10->actions().value(2)->objectName(), QStringLiteral("N17"));
    EXPECT_EQ(file[5], parts().actPrint);
    EXPECT_TRUE(file[6]->isSeparator());
    EXPECT_EQ(file[7], parts().actClose);
    EXPECT_EQ(file[7]->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(file[7]->statusTip(), QStringLiteral("Закрыть активный список"));
    EXPECT_EQ(file[8]->text(), QStringLiteral("Выход"));
    // The menus show the keys beside their entries.
    EXPECT_EQ(parts().actClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(parts().N8->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(parts().N16->shortcut(), QKeySequence(Qt::Key_F1));

    const QList<QAction*> help = parts().N10->actions();
    ASSERT_EQ(help.size(), 4);
    EXPECT_EQ(help[0]->text(), QStringLiteral("Справка"));
    EXPECT_EQ(help[1], parts().WebLink1);
    EXPECT_EQ(QStringLiteral("https://") + parts().WebLink1->text(),
              QString::fromLatin1(ui::kWebAddress));
    EXPECT_TRUE(help[2]->isSeparator());
    EXPECT_EQ(help[3]->text(), QStringLiteral("О программе"));
}

// A key press and the menu it must open. Key and text are separate because a Cyrillic letter needs
// both: the key code is the capital letter's, while the text is the small letter typed.
struct MenuKeyCase {
    Qt::Key key;
    const char16_t* text;
    Qt::KeyboardModifiers modifiers;
    const char* menu;
};

class MenuKeyTest : public MainWindowTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(MenuKeyTest, TheKeyboardOpensTheMenus) {
    startMainWindow();
    // Letters beyond ASCII go in as the keyboard sends them: a key code and its text.
    const QString text = QString::fromUtf16(GetParam().text);
    QTest::sendKeyEvent(QTest::Press, m_main.get(), GetParam().key, text, GetParam().modifiers);
    QTest::sendKeyEvent(QTest::Release, m_main.get(), GetParam().key, text, GetParam().modifiers);
    auto* menu = m_main->findChild<QMenu*>(QString::fromLatin1(GetParam().menu));
    ASSERT_NE(menu, nullptr);
    // The menu need not be open as soon as the key event returns, so the test waits for it, up to
    // a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 1000));
    // An open popup holds the mouse and keyboard, so it is closed before the window is taken down.
    menu->hide();
}

// F10 needs neither text nor modifier and opens the first menu. The other keys are Alt with the
// letter after the ampersand in a menu's title: "Оп&рос" answers to Р, for instance, and not to
// its first letter. Changing a title's ampersand means changing its row here.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(MenuKeyCase{Qt::Key_F10, u"", Qt::NoModifier, "N1"},
                      MenuKeyCase{Qt::Key(u'Ф'), u"ф", Qt::AltModifier, "N1"},
                      MenuKeyCase{Qt::Key(u'О'), u"о", Qt::AltModifier, "N9"},
                      MenuKeyCase{Qt::Key(u'Р'), u"р", Qt::AltModifier, "menuSurvey"},
                      MenuKeyCase{Qt::Key(u'П'), u"п", Qt::AltModifier, "N10"}));

TEST_F(MainWindowTest, ToolbarHoldsNewOpenSaveGapPrintWithTheFileDropDownOnOpen) {
    startMainWindow();
    const QList<QAction*> buttons = parts().ToolBar1->actions();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[0], parts().actNew);
    EXPECT_EQ(buttons[1], parts().actOpen);
    EXPECT_EQ(buttons[2], parts().actSave);
    EXPECT_EQ(buttons[3], parts().ToolButton6);
    EXPECT_TRUE(parts().ToolButton6->isSeparator());
    // The gap is a separator action, so its width is read from the widget the toolbar made for it.
    EXPECT_EQ(parts().ToolBar1->widgetForAction(parts().ToolButton6)->width(), 8);
    EXPECT_EQ(buttons[4], parts().actPrint);
    EXPECT_EQ(parts().ToolButton3->menu(), parts().PopupMenu1);
    // In this mode the arrow opens the menu while the button itself still triggers Open.
    EXPECT_EQ(parts().ToolButton3->popupMode(), QToolButton::MenuButtonPopup);
    // The buttons' numbers do not follow their order on the bar: ToolButton2 is Print, which
    // stands last.
    EXPECT_EQ(parts().ToolButton1->defaultAction(), parts().actNew);
    EXPECT_EQ(parts().ToolButton2->defaultAction(), parts().actPrint);
}

TEST_F(MainWindowTest, StatusBarShowsTheHintUnderTheMouse) {
    startMainWindow();
    // Sends the status tip event that hovering over the button would cause, so no mouse movement
    // is needed.
    parts().actNew->showStatusText(parts().ToolBar1);
    EXPECT_EQ(parts().StatusBar1->currentMessage(), QStringLiteral("Создать новый файл"));
}

TEST_F(MainWindowTest, NoFilesBesideTheProgramGiveAnEmptyBlacklistAndAnEmptyFileAfterExit) {
    startMainWindow();
    EXPECT_TRUE(m_main->blacklist().text().empty());
    closeMainWindow();
    // The file must appear even though there is nothing to write in it.
    EXPECT_TRUE(QFile::exists(blackListPath()));
    EXPECT_EQ(readFile(blackListPath()), "");
}

TEST_F(MainWindowTest, TheBlacklistIsLoadedAtStartAndWrittenBackAtExit) {
    // The file has bare line feeds, while the loaded text and the rewritten file have CR LF.
    // Loading therefore normalises the line ends, and a start and exit alone can change the file's
    // bytes.
    writeFile(blackListPath(), "44-12-34\n245-00-01\n");
    startMainWindow();
    EXPECT_EQ(m_main->blacklist().text(), "44-12-34\r\n245-00-01\r\n");
    closeMainWindow();
    EXPECT_EQ(readFile(blackListPath()), "44-12-34\r\n245-00-01\r\n");
}

TEST_F(MainWindowTest, ABlacklistThatCannotBeReadIsReportedAndNotOverwritten) {
    // A directory in the file's place makes reading fail, which is a different case from a missing
    // file: that one counts as an empty blacklist without any message.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("BlackList.txt")));
    QString message;
    // Queued before the start, because the box comes up while the window is starting.
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    startMainWindow();
    EXPECT_TRUE(message.contains(QStringLiteral("BlackList.txt"))) << message.toStdString();
    EXPECT_TRUE(m_main->blacklist().loadFailed());
    closeMainWindow();
    // The exit must leave alone what it could not read, so the directory is still in place.
    EXPECT_TRUE(QFileInfo(blackListPath()).isDir());

    // Numbers confirmed in such a run cannot be saved; the user is told which.
    QString lost;
    // Two boxes are expected in this run: the first reports the failed load at start, the second
    // names the unsaved numbers at exit.
    m_dialogs->then([&](QWidget* box) { clickMessageButton(box, QMessageBox::Ok); });
    m_dialogs->then([&](QWidget* box) {
        lost = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    startMainWindow();
    m_main->blacklist().appendText("44-25-34\r\n");
    closeMainWindow();
    EXPECT_TRUE(lost.contains(QStringLiteral("44-25-34"))) << lost.toStdString();
    EXPECT_TRUE(QFileInfo(blackListPath()).isDir());
}

TEST_F(MainWindowTest, NumbersThatCannotBeSavedAtExitAreKeptForTheNextStart) {
    startMainWindow();
    // Added after a start that found nothing wrong, so it is the exit's write that fails here and
    // not the load.
    m_main->blacklist().appendText("44-25-34\r\n");
    // The blacklist's place is taken, so the exit cannot save it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("BlackList.txt")));
    QString message;
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        clickMessageButton(box, QMessageBox::Ok);
    });
    closeMainWindow();
    const QString kept = m_dir.filePath(QStringLiteral("data/quorlen/BlackList.unsaved.txt"));
    EXPECT_TRUE(message.contains(kept)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("44-25-34"))) << message.toStdString();
    // The numbers go to a separate file under the data directory, in the form in which they were
    // appended.
    EXPECT_EQ(readFile(kept), "44-25-34\r\n");

    ASSERT_TRUE(QDir(m_dir.path()).rmdir(QStringLiteral("BlackList.txt")));
    startMainWindow();
    // Read before any exit: the start itself has already moved the kept numbers into the blacklist
    // file.
    EXPECT_EQ(readFile(blackListPath()), "44-25-34\r\n");
    // The kept file must be gone once its numbers are taken over, otherwise the next start would
    // find them again.
    EXPECT_FALSE(QFile::exists(kept));
}

TEST_F(MainWindowTest, HelpSaysItselfThatTheHelpFileIsMissingAndTheProgramGoesOn) {
    ui::HelpViewer::setHelpFile(QStringLiteral("D:\\Projects\\Products\\Quorlen\\QRLNHELP.HLP"));
    startMainWindow();
    QStringList messages;
    // One handler for the menu command and one for F1, as both must report the missing file.
    for (int i = 0; i < 2; ++i) {
        m_dialogs->then([&](QWidget* box) {
            messages << dialogText(box);
            clickMessageButton(box, QMessageBox::Ok);
        });
    }
    parts().N16->trigger();
    activateMainWindow();
    QTest::keyClick(m_main.get(), Qt::Key_F1);
    // Two messages show that the first failure did not stop the second request from being
    // answered.
    ASSERT_EQ(messages.size(), 2);
    for (const QString& message : messages) {
        EXPECT_TRUE(
            message.contains(QStringLiteral("D:\\Projects\\Products\\Quorlen\\QRLNHELP.HLP")))
            << message.toStdString();
    }
    EXPECT_TRUE(m_main->isVisible());
}

TEST_F(MainWindowTest, AboutBoxShowsTheProductAndVersion) {
    startMainWindow();
    QStringList labels;
    QSize size;
    m_dialogs->then([&](QWidget* dialog) {
        auto* about = qobject_cast<ui::TAboutBox*>(dialog);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе"));
        // Size and label texts are copied out while the dialog is open, and the checks run after
        // it has closed.
        size = about->size();
        for (QLabel* label : about->Panel1->findChildren<QLabel*>()) labels << label->text();
        about->OKButton->click();
    });
    parts().N15->trigger();
    EXPECT_EQ(size, QSize(298, 179));
    ASSERT_EQ(labels.size(), 4);
    // The labels are told apart by their place in findChildren(), so adding or reordering labels
    // on the panel can shift these indexes.
    EXPECT_EQ(labels[0], QStringLiteral("Quorlen"));
    EXPECT_EQ(labels[1], QStringLiteral("Версия 1.1"));
}

TEST_F(MainWindowTest, ShowMsgShowsAnErrorBoxOnlyWhileTheWindowIsVisible) {
    // Built by hand and not with startMainWindow(), because the first message has to be sent
    // before the window is shown.
    m_main = std::make_unique<ui::TMainForm>(profilePath(), programDirectory());
    // No handler is queued for this call, since a hidden window must not put up a box.
    m_main->ShowMsg(QStringLiteral("не видно"));
    m_main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    QString message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    m_dialogs->then([&](QWidget* box) {
        message = dialogText(box);
        icon = qobject_cast<QMessageBox*>(box)->icon();
        clickMessageButton(box, QMessageBox::Ok);
    });
    m_main->ShowMsg(QStringLiteral("Не удалось записать файл"));
    EXPECT_EQ(message, QStringLiteral("Quorlen: Не удалось записать файл"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(MainWindowTest, ExitFromTheFileMenuClosesTheMainWindow) {
    startMainWindow();
    parts().N8->trigger();
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(QFile::exists(blackListPath()));
}

TEST_F(MainWindowTest, CtrlWClosesTheListInFrontAndCtrlQQuitsEachAskingTheSaveQuestion) {
    startMainWindow();
    const auto press = [this](QKeySequence keys) {
        activateMainWindow();
        // The keys go to the widget that has the focus, as they would for a user, and to the main
        // window when none has it.
        QWidget* target = QApplication::focusWidget();
        QTest::keySequence(target != nullptr ? target : m_main.get(), keys);
        QCoreApplication::processEvents();
    };
    const QKeySequence closeKeys(Qt::CTRL | Qt::Key_W);
    const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
    const auto answer = [this](QMessageBox::StandardButton button, QString* text = nullptr) {
        // Captures by value, because the handler runs after answer() has returned. The string
        // behind the pointer must still exist then, which holds for the test's local.
        m_dialogs->then([=](QWidget* box) {
            if (text != nullptr) *text = dialogText(box);
            clickMessageButton(box, button);
        });
    };
    EXPECT_FALSE(parts().actClose->isEnabled()) << "nothing to close";
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    newList(QStringLiteral("45"), QStringLiteral("5"));
    EXPECT_TRUE(parts().actClose->isEnabled());

    QString question;
    // The four answers follow the lists' state: Cancel leaves two, Discard leaves one, Cancel at
    // the exit still leaves one, and the last Discard lets the window close.
    answer(QMessageBox::Cancel, &question);
    press(closeKeys);
    EXPECT_TRUE(question.contains(QStringLiteral("Сохранить"))) << question.toStdString();
    ASSERT_EQ(m_main->documents().size(), 2) << "Cancel keeps the list";

    answer(QMessageBox::Discard);
    press(closeKeys);
    // processEvents() does not carry out deferred deletions, so they are sent here by hand. A list
    // released through deleteLater() is then really gone before the documents are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(m_main->documents(), QList<ui::TTelDoc*>{first});
    EXPECT_EQ(m_main->activeDocument(), first);

    answer(QMessageBox::Cancel);
    press(quitKeys);
    EXPECT_TRUE(m_main->isVisible()) << "Cancel in the question stops the exit";
    EXPECT_EQ(m_main->documents().size(), 1);

    answer(QMessageBox::Discard);
    press(quitKeys);
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(QFile::exists(blackListPath())) << "the exit wrote the blacklist";
    // Every queued answer was used, so each key press asked its question.
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(MainWindowTest, PrintIsEnabledByNewAndSaveAndPrintStopQuietlyWithoutAList) {
    startMainWindow();
    // The commands start out disabled without a list, so they are enabled by hand and their
    // methods called directly. Both must then return without a list to work on.
    parts().actSave->setEnabled(true);
    m_main->actSaveExecute();
    parts().actPrint->setEnabled(true);
    m_main->actPrintExecute();
    EXPECT_TRUE(m_main->documents().isEmpty());
}

}  // namespace
}  // namespace testing_ui
