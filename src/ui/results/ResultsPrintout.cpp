#include "ResultsPrintout.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QAbstractItemModel>
#include <QChart>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>

#include "CodesChart.h"
#include "print/DateTimeText.h"
#include "report/Rates.h"
#include "report/SummaryText.h"
#include "ui/common/NativePath.h"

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

void drawFooter(QPrinter& printer, QPainter& painter, const Pages& pages, const QString& printed) {
    if (!pages.drawing) return;
    const QRectF page = pageArea(printer);
    const QFont shown = painter.font();
    painter.setFont(printoutFont());
    const QRectF foot(0, page.height() - footerHeight(printer), page.width(),
                      footerHeight(printer));
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, printed);
    painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                     QStringLiteral("Стр. %1 из %2").arg(pages.number).arg(pages.count));
    painter.setFont(shown);
}

/// The chart of the summary's codes, laid out afresh for paper, whatever the window shows:
/// as tall as its names need, and at least half as high as it is wide.
struct PaperChart {
    QGraphicsScene scene;
    QSizeF size;

    explicit PaperChart(const report::Summary& summary) {
        auto* chart = new QChart;
        scene.addItem(chart);
        drawCodes(*chart, &summary);
        constexpr qreal kWidth = 640;
        const QFontMetrics metrics(chart->font());
        size = QSizeF(kWidth, std::max(kWidth / 2, static_cast<qreal>(CodesChart::heightFor(
                                                       std::ssize(summary.codes), metrics))));
        chart->resize(size);
        // The axes are laid out when the chart's layout is, which would otherwise wait for
        // the event loop.
        chart->layout()->activate();
    }
};

void paintPages(QPrinter& printer, QPainter& painter, const ResultsPrintout& printout,
                Pages& pages) {
    const report::Summary& summary = *printout.summary;
    const QString printed = print::footerDateTime(printout.printedAt);
    const QRectF page = pageArea(printer);
    QFont font = printoutFont();
    QFont bold = font;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSize(14);
    const QFontMetricsF boldMetrics(bold, &printer);
    const QFontMetricsF plainMetrics(font, &printer);
    qreal y = 0;
    auto lineHeight = [&painter] { return painter.fontMetrics().height() * 1.25; };
    auto drawText = [&](const QRectF& rect, int flags, const QString& text) {
        if (pages.drawing) painter.drawText(rect, flags, text);
    };
    // Whether the part of this height starts a new page.
    auto newPageIfNeeded = [&](qreal needed) {
        if (y + needed <= page.height() - footerHeight(printer)) return false;
        drawFooter(printer, painter, pages, printed);
        if (pages.drawing) printer.newPage();
        ++pages.number;
        y = 0;
        return true;
    };
    // Columns as fractions of the page width; the first leftColumns are left aligned and
    // broken into lines where they are too long for their column, the rest right aligned. A
    // row that starts a page has the table's header drawn above it first.
    auto row = [&](const QStringList& cells, const std::vector<qreal>& stops, int leftColumns,
                   const std::function<void()>& header = {}) {
        const qreal gap = page.width() * 0.01;
        auto cellWidth = [&](int k) { return page.width() * (stops[k + 1] - stops[k]) - gap; };
        QTextOption wrapped(Qt::AlignLeft | Qt::AlignVCenter);
        wrapped.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const qreal padding = lineHeight() - painter.fontMetrics().height();
        qreal height = lineHeight();
        for (int k = 0; k < leftColumns && k < cells.size(); ++k) {
            const QRectF bounds =
                painter.boundingRect(QRectF(0, 0, cellWidth(k), page.height()), cells[k], wrapped);
            height = std::max(height, bounds.height() + padding);
        }
        if (newPageIfNeeded(height) && header) header();
        for (int k = 0; k < cells.size(); ++k) {
            const QRectF cell(page.width() * stops[k], y, cellWidth(k), height);
            if (!pages.drawing) continue;
            if (k < leftColumns) {
                painter.drawText(cell, cells[k], wrapped);
            } else {
                painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, cells[k]);
            }
        }
        y += height;
    };
    // A text of any length over the page's width, broken into as many lines as it needs.
    auto paragraph = [&](const QString& text) {
        QTextOption wrap(Qt::AlignLeft);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QRectF bounds =
            painter.boundingRect(QRectF(0, 0, page.width(), page.height()), text, wrap);
        newPageIfNeeded(bounds.height());
        if (pages.drawing)
            painter.drawText(QRectF(0, y, page.width(), bounds.height()), text, wrap);
        y += bounds.height() + lineHeight() * 0.25;
    };

    painter.setFont(title);
    paragraph(printout.heading);
    painter.setFont(font);
    if (!printout.folder.isEmpty()) {
        paragraph(QStringLiteral("Папка: %1").arg(displayPath(printout.folder)));
    }
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft, totalsLine(summary));
    y += lineHeight() * 1.5;

    // The code takes the width of the widest one, so that no code is cut; the legend the
    // room up to the counts.
    const QStringList codeHeadings{QStringLiteral("Код"), QStringLiteral("Результат"),
                                   QStringLiteral("Номеров"), QStringLiteral("Доля")};
    QList<QStringList> codeLines;
    qreal widestCode = boldMetrics.horizontalAdvance(codeHeadings[0]);
    for (const report::CodeCount& line : summary.codes) {
        const QString code = line.code ? QString::number(*line.code) : QStringLiteral("—");
        widestCode = std::max(widestCode, plainMetrics.horizontalAdvance(code));
        codeLines.append(
            {code, line.legend.empty() ? QStringLiteral("(другой код)") : fromUtf8(line.legend),
             count(line.count), percent(summary.shareOf(line))});
    }
    const std::vector<qreal> codeStops{0.0, widestCode / page.width() + 0.03, 0.62, 0.80, 1.0};
    const auto codeHeader = [&] {
        painter.setFont(bold);
        row(codeHeadings, codeStops, 2);
        painter.setFont(font);
    };
    codeHeader();
    for (const QStringList& cells : codeLines) row(cells, codeStops, 2, codeHeader);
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
    newPageIfNeeded(lineHeight() * 2);
    row(names, rateStops, 1);
    painter.setFont(font);
    row(values, rateStops, 1);
    y += lineHeight();

    // The chart as a picture of the page's width, at the proportions it was laid out in, or
    // narrower where the page has not the height.
    {
        PaperChart chart(summary);
        const qreal maxHeight = (page.height() - footerHeight(printer)) * 0.8;
        qreal width = page.width();
        qreal height = width * chart.size.height() / chart.size.width();
        if (height > maxHeight) {
            width *= maxHeight / height;
            height = maxHeight;
        }
        newPageIfNeeded(height);
        if (pages.drawing) {
            chart.scene.render(&painter, QRectF(0, y, width, height),
                               QRectF(QPointF(0, 0), chart.size));
        }
        y += height + lineHeight();
    }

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
    for (int column = listColumns - 1; column > 0; --column) {
        qreal widest = boldMetrics.horizontalAdvance(headings[column]);
        for (int r = 0; r < lists.rowCount(); ++r) {
            widest = std::max(
                widest, plainMetrics.horizontalAdvance(lists.index(r, column).data().toString()));
        }
        listStops[column] = listStops[column + 1] - (widest / page.width() + 0.03);
    }
    const auto listHeader = [&] {
        painter.setFont(bold);
        row(headings, listStops, 1);
        painter.setFont(font);
    };
    listHeader();
    // In the order the table shows them, so the printout follows the chosen sorting.
    for (int r = 0; r < lists.rowCount(); ++r) {
        QStringList cells;
        for (int column = 0; column < listColumns; ++column) {
            cells.append(lists.index(r, column).data().toString());
        }
        row(cells, listStops, 1, listHeader);
    }
    if (printout.failures.isEmpty()) return;
    y += lineHeight() * 0.5;
    painter.setFont(bold);
    newPageIfNeeded(lineHeight() * 2);
    drawText(QRectF(0, y, page.width(), lineHeight()), Qt::AlignLeft,
             QStringLiteral("Не удалось прочитать:"));
    y += lineHeight();
    painter.setFont(font);
    for (const QString& failure : printout.failures) paragraph(failure);
}

}  // namespace

void paintResults(QPrinter& printer, const ResultsPrintout& printout) {
    if (printout.summary == nullptr) return;
    QPainter painter(&printer);
    Pages pages;
    paintPages(printer, painter, printout, pages);
    pages = {true, 1, pages.number};
    paintPages(printer, painter, printout, pages);
    drawFooter(printer, painter, pages, print::footerDateTime(printout.printedAt));
}

}  // namespace ui
