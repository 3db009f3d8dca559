#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace ui {

/// Edits the grid's cells: result codes as 32-bit integers (empty allowed), notes as texts
/// of at most their field's width; paints every cell, the one being edited too, on the cell
/// colour (a marked slot on its own), and shows a cell's whole text as its tool tip when the
/// column cuts it, and why a slot is marked.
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
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// Whether the cell's text is wider than the room its cell leaves for it.
    bool isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    /// A typed value was not taken; reason tells the user why.
    void refused(const QString& reason) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QColor m_cellColor;
};

}  // namespace ui
