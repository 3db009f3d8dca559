/*
 * Checks the way from a call's code to the figures of a report. A code gives a disposition, the
 * disposition a class, and a summary counts the codes and classes and holds the rates. The later
 * tests build summaries from a table of phone slots and from ready counts by code, and expect both
 * ways to agree.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SampleTables.h"
#include "report/Outcomes.h"
#include "report/SummaryText.h"

namespace report {
namespace {

// classOf takes the disposition, not the code, so each row checks two steps. An absent code is an
// outcome of its own (UH), while 0 is a code outside the legend and lands in UO with an empty
// legend, as do 6 and 98, the neighbours of 5 and 99.
TEST(Outcomes, EveryCodeFallsInItsDispositionAndClass) {
    struct Case {
        Code code;
        Disposition disposition;
        AaporClass aaporClass;
        std::string legend;
    };
    const std::vector<Case> cases{
        {1, Disposition::Complete, AaporClass::I, "Опрошен"},
        {2, Disposition::Refusal, AaporClass::R, "Отказ"},
        {3, Disposition::NoAnswer, AaporClass::UH, "Не взяли трубку/занято"},
        {4, Disposition::QuotaFilled, AaporClass::NE, "Не подходит по квоте"},
        {5, Disposition::NotHousehold, AaporClass::NE, "Не квартира"},
        {99, Disposition::NonWorking, AaporClass::NE, "Не существует телефон"},
        {std::nullopt, Disposition::NotAttempted, AaporClass::UH, "Не обработан"},
        {0, Disposition::OtherUnknown, AaporClass::UO, ""},
        {6, Disposition::OtherUnknown, AaporClass::UO, ""},
        {-1, Disposition::OtherUnknown, AaporClass::UO, ""},
        {98, Disposition::OtherUnknown, AaporClass::UO, ""},
        {INT32_MIN, Disposition::OtherUnknown, AaporClass::UO, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code ? std::to_string(*c.code) : "empty");
        EXPECT_EQ(dispositionOf(c.code), c.disposition);
        EXPECT_EQ(classOf(dispositionOf(c.code)), c.aaporClass);
        EXPECT_EQ(legendOf(c.code), c.legend);
    }
}

// One decimal, rounded half away from zero as Excel rounds the workbook's "0.0%": 1/16 is
// 6.25 % exactly in binary, which printf would round to even.
TEST(Outcomes, PercentTextRoundsAsExcelShowsTheShare) {
    struct Case {
        std::optional<double> fraction;
        const char* text;
    };
    // Ties go away from zero on both sides, so -6.25 % becomes -6,3 %. A value that rounds to zero
    // loses its sign: -0.01 % is shown as 0,0 %. A missing value and NaN both give the dash.
    const Case cases[] = {
        {0.125, "12,5 %"},
        {0.0, "0,0 %"},
        {1.0, "100,0 %"},
        {2.0 / 3, "66,7 %"},
        {1.0 / 16, "6,3 %"},
        {3.0 / 16, "18,8 %"},
        {1.0 / 32, "3,1 %"},
        // 29/400 comes out as 7.2499999... % in binary; to Excel's 15 digits it is 7.25 %.
        {29.0 / 400, "7,3 %"},
        {0.14499, "14,5 %"},
        {0.0004, "0,0 %"},
        {0.0005, "0,1 %"},
        {0.9995, "100,0 %"},
        {0.99949, "99,9 %"},
        {1e-20, "0,0 %"},
        {12.5, "1250,0 %"},
        {-1.0 / 16, "-6,3 %"},
        {-0.0001, "0,0 %"},
        {std::nullopt, "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percentText(c.fraction), c.text);
    }
}

// Takes the first line with this code; std::nullopt finds the numbers without a code. -1 means the
// code has no line at all, which differs from a line whose count is 0, as code 4 has below.
std::int64_t countOf(const Summary& s, Code code) {
    for (const CodeCount& line : s.codes) {
        if (line.code == code) return line.count;
    }
    return -1;
}

TEST(Outcomes, OnlyTheSlotsHoldingANumberCount) {
    // Seven numbers: the last row has two, and a code typed into an empty slot, or beside a
    // number of spaces only, is no number.
    const phonelist::PhoneTable table = tableOf({
        {"44-00-01", 1, ""},
        {"44-00-02", 2, "перезвон"},
        {"44-00-03", 3, ""},
        {"44-00-04", 99, ""},
        {"44-00-05", std::nullopt, ""},
        {"44-00-06", 7, ""},
        {"44-00-07", 1, ""},
        {"", 1, ""},
        {"   ", 2, ""},
    });
    const Summary s = summarize(table, "poll.tel");
    EXPECT_EQ(s.name, "poll.tel");
    EXPECT_EQ(s.numbers, 7);
    EXPECT_EQ(s.worked, 6);
    EXPECT_EQ(s.completes, 2);
    EXPECT_EQ(countOf(s, 1), 2);
    EXPECT_EQ(countOf(s, 7), 1);
    EXPECT_EQ(countOf(s, 4), 0);
    EXPECT_EQ(countOf(s, std::nullopt), 1);
    // UH takes the no-answer 3 and the number without a code, UO takes 7, NE takes 99.
    EXPECT_EQ(s.classes.uh, 2);
    EXPECT_EQ(s.classes.uo, 1);
    EXPECT_EQ(s.classes.ne, 1);
    const std::optional<double> rr1 = s.rates[rateIndex("RR1")];
    ASSERT_TRUE(rr1);
    // Two completes over I 2 + R 1 + UH 2 + UO 1 = 6; the non-working number stays out of the
    // denominator.
    EXPECT_DOUBLE_EQ(*rr1, 2.0 / 6);
    // Legend codes ascending, then other codes, then the numbers without a code.
    std::vector<Code> order;
    for (const CodeCount& line : s.codes) order.push_back(line.code);
    // Codes 4 and 5 keep their lines though no number has them.
    EXPECT_EQ(order, (std::vector<Code>{1, 2, 3, 4, 5, 99, 7, std::nullopt}));
}

TEST(Outcomes, CountsByCodeFromElsewhereMakeTheSummaryATableWouldMake) {
    // As a server adds them up: in any order, a code more than once, no-code lines too.
    const Summary s = summaryOfCounts(
        "Весна", {{7, 1}, {1, 1}, {std::nullopt, 1}, {99, 1}, {2, 1}, {3, 1}, {1, 1}, {5, 0}});
    const Summary t = summarize(tableOf({{"44-00-01", 1, ""},
                                         {"44-00-02", 2, ""},
                                         {"44-00-03", 3, ""},
                                         {"44-00-04", 99, ""},
                                         {"44-00-05", std::nullopt, ""},
                                         {"44-00-06", 7, ""},
                                         {"44-00-07", 1, ""}}));
    EXPECT_EQ(s.name, "Весна");
    EXPECT_EQ(s.numbers, t.numbers);
    EXPECT_EQ(s.worked, t.worked);
    EXPECT_EQ(s.completes, t.completes);
    std::vector<std::pair<Code, std::int64_t>> lines;
    std::vector<std::pair<Code, std::int64_t>> tableLines;
    for (const CodeCount& line : s.codes) lines.emplace_back(line.code, line.count);
    for (const CodeCount& line : t.codes) tableLines.emplace_back(line.code, line.count);
    // Pairs in sequence, so the order and the lines with a zero count must agree too.
    EXPECT_EQ(lines, tableLines);
    EXPECT_EQ(s.rates, t.rates);
}

}  // namespace
}  // namespace report
