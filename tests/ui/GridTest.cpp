/*
 * Drives the phone list grid through real key presses, model writes and window sizes, and checks
 * the cells, the document's modified flag, the pending row and the recorded attempts that result.
 * Most tests open a list in a running main window through the GridTest fixture, which keeps the
 * grid and its model for the helpers. Model rules are checked by calling setData directly, and the
 * same rules again by typing into the cell editor. The column fitting tests need no window,
 * because they call the width function with plain numbers.
 */
#include <numeric>

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>

#include "TestSupport.h"
#include "phonelist/Clock.h"
#include "settings/ProfileFile.h"
#include "ui/document/PhoneGrid.h"
#include "ui/document/PhoneListModel.h"
#include "ui/document/RowIndicatorHeader.h"
#include "ui/document/TelDocUnit.h"
#include "ui/document/TwoLevelHeaderView.h"
#include "ui/main/TelUnit.h"

namespace testing_ui {
namespace {

// Five slots of three columns each: number, code and note. Code throughout relies on this layout,
// using column % 3 for the kind of column and column / 3 + 1 for the slot.
constexpr int kColumns = 15;

// Slots count from 1 but columns from 0, so slot 3 has its number in column 6, its code in column
// 7 and its note in column 8.
int numberColumn(int slot) { return (slot - 1) * 3; }
int codeColumn(int slot) { return (slot - 1) * 3 + 1; }
int noteColumn(int slot) { return (slot - 1) * 3 + 2; }

// The model tester reports through the message log; every report is a failure here.
QStringList g_modelTestReports;

// Messages outside the model tester's category are swallowed while this handler is installed,
// since nothing is passed on to the previous one. The category pointer may be null, hence the
// empty fallback.
void collectModelTestReports(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (QByteArray(context.category ? context.category : "").startsWith("qt.modeltest")) {
        g_modelTestReports << text;
    }
}

// The grid and model pointers stay null until list() runs. A test that opens its document another
// way has to set both itself before it uses cell(), openEditor() or focusCell().
class GridTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        startMainWindow();
    }
    // The count is of phone numbers, not rows. Five go into a row, so list(5) gives one row,
    // list(10) two and list(23) five, the last one partly filled.
    ui::TTelDoc* list(int count) {
        ui::TTelDoc* document = newList(QStringLiteral("44"), QString::number(count));
        grid = document->DBGridEh1;
        model = document->DataSource1;
        return document;
    }
    QModelIndex cell(int row, int column) { return model->index(row, column); }
    /// Types into whatever has the focus, as the keyboard would.
    void typeText(const char* text) {
        // The focus is looked up again for every character because the first key goes to the grid
        // and opens an editor, which then takes the focus and must receive the rest. A failed
        // assertion here leaves only this helper, so callers still check openEditor() themselves.
        for (const char* c = text; *c != '\0'; ++c) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, *c);
        }
    }
    /// The cell editor the grid has open, or nullptr.
    QLineEdit* openEditor() {
        // A closed editor can stay a child of the viewport until its deferred deletion runs, so
        // only a visible one counts as open.
        for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible()) return editor;
        }
        return nullptr;
    }
    void focusCell(int row, int column) {
        grid->setFocus();
        grid->setCurrentIndex(cell(row, column));
    }

    ui::PhoneGrid* grid = nullptr;
    ui::PhoneListModel* model = nullptr;
};

TEST_F(GridTest, ModelKeepsItsContractThroughEditsAndNewRows) {
    ui::TTelDoc* document = list(23);
    // The list of reports is global and would otherwise carry over from an earlier run in the same
    // process.
    g_modelTestReports.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelTestReports);
    {
        // The inner scope destroys the tester before the previous handler comes back, so whatever
        // it reports during its lifetime is collected. In Warning mode it logs a violation instead
        // of aborting the process.
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        setCode(document, 0, 1, 99);
        EXPECT_TRUE(model->setData(cell(2, noteColumn(3)), QStringLiteral("занято")));
        model->appendPendingRow();
        // The 23 numbers fill rows 0 to 4, so the row just appended is row 5. Writing a code into
        // it covers the change from a pending row to a real one, and the next append and drop
        // cover a row that is never filled.
        EXPECT_TRUE(model->setData(cell(5, codeColumn(2)), QStringLiteral("4")));
        model->appendPendingRow();
        model->dropPendingRow();
        document->ClientDataSet1.first();
        document->ClientDataSet1.insert();
        document->ClientDataSet1.cancel();
        // Closing and recreating the data set takes all the rows away beneath the model, the
        // largest change the tester watches here.
        document->ClientDataSet1.close();
        document->ClientDataSet1.create();
    }
    // Restored before the expectation, so that messages logged from here on no longer land in the
    // collected reports.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_modelTestReports.isEmpty())
        << g_modelTestReports.join(QStringLiteral("\n")).toStdString();
}

TEST_F(GridTest, ColumnsCarryTheTwoLevelTitlesAndFiveSeparateHeadings) {
    list(5);
    QStringList titles;
    for (int column = 0; column < kColumns; ++column) {
        const auto title = [&](ui::HeaderRole role) {
            return model->headerData(column, Qt::Horizontal, static_cast<int>(role)).toString();
        };
        titles << title(ui::HeaderRole::UpperTitle) + QStringLiteral("|") +
                      title(ui::HeaderRole::LowerTitle);
    }
    QStringList expected;
    for (int slot = 1; slot <= 5; ++slot) {
        // Slots 1, 3 and 5 end in a space and slots 2 and 4 do not, so no two neighbouring slots
        // have equal upper titles. Trimming the space would break this expectation.
        const QString upper =
            slot % 2 == 1 ? QStringLiteral("Телефон ") : QStringLiteral("Телефон");
        expected << upper + QStringLiteral("|Номер") << upper + QStringLiteral("|Код рез.")
                 << upper + QStringLiteral("|Примеч.");
    }
    EXPECT_EQ(titles, expected);

    ui::TwoLevelHeaderView* header = grid->titles();
    const std::vector<std::pair<int, int>> spans = header->upperSpans();
    // Each pair is a first column and a number of columns, so {3, 3} is the heading above columns
    // 3, 4 and 5.
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}, {6, 3}, {9, 3}, {12, 3}}));
    EXPECT_EQ(header->upperTitle(4), QStringLiteral("Телефон"));
    EXPECT_EQ(header->lowerTitle(4), QStringLiteral("Код рез."));
    // Both title lines take the font height plus 6 pixels, whatever font the platform supplies.
    EXPECT_EQ(header->sizeHint().height(), 2 * (header->fontMetrics().height() + 6));
}

// The header is a view like any other: over a model that knows nothing of two levels every
// section shows its display text below an empty upper cell of its own.
TEST(TwoLevelHeaderViewTest, AModelWithoutTitleRolesGivesEachSectionItsOwnCells) {
    QStandardItemModel plain(0, 3);
    // The middle label contains the character that the test above uses to join two titles. It has
    // to come back whole as a lower title rather than being split into two levels.
    plain.setHorizontalHeaderLabels(
        {QStringLiteral("a"), QStringLiteral("b|c"), QStringLiteral("d")});
    ui::TwoLevelHeaderView header;
    header.setModel(&plain);
    EXPECT_EQ(header.lowerTitle(1), QStringLiteral("b|c"));
    EXPECT_EQ(header.upperTitle(1), QStringLiteral(""));
    EXPECT_EQ(header.upperSpans(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 1}}));
}

TEST_F(GridTest, NumberColumnsAreCentredAndCannotBeEdited) {
    list(5);
    const QString before = number(ui::TelDoc, 0, 2);
    for (int slot = 1; slot <= 5; ++slot) {
        const QModelIndex index = cell(0, numberColumn(slot));
        EXPECT_FALSE(index.flags() & Qt::ItemIsEditable);
        EXPECT_EQ(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // The model has to refuse the write itself. The missing editable flag only keeps views
        // from offering an editor and does not stop a direct call.
        EXPECT_FALSE(model->setData(index, QStringLiteral("44-00-00")));
        EXPECT_TRUE(cell(0, codeColumn(slot)).flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(cell(0, noteColumn(slot)).flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(number(ui::TelDoc, 0, 2), before);
    focusCell(0, numberColumn(1));
    // With no editor to take the focus, both keys go to the grid, and neither may open one.
    typeText("12");
    EXPECT_EQ(openEditor(), nullptr);
}

// One text offered to a code cell that already holds 7. A refused text therefore leaves "7"
// behind, while an accepted empty text leaves the cell empty.
struct CodeCase {
    const char* text;
    bool accepted;
    const char* stored;  // what the cell reads afterwards
};

class CodeTest : public GridTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeTest, ResultCodesTakeThirtyTwoBitIntegersOrNothing) {
    list(5);
    ASSERT_TRUE(model->setData(cell(0, codeColumn(3)), QStringLiteral("7")));
    EXPECT_EQ(model->setData(cell(0, codeColumn(3)), QString::fromUtf8(GetParam().text)),
              GetParam().accepted);
    EXPECT_EQ(cell(0, codeColumn(3)).data().toString(), QString::fromUtf8(GetParam().stored));
}

// The cases sit on both sides of the limit: 2147483647 is stored and 2147483648 is refused. The
// text " 5" is refused too, although a lenient number parser would skip the leading space.
INSTANTIATE_TEST_SUITE_P(Texts, CodeTest,
                         ::testing::Values(CodeCase{"99", true, "99"}, CodeCase{"", true, ""},
                                           CodeCase{"-3", true, "-3"},
                                           CodeCase{"2147483647", true, "2147483647"},
                                           CodeCase{"-2147483648", true, "-2147483648"},
                                           CodeCase{"2147483648", false, "7"},
                                           CodeCase{"abc", false, "7"}, CodeCase{"1.5", false, "7"},
                                           CodeCase{"-", false, "7"}, CodeCase{" 5", false, "7"}));

// The first word has exactly ten letters and the second eleven. Being Cyrillic, they take two
// bytes a letter in UTF-8, so a limit counted in bytes would fail here. The longer text is refused
// whole, not cut to ten.
TEST_F(GridTest, NotesTakeAtMostTenCharacters) {
    list(5);
    EXPECT_TRUE(model->setData(cell(0, noteColumn(1)), QStringLiteral("Перезвонит")));
    EXPECT_EQ(cell(0, noteColumn(1)).data().toString(), QStringLiteral("Перезвонит"));
    EXPECT_FALSE(model->setData(cell(0, noteColumn(1)), QStringLiteral("Перезвонить")));
    EXPECT_EQ(cell(0, noteColumn(1)).data().toString(), QStringLiteral("Перезвонит"));

    QStyleOptionViewItem option;
    // The editor is created directly through the delegate, so the test owns it. Deleting it also
    // takes it out of the viewport's children, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(
        grid->itemDelegate()->createEditor(grid->viewport(), option, cell(0, noteColumn(1))));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->maxLength(), 10);
}

TEST_F(GridTest, TypingACodeIntoTheGridPostsTheRowAndMarksTheListModified) {
    ui::TTelDoc* document = list(10);
    // Clears the flag left by creating the list, so that what is seen afterwards can only come
    // from the typed code.
    document->SetModified(false);
    ASSERT_FALSE(parts().actSave->isEnabled());
    focusCell(1, codeColumn(4));
    typeText("99");
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates queue the commit that Return causes, so the cell would still show its
    // old value without this pass through the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(1, codeColumn(4)).data().toString(), QStringLiteral("99"));
    EXPECT_TRUE(document->document().modified());
    EXPECT_TRUE(parts().actSave->isEnabled());
}

TEST_F(GridTest, CommittingAnUnchangedCellLeavesTheListUnmodified) {
    ui::TTelDoc* document = list(10);
    document->SetModified(false);
    // The note is empty already. Writing the same text counts as a success but must not mark the
    // document, or merely opening and closing an editor would ask for a save.
    EXPECT_TRUE(model->setData(cell(0, noteColumn(2)), QStringLiteral("")));
    EXPECT_FALSE(document->document().modified());
}

// Ten numbers fill rows 0 and 1, so Down from row 1 creates row 2 and keeps the column. The
// pending row is only a place to type: it shows "*" in the row header, cannot be followed by a
// second one, and vanishes without touching the modified flag.
TEST_F(GridTest, MovingBelowTheLastRowStartsANewRowThatAnUntouchedLeaveDrops) {
    ui::TTelDoc* document = list(10);
    document->SetModified(false);
    focusCell(1, codeColumn(2));
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex(), cell(2, codeColumn(2)));
    EXPECT_EQ(model->pendingRow(), 2);
    EXPECT_EQ(model->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(model->rowCount(), 3) << "a second new row while the first is untouched";

    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->pendingRow(), -1);
    EXPECT_FALSE(document->document().modified());
}

TEST_F(GridTest, ANewRowIsPostedOnceSomethingIsTypedIntoIt) {
    ui::TTelDoc* document = list(10);
    document->SetModified(false);
    focusCell(1, noteColumn(5));
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(model->pendingRow(), 2);
    typeText("no");
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // After the commit the row is an ordinary one: no row is pending, the count stays at three,
    // and moving up at the end of the test no longer drops it.
    EXPECT_EQ(model->pendingRow(), -1);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(cell(2, noteColumn(5)).data().toString(), QStringLiteral("no"));
    // Such a row has no phone number, and its number cells read as empty text.
    EXPECT_EQ(cell(2, numberColumn(1)).data().toString(), QStringLiteral(""));
    EXPECT_TRUE(document->document().modified());
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(GridTest, TabMovesFromCellToCellAndPastTheLastCellIntoANewRow) {
    list(10);
    focusCell(0, numberColumn(1));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), cell(0, codeColumn(1)));
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_EQ(grid->currentIndex(), cell(0, numberColumn(1)));

    focusCell(1, noteColumn(5));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(model->rowCount(), 3);
    // Tab enters the new row at its first column, unlike Down, which stays in the column it came
    // from.
    EXPECT_EQ(grid->currentIndex(), cell(2, 0));
}

TEST_F(GridTest, ANewRowLeftUntouchedIsDroppedWhenTheGridLosesTheFocus) {
    list(10);
    focusCell(1, codeColumn(1));
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(model->rowCount(), 3);
    // A second widget in the same main window takes the focus away from the grid without any
    // movement between cells, so dropping the row cannot depend on a change of the current index.
    QLineEdit elsewhere(m_main.get());
    elsewhere.show();
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(GridTest, DownInAnEmptyListStartsItsFirstRow) {
    ui::TTelDoc* document = m_main->createDocumentWindow();
    grid = document->DBGridEh1;
    model = document->DataSource1;
    // Opens the data set with no rows, so there is no current cell to move down from. Down must
    // still produce row 0 and select its first column.
    document->ClientDataSet1.create();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->pendingRow(), 0);
    EXPECT_EQ(grid->currentIndex(), cell(0, 0));
}

TEST_F(GridTest, GeneratingIntoAFocusedWindowAddsNoEmptyRow) {
    ui::TTelDoc* document = m_main->createDocumentWindow();
    document->document().setStation(44);
    // Twelve numbers need three rows, the last holding only two. That is why the loop below looks
    // at slot 1, which is filled in every row.
    document->Generate(12);
    ASSERT_EQ(document->DataSource1->rowCount(), 3);
    EXPECT_TRUE(document->DBGridEh1->hasFocus());
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(number(document, row, 1).startsWith(QStringLiteral("44-"))) << row;
    }
    EXPECT_EQ(document->DataSource1->pendingRow(), -1);
}

TEST_F(GridTest, TheIndicatorMarksTheCurrentRowAndFollowsIt) {
    list(15);
    ui::RowIndicatorHeader* indicator = grid->indicator();
    // Cuts one row's strip out of a picture of the indicator, so that strips can be compared as
    // images without knowing how the marker is drawn.
    const auto section = [&](int row) {
        const QImage image = indicator->grab().toImage();
        return image.copy(0, indicator->sectionViewportPosition(row), indicator->width(),
                          indicator->sectionSize(row));
    };
    focusCell(2, codeColumn(1));
    EXPECT_EQ(indicator->currentRow(), 2);
    EXPECT_NE(section(2), section(1));
    focusCell(1, codeColumn(1));
    EXPECT_EQ(indicator->currentRow(), 1);
    // Row 2 must look like row 0, which was never current. This catches a marker left behind
    // because the old row was not repainted.
    EXPECT_EQ(section(2), section(0));
    EXPECT_NE(section(1), section(0));
    EXPECT_EQ(indicator->width(), indicator->minimumWidth());
}

TEST_F(GridTest, ColumnsFillTheGridWithCodesAndNotesAtMostFiftyWide) {
    list(5);
    QCoreApplication::processEvents();
    int total = 0;
    for (int column = 0; column < kColumns; ++column) {
        total += grid->columnWidth(column);
        if (column % 3 != 0) {
            EXPECT_LE(grid->columnWidth(column), 50) << column;
        }
    }
    // The widths must add up to the viewport exactly: less would leave a gap at the right and more
    // would push columns out of sight.
    EXPECT_EQ(total, grid->viewport()->width());
    EXPECT_EQ(grid->font().pixelSize(), 12);
    EXPECT_EQ(grid->titles()->font().pixelSize(), 11);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(),
              ui::gridRowHeight(grid->fontMetrics().height()));
    EXPECT_EQ(grid->property("helpContext").toInt(), 1);
    EXPECT_TRUE(grid->tabKeyNavigation());
}

class WholeNumberTest : public GridTest, public ::testing::WithParamInterface<const char*> {
protected:
    /// Checks that every number of the list, and a four-digit exchange's in any digits, fits
    /// its column, and every lower title its own.
    void expectEveryNumberAndTitleFits(ui::TTelDoc* document) {
        const QFontMetrics cells = grid->fontMetrics();
        const QFontMetrics titles = grid->titles()->fontMetrics();
        for (int column = 0; column < kColumns; ++column) {
            const int width = grid->columnWidth(column);
            const QString title = grid->titles()->lowerTitle(column);
            // The padding is taken off first because the text does not get the full column width.
            EXPECT_LE(titles.horizontalAdvance(title), width - grid->titlePadding()) << column;
            if (column % 3 != 0) continue;
            QStringList numbers;
            for (int row = 0; row < model->rowCount(); ++row) {
                numbers << number(document, row, column / 3 + 1);
            }
            // Every digit in every place of the list's numbers and of a four-digit exchange's.
            numbers << QStringLiteral("0000-00-00") << numbers.front();
            for (const QString& shown : numbers) {
                // Digits may differ in width in a proportional font, so each number is measured
                // with all its digits replaced by 0, then by 1, up to 9. For example, "44-12-34"
                // is measured as "00-00-00" through "99-99-99", with the hyphens left in place.
                // The result then does not depend on which numbers were drawn.
                for (char digit = '0'; digit <= '9'; ++digit) {
                    QString text = shown;
                    for (QChar& c : text) {
                        if (c.isDigit()) c = QLatin1Char(digit);
                    }
                    EXPECT_LE(cells.horizontalAdvance(text), width - grid->cellPadding())
                        << column << " " << text.toStdString();
                }
            }
        }
    }
};

TEST_P(WholeNumberTest, AtTheRestoredSizeEveryNumberAndLowerTitleFitsItsColumn) {
    ui::TTelDoc* document = newList(QString::fromLatin1(GetParam()), QStringLiteral("5"));
    grid = document->DBGridEh1;
    model = document->DataSource1;
    document->subWindow()->showNormal();
    // The window must leave its maximized state before it is given a size. The assertion after it
    // confirms that the size was taken, since the fit is meant to be judged at exactly these
    // dimensions.
    document->subWindow()->setGeometry(243, 147, 544, 375);
    QCoreApplication::processEvents();
    ASSERT_EQ(document->subWindow()->size(), QSize(544, 375));
    ASSERT_TRUE(number(document, 0, 1).startsWith(QString::fromLatin1(GetParam()) + u'-'));
    expectEveryNumberAndTitleFits(document);
}

// A cascaded window takes the size its columns ask for, which is the size of its numbers.
TEST_P(WholeNumberTest, AfterACascadeEveryNumberFitsItsColumn) {
    m_main->resize(1280, 800);
    // Gives the cascade a second window with a shorter exchange, so the window under test must be
    // sized by its own numbers rather than by its neighbour's.
    newList(QStringLiteral("44"), QStringLiteral("5"));
    ui::TTelDoc* document = newList(QString::fromLatin1(GetParam()), QStringLiteral("5"));
    grid = document->DBGridEh1;
    model = document->DataSource1;
    parts().N11->trigger();
    QCoreApplication::processEvents();
    ASSERT_FALSE(document->subWindow()->isMaximized());
    expectEveryNumberAndTitleFits(document);
}

// The exchanges have two, four and five digits, so the longest numbers here, such as 12345-00-00,
// are wider than the fixed four-digit sample in the check.
INSTANTIATE_TEST_SUITE_P(Exchanges, WholeNumberTest, ::testing::Values("44", "2441", "12345"));

TEST_F(GridTest, AWideWindowGivesItsRoomToTheNotesFirst) {
    m_main->resize(1500, 700);
    list(5);
    QCoreApplication::processEvents();
    // The nominal widths are 100, 50 and 50, which makes 200 a slot and 1000 in all. Bringing five
    // notes from 50 to their full width takes the second term. Only beyond that sum do numbers and
    // notes grow together, which the strict comparisons below depend on.
    ASSERT_GT(grid->viewport()->width(), 1000 + 5 * (grid->fullNoteWidth() - 50))
        << "room for full notes and more";
    int total = 0;
    for (int column = 0; column < kColumns; ++column) {
        total += grid->columnWidth(column);
        const int width = grid->columnWidth(column);
        switch (column % 3) {
            case 0:
                EXPECT_GT(width, 100) << column;
                break;
            case 1:
                EXPECT_EQ(width, 50) << column;
                break;
            default:
                EXPECT_GT(width, grid->fullNoteWidth()) << column;
        }
    }
    EXPECT_EQ(total, grid->viewport()->width());
    const QFontMetrics cells = grid->fontMetrics();
    EXPECT_LE(cells.horizontalAdvance(QStringLiteral("Перезвонит")),
              grid->columnWidth(noteColumn(1)) - grid->cellPadding());
}

// A cell's text and whether it is too long for the column at the restored window size. A tip is
// expected only for a cut text.
struct TipCase {
    int column;
    const char* text;
    bool tip;
};

class CutTextTest : public GridTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(CutTextTest, ACutCellShowsItsWholeTextAsATip) {
    ui::TTelDoc* document = list(5);
    document->subWindow()->showNormal();
    document->subWindow()->setGeometry(243, 147, 544, 375);
    QCoreApplication::processEvents();
    const QModelIndex index = cell(0, GetParam().column);
    ASSERT_TRUE(model->setData(index, QString::fromUtf8(GetParam().text)));
    // The tip text is global to the application, so a leftover from elsewhere could pass for the
    // result of this event.
    QToolTip::hideText();
    const QPoint at = grid->visualRect(index).center();
    // The event is sent straight to the viewport, so the test does not wait for the hover delay or
    // depend on where the real pointer is.
    QHelpEvent event(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_EQ(QToolTip::text(), GetParam().tip ? QString::fromUtf8(GetParam().text) : QString());
    QToolTip::hideText();
}

INSTANTIATE_TEST_SUITE_P(Cells, CutTextTest,
                         ::testing::Values(TipCase{noteColumn(1), "Перезвонит", true},
                                           TipCase{noteColumn(2), "да", false},
                                           TipCase{codeColumn(3), "-2147483648", true},
                                           TipCase{codeColumn(4), "99", false}));

TEST_F(GridTest, TheCellBeingEditedIsAsWhiteAsTheOthers) {
    list(5);
    focusCell(0, noteColumn(2));
    typeText("a");
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    const QColor cellColor = QApplication::palette().color(QPalette::Base);
    // If the grid's own background matched the application's, the pixel comparison below would
    // succeed even for an editor that inherited the grid's colour.
    ASSERT_NE(grid->palette().color(QPalette::Base), cellColor) << "the grid's own background";
    const QImage image = editor->grab().toImage();
    // The sample is taken near the right edge, clear of the single letter typed at the left.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2), cellColor);
}

class TypedCodeTest : public GridTest, public ::testing::WithParamInterface<const char*> {};

// Every key typed reaches the cell: what is not a 32-bit integer is refused whole, with the
// reason, and the cell keeps its code. A key dropped on the way would store another code.
TEST_P(TypedCodeTest, ACodeThatIsNoThirtyTwoBitIntegerIsRefusedWithAnExplanation) {
    list(5);
    ASSERT_TRUE(model->setData(cell(0, codeColumn(2)), QStringLiteral("7")));
    focusCell(0, codeColumn(2));
    typeText(GetParam());
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString::fromLatin1(GetParam()));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(0, codeColumn(2)).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(
        parts().StatusBar1->currentMessage(),
        QStringLiteral("Код результата должен быть целым числом от -2147483648 до 2147483647"));
}

// Several of these would turn into valid codes if a key were lost: "1.5" without its point is 15,
// and "-21474836489" without its last digit is -2147483648, the lowest code allowed.
INSTANTIATE_TEST_SUITE_P(Texts, TypedCodeTest,
                         ::testing::Values("2147483648", "1.5", "1,5", "abc", "-", "1 5",
                                           "-21474836489", "99999999999999"));

TEST_F(GridTest, DeleteAndBackspaceEmptyACellAsInASpreadsheet) {
    ui::TTelDoc* document = list(10);
    ASSERT_TRUE(model->setData(cell(0, codeColumn(2)), QStringLiteral("99")));
    ASSERT_TRUE(model->setData(cell(1, noteColumn(4)), QStringLiteral("перезвон")));
    document->SetModified(false);
    const QString numberBefore = number(document, 0, 1);

    focusCell(0, codeColumn(2));
    // The key goes to the grid while no editor is open, so it empties the whole cell at once. The
    // later Backspace goes to an open editor and removes only the "c" of "abc".
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(cell(0, codeColumn(2)).data().toString(), QString());
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_TRUE(document->document().modified());

    focusCell(1, noteColumn(4));
    QTest::keyClick(grid, Qt::Key_Backspace);
    EXPECT_EQ(cell(1, noteColumn(4)).data().toString(), QString());
    EXPECT_EQ(openEditor(), nullptr) << "Backspace empties the cell without opening the editor";

    // The numbers stay as they were drawn.
    focusCell(0, numberColumn(1));
    QTest::keyClick(grid, Qt::Key_Delete);
    QTest::keyClick(grid, Qt::Key_Backspace);
    EXPECT_EQ(number(document, 0, 1), numberBefore);

    // Inside the editor Backspace takes one character, as in any text box.
    focusCell(1, noteColumn(1));
    typeText("abc");
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(1, noteColumn(1)).data().toString(), QStringLiteral("ab"));
}

// A clock stopped at a summer evening in Moscow.
class StoppedClock : public phonelist::Clock {
public:
    phonelist::Moment now() const override { return moment; }
    // Public so that a test can move the time on while the document goes on using the same clock.
    phonelist::Moment moment{1'719'853'200'000, 180};
};

TEST_F(GridTest, ACodeTypedIntoTheGridIsAnAttemptOfTheInterviewerNow) {
    // The name stored with an attempt is expected to be the one in the profile, so it is written
    // before the list is opened and the code typed.
    m_main->iniFile().writeString("Team", "Interviewer", "Мария Иванова");
    ui::TTelDoc* document = list(10);
    StoppedClock clock;
    document->setAttemptClock(clock);
    const phonelist::Attempt first{1'719'853'200'000, 180, "Мария Иванова"};

    focusCell(1, codeColumn(3));
    typeText("2");
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(document->ClientDataSet1.attempt(1, 3), first);
    // Attempts are kept by row and slot: the code in slot 3 must leave slot 2 of the same row
    // without one.
    EXPECT_EQ(document->ClientDataSet1.attempt(1, 2), std::nullopt);

    // The note belongs to the attempt; a changed code is a new one.
    clock.moment = {1'719'856'800'000, 240};
    ASSERT_TRUE(model->setData(cell(1, noteColumn(3)), QStringLiteral("после 18")));
    EXPECT_EQ(document->ClientDataSet1.attempt(1, 3), first);
    ASSERT_TRUE(model->setData(cell(1, codeColumn(3)), QStringLiteral("1")));
    EXPECT_EQ(document->ClientDataSet1.attempt(1, 3),
              (phonelist::Attempt{1'719'856'800'000, 240, "Мария Иванова"}));

    // A code taken back out leaves no attempt.
    focusCell(1, codeColumn(3));
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(document->ClientDataSet1.attempt(1, 3), std::nullopt);
    // Removing the code removes the attempt but not the note beside it.
    EXPECT_EQ(cell(1, noteColumn(3)).data().toString(), QStringLiteral("после 18"));
}

// Widths are given for one slot and expected to repeat across all five. An empty minimum means no
// readable widths are passed, and a note width of 0 means notes have no full width to reach before
// the numbers grow.
struct FitCase {
    int available;
    std::vector<int> slotWidths;  // number, code, note of every slot
    std::vector<int> slotMinimum = {};
    int noteWidth = 0;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ColumnsScaleTogetherButStopAtTheirMaximumAndReadableWidthAndNotesGrowFirst) {
    std::vector<int> minimum;
    // The loop does not run at all when the case has no minimum, which leaves the vector empty
    // instead of filling it with zeros.
    for (int column = 0; column < kColumns && !GetParam().slotMinimum.empty(); ++column) {
        minimum.push_back(GetParam().slotMinimum[static_cast<std::size_t>(column % 3)]);
    }
    const std::vector<int> widths = ui::fitColumnWidths(
        phonelist::gridColumns(), GetParam().available, minimum, GetParam().noteWidth);
    ASSERT_EQ(widths.size(), 15u);
    for (int column = 0; column < kColumns; ++column) {
        EXPECT_EQ(widths[static_cast<std::size_t>(column)],
                  GetParam().slotWidths[static_cast<std::size_t>(column % 3)])
            << "column " << column;
    }
}

// At 700 a slot gets 140. Plain scaling would give 70, 35 and 35, but code and note stop at 38 and
// 39, leaving 63 for the number. At 500 the minimums win although they add up to 670. At 1900 a
// slot has 380: the code keeps 50, number and note first reach 100 and 80, and the remaining 150
// is shared two to one, giving 200 and 130. In the last case a minimum of 60 does not lift the
// code above its maximum of 50.
INSTANTIATE_TEST_SUITE_P(
    Widths, FitTest,
    ::testing::Values(FitCase{1000, {100, 50, 50}}, FitCase{500, {50, 25, 25}},
                      FitCase{0, {4, 4, 4}}, FitCase{1000, {100, 50, 50}, {57, 38, 39}},
                      FitCase{700, {63, 38, 39}, {57, 38, 39}},
                      FitCase{500, {57, 38, 39}, {57, 38, 39}},
                      // Beyond the nominal widths the notes grow first, up to a full note,
                      // then with the numbers; the codes keep their maximum.
                      FitCase{1100, {100, 50, 70}, {}, 80}, FitCase{1150, {100, 50, 80}, {}, 80},
                      FitCase{1900, {200, 50, 130}, {}, 80}, FitCase{1750, {200, 50, 100}},
                      FitCase{1750, {200, 50, 100}, {57, 60, 39}}));
TEST(FitColumnsTest, RoundingLeavesNoGapAtTheRightEdge) {
    // One total lies just below the nominal 1000 and the rest above it, so both shrinking and
    // growing are covered. None divides evenly among the columns, so the pixels lost to rounding
    // have to be handed out again.
    for (int available : {999, 1001, 1234, 1777}) {
        const std::vector<int> widths = ui::fitColumnWidths(phonelist::gridColumns(), available);
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), available) << available;
    }
}

}  // namespace
}  // namespace testing_ui
