/*
 * Checks how settings lines are turned into a CodeBook of extra interview codes, and how the
 * installed book then changes classes, legends, summaries, case outcomes and contacts. The
 * installed book is state shared by the whole process: functions such as classOf, legendOf and
 * summarize take no book as an argument and go by the one installed last. Tests of parsing
 * therefore look at a local book and its list of problems, while tests of the figures install a
 * book first and compute afterwards. The last test swaps books while a second thread reads them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SampleTables.h"
#include "report/Cases.h"
#include "report/CodeBook.h"
#include "report/Outcomes.h"
#include "report/SummaryText.h"
#include "report/Survey.h"

namespace report {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

/// The six codes alone again after each test.
class CodeBookTest : public testing::Test {
protected:
    // Runs after a failed test too, so codes installed by one test cannot change the classes
    // another test sees.
    void TearDown() override { CodeBook::install(std::make_shared<const CodeBook>()); }

    // Builds a book from the lines and the text of the E setting and installs it before looking at
    // the problems. A refused line thus fails the test, but the ASSERT returns only from this
    // helper and the caller goes on with the book as loaded.
    static void install(const Lines& lines, const std::string& e = {}) {
        std::vector<std::string> problems;
        CodeBook::install(
            std::make_shared<const CodeBook>(CodeBook::fromSettings(lines, e, problems)));
        ASSERT_EQ(problems, std::vector<std::string>{});
    }
};

// Each case loads a single line, so the book holds either exactly that code or nothing, with
// exactly one message. The accepted range is 6 to 98 because 1 to 5 and 99 are the built-in codes.
TEST_F(CodeBookTest, SettingsLinesBecomeCodesAndABadLineIsSaidAndLeftOut) {
    struct Case {
        std::string key;
        std::string value;
        std::optional<ExtraCode> code;  // none: the line is refused
        std::string problem;            // a part of the message then
    };
    // Spaces around the key, the legend and the class are dropped, and the class may be in small
    // letters: " 7 " with " Автоответчик ; nc " gives code 7 of class NC. The legend limit is met
    // from above by 61 letters, one more than the 60 allowed.
    const std::vector<Case> cases{
        {"6", "Частичное интервью;P", ExtraCode{6, "Частичное интервью", AaporClass::P}, ""},
        {" 7 ", " Автоответчик ; nc ", ExtraCode{7, "Автоответчик", AaporClass::NC}, ""},
        // The class follows the last ";", so a legend may hold one.
        {"8", "Перезвонить; вечером;O", ExtraCode{8, "Перезвонить; вечером", AaporClass::O}, ""},
        {"98", "Факс;NE", ExtraCode{98, "Факс", AaporClass::NE}, ""},
        {"5", "Не квартира;NE", std::nullopt, "от 6 до 98"},
        {"99", "Нет;NE", std::nullopt, "от 6 до 98"},
        {"0", "Ноль;UO", std::nullopt, "от 6 до 98"},
        {"120", "Много;UO", std::nullopt, "от 6 до 98"},
        {"x", "Буква;UO", std::nullopt, "от 6 до 98"},
        {"9", "Без класса", std::nullopt, "через «;»"},
        {"9", "Что-то;XX", std::nullopt, "класс «XX» не из I, P, R, NC, O, UH, UO, NE"},
        {"9", ";R", std::nullopt, "текст легенды"},
        {"9", std::string(61, 'a') + ";R", std::nullopt, "не длиннее 60"},
        {"9", "Таб\tуляция;R", std::nullopt, "текст легенды"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        std::vector<std::string> problems;
        const CodeBook book = CodeBook::fromSettings({{c.key, c.value}}, {}, problems);
        if (c.code) {
            EXPECT_EQ(problems, std::vector<std::string>{});
            EXPECT_EQ(book.extraCodes(), std::vector<ExtraCode>{*c.code});
        } else {
            EXPECT_TRUE(book.extraCodes().empty());
            ASSERT_EQ(problems.size(), 1u);
            // The message has to quote the section and the key as written, so that the user can
            // find the line in the settings.
            EXPECT_NE(problems[0].find("[Codes] " + c.key + "="), std::string::npos) << problems[0];
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
}

// Keys are compared as numbers, not as text: "08" is code 8 again and loses to the earlier "8".
// The extra codes come out sorted by number, 6 before 8, although the settings give 8 first.
TEST_F(CodeBookTest, TheRestLoadsBesideABadLineAndTheFirstOfARepeatedCodeCounts) {
    std::vector<std::string> problems;
    const CodeBook book = CodeBook::fromSettings(
        {{"8", "Назначен звонок;O"}, {"7", "Плохо"}, {"6", "Частичное;P"}, {"08", "Снова;R"}}, {},
        problems);
    EXPECT_EQ(book.extraCodes(), (std::vector<ExtraCode>{{6, "Частичное", AaporClass::P},
                                                         {8, "Назначен звонок", AaporClass::O}}));
    // Problems keep the order of the lines: the first is about 7, which has no class, the second
    // about the repeated 8. The ASSERT guards the indexing below.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[1].find("код 8 уже задан выше"), std::string::npos) << problems[1];
    EXPECT_EQ(book.extra(8)->legend, "Назначен звонок");
    EXPECT_EQ(book.extra(7), nullptr);
    // Numbers outside the range of codes, below or above, must give null like a code that is
    // merely absent.
    EXPECT_EQ(book.extra(-1), nullptr);
    EXPECT_EQ(book.extra(1000), nullptr);
}

TEST_F(CodeBookTest, EnteredEIsAShareFromZeroToOne) {
    struct Case {
        std::string text;
        std::optional<double> e;
        bool problem;
    };
    // Blank text means that nothing was entered and is no problem. Comma and point both serve as
    // the decimal sign, and both ends of the range are allowed. Forms a general number parser
    // might take, such as "nan" and "1e-1", are refused.
    const std::vector<Case> cases{
        {"", std::nullopt, false},   {"  ", std::nullopt, false},   {"0,62", 0.62, false},
        {"0.62", 0.62, false},       {" 1 ", 1.0, false},           {"0", 0.0, false},
        {",5", 0.5, false},          {"1,01", std::nullopt, true},  {"-0,1", std::nullopt, true},
        {"62%", std::nullopt, true}, {"0,6,2", std::nullopt, true}, {"abc", std::nullopt, true},
        {"nan", std::nullopt, true}, {"1e-1", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const CodeBook book = CodeBook::fromSettings({}, c.text, problems);
        // Compared exactly, without a tolerance: "0,62" has to give the same double as the literal
        // 0.62. A refused text leaves no value at all rather than 0, which is a valid entry.
        EXPECT_EQ(book.enteredE(), c.e);
        EXPECT_EQ(problems.size(), c.problem ? 1u : 0u);
        if (c.problem) {
            EXPECT_NE(problems[0].find("[Outcomes] E="), std::string::npos);
        }
    }
}

// Gives -1 for a code that has no line, which tells it apart from a code listed with a count of 0.
std::int64_t countOf(const Summary& s, Code code) {
    for (const CodeCount& line : s.codes) {
        if (line.code == code) return line.count;
    }
    return -1;
}

// The codes are installed out of order on purpose, since the summary has to list them by number.
// Code 9 is not in the book, so it falls back to UO with an empty legend, and 1 and 3 show that
// the built-in codes keep their meaning.
TEST_F(CodeBookTest, AddedCodesHaveTheirClassAndLegendAndComeAfterTheSix) {
    install({{"8", "Назначен звонок;O"}, {"6", "Частичное интервью;P"}, {"7", "Автоответчик;NC"}});
    struct Case {
        Code code;
        Disposition disposition;
        AaporClass aaporClass;
        std::string legend;
    };
    const std::vector<Case> cases{
        {6, Disposition::Partial, AaporClass::P, "Частичное интервью"},
        {7, Disposition::NonContact, AaporClass::NC, "Автоответчик"},
        {8, Disposition::OtherEligible, AaporClass::O, "Назначен звонок"},
        {9, Disposition::OtherUnknown, AaporClass::UO, ""},
        {1, Disposition::Complete, AaporClass::I, "Опрошен"},
        {3, Disposition::NoAnswer, AaporClass::UH, "Не взяли трубку/занято"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.code);
        EXPECT_EQ(dispositionOf(c.code), c.disposition);
        EXPECT_EQ(classOf(c.code), c.aaporClass);
        EXPECT_EQ(legendOf(c.code), c.legend);
    }

    // Seven numbers make the figures below: two of code 6 count as P, one each of 7, 8 and 1 as
    // NC, O and I, the unlisted 50 as UO, and the number without a code as UH.
    const Summary s = summarize(tableOf({{"44-00-01", 6, ""},
                                         {"44-00-02", 6, ""},
                                         {"44-00-03", 7, ""},
                                         {"44-00-04", 8, ""},
                                         {"44-00-05", 50, ""},
                                         {"44-00-06", 1, ""},
                                         {"44-00-07", std::nullopt, ""}}));
    std::vector<Code> order;
    for (const CodeCount& line : s.codes) order.push_back(line.code);
    // The six, the added ones (listed even without a number), a code of neither, no code.
    EXPECT_EQ(order, (std::vector<Code>{1, 2, 3, 4, 5, 99, 6, 7, 8, 50, std::nullopt}));
    EXPECT_EQ(countOf(s, 6), 2);
    // The six built-in codes take places 0 to 5, so place 6 is the first added code and place 9
    // the unlisted 50.
    EXPECT_EQ(s.codes[6].shownLegend(), "Частичное интервью");
    EXPECT_EQ(s.codes[9].shownLegend(), kUnlistedCodeText);
    EXPECT_EQ(s.classes.i, 1);
    EXPECT_EQ(s.classes.p, 2);
    EXPECT_EQ(s.classes.nc, 1);
    EXPECT_EQ(s.classes.o, 1);
    EXPECT_EQ(s.classes.uo, 1);
    EXPECT_EQ(s.classes.uh, 1);
    // RR2 = (I + P) / ((I + P) + (R + NC + O) + (UH + UO)) = 3 / 7.
    const std::optional<double> rr2 = s.rates[rateIndex("RR2")];
    ASSERT_TRUE(rr2);
    EXPECT_DOUBLE_EQ(*rr2, 3.0 / 7);
    // COOP2 = (I + P) / ((I + P) + R + O) = 3 / 4.
    EXPECT_DOUBLE_EQ(s.rates[rateIndex("COOP2")].value_or(-1), 3.0 / 4);
    // No NE: e = 1 by the proportional rule.
    EXPECT_EQ(s.eligibility, (Eligibility{1.0, EligibilityMethod::Proportional}));
}

TEST_F(CodeBookTest, TheFiguresAsTextAndJsonShowTheNewClassesAndE) {
    // The entered E has to win over a computed one; the word "entered" in the JSON and "задано" in
    // the table show which was used.
    install({{"6", "Частичное интервью;P"}}, "0,5");
    FolderSummary folder;
    folder.lists.push_back(
        summarize(tableOf({{"44-00-01", 6, ""}, {"44-00-02", 3, ""}}), "poll.tel"));
    // The total is filled in by hand from the only list, because the summary here is put together
    // without a folder being read.
    folder.total = folder.lists.front();
    const std::string table = summaryTable(folder);
    EXPECT_NE(table.find("Частичное интервью"), std::string::npos) << table;
    EXPECT_NE(table.find("e = 0,50 (задано)"), std::string::npos) << table;
    const std::string json = summaryJson(folder);
    EXPECT_NE(json.find("\"P\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"method\": \"entered\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"RR4\""), std::string::npos) << json;
}

/// A list whose every code was set at the given time.
phonelist::PhoneTable listAt(std::int64_t utcMilliseconds, const std::vector<Slot>& slots) {
    phonelist::PhoneTable table;
    // Has to be set before the first code, because the stamper supplies the time that is recorded
    // when a code is set.
    table.setAttemptStamper([utcMilliseconds] {
        return phonelist::Attempt{utcMilliseconds, 180, "Анна"};
    });
    table.create();
    for (std::size_t k = 0; k < slots.size(); ++k) {
        // Slots run from 1 to kSlotCount and then start again: k = 0 gives slot 1 and a new row,
        // and so does k = kSlotCount. A row is posted when its last slot is filled or the numbers
        // run out, so a part-filled last row is not lost.
        const int slot = static_cast<int>(k % phonelist::kSlotCount) + 1;
        if (slot == 1) table.append();
        table.setValue(phonelist::telField(slot), slots[k].tel);
        if (slots[k].code) table.setValue(phonelist::markField(slot), *slots[k].code);
        if (slot == phonelist::kSlotCount || k + 1 == slots.size()) table.post();
    }
    return table;
}

TEST_F(CodeBookTest, ACaseKeepsItsPartialInterviewUntilAFullOneAndAHouseholdKnownSoStays) {
    install({{"6", "Частичное интервью;P"}, {"7", "Автоответчик;NC"}, {"8", "Назначен;O"}});
    struct Case {
        std::vector<Code> attempts;  // in time order, one list each
        Code final;
    };
    const std::vector<Case> cases{
        {{6, 2}, 6},     // a break-off after part of the interview keeps the part
        {{6, 1}, 1},     // an interview completes it
        {{1, 6}, 1},     // and a later partial one changes nothing
        {{6, 3}, 6},     // a no-answer after it neither
        {{7, 3}, 7},     // an answering machine told us it is a household
        {{7, 2}, 2},     // the latest that is not UH decides, as before
        {{8, 3, 3}, 8},  // an appointment never turns into UH
        {{3, 8, 5}, 5},  // but later news of eligibility counts
        {{2, 6, 2}, 6},  // a partial interview after a refusal stands
    };
    for (const Case& c : cases) {
        std::string trace;
        for (Code code : c.attempts) trace += std::to_string(*code) + " ";
        SCOPED_TRACE(trace);
        std::vector<phonelist::PhoneTable> tables;
        for (std::size_t k = 0; k < c.attempts.size(); ++k) {
            // Each attempt is stamped one minute after the one before, so the order in the case is
            // the order in time: for {8, 3, 3} the offsets are 0, 60'000 and 120'000 ms.
            tables.push_back(listAt(1'719'853'200'000 + static_cast<std::int64_t>(k) * 60'000,
                                    {{"44-00-01", c.attempts[k], ""}}));
        }
        std::vector<NamedTable> named;
        // A second loop, because the named tables point into the vector: adding to it while
        // pointers were held could move the tables and leave the pointers dangling.
        for (std::size_t k = 0; k < tables.size(); ++k) {
            named.push_back({std::to_string(k) + ".tel", &tables[k]});
        }
        const std::shared_ptr<const SurveyCases> survey = SurveyCases::ofTables(named);
        // Code is itself optional, so the expected value is wrapped once more: the number has to
        // be known and its code has to be this one.
        EXPECT_EQ(survey->finalCodeOf("44-00-01"), std::optional<Code>(c.final));
        // An answering machine or an appointment wants another call; the rest is done with.
        EXPECT_EQ(survey->resolved("44-00-01"), *c.final != 7 && *c.final != 8);
    }
}

// P, O and R count as contacts, NC and NE do not. Code 11 is in no line and falls back to UO,
// which is no contact either; 4 is built in and needs no line.
TEST_F(CodeBookTest, AddedCodesOfSpokenToClassesAreContacts) {
    install({{"6", "Частичное;P"},
             {"7", "Автоответчик;NC"},
             {"8", "Назначен;O"},
             {"9", "Факс;NE"},
             {"10", "Отказ в дверях;R"}});
    EXPECT_TRUE(isContactCode(6));
    EXPECT_FALSE(isContactCode(7));
    EXPECT_TRUE(isContactCode(8));
    EXPECT_FALSE(isContactCode(9));
    EXPECT_TRUE(isContactCode(10));
    EXPECT_FALSE(isContactCode(11));
    EXPECT_TRUE(isContactCode(4));
}

// A figure counted on a worker thread while the window installs a book from changed
// settings reads one book or the other, never a half-made one.
TEST_F(CodeBookTest, ABookIsInstalledWhileAnotherThreadReadsIt) {
    std::atomic<bool> stop{false};
    std::thread reader([&stop] {
        while (!stop.load()) {
            const AaporClass c = classOf(Code(6));
            // Code 6 is P under the one book and, being unlisted, UO under the other. Another
            // value would mean that the reader saw something in between.
            EXPECT_TRUE(c == AaporClass::P || c == AaporClass::UO);
        }
    });
    for (int k = 0; k < 200; ++k) {
        // Even turns install code 6, odd ones an empty book. A failed ASSERT inside install
        // returns only from there, so the reader is still stopped and joined.
        install(k % 2 == 0 ? Lines{{"6", "Частичное;P"}} : Lines{});
    }
    // Must come before the join: the reader leaves its loop only when it sees this flag.
    stop = true;
    reader.join();
}

}  // namespace
}  // namespace report
