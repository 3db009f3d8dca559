#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/Outcomes.h"
#include "report/Rates.h"

namespace report {
namespace {

TEST(Rates, AsComputedByHandWithoutValueForZeroDenominators) {
    struct Case {
        ClassCounts counts;  // I, R, UH, UO, NE
        RateValues want;     // in the order of kRates: RR1, RR3, COOP1, REF1, CON1
    };
    const std::optional<double> none;
    const std::vector<Case> cases{
        // e = 4/5; RR3 = 2 / (4 + 0.8 * 6) = 2 / 8.8.
        {{2, 2, 4, 2, 1}, {2.0 / 10, 2.0 / 8.8, 0.5, 2.0 / 10, 4.0 / 10}},
        // Nothing at all: every rate is undefined.
        {{0, 0, 0, 0, 0}, {none, none, none, none, none}},
        // Only ineligible numbers: no denominator holds anything.
        {{0, 0, 0, 0, 7}, {none, none, none, none, none}},
        // Only unknown numbers: RR1 is 0, but e has no basis, nor has COOP1.
        {{0, 0, 5, 3, 0}, {0.0, none, none, 0.0, 0.0}},
        // Unknowns and ineligibles: e = 0 leaves RR3 with a zero denominator.
        {{0, 0, 5, 0, 2}, {0.0, none, none, 0.0, 0.0}},
        // Other codes alone count as unknown eligibility.
        {{1, 0, 0, 3, 0}, {0.25, 0.25, 1.0, 0.0, 0.25}},
        // Everything completed.
        {{4, 0, 0, 0, 0}, {1.0, 1.0, 1.0, 0.0, 1.0}},
        // Refusals only, with unknowns: e = 1/2, RR3 = 0 / (3 + 0.5 * 2).
        {{0, 3, 2, 0, 3}, {0.0, 0.0, 0.0, 0.6, 0.6}},
    };
    for (const Case& c : cases) {
        const ClassCounts& n = c.counts;
        SCOPED_TRACE(testing::Message()
                     << n.i << ' ' << n.r << ' ' << n.uh << ' ' << n.uo << ' ' << n.ne);
        const RateValues got = ratesOf(n);
        for (std::size_t k = 0; k < kRateCount; ++k) {
            SCOPED_TRACE(std::string(kRates[k].name));
            ASSERT_EQ(got[k].has_value(), c.want[k].has_value());
            if (c.want[k]) {
                EXPECT_NEAR(*got[k], *c.want[k], 1e-12);
            }
        }
    }
}

TEST(Rates, EachHasItsOwnNameAHintAndAFormula) {
    std::set<std::string_view> names;
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(std::string(rate.name));
        EXPECT_TRUE(names.insert(rate.name).second) << "a name twice";
        // The hint is a tool tip that says which rate it explains.
        std::string tag = "(";
        tag.append(rate.name).append(")");
        EXPECT_NE(rate.hint.find(tag), std::string_view::npos);
        EXPECT_FALSE(rate.formula.empty());
    }
    EXPECT_EQ(rateIndex("RR1"), 0u);
    EXPECT_EQ(kRates[rateIndex("COOP1")].name, "COOP1");
    std::vector<std::string_view> perList;
    for (std::size_t k : listLineRates()) perList.push_back(kRates[k].name);
    EXPECT_EQ(perList, (std::vector<std::string_view>{"RR1", "RR3"}));
}

// docs/outcomes.md lists every rate's formula as the code computes it, and no other.
TEST(Rates, TheDocumentationListsEachRateAsTheTableDefinesIt) {
    std::ifstream doc(QUORLEN_OUTCOMES_DOC);
    ASSERT_TRUE(doc) << QUORLEN_OUTCOMES_DOC;
    std::string line;
    while (std::getline(doc, line) && line != "## Rates") {
    }
    std::vector<std::string> documented;
    while (std::getline(doc, line) && line.rfind("## ", 0) != 0) {
        // The formulas are the section's indented block.
        if (line.rfind("    ", 0) == 0) documented.push_back(line.substr(4));
    }
    std::vector<std::string> defined;
    for (const Rate& rate : kRates) defined.push_back(docLine(rate));
    EXPECT_EQ(documented, defined);
}

}  // namespace
}  // namespace report
