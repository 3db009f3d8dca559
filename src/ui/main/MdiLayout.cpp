/*
 * Pure geometry for the frame's windows: each function computes rectangles from the sizes given
 * and moves nothing itself.
 */
#include "MdiLayout.h"

#include <algorithm>

namespace ui {

QRect cascadedBounds(const QRect& placed, const QSize& wanted, const QRect& area) {
    // QRect::right() is left + width - 1, hence the + 1: in an area 800 wide from 0, a window
    // placed at 600 has room for 200.
    const QSize room(area.right() + 1 - placed.left(), area.bottom() + 1 - placed.top());
    return QRect(placed.topLeft(), wanted.boundedTo(room));
}

std::vector<QRect> horizontalTiles(const QRect& area, int count, int reservedBottom) {
    std::vector<QRect> tiles;
    if (count <= 0) return tiles;
    // Rounded down: 600 high with 30 reserved gives three windows 190 each.
    const int height = std::max(1, (area.height() - reservedBottom) / count);
    tiles.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tiles.emplace_back(area.left(), area.top() + i * height, area.width(), height);
    }
    return tiles;
}

std::vector<QRect> iconPlaces(const QRect& area, const std::vector<QSize>& icons) {
    std::vector<QRect> places;
    places.reserve(icons.size());
    int x = area.left();
    int bottom = area.bottom() + 1;
    int rowHeight = 0;
    for (const QSize& size : icons) {
        // The first test keeps a window wider than the area from starting another row.
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        places.emplace_back(QPoint(x, bottom - size.height()), size);
        x += size.width();
    }
    return places;
}

}  // namespace ui
