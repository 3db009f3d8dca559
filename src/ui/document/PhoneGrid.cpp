#include "PhoneGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <string>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QScrollBar>

#include "PhoneListDelegate.h"
#include "PhoneListModel.h"
#include "RowIndicatorHeader.h"
#include "TwoLevelHeaderView.h"
#include "phonelist/Fields.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneTable.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

constexpr int kCellFontPixels = 12;
constexpr int kTitleFontPixels = 11;
constexpr int kCellBorder = 3;
constexpr int kMinimumColumnWidth = 4;
// Each side of a cell's text; the style's own margin would cut the numbers of narrow columns.
constexpr int kCellTextMargin = 2;
constexpr int kHintRows = 12;
// The written form of a number of a four-digit exchange, with one digit in every place: the
// narrowest the number columns are made, whatever the list holds.
const char* const kNumberPattern = "0000-00-00";
// "Больше не звонить" from the keyboard.
const QKeySequence kNeverCallKey(Qt::CTRL | Qt::Key_D);
// "Назначить звонок…" from the keyboard.
const QKeySequence kAppointKey(Qt::CTRL | Qt::Key_T);
// Distinct forms of the numbers measured one by one; a list of odd texts beyond these has only
// its longest measured.
constexpr std::size_t kShapeLimit = 64;

// Numbers of one form differ only in their digits, so a form stands for all of them.
std::string shapeOf(std::string_view number) {
    std::string shape(number);
    for (char& c : shape) {
        if (c >= '0' && c <= '9') c = '0';
    }
    return shape;
}

// The distinct forms of the numbers met, and the longest of any met beyond the limit.
class NumberShapes {
public:
    void add(std::string_view number) {
        std::string shape = shapeOf(number);
        if (m_shapes.size() < kShapeLimit) {
            m_shapes.insert(std::move(shape));
        } else if (shape.size() > m_longestOther.size() && !m_shapes.count(shape)) {
            m_longestOther = std::move(shape);
        }
    }
    // The width of the widest number of these forms.
    int widest(const QFontMetricsF& metrics) const {
        qreal widest = 0;
        const auto measure = [&](const std::string& shape) {
            const QString form =
                QString::fromUtf8(shape.data(), static_cast<qsizetype>(shape.size()));
            // Hinting may round the digits' advances apart, so every digit is tried.
            for (char digit = '0'; digit <= '9'; ++digit) {
                widest = std::max(widest, metrics.horizontalAdvance(QString(form).replace(
                                              u'0', QChar::fromLatin1(digit))));
            }
        };
        for (const std::string& shape : m_shapes) measure(shape);
        if (!m_longestOther.empty()) measure(m_longestOther);
        // The item view lays its text out in fractions of a pixel, which may add up to one
        // more than the whole-pixel measure.
        return static_cast<int>(std::ceil(widest)) + 1;
    }

private:
    std::set<std::string> m_shapes{kNumberPattern};
    std::string m_longestOther;
};

// The grid's typeface is no longer found on most systems. A narrow face of about its line
// height stands in, so that five slots of numbers and titles fit a window of the old size.
QFont gridFont(int pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    return font;
}

// A note is a column the user types text into; a code takes integers, a number no input.
bool isNoteColumn(const phonelist::GridColumn& column) {
    return !column.readOnly && phonelist::kFields[static_cast<std::size_t>(column.field)].type ==
                                   phonelist::FieldType::Text;
}

QColor menuColor() { return QApplication::palette("QMenu").color(QPalette::Window); }

class CellStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // The item view's text margin is this metric plus one pixel.
        if (metric == PM_FocusFrameHMargin) return kCellTextMargin - 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The columns scaled down together from their nominal widths, none below its minimum.
std::vector<int> scaledColumnWidths(const std::vector<phonelist::GridColumn>& columns,
                                    int available, const std::vector<int>& minimum) {
    const std::size_t n = columns.size();
    std::vector<int> widths(n, 0);

    // A column held at its maximum raises the factor of the others, one held at its minimum
    // lowers it; either may hold more of them. Every round holds at least one more column.
    enum class Hold { None, AtMaximum, AtMinimum };
    std::vector<Hold> held(n, Hold::None);
    double factor = 0;
    for (bool changed = true; changed;) {
        changed = false;
        int space = available;
        int nominal = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i] == Hold::AtMaximum) {
                space -= columns[i].maxWidth;
            } else if (held[i] == Hold::AtMinimum) {
                space -= minimum[i];
            } else {
                nominal += columns[i].width;
            }
        }
        if (nominal <= 0) break;
        factor = std::max(0, space) / static_cast<double>(nominal);
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i] != Hold::None) continue;
            const double width = columns[i].width * factor;
            if (columns[i].maxWidth > 0 && width > columns[i].maxWidth) {
                held[i] = Hold::AtMaximum;
                changed = true;
            } else if (width < minimum[i]) {
                held[i] = Hold::AtMinimum;
                changed = true;
            }
        }
    }

    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        switch (held[i]) {
            case Hold::AtMaximum:
                widths[i] = columns[i].maxWidth;
                break;
            case Hold::AtMinimum:
                widths[i] = minimum[i];
                break;
            case Hold::None:
                widths[i] =
                    std::max(minimum[i], static_cast<int>(std::floor(columns[i].width * factor)));
                break;
        }
        used += widths[i];
    }
    // The pixels lost to rounding go one by one to the columns that may grow.
    if (std::any_of(held.begin(), held.end(), [](Hold h) { return h == Hold::None; })) {
        for (std::size_t i = 0; used < available; i = (i + 1) % n) {
            if (held[i] != Hold::None) continue;
            ++widths[i];
            ++used;
        }
    }
    return widths;
}

}  // namespace

std::vector<int> fitColumnWidths(const std::vector<phonelist::GridColumn>& columns, int available,
                                 const std::vector<int>& minimumWidths, int noteWidth) {
    const std::size_t n = columns.size();
    if (n == 0) return {};
    available = std::max(available, 0);
    std::vector<int> minimum(n, kMinimumColumnWidth);
    for (std::size_t i = 0; i < n && i < minimumWidths.size(); ++i) {
        minimum[i] = std::max(minimum[i], minimumWidths[i]);
        if (columns[i].maxWidth > 0) minimum[i] = std::min(minimum[i], columns[i].maxWidth);
    }
    std::vector<int> widths(n, 0);
    int nominal = 0;
    for (std::size_t i = 0; i < n; ++i) {
        widths[i] = std::max(columns[i].width, minimum[i]);
        nominal += widths[i];
    }
    if (available <= nominal) return scaledColumnWidths(columns, available, minimum);

    // Room beyond the nominal widths goes to the notes first, which are the cells a
    // typed text is cut in; then to the notes and numbers together. The codes stay put.
    int extra = available - nominal;
    std::vector<std::size_t> notes;
    std::vector<std::size_t> growing;
    for (std::size_t i = 0; i < n; ++i) {
        if (isNoteColumn(columns[i])) notes.push_back(i);
        if (isNoteColumn(columns[i]) || columns[i].maxWidth <= 0) growing.push_back(i);
    }
    for (bool grew = true; extra > 0 && grew;) {
        grew = false;
        for (std::size_t i : notes) {
            if (extra == 0 || widths[i] >= noteWidth) continue;
            ++widths[i];
            --extra;
            grew = true;
        }
    }
    if (growing.empty() || extra == 0) return widths;
    int shares = 0;
    for (std::size_t i : growing) shares += columns[i].width;
    int given = 0;
    for (std::size_t i : growing) {
        const int share =
            shares > 0 ? static_cast<int>(static_cast<long long>(extra) * columns[i].width / shares)
                       : 0;
        widths[i] += share;
        given += share;
    }
    // The pixels lost to rounding go one by one to the columns that grow.
    for (std::size_t k = 0; given < extra; k = (k + 1) % growing.size(), ++given) {
        ++widths[growing[k]];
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
      m_indicator(new RowIndicatorHeader(this)),
      m_neverCall(new QAction(QStringLiteral("Больше не звонить"), this)),
      m_appoint(new QAction(QStringLiteral("Назначить звонок…"), this)) {
    setHelpContext(*this, HelpContext::Grid);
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
    m_titles->setAccessibleName(QStringLiteral("Заголовки столбцов"));
    m_indicator->setAccessibleName(QStringLiteral("Строки"));

    // Cells in the window colour on a background in the menu colour; the selection looks
    // the same whether or not the grid has the focus.
    QPalette colors = palette();
    m_delegate->setCellColor(colors.color(QPalette::Base));
    colors.setColor(QPalette::Base, menuColor());
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colors.setColor(QPalette::Inactive, role, colors.color(QPalette::Active, role));
    }
    setPalette(colors);

    // Made last, so that the headers and the viewport are gone before it.
    auto* cellStyle = new CellStyle;
    cellStyle->setParent(this);
    setStyle(cellStyle);
    connect(m_delegate, &PhoneListDelegate::refused, this, &PhoneGrid::editRefused);

    m_neverCall->setObjectName(QStringLiteral("neverCall"));
    m_neverCall->setShortcut(kNeverCallKey);
    m_neverCall->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const QString hint = QStringLiteral(
        "Внести номер в список «Не звонить»: его не будет в "
        "новых списках и в списках «Перезвонить»");
    m_neverCall->setStatusTip(hint);
    m_neverCall->setToolTip(hint);
    addAction(m_neverCall);
    connect(m_neverCall, &QAction::triggered, this, &PhoneGrid::requestNeverCall);

    m_appoint->setObjectName(QStringLiteral("appoint"));
    m_appoint->setShortcut(kAppointKey);
    m_appoint->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    const QString appointHint = QStringLiteral(
        "Договориться о времени, когда позвонить по номеру ещё раз: звонок войдёт в список "
        "«Перезвонить по опросу» в это время");
    m_appoint->setStatusTip(appointHint);
    m_appoint->setToolTip(appointHint);
    addAction(m_appoint);
    connect(m_appoint, &QAction::triggered, this, &PhoneGrid::requestAppointment);
    measureNumbers();
}

QString PhoneGrid::currentSlotNumber() const {
    const QModelIndex index = currentIndex();
    if (m_model == nullptr || !index.isValid() || !m_model->table().isOpen()) return {};
    const phonelist::PhoneTable& table = m_model->table();
    if (index.row() >= table.rowCount()) return {};
    // The fields of a slot follow one another by slot in each of the three kinds.
    const int slot = PhoneListModel::fieldOfColumn(index.column()) % phonelist::kSlotCount + 1;
    const phonelist::Value tel = table.valueAt(index.row(), phonelist::telField(slot));
    if (!phonelist::holdsNumber(tel)) return {};
    return QString::fromStdString(std::get<std::string>(tel));
}

void PhoneGrid::requestNeverCall() {
    const QString number = currentSlotNumber();
    if (number.trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    emit neverCallRequested(number);
}

void PhoneGrid::requestAppointment() {
    const QString number = currentSlotNumber();
    if (number.trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    emit appointmentRequested(number);
}

void PhoneGrid::contextMenuEvent(QContextMenuEvent* event) {
    // A right click is about the cell under it, which becomes current; from the keyboard the
    // menu is the current cell's.
    if (m_model == nullptr) return;
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QModelIndex clicked = indexAt(event->pos());
        if (!clicked.isValid()) return;
        if (clicked != currentIndex()) setCurrentIndex(clicked);
    }
    if (!currentIndex().isValid()) return;
    const bool holdsNumber = !currentSlotNumber().trimmed().isEmpty();
    m_neverCall->setEnabled(holdsNumber);
    m_appoint->setEnabled(holdsNumber);
    QMenu menu(this);
    menu.addAction(m_appoint);
    menu.addAction(m_neverCall);
    const QPoint place = event->reason() == QContextMenuEvent::Mouse
                             ? event->globalPos()
                             : viewport()->mapToGlobal(visualRect(currentIndex()).center());
    menu.exec(place);
    m_neverCall->setEnabled(true);
    m_appoint->setEnabled(true);
}

int PhoneGrid::cellPadding() const {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return 2 * margin + (showGrid() ? 1 : 0);
}

int PhoneGrid::titlePadding() const { return m_titles->textPadding(); }

int PhoneGrid::fullNoteWidth() const {
    // A wide capital in every place: a note in capitals fits as well.
    return fontMetrics().horizontalAdvance(QString(phonelist::kNoteWidth, u'Н')) + cellPadding();
}

void PhoneGrid::measureNumbers(int first, int last) {
    NumberShapes shapes;
    const bool open = m_model != nullptr && m_model->table().isOpen();
    if (open && first < 0) {
        phonelist::forEachNumber(
            m_model->table(), [&](const phonelist::NumberSlot& slot) { shapes.add(slot.number); });
    } else if (open) {
        const phonelist::PhoneTable& table = m_model->table();
        for (int row = std::max(first, 0); row <= last && row < table.rowCount(); ++row) {
            for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
                const phonelist::Value tel = table.valueAt(row, phonelist::telField(slot));
                if (phonelist::holdsNumber(tel)) shapes.add(std::get<std::string>(tel));
            }
        }
    }
    const int widest = shapes.widest(QFontMetricsF(font()));
    const int before = m_widestNumber;
    m_widestNumber = first < 0 ? widest : std::max(m_widestNumber, widest);
    if (m_widestNumber != before) {
        fitColumns();
        updateGeometry();
    }
}

int PhoneGrid::readableWidth(int column) const {
    const std::vector<phonelist::GridColumn>& columns = phonelist::gridColumns();
    if (column < 0 || column >= static_cast<int>(columns.size())) return 0;
    const phonelist::GridColumn& c = columns[static_cast<std::size_t>(column)];
    int width =
        m_titles->fontMetrics().horizontalAdvance(QString::fromStdString(c.lower)) + titlePadding();
    if (c.readOnly) {
        int number = widestNumberWidth() + cellPadding();
        // A number with an appointment carries its mark before it, and still shows whole.
        if (m_model != nullptr && !m_model->table().appointments().empty()) {
            number += style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this) +
                      2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
        }
        width = std::max(width, number);
    }
    return width;
}

QSize PhoneGrid::sizeHint() const {
    int width = 2 * frameWidth() + m_indicator->width() + verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < static_cast<int>(phonelist::gridColumns().size()); ++column) {
        width += readableWidth(column);
    }
    const int height = 2 * frameWidth() + m_titles->sizeHint().height() +
                       kHintRows * m_indicator->defaultSectionSize() +
                       horizontalScrollBar()->sizeHint().height();
    return {width, height};
}

void PhoneGrid::setPhoneModel(PhoneListModel* model) {
    for (const QMetaObject::Connection& connection : m_modelConnections) disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    setModel(model);
    if (model != nullptr) {
        // Numbers come with a list that is generated or loaded, which resets the model, and
        // never from the keyboard.
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this,
                                      [this] { measureNumbers(); });
        m_modelConnections << connect(
            model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { measureNumbers(first, last); });
        // The first appointment of a list, or its last one gone, changes what a number needs.
        m_modelConnections << connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (!roles.contains(Qt::DecorationRole)) return;
                fitColumns();
                updateGeometry();
            });
    }
    measureNumbers();
    fitColumns();
}

void PhoneGrid::commitCurrentEditor() {
    // The same path as the delegate's own commitData signal when the editor loses focus.
    if (QWidget* editor = indexWidget(currentIndex())) commitData(editor);
}

void PhoneGrid::fitColumns() {
    if (m_model == nullptr) return;
    std::vector<int> minimum;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        minimum.push_back(readableWidth(column));
    }
    const std::vector<int> widths =
        fitColumnWidths(phonelist::gridColumns(), viewport()->width(), minimum, fullNoteWidth());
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

bool PhoneGrid::clearCurrentCell() {
    const QModelIndex index = currentIndex();
    if (m_model == nullptr || !index.isValid() || !(index.flags() & Qt::ItemIsEditable)) {
        return false;
    }
    return m_model->setData(index, QString(), Qt::EditRole);
}

void PhoneGrid::keyPressEvent(QKeyEvent* event) {
    // Delete and Backspace on a cell that is not being edited empty it, as in a spreadsheet;
    // left to the view, Backspace would open the editor.
    const bool clears = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (clears && event->modifiers() == Qt::NoModifier && state() != EditingState) {
        if (!clearCurrentCell()) QApplication::beep();
        event->accept();
        return;
    }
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
