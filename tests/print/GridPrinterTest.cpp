#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QDateTime>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include "PdfReader.h"
#include "phonelist/Fields.h"
#include "phonelist/GridColumns.h"
#include "phonelist/PhoneNumber.h"
#include "print/DateTimeText.h"
#include "print/GridPrinter.h"

namespace {

using printtest::pdfPageTexts;
using printtest::pdfPageWords;

QString u(const char* text) { return QString::fromUtf8(text); }

// Distinct numbers 244-00-00, 244-00-01, ... slot after slot, with a result code and a note
// on every seventh number.
std::vector<phonelist::Row> makeRows(int count) {
    std::vector<phonelist::Row> rows(static_cast<std::size_t>(count));
    int n = 0;
    for (phonelist::Row& row : rows) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot, ++n) {
            row[phonelist::telField(slot)] = phonelist::writtenForm(244, n / 100 % 100, n % 100);
            if (n % 7 == 0) {
                row[phonelist::markField(slot)] = std::int32_t{n % 6};
                row[phonelist::noteField(slot)] = std::string("перезвон");
            }
        }
    }
    return rows;
}

qsizetype countOf(const QString& text, const QString& what) { return text.count(what); }

class GridPrinterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString printToPdf(const print::GridPrinter& printer,
                       const QString& name = QStringLiteral("form.pdf"), int* pages = nullptr) {
        const QString path = m_dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        const int count = printer.print(writer);
        if (pages) *pages = count;
        return path;
    }

    /// What the print command does: fresh footer texts for this print.
    static void fillFooter(print::GridPrinter& printer, const QString& path,
                           const QString& moment) {
        printer.clearFooterTexts();
        printer.addFooterRightText(moment);
        printer.addFooterLeftText(path);
    }

    const QString m_path = u("/home/опрос/списки/poll 1.tel");
    const QString m_moment =
        print::footerDateTime(QDateTime(QDate(2024, 3, 12), QTime(14, 5, 7), QTimeZone::utc()),
                              QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir m_dir;
};

TEST_F(GridPrinterTest, LongListRunsOverPagesWithHeaderTitlesAndFooterOnEach) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(2000));
    fillFooter(printer, m_path, m_moment);
    int printed = 0;
    const QStringList pages =
        pdfPageTexts(printToPdf(printer, QStringLiteral("long.pdf"), &printed));

    ASSERT_GT(pages.size(), 10);
    EXPECT_EQ(pages.size(), printed);
    QString all;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QString& page = pages[i];
        EXPECT_EQ(countOf(page, u("СПИСОК ТЕЛЕФОНОВ")), 1) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Телефон")), 5) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Номер")), 5) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Код рез.")), 5) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Примеч.")), 5) << "page " << i + 1;
        EXPECT_EQ(countOf(page, m_path), 1) << "page " << i + 1;
        EXPECT_EQ(countOf(page, m_moment), 1) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Коды результата:")), i == 0 ? 1 : 0) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Интервьюер")), i == pages.size() - 1 ? 1 : 0)
            << "page " << i + 1;
        all += page;
    }
    // Every number once: no row is lost or repeated at a page break.
    static const QRegularExpression number(QStringLiteral("244-\\d\\d-\\d\\d"));
    QSet<QString> numbers;
    int found = 0;
    for (const QRegularExpressionMatch& m : number.globalMatch(all)) {
        numbers.insert(m.captured());
        ++found;
    }
    EXPECT_EQ(found, 2000 * 5);
    EXPECT_EQ(numbers.size(), 2000 * 5);
}

TEST_F(GridPrinterTest, LegendAndSignatureLinesPrintWithTheirExactLines) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(3));
    fillFooter(printer, m_path, m_moment);
    const QString pdf = printToPdf(printer);
    const QStringList pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString text = printtest::simplified(pages[0]);

    EXPECT_TRUE(
        text.contains(u("Коды результата: 99 - Не существует телефон; 1 - Опрошен; "
                        "2 - Отказ; 3 - Не взяли трубку/занято; 4 - Не подходит по "
                        "квоте; 5 - Не квартира.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QRegularExpression(u("Дата начала_{11} Дата окончания _{10} Дата контроля_{13}(\\s|$)"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QRegularExpression(u("Интервьюер _{11}/_{23}/ Контролер _{10}/_{18}/(\\s|$)"))))
        << text.toStdString();

    // The legend and the grid come before the signature lines, the titles before the rows.
    const qsizetype legend = text.indexOf(u("Коды результата:"));
    const qsizetype titles = text.indexOf(u("Телефон"));
    const qsizetype firstRow = text.indexOf(u("244-00-00"));
    const qsizetype signatures = text.indexOf(u("Дата начала"));
    EXPECT_LT(legend, titles);
    EXPECT_LT(titles, firstRow);
    EXPECT_LT(firstRow, signatures);

    // Arial's stand-in carries the Cyrillic text, the bold parts in its bold face.
    const QStringList fonts = printtest::pdfFonts(pdf);
    EXPECT_TRUE(fonts.filter(QStringLiteral("LiberationSans-Bold")).size() > 0)
        << fonts.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(fonts.filter(QRegularExpression(QStringLiteral("LiberationSans$"))).size() > 0)
        << fonts.join(QLatin1Char(' ')).toStdString();
}

TEST_F(GridPrinterTest, PrintingAgainShowsOnlyTheCurrentFooter) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(300));
    const QString firstPath = u("/tmp/первый.tel");
    fillFooter(printer, firstPath, u("01.01.2024 10:00:00"));
    printToPdf(printer, QStringLiteral("first.pdf"));
    fillFooter(printer, m_path, m_moment);
    const QStringList pages = pdfPageTexts(printToPdf(printer, QStringLiteral("second.pdf")));

    ASSERT_GT(pages.size(), 1);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(countOf(pages[i], m_path), 1) << "page " << i + 1;
        EXPECT_EQ(countOf(pages[i], m_moment), 1) << "page " << i + 1;
        EXPECT_FALSE(pages[i].contains(firstPath)) << "page " << i + 1;
        EXPECT_FALSE(pages[i].contains(u("01.01.2024"))) << "page " << i + 1;
    }
}

TEST_F(GridPrinterTest, NeverSavedListHasAnEmptyLeftFooter) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(300));
    fillFooter(printer, QString(), m_moment);
    const QStringList pages = pdfPageTexts(printToPdf(printer));

    ASSERT_GT(pages.size(), 1);
    for (const QString& page : pages) {
        const QStringList lines = page.split(QLatin1Char('\n'));
        const QStringList footer = lines.filter(m_moment);
        ASSERT_EQ(footer.size(), 1) << page.toStdString();
        EXPECT_EQ(footer[0].trimmed(), m_moment);
    }
}

TEST_F(GridPrinterTest, UserTextIsNeverReadAsMarkup) {
    std::vector<phonelist::Row> rows = makeRows(1);
    rows[0][phonelist::noteField(2)] = std::string("<i>a&amp;");
    rows[0][phonelist::noteField(3)] = std::string("два\nстр");
    print::GridPrinter printer;
    printer.setGrid(rows, {100, 50, 50, 100, 50, 150, 100, 50, 150, 100, 50, 50, 100, 50, 50});
    const QString path = u("/home/u/<b>x&amp;y</b>.tel");
    fillFooter(printer, path, m_moment);
    const QStringList pages = pdfPageTexts(printToPdf(printer));

    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(path)) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(u("<i>a&amp;"))) << pages[0].toStdString();
    // A line break inside a note stays on the note's one line.
    EXPECT_TRUE(pages[0].contains(u("два стр"))) << pages[0].toStdString();
}

TEST_F(GridPrinterTest, FullNoteIsNarrowedToStayInsideItsColumn) {
    std::vector<phonelist::Row> rows = makeRows(1);
    rows[0][phonelist::noteField(1)] = std::string("перезвонил");  // ten characters
    print::GridPrinter printer;
    printer.setGrid(rows);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(printToPdf(printer));
    ASSERT_EQ(pages.size(), 1u);

    // The first slot's note column ends a fifth of the way across the grid.
    constexpr double kMargin = 72.0 / 2.54;
    const double columnRight = kMargin + (pages[0].width - 2 * kMargin) * 200.0 / 1000.0;
    const auto note = std::find_if(pages[0].words.begin(), pages[0].words.end(),
                                   [](const auto& word) { return word.text == u("перезвонил"); });
    ASSERT_NE(note, pages[0].words.end());
    EXPECT_LE(note->xMax, columnRight);
    EXPECT_GT(note->xMin, columnRight - (pages[0].width - 2 * kMargin) * 50.0 / 1000.0);
}

TEST_F(GridPrinterTest, EmptyListPrintsTheWholeFormOnOnePage) {
    print::GridPrinter printer;
    fillFooter(printer, m_path, m_moment);
    const QStringList pages = pdfPageTexts(printToPdf(printer));

    ASSERT_EQ(pages.size(), 1);
    for (const char* part : {"СПИСОК ТЕЛЕФОНОВ", "Коды результата:", "Телефон", "Примеч.",
                             "Дата контроля", "Контролер"})
        EXPECT_TRUE(pages[0].contains(u(part))) << part;
}

TEST_F(GridPrinterTest, WidthsOtherThanOnePerColumnAreRefused) {
    print::GridPrinter printer;
    EXPECT_THROW(printer.setGrid(makeRows(1), {100, 50, 50}), std::invalid_argument);
    EXPECT_NO_THROW(printer.setGrid(makeRows(1), {}));
}

struct WidthCase {
    const char* name;
    std::vector<int> widths;
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class GridWidthTest : public GridPrinterTest, public ::testing::WithParamInterface<WidthCase> {};

// The grid spans the page inside the 1 cm margins, whatever widths the screen had, and still
// shows every slot under its own heading.
TEST_P(GridWidthTest, GridFitsThePageWidthWithFiveHeadings) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(40), GetParam().widths);
    fillFooter(printer, m_path, m_moment);
    const QString pdf = printToPdf(printer);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(pdf);
    ASSERT_FALSE(pages.empty());

    constexpr double kMargin = 72.0 / 2.54;  // 1 cm in points
    constexpr double kSlack = 1.0;
    const printtest::PdfPage& page = pages[0];
    double left = page.width, right = 0;
    int headings = 0;
    for (const printtest::PdfWord& word : page.words) {
        left = std::min(left, word.xMin);
        right = std::max(right, word.xMax);
        if (word.text == u("Телефон")) ++headings;
    }
    EXPECT_GE(left, kMargin - kSlack);
    EXPECT_LE(right, page.width - kMargin + kSlack);
    EXPECT_EQ(headings, 5);

    // The number of the fifth slot of the first row is on the page.
    EXPECT_TRUE(pdfPageTexts(pdf)[0].contains(u("244-00-04")));
}

INSTANTIATE_TEST_SUITE_P(
    ScreenWidths, GridWidthTest,
    ::testing::Values(
        WidthCase{"Nominal", {}},
        WidthCase{"WideWindow",
                  {300, 150, 150, 300, 150, 150, 300, 150, 150, 300, 150, 150, 300, 150, 150}},
        WidthCase{"UnevenColumns",
                  {180, 40, 120, 90, 60, 60, 250, 30, 30, 100, 50, 50, 140, 70, 200}},
        WidthCase{"NarrowWindow", {40, 20, 20, 40, 20, 20, 40, 20, 20, 40, 20, 20, 40, 20, 20}},
        WidthCase{"HiddenNoteColumn",
                  {100, 50, 0, 100, 50, 50, 100, 50, 50, 100, 50, 50, 100, 50, 50}}),
    [](const ::testing::TestParamInfo<WidthCase>& test) { return test.param.name; });

constexpr int kSlot1Tel = 0, kSlot1Code = 1, kSlot1Note = 2;  // grid columns of slot 1
// Wide numbers leave little room for the codes and notes beside them.
const std::vector<int> kWideNumbers = {150, 40,  40, 150, 40,  40, 150, 40,
                                       40,  150, 40, 40,  150, 40, 40};
const std::vector<int> kCrampedSlot = {12, 4,   4,  100, 50,  50, 100, 50,
                                       50, 100, 50, 50,  100, 50, 50};

struct WholeTextCase {
    const char* name;
    std::vector<int> widths;  // empty: the nominal widths
    int column;               // a grid column of slot 1
    phonelist::Value value;
    const char* printed;
};

void PrintTo(const WholeTextCase& c, std::ostream* os) { *os << c.name; }

class WholeTextTest : public GridPrinterTest, public ::testing::WithParamInterface<WholeTextCase> {
protected:
    // The words lying wholly between two x positions, read top to bottom, left to right,
    // without the spaces between them.
    static QString wordsBetween(const printtest::PdfPage& page, double left, double right) {
        constexpr double kSlack = 0.5;
        std::vector<printtest::PdfWord> inside;
        for (const printtest::PdfWord& word : page.words)
            if (word.xMin >= left - kSlack && word.xMax <= right + kSlack) inside.push_back(word);
        std::stable_sort(inside.begin(), inside.end(), [](const auto& a, const auto& b) {
            return a.yMin + 0.5 < b.yMin || (std::abs(a.yMin - b.yMin) <= 0.5 && a.xMin < b.xMin);
        });
        QString text;
        for (const printtest::PdfWord& word : inside) text += word.text;
        return text;
    }
};

// A cell or title wider than its column is narrowed, wrapped or set smaller, never cut: every
// character prints, inside its own column. A cut code reads as another number.
TEST_P(WholeTextTest, EveryCharacterOfCellsAndTitlesPrintsInsideItsColumn) {
    const WholeTextCase& c = GetParam();
    std::vector<phonelist::Row> rows = makeRows(2);
    rows[0][static_cast<std::size_t>(phonelist::gridColumns()[c.column].field)] = c.value;
    print::GridPrinter printer;
    printer.setGrid(rows, c.widths);
    fillFooter(printer, m_path, m_moment);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(printToPdf(printer));
    ASSERT_EQ(pages.size(), 1u);
    const printtest::PdfPage& page = pages[0];

    std::vector<double> widths;
    for (const auto& column : phonelist::gridColumns()) widths.push_back(column.width);
    if (!c.widths.empty()) widths.assign(c.widths.begin(), c.widths.end());
    constexpr double kMargin = 72.0 / 2.54;
    const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    std::vector<double> edges{kMargin};
    for (double width : widths)
        edges.push_back(edges.back() + (page.width - 2 * kMargin) * width / total);
    const auto column = [&](int first, int count = 1) {
        return wordsBetween(page, edges[static_cast<std::size_t>(first)],
                            edges[static_cast<std::size_t>(first + count)]);
    };

    EXPECT_TRUE(column(c.column).contains(u(c.printed).remove(QLatin1Char(' '))))
        << column(c.column).toStdString();
    for (int slot = 0; slot < phonelist::kSlotCount; ++slot) {
        EXPECT_TRUE(column(3 * slot, 3).contains(u("Телефон"))) << "slot " << slot + 1;
        EXPECT_TRUE(column(3 * slot).contains(u("Номер"))) << "slot " << slot + 1;
        EXPECT_TRUE(column(3 * slot + 1).contains(u("Кодрез."))) << "slot " << slot + 1;
        EXPECT_TRUE(column(3 * slot + 2).contains(u("Примеч."))) << "slot " << slot + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    NarrowColumns, WholeTextTest,
    ::testing::Values(WholeTextCase{"LongNote", kWideNumbers, kSlot1Note, std::string("Нет ответа"),
                                    "Нет ответа"},
                      WholeTextCase{"TenDigitCode", kWideNumbers, kSlot1Code,
                                    std::int32_t{2147483647}, "2147483647"},
                      WholeTextCase{"NegativeCode", kWideNumbers, kSlot1Code,
                                    std::int32_t{-2147483647 - 1}, "-2147483648"},
                      WholeTextCase{"CyrillicWordWiderThanItsColumn", kWideNumbers, kSlot1Note,
                                    std::string("перезвонил"), "перезвонил"},
                      WholeTextCase{"NoteOfThreeWords", kWideNumbers, kSlot1Note,
                                    std::string("не жил. фонд"), "не жил. фонд"},
                      WholeTextCase{"NumberInCrampedColumn", kCrampedSlot, kSlot1Tel,
                                    std::string("244-99-99"), "244-99-99"},
                      WholeTextCase{"CodeInCrampedColumn", kCrampedSlot, kSlot1Code,
                                    std::int32_t{2147483647}, "2147483647"},
                      WholeTextCase{"NoteInCrampedColumn", kCrampedSlot, kSlot1Note,
                                    std::string("Щ-перезвон"), "Щ-перезвон"}),
    [](const ::testing::TestParamInfo<WholeTextCase>& test) { return test.param.name; });

// Regenerates the sample page shown in the README: run with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSamplePage and QUORLEN_SAMPLE_PDF set.
TEST_F(GridPrinterTest, DISABLED_WriteSamplePage) {
    const QString target = qEnvironmentVariable("QUORLEN_SAMPLE_PDF");
    ASSERT_FALSE(target.isEmpty()) << "QUORLEN_SAMPLE_PDF names the PDF to write";
    // A list as an interviewer leaves it: scattered numbers, some codes and notes.
    std::vector<phonelist::Row> rows(60);
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % n);
    };
    const std::int32_t codes[] = {1, 2, 3, 3, 4, 5, 99};
    const char* notes[] = {"перезвон", "Нет ответа", "вечером"};
    for (phonelist::Row& row : rows) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            row[phonelist::telField(slot)] = phonelist::writtenForm(244, next(100), next(100));
            if (next(3) == 0) row[phonelist::markField(slot)] = codes[next(7)];
            if (next(8) == 0) row[phonelist::noteField(slot)] = std::string(notes[next(3)]);
        }
    }
    print::GridPrinter printer;
    printer.setGrid(rows);
    fillFooter(printer, m_path, m_moment);
    QPdfWriter writer(target);
    writer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_GT(printer.print(writer), 0);
}

}  // namespace
