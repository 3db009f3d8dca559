#include "ResultsPrintout.h"

#include <algorithm>
#include <vector>

#include <QAbstractItemModel>
#include <QChartView>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "report/Rates.h"
#include "report/SummaryText.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString percent(std::optional<double> fraction) { return fromUtf8(report::percentText(fraction)); }

QString count(std::int64_t value) { return QString::number(value); }

}  // namespace

QString totalsLine(const report::Summary& summary) {
    return QStringLiteral("Номеров: %1    обработано: %2    опрошено: %3")
        .arg(summary.numbers)
        .arg(summary.worked)
        .arg(summary.completes);
}

void paintResults(QPrinter& printer, const ResultsPrintout& printout) {
    if (printout.summary == nullptr) return;
    const report::Summary& summary = *printout.summary;
    QPainter painter(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel)
                            .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    QFont bold = font;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSize(14);
    qreal y = 0;
    auto lineHeight = [&painter] { return painter.fontMetrics().height() * 1.25; };
    auto newPageIfNeeded = [&](qreal needed) {
        if (y + needed <= page.height()) return;
        printer.newPage();
        y = 0;
    };
    // Columns as fractions of the page width; the first leftColumns are left aligned, the
    // rest right.
    auto row = [&](const QStringList& cells, const std::vector<qreal>& stops, int leftColumns) {
        newPageIfNeeded(lineHeight());
        for (int k = 0; k < cells.size(); ++k) {
            const qreal left = page.width() * stops[k];
            const qreal right = page.width() * stops[k + 1];
            const QRectF cell(left, y, right - left - page.width() * 0.01, lineHeight());
            painter.drawText(cell,
                             (k < leftColumns ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                             cells[k]);
        }
        y += lineHeight();
    };

    painter.setFont(title);
    painter.drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft, printout.heading);
    y += lineHeight() * 1.3;
    painter.setFont(font);
    painter.drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft, totalsLine(summary));
    y += lineHeight() * 1.5;

    const std::vector<qreal> codeStops{0.0, 0.08, 0.62, 0.80, 1.0};
    painter.setFont(bold);
    row({QStringLiteral("Код"), QStringLiteral("Результат"), QStringLiteral("Номеров"),
         QStringLiteral("Доля")},
        codeStops, 2);
    painter.setFont(font);
    for (const report::CodeCount& line : summary.codes) {
        row({line.code ? QString::number(*line.code) : QStringLiteral("—"),
             line.legend.empty() ? QStringLiteral("(другой код)") : fromUtf8(line.legend),
             count(line.count), percent(summary.shareOf(line))},
            codeStops, 2);
    }
    y += lineHeight() * 0.5;
    std::vector<qreal> rateStops;
    for (std::size_t k = 0; k <= report::kRateCount; ++k) {
        rateStops.push_back(static_cast<qreal>(k) / static_cast<qreal>(report::kRateCount));
    }
    QStringList names;
    QStringList values;
    for (std::size_t k = 0; k < report::kRateCount; ++k) {
        names.append(
            QString::fromLatin1(report::kRates[k].name.data(), report::kRates[k].name.size()));
        values.append(percent(summary.rates[k]));
    }
    painter.setFont(bold);
    row(names, rateStops, 1);
    painter.setFont(font);
    row(values, rateStops, 1);
    y += lineHeight();

    // The chart is drawn as a picture of the page's width, at the proportions it has on screen.
    const QSizeF shown = printout.chart->size();
    const qreal chartHeight = std::min(
        page.height() * 0.45, page.width() * shown.height() / std::max(1.0, shown.width()));
    newPageIfNeeded(chartHeight);
    printout.chart->render(&painter, QRectF(0, y, page.width(), chartHeight));
    y += chartHeight + lineHeight();

    if (printout.lists == nullptr) return;
    painter.setFont(bold);
    newPageIfNeeded(lineHeight() * 3);
    painter.drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft,
                     QStringLiteral("Списки папки"));
    y += lineHeight();
    const QAbstractItemModel& lists = *printout.lists;
    const int listColumns = lists.columnCount();
    QStringList headings;
    for (int column = 0; column < listColumns; ++column) {
        headings.append(lists.headerData(column, Qt::Horizontal).toString());
    }
    // The figures take the width of their widest text from the right; the names the rest.
    std::vector<qreal> listStops(listColumns + 1, 1.0);
    listStops[0] = 0.0;
    const QFontMetricsF boldMetrics(bold, &printer);
    const QFontMetricsF plainMetrics(font, &printer);
    for (int column = listColumns - 1; column > 0; --column) {
        qreal widest = boldMetrics.horizontalAdvance(headings[column]);
        for (int r = 0; r < lists.rowCount(); ++r) {
            widest = std::max(
                widest, plainMetrics.horizontalAdvance(lists.index(r, column).data().toString()));
        }
        listStops[column] = listStops[column + 1] - (widest / page.width() + 0.03);
    }
    row(headings, listStops, 1);
    painter.setFont(font);
    // In the order the table shows them, so the printout follows the chosen sorting.
    for (int r = 0; r < lists.rowCount(); ++r) {
        QStringList cells;
        for (int column = 0; column < listColumns; ++column) {
            cells.append(lists.index(r, column).data().toString());
        }
        row(cells, listStops, 1);
    }
    if (printout.failures.isEmpty()) return;
    y += lineHeight() * 0.5;
    painter.setFont(bold);
    newPageIfNeeded(lineHeight() * 2);
    painter.drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft,
                     QStringLiteral("Не удалось прочитать:"));
    y += lineHeight();
    painter.setFont(font);
    for (const QString& failure : printout.failures) {
        newPageIfNeeded(lineHeight());
        painter.drawText(QRectF(0, y, page.width(), lineHeight()),
                         Qt::AlignLeft | Qt::TextSingleLine, failure);
        y += lineHeight();
    }
}

}  // namespace ui
