#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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

    /// Shows the summary, or empty figures for none; attempts, when given, beside the totals
    /// of a survey's cases.
    void showSummary(const report::Summary* summary,
                     std::optional<std::int64_t> attempts = std::nullopt);

    QStandardItemModel* codesModel() const { return m_codes; }
    CodesChart* chart() const { return m_chart; }
    /// The rate's text as shown (its place in report::kRates).
    QString rateText(std::size_t rate) const;
    QString totalsText() const;
    /// e and its method as shown beside the rates.
    QString eligibilityText() const;

private:
    /// Lines of a chart that the pane shows without scrolling, however low the window.
    static constexpr int kUnscrolledLines = 12;

    void fitChartArea();

    QStandardItemModel* m_codes = nullptr;
    QTableView* m_codesView = nullptr;
    QLabel* m_totals = nullptr;
    std::array<QLabel*, report::kRateCount> m_rates = {};
    QLabel* m_eligibility = nullptr;
    CodesChart* m_chart = nullptr;
    QScrollArea* m_chartArea = nullptr;
};

}  // namespace ui
