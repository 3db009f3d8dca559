/*
 * Checks how the attempts on a number, spread over slots, rows and lists, are merged into one case
 * with a final code, a class and figures per interviewer and day. The first tests hand tables in
 * memory to SurveyCases::ofTables; those on the fixture write tel files to a scratch folder and
 * read them through summarizeSurvey, which also decides which files count. Both build their tables
 * with workedTable, which gives each code a chosen time and interviewer, so the order of attempts
 * is set by the test. The expected dispositions come from a documentation file named by a macro.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ScratchDir.h"
#include "files/TelFile.h"
#include "files/TelFormat.h"
#include "io/Crc32.h"
#include "phonelist/Fields.h"
#include "report/CallBack.h"
#include "report/Cases.h"
#include "report/Rates.h"
#include "report/Survey.h"

namespace report {
namespace {

using phonelist::Attempt;
using phonelist::markField;
using phonelist::noteField;
using phonelist::telField;

/// 2024-07-01 09:00 UTC, 12:00 in Moscow.
constexpr std::int64_t kMorning = 1'719'824'400'000;
// In milliseconds, the unit of the attempts' UTC times.
constexpr std::int64_t kMinute = 60'000;

/// A slot as a test works it: its number, and the code set at a time by an interviewer, or
/// no code; a note.
struct Worked {
    // A constructor, not an aggregate: GCC 12 takes the braced lists of these for reads of
    // uninitialised strings.
    Worked(std::string tel_, Code code_, Attempt attempt_, std::string note_)
        : tel(std::move(tel_)), code(code_), attempt(std::move(attempt_)), note(std::move(note_)) {}

    std::string tel;
    // Empty leaves the mark unset, and the slot then counts as a place for the number but not as
    // an attempt.
    Code code;
    Attempt attempt;
    std::string note;
};

/// A table of these slots, five a row, each code stamped with its own attempt as the window
/// stamps a code typed in.
phonelist::PhoneTable workedTable(const std::vector<Worked>& worked) {
    // The stamper reads the local variable now through a reference, so each slot's attempt has to
    // be put there before its code is set.
    phonelist::PhoneTable table;
    Attempt now;
    table.setAttemptStamper([&now] { return now; });
    table.create();
    for (std::size_t k = 0; k < worked.size(); ++k) {
        // The sixth entry, k = 5, gives slot 1 again and so opens the second row.
        const int slot = static_cast<int>(k % phonelist::kSlotCount) + 1;
        if (slot == 1) table.append();
        const Worked& s = worked[k];
        if (!s.tel.empty()) table.setValue(telField(slot), s.tel);
        now = s.attempt;
        if (s.code) table.setValue(markField(slot), *s.code);
        if (!s.note.empty()) table.setValue(noteField(slot), s.note);
        // Posts a full row, and also a last row that is only partly filled: seven entries post at
        // k = 4 and at k = 6.
        if (slot == phonelist::kSlotCount || k + 1 == worked.size()) table.post();
    }
    // The stamper refers to a local that ends with this function, so it must not leave with the
    // returned table.
    table.setAttemptStamper({});
    return table;
}

// The offset is in minutes east of UTC; the default 180 is +03:00. A test that needs another
// interviewer or zone passes its own.
Attempt at(std::int64_t utc, const std::string& interviewer = "Анна", std::int16_t offset = 180) {
    return {utc, offset, interviewer};
}

/// A line of the table of cases in docs/outcomes.md.
struct DocumentedCase {
    // Kept whole so that a failing case can be traced to its line in the document.
    std::string line;
    std::vector<std::int32_t> attempts;
    // Empty when the document shows a dash, which is a case without a final code.
    Code finalCode;
    std::string finalClass;
};

// Splits a table line at its bars and trims the spaces. Dropping the first character removes the
// opening bar, so the line must not be empty. A closing bar at the very end adds no cell: "| 3, 2
// | 2 | R |" gives "3, 2", "2" and "R".
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) {
        // A cell of nothing but spaces has no first character to find and becomes an empty string.
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? std::string()
                                                   : cell.substr(first, last - first + 1));
    }
    return cells;
}

// Finds the table by the start of its header and reads on to the first line that does not begin
// with "| ". If the file cannot be opened or the header is not there, the result is empty, which
// the calling test rejects by asking for at least 20 cases.
std::vector<DocumentedCase> documentedCases() {
    std::ifstream doc(QUORLEN_OUTCOMES_DOC);
    std::string line;
    while (std::getline(doc, line) && line.rfind("| Attempts, in time order |", 0) != 0) {
    }
    std::getline(doc, line);  // the line under the header
    std::vector<DocumentedCase> cases;
    while (std::getline(doc, line) && line.rfind("| ", 0) == 0) {
        const std::vector<std::string> cells = cellsOf(line);
        // A malformed line fails the test but does not stop the reading, so the other cases are
        // still checked.
        if (cells.size() != 3) {
            ADD_FAILURE() << "not three cells: " << line;
            continue;
        }
        DocumentedCase c{line, {}, std::nullopt, cells[2]};
        if (cells[0] != "(none)") {
            // std::stoi skips leading spaces, so "3, 2" splits into "3" and " 2" and gives the
            // codes 3 and 2.
            std::istringstream codes(cells[0]);
            std::string code;
            while (std::getline(codes, code, ',')) c.attempts.push_back(std::stoi(code));
        }
        if (cells[1] != "—") c.finalCode = std::stoi(cells[1]);
        cases.push_back(c);
    }
    return cases;
}

// Maps a class name of the document to its counter. An unknown name is reported as a failure, and
// the -1 returned cannot pass for a count.
std::int64_t classCount(const ClassCounts& counts, const std::string& name) {
    if (name == "I") return counts.i;
    if (name == "R") return counts.r;
    if (name == "UH") return counts.uh;
    if (name == "UO") return counts.uo;
    if (name == "NE") return counts.ne;
    ADD_FAILURE() << "no class " << name;
    return -1;
}

// Each attempt stands in a list of its own, the lists in the reverse of the attempts' time
// order, so that the times decide and not the order the lists are read in.
TEST(Cases, TheFinalDispositionIsAsTheDocumentsTableOfCasesHasIt) {
    const std::vector<DocumentedCase> cases = documentedCases();
    // Stops here when the table was not found or was cut short; the loop below would otherwise
    // pass with nothing checked.
    ASSERT_GE(cases.size(), 20u);
    const std::string number = "44-07-93";
    for (const DocumentedCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<phonelist::PhoneTable> tables;
        // A number without attempts still needs a list that holds it, or there would be no case to
        // look up.
        if (c.attempts.empty()) tables.push_back(workedTable({{number, {}, {}, {}}}));
        // Counts down, so for three attempts the lists are made with the times of minutes 2, 1 and
        // 0. The decrement stands in the condition because k is unsigned and would wrap below
        // zero.
        for (std::size_t k = c.attempts.size(); k-- > 0;) {
            const std::int64_t time = kMorning + static_cast<std::int64_t>(k) * kMinute;
            tables.push_back(workedTable({{number, c.attempts[k], at(time), {}}}));
        }
        // Pointers to the tables are taken only once the vector is complete, as a further
        // push_back could move its elements.
        std::vector<NamedTable> named;
        for (std::size_t k = 0; k < tables.size(); ++k) {
            named.push_back({"list" + std::to_string(k) + ".tel", &tables[k]});
        }
        const std::shared_ptr<const SurveyCases> survey = SurveyCases::ofTables(named);
        EXPECT_EQ(survey->caseCount(), 1u);
        // Code is itself optional. A case without a final code is expected as a present outer
        // value holding an empty Code, which differs from an empty outer value.
        EXPECT_EQ(survey->finalCodeOf(number), std::optional<Code>(c.finalCode));
        const CaseFigures figures = survey->figures("Опрос");
        EXPECT_EQ(figures.cases.numbers, 1);
        EXPECT_EQ(figures.attempts, static_cast<std::int64_t>(c.attempts.size()));
        EXPECT_EQ(classCount(figures.cases.classes, c.finalClass), 1);
        // Every class but UH settles the number; a UH case may still be called back.
        EXPECT_EQ(survey->resolved(number), c.finalClass != "UH");
    }
}

// Of two attempts of one millisecond the later in the survey's order is the later: the later
// list, and within a list the later row, then the later slot.
TEST(Cases, AttemptsOfTheSameMillisecondAreTakenInTheSurveysOrder) {
    const std::string number = "44-07-93";
    const phonelist::PhoneTable refused = workedTable({{number, 2, at(kMorning), {}}});
    const phonelist::PhoneTable notHousehold = workedTable({{number, 5, at(kMorning), {}}});
    // The same two lists are given in both orders and the later one wins each time, 5 and then 2,
    // so it is the place in the survey that decides and not the value of the code.
    EXPECT_EQ(
        SurveyCases::ofTables({{"a.tel", &refused}, {"b.tel", &notHousehold}})->finalCodeOf(number),
        std::optional<Code>(5));
    EXPECT_EQ(
        SurveyCases::ofTables({{"a.tel", &notHousehold}, {"b.tel", &refused}})->finalCodeOf(number),
        std::optional<Code>(2));

    // In one list: slot 2 after slot 1, the next row after both.
    const phonelist::PhoneTable oneList = workedTable({{number, 2, at(kMorning), {}},
                                                       {number, 5, at(kMorning), {}},
                                                       {"44-07-94", {}, {}, {}},
                                                       {"44-07-95", {}, {}, {}},
                                                       {"44-07-96", {}, {}, {}},
                                                       {number, 4, at(kMorning), {}}});
    // The three other numbers fill up the first row, so code 4 falls into slot 1 of the second. It
    // is later than slots 1 and 2 of the first row, although its slot number is no higher.
    EXPECT_EQ(SurveyCases::ofTables({{"a.tel", &oneList}})->finalCodeOf(number),
              std::optional<Code>(4));
    // The first interview decides, whichever list it stands in.
    const phonelist::PhoneTable first = workedTable({{number, 1, at(kMorning, "Анна"), {}}});
    const phonelist::PhoneTable second = workedTable({{number, 1, at(kMorning, "Олег"), {}}});
    const CaseFigures figures =
        SurveyCases::ofTables({{"a.tel", &first}, {"b.tel", &second}})->figures({});
    // Both attempts are counted, each on its interviewer's day, but the case has one interview and
    // it is credited once, to the list that comes first.
    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.days[0].interviewer, "Анна");
    EXPECT_EQ(figures.days[0].work.interviews, 1);
    EXPECT_EQ(figures.days[1].work.interviews, 0);
}

// Lists long enough that numbers are looked up well after they are read: the attempts still
// come in the survey's order, the second of a number's two slots of one millisecond last.
TEST(Cases, LongListsKeepTheOrderOfTheirAttempts) {
    // k / 100 gives the middle pair and k % 100 the last one, so 149 becomes 44-01-49 and each k
    // up to 9999 has its own number.
    auto numberOf = [](int k) {
        char text[24];
        std::snprintf(text, sizeof text, "44-%02d-%02d", k / 100, k % 100);
        return std::string(text);
    };
    std::vector<Worked> a;
    // Numbers 0 to 99 come twice at the same millisecond, with code 2 and then, twenty rows
    // further down, with code 5. The later slot has to win the tie.
    for (int k = 0; k < 200; ++k) {
        a.push_back({numberOf(k % 100), k < 100 ? 2 : 5, at(kMorning), {}});
    }
    std::vector<Worked> b;
    // These interviews are a minute older than the codes of the first list and overlap it in
    // numbers 50 to 99.
    for (int k = 50; k < 150; ++k) b.push_back({numberOf(k), 1, at(kMorning - kMinute), {}});
    const phonelist::PhoneTable first = workedTable(a);
    const phonelist::PhoneTable second = workedTable(b);
    const std::shared_ptr<const SurveyCases> survey =
        SurveyCases::ofTables({{"a.tel", &first}, {"b.tel", &second}});
    const CaseFigures figures = survey->figures({});
    // The first list has 100 numbers and the second adds 50 new ones, while the attempts add up as
    // 200 + 100. An interview stands even when a 2 and a 5 come after it, so numbers 50 to 149
    // count as interviews and just the first 50 end with code 5.
    EXPECT_EQ(figures.cases.numbers, 150);
    EXPECT_EQ(figures.attempts, 300);
    EXPECT_EQ(figures.cases.classes.i, 100);
    EXPECT_EQ(figures.cases.classes.ne, 50);
    for (int k = 0; k < 150; ++k) {
        EXPECT_EQ(survey->finalCodeOf(numberOf(k)), std::optional<Code>(k < 50 ? 5 : 1)) << k;
    }
}

TEST(Cases, CaseLinesHoldTheAttemptsTheirTimesTheListsAndTheLatestNote) {
    // 44-07-93 is tried at minutes 10 and 5 in this list, against the order of its slots, and at
    // minute 30 in the other. Its case must therefore begin at minute 5 and end at minute 30.
    const phonelist::PhoneTable a =
        workedTable({{"44-07-93", 3, at(kMorning + 10 * kMinute), "вечером"},
                     {"44-07-94", {}, {}, "после 10"},
                     {"44-07-95", 2, at(kMorning), {}},
                     {"44-07-93", 3, at(kMorning + 5 * kMinute), "позже"}});
    const phonelist::PhoneTable b = workedTable({{"44-07-94", {}, {}, "утром"},
                                                 {"44-07-93", 1, at(kMorning + 30 * kMinute), {}},
                                                 {"44-07-96", {}, {}, {}}});
    const std::shared_ptr<const SurveyCases> survey =
        SurveyCases::ofTables({{"a.tel", &a}, {"b.tel", &b}});
    struct Line {
        std::string number;
        Code code;
        std::uint32_t attempts;
        std::optional<std::int64_t> first;
        std::optional<std::int64_t> last;
        std::vector<std::uint32_t> lists;
        std::string note;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    // Number, lists and note are copied into types that own their data, because the lines are
    // compared after the walk is over.
    survey->forEachCase([&lines](const CaseLine& line) {
        lines.push_back({std::string(line.number), line.code, line.attempts,
                         line.first ? std::optional(line.first->utcMilliseconds) : std::nullopt,
                         line.last ? std::optional(line.last->utcMilliseconds) : std::nullopt,
                         std::vector<std::uint32_t>(line.lists.begin(), line.lists.end()),
                         std::string(line.note)});
    });
    // The list numbers are positions in the vector given to ofTables: 0 is a.tel and 1 is b.tel.
    const std::vector<Line> expected{
        // The note of the latest attempt with one, though a later slot holds another.
        {"44-07-93", 1, 3, kMorning + 5 * kMinute, kMorning + 30 * kMinute, {0, 1}, "вечером"},
        // Without attempts the later list's note is the latest.
        {"44-07-94", std::nullopt, 0, std::nullopt, std::nullopt, {0, 1}, "утром"},
        {"44-07-95", 2, 1, kMorning, kMorning, {0}, ""},
        {"44-07-96", std::nullopt, 0, std::nullopt, std::nullopt, {1}, ""},
    };
    EXPECT_EQ(lines.size(), expected.size());
    // The size check above does not end the test, so the shorter length bounds the loop.
    for (std::size_t k = 0; k < std::min(lines.size(), expected.size()); ++k) {
        SCOPED_TRACE(expected[k].number);
        EXPECT_EQ(lines[k].code, expected[k].code);
        EXPECT_EQ(lines[k].attempts, expected[k].attempts);
        EXPECT_EQ(lines[k].first, expected[k].first);
        EXPECT_EQ(lines[k].last, expected[k].last);
        EXPECT_EQ(lines[k].lists, expected[k].lists);
        EXPECT_EQ(lines[k].note, expected[k].note);
        EXPECT_EQ(lines[k].number, expected[k].number);
    }
}

// Days are local to each attempt: 23:30 UTC is the next day in Moscow. Interviews and
// refusals go to the attempt that decided them, so the lines add up to the survey's figures.
TEST(Cases, TheInterviewersDaysAddUpToTheSurveysFigures) {
    // 14 hours 30 minutes after 09:00 UTC. With the offset of 180 minutes it is 02:30 on 2 July,
    // so these attempts belong to another day than the rest.
    const std::int64_t lateUtc = kMorning + (14 * 60 + 30) * kMinute;  // 23:30 UTC
    const phonelist::PhoneTable first = workedTable({
        {"44-00-01", 2, at(kMorning, "Анна"), {}},
        {"44-00-02", 3, at(kMorning + 30 * kMinute, "Анна"), {}},
        {"44-00-03", 1, at(kMorning + 90 * kMinute, "Анна"), {}},
        {"44-00-04", 3, at(lateUtc, "Анна"), {}},
        {"44-00-05", 4, at(kMorning, "", 0), {}},
    });
    const phonelist::PhoneTable callBack = workedTable({
        {"44-00-02", 1, at(kMorning + 60 * kMinute, "Олег"), {}},
        // A no-answer after the refusal leaves the refusal Анна's.
        {"44-00-01", 3, at(kMorning + 61 * kMinute, "Олег"), {}},
        {"44-00-04", 5, at(lateUtc + kMinute, "Олег"), {}},
    });
    const CaseFigures figures =
        SurveyCases::ofTables({{"a.tel", &first}, {"b.tel", &callBack}})->figures("Опрос");
    EXPECT_EQ(figures.cases.numbers, 5);
    EXPECT_EQ(figures.attempts, 8);
    // The loop below indexes figures.days by the expected lines, so a different count has to end
    // the test here.
    ASSERT_EQ(figures.days.size(), 5u);

    struct Day {
        std::string interviewer;
        std::string day;
        std::int64_t attempts, contacts, interviews, refusals, spanMinutes;
    };
    // Анна's first day has attempts at minutes 0, 30 and 90: three attempts over 90 minutes, two
    // of them contacts, since the no-answer of code 3 is none. Олег's first day runs from minute
    // 60 to 61 with an interview and a no-answer. A day with one attempt has a span of 0. The
    // interviewer without a name comes last.
    const std::vector<Day> expected{
        {"Анна", "2024-07-01", 3, 2, 1, 1, 90}, {"Анна", "2024-07-02", 1, 0, 0, 0, 0},
        {"Олег", "2024-07-01", 2, 1, 1, 0, 1},  {"Олег", "2024-07-02", 1, 1, 0, 0, 0},
        {"", "2024-07-01", 1, 1, 0, 0, 0},
    };
    WorkFigures sum;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const InterviewerDay& day = figures.days[k];
        SCOPED_TRACE(expected[k].interviewer + " " + expected[k].day);
        EXPECT_EQ(day.interviewer, expected[k].interviewer);
        EXPECT_EQ(dayIsoText(day.day), expected[k].day);
        EXPECT_EQ(day.work.attempts, expected[k].attempts);
        EXPECT_EQ(day.work.contacts, expected[k].contacts);
        EXPECT_EQ(day.work.interviews, expected[k].interviews);
        EXPECT_EQ(day.work.refusals, expected[k].refusals);
        EXPECT_EQ(day.work.spanMilliseconds, expected[k].spanMinutes * kMinute);
        sum += day.work;
    }
    // Each attempt falls on exactly one day, 3 + 1 + 2 + 1 + 1 = 8, and each deciding attempt is
    // credited to one interviewer. That is why the sums can equal the survey's own figures.
    EXPECT_EQ(sum.attempts, figures.attempts);
    EXPECT_EQ(sum.interviews, figures.cases.classes.i);
    EXPECT_EQ(sum.refusals, figures.cases.classes.r);

    // 1 interview in 90 minutes; a span under a minute has no rate.
    ASSERT_TRUE(figures.days[0].work.interviewsPerHour());
    EXPECT_DOUBLE_EQ(*figures.days[0].work.interviewsPerHour(), 1 / 1.5);
    EXPECT_DOUBLE_EQ(*figures.days[0].work.contactRate(), 2.0 / 3);
    EXPECT_FALSE(figures.days[3].work.interviewsPerHour());
    EXPECT_EQ(figures.days[0].first.isoText(), "2024-07-01T12:00:00+03:00");
    EXPECT_EQ(figures.days[1].first.shownText(), "02.07.2024 02:30");

    const std::vector<InterviewerLine> lines = interviewerLines(figures.days);
    // Анна and Олег take three lines each, two days and their sum. The unknown interviewer has one
    // day and takes a single line, and the survey's total closes the list: 3 + 3 + 1 + 1 = 8.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2].kind, InterviewerLine::Kind::Interviewer);
    // The spans of the days are added, 90 + 0 minutes. The night between her last attempt of one
    // day and the one at 02:30 is not working time.
    EXPECT_EQ(lines[2].work.spanMilliseconds, 90 * kMinute);
    EXPECT_EQ(lines.back().kind, InterviewerLine::Kind::Survey);
    EXPECT_EQ(lines.back().work.attempts, 8);
    EXPECT_EQ(interviewerName(lines[6].interviewer), "неизвестен");
}

TEST(Cases, AttemptTimesAreWrittenInTheirOwnLocalTime) {
    // Milliseconds are cut off and times before 1970 round down, so -1 is the last second of 1969
    // and not the first of 1970. An offset of -330 minutes takes 09:00 back to 03:30. The latest
    // UTC time with an offset of 18 hours runs into a year of five digits, which must still be
    // written out.
    const struct {
        std::int64_t utc;
        std::int16_t offset;
        const char* iso;
    } cases[] = {
        {kMorning, 180, "2024-07-01T12:00:00+03:00"},
        {kMorning + 999, -330, "2024-07-01T03:30:00-05:30"},
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
        {kMorning - 9 * 60 * kMinute - 1, 0, "2024-06-30T23:59:59+00:00"},
        {phonelist::kLatestUtcMilliseconds, 1080, "10000-01-01T17:59:59+18:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((AttemptTime{c.utc, c.offset}.isoText()), c.iso);
    }
}

// The figures the team's server will count come into the same shape.
TEST(Cases, FiguresCountedElsewhereTakeTheSameShape) {
    // 19905 is the day counted from 1 January 1970, the 1 July 2024 of kMorning.
    InterviewerDay day{"Олег", 19905, {kMorning, 180}, {kMorning + 60 * kMinute, 180}, {}};
    day.work = {4, 2, 1, 1, 60 * kMinute};
    InterviewerDay unknown{"", 19905, {kMorning, 0}, {kMorning, 0}, {1, 0, 0, 0, 0}};
    // The code counts add up to 1 + 1 + 2 + 6 = 10 numbers, of which the 6 without a code are not
    // worked. UH takes the two no-answers and those six, 8 in all, and RR1 is 1 interview in 10.
    // The days are passed with the unknown interviewer first to show that they are sorted.
    const CaseFigures figures = caseFiguresOfCounts(
        "Весна", {{1, 1}, {2, 1}, {3, 2}, {std::nullopt, 6}}, 5, {unknown, day});
    EXPECT_EQ(figures.cases.numbers, 10);
    EXPECT_EQ(figures.cases.worked, 4);
    EXPECT_EQ(figures.cases.classes.uh, 8);
    EXPECT_DOUBLE_EQ(*figures.cases.rates[rateIndex("RR1")], 0.1);
    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.days[0].interviewer, "Олег") << "the unknown interviewer comes last";
}

/// The bytes of a version 1 tel file of rows, as docs/tel-format.md describes it.
std::string version1File(const std::vector<phonelist::Row>& rows) {
    // The length is given because the header contains zero bytes, and a plain string literal would
    // end at the first of them.
    std::string out("\x89QTEL\r\n\x1a\x01\x00\x0f\x00", 12);
    // Writes the low byte first, as u32 does too: 20 becomes the bytes 20 and 0.
    auto u16 = [&out](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    auto u32 = [&out](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k) & 0xFF);
    };
    // Describes the columns: fields 0 to 4 are Tel, 5 to 9 Mark and 10 to 14 Note, numbered 1 to 5
    // within each group, so f = 7 is Mark3. Each entry is the length of the name, the name, a type
    // byte (2 for Mark, 1 for text) and a 16-bit width.
    for (int f = 0; f < phonelist::kFieldCount; ++f) {
        const std::string name = std::string(f < 5    ? "Tel"
                                             : f < 10 ? "Mark"
                                                      : "Note") +
                                 std::to_string(f % 5 + 1);
        out += static_cast<char>(name.size());
        out += name;
        out += static_cast<char>(f >= 5 && f < 10 ? 2 : 1);
        u16(f < 5 ? 20 : f < 10 ? 0 : 10);
    }
    u32(static_cast<std::uint32_t>(rows.size()));
    for (const phonelist::Row& row : rows) {
        // Each cell starts with a tag: 1 for a text, followed by its length and bytes, 2 for a
        // code in four bytes, 0 for an empty cell with nothing after it. The length counts bytes
        // and not letters, which matters for Cyrillic notes in UTF-8.
        for (const phonelist::Value& value : row) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                out += '\x01';
                u16(static_cast<unsigned>(text->size()));
                out += *text;
            } else if (const auto* code = std::get_if<std::int32_t>(&value)) {
                out += '\x02';
                u32(static_cast<std::uint32_t>(*code));
            } else {
                out += '\x00';
            }
        }
    }
    // The checksum is computed over everything written so far before u32 appends it, so it does
    // not cover itself.
    u32(io::crc32(out));
    return out;
}

// Gives a test a folder of its own and ways to put lists into it. The tests hand the whole folder
// to summarizeSurvey, so each tel file left there takes part in the result.
class CasesSurveyTest : public ::testing::Test {
protected:
    std::string pathOf(const std::string& name) const { return m_dir.file(name); }

    // The time is in UTC milliseconds. It matters for version 1 files, whose codes are counted as
    // attempts made at the file's modification time.
    void writeFile(const std::string& name, const std::string& bytes,
                   std::optional<std::int64_t> modifiedAt = std::nullopt) {
        // The stream is a temporary and closes at the end of this statement. The time has to be
        // set after that, since a later write would replace it.
        std::ofstream(pathOf(name), std::ios::binary) << bytes;
        if (modifiedAt) {
            std::filesystem::last_write_time(
                pathOf(name),
                std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                    std::chrono::milliseconds(*modifiedAt))));
        }
    }

    /// Saves the table as the list info names, with its attempts.
    void save(const std::string& name, const phonelist::PhoneTable& table,
              const files::TelListInfo& info) {
        files::saveTelFile(pathOf(name), table, info);
    }

    // The default id is drawn anew at each call, so two files count as different lists unless a
    // test passes the same id to both.
    static files::TelListInfo listSavedAt(std::int64_t savedAt,
                                          phonelist::ListId id = phonelist::ListId::random()) {
        files::TelListInfo info;
        info.id = id;
        info.savedAt = savedAt;
        return info;
    }

    testing_support::ScratchDir m_dir{"quorlen-cases"};
};

// The measured case: a list of five and the call-back list of its three no-answers were 8
// numbers and RR1 37,5 % when places were counted; they are 5 numbers and 60 %.
TEST_F(CasesSurveyTest, ACallBackListAddsAttemptsNotNumbers) {
    const phonelist::PhoneTable first = workedTable({{"44-00-01", 3, at(kMorning), {}},
                                                     {"44-00-02", 3, at(kMorning), "в 18"},
                                                     {"44-00-03", 3, at(kMorning), {}},
                                                     {"44-00-04", 1, at(kMorning), {}},
                                                     {"44-00-05", 2, at(kMorning), {}}});
    const files::TelListInfo firstInfo = listSavedAt(kMorning + kMinute);
    save("a.tel", first, firstInfo);
    // The call-back list as Перезвонить makes it, worked on the next day.
    const CallBackList made = callBackList(first);
    // Numbers 1 to 3 have code 3; the interview and the refusal are not called again.
    ASSERT_EQ(made.numbers, 3);
    phonelist::PhoneTable callBack;
    callBack.load(made.rows);
    // 1440 minutes are one day, so these attempts come after those of the first list.
    callBack.setAttemptStamper([] { return at(kMorning + 1440 * kMinute, "Олег"); });
    // All three numbers fit into one row, so a single edit and post covers them.
    callBack.edit();
    callBack.setValue(markField(1), 1);
    callBack.setValue(markField(2), 1);
    callBack.setValue(markField(3), 2);
    callBack.post();
    files::TelListInfo callBackInfo = listSavedAt(kMorning + 1441 * kMinute);
    callBackInfo.parent = firstInfo.id;
    save("a-callback.tel", callBack, callBackInfo);

    const FolderSummary summary = summarizeSurvey(SurveySource({m_dir.path().string()}));
    EXPECT_EQ(summary.total.numbers, 8) << "the lists' own figures count their places";
    ASSERT_NE(summary.survey, nullptr);
    const CaseFigures figures = summary.survey->figures("Опрос");
    // The first list brings one interview and one refusal, and the call-back turns its three
    // no-answers into two interviews and one refusal. That makes 3 and 2 of 5 cases, RR1 0.6,
    // while the lists taken by themselves have 3 interviews in 8 places.
    EXPECT_EQ(figures.cases.numbers, 5);
    EXPECT_EQ(figures.attempts, 8);
    EXPECT_EQ(figures.cases.classes.i, 3);
    EXPECT_EQ(figures.cases.classes.r, 2);
    EXPECT_EQ(figures.cases.classes.uh, 0);
    EXPECT_DOUBLE_EQ(*figures.cases.rates[rateIndex("RR1")], 0.6);
    EXPECT_DOUBLE_EQ(*summary.total.rates[rateIndex("RR1")], 3.0 / 8);

    // A second call-back round has nothing left to call.
    const CallBackList again = callBackList(first, 0, {}, [&summary](std::string_view number) {
        return summary.survey->resolved(number);
    });
    EXPECT_TRUE(again.rows.empty());
    EXPECT_EQ(again.resolved, 3);
}

// Two lists drawn for one exchange without the team's server share numbers: each shared
// number is one case.
TEST_F(CasesSurveyTest, ListsThatShareNumbersCountEachNumberOnce) {
    std::vector<Worked> a;
    std::vector<Worked> b;
    for (int k = 0; k < 20; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "44-00-%02d", k);
        // List a holds numbers 0 to 11 and list b 8 to 19, so 8 to 11 stand in both. That gives 12
        // + 12 = 24 places but 20 cases. The even numbers of list a have a code, which makes 6
        // worked ones; b holds 8 and 10 without a code, and they still count as worked.
        if (k < 12) a.push_back({number, k % 2 == 0 ? Code(3) : std::nullopt, at(kMorning), {}});
        if (k >= 8) b.push_back({number, {}, {}, {}});
    }
    save("a.tel", workedTable(a), listSavedAt(kMorning));
    save("b.tel", workedTable(b), listSavedAt(kMorning));
    const FolderSummary summary = summarizeSurvey(SurveySource({m_dir.path().string()}));
    EXPECT_EQ(summary.total.numbers, 24);
    const CaseFigures figures = summary.survey->figures({});
    EXPECT_EQ(figures.cases.numbers, 20);
    EXPECT_EQ(figures.cases.worked, 6);
}

// A version 1 list's codes are attempts at its file's time, beside a version 2 list's own.
TEST_F(CasesSurveyTest, Version1AndVersion2ListsAreReadSideBySide) {
    phonelist::Row row{};
    row[telField(1)] = std::string("44-00-01");
    row[markField(1)] = 2;
    row[telField(2)] = std::string("44-00-02");
    row[markField(2)] = 3;
    row[noteField(2)] = std::string("старый");
    // The file's time puts both old codes at minute 60, between the new list's attempts at minutes
    // 30 and 90. The first number therefore ends with the old refusal and the second with the new
    // interview.
    writeFile("a-old.tel", version1File({row}), kMorning + 60 * kMinute);
    save("b-new.tel",
         workedTable({{"44-00-01", 5, at(kMorning + 30 * kMinute), {}},
                      {"44-00-02", 1, at(kMorning + 90 * kMinute, "Олег"), {}}}),
         listSavedAt(kMorning + 100 * kMinute));

    const FolderSummary summary = summarizeSurvey(SurveySource({m_dir.path().string()}));
    ASSERT_EQ(summary.lists.size(), 2u);
    EXPECT_TRUE(summary.failures.empty());
    // The refusal of the old list came after "Не квартира": it stands.
    EXPECT_EQ(summary.survey->finalCodeOf("44-00-01"), std::optional<Code>(2));
    EXPECT_EQ(summary.survey->finalCodeOf("44-00-02"), std::optional<Code>(1));
    const CaseFigures figures = summary.survey->figures({});
    EXPECT_EQ(figures.attempts, 4);
    WorkFigures unknown;
    // Adds up all lines without a name, so the check does not depend on which day the old attempts
    // fall.
    for (const InterviewerDay& day : figures.days) {
        if (day.interviewer.empty()) unknown += day.work;
    }
    EXPECT_EQ(unknown.attempts, 2) << "a version 1 list's interviewer is not known";
    EXPECT_EQ(unknown.refusals, 1);
}

// Save As keeps the list's id: the file saved later counts, the other nowhere; a version 1
// list saved again as version 2 is the same list as its old file.
TEST_F(CasesSurveyTest, TwoFilesOfOneListCountOnce) {
    // Shared by the two files below, which makes them one list. The second has the later savedAt,
    // minute 6 against minute 1, and is the one to count.
    const phonelist::ListId id = phonelist::ListId::random();
    save("a.tel", workedTable({{"44-00-01", 3, at(kMorning), {}}, {"44-00-02", {}, {}, {}}}),
         listSavedAt(kMorning + kMinute, id));
    save("b-saved-as.tel",
         workedTable(
             {{"44-00-01", 3, at(kMorning), {}}, {"44-00-02", 1, at(kMorning + 5 * kMinute), {}}}),
         listSavedAt(kMorning + 6 * kMinute, id));

    phonelist::Row row{};
    row[telField(1)] = std::string("44-00-09");
    row[markField(1)] = 3;
    const std::string old = version1File({row});
    writeFile("c-v1.tel", old, kMorning);
    phonelist::PhoneTable reopened;
    const files::TelListInfo opened = files::loadTelFile(pathOf("c-v1.tel"), reopened);
    // A version 1 file stores no id of its own; it is derived from the file's bytes. Saving the
    // reopened table under that id is what links d-v2.tel to c-v1.tel.
    EXPECT_EQ(opened.id, files::version1ListId(old));
    reopened.edit();
    reopened.setAttemptStamper([] { return at(kMorning + 10 * kMinute); });
    reopened.setValue(markField(1), 2);
    reopened.post();
    save("d-v2.tel", reopened, listSavedAt(kMorning + 11 * kMinute, opened.id));

    const FolderSummary summary = summarizeSurvey(SurveySource({m_dir.path().string()}));
    std::vector<std::string> names;
    for (const Summary& list : summary.lists) names.push_back(list.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b-saved-as.tel", "d-v2.tel"}));
    ASSERT_EQ(summary.superseded.size(), 2u);
    EXPECT_EQ(summary.superseded[0].name, "a.tel");
    EXPECT_EQ(summary.superseded[0].keptName, "b-saved-as.tel");
    EXPECT_EQ(summary.superseded[1].name, "c-v1.tel");
    EXPECT_EQ(summary.total.numbers, 3);
    const CaseFigures figures = summary.survey->figures({});
    EXPECT_EQ(figures.cases.numbers, 3);
    // Two attempts come from b-saved-as.tel and one from d-v2.tel. The no-answer that a.tel shares
    // with its later copy is not counted a second time.
    EXPECT_EQ(figures.attempts, 3);
    EXPECT_EQ(summary.survey->finalCodeOf("44-00-09"), std::optional<Code>(2));

    // At the same saved-at the file modified later counts, then the later in the survey.
    std::filesystem::remove(pathOf("a.tel"));
    // Has the same id and the same savedAt as b-saved-as.tel, so neither of these can choose
    // between the two.
    save("e-copy.tel", workedTable({{"44-00-01", 2, at(kMorning), {}}}),
         listSavedAt(kMorning + 6 * kMinute, id));
    // The time is set from the other file's own time, which makes the five seconds hold however
    // fast the test runs. b-saved-as.tel is then kept although e-copy.tel comes later in the
    // survey.
    std::filesystem::last_write_time(
        pathOf("b-saved-as.tel"),
        std::filesystem::last_write_time(pathOf("e-copy.tel")) + std::chrono::seconds(5));
    const FolderSummary tie = summarizeSurvey(SurveySource({m_dir.path().string()}));
    ASSERT_EQ(tie.superseded.size(), 2u);
    EXPECT_EQ(tie.superseded[1].name, "e-copy.tel");
}

// A list open in a window counts as it holds it, attempts included, and with every open list
// counting, a list never saved counts too.
TEST_F(CasesSurveyTest, OpenListsCountWithTheirAttempts) {
    const phonelist::PhoneTable table = workedTable({{"44-00-01", 1, at(kMorning, "Анна"), {}}});
    const std::shared_ptr<const phonelist::PhoneTable> copy = snapshotOf(table);
    // Rows count from 0 and slots from 1. The copy must carry the attempts as well as the values,
    // since the figures are built from them.
    EXPECT_EQ(copy->attempt(0, 1), table.attempt(0, 1));

    // The file on disk holds an older no-answer for the same number. Finding one interview below
    // shows that the open table was read in its place.
    save("a.tel", workedTable({{"44-00-01", 3, at(kMorning - kMinute), {}}}),
         listSavedAt(kMorning));
    SurveySource source({m_dir.path().string()});
    source.addOpenList(pathOf("a.tel"), table);
    const phonelist::PhoneTable unsaved =
        workedTable({{"44-00-02", 2, at(kMorning + kMinute, "Олег"), {}}});
    source.addUnsavedList("Безымянный", unsaved);

    const FolderSummary folder = summarizeSurvey(source);
    EXPECT_EQ(folder.survey->caseCount(), 1u) << "an unsaved list counts only when asked";
    const CaseFigures figures = folder.survey->figures({});
    ASSERT_EQ(figures.days.size(), 1u);
    EXPECT_EQ(figures.days[0].interviewer, "Анна");
    EXPECT_EQ(figures.days[0].work.interviews, 1);

    // Changes the same source, so the second summary differs from the first only by the list
    // without a file, which follows the one from the folder.
    source.countEveryOpenList();
    const FolderSummary every = summarizeSurvey(source);
    ASSERT_EQ(every.lists.size(), 2u);
    EXPECT_EQ(every.lists[1].name, "Безымянный");
    EXPECT_TRUE(every.survey->resolved("44-00-02"));
}

}  // namespace
}  // namespace report
