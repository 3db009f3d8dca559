/*
 * Presents a phone table to Qt views as a flat grid, where the grid column list decides which
 * field a column shows. Cell values are read from the table on demand, with marks and open
 * appointments laid over the slot they belong to. An edit is converted to a field value, then goes
 * through the table's edit and post steps. The table reports its changes back through the observer
 * methods at the end, which turn them into Qt's model signals. The row count is cached so that it
 * changes only inside Qt's begin and end calls.
 */
#include "PhoneListModel.h"

#include <optional>

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "AppointmentDialog.h"
#include "HeaderRole.h"
#include "phonelist/Error.h"
#include "phonelist/Fields.h"
#include "phonelist/GridColumns.h"
#include "ui/common/IntegerText.h"

namespace ui {

namespace {

// A negative column becomes a huge unsigned index, so at() throws for it just as for one past the
// end.
const phonelist::GridColumn& columnAt(int column) {
    return phonelist::gridColumns().at(static_cast<std::size_t>(column));
}

phonelist::FieldType typeOf(int field) {
    return phonelist::kFields[static_cast<std::size_t>(field)].type;
}

// The mark of a number with an appointment: the theme's clock, or a small one drawn here.
const QIcon& appointmentIcon() {
    // Built on the first call, not at program start, because a QPixmap needs the application
    // object to exist.
    static const QIcon icon = [] {
        QIcon themed = QIcon::fromTheme(QStringLiteral("appointment-soon"));
        if (!themed.isNull()) return themed;
        QPixmap clock(12, 12);
        clock.fill(Qt::transparent);
        QPainter painter(&clock);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 1.4));
        // The circle spans 1 to 11 of the 12 pixels; the pen reaches 0.7 beyond it, so the outline
        // is not clipped.
        painter.drawEllipse(QRectF(1, 1, 10, 10));
        painter.drawLine(QPointF(6, 6), QPointF(6, 3));
        painter.drawLine(QPointF(6, 6), QPointF(8.5, 6));
        return QIcon(clock);
    }();
    return icon;
}

// A value that holds neither a string nor an integer gives an empty text.
QString displayText(const phonelist::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return QString::fromStdString(*s);
    if (const auto* i = std::get_if<std::int32_t>(&value)) return QString::number(*i);
    return {};
}

// The value a field takes for a text typed into the grid; nullopt when it cannot take it.
std::optional<phonelist::Value> valueFromText(int field, const QString& text) {
    // Empty text is accepted for any field and clears it; nullopt is kept for text that must be
    // refused.
    if (text.isEmpty()) return phonelist::Value{};
    if (typeOf(field) == phonelist::FieldType::Integer) {
        const std::optional<std::int32_t> number = parseInteger(text);
        if (!number) return std::nullopt;
        return phonelist::Value{*number};
    }
    return phonelist::Value{text.toStdString()};
}

HeaderSpan upperSpanOf(int column) {
    static const std::vector<std::pair<int, int>> spans =
        phonelist::upperTitleSpans(phonelist::gridColumns());
    // The spans must be in column order, since the first one ending beyond the column wins. With
    // spans {0, 3} and {3, 3}, column 4 fails 4 < 3, passes 4 < 6 and gets {3, 3}.
    for (const auto& [first, count] : spans) {
        if (column < first + count) return {first, count};
    }
    return {column, 1};
}

// A column's title as it is read out: its upper title is the same for every slot, so the
// slot's number tells which "Телефон" a lower title belongs to.
QString accessibleTitle(int column) {
    static const std::vector<std::pair<int, int>> spans =
        phonelist::upperTitleSpans(phonelist::gridColumns());
    const phonelist::GridColumn& title = columnAt(column);
    for (std::size_t k = 0; k < spans.size(); ++k) {
        if (column < spans[k].first + spans[k].second) {
            return QStringLiteral("%1 %2, %3")
                .arg(QString::fromStdString(title.upper).trimmed())
                .arg(k + 1)
                .arg(QString::fromStdString(title.lower));
        }
    }
    return QString::fromStdString(title.lower);
}

// The slot (1..5) a field belongs to: its number, code and note fields come five apart.
int slotOfField(int field) { return field % phonelist::kSlotCount + 1; }

// A soft red that the cell colour, the selection and the text all stand apart from.
const QColor kMarkColor(255, 205, 205);

}  // namespace

// The table must outlive the model, which reads it for every cell and unregisters from it on
// destruction.
PhoneListModel::PhoneListModel(phonelist::PhoneTable& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
    m_rowCount = m_table.isOpen() ? m_table.rowCount() : 0;
    m_table.addObserver(this);
}

PhoneListModel::~PhoneListModel() { m_table.removeObserver(this); }

int PhoneListModel::fieldOfColumn(int column) { return columnAt(column).field; }

// Being read-only is what makes a column a number column here, so another read-only column would
// also get the appointment icon and refuse edits.
bool PhoneListModel::isNumberColumn(int column) { return columnAt(column).readOnly; }

bool PhoneListModel::isCodeColumn(int column) {
    return typeOf(fieldOfColumn(column)) == phonelist::FieldType::Integer;
}

bool PhoneListModel::isNoteColumn(int column) {
    return !isNumberColumn(column) && !isCodeColumn(column);
}

// Derived from the table's state each time, so there is no second copy to keep in step. The -1
// matches no valid row, which lets callers compare rows with it directly.
int PhoneListModel::pendingRow() const {
    return m_table.state() == phonelist::PhoneTable::State::Insert ? m_table.recNo() : -1;
}

void PhoneListModel::dropPendingRow() {
    if (pendingRow() >= 0) m_table.cancel();
}

// Calling this again while a row is pending returns that same row, so at most one unposted row
// exists.
int PhoneListModel::appendPendingRow() {
    const int pending = pendingRow();
    if (pending >= 0) return pending;
    m_table.append();
    return m_table.recNo();
}

// Returns the cached count, not the table's, because views must not see a new count before the
// matching end call. Cells have no children, hence 0 for a valid parent.
int PhoneListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

int PhoneListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(phonelist::gridColumns().size());
}

QVariant PhoneListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const int row = index.row();
            // checkIndex tested the row against the cached count, which can differ from the
            // table's while a change is being announced.
            if (row >= m_table.rowCount()) return {};
            return displayText(m_table.valueAt(row, fieldOfColumn(column)));
        }
        case Qt::TextAlignmentRole:
            if (columnAt(column).centred) return int(Qt::AlignCenter);
            if (isCodeColumn(column)) return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::DecorationRole: {
            if (!isNumberColumn(column) || index.row() >= m_table.rowCount()) return {};
            if (openAppointment(index.row(), slotOfField(fieldOfColumn(column))) == nullptr) {
                return {};
            }
            return appointmentIcon();
        }
        case Qt::BackgroundRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            const int row = index.row();
            if (row >= m_table.rowCount()) return {};
            const int slot = slotOfField(fieldOfColumn(column));
            QString told;
            // The slot's number is looked up whichever of its columns is asked for, so number,
            // code and note share one mark. Keys must equal the number's displayed text exactly.
            if (!m_marks.isEmpty()) {
                const int tel = phonelist::telField(slot);
                const auto mark = m_marks.constFind(displayText(m_table.valueAt(row, tel)));
                if (mark != m_marks.constEnd()) {
                    if (role == Qt::BackgroundRole) return QBrush(kMarkColor);
                    told = *mark;
                }
            }
            // An appointment alone adds text but no colour; only a mark changes the background.
            if (role == Qt::BackgroundRole) return {};
            if (const phonelist::Appointment* appointment = openAppointment(row, slot)) {
                const QString text = appointmentText(*appointment);
                told = told.isEmpty() ? text : told + u'\n' + text;
            }
            if (told.isEmpty()) return {};
            return told;
        }
        default:
            return {};
    }
}

// Adds to the marks already held; a number marked again takes the newer reason.
void PhoneListModel::markNumbers(const QHash<QString, QString>& reasons) {
    if (reasons.isEmpty()) return;
    for (auto it = reasons.constBegin(); it != reasons.constEnd(); ++it) {
        m_marks.insert(it.key(), it.value());
    }
    // Without rows the last index would be row -1, which is invalid.
    if (m_rowCount > 0) {
        emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    }
}

// Returns null when the slot has no number, the number has no appointment, or the slot's recorded
// attempt already keeps it. The first test spares every painted cell a lookup when the list has no
// appointments.
const phonelist::Appointment* PhoneListModel::openAppointment(int row, int slot) const {
    if (m_table.appointments().empty()) return nullptr;
    const phonelist::Value tel = m_table.valueAt(row, phonelist::telField(slot));
    const auto* number = std::get_if<std::string>(&tel);
    if (number == nullptr) return nullptr;
    const phonelist::Appointment* appointment = m_table.appointment(*number);
    if (appointment == nullptr) return nullptr;
    const std::optional<phonelist::Attempt> attempt = m_table.attempt(row, slot);
    if (attempt && phonelist::keeps(attempt->utcMilliseconds, *appointment)) return nullptr;
    return appointment;
}

// The background is left out of the roles because appointments do not affect it.
void PhoneListModel::appointmentChanged() {
    if (m_rowCount == 0) return;
    emit dataChanged(index(0, 0), index(m_rowCount - 1, columnCount() - 1),
                     {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

// False means the value was refused, and the delegate then beeps. True also covers an unchanged
// value and a code that the check turned down.
bool PhoneListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    const int column = index.column();
    if (isNumberColumn(column)) return false;
    const int field = fieldOfColumn(column);
    const int row = index.row();

    const std::optional<phonelist::Value> newValue = valueFromText(field, value.toString());
    if (!newValue) return false;
    // Committing an editor that was left as it was must not mark the list modified.
    if (m_table.valueAt(row, field) == *newValue) return true;
    // Runs after the unchanged test, so leaving a code as it was does not trigger the check.
    // Clearing a code skips it too. When it declines, the old value stays and no refusal is
    // signalled.
    if (m_codeCheck && isCodeColumn(column) && !phonelist::isEmpty(*newValue) &&
        !m_codeCheck(index, value.toString())) {
        return true;
    }

    try {
        // The pending row is already the table's current record in Insert state, so it needs no
        // moveTo or edit before the value is set.
        if (row == pendingRow()) {
            m_table.setValue(field, *newValue);
            m_table.post();
        } else {
            // An untouched new row must go before the table moves to another record; as it stands
            // at the end, the target's row number stays valid.
            dropPendingRow();
            m_table.moveTo(row);
            m_table.edit();
            m_table.setValue(field, *newValue);
            m_table.post();
        }
    } catch (const phonelist::Error&) {
        // Only an edit of an existing row is cancelled. A pending row that fails to post stays
        // pending, so the user can try again.
        if (m_table.state() == phonelist::PhoneTable::State::Edit) m_table.cancel();
        return false;
    }
    rowPosted(row);
    return true;
}

// Once posted, the row no longer equals pendingRow(), so its header must be read again to lose the
// "*".
void PhoneListModel::rowPosted(int row) { emit headerDataChanged(Qt::Vertical, row, row); }

QVariant PhoneListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        switch (role) {
            case Qt::DisplayRole:
            case static_cast<int>(HeaderRole::LowerTitle):
                return QString::fromStdString(columnAt(section).lower);
            case static_cast<int>(HeaderRole::UpperTitle):
                return QString::fromStdString(columnAt(section).upper);
            case static_cast<int>(HeaderRole::UpperSpan):
                return QVariant::fromValue(upperSpanOf(section));
            case Qt::AccessibleTextRole:
                return accessibleTitle(section);
            default:
                return {};
        }
    }
    if (section < 0 || section >= m_rowCount) return {};
    if (role == Qt::AccessibleTextRole) {
        // Sections count from 0 but are read out from 1: section 0 is "Строка 1".
        return section == pendingRow() ? QStringLiteral("Новая строка")
                                       : QStringLiteral("Строка %1").arg(section + 1);
    }
    if (role != Qt::DisplayRole) return {};
    return section == pendingRow() ? QStringLiteral("*") : QString();
}

Qt::ItemFlags PhoneListModel::flags(const QModelIndex& index) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Without this flag views open no editor on a number; setData refuses such columns as well.
    if (!isNumberColumn(index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

// For a table closed or replaced as a whole; a closed one counts as zero rows.
void PhoneListModel::rowsReset() {
    beginResetModel();
    m_rowCount = m_table.isOpen() ? m_table.rowCount() : 0;
    endResetModel();
}

// Must be followed by rowInserted, which raises the cached count before closing Qt's insertion.
void PhoneListModel::rowAboutToBeInserted(int row) { beginInsertRows({}, row, row); }

void PhoneListModel::rowInserted(int /*row*/) {
    ++m_rowCount;
    endInsertRows();
}

void PhoneListModel::rowAboutToBeRemoved(int row) { beginRemoveRows({}, row, row); }

// The count drops before endRemoveRows, since views query the model again during that call.
void PhoneListModel::rowRemoved(int /*row*/) {
    --m_rowCount;
    endRemoveRows();
}

// Naming no roles tells views that all may have changed, so icons, marks and tips of the row are
// refreshed along with its text.
void PhoneListModel::rowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

}  // namespace ui
