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

QString totalsLine(const report::Summary& summary, std::optional<std::int64_t> attempts) {
    QString line = QStringLiteral("Номеров: %1    обработано: %2    опрошено: %3")
                       .arg(summary.numbers)
                       .arg(summary.worked)
                       .arg(summary.completes);
    if (attempts) line += QStringLiteral("    попыток: %1").arg(*attempts);
    return line;
}

namespace {

// The pages are laid out twice: once to count them, once to paint them with the count in
// every footer.
struct Pages {
    bool drawing = false;
    int number = 1;
    int count = 1;
};

QFont printoutFont() { return QFont(QStringLiteral("DejaVu Sans"), 10); }

QRectF pageArea(QPrinter& printer) {
    return printer.pageRect(QPrinter::DevicePixel)
        .translated(-printer.pageRect(QPrinter::DevicePixel).topLeft());
}

qreal footerHeight(QPrinter& printer) {
    return QFontMetricsF(printoutFont(), &printer).height() * 1.5;
}

void drawFooter(QPrinter& printer, QPainter& painter, const Pages& pages) {
    if (!pages.drawing) return;
    const QRectF page = pageArea(printer);
    const QFont shown = painter.font();
    painter.setFont(printoutFont());
    painter.drawText(
        QRectF(0, page.height() - footerHeight(printer), page.width(), footerHeight(printer)),
        Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
        QStringLiteral("Стр. %1 из %2").arg(pages.number).arg(pages.count));
    painter.setFont(shown);
}

void paintPages(QPrinter& printer, QPainter& painter, const ResultsPrintout& printout,
                Pages& pages) {
    const report::Summary& summary = *printout.summary;
    const QRectF page = pageArea(printer);
    QFont font = printoutFont();
    QFont bold = font;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSize(14);
    qreal y = 0;
    auto lineHeight = [&painter] { return painter.fontMetrics().height() * 1.25; };
    auto drawText = [&](const QRectF& rect, int flags, const QString& text) {
        if (pages.drawing) painter.drawText(rect, flags, text);
    };
    auto newPageIfNeeded = [&](qreal needed) {
        if (y + needed <= page.height() - footerHeight(printer)) return;
        drawFooter(printer, painter, pages);
        if (pages.drawing) printer.newPage();
        ++pages.number;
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
            drawText(cell, (k < leftColumns ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     cells[k]);
        }
        y += lineHeight();
    };

    painter.setFont(title);
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft, printout.heading);
    y += lineHeight() * 1.3;
    painter.setFont(font);
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft, totalsLine(summary));
    y += lineHeight() * 1.5;

    const std::vector<qreal> codeStops{0.0, 0.08, 0.62, 0.80, 1.0};
    painter.setFont(bold);
    row({QStringLiteral("Код"), QStringLiteral("Результат"), QStringLiteral("Номеров"),
         QStringLiteral("Доля")},
        codeStops, 2);
    painter.setFont(font);
    for (const report::CodeCount& line : summary.codes) {
        row({line.code ? QString::number(*line.code) : QStringLiteral("—"),
             fromUtf8(line.shownLegend()), count(line.count), percent(summary.shareOf(line))},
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
    row({fromUtf8(report::eligibilityText(summary.eligibility))}, {0.0, 1.0}, 1);
    y += lineHeight();

    // The chart is drawn as a picture of the page's width, at the proportions it has on screen.
    const QSizeF shown = printout.chart->size();
    const qreal chartHeight = std::min(
        page.height() * 0.45, page.width() * shown.height() / std::max(1.0, shown.width()));
    newPageIfNeeded(chartHeight);
    if (pages.drawing) printout.chart->render(&painter, QRectF(0, y, page.width(), chartHeight));
    y += chartHeight + lineHeight();

    if (printout.lists == nullptr) return;
    painter.setFont(bold);
    newPageIfNeeded(lineHeight() * 3);
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft,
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
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft,
             QStringLiteral("Не удалось прочитать:"));
    y += lineHeight();
    painter.setFont(font);
    for (const QString& failure : printout.failures) {
        newPageIfNeeded(lineHeight());
        drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft | Qt::TextSingleLine,
                 failure);
        y += lineHeight();
    }
}

}  // namespace

void paintResults(QPrinter& printer, const ResultsPrintout& printout) {
    if (printout.summary == nullptr) return;
    QPainter painter(&printer);
    Pages pages;
    paintPages(printer, painter, printout, pages);
    pages = {true, 1, pages.number};
    paintPages(printer, painter, printout, pages);
    drawFooter(printer, painter, pages);
}

}  // namespace ui
