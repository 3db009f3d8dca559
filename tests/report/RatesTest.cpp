#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report/CodeBook.h"
#include "report/Outcomes.h"
#include "report/Rates.h"

namespace report {
namespace {

struct RateCase {
    ClassCounts counts;  // I, R, UH, UO, NE, P, NC, O
    // In the order of kRates: RR1, RR2, RR3, RR4, COOP1, COOP2, REF1, REF2, CON1, CON2.
    RateValues want;
};

void expectRates(const std::vector<RateCase>& cases) {
    for (const RateCase& c : cases) {
        const ClassCounts& n = c.counts;
        SCOPED_TRACE(testing::Message()
                     << "I " << n.i << " R " << n.r << " UH " << n.uh << " UO " << n.uo << " NE "
                     << n.ne << " P " << n.p << " NC " << n.nc << " O " << n.o);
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

// The expected values are worked out by hand from AAPOR's formulas (docs/outcomes.md), not
// from the code.
TEST(Rates, AsComputedByHandWithoutValueForZeroDenominators) {
    const std::optional<double> none;
    expectRates({
        // e = 4/5; the 3s and 4s and REF2, CON2 over 4 + 0.8 * 6 = 8.8.
        {{2, 2, 4, 2, 1},
         {2.0 / 10, 2.0 / 10, 2.0 / 8.8, 2.0 / 8.8, 0.5, 0.5, 2.0 / 10, 2.0 / 8.8, 4.0 / 10,
          4.0 / 8.8}},
        // Nothing at all: every rate is undefined.
        {{0, 0, 0, 0, 0}, {none, none, none, none, none, none, none, none, none, none}},
        // Only ineligible numbers: no denominator holds anything (e = 0 leaves nothing).
        {{0, 0, 0, 0, 7}, {none, none, none, none, none, none, none, none, none, none}},
        // Only unknown numbers: RR1 is 0, but e has no basis, nor has COOP1.
        {{0, 0, 5, 3, 0}, {0.0, 0.0, none, none, none, none, 0.0, none, 0.0, none}},
        // Unknowns and ineligibles: e = 0 leaves the estimated rates without a denominator.
        {{0, 0, 5, 0, 2}, {0.0, 0.0, none, none, none, none, 0.0, none, 0.0, none}},
        // Other codes alone count as unknown eligibility; e = 1.
        {{1, 0, 0, 3, 0}, {0.25, 0.25, 0.25, 0.25, 1.0, 1.0, 0.0, 0.0, 0.25, 0.25}},
        // Everything completed.
        {{4, 0, 0, 0, 0}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0}},
        // Refusals only, with unknowns: e = 1/2, the estimated ones over 3 + 0.5 * 2.
        {{0, 3, 2, 0, 3}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.6, 0.75, 0.6, 0.75}},
        // Every class: eligible 7, e = 7/8; over 13, or 7 + 0.875 * 6 = 12.25; COOP over
        // I + P + R + O = 6.
        {{2, 2, 4, 2, 1, 1, 1, 1},
         {2.0 / 13, 3.0 / 13, 2.0 / 12.25, 3.0 / 12.25, 2.0 / 6, 3.0 / 6, 2.0 / 13, 2.0 / 12.25,
          6.0 / 13, 6.0 / 12.25}},
        // Partial interviews count in the 2s and 4s only; a non-contact is eligible but no
        // contact, and no part of the cooperation rates.
        {{0, 0, 0, 0, 0, 2, 3, 0}, {0.0, 0.4, 0.0, 0.4, 0.0, 1.0, 0.0, 0.0, 0.4, 0.4}},
        // Answering machines at households alone: eligible, never spoken to.
        {{0, 0, 4, 0, 0, 0, 4, 0}, {0.0, 0.0, 0.0, 0.0, none, none, 0.0, 0.0, 0.0, 0.0}},
        // Appointments (O) were contacts and stand in the cooperation rates' denominators.
        {{1, 1, 0, 0, 0, 0, 0, 2}, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 1.0, 1.0}},
    });
}

/// Installs a code book for one test and the six codes alone after it.
class EnteredE : public testing::Test {
protected:
    void TearDown() override { CodeBook::install(std::make_shared<const CodeBook>()); }
    static void enter(double e) {
        CodeBook::install(std::make_shared<const CodeBook>(std::vector<ExtraCode>{}, e));
    }
};

TEST_F(EnteredE, TakesThePlaceOfTheProportionalRuleInTheEstimatedRatesOnly) {
    enter(0.5);
    const std::optional<double> none;
    expectRates({
        // Over 4 + 0.5 * 6 = 7; the proportional rule would give 0.8.
        {{2, 2, 4, 2, 1},
         {2.0 / 10, 2.0 / 10, 2.0 / 7, 2.0 / 7, 0.5, 0.5, 2.0 / 10, 2.0 / 7, 4.0 / 10, 4.0 / 7}},
        // Nothing of known eligibility: an entered e still gives the estimated rates a value.
        {{0, 0, 5, 3, 0}, {0.0, 0.0, 0.0, 0.0, none, none, 0.0, 0.0, 0.0, 0.0}},
        {{0, 0, 0, 0, 0}, {none, none, none, none, none, none, none, none, none, none}},
    });
    EXPECT_EQ(eligibilityOf(ClassCounts{2, 2, 4, 2, 1}),
              (Eligibility{0.5, EligibilityMethod::Entered}));
}

TEST_F(EnteredE, IsShownWithItsMethod) {
    EXPECT_EQ(eligibilityText(eligibilityOf(ClassCounts{2, 2, 4, 2, 1})),
              "e = 0,80 (пропорционально)");
    EXPECT_EQ(eligibilityText(eligibilityOf(ClassCounts{0, 0, 5, 3, 0})),
              "e = — (пропорционально)");
    enter(0.62);
    EXPECT_EQ(eligibilityText(eligibilityOf(ClassCounts{2, 2, 4, 2, 1})), "e = 0,62 (задано)");
    enter(0);
    EXPECT_EQ(eligibilityText(eligibilityOf(ClassCounts{})), "e = 0,00 (задано)");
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
    std::vector<std::string_view> all;
    for (const Rate& rate : kRates) all.push_back(rate.name);
    EXPECT_EQ(all, (std::vector<std::string_view>{"RR1", "RR2", "RR3", "RR4", "COOP1", "COOP2",
                                                  "REF1", "REF2", "CON1", "CON2"}));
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
