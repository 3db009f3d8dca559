#include "PhoneGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include "PhoneListDelegate.h"
#include "PhoneListModel.h"
#include "RowIndicatorHeader.h"
#include "TwoLevelHeaderView.h"

namespace ui {

namespace {

constexpr int kGridHelpContext = 1;
constexpr int kCellFontPixels = 13;
constexpr int kTitleFontPixels = 11;
constexpr int kCellBorder = 3;
constexpr int kMinimumColumnWidth = 4;

// The grid's typeface is no longer found on most systems; similar faces stand in for it.
QFont gridFont(int pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    return font;
}

QColor menuColor() { return QApplication::palette("QMenu").color(QPalette::Window); }

}  // namespace

std::vector<int> fitColumnWidths(const std::vector<phonelist::GridColumn>& columns, int available) {
    const std::size_t n = columns.size();
    std::vector<int> widths(n, 0);
    std::vector<bool> capped(n, false);
    if (n == 0) return widths;
    available = std::max(available, 0);

    // Capping a column raises the factor of the others, which may cap more of them.
    double factor = 0;
    for (bool changed = true; changed;) {
        changed = false;
        int space = available;
        int nominal = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (capped[i]) {
                space -= columns[i].maxWidth;
            } else {
                nominal += columns[i].width;
            }
        }
        if (nominal <= 0) break;
        factor = std::max(0, space) / static_cast<double>(nominal);
        for (std::size_t i = 0; i < n; ++i) {
            if (!capped[i] && columns[i].maxWidth > 0 &&
                columns[i].width * factor > columns[i].maxWidth) {
                capped[i] = true;
                changed = true;
            }
        }
    }

    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        widths[i] = capped[i] ? columns[i].maxWidth
                              : static_cast<int>(std::floor(columns[i].width * factor));
        widths[i] = std::max(widths[i], kMinimumColumnWidth);
        used += widths[i];
    }
    // The pixels lost to rounding go one by one to the columns that may grow.
    for (std::size_t i = 0; used < available; i = (i + 1) % n) {
        if (capped[i]) {
            if (std::all_of(capped.begin(), capped.end(), [](bool c) { return c; })) break;
            continue;
        }
        ++widths[i];
        ++used;
    }
    return widths;
}

int gridRowHeight(int lineHeight) {
    if (lineHeight <= 0) return kCellBorder;
    const int lines = std::max(1, static_cast<int>(std::lround((lineHeight + 2.0) / lineHeight)));
    return lines * lineHeight + kCellBorder;
}

PhoneGrid::PhoneGrid(QWidget* parent)
    : QTableView(parent),
      m_delegate(new PhoneListDelegate(this)),
      m_titles(new TwoLevelHeaderView(this)),
      m_indicator(new RowIndicatorHeader(this)) {
    setProperty("helpContext", kGridHelpContext);
    setFrameShape(QFrame::NoFrame);
    setHorizontalHeader(m_titles);
    setVerticalHeader(m_indicator);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);

    setFont(gridFont(kCellFontPixels));
    m_titles->setFont(gridFont(kTitleFontPixels));
    m_titles->setSectionResizeMode(QHeaderView::Interactive);
    m_titles->setStretchLastSection(false);
    m_indicator->setSectionResizeMode(QHeaderView::Fixed);
    m_indicator->setMinimumSectionSize(1);
    m_indicator->setDefaultSectionSize(gridRowHeight(QFontMetrics(font()).height()));

    // Cells in the window colour on a background in the menu colour; the selection looks
    // the same whether or not the grid has the focus.
    QPalette colors = palette();
    m_delegate->setCellColor(colors.color(QPalette::Base));
    colors.setColor(QPalette::Base, menuColor());
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colors.setColor(QPalette::Inactive, role, colors.color(QPalette::Active, role));
    }
    setPalette(colors);
}

void PhoneGrid::setPhoneModel(PhoneListModel* model) {
    m_model = model;
    setModel(model);
    fitColumns();
}

void PhoneGrid::fitColumns() {
    if (m_model == nullptr) return;
    const std::vector<int> widths = fitColumnWidths(phonelist::gridColumns(), viewport()->width());
    for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
        m_titles->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    }
}

bool PhoneGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) fitColumns();
    return QTableView::viewportEvent(event);
}

bool PhoneGrid::mayAppend() const {
    // While the table is being refilled the model lags behind it; nothing is appended then.
    return m_model != nullptr && m_model->table().isOpen() &&
           !m_model->table().controlsDisabled() && m_model->pendingRow() < 0;
}

QModelIndex PhoneGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // The view also asks for a first cell when it gains the focus without a current one;
    // only a move from a cell can go past the end.
    const QModelIndex current = currentIndex();
    if (current.isValid() && mayAppend()) {
        const int lastRow = m_model->rowCount() - 1;
        const bool pastLastRow = cursorAction == MoveDown && current.row() == lastRow;
        const bool pastLastCell = cursorAction == MoveNext && current.row() == lastRow &&
                                  current.column() == m_model->columnCount() - 1;
        if (pastLastRow || pastLastCell) {
            const int row = m_model->appendPendingRow();
            return m_model->index(row, pastLastRow ? current.column() : 0);
        }
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void PhoneGrid::keyPressEvent(QKeyEvent* event) {
    // An empty list has no cell to move from: Down or Tab starts its first row.
    const bool startsRow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Tab;
    if (startsRow && event->modifiers() == Qt::NoModifier && mayAppend() &&
        m_model->rowCount() == 0) {
        const int row = m_model->appendPendingRow();
        setCurrentIndex(m_model->index(row, 0));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void PhoneGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_model != nullptr) {
        const int pending = m_model->pendingRow();
        if (pending >= 0 && current.row() != pending) m_model->dropPendingRow();
    }
    m_indicator->setCurrentRow(currentIndex().row());
}

void PhoneGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // Menus and other windows take the focus only for a while; the grid's own editor is
    // part of the grid.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        return;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) return;
    if (m_model != nullptr) m_model->dropPendingRow();
}

}  // namespace ui
