/*
 * Lays out the list's columns slot by slot and groups neighbours under shared upper titles. The
 * alternating trailing space makes the spans come out as one run of three columns for each slot.
 */
#include "GridColumns.h"

#include "Fields.h"

namespace phonelist {

const std::vector<GridColumn>& gridColumns() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<GridColumn> columns = [] {
        std::vector<GridColumn> out;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const std::string upper = slot % 2 == 1 ? "Телефон " : "Телефон";
            out.push_back({telField(slot), upper, "Номер", 100, 0, true, true});
            out.push_back({markField(slot), upper, "Код рез.", 50, 50, false, false});
            out.push_back({noteField(slot), upper, "Примеч.", 50, 50, false, false});
        }
        return out;
    }();
    return columns;
}

std::vector<std::pair<int, int>> upperTitleSpans(const std::vector<GridColumn>& columns) {
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        // The first column always opens a span, which keeps i - 1 in range.
        if (!spans.empty() && columns[static_cast<std::size_t>(i)].upper ==
                                  columns[static_cast<std::size_t>(i - 1)].upper) {
            ++spans.back().second;
        } else {
            spans.emplace_back(i, 1);
        }
    }
    return spans;
}

}  // namespace phonelist
