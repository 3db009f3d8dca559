/*
 * Lays out one summary as a table of codes, a totals line and a row of rates on the left, with a
 * scrollable chart on the right. The constructor builds the widgets empty, and showSummary then
 * refills them together, so table, labels and chart stay in step. After each change of the chart
 * fitChartArea sets anew how much height the pane claims for it. The text getters read back what
 * the labels show and compute nothing.
 */
#include "SummaryView.h"

#include <algorithm>

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include "CodesChart.h"
#include "FigureItems.h"
#include "ResultsPrintout.h"

namespace ui {

SummaryView::SummaryView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    auto* figures = new QWidget;
    auto* figuresLayout = new QVBoxLayout(figures);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    m_codes = new QStandardItemModel(0, 4, this);
    m_codes->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Результат"),
                                        QStringLiteral("Номеров"), QStringLiteral("Доля")});
    m_codesView = new QTableView(figures);
    m_codesView->setModel(m_codes);
    m_codesView->verticalHeader()->hide();
    compactRows(m_codesView);
    m_codesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The legend column takes the width left over; the other three are fitted to their contents in
    // showSummary.
    m_codesView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    figuresLayout->addWidget(m_codesView, 1);
    m_totals = new QLabel(figures);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figuresLayout->addWidget(m_totals);
    auto* rates = new QGridLayout;
    // Rate k has its name in row 0 and its value in row 1 of grid column k. The same index picks
    // its label in m_rates and its value in Summary::rates, so the three must keep one order.
    for (std::size_t k = 0; k < report::kRateCount; ++k) {
        const report::Rate& rate = report::kRates[k];
        auto* name = new QLabel(QString::fromLatin1(rate.name.data(), rate.name.size()), figures);
        name->setToolTip(QString::fromUtf8(rate.hint.data(), rate.hint.size()));
        m_rates[k] = new QLabel(figures);
        m_rates[k]->setToolTip(name->toolTip());
        m_rates[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rates->addWidget(name, 0, static_cast<int>(k), Qt::AlignHCenter);
        rates->addWidget(m_rates[k], 1, static_cast<int>(k), Qt::AlignHCenter);
    }
    figuresLayout->addLayout(rates);

    m_chart = new CodesChart;
    // The chart keeps the height its names need; where the pane has less, it scrolls.
    m_chartArea = new QScrollArea;
    m_chartArea->setFrameShape(QFrame::NoFrame);
    m_chartArea->setWidgetResizable(true);
    m_chartArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chartArea->setWidget(m_chart);
    // With the horizontal scroll bar off, a narrower area would cut off the chart's right edge.
    // Room for the vertical bar is added so that its appearance does not take width from the
    // chart.
    m_chartArea->setMinimumWidth(m_chart->minimumWidth() +
                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    addWidget(figures);
    addWidget(m_chartArea);
    fitChartArea();
    // Extra width is shared 2 to 3: of 500 more pixels the figures get about 200 and the chart
    // about 300.
    setStretchFactor(0, 2);
    setStretchFactor(1, 3);
}

// Replaces whatever was shown before; null leaves an empty table and chart, no totals, and the
// rates as percentText writes a missing value.
void SummaryView::showSummary(const report::Summary* summary) {
    // Removes the rows only; clear() on the model would take the column headers with it.
    m_codes->removeRows(0, m_codes->rowCount());
    if (summary == nullptr) {
        m_totals->clear();
        for (QLabel* rate : m_rates) rate->setText(percentText(std::nullopt));
        m_chart->showCodes(nullptr);
        fitChartArea();
        return;
    }
    for (const report::CodeCount& line : summary->codes) {
        const QString code = line.code ? QString::number(*line.code) : QStringLiteral("—");
        const QString legend = line.legend.empty() ? QStringLiteral("(другой код)")
                                                   : QString::fromStdString(line.legend);
        const std::optional<double> share = summary->shareOf(line);
        // A line without a code shows a dash and passes -1 as its number, while code 12 passes the
        // text 12 and the number 12. A missing share likewise passes -1 beside its text.
        m_codes->appendRow({numberItem(code, line.code.value_or(-1)), textItem(legend),
                            countItem(line.count),
                            numberItem(percentText(share), share.value_or(-1))});
    }
    // Widths are measured from the rows present, so this has to follow the filling. Column 1 is
    // left out because it stretches.
    m_codesView->resizeColumnToContents(0);
    m_codesView->resizeColumnToContents(2);
    m_codesView->resizeColumnToContents(3);
    m_totals->setText(totalsLine(*summary));
    for (std::size_t k = 0; k < report::kRateCount; ++k) {
        m_rates[k]->setText(percentText(summary->rates[k]));
    }
    m_chart->showCodes(summary);
    fitChartArea();
}

// Takes the smaller of the chart's own minimum height and the height of kUnscrolledLines lines. If
// 12 lines need 300 pixels, a chart needing 200 gets 200, and one needing 500 gets 300 and
// scrolls. Call it after showCodes, as the chart's minimum depends on the codes it shows.
void SummaryView::fitChartArea() {
    // The pane makes room for the chart of the usual codes and a few more; beyond that the
    // chart scrolls rather than push the window past the screen.
    m_chartArea->setMinimumHeight(std::min(
        m_chart->minimumHeight(), CodesChart::heightFor(kUnscrolledLines, m_chart->fontMetrics())));
}

// The index is checked: at() throws std::out_of_range for kRateCount or more.
QString SummaryView::rateText(std::size_t rate) const { return m_rates.at(rate)->text(); }

QString SummaryView::totalsText() const { return m_totals->text(); }

}  // namespace ui
