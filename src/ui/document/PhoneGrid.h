#pragma once

#include <vector>

#include <QTableView>

#include "phonelist/GridColumns.h"

namespace ui {

class PhoneListDelegate;
class PhoneListModel;
class RowIndicatorHeader;
class TwoLevelHeaderView;

/// Widths for the columns that fill the available width. Up to the nominal widths every
/// column is scaled by the same factor from its nominal width, except that none grows beyond
/// its maximum nor shrinks below its readable width (minimumWidths, one per column; missing
/// ones count as a few pixels); what a held column leaves or takes goes to the others. When
/// the readable widths need more than is available, every column keeps its readable width
/// and the grid scrolls. Room beyond the nominal widths goes first to the note columns, up to
/// noteWidth each, then to the notes and the numbers in proportion to their nominal widths;
/// the result codes keep their maximum.
std::vector<int> fitColumnWidths(const std::vector<phonelist::GridColumn>& columns, int available,
                                 const std::vector<int>& minimumWidths = {}, int noteWidth = 0);

/// Height of a grid row for a font's line height: one text line plus 2 pixels, rounded to
/// whole text lines, plus the cell border.
int gridRowHeight(int lineHeight);

/// The phone list grid: two-level column titles, a row indicator, number columns that
/// cannot be edited, Tab from cell to cell, Delete or Backspace to clear a cell, and a new row
/// at the end when the cursor moves past the last one. The new row is kept once something is typed
/// into it, and dropped when the cursor leaves it or the grid loses focus while it is untouched.
/// A slot's context menu, and its shortcut, ask never to call its number again.
class PhoneGrid : public QTableView {
    Q_OBJECT
public:
    explicit PhoneGrid(QWidget* parent = nullptr);

    void setPhoneModel(PhoneListModel* model);
    PhoneListModel* phoneModel() const { return m_model; }
    TwoLevelHeaderView* titles() const { return m_titles; }
    RowIndicatorHeader* indicator() const { return m_indicator; }

    /// Hands what is typed into the open editor, if any, to the model, as leaving the cell
    /// would; the editor stays open.
    void commitCurrentEditor();

    /// Spreads the columns over the visible width, none narrower than its readable width.
    void fitColumns();

    /// The narrowest width at which a column shows its lower title and, for a number column,
    /// every number of the list without cutting them.
    int readableWidth(int column) const;
    /// The width of the widest number the list holds in the cell font, and never less than
    /// that of a number of a four-digit exchange.
    int widestNumberWidth() const { return m_widestNumber; }
    /// The width at which a note column shows a note of the longest a note may be.
    int fullNoteWidth() const;
    /// The pixels of a cell's width that its text cannot use: the margins and the grid line.
    int cellPadding() const;
    /// The pixels of a title cell's width that its text cannot use.
    int titlePadding() const;

    /// Wide enough for every column at its readable width, tall enough for a page of rows.
    QSize sizeHint() const override;

    /// The number of the slot the current cell belongs to (its number, code or note), as the
    /// table holds it; empty when the slot holds none.
    QString currentSlotNumber() const;
    /// "Больше не звонить": the slot's context menu and its shortcut, while the grid or its
    /// editor has the focus.
    QAction* neverCallAction() const { return m_neverCall; }

signals:
    /// A typed value was refused; reason tells the user why.
    void editRefused(const QString& reason);
    /// The user asked never to call the current slot's number again; the question and the
    /// list are for whoever keeps that list.
    void neverCallRequested(const QString& number);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool mayAppend() const;
    /// Measures the numbers of the rows [first, last] of the list, or of all rows when first
    /// is negative, and widens the number columns when one needs more room.
    void measureNumbers(int first = -1, int last = -1);
    /// Empties the current cell, as Delete does in a spreadsheet; false when it cannot be
    /// edited.
    bool clearCurrentCell();
    void requestNeverCall();

    PhoneListModel* m_model = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    int m_widestNumber = 0;
    PhoneListDelegate* m_delegate;
    TwoLevelHeaderView* m_titles;
    RowIndicatorHeader* m_indicator;
    QAction* m_neverCall;
};

}  // namespace ui
