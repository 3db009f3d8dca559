/*
 * Drives the survey menu of a running main window and checks what comes of it: new documents,
 * figures in the results window, exported files, settings and the status bar. A test typically
 * makes lists with newList, codes their numbers with setCode and triggers a menu action. Modal
 * dialogs block that trigger, so their answers are queued in m_dialogs beforehand, in the order
 * the dialogs open. Tests on a whole folder keep it below the program directory, and some mix
 * files on disk with lists still open. Counts that finish later are awaited through summaryShown,
 * with the spy set up beforehand.
 */
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "TestSupport.h"
#include "ZipEntry.h"
#include "files/TelFile.h"
#include "phonelist/Fields.h"
#include "sample/PlanFile.h"
#include "ui/common/NativePath.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"
#include "ui/results/ExportDialog.h"
#include "ui/results/ListPane.h"
#include "ui/results/ResultsWindow.h"

namespace testing_ui {
namespace {

// Each test begins with a fresh main window. The helpers and checks count rows from 0 and slots
// from 1, so number(list, 0, 1) is the first number of a list.
class SurveyMenuTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }

    /// Answers the next dialog, a message box, and keeps its text.
    void answerMessage(QString* text) {
        // The lambda keeps the pointer, so the string must live until the dialog has been
        // answered, which is after this call returns.
        m_dialogs->then([text](QWidget* dialog) {
            *text = dialogText(dialog);
            clickMessageButton(dialog, QMessageBox::Ok);
        });
    }

    /// Answers the export dialog with its proposals, then types name into the file dialog
    /// and confirms; startFolder gets the folder the file dialog started in.
    void answerExport(const QString& name, QString* startFolder = nullptr) {
        m_dialogs->then([](QWidget* dialog) {
            auto* form = qobject_cast<ui::ExportDialog*>(dialog);
            ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
            EXPECT_TRUE(form->activeList->isChecked());
            EXPECT_TRUE(form->formatButton(report::ExportFormat::Csv)->isChecked());
            // Accepting the form brings up the file dialog, which the second answer is queued for.
            form->okButton->click();
        });
        // Captures by value: name is a reference, and the string behind it may be gone when the
        // dialog opens.
        m_dialogs->then([=](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
            // absolutePath() gives no slash at the end, while programDirectory() has one, and the
            // two are compared.
            if (startFolder != nullptr) *startFolder = files->directory().absolutePath() + u'/';
            // fileNameEdit is the object name in Qt's own file dialog; a native dialog has no such
            // child to find.
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            // The button is found by its role, so neither its label nor the language matters.
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
            }
        });
    }

    // Three columns to a slot: the code is at (slot - 1) * 3 + 1 and the note one further. Slot 2
    // has its code in column 4 and its note in column 5.
    QString code(ui::TTelDoc* document, int row, int slot) {
        return document->DataSource1->index(row, (slot - 1) * 3 + 1).data().toString();
    }
};

TEST_F(SurveyMenuTest, SitsBetweenWindowsAndHelpWithItsEntries) {
    QStringList titles;
    for (QAction* entry : parts().MainMenu1->actions()) titles << entry->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&Файл"), QStringLiteral("&Окна"),
                                   QStringLiteral("Оп&рос"), QStringLiteral("&Помощь")}));

    QMenu* survey = parts().MainMenu1->actions().at(2)->menu();
    ASSERT_NE(survey, nullptr);
    QStringList entries;
    for (QAction* entry : survey->actions()) {
        // Separators stand as "-" so that the grouping of the entries is compared along with their
        // texts.
        entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        if (!entry->isSeparator()) {
            EXPECT_FALSE(entry->statusTip().isEmpty()) << entry->text().toStdString();
        }
    }
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("Итоги…"), QStringLiteral("Экспорт…"),
                           QStringLiteral("Перезвонить"), QStringLiteral("Перезвонить по опросу"),
                           QStringLiteral("-"), QStringLiteral("Равновероятный выбор номеров"),
                           QStringLiteral("Выборка опроса…"), QStringLiteral("Не звонить…"),
                           QStringLiteral("-"), QStringLiteral("Командная работа…")}));
    EXPECT_TRUE(parts().actUniformSampling->isCheckable());
    EXPECT_FALSE(parts().actUniformSampling->isChecked());
    EXPECT_TRUE(parts().actResults->isEnabled());
}

TEST_F(SurveyMenuTest, CallBackListsTheCodeThreeNumbersInTableOrder) {
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("12"));
    const std::vector<std::pair<int, int>> marked{{0, 2}, {1, 1}, {1, 5}, {2, 3}};
    QStringList expected;
    // Marked out of order; the call-back list follows the table, not the marking.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it)
        setCode(list, it->first, it->second, 3);
    for (const auto& [row, slot] : marked) expected << number(list, row, slot);
    // Codes other than 3 lie among the marked numbers and must be passed over.
    setCode(list, 0, 1, 1);
    setCode(list, 1, 2, 99);
    // The source list is made clean first, so the modified state and the enabled Save seen below
    // come from the new list.
    list->SetModified(false);

    parts().actCallBack->trigger();
    ASSERT_EQ(m_main->documents().size(), 2);
    ui::TTelDoc* callBack = m_main->activeDocument();
    ASSERT_NE(callBack, list);
    EXPECT_EQ(callBack->windowTitle(), QStringLiteral("Безымянный"));
    EXPECT_TRUE(callBack->document().modified());
    EXPECT_TRUE(parts().actSave->isEnabled());
    EXPECT_TRUE(parts().actPrint->isEnabled());
    EXPECT_EQ(callBack->document().station(), 44);
    // Four numbers fit one row of five slots; the fifth place stays empty and is appended to
    // expected as an empty string.
    ASSERT_EQ(callBack->DataSource1->rowCount(), 1);
    QStringList numbers;
    for (int slot = 1; slot <= 5; ++slot) {
        numbers << number(callBack, 0, slot);
        EXPECT_EQ(code(callBack, 0, slot), QStringLiteral(""));
    }
    expected << QStringLiteral("");
    EXPECT_EQ(numbers, expected);
}

TEST_F(SurveyMenuTest, TheCallBackListKeepsEachNumbersNoteAndNamesItsParent) {
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("10"));
    setCode(list, 0, 2, 3);
    setCode(list, 1, 4, 3);
    setCode(list, 1, 5, 1);
    auto* model = list->DataSource1;
    // Column 5 is the note of slot 2, column 14 that of slot 5. The second belongs to a number
    // with code 1 and must not come over.
    ASSERT_TRUE(model->setData(model->index(0, 5), QStringLiteral("после 18")));
    ASSERT_TRUE(model->setData(model->index(1, 14), QStringLiteral("опрошен")));
    const QString evening = number(list, 0, 2);
    const QString quiet = number(list, 1, 4);

    parts().actCallBack->trigger();
    ui::TTelDoc* callBack = m_main->activeDocument();
    ASSERT_NE(callBack, list);
    // The link goes one way: the new list has its own id and the source's as its parent, while the
    // source, made by New, has none.
    EXPECT_EQ(callBack->document().parentId(), list->document().listId());
    EXPECT_NE(callBack->document().listId(), list->document().listId());
    EXPECT_EQ(list->document().parentId(), std::nullopt);
    // The numbers close up in the new list: row 0 slot 2 becomes slot 1, and row 1 slot 4 becomes
    // slot 2. The first brings its note along; the second had none, so its empty note shows that
    // it did not get a neighbour's.
    EXPECT_EQ(number(callBack, 0, 1), evening);
    EXPECT_EQ(callBack->DataSource1->index(0, 2).data().toString(), QStringLiteral("после 18"));
    EXPECT_EQ(number(callBack, 0, 2), quiet);
    EXPECT_EQ(callBack->DataSource1->index(0, 5).data().toString(), QString());
    EXPECT_EQ(code(callBack, 0, 1), QString());
    // Nothing is worked in the new list yet: no attempts.
    EXPECT_EQ(callBack->ClientDataSet1.attempt(0, 1), std::nullopt);
}

TEST_F(SurveyMenuTest, ResultsOpenOneWindowOnTheActiveListAsItsWindowHoldsIt) {
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("10"));
    // Code 1 counts as a complete and code 2 as a refusal, which stays in the denominator.
    setCode(list, 0, 1, 1);
    setCode(list, 0, 2, 2);

    parts().actResults->trigger();
    auto* results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    // RR1 = I / (I + R + UH + UO): one complete among the ten numbers of the list.
    EXPECT_EQ(results->rateText(ui::ResultsWindow::Pane::ActiveList, 0), QStringLiteral("10,0 %"));

    // A second trigger finds the window already there and counts before it returns, so no wait is
    // needed: 2 of 10 is 20,0 %.
    setCode(list, 0, 3, 1);
    parts().actResults->trigger();
    EXPECT_EQ(m_main->findChildren<ui::ResultsWindow*>().size(), 1);
    EXPECT_EQ(results->rateText(ui::ResultsWindow::Pane::ActiveList, 0), QStringLiteral("20,0 %"));
}

// The results window never shows stale figures of the list in front: a code changed in the
// grid is counted shortly after, a burst of changes once, and another list brought to the
// front is counted in its turn. A cell being typed in is left to the user.
TEST_F(SurveyMenuTest, TheResultsFollowTheActiveListAsItIsEdited) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("15"));
    setCode(first, 0, 1, 1);
    parts().actResults->trigger();
    auto* results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    constexpr auto kPane = ui::ResultsWindow::Pane::ActiveList;
    // One complete in 15 numbers: 1 / 15 = 6,7 %. With the four more below it is 5 / 15 = 33,3 %.
    EXPECT_EQ(results->rateText(kPane, 0), QStringLiteral("6,7 %"));

    QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
    for (int slot = 2; slot <= 5; ++slot) setCode(first, 0, slot, 1);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(results->rateText(kPane, 0), QStringLiteral("33,3 %"));
    // Waits three times the recount delay so that a second count, had the changes been counted
    // apart, would have come by now.
    QTest::qWait(3 * ui::ListPane::kRecountDelay);
    EXPECT_EQ(shown.count(), 1) << "four changes in a row are counted once";

    // Typing in a cell of the grid goes on while the figures are counted again.
    first->DBGridEh1->setCurrentIndex(first->DataSource1->index(2, 1));
    first->DBGridEh1->edit(first->DBGridEh1->currentIndex());
    // QPointer turns null if the editor is destroyed, so the check after the recount can tell; a
    // plain pointer would dangle.
    QPointer<QLineEdit> editor = first->DBGridEh1->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->insert(QStringLiteral("7"));
    shown.clear();
    // A refusal in another row: handled goes from 5 to 6, interviewed stays at 5.
    setCode(first, 1, 2, 2);
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(results->totalsText(kPane),
              QStringLiteral("Номеров: 15    обработано: 6    опрошено: 5"));
    ASSERT_NE(editor, nullptr) << "the recount leaves the open cell editor alone";
    EXPECT_EQ(editor->text(), QStringLiteral("7"));

    shown.clear();
    newList(QStringLiteral("45"), QStringLiteral("20"));
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(results->totalsText(kPane),
              QStringLiteral("Номеров: 20    обработано: 0    опрошено: 0"));
    shown.clear();
    m_main->findChild<QMdiArea*>()->setActiveSubWindow(first->subWindow());
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(results->rateText(kPane, 0), QStringLiteral("33,3 %"));

    // Out of sight, behind the folder's tab, the list is counted when its tab is next shown.
    auto* tabs = results->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    shown.clear();
    setCode(first, 1, 1, 1);
    QTest::qWait(3 * ui::ListPane::kRecountDelay);
    EXPECT_EQ(shown.count(), 0);
    tabs->setCurrentIndex(0);
    // The count comes with the showing of the tab, with no wait: the sixth complete makes 6 / 15 =
    // 40,0 %.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(results->rateText(kPane, 0), QStringLiteral("40,0 %"));
}

TEST_F(SurveyMenuTest, CallBackWithNothingToCallSaysSoAndOpensNothing) {
    QString text;
    answerMessage(&text);
    parts().actCallBack->trigger();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(m_main->documents().isEmpty());

    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("10"));
    setCode(list, 0, 1, 2);
    answerMessage(&text);
    parts().actCallBack->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("В списке нет номеров с кодом 3.")))
        << text.toStdString();
    EXPECT_EQ(m_main->documents().size(), 1);
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// The round a supervisor measures: a list of five, the call-back list of its three
// no-answers worked and saved beside it. The folder is five numbers with eight attempts, and
// nothing is left to call back.
TEST_F(SurveyMenuTest, AFolderWithACallBackListCountsEachNumberOnce) {
    const QString folder = programDirectory() + QStringLiteral("polls/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    // Three no-answers, a complete and a refusal: the three go into the call-back list, in slots 1
    // to 3.
    const std::vector<int> firstCodes{3, 3, 3, 1, 2};
    for (int slot = 1; slot <= 5; ++slot) setCode(first, 0, slot, firstCodes[slot - 1]);
    // With a file name set, saving asks nothing, so no file dialog is queued.
    first->SetFileName(folder + QStringLiteral("a.tel"));
    m_main->actSaveExecute();

    parts().actCallBack->trigger();
    ui::TTelDoc* callBack = m_main->activeDocument();
    ASSERT_NE(callBack, first);
    ASSERT_EQ(callBack->DataSource1->rowCount(), 1);
    const std::vector<int> callBackCodes{1, 1, 2};
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(number(callBack, 0, slot), number(first, 0, slot));
        setCode(callBack, 0, slot, callBackCodes[slot - 1]);
    }
    callBack->SetFileName(folder + QStringLiteral("a-callback.tel"));
    m_main->actSaveExecute();
    ASSERT_FALSE(callBack->document().modified());

    parts().actResults->trigger();
    auto* results = m_main->findChild<ui::ResultsWindow*>();
    ASSERT_NE(results, nullptr);
    // The folder's figures are awaited after showFolder returns, so the spy has to be there first.
    QSignalSpy shown(results, &ui::ResultsWindow::summaryShown);
    results->showFolder(folder);
    ASSERT_TRUE(shown.wait(10000));
    // For the three numbers called back, the second list's code stands in place of the 3:
    // completes are slots 1, 2 and 4, refusals slots 3 and 5. Attempts add up over the lists, 5 +
    // 3 = 8, and the rate is 3 / 5 = 60,0 %.
    EXPECT_EQ(results->totalsText(ui::ResultsWindow::Pane::Folder),
              QStringLiteral("Номеров: 5    обработано: 5    опрошено: 3    попыток: 8"));
    EXPECT_EQ(results->rateText(ui::ResultsWindow::Pane::Folder, 0), QStringLiteral("60,0 %"));
    // The call-back list's own figures stay those of its places.
    EXPECT_EQ(results->rateText(ui::ResultsWindow::Pane::ActiveList, 0), QStringLiteral("66,7 %"));
    results->close();

    parts().mdiArea->setActiveSubWindow(first->subWindow());
    ASSERT_EQ(m_main->activeDocument(), first);
    QString text;
    answerMessage(&text);
    // The codes 3 still stand in the first list, but its numbers have 1, 1 and 2 in the other one,
    // so nothing is left and no third document opens.
    parts().actCallBack->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("у всех уже есть итог"))) << text.toStdString();
    EXPECT_EQ(m_main->documents().size(), 2);
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// Save As keeps the list's identity: its two files in the folder are one list, and the one
// saved later counts.
TEST_F(SurveyMenuTest, AListSavedAgainUnderAnotherNameCountsOnce) {
    const QString folder = programDirectory() + QStringLiteral("polls/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(list, 0, 1, 3);
    setCode(list, 0, 2, 1);
    list->SetFileName(folder + QStringLiteral("a.tel"));
    m_main->actSaveExecute();
    // Coded between the two saves, so a.tel holds two codes and b.tel three.
    setCode(list, 0, 3, 2);
    m_dialogs->then([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(folder + QStringLiteral("b.tel"));
        auto* buttons = files->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
        }
    });
    m_main->actSaveAsExecute();
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("b.tel")));
    // With the list's window closed the figures can come from the files alone. The results window
    // below is built without the main window.
    list->subWindow()->close();

    ui::ResultsWindow results(nullptr, {});
    QSignalSpy shown(&results, &ui::ResultsWindow::summaryShown);
    results.showFolder(folder);
    ASSERT_TRUE(shown.wait(10000));
    // The figures are those of b.tel: 3 codes, 1 complete, 3 attempts. Adding a.tel in would give
    // 5 attempts.
    EXPECT_EQ(results.totalsText(ui::ResultsWindow::Pane::Folder),
              QStringLiteral("Номеров: 5    обработано: 3    опрошено: 1    попыток: 3"));
    ASSERT_EQ(results.failuresView()->count(), 1);
    const QString told = results.failuresView()->item(0)->text();
    EXPECT_TRUE(told.contains(QStringLiteral("«a.tel» не учтён")) &&
                told.contains(QStringLiteral("b.tel")))
        << told.toStdString();
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// A number refused in another list of the folder, here one still open and not saved, is
// called back no more; the status bar tells how many were left out.
TEST_F(SurveyMenuTest, CallBackLeavesOutNumbersResolvedInAnotherListOfTheFolder) {
    const QString folder = programDirectory() + QStringLiteral("polls/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    for (int slot = 1; slot <= 3; ++slot) setCode(first, 0, slot, 3);
    first->SetFileName(folder + QStringLiteral("a.tel"));
    m_main->actSaveExecute();
    parts().actCallBack->trigger();
    ui::TTelDoc* other = m_main->activeDocument();
    ASSERT_NE(other, first);
    other->SetFileName(folder + QStringLiteral("b.tel"));
    m_main->actSaveExecute();
    // Set after the save, so the refusal exists in the open window and not in b.tel. The other two
    // numbers have no code there and stay to be called.
    setCode(other, 0, 2, 2);

    parts().mdiArea->setActiveSubWindow(first->subWindow());
    parts().actCallBack->trigger();
    ui::TTelDoc* callBack = m_main->activeDocument();
    ASSERT_NE(callBack, first);
    ASSERT_NE(callBack, other);
    EXPECT_EQ(number(callBack, 0, 1), number(first, 0, 1));
    EXPECT_EQ(number(callBack, 0, 2), number(first, 0, 3));
    EXPECT_EQ(number(callBack, 0, 3), QString());
    EXPECT_EQ(parts().StatusBar1->currentMessage(),
              QStringLiteral("Не вошли номера уже с итогом в других списках папки: 1."));
}

TEST_F(SurveyMenuTest, ExportOfTheActiveListCarriesItsUnsavedChanges) {
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(list, 0, 4, 2);
    const QString tel = number(list, 0, 4);
    const QString path = m_dir.filePath(QStringLiteral("poll.csv"));

    QString startFolder;
    // The bare name lands in the folder the dialog started in, and the extension is added to it:
    // poll becomes poll.csv.
    answerExport(QStringLiteral("poll"), &startFolder);
    parts().actExport->trigger();
    EXPECT_EQ(startFolder, programDirectory());

    const QString csv = QString::fromStdString(readFile(path));
    // The fields are list name, row, slot, number, code and the code's text. Rows count from 1
    // here, so grid row 0 is written as 1.
    EXPECT_TRUE(csv.contains(QStringLiteral("Безымянный;1;4;%1;2;Отказ;").arg(tel)))
        << csv.toStdString();
    // The export takes the window's data without saving the list, so it is still marked.
    EXPECT_TRUE(list->document().modified());
}

TEST_F(SurveyMenuTest, AFolderExportTakesOpenListsAsTheirWindowsHoldThem) {
    const QString folder = programDirectory() + QStringLiteral("polls/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ui::TTelDoc* closed = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(closed, 0, 1, 1);
    closed->SetFileName(folder + QStringLiteral("a.tel"));
    m_main->actSaveExecute();
    const QString closedTel = number(closed, 0, 1);
    closed->subWindow()->close();
    ui::TTelDoc* open = newList(QStringLiteral("44"), QStringLiteral("5"));
    open->SetFileName(folder + QStringLiteral("b.tel"));
    m_main->actSaveExecute();
    // The code comes after the save, so b.tel on disk lacks it; finding it in the export shows
    // that the window's data was taken. a.tel, closed, can come from its file alone.
    setCode(open, 0, 2, 5);
    const QString openTel = number(open, 0, 2);

    m_dialogs->then([&](QWidget* dialog) {
        auto* form = qobject_cast<ui::ExportDialog*>(dialog);
        ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
        form->wholeFolder->setChecked(true);
        form->folderEdit->setText(folder);
        form->okButton->click();
    });
    m_dialogs->then([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("all"));
        auto* buttons = files->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
        }
    });
    parts().actExport->trigger();

    const QString csv =
        QString::fromStdString(readFile(programDirectory() + QStringLiteral("all.csv")));
    EXPECT_TRUE(csv.contains(QStringLiteral("a.tel;1;1;%1;1;").arg(closedTel)))
        << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("b.tel;1;2;%1;5;").arg(openTel))) << csv.toStdString();
    EXPECT_EQ(m_dialogs->pending(), 0);
}

// A folder with a sample plan exports its workbook over the sample, as the results window
// counts it: the sheet of cases ends in each case's replicate, exchange and weight. A plan
// that cannot be read is told, and the workbook is written without it.
TEST_F(SurveyMenuTest, AFolderWorkbookCarriesTheSampleOfItsPlan) {
    const QString folder = programDirectory() + QStringLiteral("sampled/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The list is written straight to disk without a window. The fields are set between append and
    // post, and the row is posted before the table is saved.
    phonelist::PhoneTable table;
    table.create();
    table.append();
    table.setValue(phonelist::telField(1), std::string("44-00-00"));
    table.setValue(phonelist::markField(1), 1);
    table.setValue(phonelist::telField(2), std::string("44-00-01"));
    table.setValue(phonelist::markField(2), 2);
    table.post();
    files::saveTelFile(ui::encodePath(folder + QStringLiteral("a.tel")), table);
    // 44-00-00 is the released first replicate's, 44-00-01 the second's.
    const std::string planPath = sample::planFilePath(ui::encodePath(folder));
    sample::savePlanFile(planPath, testing_ui::twoReplicatesOf44());

    auto exportWorkbook = [&](const QString& name) {
        m_dialogs->then([&](QWidget* dialog) {
            auto* form = qobject_cast<ui::ExportDialog*>(dialog);
            ASSERT_NE(form, nullptr) << dialogText(dialog).toStdString();
            form->wholeFolder->setChecked(true);
            form->folderEdit->setText(folder);
            form->formatButton(report::ExportFormat::Xlsx)->setChecked(true);
            form->okButton->click();
        });
        // name is captured by copy because the argument is a temporary, gone by the time the
        // trigger opens the dialog; folder lives to the end of the test, so the answer above may
        // hold it by reference.
        m_dialogs->then([name](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
            }
        });
    };
    exportWorkbook(QStringLiteral("sampled"));
    parts().actExport->trigger();
    EXPECT_EQ(m_dialogs->pending(), 0);
    std::optional<std::string> cases = zipEntry(
        readFile(programDirectory() + QStringLiteral("sampled.xlsx")), "xl/worksheets/sheet2.xml");
    ASSERT_TRUE(cases) << "the workbook has its sheet of cases";
    for (const char* text : {"Часть выборки", "Станция", "Вес", "<v>5000</v>"}) {
        EXPECT_NE(cases->find(text), std::string::npos) << text << "\n" << *cases;
    }

    {
        // The block closes the file, so the text is on disk before the export reads it.
        QFile damaged(QString::fromStdString(planPath));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("no plan");
    }
    QString told;
    exportWorkbook(QStringLiteral("unsampled"));
    // Third in the queue: the message comes after the export form and the file dialog.
    answerMessage(&told);
    parts().actExport->trigger();
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_TRUE(told.contains(QStringLiteral("Итоги записаны без выборки."))) << told.toStdString();
    cases = zipEntry(readFile(programDirectory() + QStringLiteral("unsampled.xlsx")),
                     "xl/worksheets/sheet2.xml");
    ASSERT_TRUE(cases) << "the workbook is written without the plan";
    EXPECT_EQ(cases->find("Часть выборки"), std::string::npos);
}

TEST_F(SurveyMenuTest, AFailedExportIsShownNamingTheFile) {
    newList(QStringLiteral("44"), QStringLiteral("5"));
    // The folder gone/ is not created, so the file cannot be opened for writing.
    const QString path = programDirectory() + QStringLiteral("gone/poll.csv");
    QString text;
    answerExport(path);
    answerMessage(&text);
    parts().actExport->trigger();
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
    EXPECT_EQ(m_dialogs->pending(), 0);
}

TEST_F(SurveyMenuTest, TheUniformDrawIsKeptInTheSettingsAndReachesNewLists) {
    EXPECT_EQ(m_main->generationEnvironment().sampling, phonelist::Sampling::Classic);
    parts().actUniformSampling->trigger();
    // The setting is written on the trigger, not on closing the window. Carriage returns are
    // dropped so the line is found with either line ending.
    EXPECT_TRUE(withoutCr(readFile(profilePath())).find("Sampling=Uniform\n") != std::string::npos);
    EXPECT_EQ(m_main->generationEnvironment().sampling, phonelist::Sampling::Uniform);

    startMainWindow();
    EXPECT_TRUE(parts().actUniformSampling->isChecked());
    ui::TTelDoc* list = newList(QStringLiteral("44"), QStringLiteral("100"));
    // 100 numbers at five to a row make 20 rows.
    EXPECT_EQ(list->DataSource1->rowCount(), 20);

    parts().actUniformSampling->trigger();
    EXPECT_EQ(m_main->generationEnvironment().sampling, phonelist::Sampling::Classic);
}

TEST_F(SurveyMenuTest, ARefusedWriteOfTheDrawIsShownAndTheItemGoesBack) {
    // A folder in the settings file's place: reads give the defaults, writes fail.
    closeMainWindow();
    m_main.reset();
    ASSERT_TRUE(QDir().mkpath(profilePath()));
    startMainWindow();
    QString text;
    answerMessage(&text);
    parts().actUniformSampling->trigger();
    EXPECT_FALSE(text.isEmpty());
    // The item and the sampling in use both return to the old state, so the menu does not show a
    // draw that was not kept.
    EXPECT_FALSE(parts().actUniformSampling->isChecked());
    EXPECT_EQ(m_main->generationEnvironment().sampling, phonelist::Sampling::Classic);
}

}  // namespace
}  // namespace testing_ui
