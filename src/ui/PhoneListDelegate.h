#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace ui {

/// Edits the grid's cells: result codes as 32-bit integers (empty allowed), notes as texts
/// of at most their field's width; paints every cell on the cell colour.
class PhoneListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PhoneListDelegate(QObject* parent = nullptr);

    void setCellColor(const QColor& color) { m_cellColor = color; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QColor m_cellColor;
};

}  // namespace ui
