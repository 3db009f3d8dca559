/*
 * Checks what happens when a list is closed: numbers with code 99 are offered in a review dialog,
 * and the ones the user confirms go to the main window's blacklist, which is written to its file
 * on exit. A test marks numbers with setCode, queues its answer to the dialog and then closes the
 * list or the main window. The answer must come first, since closing blocks while the dialog is
 * up. Numbers needed for comparison are read before the close, because the list is gone
 * afterwards.
 */
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "TestSupport.h"
#include "ui/document/BlackListUnit.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/TelDocUnit.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

class CloseSequenceTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }
    /// Answers the review dialog: records its text, puts replacement in (unless null) and
    /// ends it with OK or Cancel.
    void answerReview(QString* offered, const char* replacement, bool ok) {
        // The callback runs after this method has returned, so it captures the pointers by value.
        // What they point to, offered above all, must live until the list has been closed.
        m_dialogs->then([=](QWidget* dialog) {
            auto* review = qobject_cast<ui::TBlackListForm*>(dialog);
            ASSERT_NE(review, nullptr) << dialogText(dialog).toStdString();
            *offered = review->Memo1->toPlainText();
            // With null the offered text stays as it is, which is how a user confirms it without
            // editing.
            if (replacement != nullptr) review->Memo1->setPlainText(QString::fromUtf8(replacement));
            (ok ? review->BitBtn1 : review->BitBtn2)->click();
        });
    }
    /// Closes the list as a saved one, so that the save question stays out of the way.
    void closeDocument(ui::TTelDoc* document) {
        // setCode may have left the list modified, so the mark is cleared here, after the codes
        // are set and right before the close.
        document->SetModified(false);
        document->subWindow()->close();
        // A deletion asked for with deleteLater waits for an event loop, and the test runs none
        // here. Forcing it makes the checks that follow see the list as gone, and the document
        // pointer must not be used after this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(CloseSequenceTest, AListWithoutCodeNinetyNineClosesWithoutAnyDialog) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    // Rows count from 0 and slots from 1. The codes 1 and 98 lie below 99, and the second one sits
    // on the last of the ten numbers, so the whole list is covered without a match.
    setCode(document, 0, 1, 1);
    setCode(document, 1, 5, 98);
    closeDocument(document);
    EXPECT_TRUE(m_main->documents().isEmpty());
    // The global pointer to the active list must be cleared too, or it would point to a deleted
    // window.
    EXPECT_EQ(ui::TelDoc, nullptr);
    EXPECT_TRUE(m_main->blacklist().text().empty());
}

TEST_F(CloseSequenceTest, NumbersMarkedNinetyNineAreOfferedInRowAndSlotOrderAndOkAddsThem) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("10"));
    // The codes are set out of order on purpose. The review must list row 0 slot 2, row 0 slot 5
    // and then row 1 slot 4, and leave out the number with code 3.
    setCode(document, 1, 4, 99);
    setCode(document, 0, 2, 99);
    setCode(document, 0, 5, 99);
    setCode(document, 1, 1, 3);
    const QString expected = number(document, 0, 2) + QStringLiteral("\n") +
                             number(document, 0, 5) + QStringLiteral("\n") +
                             number(document, 1, 4) + QStringLiteral("\n");
    QString offered;
    answerReview(&offered, nullptr, true);
    closeDocument(document);
    EXPECT_EQ(offered, expected);
    // The review separates lines with \n, while the blacklist keeps its text with \r\n, so the
    // expected text is converted before the comparison.
    EXPECT_EQ(QString::fromStdString(m_main->blacklist().text()),
              QString(expected).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    EXPECT_TRUE(m_main->documents().isEmpty());
}

struct ReviewTextCase {
    const char* name;
    const char* edited;  // the review's text as the user leaves it
    const char* added;   // what the blacklist gains
};

// The fixture already derives from GoogleTest's Test, so the parameter comes through
// WithParamInterface. TestWithParam would bring in Test a second time.
class ReviewTextTest : public CloseSequenceTest,
                       public ::testing::WithParamInterface<ReviewTextCase> {};

// What the user confirms is added line by line as it was typed, except for what no number
// holds: the spaces and tabs at a line's ends, a tab inside it and the lines left empty.
TEST_P(ReviewTextTest, OkAddsTheEditedLinesWithoutStraySpacesOrTabs) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    // One marked number is enough to bring up the review. The edited text then replaces it
    // completely, so the number itself appears in the blacklist only if the case types it.
    setCode(document, 0, 3, 99);
    QString offered;
    answerReview(&offered, GetParam().edited, true);
    closeDocument(document);
    EXPECT_EQ(m_main->blacklist().text(), GetParam().added);
    EXPECT_TRUE(m_main->documents().isEmpty());
}

// A tab inside a line becomes one space, so "44-88-52\tпроверить" is stored as "44-88-52
// проверить". The last line gets its \r\n even if the user typed no line end. A text of blanks
// alone, " \n\t\n", adds nothing, and the list still closes.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReviewTextTest,
    ::testing::Values(ReviewTextCase{"AsTheUserLeftIt", "44-12-34\n55-55-55 проверить",
                                     "44-12-34\r\n55-55-55 проверить\r\n"},
                      ReviewTextCase{"TabsAndSpacesAtTheEnds", "\t44-88-52\n  44-12-34 \t\n",
                                     "44-88-52\r\n44-12-34\r\n"},
                      ReviewTextCase{"ATabInsideALine", "44-88-52\tпроверить",
                                     "44-88-52 проверить\r\n"},
                      ReviewTextCase{"EmptyLinesDropped", "\n44-88-52\n \t \n\n55-00-01\n\n",
                                     "44-88-52\r\n55-00-01\r\n"},
                      ReviewTextCase{"NothingLeft", " \n\t\n", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BlackListFormTest, TabMovesTheFocusOnAndTypesNoTab) {
    ui::TBlackListForm review;
    review.Memo1->setPlainText(QStringLiteral("44-88-52"));
    review.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&review));
    // hasFocus() is true only in the active window, so the form is activated before the focus is
    // checked.
    review.activateWindow();
    review.Memo1->setFocus();
    QTest::keyClick(review.Memo1, Qt::Key_Tab);
    // A text box normally takes Tab as a character. Here the text must stay as it was and the
    // focus must go on to the OK button.
    EXPECT_EQ(review.Memo1->toPlainText(), QStringLiteral("44-88-52"));
    EXPECT_TRUE(review.BitBtn1->hasFocus());
    // Shift+Tab has to lead back, so the keyboard user is caught in neither direction.
    QTest::keyClick(review.BitBtn1, Qt::Key_Backtab);
    EXPECT_TRUE(review.Memo1->hasFocus());
}

TEST_F(CloseSequenceTest, CancelAddsNothing) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(document, 0, 1, 99);
    QString offered;
    answerReview(&offered, nullptr, false);
    closeDocument(document);
    // Shows that the review did come up, so the empty blacklist is the work of Cancel and not of a
    // missing dialog.
    EXPECT_FALSE(offered.isEmpty());
    EXPECT_TRUE(m_main->blacklist().text().empty());
    EXPECT_TRUE(m_main->documents().isEmpty());
}

TEST_F(CloseSequenceTest, ANumberTheBlacklistMentionsEvenInsideALongerLineIsNotOfferedAgain) {
    ui::TTelDoc* document = newList(QStringLiteral("44"), QStringLiteral("5"));
    setCode(document, 0, 1, 99);
    setCode(document, 0, 2, 99);
    // The number is buried in a longer line: 44-12-34 would be stored as "144-12-34 и ещё". A
    // search for the plain text still finds it, so only the second number is offered.
    m_main->blacklist().appendText(
        std::string("1").append(number(document, 0, 1).toStdString()).append(" и ещё\r\n"));
    const QString second = number(document, 0, 2);
    QString offered;
    answerReview(&offered, nullptr, true);
    closeDocument(document);
    EXPECT_EQ(offered, second + QStringLiteral("\n"));
}

TEST_F(CloseSequenceTest, ReviewDialogHasItsDesignedLayout) {
    ui::TBlackListForm review;
    EXPECT_EQ(review.windowTitle(), QStringLiteral("Внести телефоны в черный список"));
    EXPECT_EQ(review.size(), QSize(415, 348));
    EXPECT_EQ(review.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The background is compared with the palette's tooltip colour and not with a fixed one, so
    // the check holds under different colour schemes.
    EXPECT_EQ(review.Memo1->palette().color(QPalette::Base),
              review.palette().color(QPalette::ToolTipBase));
    // Both buttons are 75 wide. The first ends at 248 + 75 = 323, five pixels before the second,
    // which ends at 328 + 75 = 403 and leaves 12 of the dialog's 415.
    EXPECT_EQ(review.BitBtn1->geometry(), QRect(248, 8, 75, 25));
    EXPECT_EQ(review.BitBtn2->geometry(), QRect(328, 8, 75, 25));
    EXPECT_TRUE(review.BitBtn1->isDefault());
    EXPECT_FALSE(review.Memo1->isReadOnly());
}

TEST_F(CloseSequenceTest, ExitClosesEveryListInTurnThenWritesTheBlacklist) {
    ui::TTelDoc* first = newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* second = newList(QStringLiteral("45"), QStringLiteral("5"));
    ui::TTelDoc* third = newList(QStringLiteral("46"), QStringLiteral("5"));
    setCode(first, 0, 1, 99);
    setCode(third, 0, 2, 99);
    const QString firstNumber = number(first, 0, 1);
    const QString thirdNumber = number(third, 0, 2);
    // Setting codes comes first and clearing the mark second, so that no save question takes an
    // answer meant for the review.
    for (ui::TTelDoc* document : {first, second, third}) document->SetModified(false);
    // The active list closes first: the third, then the others.
    QString offeredFirst;
    QString offeredThird;
    // Answers are used in the order they are queued, so the third list's comes before the first's.
    // The second list has no code 99, brings up no review and gets no answer.
    answerReview(&offeredThird, nullptr, true);
    answerReview(&offeredFirst, nullptr, true);
    closeMainWindow();

    EXPECT_EQ(offeredThird, thirdNumber + QStringLiteral("\n"));
    EXPECT_EQ(offeredFirst, firstNumber + QStringLiteral("\n"));
    EXPECT_FALSE(m_main->isVisible());
    EXPECT_TRUE(m_main->documents().isEmpty());
    // The file holds the numbers in the order the lists were closed, the third list's before the
    // first's. It can hold both only if it is written after the last review.
    EXPECT_EQ(readFile(blackListPath()),
              (thirdNumber + QStringLiteral("\r\n") + firstNumber + QStringLiteral("\r\n"))
                  .toStdString());
}

}  // namespace
}  // namespace testing_ui
