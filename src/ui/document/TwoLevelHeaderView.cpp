/*
 * Draws a horizontal header in two rows, where neighbouring sections can share one wide upper cell
 * while each keeps a lower cell of its own. Titles and spans are read from the model through
 * sectionData whenever they are needed, so nothing is cached here. spanOf checks the span the
 * model gives, and both upperSpans and paintSection build on its result. The visual order of the
 * sections has to stay the logical order, because a span is a run of logical indexes.
 */
#include "TwoLevelHeaderView.h"

#include <algorithm>

#include <QPainter>
#include <QStyleOptionHeader>

namespace ui {

namespace {

constexpr int kCellPadding = 6;

}  // namespace

TwoLevelHeaderView::TwoLevelHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QVariant TwoLevelHeaderView::sectionData(int logicalIndex, HeaderRole role) const {
    if (model() == nullptr) return {};
    return model()->headerData(logicalIndex, orientation(), static_cast<int>(role));
}

QString TwoLevelHeaderView::upperTitle(int logicalIndex) const {
    return sectionData(logicalIndex, HeaderRole::UpperTitle).toString();
}

QString TwoLevelHeaderView::lowerTitle(int logicalIndex) const {
    const QVariant lower = sectionData(logicalIndex, HeaderRole::LowerTitle);
    // A valid but empty lower title stays empty; the display text stands in only when the model
    // returns no value for the role.
    if (lower.isValid() || model() == nullptr) return lower.toString();
    return model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
}

// Takes the model's span only if it starts at 0 or later and contains the section itself;
// otherwise the section stands alone. For section 3, {2, 3} covers 2 to 4 and is kept, while {4,
// 2} gives {3, 1}. The result therefore ends past the section, which upperSpans relies on to move
// forward.
HeaderSpan TwoLevelHeaderView::spanOf(int logicalIndex) const {
    const QVariant span = sectionData(logicalIndex, HeaderRole::UpperSpan);
    if (span.canConvert<HeaderSpan>()) {
        const auto given = span.value<HeaderSpan>();
        if (given.first >= 0 && given.first <= logicalIndex &&
            logicalIndex < given.first + given.count) {
            return given;
        }
    }
    return {logicalIndex, 1};
}

std::vector<std::pair<int, int>> TwoLevelHeaderView::upperSpans() const {
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < count();) {
        const HeaderSpan span = spanOf(i);
        // A span may claim more sections than exist: with 5 sections, {3, 4} ends at min(7, 5) = 5
        // and gives the pair {3, 2}.
        const int end = std::min(span.first + span.count, count());
        spans.emplace_back(i, end - i);
        i = end;
    }
    return spans;
}

int TwoLevelHeaderView::textPadding() const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    return 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
}

int TwoLevelHeaderView::rowHeight() const { return fontMetrics().height() + kCellPadding; }

QSize TwoLevelHeaderView::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(2 * rowHeight());
    return size;
}

QSize TwoLevelHeaderView::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    size.setHeight(2 * rowHeight());
    return size;
}

void TwoLevelHeaderView::paintCell(QPainter* painter, const QRect& rect, int logicalIndex,
                                   const QString& text) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    option.position = QStyleOptionHeader::Middle;
    option.state |= QStyle::State_Raised;
    if (isEnabled()) option.state |= QStyle::State_Enabled;
    // The style may leave the painter clipped once the cell is drawn.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

void TwoLevelHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                      int logicalIndex) const {
    if (!rect.isValid()) return;
    // With an odd height the lower row takes the extra pixel: 45 splits into 22 and 23.
    const int upperHeight = rect.height() / 2;
    const QRect lower(rect.left(), rect.top() + upperHeight, rect.width(),
                      rect.height() - upperHeight);

    // Every section paints the whole shared upper cell, clipped to its own width, so the
    // cell looks the same whichever of its sections is repainted or scrolled into view.
    const HeaderSpan span = spanOf(logicalIndex);
    const int first = span.first;
    const int last = std::min(span.first + span.count, count()) - 1;
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    const QRect upper(left, rect.top(), right - left, upperHeight);
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), upperHeight),
                         Qt::IntersectClip);
    paintCell(painter, upper, first, upperTitle(logicalIndex));
    // Drops the clip to the upper row, which would otherwise hide the lower cell.
    painter->restore();

    paintCell(painter, lower, logicalIndex, lowerTitle(logicalIndex));
}

}  // namespace ui
