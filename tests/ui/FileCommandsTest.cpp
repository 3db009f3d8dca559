/*
 * Drives opening, saving and closing of lists through the main window with key presses, menus and
 * real dialogs, then checks the files on disk, the window titles, the DIR setting and the modified
 * flag. A test first queues its answers in the order in which the dialogs will appear and only
 * then gives the command, because a command does not return while its dialog is open. What a
 * dialog showed is copied into a small record for checks afterwards. Saved lists are read back
 * into a table of their own and compared with the window's rows.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "TestSupport.h"
#include "files/TelFile.h"
#include "phonelist/Clock.h"
#include "phonelist/PhoneTable.h"
#include "ui/common/NativePath.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/FileCommands.h"
#include "ui/main/FolderListsDialog.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

const QStringList kListFilter{QStringLiteral("Список телефонов (*.tel)")};
// A slot takes three model columns: number, code, note. The note of slot 3 is in column (3 - 1) *
// 3 + 2 = 8.
constexpr int kNoteColumnOffset = 2;

// What a file dialog showed when it came up. answerFileDialog assigns the fields as one braced
// list, so their order here must match the order there.
struct FileDialogSeen {
    QString name;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString directory;
    QStringList filters;
};

// What a message box showed before it was answered. It too is filled from a braced list, in
// answerMessage and in the save question's test, so the order of the fields counts.
struct MessageSeen {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Shown as rich text it would be a large "big.tel"; the boxes must show every character.
const QString kMarkupName = QStringLiteral("<font size=20>big.tel");

// Starts the main window before each test and offers helpers for the two kinds of dialogs, for the
// keyboard and for the Open button's menu. The dialog helpers only queue an answer; nothing
// happens until a command opens the dialog.
class FileCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }

    /// Answers the next dialog, a file dialog, by typing name into its name field (a bare
    /// name is taken in the folder the dialog shows) and confirming; or by cancelling it
    /// when name is null.
    void answerFileDialog(const QString& name, FileDialogSeen* seen = nullptr) {
        // Name and pointer are captured by value because the step runs after this function has
        // returned. The record behind seen must live until the command is done.
        m_dialogs->then([=](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
            if (seen != nullptr) {
                *seen = {files->objectName(), files->acceptMode(),
                         files->directory().absolutePath(), files->nameFilters()};
            }
            // Null and empty differ here: a null name cancels, while an empty one that is not null
            // would be typed into the field.
            if (name.isNull()) {
                files->reject();
                return;
            }
            // The field is found by the object name it has in Qt's own dialog, so these tests need
            // that dialog and not the platform's.
            auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(name);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            // The confirming button is found by its role, as its caption depends on the mode and
            // on the translation.
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
            }
            // A dialog that does not accept the name stays open. The message then names the cause,
            // before the waiting command holds up the test.
            EXPECT_FALSE(files->isVisible()) << "the dialog refused " << name.toStdString();
        });
    }
    void cancelFileDialog(FileDialogSeen* seen = nullptr) { answerFileDialog(QString(), seen); }

    /// Answers the next dialog, a message box, with one of its standard buttons.
    void answerMessage(QMessageBox::StandardButton button, MessageSeen* seen = nullptr) {
        m_dialogs->then([=](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
            // The record is taken before the click, while the box still shows its text and
            // buttons.
            if (seen != nullptr) {
                *seen = {dialogText(box), box->icon(), box->standardButtons(), box->textFormat()};
            }
            clickMessageButton(box, button);
        });
    }

    /// Presses keys in the widget with the focus, as the keyboard would; an error that a
    /// command lets escape goes to the application's error display.
    void press(const char* keys) {
        // Shortcuts work in the active window, which a dialog that has gone may leave unset.
        if (QApplication::activeWindow() != m_main.get()) activateMainWindow();
        // The keys go to the widget with the focus, for instance an open cell editor, as real
        // typing would. With no focus at all the main window gets them.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr) target = m_main.get();
        QTest::keySequence(target, QKeySequence(QString::fromLatin1(keys)));
        // Work that the command has posted, such as showing an error, is done before the caller
        // goes on to its checks.
        QCoreApplication::processEvents();
    }

    QString dirSetting() {
        // The default is a text that is no folder, so a DIR that was never written can be told
        // from an empty one.
        return QString::fromStdString(m_main->iniFile().readString("Settings", "DIR", "<none>"));
    }
    void setDirSetting(const QString& dir) {
        m_main->iniFile().writeString("Settings", "DIR", dir.toStdString());
    }
    /// A new folder in the test's folder; its path ends in "/".
    QString makeFolder(const QString& name) {
        // mkpath also makes the folders in between and succeeds when the folder is there already.
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(name));
        return m_dir.filePath(name) + QStringLiteral("/");
    }

    /// Opens the Open button's drop-down as the user does and runs inMenu while it is up.
    void withDropDown(const std::function<void(QMenu*)>& inMenu) {
        QMenu* menu = parts().PopupMenu1;
        // Showing the menu blocks until it closes, so inMenu must be queued beforehand. Capturing
        // it by reference works because showMenu returns only after the timer's step has run.
        QTimer::singleShot(0, menu, [menu, &inMenu] {
            // An empty menu has no size and is never exposed.
            if (!menu->isEmpty()) {
                EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
            }
            inMenu(menu);
            // If inMenu chose nothing, the menu is still up and has to be closed here, or showMenu
            // would not return.
            if (menu->isVisible()) menu->close();
        });
        parts().ToolButton3->showMenu();
        QCoreApplication::processEvents();
    }
    /// The entries as the menu shows them, access-key marks taken out.
    static QStringList captions(const QMenu* menu) {
        // iconText is the caption without its access-key marks, so a file such as R&D.tel is
        // compared under its real name.
        QStringList result;
        for (const QAction* entry : menu->actions()) {
            if (!entry->isSeparator()) result << entry->iconText();
        }
        return result;
    }
    static QAction* entryNamed(const QMenu* menu, const QString& caption) {
        for (QAction* entry : menu->actions()) {
            if (entry->iconText() == caption) return entry;
        }
        // A missing entry fails the test here and gives null; choose checks for that before it
        // uses the entry.
        ADD_FAILURE() << "no entry " << caption.toStdString();
        return nullptr;
    }
    /// Chooses an entry of the open drop-down with the keyboard.
    static void choose(QMenu* menu, QAction* entry) {
        ASSERT_NE(entry, nullptr);
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    void setNote(ui::TTelDoc* document, int row, int slot, const QString& text) {
        ui::PhoneListModel* model = document->DataSource1;
        // Row counts from 0 and slot from 1. For row 1, slot 5 the column is (5 - 1) * 3 + 2 = 14.
        ASSERT_TRUE(model->setData(model->index(row, (slot - 1) * 3 + kNoteColumnOffset), text));
    }
    /// A list whose codes and notes hold every kind of value a field can hold.
    ui::TTelDoc* filledList() {
        // Ten numbers fill two rows of five slots. The codes include a negative one and a zero,
        // which must stay different from no code; the notes include a text of ten digits and a
        // single space, which must come back neither as a number nor as nothing.
        ui::TTelDoc* document = newList(QStringLiteral("244"), QStringLiteral("10"));
        setCode(document, 0, 1, 1);
        setCode(document, 0, 2, 99);
        setCode(document, 1, 5, -7);
        setCode(document, 1, 4, 0);
        setNote(document, 0, 1, QStringLiteral("перезвоню"));
        setNote(document, 1, 3, QStringLiteral("0123456789"));
        setNote(document, 1, 2, QStringLiteral(" "));
        return document;
    }

    void closeDocument(ui::TTelDoc* document) {
        // Closing only posts the window's deletion, and outside an event loop such events wait.
        // They are sent here so that the window is gone when the helper returns, unless the close
        // was refused.
        document->subWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Loads the file into a separate table, so a comparison with the window's rows tests what
    // reached the disk.
    static std::vector<phonelist::Row> rowsIn(const QString& path) {
        phonelist::PhoneTable table;
        files::loadTelFile(ui::encodePath(path), table);
        return table.rows();
    }
};

// The first save needs a name and sets four things at once: the file name, the title, DIR and the
// modified flag. The second save must reuse the name without a dialog.
TEST_F(FileCommandsTest, SavingANewListAsksForANameOnceThenWritesSilentlyToTheSameFile) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    setCode(document, 0, 1, 2);
    FileDialogSeen seen;
    answerFileDialog(QStringLiteral("poll"), &seen);
    press("Ctrl+S");

    EXPECT_EQ(seen.name, QStringLiteral("SaveDialog1"));
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.directory, QDir(programDirectory()).absolutePath())
        << "without DIR, the home folder, there being no documents folder";
    EXPECT_EQ(seen.filters, kListFilter);
    const QString path = programDirectory() + QStringLiteral("poll.tel");
    ASSERT_TRUE(QFile::exists(path)) << "the tel extension is added to a bare name";
    EXPECT_EQ(QString::fromStdString(document->document().fileName()), path);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("poll.tel"));
    EXPECT_EQ(dirSetting(), programDirectory());
    EXPECT_FALSE(document->document().modified());
    EXPECT_FALSE(parts().actSave->isEnabled());
    EXPECT_EQ(rowsIn(path), document->ClientDataSet1.rows());

    setCode(document, 1, 3, 99);
    ASSERT_TRUE(parts().actSave->isEnabled());
    press("Ctrl+S");
    // The two dialogs seen are New and the first save. A third would mean that the second save had
    // asked again.
    EXPECT_EQ(m_dialogs->seen().size(), 2) << "New and the first save dialog only";
    EXPECT_EQ(rowsIn(path), document->ClientDataSet1.rows());
    EXPECT_FALSE(document->document().modified());
}

// An installed program's folder, a folder that has gone, or no DIR at all: the first save
// starts in the user's documents folder; Open still starts in DIR.
TEST_F(FileCommandsTest, AFirstSaveStartsInTheDocumentsFolderWhenDirCannotTakeTheList) {
    const QString documents = makeFolder(QStringLiteral("Documents"));
    const QString polls = makeFolder(QStringLiteral("polls"));
    // The case without DIR has to come first: the later ones write the setting, and nothing takes
    // it out again.
    const struct {
        const char* dir;
        QString expected;
    } cases[] = {
        {nullptr, documents},
        {"/usr/bin/", documents},
        {"gone/", documents},
        {"polls/", polls},
    };
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir != nullptr ? c.dir : "no DIR");
        if (c.dir != nullptr) {
            const QString dir = QString::fromLatin1(c.dir);
            // A relative entry is placed under the program's folder: gone/ is never created there,
            // while polls/ was made above.
            setDirSetting(dir.startsWith(u'/') ? dir : programDirectory() + dir);
        }
        // Save and Save As must start in the same folder for an unnamed list. Both dialogs are
        // cancelled, so the list is still unnamed when the next case begins.
        FileDialogSeen seen;
        cancelFileDialog(&seen);
        press("Ctrl+S");
        EXPECT_EQ(seen.directory + QStringLiteral("/"), c.expected);
        cancelFileDialog(&seen);
        parts().actSaveAs->trigger();
        EXPECT_EQ(seen.directory + QStringLiteral("/"), c.expected);
        EXPECT_TRUE(document->document().fileName().empty());
    }
    setDirSetting(QStringLiteral("/usr/bin/"));
    FileDialogSeen seen;
    cancelFileDialog(&seen);
    press("Ctrl+O");
    // The same DIR that a first save passed over for the documents folder is good enough for Open,
    // which only reads.
    EXPECT_EQ(seen.directory, QStringLiteral("/usr/bin"));
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// The name and DIR may change only after the file is written. Otherwise a failed save would leave
// the list tied to a file that does not exist, and the next Ctrl+S would not ask for another.
TEST_F(FileCommandsTest, AFailedFirstSaveLeavesTheListUnnamedAndDirUnchanged) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    const QString nowhere = programDirectory() + QStringLiteral("gone/poll.tel");
    MessageSeen error;
    // Two dialogs come in turn: the file dialog accepts a path in a missing folder, and the error
    // box follows when the write fails.
    answerFileDialog(nowhere);
    answerMessage(QMessageBox::Ok, &error);
    press("Ctrl+S");
    EXPECT_TRUE(error.text.contains(nowhere)) << error.text.toStdString();
    EXPECT_TRUE(document->document().fileName().empty());
    EXPECT_EQ(document->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_TRUE(document->document().modified());
    EXPECT_EQ(dirSetting(), QStringLiteral("<none>"));

    // The next Save asks again, and a folder that takes the list is the one remembered.
    const QString polls = makeFolder(QStringLiteral("polls"));
    // Only part of the name is typed; the extension is added even when the name comes with a
    // folder.
    answerFileDialog(polls + QStringLiteral("poll"));
    press("Ctrl+S");
    EXPECT_EQ(rowsIn(polls + QStringLiteral("poll.tel")), document->ClientDataSet1.rows());
    EXPECT_EQ(QString::fromStdString(document->document().fileName()),
              polls + QStringLiteral("poll.tel"));
    EXPECT_FALSE(document->document().modified());
    EXPECT_EQ(dirSetting(), polls);
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(FileCommandsTest, ASavedListOpensAgainWithEveryValueAndNoStationOrCount) {
    ui::TTelDoc* saved = filledList();
    answerFileDialog(QStringLiteral("list.tel"));
    press("Ctrl+S");
    const QString path = programDirectory() + QStringLiteral("list.tel");
    ASSERT_TRUE(QFile::exists(path));
    // A copy, since the window that owns the rows is closed before the file is opened again.
    const std::vector<phonelist::Row> rows = saved->ClientDataSet1.rows();
    // Its code-99 number is offered for the blacklist, and not taken.
    m_dialogs->then([](QWidget* review) { qobject_cast<QDialog*>(review)->reject(); });
    closeDocument(saved);
    ASSERT_TRUE(m_main->documents().isEmpty());

    // Open starts in DIR but never changes it.
    const QString elsewhere = makeFolder(QStringLiteral("elsewhere"));
    setDirSetting(elsewhere);
    // Print is turned off by hand, so that finding it enabled below can only come from opening the
    // file.
    parts().actPrint->setEnabled(false);
    FileDialogSeen seen;
    answerFileDialog(path, &seen);
    press("Ctrl+O");

    EXPECT_EQ(seen.name, QStringLiteral("OpenDialog1"));
    EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.directory + QStringLiteral("/"), elsewhere);
    EXPECT_EQ(seen.filters, kListFilter);
    ASSERT_EQ(m_main->documents().size(), 1);
    ui::TTelDoc* opened = ui::TelDoc;
    EXPECT_EQ(m_main->activeDocument(), opened);
    EXPECT_EQ(opened->ClientDataSet1.rows(), rows);
    // Rows are all that is compared as equal: the station and the count asked for in New are not
    // restored and read as 0.
    EXPECT_EQ(opened->document().station(), 0);
    EXPECT_EQ(opened->document().count(), 0);
    EXPECT_FALSE(opened->document().modified());
    EXPECT_EQ(QString::fromStdString(opened->document().fileName()), path);
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("list.tel"));
    EXPECT_TRUE(opened->DBGridEh1->isVisible());
    EXPECT_EQ(opened->DataSource1->rowCount(), static_cast<int>(rows.size()));
    EXPECT_TRUE(parts().actPrint->isEnabled());
    EXPECT_FALSE(parts().actSave->isEnabled());
    EXPECT_EQ(dirSetting(), elsewhere);
}

// A clock stopped at a summer evening in Moscow.
class StoppedClock : public phonelist::Clock {
public:
    // Gives the same moment at each call, so the attempt recorded with a code can be compared with
    // a constant in the test.
    phonelist::Moment now() const override { return {1'719'853'200'000, 180}; }
};

// Save As gives the list a new file but not a new identity. The id and the recorded attempts must
// therefore be the same in both files and in a window opened from the first one.
TEST_F(FileCommandsTest, AListStaysItselfUnderEveryNameWithTheAttemptsBehindItsCodes) {
    m_main->iniFile().writeString("Team", "Interviewer", "Анна");
    ui::TTelDoc* saved = newList(QStringLiteral("44"), QStringLiteral("10"));
    const StoppedClock clock;
    // The clock is set before the codes, because an attempt takes its time when the code is
    // entered.
    saved->setAttemptClock(clock);
    setCode(saved, 0, 2, 2);
    setNote(saved, 0, 2, QStringLiteral("после 18"));
    setCode(saved, 1, 5, 1);
    const phonelist::ListId id = saved->document().listId();
    const phonelist::Attempt attempt{1'719'853'200'000, 180, "Анна"};

    const QString first = programDirectory() + QStringLiteral("first.tel");
    const QString second = programDirectory() + QStringLiteral("second.tel");
    answerFileDialog(first);
    press("Ctrl+S");
    answerFileDialog(second);
    parts().actSaveAs->trigger();
    EXPECT_EQ(saved->document().listId(), id);
    // Both files are read, the one left behind by Save As too: each carries the same id and no
    // parent.
    for (const QString& path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        phonelist::PhoneTable table;
        const files::TelListInfo info = files::loadTelFile(ui::encodePath(path), table);
        EXPECT_EQ(info.version, files::kTelVersion);
        EXPECT_EQ(info.id, id);
        EXPECT_EQ(info.parent, std::nullopt);
    }

    // The first file is no window's now; it opens as the same list.
    answerFileDialog(first);
    press("Ctrl+O");
    ui::TTelDoc* opened = ui::TelDoc;
    // Must be a new window: the first one now belongs to second.tel, so first.tel does not count
    // as open.
    ASSERT_NE(opened, saved);
    EXPECT_EQ(opened->document().listId(), id);
    EXPECT_EQ(opened->ClientDataSet1.rows(), saved->ClientDataSet1.rows());
    EXPECT_EQ(opened->ClientDataSet1.attempt(0, 2), attempt);
    EXPECT_EQ(opened->ClientDataSet1.attempt(1, 5), attempt);
    // Slot 1 of row 0 never got a code and so has no attempt, though it shares a row with one that
    // has.
    EXPECT_EQ(opened->ClientDataSet1.attempt(0, 1), std::nullopt);

    // Another list is another list, whatever its name.
    ui::TTelDoc* other = newList(QStringLiteral("44"), QStringLiteral("10"));
    EXPECT_NE(other->document().listId(), id);
    const QString third = programDirectory() + QStringLiteral("third.tel");
    answerFileDialog(third);
    parts().actSaveAs->trigger();
    phonelist::PhoneTable table;
    EXPECT_EQ(files::loadTelFile(ui::encodePath(third), table).id, other->document().listId());
}

// Cancel must leave no trace: no empty window, Print still disabled and DIR still unwritten.
TEST_F(FileCommandsTest, CancellingTheOpenDialogOpensNothing) {
    cancelFileDialog();
    press("Ctrl+O");
    EXPECT_TRUE(m_main->documents().isEmpty());
    EXPECT_FALSE(parts().actPrint->isEnabled());
    EXPECT_EQ(dirSetting(), QStringLiteral("<none>"));
}

// Opens the same broken file in four ways, twice each. The file's name looks like markup, so the
// plain-text format of the box matters: as rich text the path would not be shown in full.
TEST_F(FileCommandsTest, ABadFileOpenedIsReportedAndLeavesAnEmptyUntitledWindow) {
    const QString path = programDirectory() + kMarkupName;
    writeFile(path, "not a phone list");
    MessageSeen error;
    // Queues the two dialogs that three of the four ways open, the file dialog and then the error.
    // The drop-down has no file dialog and queues only the error.
    auto chooseBrokenFile = [&] {
        answerFileDialog(kMarkupName);
        answerMessage(QMessageBox::Ok, &error);
    };
    // Every way in, each twice: the error must leave the way usable.
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"Ctrl+O",
         [&] {
             chooseBrokenFile();
             press("Ctrl+O");
         }},
        {"the File menu",
         [&] {
             chooseBrokenFile();
             // The menu must be exposed before it can take keys, hence the wait; the check inside
             // this lambda leaves only the lambda when it fails.
             parts().N1->popup(m_main->mapToGlobal(QPoint(0, 0)));
             ASSERT_TRUE(QTest::qWaitForWindowExposed(parts().N1));
             parts().N1->setActiveAction(parts().actOpen);
             QTest::keyClick(parts().N1, Qt::Key_Return);
         }},
        {"the Open button",
         [&] {
             // The click lands near the left edge, on the button proper, since the button also has
             // an arrow that opens the drop-down.
             chooseBrokenFile();
             QTest::mouseClick(parts().ToolButton3, Qt::LeftButton, {},
                               QPoint(4, parts().ToolButton3->height() / 2));
         }},
        {"the drop-down",
         [&] {
             answerMessage(QMessageBox::Ok, &error);
             withDropDown([&](QMenu* menu) { choose(menu, entryNamed(menu, kMarkupName)); });
         }},
    };
    int windows = 0;
    for (const auto& [way, open] : ways) {
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(way);
            // Emptied on each turn, so that the text of an earlier error cannot satisfy the
            // checks.
            error = {};
            open();
            QCoreApplication::processEvents();
            EXPECT_TRUE(error.text.startsWith(QStringLiteral("Quorlen: ")))
                << error.text.toStdString();
            EXPECT_TRUE(error.text.contains(path)) << error.text.toStdString();
            EXPECT_EQ(error.format, Qt::PlainText);
            EXPECT_EQ(error.icon, QMessageBox::Critical);
            // Each failed opening leaves one more empty window, so the count goes up by one each
            // time, to eight after four ways tried twice.
            ASSERT_EQ(m_main->documents().size(), ++windows);
            EXPECT_EQ(ui::TelDoc->windowTitle(), QStringLiteral("Безымянный"));
            EXPECT_FALSE(ui::TelDoc->ClientDataSet1.isOpen());
            EXPECT_TRUE(ui::TelDoc->document().fileName().empty());
        }
    }
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(FileCommandsTest, FilesNamedAtStartUpOpenAsOpenOpensThem) {
    // A list in a folder named in CP1251, as the shell hands its bytes over, and one that
    // is no list.
    const std::string folderBytes = ui::encodePath(m_dir.path()) + "/\xcf\xf0";
    // The name is created through its bytes. They are not valid UTF-8, so going through an
    // ordinary QString conversion would not give this folder.
    ASSERT_TRUE(std::filesystem::create_directory(folderBytes));
    // QTemporaryDir cannot remove names that are not UTF-8.
    const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(folderBytes); });
    const QString folder = ui::decodePath(folderBytes);
    phonelist::PhoneTable table;
    table.load({{std::string("44-12-34")}, {std::string("44-25-34")}});
    const QString good = folder + QStringLiteral("/list.tel");
    files::saveTelFile(ui::encodePath(good), table);
    const QString broken = programDirectory() + kMarkupName;
    writeFile(broken, "not a phone list");

    MessageSeen error;
    // One answer is enough: the good file opens without a dialog, and only the broken one reports
    // an error.
    answerMessage(QMessageBox::Ok, &error);
    m_main->fileCommands().openFile(good);
    m_main->fileCommands().openFile(broken);
    QCoreApplication::processEvents();

    const QList<ui::TTelDoc*> documents = m_main->documents();
    ASSERT_EQ(documents.size(), 2);
    // The stored name is in bytes and is decoded for the comparison, the reverse of the encoding
    // used to save the file.
    EXPECT_EQ(ui::decodePath(documents[0]->document().fileName()), good);
    EXPECT_EQ(documents[0]->ClientDataSet1.rows(), table.rows());
    EXPECT_EQ(documents[0]->windowTitle(), QStringLiteral("list.tel"));
    EXPECT_TRUE(parts().actPrint->isEnabled());
    // The one that could not be read is told as Open tells it, and its window stays empty.
    EXPECT_TRUE(error.text.startsWith(QStringLiteral("Quorlen: "))) << error.text.toStdString();
    EXPECT_TRUE(error.text.contains(broken)) << error.text.toStdString();
    EXPECT_EQ(error.format, Qt::PlainText);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(documents[1]->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_FALSE(documents[1]->ClientDataSet1.isOpen());
    // The error box did come up; an answer still pending would mean that the broken file was
    // passed over in silence.
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// Lists named in CP1251 on a disk from an older machine, in a folder so named: the standard
// dialog shows nothing of them and cannot start there, so Open lists the folder's lists itself,
// by their bytes, told apart by their guessed names; its other button leads to the standard
// dialog, in the nearest folder it can show. A folder of UTF-8 names keeps the standard one.
TEST_F(FileCommandsTest, ListsNamedInCp1251AreOpenedFromAListOfTheFolders) {
    const std::string parentBytes = ui::encodePath(makeFolder(QStringLiteral("disk")));
    const std::string folderBytes = parentBytes + "\xce\xef\xf0\xee\xf1";  // "Опрос"
    ASSERT_TRUE(std::filesystem::create_directory(folderBytes));
    // QTemporaryDir cannot remove names that are not UTF-8.
    const auto removeFolder = qScopeGuard([&] { std::filesystem::remove_all(folderBytes); });
    const std::string ivanov = folderBytes + "/\xc8\xe2\xe0\xed\xee\xe2.tel";  // "Иванов"
    const std::string petrov = folderBytes + "/\xcf\xe5\xf2\xf0\xee\xe2.tel";  // "Петров"
    phonelist::PhoneTable table;
    table.load({{std::string("44-12-34")}});
    files::saveTelFile(ivanov, table);
    // Each list gets its own number. After this line the table holds the second list's row,
    // against which the opened window is compared later.
    table.load({{std::string("44-56-78")}});
    files::saveTelFile(petrov, table);
    files::saveTelFile(folderBytes + "/май.tel", table);
    // Written directly and not through setDirSetting, which takes a QString: the setting must hold
    // the folder's exact bytes.
    m_main->iniFile().writeString("Settings", "DIR", folderBytes + "/");

    QStringList shown;
    QString heading;
    m_dialogs->then([&](QWidget* dialog) {
        auto* lists = qobject_cast<ui::FolderListsDialog*>(dialog);
        ASSERT_NE(lists, nullptr) << dialogText(dialog).toStdString();
        // All names are collected first and the row to open is then looked up by its shown name,
        // so the test does not rely on a row number.
        for (int row = 0; row < lists->listsView->count(); ++row) {
            shown << lists->listsView->item(row)->text();
        }
        heading = lists->findChild<QLabel*>()->text();
        lists->listsView->setCurrentRow(
            static_cast<int>(shown.indexOf(QStringLiteral("≈Петров.tel"))));
        lists->openButton->click();
    });
    parts().actOpen->trigger();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("≈Иванов.tel"), QStringLiteral("май.tel"),
                                  QStringLiteral("≈Петров.tel")}));
    EXPECT_TRUE(heading.contains(QStringLiteral("/disk/≈Опрос"))) << heading.toStdString();
    ASSERT_EQ(m_main->documents().size(), 1);
    // The file name must be the original bytes, while the title shows the guessed name with its
    // mark.
    EXPECT_EQ(m_main->documents()[0]->document().fileName(), petrov);
    EXPECT_EQ(m_main->documents()[0]->windowTitle(), QStringLiteral("≈Петров.tel"));
    EXPECT_EQ(m_main->documents()[0]->ClientDataSet1.rows(), table.rows());

    FileDialogSeen seen;
    // The second opening takes the other button. Two dialogs follow each other, so the cancelling
    // of the standard one is queued behind this step.
    m_dialogs->then([](QWidget* dialog) {
        auto* lists = qobject_cast<ui::FolderListsDialog*>(dialog);
        ASSERT_NE(lists, nullptr) << dialogText(dialog).toStdString();
        lists->otherFileButton->click();
    });
    cancelFileDialog(&seen);
    parts().actOpen->trigger();
    EXPECT_EQ(seen.name, QStringLiteral("OpenDialog1"));
    // The parent is the nearest folder whose name the standard dialog can show. parentBytes ends
    // in a slash and the dialog's folder does not, so one is added.
    EXPECT_EQ(ui::encodePath(seen.directory) + "/", parentBytes);
    EXPECT_EQ(m_main->documents().size(), 1);

    // Without such names the standard dialog opens, in DIR.
    m_main->iniFile().writeString("Settings", "DIR", parentBytes);
    // The parent now has a list with an ordinary name. Its subfolder's unreadable name does not
    // bring up the program's own dialog.
    files::saveTelFile(parentBytes + "list.tel", table);
    cancelFileDialog(&seen);
    parts().actOpen->trigger();
    EXPECT_EQ(seen.name, QStringLiteral("OpenDialog1"));
    EXPECT_EQ(ui::encodePath(seen.directory) + "/", parentBytes);
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(FileCommandsTest, AfterASaveInAnotherFolderTheDropDownListsThatFoldersTelFiles) {
    // Sorted as the Open dialog sorts them for a Russian user: by the language's rules,
    // numbers by value, letter case aside.
    const QLocale locale;
    // Sorting follows the default locale, so it is set before the menu is filled; the guard below
    // puts the old one back even when an assertion ends the test early.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(locale); });
    const QString polls = makeFolder(QStringLiteral("polls"));
    // The hidden file, the text file and the folder named like a list must all be missing from the
    // menu. The rest mix letter case, scripts and numbers of different length.
    for (const char* name : {"b.tel", "poll10.tel", "A.TEL", "опрос.tel", "Poll2.tel", "poll9.tel",
                             ".hidden.tel", "notes.txt"}) {
        writeFile(polls + QString::fromUtf8(name), "x");
    }
    makeFolder(QStringLiteral("polls/folder.tel"));
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    setNote(document, 0, 3, QStringLiteral("звонок"));
    answerFileDialog(polls + QStringLiteral("R&D.tel"));
    press("Ctrl+S");
    ASSERT_EQ(dirSetting(), polls);
    const std::vector<phonelist::Row> rows = document->ClientDataSet1.rows();
    closeDocument(document);

    QStringList listed;
    QStringList hints;
    QStringList statusBar;
    // The menu is opened twice, and the second result is the one checked: entries left from the
    // first opening would appear doubled.
    for (int time = 0; time < 2; ++time) {
        withDropDown([&](QMenu* menu) {
            listed = captions(menu);
            hints.clear();
            statusBar.clear();
            for (QAction* entry : menu->actions()) {
                hints << entry->statusTip();
                // Making an entry active is what sends its hint to the status bar, as moving
                // through the menu would.
                menu->setActiveAction(entry);
                statusBar << parts().StatusBar1->currentMessage();
            }
        });
    }
    // Russian names come before Latin ones, A before b whatever the case, and 2, 9, 10 go by
    // value; by characters poll10 would stand before poll9.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("опрос.tel"), QStringLiteral("A.TEL"),
                                   QStringLiteral("b.tel"), QStringLiteral("Poll2.tel"),
                                   QStringLiteral("poll9.tel"), QStringLiteral("poll10.tel"),
                                   QStringLiteral("R&D.tel")}))
        << "once each, nothing else";
    QStringList expectedHints;
    for (const QString& name : listed) expectedHints << polls + name;
    EXPECT_EQ(hints, expectedHints);
    EXPECT_EQ(statusBar, expectedHints);

    parts().actPrint->setEnabled(false);
    // The ampersand in the name must reach neither the opened path nor the title in a changed
    // form.
    withDropDown([&](QMenu* menu) { choose(menu, entryNamed(menu, QStringLiteral("R&D.tel"))); });
    ASSERT_EQ(m_main->documents().size(), 1);
    EXPECT_EQ(ui::TelDoc->windowTitle(), QStringLiteral("R&D.tel"));
    EXPECT_EQ(ui::TelDoc->ClientDataSet1.rows(), rows);
    EXPECT_EQ(ui::TelDoc->document().station(), 0);
    EXPECT_TRUE(parts().actPrint->isEnabled());
}

TEST_F(FileCommandsTest, AnEmptyOrMissingFolderGivesAnEmptyDropDown) {
    // The contents do not matter, as the file is only listed and never opened.
    writeFile(programDirectory() + QStringLiteral("old.tel"), "x");
    QStringList listed;
    withDropDown([&](QMenu* menu) { listed = captions(menu); });
    ASSERT_EQ(listed, QStringList{QStringLiteral("old.tel")})
        << "DIR defaults to the program's folder";

    // The menu listed old.tel a moment ago, so an empty result also shows that it is filled anew
    // at each opening and not kept from the last folder.
    for (const QString& dir :
         {makeFolder(QStringLiteral("empty")), programDirectory() + QStringLiteral("gone/")}) {
        setDirSetting(dir);
        withDropDown([&](QMenu* menu) { listed = captions(menu); });
        EXPECT_TRUE(listed.isEmpty())
            << dir.toStdString() << ": " << listed.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(FileCommandsTest, AFileThatIsOpenAlreadyBringsItsWindowForwardWithItsChanges) {
    const QString folder = makeFolder(QStringLiteral("polls"));
    const QString path = folder + QStringLiteral("list.tel");
    phonelist::PhoneTable table;
    table.load({{std::string("44-12-34")}, {std::string("44-25-34")}});
    files::saveTelFile(ui::encodePath(path), table);
    const QString link = programDirectory() + QStringLiteral("link.tel");
    // The file gets two more names, a symbolic link and a hard link, which must lead to the same
    // window. The copy made below has equal contents but is a different file.
    ASSERT_TRUE(QFile::link(path, link));
    const QString hardLink = folder + QStringLiteral("same.tel");
    ASSERT_EQ(::link(ui::encodePath(path).c_str(), ui::encodePath(hardLink).c_str()), 0);
    const QString copy = folder + QStringLiteral("copy.tel");
    ASSERT_TRUE(QFile::copy(path, copy));

    m_main->fileCommands().openFile(path);
    ui::TTelDoc* open = ui::TelDoc;
    // The note makes the window differ from the file, so reading the file again would show as a
    // lost change.
    setNote(open, 0, 1, QStringLiteral("занято"));
    ASSERT_TRUE(open->document().modified());
    // A second window, put in front before each attempt; otherwise the first would be active
    // anyway and the check would prove nothing.
    ui::TTelDoc* other = newList(QStringLiteral("45"), QStringLiteral("5"));
    const std::vector<phonelist::Row> changed = open->ClientDataSet1.rows();

    // Each way in, under each name the file goes by.
    setDirSetting(folder);
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"the command line", [&] { m_main->fileCommands().openFile(path); }},
        {"Ctrl+O",
         [&] {
             answerFileDialog(path);
             press("Ctrl+O");
         }},
        {"a link",
         [&] {
             answerFileDialog(link);
             press("Ctrl+O");
         }},
        {"another spelling",
         [&] { m_main->fileCommands().openFile(folder + QStringLiteral("../polls//list.tel")); }},
        {"a hard link", [&] { m_main->fileCommands().openFile(hardLink); }},
        {"the drop-down",
         [&] {
             withDropDown(
                 [&](QMenu* menu) { choose(menu, entryNamed(menu, QStringLiteral("list.tel"))); });
         }},
    };
    for (const auto& [way, openAgain] : ways) {
        SCOPED_TRACE(way);
        parts().mdiArea->setActiveSubWindow(other->subWindow());
        openAgain();
        QCoreApplication::processEvents();
        // Still two windows: the file opened first and the other list. A third would be a second
        // view of the same file.
        EXPECT_EQ(m_main->documents().size(), 2);
        EXPECT_EQ(m_main->activeDocument(), open);
        EXPECT_EQ(open->ClientDataSet1.rows(), changed) << "the changes are kept";
        EXPECT_TRUE(open->document().modified());
    }
    // A copy is another file, with a window of its own.
    m_main->fileCommands().openFile(copy);
    EXPECT_EQ(m_main->documents().size(), 3);
    // The copy's window shows the rows as saved, without the note entered in the first window.
    EXPECT_EQ(ui::TelDoc->ClientDataSet1.rows(), table.rows());
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(FileCommandsTest, ADropDownEntryWhoseFileWasDeletedOnlyEnablesPrint) {
    const QString path = programDirectory() + QStringLiteral("gone.tel");
    writeFile(path, "x");
    // The file is deleted while the menu is up, between the listing and the choice. Neither an
    // error box nor an empty window may follow.
    withDropDown([&](QMenu* menu) {
        QAction* entry = entryNamed(menu, QStringLiteral("gone.tel"));
        ASSERT_TRUE(QFile::remove(path));
        choose(menu, entry);
    });
    EXPECT_TRUE(m_main->documents().isEmpty());
    EXPECT_TRUE(parts().actPrint->isEnabled());
    // No dialog was seen during the whole test, so the missing file was not even reported.
    EXPECT_TRUE(m_dialogs->seen().isEmpty());
}

TEST_F(FileCommandsTest, CtrlSSavesTheActiveList) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    const QString firstPath = programDirectory() + QStringLiteral("first.tel");
    const QString secondPath = programDirectory() + QStringLiteral("second.tel");
    // The names are set directly, which lets Ctrl+S write without a file dialog.
    first->SetFileName(firstPath);
    second->SetFileName(secondPath);

    parts().mdiArea->setActiveSubWindow(first->subWindow());
    ASSERT_TRUE(parts().actSave->isEnabled());
    // Both lists are modified and both have names, so only the active window can decide which file
    // appears. The second half repeats it the other way round.
    press("Ctrl+S");
    EXPECT_TRUE(QFile::exists(firstPath));
    EXPECT_FALSE(QFile::exists(secondPath));
    EXPECT_FALSE(first->document().modified());
    EXPECT_TRUE(second->document().modified());

    parts().mdiArea->setActiveSubWindow(second->subWindow());
    ASSERT_TRUE(parts().actSave->isEnabled());
    press("Ctrl+S");
    EXPECT_EQ(rowsIn(secondPath), second->ClientDataSet1.rows());
    EXPECT_EQ(m_dialogs->seen().size(), 2) << "the New dialogs only";
}

// Three states in turn: a value typed as the only change, a value typed beside other changes, and
// a new row left untouched. In the first, the disabled Save command must not keep Ctrl+S from
// taking the value.
TEST_F(FileCommandsTest, SaveTakesWhatIsBeingTypedAndLeavesOutAnUntouchedNewRow) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    const QString path = programDirectory() + QStringLiteral("typed.tel");
    document->SetFileName(path);
    ui::PhoneGrid* grid = document->DBGridEh1;
    ui::PhoneListModel* model = document->DataSource1;

    // Typed into a saved list, the value is its only change: Save is still disabled.
    document->SetModified(false);
    press("Ctrl+S");
    ASSERT_FALSE(QFile::exists(path)) << "nothing to save yet";
    // The code of slot 2 in the first row, typed and not yet confirmed.
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 4));
    // The first key opens the cell's editor, which then has the focus, so the second key has to be
    // sent to whatever has the focus at that time.
    for (const char key : {'9', '9'}) QTest::keyClick(QApplication::focusWidget(), key);
    ASSERT_NE(grid->indexWidget(grid->currentIndex()), nullptr) << "the editor is open";
    ASSERT_FALSE(parts().actSave->isEnabled());
    press("Ctrl+S");
    std::vector<phonelist::Row> rows = rowsIn(path);
    ASSERT_EQ(rows.size(), 2u);
    // A stored row has its five numbers first and the codes after them, so the code of slot 2 is
    // field 6. In the grid, where each slot's columns stand together, the same code is column 4.
    EXPECT_EQ(rows[0][6], phonelist::Value{99});
    EXPECT_FALSE(document->document().modified());

    // With other changes made, Save is enabled and takes the typed value just the same.
    setCode(document, 1, 2, 5);
    // Column 7 is the code of slot 3, since 2 * 3 + 1 = 7; it is stored in field 7 as well.
    grid->setCurrentIndex(model->index(0, 7));
    QTest::keyClick(QApplication::focusWidget(), '4');
    ASSERT_NE(grid->indexWidget(grid->currentIndex()), nullptr) << "the editor is open";
    ASSERT_TRUE(parts().actSave->isEnabled());
    press("Ctrl+S");
    rows = rowsIn(path);
    EXPECT_EQ(rows[0][7], phonelist::Value{4});
    EXPECT_EQ(rows[1][6], phonelist::Value{5});
    EXPECT_FALSE(document->document().modified());

    // A new row at the end that nothing was typed into is no part of the list.
    setCode(document, 1, 1, 3);
    grid->setCurrentIndex(model->index(1, 1));
    // Down from the last row starts a new one at index 2. It is pending until something is typed
    // into it.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(model->pendingRow(), 2);
    press("Ctrl+S");
    rows = rowsIn(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][5], phonelist::Value{3});
    // Saving has dropped the pending row from the grid too, not just left it out of the file.
    EXPECT_EQ(model->rowCount(), 2);
}

// The file can be read but not written. The refusal must change neither the file nor the list's
// modified flag, and Save As must then be able to put the list elsewhere.
TEST_F(FileCommandsTest, AReadOnlyListIsRefusedAndSaveAsPutsItElsewhere) {
    const QString path = programDirectory() + kMarkupName;
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    document->SetFileName(path);
    MessageSeen error;
    answerMessage(QMessageBox::Ok, &error);
    press("Ctrl+S");

    EXPECT_EQ(error.text,
              QStringLiteral("Quorlen: Файл «") + path +
                  QStringLiteral("» доступен только для чтения, список в него не сохранён. "
                                 "Сохраните список под другим именем."));
    EXPECT_EQ(error.format, Qt::PlainText);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_TRUE(document->document().modified());
    EXPECT_TRUE(parts().actSave->isEnabled());

    const QString copy = makeFolder(QStringLiteral("copies")) + QStringLiteral("copy.tel");
    FileDialogSeen seen;
    answerFileDialog(copy, &seen);
    press("Ctrl+Shift+S");
    // The list has a name although it was never written under it, so Save As starts in the folder
    // of that name.
    EXPECT_EQ(seen.directory + QStringLiteral("/"), programDirectory()) << "the list's own folder";
    EXPECT_EQ(rowsIn(copy), document->ClientDataSet1.rows());
    EXPECT_EQ(QString::fromStdString(document->document().fileName()), copy);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("copy.tel"));
    EXPECT_FALSE(document->document().modified());
    // Checked again after Save As, which must not touch the file the list is leaving.
    EXPECT_EQ(readFile(path), "old");
}

// Save As does not depend on changes, only on there being a list, whereas Save goes off once the
// list is saved. DIR follows each successful save and no other.
TEST_F(FileCommandsTest, SaveAsIsThereForEveryActiveListAndWritesDirLikeAFirstSave) {
    EXPECT_FALSE(parts().actSaveAs->isEnabled()) << "no list yet";
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    EXPECT_TRUE(parts().actSaveAs->isEnabled());

    const QString polls = makeFolder(QStringLiteral("polls"));
    FileDialogSeen seen;
    answerFileDialog(polls + QStringLiteral("first"), &seen);
    press("Ctrl+Shift+S");
    EXPECT_EQ(seen.name, QStringLiteral("SaveDialog1"));
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    // No DIR has been written yet, and the program's folder is where the dialog starts.
    EXPECT_EQ(seen.directory + QStringLiteral("/"), programDirectory())
        << "an unnamed list starts in DIR";
    EXPECT_EQ(seen.filters, kListFilter);
    const QString first = polls + QStringLiteral("first.tel");
    EXPECT_EQ(rowsIn(first), document->ClientDataSet1.rows());
    EXPECT_EQ(dirSetting(), polls);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("first.tel"));
    EXPECT_FALSE(parts().actSave->isEnabled());

    // Saved and unchanged, the list can still go under another name; a cancelled dialog or a
    // failed write leaves it with the file it has.
    ASSERT_TRUE(parts().actSaveAs->isEnabled());
    // The cancel and the failed write come one after the other, and only then are name and DIR
    // checked: both must still be those of the first save.
    cancelFileDialog();
    press("Ctrl+Shift+S");
    const QString nowhere = programDirectory() + QStringLiteral("gone/second.tel");
    MessageSeen error;
    answerFileDialog(nowhere);
    answerMessage(QMessageBox::Ok, &error);
    parts().actSaveAs->trigger();
    EXPECT_TRUE(error.text.contains(nowhere)) << error.text.toStdString();
    EXPECT_EQ(QString::fromStdString(document->document().fileName()), first);
    EXPECT_EQ(dirSetting(), polls);

    const QString second = programDirectory() + QStringLiteral("second.tel");
    answerFileDialog(second);
    parts().actSaveAs->trigger();
    EXPECT_EQ(rowsIn(second), document->ClientDataSet1.rows());
    EXPECT_EQ(QString::fromStdString(document->document().fileName()), second);
    EXPECT_EQ(dirSetting(), programDirectory());

    closeDocument(document);
    EXPECT_FALSE(parts().actSaveAs->isEnabled()) << "no list left";
}

TEST_F(FileCommandsTest, AFolderOfManyListsGivesOneColumnThatEndsInTheOpenDialog) {
    const QString polls = makeFolder(QStringLiteral("polls"));
    QStringList names;
    // The numbers are padded to three digits, list001 to list300, so order by name and order by
    // number agree.
    for (int i = 1; i <= 300; ++i) names << QStringLiteral("list%1.tel").arg(i, 3, 10, QChar(u'0'));
    for (const QString& name : names) writeFile(polls + name, "x");
    setDirSetting(polls);

    QStringList listed;
    QString lastHint;
    bool oneColumn = true;
    // Starts as false, unlike oneColumn, so the test fails if the step in the menu never runs.
    bool fitsTheScreen = false;
    withDropDown([&](QMenu* menu) {
        listed = captions(menu);
        const QList<QAction*> entries = menu->actions();
        for (QAction* entry : entries) {
            // Comparing left edges finds a second column: its entries would start further to the
            // right.
            oneColumn &=
                menu->actionGeometry(entry).left() == menu->actionGeometry(entries.first()).left();
        }
        fitsTheScreen = menu->screen()->availableGeometry().contains(menu->geometry());
        lastHint = entries.last()->statusTip();
    });
    EXPECT_TRUE(oneColumn);
    EXPECT_TRUE(fitsTheScreen);
    // At least ten files and the closing entry. The upper limit below makes sure that the list was
    // really cut short.
    ASSERT_GE(listed.size(), 11);
    ASSERT_LT(listed.size(), names.size());
    EXPECT_EQ(listed.last(), QStringLiteral("Открыть…"));
    EXPECT_EQ(listed.mid(0, listed.size() - 1), names.mid(0, listed.size() - 1))
        << "the first files by name";
    EXPECT_FALSE(lastHint.isEmpty());

    FileDialogSeen seen;
    // A bare name is enough, because the dialog starts in the folder the menu listed.
    answerFileDialog(names.last(), &seen);
    MessageSeen error;
    // The files hold only an x, which is no list. The error box that names the chosen file is
    // therefore the sign that it was opened.
    answerMessage(QMessageBox::Ok, &error);
    withDropDown([&](QMenu* menu) { choose(menu, entryNamed(menu, QStringLiteral("Открыть…"))); });
    EXPECT_EQ(seen.name, QStringLiteral("OpenDialog1"));
    EXPECT_EQ(seen.directory + QStringLiteral("/"), polls);
    EXPECT_TRUE(error.text.contains(polls + names.last())) << "the chosen file was opened";
}

// The ways the save question can be answered: its three buttons, Escape and the box's own
// close button.
enum class Answer { Save, DoNotSave, Cancel, Escape, CloseButton };

// The save question of a closing list, answered in each way. Another list is in front of
// the closing one, so the answers must reach the closing list.
struct QuestionCase {
    // Becomes part of the test's name, so only letters, digits and underscores can be used.
    const char* name;
    // A named list is saved without a file dialog; an unnamed one has to ask for its name first.
    bool named;
    Answer answer;
    // Counts only for an unnamed list answered with Save. In the other cases no file dialog opens
    // and the value is not read.
    bool saveDialogConfirmed;
    bool saved;
    bool closes;
};

class SaveQuestionTest : public FileCommandsTest,
                         public ::testing::WithParamInterface<QuestionCase> {};

// One body for all answers. The closing list is made first, so the other one is in front when the
// question comes; the expectations are then taken from the case.
TEST_P(SaveQuestionTest, TheAnswerDecidesTheSaveAndWhetherTheListCloses) {
    const QuestionCase& c = GetParam();
    ui::TTelDoc* closing = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* other = newList(QStringLiteral("45"), QStringLiteral("5"));
    const QString path = programDirectory() + kMarkupName;
    if (c.named) closing->SetFileName(path);
    const std::vector<phonelist::Row> rows = closing->ClientDataSet1.rows();

    MessageSeen question;
    QStringList buttonTexts;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    // The box is examined in full before it is answered, since it is gone after the answer. The
    // answer is captured by value, everything else by reference to the test's own variables, which
    // outlive the step.
    m_dialogs->then([&, answer = c.answer](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << dialogText(dialog).toStdString();
        question = {dialogText(box), box->icon(), box->standardButtons(), box->textFormat()};
        for (QMessageBox::StandardButton button :
             {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
            // Only buttons that exist are recorded, so a missing one makes the list of texts
            // shorter and the comparison fails.
            if (QAbstractButton* shown = box->button(button)) buttonTexts << shown->text();
        }
        defaultButton = box->standardButton(box->defaultButton());
        escapeButton = box->standardButton(box->escapeButton());
        switch (answer) {
            case Answer::Save:
                clickMessageButton(box, QMessageBox::Save);
                break;
            case Answer::DoNotSave:
                clickMessageButton(box, QMessageBox::Discard);
                break;
            case Answer::Cancel:
                clickMessageButton(box, QMessageBox::Cancel);
                break;
            case Answer::Escape:
                // Escape and the close button are sent to the box itself and not turned into
                // Cancel, because it is their meaning that is tested.
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Answer::CloseButton:
                box->close();
                break;
        }
    });
    // The file dialog's answer is queued only when that dialog will open; otherwise it would stay
    // in the queue, waiting for a dialog that never comes.
    if (c.answer == Answer::Save && !c.named) {
        if (c.saveDialogConfirmed) {
            answerFileDialog(kMarkupName);
        } else {
            cancelFileDialog();
        }
    }
    closeDocument(closing);

    EXPECT_EQ(question.text,
              c.named ? QStringLiteral("Quorlen: Сохранить '") + kMarkupName + QStringLiteral("'?")
                      : QStringLiteral("Quorlen: Сохранить 'Безымянный'?"));
    EXPECT_EQ(question.format, Qt::PlainText);
    EXPECT_EQ(question.icon, QMessageBox::Question);
    EXPECT_EQ(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(buttonTexts,
              QStringList({QStringLiteral("&Сохранить"), QStringLiteral("&Не сохранять"),
                           QStringLiteral("&Отмена")}));
    EXPECT_EQ(defaultButton, QMessageBox::Save);
    EXPECT_EQ(escapeButton, QMessageBox::Cancel);
    // In the order of creation. A list that stays must also keep its place.
    const QList<ui::TTelDoc*> left =
        c.closes ? QList<ui::TTelDoc*>{other} : QList<ui::TTelDoc*>{closing, other};
    EXPECT_EQ(m_main->documents(), left);
    EXPECT_EQ(QFile::exists(path), c.saved);
    if (c.saved) {
        EXPECT_EQ(rowsIn(path), rows);
    }
    if (!c.closes) {
        EXPECT_TRUE(closing->document().modified());
        // The question has brought its list to the front, although the other one was active
        // before.
        EXPECT_EQ(parts().mdiArea->activeSubWindow(), closing->subWindow())
            << "the list asked about stays in front";
    }
    // Save has gone to the closing list; had it gone to the active one, this list would now have
    // the name.
    EXPECT_TRUE(other->document().fileName().empty());
}

// The values after the name are: named, answer, file dialog confirmed, saved, closes. In the third
// case an unnamed list is answered with Save, the file dialog is then cancelled, and the list is
// neither saved nor closed.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestionTest,
    ::testing::Values(
        QuestionCase{"SaveSavesANamedListWithoutAsking", true, Answer::Save, false, true, true},
        QuestionCase{"SaveAsksANewListForAName", false, Answer::Save, true, true, true},
        QuestionCase{"SaveThenCancelInTheSaveDialogKeepsTheList", false, Answer::Save, false, false,
                     false},
        QuestionCase{"DoNotSaveClosesWithoutSaving", true, Answer::DoNotSave, false, false, true},
        QuestionCase{"CancelKeepsTheList", true, Answer::Cancel, false, false, false},
        QuestionCase{"EscapeKeepsTheList", false, Answer::Escape, false, false, false},
        QuestionCase{"TheBoxsCloseButtonKeepsTheList", true, Answer::CloseButton, false, false,
                     false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileCommandsTest, CancelInTheQuestionStopsTheExitWithEveryListKept) {
    // The calls in the braces run from left to right, so the order here is the order of creation
    // that documents() gives back.
    const QList<ui::TTelDoc*> lists{newList(QStringLiteral("44"), QStringLiteral("5")),
                                    newList(QStringLiteral("45"), QStringLiteral("5")),
                                    newList(QStringLiteral("46"), QStringLiteral("5"))};
    // Escape on the first question, as a user who did not mean to quit.
    MessageSeen question;
    m_dialogs->then([&](QWidget* box) {
        question.text = dialogText(box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // A single answer is queued for three lists: Escape on the first question must end the exit
    // before the next one is asked.
    closeMainWindow();
    EXPECT_TRUE(question.text.contains(QStringLiteral("Сохранить"))) << question.text.toStdString();
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_EQ(m_main->documents(), lists);
    for (ui::TTelDoc* list : lists) EXPECT_TRUE(list->document().modified());
    EXPECT_FALSE(QFile::exists(blackListPath())) << "the exit stopped before the blacklist";

    // Not saving any of them is a choice made once for each.
    for (int i = 0; i < 3; ++i) answerMessage(QMessageBox::Discard);
    closeMainWindow();
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(m_main->documents().isEmpty());
    EXPECT_TRUE(QFile::exists(blackListPath()));
}

TEST_F(FileCommandsTest, AnUnmodifiedListClosesWithoutTheQuestion) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    // Only the flag is cleared; the list still has no file. It is the flag and not the missing
    // name that brings the question, and with no answer queued none may come.
    document->SetModified(false);
    closeDocument(document);
    EXPECT_TRUE(m_main->documents().isEmpty());
}

TEST_F(FileCommandsTest, ACodeStillBeingTypedWhenTheListClosesBringsTheQuestion) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    document->SetModified(false);
    ui::PhoneGrid* grid = document->DBGridEh1;
    grid->setFocus();
    grid->setCurrentIndex(document->DataSource1->index(0, 1));
    // The key opens the editor and the 7 is not yet in the list, whose flag is still clear. The
    // close has to take the typed value first, or it would see nothing to save and drop it.
    QTest::keyClick(grid, '7');
    ASSERT_NE(grid->indexWidget(grid->currentIndex()), nullptr) << "the editor is open";
    MessageSeen question;
    answerMessage(QMessageBox::Discard, &question);
    closeDocument(document);
    EXPECT_EQ(question.text, QStringLiteral("Quorlen: Сохранить 'Безымянный'?"));
    EXPECT_TRUE(m_main->documents().isEmpty());
}

// Each round first lets the save fail and expects the exit to stop, then makes the save possible
// and expects the exit to finish.
TEST_F(FileCommandsTest, ASaveAskedForWhileExitingThatDoesNotHappenKeepsTheListAndStopsTheExit) {
    // The user answered the question with Save; the list is not saved either because the
    // write fails or because the file dialog was closed without a name.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "the write fails" : "the file dialog is cancelled");
        startMainWindow();
        ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
        const QString folder =
            programDirectory() + QString::fromLatin1(named ? "not-yet" : "later");
        const QString path = folder + QStringLiteral("/list.tel");
        if (named) document->SetFileName(path);
        answerMessage(QMessageBox::Save);
        MessageSeen error;
        // What follows the answer Save depends on the round: an error box for the named list, a
        // file dialog for the unnamed one.
        if (named) {
            answerMessage(QMessageBox::Ok, &error);
        } else {
            cancelFileDialog();
        }
        closeMainWindow();

        if (named) {
            EXPECT_TRUE(error.text.contains(path)) << error.text.toStdString();
            EXPECT_EQ(error.icon, QMessageBox::Critical);
        }
        EXPECT_TRUE(m_main->isVisible());
        EXPECT_EQ(m_main->documents(), QList<ui::TTelDoc*>{document});
        EXPECT_TRUE(document->document().modified());
        EXPECT_TRUE(parts().actSave->isEnabled());
        EXPECT_FALSE(QFile::exists(blackListPath())) << "the exit stopped before the blacklist";

        // With the folder in place the same answer succeeds. The named list needs no more than the
        // question, the unnamed one is asked for its name again.
        ASSERT_TRUE(QDir().mkpath(folder));
        answerMessage(QMessageBox::Save);
        if (!named) answerFileDialog(path);
        closeMainWindow();
        EXPECT_FALSE(m_main->isVisible());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(blackListPath()));
        // The blacklist file is written by the finished exit. Left in place, it would make the
        // next round's check that the exit had stopped fail.
        ASSERT_TRUE(QFile::remove(blackListPath()));
    }
}

// A write error on a list that already has a name. The name has to survive, so that once the
// folder exists a plain Ctrl+S succeeds with no dialog queued for it.
TEST_F(FileCommandsTest, AFailedWriteIsShownAndTheListKeepsItsNameAndStaysModified) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    const QString folder = programDirectory() + QStringLiteral("not-yet");
    const QString path = folder + QStringLiteral("/list.tel");
    document->SetFileName(path);
    MessageSeen error;
    answerMessage(QMessageBox::Ok, &error);
    press("Ctrl+S");
    EXPECT_TRUE(error.text.startsWith(QStringLiteral("Quorlen: "))) << error.text.toStdString();
    EXPECT_TRUE(error.text.contains(path)) << error.text.toStdString();
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_TRUE(document->document().modified());
    EXPECT_TRUE(parts().actSave->isEnabled());

    ASSERT_TRUE(QDir().mkpath(folder));
    press("Ctrl+S");
    EXPECT_EQ(rowsIn(path), document->ClientDataSet1.rows());
    EXPECT_FALSE(document->document().modified());
}

TEST_F(FileCommandsTest, ASettingsFileThatCannotBeWrittenIsToldButTheListIsSaved) {
    // A folder in the settings file's place: reads give the defaults, writes fail.
    closeMainWindow();
    // The old window is closed and destroyed before the settings file's place is taken, so that
    // the new one meets the folder from its start.
    m_main.reset();
    ASSERT_TRUE(QDir().mkpath(profilePath()));
    startMainWindow();
    // The window is made directly and filled by Generate, so no New dialog takes part in this
    // test.
    ui::TTelDoc* document = m_main->createDocumentWindow();
    document->document().setStation(44);
    document->Generate(5);
    activateMainWindow();

    answerFileDialog(QStringLiteral("list"));
    MessageSeen error;
    // The box that follows the file dialog is about the settings and not the list: the list's own
    // file can be written, but remembering its folder in DIR fails.
    answerMessage(QMessageBox::Ok, &error);
    press("Ctrl+S");
    const QString path = programDirectory() + QStringLiteral("list.tel");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_FALSE(error.text.isEmpty());
    EXPECT_TRUE(error.text.contains(profilePath())) << error.text.toStdString();
    EXPECT_EQ(QString::fromStdString(document->document().fileName()), path);
    EXPECT_EQ(document->windowTitle(), QStringLiteral("list.tel"));
    // The failure comes after the write, so name, title and flag must all be those of a saved
    // list.
    EXPECT_EQ(rowsIn(path), document->ClientDataSet1.rows());
    EXPECT_FALSE(document->document().modified());

    // The list has its name: the next save asks nothing.
    setCode(document, 0, 1, 2);
    // With a name already set there is no new folder to remember, so neither a file dialog nor a
    // second error comes up.
    press("Ctrl+S");
    EXPECT_EQ(rowsIn(path), document->ClientDataSet1.rows());
    EXPECT_FALSE(document->document().modified());
    EXPECT_EQ(m_dialogs->pending(), 0);
}

}  // namespace
}  // namespace testing_ui
