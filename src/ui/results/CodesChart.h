#pragma once

#include <QChartView>

#include "report/Outcomes.h"

class QChart;
class QFontMetrics;

namespace ui {

/// A bar chart of a summary's codes: a bar per line of its code table, in the table's order
/// from the top, each named by its legend. The view is never lower than heightFor its lines,
/// so that no name is cut short; a pane with less room shows it scrolled.
class CodesChart : public QChartView {
    Q_OBJECT
public:
    explicit CodesChart(QWidget* parent = nullptr);

    /// Draws the summary's codes, or nothing for none.
    void showCodes(const report::Summary* summary);

    /// The height a chart of this many lines needs for every line's name to be read in full,
    /// in the pixels of the font's metrics.
    static int heightFor(qsizetype lines, const QFontMetrics& metrics);
};

/// Draws the summary's codes on chart, or nothing for none: the screen's chart and the
/// printout's are drawn alike.
void drawCodes(QChart& chart, const report::Summary* summary);

}  // namespace ui
