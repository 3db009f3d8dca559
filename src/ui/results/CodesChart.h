#pragma once

#include <QChartView>

#include "report/Outcomes.h"

namespace ui {

/// A bar chart of a summary's codes: a bar per line of its code table, in the table's order
/// from the top, each named by its legend.
class CodesChart : public QChartView {
    Q_OBJECT
public:
    explicit CodesChart(QWidget* parent = nullptr);

    /// Draws the summary's codes, or nothing for none.
    void showCodes(const report::Summary* summary);
};

}  // namespace ui
