#include "CodesChart.h"

#include <algorithm>
#include <iterator>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QValueAxis>

namespace ui {

namespace {

/// The chart's name of a code line: its legend, or the code where the legend has none. The
/// codes themselves stand in the table beside it; the chart keeps its width for the bars.
QString lineTitle(const report::CodeCount& line) {
    if (line.code && line.legend.empty()) return QStringLiteral("код %1").arg(*line.code);
    return QString::fromStdString(line.legend);
}

}  // namespace

CodesChart::CodesChart(QWidget* parent) : QChartView(new QChart, parent) {
    setRenderHint(QPainter::Antialiasing);
    // Wide enough for the longest legend text beside bars that can still be told apart.
    setMinimumWidth(480);
    drawCodes(*chart(), nullptr);
}

void CodesChart::showCodes(const report::Summary* summary) {
    drawCodes(*chart(), summary);
    setMinimumHeight(heightFor(summary != nullptr ? std::ssize(summary->codes) : 0, fontMetrics()));
}

int CodesChart::heightFor(qsizetype lines, const QFontMetrics& metrics) {
    // The chart cuts a name to "..." once its line is not a text line and the label's
    // margins high; around the lines go the title, the value axis with its title and the
    // margins, some six text lines in all.
    const int line = metrics.height() + 10;
    const int frame = metrics.height() * 6 + 12;
    return frame + line * static_cast<int>(std::max<qsizetype>(lines, 4));
}

void drawCodes(QChart& chart, const report::Summary* summary) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    chart.legend()->hide();
    chart.setMargins(QMargins(4, 4, 4, 4));
    chart.setBackgroundRoundness(0);
    chart.setTitle(QStringLiteral("Номера по результатам"));
    if (summary == nullptr) return;

    // Horizontal bars leave room for the legend texts, which are too long to stand under
    // vertical ones; the first code is drawn at the top, as in the table.
    auto* bars = new QBarSet(QStringLiteral("Номеров"));
    QStringList categories;
    std::int64_t highest = 0;
    for (auto line = summary->codes.rbegin(); line != summary->codes.rend(); ++line) {
        bars->append(static_cast<qreal>(line->count));
        categories.append(lineTitle(*line));
        highest = std::max(highest, line->count);
    }
    bars->setLabelColor(Qt::black);
    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart.addSeries(series);

    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    chart.addAxis(categoryAxis, Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    auto* valueAxis = new QValueAxis;
    // Room beyond the longest bar for its label; whole numbers only.
    valueAxis->setRange(0,
                        static_cast<qreal>(std::max<std::int64_t>(4, highest + highest / 8 + 1)));
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    valueAxis->setTitleText(QStringLiteral("Номеров"));
    chart.addAxis(valueAxis, Qt::AlignBottom);
    series->attachAxis(valueAxis);
}

}  // namespace ui
