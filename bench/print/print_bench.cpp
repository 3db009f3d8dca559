/*
 * Measures printing a phone list to PDF, laying it out without painting, and showing it in a print
 * preview. The rows are made once for each size and shared by the benchmarks, which ask for them
 * before their timed loops. For the smaller list the same cells also go through an HTML table and
 * QTextDocument, as a yardstick for the grid printer. The program has its own main because the
 * preview needs a QApplication before any benchmark runs.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>

#include "phonelist/Fields.h"
#include "phonelist/GridColumns.h"
#include "phonelist/PhoneNumber.h"
#include "print/GridPrinter.h"

namespace {

constexpr int kRows = 2000;
constexpr int kLargeRows = 100000;

// Distinct numbers, five to a row, with a result code and a note on every seventh.
std::vector<phonelist::Row> makeRows(int count) {
    std::vector<phonelist::Row> out(static_cast<std::size_t>(count));
    int n = 0;
    for (phonelist::Row& row : out) {
        // n runs on from row to row and is never reset, which is what keeps the numbers distinct
        // over the whole list.
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot, ++n) {
            // The exchange goes up by one every ten thousand numbers: n = 12345 gives exchange 245
            // with the pairs 23 and 45.
            row[phonelist::telField(slot)] =
                phonelist::writtenForm(244 + n / 10000, n / 100 % 100, n % 100);
            if (n % 7 == 0) {
                // The code runs from 0 to 5: n = 7 gives 1, n = 14 gives 2 and n = 42 gives 0.
                row[phonelist::markField(slot)] = std::int32_t{n % 6};
                row[phonelist::noteField(slot)] = std::string("перезвон");
            }
        }
    }
    return out;
}

// Ten thousand numbers: one exchange drawn whole.
const std::vector<phonelist::Row>& benchRows() {
    static const std::vector<phonelist::Row> rows = makeRows(kRows);
    return rows;
}

// Half a million numbers, a list read from a file rather than drawn.
const std::vector<phonelist::Row>& largeRows() {
    static const std::vector<phonelist::Row> rows = makeRows(kLargeRows);
    return rows;
}

// The path and the time are fixed text, so the footer is the same in every run.
void fillFooter(print::GridPrinter& printer) {
    printer.clearFooterTexts();
    printer.addFooterLeftText(QStringLiteral("/home/user/poll.tel"));
    printer.addFooterRightText(QStringLiteral("12.03.2024 14:05:07"));
}

// A value that is neither text nor a number gives an empty string, so its table cell stays blank.
QString cell(const phonelist::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
    if (const auto* number = std::get_if<std::int32_t>(&value)) return QString::number(*number);
    return {};
}

// The same cells as an HTML table with the two title rows.
QString htmlTable(const std::vector<phonelist::Row>& rows) {
    const auto& columns = phonelist::gridColumns();
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" width=\"100%\"><tr>");
    // Each span is the index of its first column and the number of columns it covers; the title is
    // taken from that first column.
    for (const auto& [first, count] : phonelist::upperTitleSpans(columns))
        html += QStringLiteral("<th colspan=\"%1\">%2</th>")
                    .arg(count)
                    .arg(QString::fromStdString(columns[first].upper).toHtmlEscaped());
    html += QStringLiteral("</tr><tr>");
    for (const auto& column : columns)
        html += QStringLiteral("<th>") + QString::fromStdString(column.lower).toHtmlEscaped() +
                QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const phonelist::Row& row : rows) {
        html += QStringLiteral("<tr>");
        for (const auto& column : columns)
            html += QStringLiteral("<td>") + cell(row[column.field]).toHtmlEscaped() +
                    QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

void BM_PrintList_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    const auto& rows = benchRows();
    int pages = 0;
    for (auto _ : state) {
        // The printer is made and given its rows inside the loop, so the time covers the whole
        // job, as it does for the QTextDocument way below. The benchmarks of the large list set
        // the grid once, before the loop, and leave that cost out.
        print::GridPrinter printer;
        printer.setGrid(rows);
        fillFooter(printer);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        pages = printer.print(writer);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintList_2000)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentPrint_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.pdf"));
    const auto& rows = benchRows();
    for (auto _ : state) {
        QTextDocument doc;
        // Building the HTML string is part of the measured time, since a caller printing this way
        // would have to do it too.
        doc.setHtml(htmlTable(rows));
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        doc.print(&writer);
    }
}
BENCHMARK(BM_QTextDocumentPrint_2000)->Unit(benchmark::kMillisecond);

// The layout alone: the pages are planned, and painting stops before the first of them.
void BM_LayOutList_100000(benchmark::State& state) {
    QTemporaryDir dir;
    print::GridPrinter printer;
    printer.setGrid(largeRows());
    fillFooter(printer);
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(QStringLiteral("list.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The page count is taken from the callback's second argument, and returning false is what
        // stops the printing.
        printer.print(writer, [&](int, int pageCount) {
            pages = pageCount;
            return false;
        });
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LayOutList_100000)->Unit(benchmark::kMillisecond);

// Layout and painting as the preview does them: every page recorded for the screen.
void BM_PreviewList_100000(benchmark::State& state) {
    print::GridPrinter printer;
    printer.setGrid(largeRows());
    fillFooter(printer);
    // The preview works on the grid printer's own QPrinter and does not own it, so printer must be
    // declared first and outlive the preview.
    QPrintPreviewWidget preview(&printer.printer());
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                     [&](QPrinter* target) { printer.print(*target); });
    // updatePreview emits paintRequested before it returns, so the connected lambda prints the
    // list within the timed loop and no event loop is needed.
    for (auto _ : state) preview.updatePreview();
    state.counters["pages"] = preview.pageCount();
}
BENCHMARK(BM_PreviewList_100000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PrintList_100000(benchmark::State& state) {
    QTemporaryDir dir;
    print::GridPrinter printer;
    printer.setGrid(largeRows());
    fillFooter(printer);
    int pages = 0;
    for (auto _ : state) {
        // Each pass writes to the same path, so the folder holds one PDF however many passes there
        // are.
        QPdfWriter writer(dir.filePath(QStringLiteral("list.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        pages = printer.print(writer);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintList_100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // This must come before QApplication, which picks its platform plugin while it is constructed.
    // A platform already set in the environment is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // the preview is a widget
    // QApplication has already taken its own options out of argv, and Initialize takes the
    // benchmark ones. Whatever is left is known to neither and ends the program with 1 before
    // anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
