#pragma once

#include <vector>

#include <QTableView>

#include "phonelist/GridColumns.h"

namespace ui {

class PhoneListDelegate;
class PhoneListModel;
class RowIndicatorHeader;
class TwoLevelHeaderView;

/// Widths for the columns that fill the available width: every column scaled by the same
/// factor from its nominal width, except that none grows beyond its maximum; what a capped
/// column leaves goes to the others.
std::vector<int> fitColumnWidths(const std::vector<phonelist::GridColumn>& columns, int available);

/// Height of a grid row for a font's line height: one text line plus 2 pixels, rounded to
/// whole text lines, plus the cell border.
int gridRowHeight(int lineHeight);

/// The phone list grid: two-level column titles, a row indicator, number columns that
/// cannot be edited, Tab from cell to cell, and a new row at the end when the cursor moves
/// past the last one. The new row is kept once something is typed into it, and dropped
/// when the cursor leaves it or the grid loses focus while it is untouched.
class PhoneGrid : public QTableView {
    Q_OBJECT
public:
    explicit PhoneGrid(QWidget* parent = nullptr);

    void setPhoneModel(PhoneListModel* model);
    PhoneListModel* phoneModel() const { return m_model; }
    TwoLevelHeaderView* titles() const { return m_titles; }
    RowIndicatorHeader* indicator() const { return m_indicator; }

    /// Spreads the columns over the visible width.
    void fitColumns();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool mayAppend() const;

    PhoneListModel* m_model = nullptr;
    PhoneListDelegate* m_delegate;
    TwoLevelHeaderView* m_titles;
    RowIndicatorHeader* m_indicator;
};

}  // namespace ui
