#pragma once

#include <QHeaderView>

namespace ui {

/// The grid's row indicator column: a narrow vertical header that marks the current row
/// with a triangle and shows the model's own marks (the pending new row's "*").
class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicatorHeader(QWidget* parent = nullptr);

    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_currentRow = -1;
};

}  // namespace ui
