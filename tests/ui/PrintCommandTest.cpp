/*
 * Runs the Print command against open lists and inspects what the main window's grid printer was
 * given: the row count and the two footers. The printer belongs to the main window and is used
 * again for each print, so its contents can be checked after the preview has closed. Each preview
 * needs a step queued beforehand that closes it. The last two tests cover a cancelled print and
 * calls that must print nothing.
 */
#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QProgressDialog>

#include "TestSupport.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

class PrintCommandTest : public MainWindowTest {
protected:
    /// Runs Print and closes the preview it opens; returns whether a preview opened.
    bool printAndClosePreview() {
        bool previewed = false;
        m_dialogs->then([&](QWidget* dialog) {
            // Stays false when another kind of dialog comes up or none does, so callers assert the
            // result before they look at the printer.
            previewed = qobject_cast<QPrintPreviewDialog*>(dialog) != nullptr;
            qobject_cast<QDialog*>(dialog)->reject();
        });
        parts().actPrint->trigger();
        return previewed;
    }
};

TEST_F(PrintCommandTest, PreviewsTheActiveListWithPathAndDateOnceEachTime) {
    startMainWindow();
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("12"));
    first->SetFileName(m_dir.filePath(QStringLiteral("опрос 1.tel")));
    // The second list becomes the active one, so the first is activated again below. Their sizes
    // tell them apart: 12 numbers take 3 rows, 7 take 2.
    newList(QStringLiteral("244"), QStringLiteral("7"));
    parts().mdiArea->setActiveSubWindow(first->subWindow());

    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // The second round shows that the footers are replaced: texts left over from the first would
    // make the lists longer than one entry.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(printAndClosePreview());
        EXPECT_EQ(m_main->gridPrinter().rowCount(), 3) << "the active list's 12 numbers";
        EXPECT_EQ(m_main->gridPrinter().footerLeftText(),
                  QStringList{m_dir.filePath(QStringLiteral("опрос 1.tel"))});
        ASSERT_EQ(m_main->gridPrinter().footerRightText().size(), 1);
        EXPECT_TRUE(m_main->gridPrinter().footerRightText()[0].startsWith(today));
    }
}

TEST_F(PrintCommandTest, ListNeverSavedHasAnEmptyLeftFooter) {
    startMainWindow();
    newList();
    ASSERT_TRUE(printAndClosePreview());
    // Joined, so that no footer text and a single empty one both count as empty.
    EXPECT_EQ(m_main->gridPrinter().footerLeftText().join(QString()), QString());
    EXPECT_EQ(m_main->gridPrinter().rowCount(), 20);
}

TEST_F(PrintCommandTest, AnUntouchedNewRowIsNotPrinted) {
    startMainWindow();
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    // The 10 numbers fill 2 rows; the pending row would be a third if it were printed.
    document->DataSource1->appendPendingRow();
    ASSERT_TRUE(printAndClosePreview());
    EXPECT_EQ(m_main->gridPrinter().rowCount(), 2);
}

// A long list tells its pages while the preview paints them; Cancel there leaves nothing open,
// and no preview of a part of the list is ever shown.
TEST_F(PrintCommandTest, CancellingTheProgressOfALongListClosesThePreview) {
    startMainWindow();
    // 9000 numbers make 1800 rows, long enough for the progress dialog to appear.
    newList(QStringLiteral("244"), QStringLiteral("9000"));
    QString label;
    m_dialogs->then([&](QWidget* dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        ASSERT_NE(progress, nullptr) << dialogText(dialog).toStdString();
        label = progress->labelText();
        progress->cancel();
    });
    parts().actPrint->trigger();
    EXPECT_TRUE(label.startsWith(QStringLiteral("Подготовка страниц…"))) << label.toStdString();
    // The only step was used, and no modal window is left waiting behind the cancelled progress.
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_main->gridPrinter().rowCount(), 1800);
}

// Any dialog here fails the test: the driver has no step for one.
TEST_F(PrintCommandTest, NothingHappensWhenDisabledOrWithoutAList) {
    startMainWindow();
    // Calling the slot directly passes by the action's enabled state, so the slot has to check it
    // itself. The calls below remove one obstacle at a time: first no window is open, then there
    // is one whose data set is closed.
    m_main->actPrintExecute();  // disabled at start
    parts().actPrint->setEnabled(true);
    m_main->actPrintExecute();  // no document window
    ui::TTelDoc* document = newList();
    document->ClientDataSet1.close();
    m_main->actPrintExecute();
    EXPECT_EQ(m_main->gridPrinter().rowCount(), 0);
}

}  // namespace
}  // namespace testing_ui
