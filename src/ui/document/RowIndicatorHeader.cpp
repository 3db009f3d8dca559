/*
 * Draws a narrow, unclickable vertical header that points a triangle at one row. The row set from
 * outside is kept as state, and each change requests a repaint of the sections involved; painting
 * then compares each section with that row.
 */
#include "RowIndicatorHeader.h"

#include <QPainter>
#include <QPolygon>

namespace ui {

namespace {

constexpr int kIndicatorWidth = 14;

}  // namespace

RowIndicatorHeader::RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setFixedWidth(kIndicatorWidth);
}

void RowIndicatorHeader::setCurrentRow(int row) {
    if (row == m_currentRow) return;
    const int previous = m_currentRow;
    m_currentRow = row;
    // The old section must be repainted to lose its triangle; a negative row means none is
    // current.
    if (previous >= 0) updateSection(previous);
    if (row >= 0) updateSection(row);
}

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    // The style may leave the painter clipped to nothing once the section is drawn.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != m_currentRow || model() == nullptr) return;
    // Text from the model takes the place of the triangle, so the two never overlap.
    if (!model()->headerData(logicalIndex, orientation()).toString().isEmpty()) return;
    // A 14 by 24 section gives min(5, 6) = 5; the floor of 2 keeps the triangle visible in very
    // low rows.
    const int half = qMax(2, qMin(rect.width() / 2 - 2, rect.height() / 4));
    const QPoint centre = rect.center();
    const QPolygon triangle({QPoint(centre.x() - half / 2, centre.y() - half),
                             QPoint(centre.x() - half / 2, centre.y() + half),
                             QPoint(centre.x() + half, centre.y())});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(triangle);
    painter->restore();
}

}  // namespace ui
