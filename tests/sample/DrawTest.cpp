/*
 * Tests the stratified draw and the blacklist scan for several exchanges at once. The scan is held
 * against the search for a single exchange; the draw is checked for its shares, repeatability,
 * exclusions, size limit, replicates and evenness. Seeds are fixed throughout, so a statistical
 * bound that holds once holds again on the next run with the same library, and a failure points to
 * a change in the code and not to bad luck.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "phonelist/DoNotCallList.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneNumber.h"
#include "sample/BlacklistScan.h"
#include "sample/Draw.h"
#include "sample/PlanError.h"

using namespace sample;
using phonelist::kNumbersPerExchange;

namespace {

// For draws without exclusions of this kind; static, so that the returned reference stays valid.
const phonelist::DoNotCallList& noDoNotCall() {
    static const phonelist::DoNotCallList list;
    return list;
}

// Every number of the bank (first two of the four digits) as a blacklist line.
std::string bankLines(std::int32_t station, int bank, int count = 100) {
    std::string text;
    // A count of 99 stops at the number ending in 98, which leaves one number of the bank free.
    for (int second = 0; second < count; ++second) {
        text += phonelist::writtenForm(station, bank, second) + "\r\n";
    }
    return text;
}

}  // namespace

TEST(BlacklistScan, FindsWhatTheOneStationSearchFindsForEachStation) {
    const std::string texts[] = {
        "",
        "44-12-34\r\n",
        "144-12-34\r\n",  // holds numbers of 144, 44 and 4
        "044-12-34 0-55-66 00-77-88\r\n",
        "12-34-56-78\r\n",
        "звонить 45-01-02, не 44-0a-11; 44-99-9",  // the last one is cut short
        "x44-00-00-44-00-01\r\n1234567-11-22 2147483647-33-44 99999999999-55-66\r\n",
        "-12-34 --12-34 4-1-2-34",
        "44-12-34\r44-56-78\n45-11-22",  // a lone CR and LF, and no line end at the end
        "\r\n\r\n044-99-99\r\n4-12-34\r\n12345678901-00-01\r\n44-12-34",
    };
    // 4, 44 and 144 are endings of one another, so one piece of text can hold numbers of several
    // stations; 0 and the largest 32-bit value mark the ends of the range.
    const std::vector<std::int32_t> stations{44, 144, 4,       0,          12,   34,
                                             56, 45,  1234567, 2147483647, 99999};
    // The single search is the reference: the rule for where a number may begin or end is tested
    // as equality and not spelled out a second time.
    for (const std::string& text : texts) {
        const auto found = numbersInTextOfEach(stations, text);
        ASSERT_EQ(found.size(), stations.size());
        for (std::size_t i = 0; i < stations.size(); ++i) {
            EXPECT_EQ(found[i], phonelist::numbersInText(stations[i], text))
                << "station " << stations[i] << " in «" << text << "»";
        }
    }
    // Short exchanges alone take the table by value; so does a mix without the large ones.
    const std::vector<std::int32_t> short_{44, 4};
    const auto found = numbersInTextOfEach(short_, texts[2]);
    // The text is 144-12-34, and 144 is not among the stations asked for: 44 and 4 must still be
    // found inside the longer number.
    EXPECT_EQ(found[0], phonelist::numbersInText(44, texts[2]));
    EXPECT_EQ(found[1], phonelist::numbersInText(4, texts[2]));
}

TEST(Draw, GivesEachStratumItsShareWithinOne) {
    struct Case {
        std::vector<PlanExchange> exchanges;
        std::uint32_t size;
        std::string blacklist;
    };
    // The last case has fewer numbers than exchanges: each quota is 2 / 3, so two exchanges get
    // one number and the third gets none.
    const Case cases[] = {
        {{{44, kWholeExchange}}, 10000, ""},
        {{{44, kWholeExchange}, {45, kWholeExchange}, {46, kWholeExchange}}, 1000, ""},
        {{{44, kWholeExchange}, {45, 5000}, {46, 2500}, {47, 1}}, 7001, ""},
        {{{44, kWholeExchange}, {45, kWholeExchange}}, 999, bankLines(44, 10) + bankLines(44, 11)},
        {{{44, 3333}, {45, 6667}, {144, kWholeExchange}},
         12345,
         bankLines(44, 0, 50) + bankLines(45, 99)},
        {{{1, kWholeExchange}, {2, kWholeExchange}, {3, kWholeExchange}}, 2, ""},
    };
    for (const Case& c : cases) {
        // Three replicates, or as many as there are numbers when the size is smaller.
        const SamplePlan plan{c.exchanges, c.size, static_cast<std::uint16_t>(std::min(c.size, 3U)),
                              99};
        const Sample drawn = drawSample(plan, c.blacklist, noDoNotCall());
        ASSERT_EQ(drawn.numbers.size(), c.size);
        double measureTotal = 0;
        for (std::size_t h = 0; h < drawn.strata.size(); ++h) {
            // An exchange weighs in with its frame, what the blacklist leaves of it, times its
            // share.
            measureTotal += drawn.strata[h].frameSize * static_cast<double>(c.exchanges[h].share);
        }
        std::map<std::uint32_t, std::uint32_t> perStratum;
        for (const SampledNumber& n : drawn.numbers) ++perStratum[n.stratum];
        for (std::size_t h = 0; h < drawn.strata.size(); ++h) {
            const Stratum& s = drawn.strata[h];
            // With two full banks of 44 blocked, 999 numbers split over frames of 9,800 and
            // 10,000: the quotas are about 494.85 and 504.55, so 44 may get 494 or 495.
            const double quota =
                c.size * s.frameSize * static_cast<double>(c.exchanges[h].share) / measureTotal;
            EXPECT_LT(std::abs(s.allocated - quota), 1.0) << "exchange " << s.station;
            // The map gives 0 for an exchange that had no number drawn, which is what an
            // allocation of 0 needs.
            EXPECT_EQ(perStratum[static_cast<std::uint32_t>(h)], s.allocated);
            // Guards the division. The chance of a number depends on its stratum alone, so index
            // and replicate are left at 0.
            if (s.frameSize > 0) {
                EXPECT_DOUBLE_EQ(drawn.probability({static_cast<std::uint32_t>(h), 0, 0}),
                                 double(s.allocated) / s.frameSize);
            }
        }
    }
}

TEST(Draw, ReproducesTheSampleFromThePlanAndItsSeed) {
    const SamplePlan plan{
        {{44, kWholeExchange}, {45, 5000}, {146, kWholeExchange}}, 3000, 7, 0x1234'5678'9abc'def0};
    const std::string blacklist = bankLines(44, 3) + "45-00-01\r\n";
    const Sample first = drawSample(plan, blacklist, noDoNotCall());
    EXPECT_EQ(drawSample(plan, blacklist, noDoNotCall()), first);

    // The seed decides which numbers are drawn, not how many: the strata follow from shares and
    // frames and must stay equal.
    SamplePlan reseeded = plan;
    reseeded.seed += 1;
    const Sample other = drawSample(reseeded, blacklist, noDoNotCall());
    EXPECT_EQ(other.strata, first.strata);
    EXPECT_NE(other.numbers, first.numbers);

    // The draw is the documented one: its first numbers stay what they were when this
    // program was written, on every machine and library.
    const SamplePlan pinned{{{44, kWholeExchange}, {45, kWholeExchange}}, 6, 2, 2026};
    const Sample fixed = drawSample(pinned, "", noDoNotCall());
    std::vector<std::string> written;
    for (const SampledNumber& n : fixed.numbers) written.push_back(fixed.writtenForm(n));
    // The order is pinned as well: the first three numbers are the first replicate, the last three
    // the second, and each exchange has three in all.
    EXPECT_EQ(written, (std::vector<std::string>{"44-73-75", "45-26-97", "45-53-68", "44-24-52",
                                                 "45-91-77", "44-98-21"}));
}

TEST(Draw, LeavesOutBanksTheBlacklistFillsAndTheDoNotCallNumbers) {
    // Banks 44-12 and 44-99 are full; 44-50 lacks one number, and 45-07-xx only holds the
    // numbers inside longer lines, which still count as the substring rule has it.
    std::string blacklist = bankLines(44, 12) + bankLines(44, 99) + bankLines(44, 50, 99);
    for (int second = 0; second < 100; ++second) {
        // The leading 8 makes lines such as 845-07-00, which end in a number of exchange 45.
        blacklist += '8';
        blacklist += phonelist::writtenForm(45, 7, second);
        blacklist += " (служебный)\r\n";
    }
    phonelist::DoNotCallList doNotCall;
    // These entries match whole numbers, unlike the blacklist: 144-00-03 does not take out
    // 44-00-03, so 44 loses two numbers and not three. The spaces around 45-55-55 do not matter.
    doNotCall.setText("44-00-01\r\n44-00-02\r\n 45-55-55 \r\n144-00-03\r\n");
    // The size is all that remains: 9,699 of 44, 9,899 of 45 and 10,000 of 46 make 29,598.
    const SamplePlan plan{
        {{44, kWholeExchange}, {45, kWholeExchange}, {46, kWholeExchange}}, 29598, 10, 5};
    const Sample drawn = drawSample(plan, blacklist, doNotCall);

    EXPECT_EQ(drawn.strata[0].emptyBanks, 2);
    // Bank 44-50 is not counted as empty, since one number of it is left; its other 99 come off
    // the frame only.
    EXPECT_EQ(drawn.strata[0].frameSize, 10000U - 200 - 99 - 2);
    EXPECT_EQ(drawn.strata[1].emptyBanks, 1);
    EXPECT_EQ(drawn.strata[1].frameSize, 10000U - 100 - 1);
    EXPECT_EQ(drawn.strata[2].emptyBanks, 0);
    EXPECT_EQ(drawn.strata[2].frameSize, 10000U);

    std::set<std::string> numbers;
    for (const SampledNumber& n : drawn.numbers) numbers.insert(drawn.writtenForm(n));
    // Equal sizes mean that no number was drawn twice.
    EXPECT_EQ(numbers.size(), drawn.numbers.size());
    for (const std::string& n : numbers) {
        EXPECT_EQ(blacklist.find(n), std::string::npos) << n;
        EXPECT_FALSE(doNotCall.contains(n)) << n;
    }
    // The sample takes the whole frame: the bank that lacks one number keeps it.
    EXPECT_EQ(numbers.count("44-50-99"), 1U);
    EXPECT_EQ(numbers.count("46-00-03"), 1U);
}

TEST(Draw, RefusesASizeTheFrameCannotGive) {
    // Exchange 44 can give 9,900 numbers and 45, at half share, 4,950 of its 9,900. That makes
    // 14,850, and the plan asks for one more.
    const SamplePlan plan{{{44, kWholeExchange}, {45, 5000}}, 10000 + 5000 - 100 - 50 + 1, 1, 5};
    const std::string blacklist = bankLines(44, 1) + bankLines(45, 1);
    try {
        drawSample(plan, blacklist, noDoNotCall());
        FAIL();
    } catch (const PlanError& error) {
        // The message has to name the size that would fit, so that the plan can be corrected from
        // it.
        EXPECT_NE(std::string(error.what()).find("только 14850"), std::string::npos)
            << error.what();
    }
    // One number fewer takes exactly what there is, which shows that the limit is not off by one.
    SamplePlan fits = plan;
    fits.size -= 1;
    EXPECT_EQ(drawSample(fits, blacklist, noDoNotCall()).numbers.size(), fits.size);

    const SamplePlan empty{{{44, kWholeExchange}}, 1, 1, 5};
    std::string all;
    // With all 100 banks full the frame is 0, and even a size of 1 is refused.
    for (int bank = 0; bank < 100; ++bank) all += bankLines(44, bank);
    EXPECT_THROW(drawSample(empty, all, noDoNotCall()), PlanError);
}

TEST(Draw, DealsRandomReplicatesOfEqualSize) {
    struct Case {
        std::uint32_t size;
        std::uint16_t replicates;
    };
    for (const Case c : {Case{10, 1}, Case{10, 3}, Case{10, 10}, Case{1001, 10}, Case{5000, 7}}) {
        const SamplePlan plan{
            {{44, kWholeExchange}, {45, kWholeExchange}}, c.size, c.replicates, c.size};
        const Sample drawn = drawSample(plan, "", noDoNotCall());
        std::size_t at = 0;
        for (std::uint16_t r = 0; r < c.replicates; ++r) {
            // Replicates lie one after another in the numbers, so each begins where the sizes
            // before it add up to.
            EXPECT_EQ(drawn.replicateBegin(r), at);
            const std::size_t size = drawn.replicateSize(r);
            // Sizes differ by at most one: 10 numbers in 3 replicates give 3 or 4 each, 1,001 in
            // 10 give 100 or 101.
            EXPECT_LE(size, c.size / c.replicates + 1);
            EXPECT_GE(size, c.size / c.replicates);
            for (std::size_t i = at; i < at + size; ++i) EXPECT_EQ(drawn.numbers[i].replicate, r);
            at += size;
        }
        // The replicates together use up the sample, with nothing left over.
        EXPECT_EQ(at, c.size);
    }
    // A replicate is a random part of the sample, not the first exchange's numbers first.
    const SamplePlan halves{{{44, kWholeExchange}, {45, kWholeExchange}}, 2000, 2, 3};
    const Sample drawn = drawSample(halves, "", noDoNotCall());
    int firstExchangeInFirst = 0;
    for (std::size_t i = 0; i < 1000; ++i) firstExchangeInFirst += drawn.numbers[i].stratum == 0;
    // About 500 are expected, with a standard deviation near 11, so the bounds are wide; numbers
    // left in exchange order would give 1,000 or 0.
    EXPECT_GT(firstExchangeInFirst, 420);
    EXPECT_LT(firstExchangeInFirst, 580);
}

namespace {

// As the single list's uniform draw is judged: the four digit positions of each draw of
// 1,000 numbers of an exchange by chi-square (9 degrees of freedom, p > 0.01 on all four),
// the pass rate against an ideal sampler's, and all draws pooled over the 10,000 numbers.
constexpr int kDraws = 1000;
constexpr int kPerExchange = 1000;
constexpr double kChiSquare9Upper1Percent = 21.666;

// The Wilson-Hilferty approximation, with z the upper 1 percent point of the normal distribution.
// For 9,999 degrees of freedom it gives about 10,331.
double chiSquareUpper1Percent(int degrees) {
    const double z = 2.326348;
    const double k = degrees;
    return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

template <std::size_t N>
double chiSquare(const std::array<int, N>& counts, double expected) {
    // Each cell adds its squared distance over the expected count: 110 seen where 100 are expected
    // adds 1. The expected count must not be 0.
    double statistic = 0;
    for (int observed : counts)
        statistic += (observed - expected) * (observed - expected) / expected;
    return statistic;
}

bool digitsLookUniform(const std::vector<int>& numbers) {
    std::array<std::array<int, 10>, 4> counts{};
    // Splits the number into its digits from the left: 4573 counts under 4, 5, 7 and 3. Numbers
    // have to lie within 0 to 9999, as the first digit is used as an index.
    for (int number : numbers) {
        counts[0][static_cast<std::size_t>(number / 1000)]++;
        counts[1][static_cast<std::size_t>(number / 100 % 10)]++;
        counts[2][static_cast<std::size_t>(number / 10 % 10)]++;
        counts[3][static_cast<std::size_t>(number % 10)]++;
    }
    // Over a whole exchange each digit is equally frequent in each position, so 1,000 numbers
    // should show each one 100 times.
    const double expected = static_cast<double>(numbers.size()) / 10.0;
    for (const auto& position : counts) {
        if (chiSquare(position, expected) >= kChiSquare9Upper1Percent) return false;
    }
    return true;
}

// The pass rate is the part of the draws whose digits look even; the pooled statistic adds up all
// draws and shows a preference for single numbers that no one draw could reveal.
struct Uniformity {
    double passRate = 0;
    double pooledStatistic = 0;
};

template <typename Draw>
Uniformity uniformityOf(Draw draw) {
    int passed = 0;
    std::array<int, kNumbersPerExchange> pooled{};
    for (int d = 0; d < kDraws; ++d) {
        const std::vector<int> numbers = draw(d);
        // A draw of the wrong size counts as not passed, though its numbers still go into the
        // pool.
        if (numbers.size() == kPerExchange && digitsLookUniform(numbers)) ++passed;
        for (int number : numbers) pooled[static_cast<std::size_t>(number)]++;
    }
    // Over 1,000 draws of 1,000 numbers each of the 10,000 numbers is expected 100 times.
    return {static_cast<double>(passed) / kDraws,
            chiSquare(pooled, double{kDraws} * kPerExchange / kNumbersPerExchange)};
}

}  // namespace

TEST(Draw, GivesEveryNumberOfAnExchangeTheChanceAnIdealSamplerGives) {
    // Two equal exchanges, 1,000 numbers each; the second one's numbers are judged.
    const Uniformity drawn = uniformityOf([](int d) {
        const SamplePlan plan{{{44, kWholeExchange}, {45, kWholeExchange}},
                              2 * kPerExchange,
                              4,
                              static_cast<std::uint64_t>(d) * 0x9E3779B97F4A7C15ULL};
        // Equal frames and shares give each exchange a quota of exactly 1,000, so the second one
        // yields the size that uniformityOf asks for.
        const Sample s = drawSample(plan, "", noDoNotCall());
        std::vector<int> numbers;
        for (const SampledNumber& n : s.numbers) {
            if (n.stratum == 1) numbers.push_back(n.index);
        }
        return numbers;
    });
    // The ideal rate is measured and not taken from the chi-square table: numbers drawn without
    // repeats scatter less than the table assumes, so 0.99 to the fourth power, about 0.96, would
    // be too low.
    const Uniformity ideal = uniformityOf([](int d) {
        std::mt19937 engine(static_cast<std::uint32_t>(d));
        std::vector<int> all(kNumbersPerExchange);
        for (int i = 0; i < kNumbersPerExchange; ++i) all[static_cast<std::size_t>(i)] = i;
        // The first 1,000 of a full shuffle are a simple random sample without repeats.
        std::shuffle(all.begin(), all.end(), engine);
        return std::vector<int>(all.begin(), all.begin() + kPerExchange);
    });
    // The tolerance of 0.03 is 30 draws out of 1,000.
    EXPECT_NEAR(drawn.passRate, ideal.passRate, 0.03);
    // The counts of the 10,000 numbers have a fixed sum, which takes away one degree of freedom.
    EXPECT_LT(drawn.pooledStatistic, chiSquareUpper1Percent(kNumbersPerExchange - 1));
}
