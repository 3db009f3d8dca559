/*
 * Prints lists through GridPrinter into temporary PDFs and checks the finished pages with the
 * readers from PdfReader.h. A test builds rows, hands them to setGrid, adds footer texts where it
 * needs them and calls printToPdf. The returned path then goes to a text reader for wording and
 * counts, or to a word reader for positions. Tests that need column edges end their rows with an
 * empty one, where gridRules can find the vertical rules. The tests of shareColumnWidths call it
 * directly and print nothing.
 */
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
    // The running number n goes up by one per slot, not per row, so row r (from 0) and slot s hold
    // n = 5r + s - 1. With two rows the last number is 244-00-09, with twenty it is 244-00-99;
    // tests use these texts to find a row on the page. Numbers stay distinct up to n = 9999, which
    // is 2000 rows; a longer list would start again at 244-00-00.
    std::vector<phonelist::Row> rows(static_cast<std::size_t>(count));
    int n = 0;
    for (phonelist::Row& row : rows) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot, ++n) {
            row[phonelist::telField(slot)] = phonelist::writtenForm(244, n / 100 % 100, n % 100);
            // Multiples of 7 get a code from 0 to 5 and a note: n = 0 gets code 0, n = 7 gets code
            // 1, n = 14 gets code 2. The other slots leave both fields unset, so filled and empty
            // cells are mixed on a page.
            if (n % 7 == 0) {
                row[phonelist::markField(slot)] = std::int32_t{n % 6};
                row[phonelist::noteField(slot)] = std::string("перезвон");
            }
        }
    }
    return rows;
}

// QString counts case-sensitively by default, and the tests rely on it: the capitals of the form's
// title and the lower-case word in the legend do not add to the five column headings that start
// with a capital.
qsizetype countOf(const QString& text, const QString& what) { return text.count(what); }

// Gives each test its own temporary folder, which is deleted with the fixture, and a fixed path
// and moment for the footer.
class GridPrinterTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test prints into a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Prints into the fixture's folder and returns the file's path. The writer is destroyed on
    // return, before a reader opens the file. Two prints in one test need different names if both
    // files are to be kept, because the same name means the same path. The page count that print
    // reports is handed out only when a pointer is given.
    QString printToPdf(const print::GridPrinter& printer,
                       const QString& name = QStringLiteral("form.pdf"), int* pages = nullptr,
                       const QPageSize& size = QPageSize(QPageSize::A4)) {
        const QString path = m_dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(size);
        const int count = printer.print(writer);
        if (pages) *pages = count;
        return path;
    }

    /// What the print command does: fresh footer texts for this print.
    static void fillFooter(print::GridPrinter& printer, const QString& path,
                           const QString& moment) {
        // Clearing has to come before the two additions: the printer may have been used for an
        // earlier print, and its texts must not appear beside the new ones.
        printer.clearFooterTexts();
        printer.addFooterRightText(moment);
        printer.addFooterLeftText(path);
    }

    // Cyrillic letters and a space in the path make the footer checks cover more than plain ASCII
    // names.
    const QString m_path = u("/home/опрос/списки/poll 1.tel");
    // A fixed moment in UTC with a fixed locale keeps the expected text the same whatever the
    // clock, time zone and language of the machine.
    const QString m_moment =
        print::footerDateTime(QDateTime(QDate(2024, 3, 12), QTime(14, 5, 7), QTimeZone::utc()),
                              QLocale(QLocale::Russian, QLocale::Russia));
    QTemporaryDir m_dir;
};

TEST_F(GridPrinterTest, LongListRunsOverPagesWithHeaderTitlesAndFooterOnEach) {
    print::GridPrinter printer;
    // 2000 rows of five slots make 10,000 numbers, exactly the range from 244-00-00 to 244-99-99,
    // so each number occurs once in the list.
    printer.setGrid(makeRows(2000));
    fillFooter(printer, m_path, m_moment);
    int printed = 0;
    const QStringList pages =
        pdfPageTexts(printToPdf(printer, QStringLiteral("long.pdf"), &printed));

    // Without many pages the checks of first, middle and last page below would prove little. The
    // reader's count must also agree with the count that print returned.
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
        EXPECT_EQ(countOf(page, u("Стр. %1 из %2").arg(i + 1).arg(pages.size())), 1)
            << "page " << i + 1;
        // The legend belongs to the first page only and the signature lines to the last only; the
        // titles and the footer checked above repeat on each page.
        EXPECT_EQ(countOf(page, u("Коды результата:")), i == 0 ? 1 : 0) << "page " << i + 1;
        EXPECT_EQ(countOf(page, u("Интервьюер")), i == pages.size() - 1 ? 1 : 0)
            << "page " << i + 1;
        all += page;
    }
    // Every number once: no row is lost or repeated at a page break.
    static const QRegularExpression number(QStringLiteral("244-\\d\\d-\\d\\d"));
    // Both totals are needed. The count alone would still be 10,000 if one row were lost and
    // another printed twice; the set drops duplicates and would then come out smaller.
    QSet<QString> numbers;
    int found = 0;
    for (const QRegularExpressionMatch& m : number.globalMatch(all)) {
        numbers.insert(m.captured());
        ++found;
    }
    EXPECT_EQ(found, 2000 * 5);
    EXPECT_EQ(numbers.size(), 2000 * 5);
}

TEST_F(GridPrinterTest, TheLegendListsTheAddedCodesAfterTheSix) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(3));
    // The added codes skip 7, so the legend has to print the codes it is given and cannot simply
    // count on from 5.
    printer.setExtraCodes({{6, u("Частичное интервью")}, {8, u("Назначен звонок")}});
    fillFooter(printer, m_path, m_moment);
    const QStringList pages = pdfPageTexts(printToPdf(printer));
    ASSERT_EQ(pages.size(), 1);
    // The legend may wrap on the page. Collapsing whitespace turns line breaks and layout padding
    // into single spaces, so one expected string fits wherever the lines break. The semicolon
    // after the fifth code matters too: without added codes a full stop stands there.
    const QString text = printtest::simplified(pages[0]);
    EXPECT_TRUE(text.contains(u("5 - Не квартира; 6 - Частичное интервью; 8 - Назначен звонок.")))
        << text.toStdString();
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
    // The patterns fix the exact number of underscores. A shorter line fails the repeat count, and
    // a longer one fails because a space, a slash or the end of the text must follow the last
    // underscore. Tabs and runs of spaces between the parts have already become single spaces.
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
    // The dollar sign keeps the bold face from counting as the regular one, while a prefix before
    // the font's name is still accepted.
    EXPECT_TRUE(fonts.filter(QRegularExpression(QStringLiteral("LiberationSans$"))).size() > 0)
        << fonts.join(QLatin1Char(' ')).toStdString();
}

TEST_F(GridPrinterTest, PrintingAgainShowsOnlyTheCurrentFooter) {
    print::GridPrinter printer;
    // 300 rows need more than one page, so a leftover footer would be noticed on later pages as
    // well as on the first.
    printer.setGrid(makeRows(300));
    const QString firstPath = u("/tmp/первый.tel");
    fillFooter(printer, firstPath, u("01.01.2024 10:00:00"));
    printToPdf(printer, QStringLiteral("first.pdf"));
    // The same printer object is used for both prints on purpose: a new one could not show texts
    // left over from the first.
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
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QStringList lines = pages[i].split(QLatin1Char('\n'));
        // The moment picks out the footer's line. With no path, that line must hold the page
        // number and the moment and nothing else, which is why the whole simplified line is
        // compared instead of searching for a part of it.
        const QStringList footer = lines.filter(m_moment);
        ASSERT_EQ(footer.size(), 1) << pages[i].toStdString();
        EXPECT_EQ(footer[0].simplified(),
                  u("Стр. %1 из %2 ").arg(i + 1).arg(pages.size()) + m_moment);
    }
}

TEST_F(GridPrinterTest, UserTextIsNeverReadAsMarkup) {
    std::vector<phonelist::Row> rows = makeRows(1);
    // Read as markup, the tag would vanish and the entity would shrink to a bare ampersand, so
    // finding the typed characters unchanged shows that the note was printed literally. The path
    // below tests the same for the footer.
    rows[0][phonelist::noteField(2)] = std::string("<i>a&amp;");
    rows[0][phonelist::noteField(3)] = std::string("два\nстр");
    print::GridPrinter printer;
    // The note columns of slots 2 and 3, the sixth and ninth widths, are set to 150 so that the
    // two test notes have room on one line.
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

// The words of a page lying wholly between two x positions.
std::vector<printtest::PdfWord> wordsWithin(const printtest::PdfPage& page, double left,
                                            double right) {
    constexpr double kSlack = 0.5;
    std::vector<printtest::PdfWord> inside;
    for (const printtest::PdfWord& word : page.words)
        if (word.xMin >= left - kSlack && word.xMax <= right + kSlack) inside.push_back(word);
    return inside;
}

// Returns the first word equal to the whole text, or null. The pointer leads into page.words, so
// the page must outlive it and its words must not change meanwhile.
const printtest::PdfWord* findWord(const printtest::PdfPage& page, const QString& text) {
    const auto found = std::find_if(page.words.begin(), page.words.end(),
                                    [&](const auto& word) { return word.text == text; });
    return found == page.words.end() ? nullptr : &*found;
}

// The rules of the grid, read from the empty row that ends the rows: it holds nothing else.
std::vector<double> gridRules(const QString& pdf, const printtest::PdfPage& page,
                              const QString& lastNumber) {
    const printtest::PdfWord* last = findWord(page, lastNumber);
    if (last == nullptr) return {};
    double below = last->yMax + 40;
    for (const printtest::PdfWord& word : page.words)
        if (word.yMin > last->yMax + 0.5) below = std::min(below, word.yMin);
    return printtest::pdfVerticalRules(pdf, 0, last->yMax + 0.5, below - 0.5);
}

// Rows as makeRows gives them, then an empty row as the user may add at the end.
std::vector<phonelist::Row> rowsEndingEmpty(int count) {
    std::vector<phonelist::Row> rows = makeRows(count);
    rows.emplace_back();
    return rows;
}

// A ten-character note prints at its own width: the page has the room, which the numbers do
// not need, so no note is narrowed to the note column's share of the screen's width.
TEST_F(GridPrinterTest, ATenCharacterNotePrintsUnsqueezedInsideItsColumnWhereThePageAllows) {
    const QString note = u("перезвонил");
    std::vector<phonelist::Row> rows = rowsEndingEmpty(2);
    for (int slot = 1; slot <= phonelist::kSlotCount; ++slot)
        rows[0][phonelist::noteField(slot)] = note.toStdString();
    // Prints the rows with the given widths and measures the note in points, or returns 0 when it
    // is not found. The checks inside are EXPECT because gtest's ASSERT macros can only be used in
    // functions returning void, and this lambda returns a number. The rules are read only when a
    // place for them is given.
    const auto widthOfNote = [&](const std::vector<int>& widths, const QString& name,
                                 std::vector<double>* rules) {
        print::GridPrinter printer;
        printer.setGrid(rows, widths);
        const QString pdf = printToPdf(printer, name);
        const std::vector<printtest::PdfPage> pages = pdfPageWords(pdf);
        EXPECT_EQ(pages.size(), 1u);
        if (pages.empty()) return 0.0;
        const printtest::PdfWord* word = findWord(pages[0], note);
        EXPECT_NE(word, nullptr);
        if (rules != nullptr) *rules = gridRules(pdf, pages[0], u("244-00-09"));
        return word != nullptr ? word->xMax - word->xMin : 0.0;
    };
    // A note column far wider than the note: nothing to narrow.
    const double natural =
        widthOfNote({100, 50, 600, 100, 50, 50, 100, 50, 50, 100, 50, 50, 100, 50, 50},
                    u("roomy.pdf"), nullptr);
    std::vector<double> rules;
    const double nominal = widthOfNote({}, u("nominal.pdf"), &rules);
    EXPECT_GT(natural, 0.0);
    // Both prints use the same text, so a difference in width can only come from the note being
    // narrowed. A tenth of a point allows for rounding.
    EXPECT_NEAR(nominal, natural, 0.1) << "the note was narrowed";

    // Fifteen columns have sixteen edges. The indexing below needs them all: slot index 4 reads
    // rules 14 and 15.
    ASSERT_EQ(rules.size(), 16u);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(m_dir.filePath(u("nominal.pdf")));
    for (int slot = 0; slot < phonelist::kSlotCount; ++slot) {
        // Each slot has three columns, number, code and note, so its note column lies between
        // rules 3 * slot + 2 and 3 * slot + 3; for the first slot these are rules 2 and 3.
        const std::vector<printtest::PdfWord> inside =
            wordsWithin(pages[0], rules[static_cast<std::size_t>(3 * slot + 2)],
                        rules[static_cast<std::size_t>(3 * slot + 3)]);
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                                [&](const auto& word) { return word.text == note; }))
            << "slot " << slot + 1;
    }
}

// Rows leave room to write a code by hand, and no text touches the rules beside it.
TEST_F(GridPrinterTest, RowsAreTallEnoughToWriteACodeAndTextsKeepClearOfTheRules) {
    std::vector<phonelist::Row> rows = rowsEndingEmpty(20);
    // The lowest 32-bit value is the widest code a cell can hold, eleven characters with its sign.
    // It is written as a subtraction because 2147483648 does not fit an int, so negating it would
    // not give an int constant.
    rows[3][phonelist::markField(2)] = std::int32_t{-2147483647 - 1};
    rows[4][phonelist::noteField(5)] = std::string("Нет ответа");
    print::GridPrinter printer;
    printer.setGrid(rows);
    const QString pdf = printToPdf(printer);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<double> rules = gridRules(pdf, pages[0], u("244-00-99"));
    ASSERT_EQ(rules.size(), 16u);

    constexpr double kPointsPerMm = 72.0 / 25.4;
    std::vector<double> tops;
    // Between the first two rules lie the numbers of slot 1, one per row; the prefix leaves out
    // the title. Sorted tops of equal-sized text lie one row height apart, and 5 mm is about 14.17
    // points.
    for (const printtest::PdfWord& word : wordsWithin(pages[0], rules[0], rules[1]))
        if (word.text.startsWith(u("244-"))) tops.push_back(word.yMin);
    ASSERT_EQ(tops.size(), 20u);
    std::sort(tops.begin(), tops.end());
    for (std::size_t k = 1; k < tops.size(); ++k)
        EXPECT_GE(tops[k] - tops[k - 1], 5.0 * kPointsPerMm - 0.01) << "row " << k;

    // Between the titles and the empty last row every word is a cell's text.
    const printtest::PdfWord* first = findWord(pages[0], u("244-00-00"));
    const printtest::PdfWord* last = findWord(pages[0], u("244-00-99"));
    ASSERT_TRUE(first != nullptr && last != nullptr);
    int cells = 0;
    for (const printtest::PdfWord& word : pages[0].words) {
        // Skips the title and legend above the first row and the signature lines below the last,
        // which are not bound to the columns.
        if (word.yMin < first->yMin - 0.5 || word.yMax > last->yMax + 0.5) continue;
        ++cells;
        for (double rule : rules) {
            // A word has to lie wholly on one side of each rule, at least one point away. A word
            // crossing a rule fails both halves of the condition.
            EXPECT_TRUE(word.xMax <= rule - 1.0 || word.xMin >= rule + 1.0)
                << word.text.toStdString() << " touches the rule at " << rule;
        }
    }
    // Twenty rows hold at least their hundred numbers. Without this check the loop would also pass
    // if the filter above had skipped all the words.
    EXPECT_GE(cells, 20 * 5);
}

TEST_F(GridPrinterTest, PagesAreNumberedBetweenThePathAndTheMomentWithoutTouchingThem) {
    print::GridPrinter printer;
    printer.setGrid(makeRows(300));
    // The path is 102 characters long, too long to stay whole beside a page number in the middle
    // and the moment on the right.
    const QString path = u("/home/опрос/") + QString(40, QLatin1Char('x')) + u("/") +
                         QString(40, QLatin1Char('y')) + u("/poll.tel");
    fillFooter(printer, path, m_moment);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(printToPdf(printer));
    ASSERT_GT(pages.size(), 1u);
    const QString total = QString::number(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const printtest::PdfPage& page = pages[i];
        const printtest::PdfWord* label = findWord(page, u("Стр."));
        // The moment's text has a space between date and time, so the word reader returns it as
        // two words; the date comes first.
        const printtest::PdfWord* date = findWord(page, m_moment.section(QLatin1Char(' '), 0, 0));
        ASSERT_TRUE(label != nullptr && date != nullptr) << "page " << i + 1;
        // The footer's line, left to right.
        std::vector<printtest::PdfWord> line;
        for (const printtest::PdfWord& word : page.words)
            if (std::abs(word.yMin - label->yMin) < 1.0) line.push_back(word);
        std::sort(line.begin(), line.end(),
                  [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
        const auto at = std::find_if(line.begin(), line.end(),
                                     [&](const auto& word) { return word.text == u("Стр."); });
        // The label must be followed by the page number, the joining word and the total. If the
        // label were not found, the distance would be 0 and the test would stop here, before at[1]
        // to at[3] are read.
        ASSERT_GE(line.end() - at, 4) << "page " << i + 1;
        EXPECT_EQ(at[1].text, QString::number(i + 1));
        EXPECT_EQ(at[2].text, u("из"));
        EXPECT_EQ(at[3].text, total);
        // The four words are centred as a group, from the left edge of the label to the right edge
        // of the total. The middle must not shift with the length of the path.
        const double middle = (at[0].xMin + at[3].xMax) / 2;
        EXPECT_NEAR(middle, page.width / 2, 1.0) << "page " << i + 1;
        // The path gives way; the date stays whole.
        ASSERT_NE(at, line.begin()) << "page " << i + 1;
        // At least five points stay free on both sides of the page number. The path must still
        // begin with its first folders, so it is shortened further along, not at its start.
        EXPECT_LT(at[-1].xMax, at[0].xMin - 5.0) << "page " << i + 1;
        EXPECT_GT(date->xMin, at[3].xMax + 5.0) << "page " << i + 1;
        EXPECT_TRUE(line.front().text.startsWith(u("/home/опрос/"))) << "page " << i + 1;
        EXPECT_TRUE(line.back().text == m_moment.section(QLatin1Char(' '), 1, 1));
    }
}

TEST_F(GridPrinterTest, EmptyListPrintsTheWholeFormOnOnePage) {
    // setGrid is never called here, so this covers a printer in its initial state.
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
    // Fifteen widths are expected, one per grid column. An empty list is the one other accepted
    // length and stands for the nominal widths.
    EXPECT_THROW(printer.setGrid(makeRows(1), {100, 50, 50}), std::invalid_argument);
    EXPECT_NO_THROW(printer.setGrid(makeRows(1), {}));
}

struct WidthCase {
    const char* name;
    std::vector<int> widths;
};

// gtest finds this by name when it reports a parameter. Without it a failure would show the struct
// as raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring a second ::testing::Test
// base beside the one GridPrinterTest already has.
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
    // The extremes start at the opposite edges of the page, so the first word replaces both. All
    // words count here, so the footer and the signature lines are held to the margins too.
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

// Only the proportions should matter on paper: the wide and the narrow window have the same ratios
// at very different sizes. A width of 0 stands for a hidden column, and its slot must still keep
// its heading.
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
// Wide numbers leave little room for the codes and notes beside them on screen.
const std::vector<int> kWideNumbers = {150, 40,  40, 150, 40,  40, 150, 40,
                                       40,  150, 40, 40,  150, 40, 40};
// A page too narrow for what the columns need: they share it by their needs.
const QPageSize kNarrowPage(QSizeF(80, 120), QPageSize::Millimeter, u("narrow"));

// One value placed in a column of the first slot, with the widths and the page that make it tight,
// and the text that must be readable there in full.
struct WholeTextCase {
    const char* name;
    std::vector<int> widths;  // empty: the nominal widths
    QPageSize page;
    int column;  // a grid column of slot 1
    phonelist::Value value;
    const char* printed;
};

void PrintTo(const WholeTextCase& c, std::ostream* os) { *os << c.name; }

class WholeTextTest : public GridPrinterTest, public ::testing::WithParamInterface<WholeTextCase> {
protected:
    // The words lying wholly between two x positions, read top to bottom, left to right,
    // without the spaces between them.
    static QString wordsBetween(const printtest::PdfPage& page, double left, double right) {
        std::vector<printtest::PdfWord> inside = wordsWithin(page, left, right);
        // Words whose tops differ by up to half a point are taken as one line and ordered by x. A
        // note wrapped over two lines is thus put back together in reading order, and leaving out
        // the spaces makes wrapped and unwrapped text compare equal.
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
    std::vector<phonelist::Row> rows = rowsEndingEmpty(2);
    // The value replaces what makeRows put in the first row. The grid column is translated to its
    // field first, since a row is indexed by field and not by position on the page.
    rows[0][static_cast<std::size_t>(phonelist::gridColumns()[c.column].field)] = c.value;
    print::GridPrinter printer;
    printer.setGrid(rows, c.widths);
    fillFooter(printer, m_path, m_moment);
    const QString pdf = printToPdf(printer, u("form.pdf"), nullptr, c.page);
    const std::vector<printtest::PdfPage> pages = pdfPageWords(pdf);
    ASSERT_FALSE(pages.empty());
    const printtest::PdfPage& page = pages[0];
    // The second row's last number marks the end of the filled rows. If it were not on the first
    // page as one whole word, no rules would come back and the size check would stop the test.
    const std::vector<double> edges = gridRules(pdf, page, u("244-00-09"));
    ASSERT_EQ(edges.size(), 16u);
    // Joins the text of count neighbouring columns starting at first. The highest call is
    // column(12, 3), which reads edge 15, the last of the sixteen.
    const auto column = [&](int first, int count = 1) {
        return wordsBetween(page, edges[static_cast<std::size_t>(first)],
                            edges[static_cast<std::size_t>(first + count)]);
    };

    EXPECT_TRUE(column(c.column).contains(u(c.printed).remove(QLatin1Char(' '))))
        << column(c.column).toStdString();
    for (int slot = 0; slot < phonelist::kSlotCount; ++slot) {
        // The slot's heading spans its three columns, so it is looked for across all of them; the
        // three titles below must each lie inside their own column.
        EXPECT_TRUE(column(3 * slot, 3).contains(u("Телефон"))) << "slot " << slot + 1;
        EXPECT_TRUE(column(3 * slot).contains(u("Номер"))) << "slot " << slot + 1;
        // The title is written without its space because wordsBetween joins words directly.
        EXPECT_TRUE(column(3 * slot + 1).contains(u("Кодрез."))) << "slot " << slot + 1;
        EXPECT_TRUE(column(3 * slot + 2).contains(u("Примеч."))) << "slot " << slot + 1;
    }
}

const QPageSize kA4(QPageSize::A4);

// The wide-number cases squeeze codes and notes on an ordinary page; the narrow-page cases leave
// too little room even for the numbers. The number case uses 244-99-99, which makeRows(2) does not
// produce, so it cannot be confused with another row's number.
INSTANTIATE_TEST_SUITE_P(
    NarrowColumns, WholeTextTest,
    ::testing::Values(WholeTextCase{"LongNote", kWideNumbers, kA4, kSlot1Note,
                                    std::string("Нет ответа"), "Нет ответа"},
                      WholeTextCase{"TenDigitCode", kWideNumbers, kA4, kSlot1Code,
                                    std::int32_t{2147483647}, "2147483647"},
                      WholeTextCase{"NegativeCode", kWideNumbers, kA4, kSlot1Code,
                                    std::int32_t{-2147483647 - 1}, "-2147483648"},
                      WholeTextCase{"CyrillicWordOnANarrowPage",
                                    {},
                                    kNarrowPage,
                                    kSlot1Note,
                                    std::string("перезвонил"),
                                    "перезвонил"},
                      WholeTextCase{"NoteOfThreeWordsOnANarrowPage",
                                    {},
                                    kNarrowPage,
                                    kSlot1Note,
                                    std::string("не жил. фонд"),
                                    "не жил. фонд"},
                      WholeTextCase{"NumberOnANarrowPage",
                                    {},
                                    kNarrowPage,
                                    kSlot1Tel,
                                    std::string("244-99-99"),
                                    "244-99-99"},
                      WholeTextCase{"CodeOnANarrowPage", kWideNumbers, kNarrowPage, kSlot1Code,
                                    std::int32_t{2147483647}, "2147483647"},
                      WholeTextCase{"NoteOnANarrowPage", kWideNumbers, kNarrowPage, kSlot1Note,
                                    std::string("Щ-перезвон"), "Щ-перезвон"}),
    [](const ::testing::TestParamInfo<WholeTextCase>& test) { return test.param.name; });

// One call of shareColumnWidths: the given screen widths, the least width each column needs, the
// width to fill, and the result.
struct ShareCase {
    const char* name;
    std::vector<double> given;
    std::vector<double> needed;
    double available;
    std::vector<double> expected;
};

class ShareTest : public ::testing::TestWithParam<ShareCase> {};

// The widths are sums and quotients of doubles, hence the small tolerance instead of exact
// equality.
TEST_P(ShareTest, ColumnsGetWhatTheyNeedAndShareTheRestByTheirGivenWidths) {
    const ShareCase& c = GetParam();
    const std::vector<double> widths = print::shareColumnWidths(c.given, c.needed, c.available);
    ASSERT_EQ(widths.size(), c.expected.size());
    for (std::size_t i = 0; i < widths.size(); ++i)
        EXPECT_NEAR(widths[i], c.expected[i], 1e-9) << "column " << i;
}

// In ANoteNeedsMore plain shares would be 200, 100 and 100, but the note needs 160; it is held
// there and the other 240 are split 2 to 1 into 160 and 80. In TwoRoundsOfHolding that 80 is below
// the second column's need of 90, so it is held as well and 150 remain. Needs of 500 on 250 are
// halved to 150, 50 and 50. A given width of 0 stays 0 despite a need of 30, and an empty list of
// needs leaves the plain shares.
INSTANTIATE_TEST_SUITE_P(
    Widths, ShareTest,
    ::testing::Values(
        ShareCase{"NeedsWithinTheShares", {100, 50, 50}, {40, 10, 20}, 400, {200, 100, 100}},
        ShareCase{"ANoteNeedsMore", {100, 50, 50}, {40, 10, 160}, 400, {160, 80, 160}},
        ShareCase{"TwoRoundsOfHolding", {100, 50, 50}, {40, 90, 160}, 400, {150, 90, 160}},
        ShareCase{"NeedsFillThePage", {100, 50, 50}, {200, 100, 100}, 400, {200, 100, 100}},
        ShareCase{"APageTooNarrowSharesByNeed", {100, 50, 50}, {300, 100, 100}, 250, {150, 50, 50}},
        ShareCase{"AHiddenColumnStaysHidden", {100, 0, 50}, {40, 30, 20}, 300, {200, 0, 100}},
        ShareCase{"NothingNeeded", {1, 1, 2}, {}, 100, {25, 25, 50}}),
    [](const ::testing::TestParamInfo<ShareCase>& test) { return test.param.name; });

// Regenerates the sample page shown in the README: run with
// --gtest_also_run_disabled_tests --gtest_filter=*WriteSamplePage and QUORLEN_SAMPLE_PDF set.
TEST_F(GridPrinterTest, DISABLED_WriteSamplePage) {
    const QString target = qEnvironmentVariable("QUORLEN_SAMPLE_PDF");
    // Running it without the variable fails with a message instead of writing to an unnamed file.
    ASSERT_FALSE(target.isEmpty()) << "QUORLEN_SAMPLE_PDF names the PDF to write";
    // A list as an interviewer leaves it: scattered numbers, some codes and notes.
    std::vector<phonelist::Row> rows(60);
    std::uint32_t state = 12345;
    // A small linear congruential generator with a fixed seed, so the sample does not change from
    // run to run. The state wraps at 32 bits as unsigned arithmetic does. The upper half is used
    // because the low bits of such a generator repeat after short periods. The result lies between
    // 0 and n - 1.
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % n);
    };
    // Code 3 is listed twice and so comes up about twice as often as the others. The bounds 7 and
    // 3 passed to next below must match the lengths of these two arrays.
    const std::int32_t codes[] = {1, 2, 3, 3, 4, 5, 99};
    const char* notes[] = {"перезвон", "Нет ответа", "вечером"};
    for (phonelist::Row& row : rows) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            row[phonelist::telField(slot)] = phonelist::writtenForm(244, next(100), next(100));
            // About one slot in three gets a code and one in eight a note, drawn independently, so
            // a note can stand without a code.
            if (next(3) == 0) row[phonelist::markField(slot)] = codes[next(7)];
            if (next(8) == 0) row[phonelist::noteField(slot)] = std::string(notes[next(3)]);
        }
    }
    print::GridPrinter printer;
    printer.setGrid(rows);
    fillFooter(printer, m_path, m_moment);
    // Written straight to the target and not through printToPdf, whose folder is deleted after the
    // test.
    QPdfWriter writer(target);
    writer.setPageSize(QPageSize(QPageSize::A4));
    EXPECT_GT(printer.print(writer), 0);
}

}  // namespace
