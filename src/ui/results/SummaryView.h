#pragma once

#include <array>
#include <cstddef>

#include <QSplitter>
#include <QString>

#include "report/Outcomes.h"
#include "report/Rates.h"

class QLabel;
class QScrollArea;
class QStandardItemModel;
class QTableView;

namespace ui {

class CodesChart;

/// The figures of one summary as every pane shows them: left the table of codes with the
/// totals and the rates under it, right the chart of the codes.
class SummaryView : public QSplitter {
    Q_OBJECT
public:
    explicit SummaryView(QWidget* parent = nullptr);

    /// Shows the summary, or empty figures for none.
    void showSummary(const report::Summary* summary);

    QStandardItemModel* codesModel() const { return m_codes; }
    CodesChart* chart() const { return m_chart; }
    /// The rate's text as shown (its place in report::kRates).
    QString rateText(std::size_t rate) const;
    QString totalsText() const;

private:
    /// Lines of a chart that the pane shows without scrolling, however low the window.
    static constexpr int kUnscrolledLines = 12;

    void fitChartArea();

    QStandardItemModel* m_codes = nullptr;
    QTableView* m_codesView = nullptr;
    QLabel* m_totals = nullptr;
    std::array<QLabel*, report::kRateCount> m_rates = {};
    CodesChart* m_chart = nullptr;
    QScrollArea* m_chartArea = nullptr;
};

}  // namespace ui
