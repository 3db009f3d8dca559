#include "PhoneListDelegate.h"

#include <limits>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QStringList>
#include <QToolTip>

#include "PhoneListModel.h"
#include "phonelist/Fields.h"
#include "ui/common/IntegerText.h"

namespace ui {

PhoneListDelegate::PhoneListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* PhoneListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The grid's own base is the menu colour of the space around the cells; the cell being
    // edited must not look greyed out.
    if (m_cellColor.isValid()) {
        QPalette colors = editor->palette();
        colors.setColor(QPalette::Base, m_cellColor);
        editor->setPalette(colors);
    }
    if (PhoneListModel::isCodeColumn(index.column())) {
        // The editor takes any text: a key it dropped would turn "1.5" into 15 without a
        // word, a length it cut would turn a number too long into another one. What is not a
        // code is refused on commit, with the reason.
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        editor->setMaxLength(phonelist::kNoteWidth);
    }
    return editor;
}

void PhoneListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* lineEdit = static_cast<QLineEdit*>(editor);
    lineEdit->setText(index.data(Qt::EditRole).toString());
}

void PhoneListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    const QString text = static_cast<QLineEdit*>(editor)->text();
    if (model->setData(index, text, Qt::EditRole)) return;
    QApplication::beep();
    if (PhoneListModel::isCodeColumn(index.column()) && !parseInteger(text)) {
        emit refused(QStringLiteral("Код результата должен быть целым числом от %1 до %2")
                         .arg(std::numeric_limits<std::int32_t>::min())
                         .arg(std::numeric_limits<std::int32_t>::max()));
    }
}

bool PhoneListDelegate::isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.text.isEmpty()) return false;
    const QWidget* widget = cell.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The cell's rectangle leaves out the grid line already; the style's margins remain.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return cell.fontMetrics.horizontalAdvance(cell.text) > cell.rect.width() - 2 * margin;
}

bool PhoneListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Only a cut text needs its tip; a whole one is already there to read. A marked slot
    // says why.
    QStringList tip;
    if (index.isValid() && isCut(option, index)) tip << index.data(Qt::DisplayRole).toString();
    if (index.isValid()) {
        if (const QString mark = index.data(Qt::ToolTipRole).toString(); !mark.isEmpty()) {
            tip << mark;
        }
    }
    if (!tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), tip.join(u'\n'), view, option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

void PhoneListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A marked slot keeps its own colour.
    if (m_cellColor.isValid() && !index.data(Qt::BackgroundRole).isValid()) {
        option->backgroundBrush = m_cellColor;
    }
}

}  // namespace ui
