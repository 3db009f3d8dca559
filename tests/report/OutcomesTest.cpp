#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "files/TelFile.h"
#include "report/Outcomes.h"
#include "report/SummaryText.h"

namespace report {
namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::telField;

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

TEST(Outcomes, RatesAsComputedByHandWithoutValueForZeroDenominators) {
    struct Case {
        ClassCounts counts;  // I, R, UH, UO, NE
        std::optional<double> rr1, rr3, coop1, ref1, con1;
    };
    const std::optional<double> none;
    const std::vector<Case> cases{
        // e = 4/5; RR3 = 2 / (4 + 0.8 * 6) = 2 / 8.8.
        {{2, 2, 4, 2, 1}, 2.0 / 10, 2.0 / 8.8, 0.5, 2.0 / 10, 4.0 / 10},
        // Nothing at all: every rate is undefined.
        {{0, 0, 0, 0, 0}, none, none, none, none, none},
        // Only ineligible numbers: no denominator holds anything.
        {{0, 0, 0, 0, 7}, none, none, none, none, none},
        // Only unknown numbers: RR1 is 0, but e has no basis, nor has COOP1.
        {{0, 0, 5, 3, 0}, 0.0, none, none, 0.0, 0.0},
        // Unknowns and ineligibles: e = 0 leaves RR3 with a zero denominator.
        {{0, 0, 5, 0, 2}, 0.0, none, none, 0.0, 0.0},
        // Other codes alone count as unknown eligibility.
        {{1, 0, 0, 3, 0}, 0.25, 0.25, 1.0, 0.0, 0.25},
        // Everything completed.
        {{4, 0, 0, 0, 0}, 1.0, 1.0, 1.0, 0.0, 1.0},
        // Refusals only, with unknowns: e = 1/2, RR3 = 0 / (3 + 0.5 * 2).
        {{0, 3, 2, 0, 3}, 0.0, 0.0, 0.0, 0.6, 0.6},
    };
    for (const Case& c : cases) {
        const ClassCounts& n = c.counts;
        SCOPED_TRACE(testing::Message()
                     << n.i << ' ' << n.r << ' ' << n.uh << ' ' << n.uo << ' ' << n.ne);
        const Rates rates = ratesOf(n);
        auto expectRate = [](const char* name, std::optional<double> got,
                             std::optional<double> want) {
            SCOPED_TRACE(name);
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-12);
            }
        };
        expectRate("RR1", rates.rr1, c.rr1);
        expectRate("RR3", rates.rr3, c.rr3);
        expectRate("COOP1", rates.coop1, c.coop1);
        expectRate("REF1", rates.ref1, c.ref1);
        expectRate("CON1", rates.con1, c.con1);
    }
}

TEST(Outcomes, PercentTextHasOneDecimalAndTheDecimalComma) {
    EXPECT_EQ(percentText(0.125), "12,5 %");
    EXPECT_EQ(percentText(0.0), "0,0 %");
    EXPECT_EQ(percentText(1.0), "100,0 %");
    EXPECT_EQ(percentText(2.0 / 3), "66,7 %");
    EXPECT_EQ(percentText(std::nullopt), "—");
}

/// A table of slots given as (number, code, note) per slot, five a row; an empty number
/// leaves the slot empty.
struct Slot {
    std::string tel;
    Code code;
    std::string note;
};

phonelist::PhoneTable tableOf(const std::vector<Slot>& given) {
    phonelist::PhoneTable table;
    table.create();
    for (std::size_t k = 0; k < given.size(); ++k) {
        const int slot = static_cast<int>(k % phonelist::kSlotCount) + 1;
        if (slot == 1) table.append();
        const Slot& s = given[k];
        if (!s.tel.empty()) table.setValue(telField(slot), s.tel);
        if (s.code) table.setValue(markField(slot), *s.code);
        if (!s.note.empty()) table.setValue(noteField(slot), s.note);
        if (slot == phonelist::kSlotCount || k + 1 == given.size()) table.post();
    }
    return table;
}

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
    EXPECT_EQ(s.classes.uh, 2);
    EXPECT_EQ(s.classes.uo, 1);
    EXPECT_EQ(s.classes.ne, 1);
    ASSERT_TRUE(s.rates.rr1);
    EXPECT_DOUBLE_EQ(*s.rates.rr1, 2.0 / 6);
    // Legend codes ascending, then other codes, then the numbers without a code.
    std::vector<Code> order;
    for (const CodeCount& line : s.codes) order.push_back(line.code);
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
    EXPECT_EQ(lines, tableLines);
    EXPECT_EQ(s.rates.rr1, t.rates.rr1);
    EXPECT_EQ(s.rates.rr3, t.rates.rr3);
}

TEST(Outcomes, AFolderIsCountedWithoutTheListThatCannotBeRead) {
    QTemporaryDir dir;
    files::saveTelFile(dir.filePath(QStringLiteral("b.tel")).toStdString(),
                       tableOf({{"44-00-01", 1, ""}, {"44-00-02", 2, ""}}));
    files::saveTelFile(dir.filePath(QStringLiteral("a.tel")).toStdString(),
                       tableOf({{"44-00-03", 1, ""}, {"44-00-04", 5, ""}, {"44-00-05", {}, ""}}));
    QFile damaged(dir.filePath(QStringLiteral("c.tel")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89QTEL\r\n\x1a\x01\x00garbage", 17);
    damaged.close();

    std::vector<int> done;
    ReadOptions options;
    options.progress = [&done](int k, int total, const std::string&) {
        EXPECT_EQ(total, 3);
        done.push_back(k);
    };
    const FolderSummary result = summarizeFolder(dir.path().toStdString(), options);
    ASSERT_EQ(result.lists.size(), 2u);
    EXPECT_EQ(result.lists[0].name, "a.tel");
    EXPECT_EQ(result.lists[1].name, "b.tel");
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, dir.filePath(QStringLiteral("c.tel")).toStdString());
    EXPECT_NE(result.failures[0].message.find("c.tel"), std::string::npos);
    EXPECT_EQ(result.total.numbers, 5);
    EXPECT_EQ(result.total.completes, 2);
    EXPECT_EQ(countOf(result.total, 5), 1);
    // I = 2, R = 1, UH = 1, NE = 1: the total's rate is of the sums, not an average.
    ASSERT_TRUE(result.total.rates.rr1);
    EXPECT_DOUBLE_EQ(*result.total.rates.rr1, 2.0 / 4);
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(result.cancelled);
}

TEST(Outcomes, AnOpenListCountsAsItsWindowHoldsItAndCancelStopsTheRest) {
    QTemporaryDir dir;
    const std::string first = dir.filePath(QStringLiteral("a.tel")).toStdString();
    files::saveTelFile(first, tableOf({{"44-00-01", {}, ""}}));
    files::saveTelFile(dir.filePath(QStringLiteral("b.tel")).toStdString(),
                       tableOf({{"44-00-02", 1, ""}}));
    const phonelist::PhoneTable edited = tableOf({{"44-00-01", 1, ""}, {"44-00-09", 2, ""}});

    std::atomic<bool> cancel{false};
    ReadOptions options;
    options.cancel = &cancel;
    options.openTable = [&](const std::string& path) -> const phonelist::PhoneTable* {
        return path == first ? &edited : nullptr;
    };
    options.listRead = [&cancel](const std::string&, const phonelist::PhoneTable&) {
        cancel = true;
    };
    const FolderSummary result = summarizeFolder(dir.path().toStdString(), options);
    EXPECT_TRUE(result.cancelled);
    ASSERT_EQ(result.lists.size(), 1u);
    EXPECT_EQ(result.lists[0].numbers, 2);
    EXPECT_EQ(result.total.completes, 1);
}

// Lists copied from an older machine keep their CP1251 names: read by their bytes, shown with
// a mark for each byte that is no text.
TEST(Outcomes, ListsNamedInAnotherEncodingAreReadByTheirBytes) {
    char pattern[] = "/tmp/quorlen-outcomes-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/\xcf\xf0\xee\xe1\xed\xfb\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string name = "\xe2\xe5\xf1\xed\xe0.tel";  // "весна"
    files::saveTelFile(folder + "/" + name, tableOf({{"44-00-01", 1, ""}}));
    std::vector<std::string> read;
    ReadOptions options;
    options.listRead = [&read](const std::string& path, const phonelist::PhoneTable&) {
        read.push_back(path);
    };
    const FolderSummary result = summarizeFolder(folder, options);
    std::filesystem::remove_all(pattern);
    EXPECT_EQ(read, std::vector<std::string>{folder + "/" + name});
    ASSERT_EQ(result.lists.size(), 1u);
    EXPECT_EQ(result.lists[0].name, "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.tel");
    EXPECT_EQ(result.total.completes, 1);
}

}  // namespace
}  // namespace report
