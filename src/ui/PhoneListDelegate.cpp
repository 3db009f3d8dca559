#include "PhoneListDelegate.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "PhoneListModel.h"
#include "phonelist/Fields.h"

namespace ui {

namespace {

// Digits of a 32-bit integer with an optional sign; the range itself is checked on commit.
constexpr int kCodeEditLength = 11;

}  // namespace

PhoneListDelegate::PhoneListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* PhoneListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    if (PhoneListModel::isCodeColumn(index.column())) {
        editor->setMaxLength(kCodeEditLength);
        editor->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[+-]?[0-9]{0,10}")), editor));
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
    // A sign alone or a number beyond 32 bits passes the validator but no field takes it.
    if (!model->setData(index, text, Qt::EditRole)) QApplication::beep();
}

void PhoneListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_cellColor.isValid()) option->backgroundBrush = m_cellColor;
}

}  // namespace ui
