/*
 * Covers what comes before a sample is drawn: the random generator, the split of the sample over
 * strata, the check of a plan and the text form of the exchange list. These parts are tested on
 * their own, without files. Shares are whole numbers in hundredths of a percent, so 10000 is a
 * whole exchange and 3750 is 37,5%.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample/Allocation.h"
#include "sample/ExchangeList.h"
#include "sample/PlanError.h"
#include "sample/SamplePlan.h"
#include "sample/SampleRandom.h"

using namespace sample;

// A sample is repeatable from its seed only while this sequence stays the same, so a change that
// breaks this test also changes what existing seeds draw.
TEST(SampleRandom, GivesThePcg32ReferenceOutputs) {
    // pcg32_srandom_r(42, 54), as the reference implementation's demonstration prints it.
    SampleRandom random(42, 54);
    const std::uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                      0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (const std::uint32_t value : expected) EXPECT_EQ(random.next(), value);
}

TEST(SampleRandom, BelowStaysInRange) {
    SampleRandom random(7, 1);
    // The bounds run from 1, where 0 is the one possible result, through one just over half the
    // 32-bit range to the largest there is.
    for (const std::uint32_t bound : {1U, 2U, 3U, 10000U, 0x80000001U, 0xFFFFFFFFU}) {
        for (int i = 0; i < 1000; ++i) EXPECT_LT(random.below(bound), bound);
    }
    // No value is below 0, so this bound has a result of its own, 0, and stands apart from the
    // loop.
    EXPECT_EQ(random.below(0), 0U);
}

TEST(Allocation, EachPartIsWithinOneOfItsQuota) {
    struct Case {
        std::vector<std::uint64_t> measures;
        std::uint32_t size;
    };
    // Among the cases are more strata than units, strata of zero size and measures whose product
    // with the sample size needs more than 32 bits. For {7, 0, 13, 0, 29} and 17 the quotas are
    // about 2.43, 0, 4.51, 0 and 10.06: rounding down gives 16, and the unit left goes to 4.51.
    const Case cases[] = {
        {{1}, 1},
        {{1, 1, 1}, 1},
        {{1, 1, 1}, 2},
        {{1, 1, 1}, 100},
        {{10000, 1, 1}, 3},
        {{99990000, 10000, 5000, 1}, 1'000'000},
        {{7, 0, 13, 0, 29}, 17},
        {{3, 3, 3, 3, 3, 3, 3}, 10},
        {std::vector<std::uint64_t>(500, 100'000'000), 100'000},
        {{5000 * 10000ULL, 2500 * 3333ULL, 9999 * 1ULL}, 4321},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> parts = proportionalAllocation(c.measures, c.size);
        ASSERT_EQ(parts.size(), c.measures.size());
        std::uint64_t total = 0;
        for (const std::uint64_t m : c.measures) total += m;
        std::uint64_t sum = 0;
        for (std::size_t h = 0; h < parts.size(); ++h) {
            // |part - size * m / total| < 1, in integers.
            const auto exact = static_cast<long double>(c.measures[h]) * c.size / total;
            // The bound is strict, so a part may be its quota rounded down or up and nothing else:
            // 2.43 allows 2 or 3. A whole quota has to be met exactly.
            EXPECT_LT(std::abs(static_cast<long double>(parts[h]) - exact), 1.0L)
                << "stratum " << h << " of a plan of " << c.size;
            if (c.measures[h] == 0) {
                EXPECT_EQ(parts[h], 0U);
            }
            sum += parts[h];
        }
        // Rounding must not lose or add units: the parts add up to the size asked for.
        EXPECT_EQ(sum, c.size);
    }
}

// Case by case: quotas of 0.67 three times leave 2 units, which go to the first two strata; 0.4,
// 0.8, 0.8 leave 2 for the larger fractions; 3, 1.5, 0.5 leave 1, and the equal fractions are
// settled for the earlier stratum.
TEST(Allocation, GivesTheUnitsLeftToTheLargestFractionsFirstStrataFirst) {
    EXPECT_EQ(proportionalAllocation({1, 1, 1}, 2), (std::vector<std::uint32_t>{1, 1, 0}));
    EXPECT_EQ(proportionalAllocation({1, 2, 2}, 2), (std::vector<std::uint32_t>{0, 1, 1}));
    EXPECT_EQ(proportionalAllocation({6, 3, 1}, 5), (std::vector<std::uint32_t>{3, 2, 0}));
}

TEST(PlanRefusal, NamesWhatCannotBeDrawn) {
    const SamplePlan good{{{44, kWholeExchange}, {45, 3000}}, 100, 4, 1};
    // An empty text means that the plan can be drawn.
    EXPECT_EQ(planRefusal(good), "");
    struct Case {
        SamplePlan plan;
        const char* says;
    };
    // The cases sit just outside the allowed ranges: a share of 0 or 10001, a size of 0 or one
    // over the maximum, and no replicates or more of them than numbers.
    const Case cases[] = {
        {{{}, 100, 1, 1}, "нет ни одной станции"},
        {{{{44, kWholeExchange}, {44, 10}}, 100, 1, 1},
         "Станция 44 названа в плане выборки дважды"},
        {{{{-3, kWholeExchange}}, 100, 1, 1}, "не может быть отрицательным"},
        {{{{44, 0}}, 100, 1, 1}, "Доля станции 44"},
        {{{{44, 10001}}, 100, 1, 1}, "Доля станции 44"},
        {{{{44, kWholeExchange}}, 0, 1, 1}, "Размер выборки"},
        {{{{44, kWholeExchange}}, kMaxSampleSize + 1, 1, 1}, "Размер выборки"},
        {{{{44, kWholeExchange}}, 100, 0, 1}, "Число частей"},
        {{{{44, kWholeExchange}}, 3, 4, 1}, "Частей выборки не может быть больше"},
    };
    for (const Case& c : cases) EXPECT_NE(planRefusal(c.plan).find(c.says), std::string::npos);
}

TEST(ExchangeList, ReadsExchangesWithOrWithoutShares) {
    const std::vector<PlanExchange> expected{
        {44, kWholeExchange}, {45, 3000}, {146, 3750}, {7, 1}, {0, kWholeExchange}};
    // Mixes what a person may type: both line ends, extra blanks, comments, a comma or a point,
    // and the percent sign left out. A missing share means the whole exchange, and the order of
    // the lines is kept.
    const std::vector<PlanExchange> read = exchangesFromText(
        "44\r\n  45   30% \n# a comment line\n\n146 37,5   # the part in the city\n7 0.01%\n0 "
        "100");
    EXPECT_EQ(read, expected);
    EXPECT_EQ(exchangesFromText(exchangesText(read)), read);
    // The writer uses a decimal comma and drops a trailing zero: 1250 becomes 12,5%.
    EXPECT_EQ(exchangesText({{146, 3750}, {7, 1}, {9, 1250}}), "146 37,5%\n7 0,01%\n9 12,5%\n");
}

TEST(ExchangeList, RefusesALineThatIsNoExchangeByItsNumber) {
    // Near misses of the accepted form: a third decimal, a comma without digits on one side, a
    // share of 0 or over 100, a second share, and an exchange one above the 32-bit maximum.
    const char* bad[] = {"44-12", "44 0%",  "44 101%",    "44 37,555", "44 abc",
                         "-44",   "44 1 2", "2147483648", "44 ,5",     "44 5,"};
    for (const char* line : bad) {
        try {
            // A good line comes first, so the message has to count lines and name the second.
            exchangesFromText(std::string("45\n") + line);
            ADD_FAILURE() << line;
        } catch (const PlanError& error) {
            EXPECT_NE(std::string(error.what()).find("Строка 2"), std::string::npos) << line;
        }
    }
}
