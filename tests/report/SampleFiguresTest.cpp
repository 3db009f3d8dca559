/*
 * Checks how survey results are tied back to a drawn sample: the rates over released replicates,
 * the lines per replicate and exchange, the columns added to the case export, and the texts for
 * weights and for a team's figures. The plan and the survey table built first are a matched pair,
 * one holding the numbers drawn and the other the results of calling them. The expected counts are
 * worked out by hand from the two, so a change to either shifts them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SampleTables.h"
#include "report/CsvExport.h"
#include "report/SampleFigures.h"
#include "report/TeamFigures.h"

namespace report {
namespace {

// Two exchanges, three replicates: 44 has a frame of 100 and three numbers drawn (weight
// 100 / 3), 45 a frame of 200 and two (weight 100).
sample::PlanFile planWithReleased(std::size_t released) {
    sample::PlanFile file;
    file.plan.exchanges = {{44, sample::kWholeExchange}, {45, sample::kWholeExchange}};
    file.plan.size = 5;
    file.plan.replicates = 3;
    sample::Sample drawn;
    drawn.replicates = 3;
    drawn.strata = {{44, 100, 0, 3}, {45, 200, 0, 2}};
    // Each entry is stratum, number within the exchange, and replicate: {1, 2, 1} is 45-00-02 in
    // the second replicate. Replicates count from 0 here but from 1 in the figures' lines and in
    // the export.
    drawn.numbers = {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}, {1, 2, 1}, {0, 3, 2}};
    file.sample = drawn;
    // The length of handedOut says how many replicates are out: two entries release the first two.
    file.handedOut.assign(released, 0);
    return file;
}

// 44-00-01 interview and 45-00-01 refusal (replicate 1), 44-00-02 interview and 45-00-02
// never called (replicate 2), 44-00-03 interview (replicate 3), 46-00-05 interview typed by
// exchange, no part of the sample.
const phonelist::PhoneTable& surveyTable() {
    // Static, so that the address surveyCases passes on stays valid after this function returns.
    static const phonelist::PhoneTable table = tableOf({{"44-00-01", 1, {}},
                                                        {"45-00-01", 2, {}},
                                                        {"44-00-02", 1, {}},
                                                        {"45-00-02", {}, {}},
                                                        {"44-00-03", 1, {}},
                                                        {"46-00-05", 1, {}}});
    return table;
}

std::shared_ptr<const SurveyCases> surveyCases() {
    return SurveyCases::ofTables({{"a.tel", &surveyTable()}});
}

TEST(SampleFigures, RatesCountOnlyTheReleasedReplicates) {
    struct Case {
        std::size_t released;
        std::vector<Slot> releasedCases;  // the survey of those cases alone
        // Sampled cases of the survey whose replicate is not out yet: with one replicate released,
        // 44-00-02, 45-00-02 and 44-00-03 make 3.
        std::int64_t unreleased;
    };
    const std::vector<Case> cases = {
        {1, {{"44-00-01", 1, {}}, {"45-00-01", 2, {}}}, 3},
        {2,
         {{"44-00-01", 1, {}}, {"45-00-01", 2, {}}, {"44-00-02", 1, {}}, {"45-00-02", {}, {}}},
         1},
        {3,
         {{"44-00-01", 1, {}},
          {"45-00-01", 2, {}},
          {"44-00-02", 1, {}},
          {"45-00-02", {}, {}},
          {"44-00-03", 1, {}}},
         0},
    };
    const auto survey = surveyCases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.released);
        const auto figures = sampleFigures(*survey, planWithReleased(c.released), "Опрос");
        ASSERT_TRUE(figures);
        // The expected side runs the ordinary survey figures over a list of the released cases
        // alone, so the test pins which cases are counted and not the rate formulas themselves.
        const phonelist::PhoneTable alone = tableOf(c.releasedCases);
        const Summary expected = SurveyCases::ofTables({{"b.tel", &alone}})->figures("Опрос").cases;
        EXPECT_EQ(figures->released.cases.numbers, expected.numbers);
        EXPECT_EQ(figures->released.cases.completes, expected.completes);
        for (AaporClass k : kAaporClasses)
            EXPECT_EQ(figures->released.cases.classes.of(k), expected.classes.of(k));
        EXPECT_EQ(figures->released.cases.rates, expected.rates);
        // 46-00-05 belongs to no stratum, so it is counted here however many replicates are out
        // and stays clear of the rates.
        EXPECT_EQ(figures->outsideCases, 1);
        EXPECT_EQ(figures->unreleasedCases, c.unreleased);
    }
}

TEST(SampleFigures, NoneWithoutAReleasedReplicate) {
    const auto survey = surveyCases();
    EXPECT_FALSE(sampleFigures(*survey, planWithReleased(0), "Опрос"));
    // The other way to have no figures: a replicate is marked as released, but the plan holds no
    // sample to take it from.
    sample::PlanFile undrawn = planWithReleased(1);
    undrawn.sample.reset();
    EXPECT_FALSE(sampleFigures(*survey, undrawn, "Опрос"));
}

TEST(SampleFigures, LinesPerReplicateAndPerExchange) {
    const auto survey = surveyCases();
    const auto figures = sampleFigures(*survey, planWithReleased(2), "Опрос");
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->releasedReplicates, 2);
    EXPECT_EQ(figures->replicates, 3);

    struct Line {
        std::string name;
        // Drawn comes from the sample, the other three from the survey. A case without a code is a
        // number but not worked, which is why replicate 2 has two numbers and one worked: 45-00-02
        // was never called.
        std::int64_t drawn, numbers, worked, completes;
        bool released;
    };
    // The size is asserted because the loop indexes both lists; a failure leaves this lambda only,
    // and the test goes on to its next call.
    auto expectLines = [](const std::vector<SampleLine>& got, const std::vector<Line>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            SCOPED_TRACE(want[k].name);
            EXPECT_EQ(got[k].name, want[k].name);
            EXPECT_EQ(got[k].drawn, want[k].drawn);
            EXPECT_EQ(got[k].cases.numbers, want[k].numbers);
            EXPECT_EQ(got[k].cases.worked, want[k].worked);
            EXPECT_EQ(got[k].cases.completes, want[k].completes);
            EXPECT_EQ(got[k].released, want[k].released);
        }
    };
    // The third replicate is shown, though its case does not count in the survey's rates.
    expectLines(figures->replicateLines,
                {{"1", 2, 2, 2, 1, true}, {"2", 2, 2, 1, 1, true}, {"3", 1, 1, 1, 1, false}});
    // The exchanges over the released replicates only.
    expectLines(figures->strataLines, {{"44", 2, 2, 2, 2, true}, {"45", 2, 2, 1, 0, true}});
}

TEST(SampleFigures, CaseExportEndsInReplicateExchangeAndWeight) {
    const auto survey = surveyCases();
    const auto figures = sampleFigures(*survey, planWithReleased(1), "Опрос");
    ASSERT_TRUE(figures);
    const std::string text = casesCsvText(*survey, *figures);
    std::vector<std::string> lines;
    // Each line, the last one too, has to end in CR LF: without it find gives npos, and npos + 2
    // wraps round to 1 instead of ending the loop.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // The header and all six cases, the one outside the sample included.
    ASSERT_EQ(lines.size(), 7u);
    auto endsWith = [](const std::string& line, const std::string& tail) {
        return line.size() >= tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(lines[0], ";Примечание;Часть выборки;Станция;Вес")) << lines[0];
    // One replicate is released, yet sampled cases of the later ones carry their replicate and
    // weight too. The weight is the frame over the numbers drawn, 100 / 3 and 200 / 2; a case
    // outside the sample leaves the three columns empty.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"44-00-01", ";1;44;33,333333"}, {"45-00-01", ";1;45;100"},
        {"44-00-02", ";2;44;33,333333"}, {"45-00-02", ";2;45;100"},
        {"44-00-03", ";3;44;33,333333"}, {"46-00-05", ";;;"}};
    for (std::size_t k = 0; k < want.size(); ++k) {
        // Searching backwards from position 0 can match only at the start of the line; k + 1 steps
        // over the header.
        EXPECT_EQ(lines[k + 1].rfind(want[k].first, 0), 0u) << lines[k + 1];
        EXPECT_TRUE(endsWith(lines[k + 1], want[k].second)) << lines[k + 1];
    }
    // Without a sample the export keeps its columns.
    EXPECT_TRUE(endsWith(casesCsvText(*survey).substr(0, casesCsvText(*survey).find("\r\n")),
                         ";Примечание"));
}

TEST(SampleFigures, WeightText) {
    // A decimal comma, at most six decimals and no trailing zeros: 2.5 gives 2,5 and not 2,500000.
    EXPECT_EQ(weightText(100.0), "100");
    EXPECT_EQ(weightText(2.5), "2,5");
    EXPECT_EQ(weightText(100.0 / 3.0), "33,333333");
}

TEST(SampleFigures, TheTeamsFiguresSayWhichNumbersTheyCount) {
    struct Case {
        std::uint16_t replicates, released;
        const char* said;
    };
    // No replicates at all give an empty text. With a sample, all numbers count until the first
    // release, and from then on only the released ones, even when 6 of 6 are out.
    for (const Case& c :
         std::vector<Case>{{0, 0, ""},
                           {6, 0, "выборка: не выпущено ни одной части из 6, считаются все номера"},
                           {6, 1, "выборка: выпущено частей 1 из 6, считаются только их номера"},
                           {6, 6, "выборка: выпущено частей 6 из 6, считаются только их номера"}}) {
        team::TeamCaseFigures figures;
        figures.replicates = c.replicates;
        figures.releasedReplicates = c.released;
        EXPECT_EQ(teamSampleScope(figures), c.said) << c.replicates << " " << c.released;
    }
}

}  // namespace
}  // namespace report
