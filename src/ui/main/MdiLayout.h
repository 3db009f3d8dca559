#pragma once

#include <vector>

#include <QRect>
#include <QSize>

namespace ui {

/// Where a cascaded window goes: it keeps the top-left corner the cascade gave it and the
/// size it wants, cut where it would reach past the frame's area.
QRect cascadedBounds(const QRect& placed, const QSize& wanted, const QRect& area);

/// Horizontal tiling of count open windows: one above the other in the given order, each as
/// wide as the area and at least one pixel high, with reservedBottom pixels left free at the
/// bottom for the minimised windows.
std::vector<QRect> horizontalTiles(const QRect& area, int count, int reservedBottom);

/// Places minimised windows of the given sizes in rows from the bottom-left corner of the
/// area upwards, left to right, starting a new row when one would reach past the right edge.
/// A row always takes at least one window, however wide.
std::vector<QRect> iconPlaces(const QRect& area, const std::vector<QSize>& icons);

}  // namespace ui
