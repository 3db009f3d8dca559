#pragma once

#include <string>
#include <utility>
#include <vector>

namespace phonelist {

/// One column of a phone list as the grid and the printed form show it.
struct GridColumn {
    int field;          ///< index into the row
    std::string upper;  ///< upper title; adjacent equal upper titles share one cell
    std::string lower;  ///< lower title
    int width;          ///< nominal width in pixels
    int maxWidth;       ///< 0 when unbounded
    bool centred;
    bool readOnly;
};

/// The fifteen columns, slot 1 to slot 5, each slot giving number, result code and note.
/// Odd slots carry "Телефон " with a trailing space and even slots "Телефон" without, so
/// that each slot keeps a heading of its own when equal neighbours are merged.
const std::vector<GridColumn>& gridColumns();

/// Runs of adjacent columns with equal upper titles: {first, count} pairs. The one rule of
/// which titles merge, for the grid's header and the printed form alike.
std::vector<std::pair<int, int>> upperTitleSpans(const std::vector<GridColumn>& columns);

}  // namespace phonelist
