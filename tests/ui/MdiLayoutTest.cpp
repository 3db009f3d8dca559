/*
 * Checks the arithmetic that places windows in the main window's area: cascading, horizontal
 * tiling and rows of minimised windows. The functions take and return plain rectangles and sizes,
 * so no window is created, and cases are tables of input and expected result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/main/MdiLayout.h"

namespace {

// Only the corner of the placed rectangle counts. Its size of 10 by 10 is a filler that must not
// show up in the result.
struct CascadeCase {
    const char* name;
    QRect placed;
    QSize wanted;
    QRect expected;
};

// In "too wide" the window would reach 500 + 400 = 900 in an area 800 wide, so its width is cut to
// 300 and its corner stays.
TEST(MdiLayoutTest, ACascadedWindowKeepsItsCornerAndIsCutAtTheFrame) {
    const QRect area(0, 0, 800, 600);
    const CascadeCase cases[] = {
        {"fits", {30, 30, 10, 10}, {400, 300}, {30, 30, 400, 300}},
        {"too wide", {500, 30, 10, 10}, {400, 300}, {500, 30, 300, 300}},
        {"too high", {30, 450, 10, 10}, {400, 300}, {30, 450, 400, 150}},
        {"reaches both edges exactly", {400, 300, 10, 10}, {400, 300}, {400, 300, 400, 300}},
        {"too large both ways", {700, 500, 10, 10}, {400, 300}, {700, 500, 100, 100}},
    };
    for (const CascadeCase& c : cases) {
        EXPECT_EQ(ui::cascadedBounds(c.placed, c.wanted, area), c.expected) << c.name;
    }
}

TEST(MdiLayoutTest, ACascadeInAnAreaAwayFromTheOriginMeasuresFromItsEdges) {
    // The area ends at 100 + 300 = 400 and 50 + 200 = 250, which leaves 400 - 110 = 290 by 250 -
    // 60 = 190.
    EXPECT_EQ(ui::cascadedBounds({110, 60, 1, 1}, {500, 500}, {100, 50, 300, 200}),
              QRect(110, 60, 290, 190));
}

struct TileCase {
    const char* name;
    QRect area;
    int count;
    int reservedBottom;
    std::vector<QRect> expected;
};

// Heights are whole pixels: 601 / 3 gives 200 and one pixel stays unused. With a reserved row it
// is (600 - 30) / 2 = 285. When the reserve exceeds the area, the height stops at 1.
TEST(MdiLayoutTest, HorizontalTilesStackFullWidthWindowsAboveTheIconRow) {
    const TileCase cases[] = {
        {"no window", {0, 0, 800, 600}, 0, 0, {}},
        {"one window fills the area", {0, 0, 800, 600}, 1, 0, {{0, 0, 800, 600}}},
        {"three share the height, the rest stays below",
         {0, 0, 800, 601},
         3,
         0,
         {{0, 0, 800, 200}, {0, 200, 800, 200}, {0, 400, 800, 200}}},
        {"the icon row is left free",
         {0, 0, 800, 600},
         2,
         30,
         {{0, 0, 800, 285}, {0, 285, 800, 285}}},
        {"an offset area", {10, 20, 300, 100}, 2, 0, {{10, 20, 300, 50}, {10, 70, 300, 50}}},
        {"never less than a pixel high",
         {0, 0, 800, 10},
         3,
         40,
         {{0, 0, 800, 1}, {0, 1, 800, 1}, {0, 2, 800, 1}}},
    };
    for (const TileCase& c : cases) {
        EXPECT_EQ(ui::horizontalTiles(c.area, c.count, c.reservedBottom), c.expected) << c.name;
    }
}

struct IconCase {
    const char* name;
    std::vector<QSize> icons;
    std::vector<QRect> expected;
};

// Three icons of 160 take 480 of 500, and a fourth would need 640, so it starts a row at 370 - 30
// = 340. In the mixed case the first row is 40 high, so the next one stands on 360 and its icon of
// 30 begins at 330.
TEST(MdiLayoutTest, MinimisedWindowsFillRowsFromTheBottomLeftUpwards) {
    const QRect area(0, 0, 500, 400);
    const IconCase cases[] = {
        {"none", {}, {}},
        {"one at the bottom-left corner", {{160, 30}}, {{0, 370, 160, 30}}},
        {"side by side while they fit",
         {{160, 30}, {160, 30}, {160, 30}},
         {{0, 370, 160, 30}, {160, 370, 160, 30}, {320, 370, 160, 30}}},
        {"the fourth starts the row above",
         {{160, 30}, {160, 30}, {160, 30}, {160, 30}},
         {{0, 370, 160, 30}, {160, 370, 160, 30}, {320, 370, 160, 30}, {0, 340, 160, 30}}},
        {"exactly to the right edge stays in the row",
         {{250, 30}, {250, 30}},
         {{0, 370, 250, 30}, {250, 370, 250, 30}}},
        {"a row is as high as its highest icon, each sits on the row's floor",
         {{300, 40}, {150, 20}, {300, 30}},
         {{0, 360, 300, 40}, {300, 380, 150, 20}, {0, 330, 300, 30}}},
        {"an icon wider than the area still takes a row of its own",
         {{600, 30}, {600, 30}},
         {{0, 370, 600, 30}, {0, 340, 600, 30}}},
    };
    for (const IconCase& c : cases) {
        EXPECT_EQ(ui::iconPlaces(area, c.icons), c.expected) << c.name;
    }
}

}  // namespace
