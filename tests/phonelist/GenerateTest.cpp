#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <random>
#include <regex>
#include <set>

#include "phonelist/Clock.h"
#include "phonelist/Error.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"

using namespace phonelist;

namespace {

// 46376.5123456789 with a comma leaves m = 123456789 for the digit modulus.
constexpr double kAfternoon = 46376.5123456789;

struct FixedClock : Clock {
    double day = kAfternoon;
    std::uint32_t ms = 12345;
    double localDayNumber() const override { return day; }
    std::uint32_t utcMillisecondsOfDay() const override { return ms; }
};

// Hands out scripted raw values first, then a seeded generator's.
struct ScriptedRandom : RandomSource {
    std::deque<std::uint32_t> script;
    std::vector<std::uint32_t> seeds;
    void seed(std::uint32_t value) override {
        seeds.push_back(value);
        RandomSource::seed(value);
    }
    std::uint32_t raw31() override {
        if (script.empty()) return RandomSource::raw31();
        const std::uint32_t v = script.front();
        script.pop_front();
        return v;
    }
};

struct Generation {
    FixedClock clock;
    ScriptedRandom random;
    PhoneDocument doc;
    Sampling sampling = Sampling::Classic;

    explicit Generation(std::int32_t station = 44) { doc.setStation(station); }
    GenerateEnvironment env() { return {&clock, &random, ",", sampling}; }
    /// Makes the digit modulus d exactly this value.
    void forceModulus(std::uint32_t d) { random.script = {d}; }
    GenerateResult run(std::int32_t count, const std::string& blacklist = {}) {
        return doc.generate(count, blacklist, env());
    }
    std::vector<std::string> numbers() const {
        std::vector<std::string> out;
        for (const Row& row : doc.table().rows()) {
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (const auto* s = std::get_if<std::string>(&row[telField(slot)])) {
                    out.push_back(*s);
                }
            }
        }
        return out;
    }
};

// Every number of exchange 44 with a first pair below `below`, one per line.
std::string blacklistOfFirstPairs(int below) {
    std::string text;
    for (int a = 0; a < below; ++a) {
        for (int b = 0; b < 100; ++b) text += writtenForm(44, a, b) + "\r\n";
    }
    return text;
}

}  // namespace

TEST(Generate, WorkedDraw) {
    Generation g;
    g.random.script = {57, 12, 5, 33, 40};
    const GenerateResult result = g.run(1);
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(g.doc.table().rowCount(), 1);
    EXPECT_EQ(std::get<std::string>(g.doc.table().row(0)[telField(1)]), "44-25-34");
    EXPECT_EQ(g.random.seeds, std::vector<std::uint32_t>{12345}) << "seeded from the clock";
}

TEST(Generate, CandidateAlreadyInBlacklistOrUsedIsDrawnAgain) {
    Generation g;
    // 44-25-34 is listed; the next draw 1, 2, 3, 4, 5, 6 -> r = 123456 -> 44-23-45.
    g.random.script = {57, 12, 5, 33, 40, 1, 2, 3, 4, 5, 6};
    g.run(1, "x144-25-34y\r\n");
    EXPECT_EQ(g.numbers(), std::vector<std::string>{"44-23-45"});
}

TEST(Generate, UniformDrawTakesWholeRawValuesAndRedrawsListedUsedAndTheUnevenTail) {
    Generation g;
    g.sampling = Sampling::Uniform;
    // No modulus is drawn. 2^31 is not a multiple of 10,000: the top 3,648 raw values would
    // favour 0 .. 3647, so the first of them is drawn again, as are the listed 44-25-34 and
    // the second 44-23-45.
    g.random.script = {2'147'480'000, 2534, 12345, 2'147'479'999};
    g.run(2, "x144-25-34y\r\n");
    EXPECT_EQ(g.numbers(), (std::vector<std::string>{"44-23-45", "44-99-99"}));
    EXPECT_EQ(g.random.seeds, std::vector<std::uint32_t>{12345}) << "seeded from the clock";
}

TEST(Generate, EqualCountReturnsAtOnceAndTouchesNothing) {
    Generation g;
    EXPECT_TRUE(g.run(0).complete());
    EXPECT_FALSE(g.doc.table().isOpen());
    EXPECT_TRUE(g.random.seeds.empty());

    g.run(6);
    const auto before = g.numbers();
    g.doc.setModified(false);
    g.run(6);
    EXPECT_EQ(g.numbers(), before);
    EXPECT_FALSE(g.doc.modified());
}

TEST(Generate, SevenNumbersGiveAPartialRowFirstThenAFullRow) {
    Generation g;
    g.run(7);
    const PhoneTable& table = g.doc.table();
    ASSERT_EQ(table.rowCount(), 2);
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(isEmpty(table.row(0)[telField(slot)]), slot > 2) << slot;
        EXPECT_FALSE(isEmpty(table.row(1)[telField(slot)])) << slot;
    }
}

TEST(Generate, ListsHaveTheirShape) {
    const std::regex form("44-[0-9]{2}-[0-9]{2}");
    // Half of the listed numbers sit inside longer lines.
    std::string blacklist = "44-1\r\n" + blacklistOfFirstPairs(5);
    for (int a = 5; a < 10; ++a) {
        for (int b = 0; b < 100; ++b)
            blacklist.append("1").append(writtenForm(44, a, b)).append(" нет\r\n");
    }
    const std::pair<Sampling, int> cases[] = {
        {Sampling::Classic, 1},    {Sampling::Classic, 4},    {Sampling::Classic, 5},
        {Sampling::Classic, 6},    {Sampling::Classic, 100},  {Sampling::Classic, 2000},
        {Sampling::Classic, 9000}, {Sampling::Uniform, 1},    {Sampling::Uniform, 6},
        {Sampling::Uniform, 2000}, {Sampling::Uniform, 9000},
    };
    for (const auto& [sampling, count] : cases) {
        SCOPED_TRACE(sampling == Sampling::Uniform ? "uniform" : "classic");
        Generation g;
        g.sampling = sampling;
        const GenerateResult result = g.run(count, blacklist);
        ASSERT_TRUE(result.complete()) << count;
        EXPECT_EQ(g.doc.count(), count);
        EXPECT_TRUE(g.doc.modified());
        const PhoneTable& table = g.doc.table();
        EXPECT_EQ(table.rowCount(), (count + 4) / 5) << count;
        const auto numbers = g.numbers();
        EXPECT_EQ(numbers.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), numbers.size())
            << "a number repeats";
        for (const std::string& n : numbers) {
            ASSERT_TRUE(std::regex_match(n, form)) << n;
            ASSERT_EQ(blacklist.find(n), std::string::npos) << n << " is blacklisted";
        }
        for (const Row& row : table.rows()) {
            for (int slot = 1; slot <= 5; ++slot) {
                ASSERT_TRUE(isEmpty(row[markField(slot)]));
                ASSERT_TRUE(isEmpty(row[noteField(slot)]));
            }
        }
        // A partial row is the first row and is filled from slot 1.
        const int partial = count % 5;
        if (partial != 0) {
            for (int slot = 1; slot <= 5; ++slot) {
                EXPECT_EQ(isEmpty(table.row(0)[telField(slot)]), slot > partial);
            }
        }
    }
}

TEST(Generate, BlacklistLineContainingTheNumberExcludesIt) {
    // Modulus 2 draws only the digits 0 and 1: sixteen numbers, two of them listed inside
    // longer lines.
    Generation g;
    g.forceModulus(2);
    g.run(14, "144-00-00\r\nnote 44-00-01!\r\n");
    for (const std::string& n : g.numbers()) {
        EXPECT_NE(n, "44-00-00");
        EXPECT_NE(n, "44-00-01");
    }
    EXPECT_EQ(g.numbers().size(), 14U);
}

struct LimitCase {
    std::int32_t count;
    std::uint32_t modulus;
    int blockedFirstPairs;                  // 100 blocks the whole exchange
    std::int32_t produced;                  // -1: refused before anything changes
    Sampling sampling = Sampling::Classic;  // the uniform draw has no modulus
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    if (c.sampling == Sampling::Uniform) {
        *os << "count " << c.count << ", uniform";
    } else {
        *os << "count " << c.count << ", modulus " << c.modulus;
    }
    *os << ", " << c.blockedFirstPairs << "% listed";
}

class GenerateLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GenerateLimits, EndQuicklyWithTheRightResult) {
    const LimitCase c = GetParam();
    Generation g;
    g.sampling = c.sampling;
    if (c.sampling == Sampling::Classic) g.forceModulus(c.modulus);
    const std::string blacklist = blacklistOfFirstPairs(c.blockedFirstPairs);
    const int free = 10000 - 100 * c.blockedFirstPairs;
    if (c.produced < 0) {
        try {
            g.run(c.count, blacklist);
            FAIL() << "count " << c.count << " was not refused";
        } catch (const Error& e) {
            const std::string message = e.what();
            if (free == 0) {
                EXPECT_NE(message.find("не осталось свободных номеров"), std::string::npos);
            } else {
                EXPECT_NE(message.find("от 1 до " + std::to_string(free)), std::string::npos)
                    << message;
            }
        }
        EXPECT_FALSE(g.doc.table().isOpen());
        EXPECT_EQ(g.doc.count(), 0);
        EXPECT_FALSE(g.doc.modified());
        return;
    }
    const GenerateResult result = g.run(c.count, blacklist);
    EXPECT_EQ(result.requested, c.count);
    EXPECT_EQ(result.produced, c.produced);
    EXPECT_EQ(g.doc.count(), c.produced);
    EXPECT_EQ(g.numbers().size(), static_cast<std::size_t>(c.produced));
    EXPECT_EQ(g.doc.table().rowCount(), (c.produced + 4) / 5);
    EXPECT_EQ(result.message().empty(), result.complete());
    if (!result.complete()) {
        EXPECT_NE(
            result.message().find(std::to_string(c.produced) + " из " + std::to_string(c.count)),
            std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, GenerateLimits,
    ::testing::Values(LimitCase{-1, 57, 0, -1}, LimitCase{0, 57, 0, 0},
                      LimitCase{10001, 999'999'999, 0, -1}, LimitCase{INT_MAX, 57, 0, -1},
                      LimitCase{INT_MIN, 57, 0, -1}, LimitCase{1, 0, 0, 1}, LimitCase{7, 0, 0, 1},
                      LimitCase{7, 1, 0, 1}, LimitCase{10000, 1, 0, 1}, LimitCase{7, 2, 0, 7},
                      LimitCase{10000, 2, 0, 16}, LimitCase{7, 57, 0, 7},
                      LimitCase{1, 999'999'999, 0, 1}, LimitCase{10000, 999'999'999, 0, 10000},
                      LimitCase{5000, 999'999'999, 50, 5000}, LimitCase{5001, 999'999'999, 50, -1},
                      LimitCase{1, 999'999'999, 100, -1},
                      // modulus 0 or 1 always cuts 44-00-00, which this blacklist holds
                      LimitCase{3, 1, 1, 0}, LimitCase{3, 0, 1, 3, Sampling::Uniform},
                      LimitCase{-1, 0, 0, -1, Sampling::Uniform},
                      LimitCase{10001, 0, 0, -1, Sampling::Uniform},
                      LimitCase{10000, 0, 0, 10000, Sampling::Uniform},
                      LimitCase{5000, 0, 50, 5000, Sampling::Uniform},
                      LimitCase{5001, 0, 50, -1, Sampling::Uniform},
                      LimitCase{1, 0, 100, -1, Sampling::Uniform}));

namespace {

// Whether a generation's numbers look uniform, and how often they do over many generations.
//
// A generation of 1,000 numbers is too small to test the exchange's 10,000 numbers one by
// one (0.1 expected per number), so it is judged by its four digit positions: a chi-square
// test of uniformity on each (ten cells, 100 expected per cell, 9 degrees of freedom), and
// the generation looks uniform when all four give p > 0.01. The digits are where the classic
// draw errs: the first digit of the first pair is the second digit of a value drawn below
// the modulus, which leans towards small digits for most moduli (from about 11.7 % for 0
// down to 8.5 % for 9 over many clocks), and a small modulus leaves whole digits out.
//
// Even an ideal sampler does not pass 99 % of the time: four tests at 1 % each fail more
// often, and drawing without replacement narrows the statistic (by (10,000 - 1,000) / 9,999)
// so each fails less. Its pass rate, about 98 %, is therefore measured on an ideal sampler
// alongside, a partial shuffle driven by a different generator.
//
// The digit tests cannot see digits that hang together (a first pair that always equals the
// second would pass them), so all generations' numbers are also pooled, 1,000,000 over the
// 10,000 numbers of the exchange, 100 expected each.

constexpr int kGenerations = 1000;
constexpr int kSampleSize = 1000;

// The upper 1 % point of chi-square with 9 degrees of freedom: a statistic below it has
// p > 0.01.
constexpr double kChiSquare9Upper1Percent = 21.666;

// The upper 1 % point of chi-square with many degrees of freedom (Wilson and Hilferty's
// approximation, within 0.1 % from a few dozen degrees on).
double chiSquareUpper1Percent(int degrees) {
    const double z = 2.326348;  // upper 1 % point of the standard normal
    const double k = degrees;
    return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

template <std::size_t N>
double chiSquare(const std::array<int, N>& counts, double expected) {
    double statistic = 0;
    for (int observed : counts)
        statistic += (observed - expected) * (observed - expected) / expected;
    return statistic;
}

// Numbers as index first * 100 + second.
using Sample = std::vector<int>;

bool digitsLookUniform(const Sample& sample) {
    std::array<std::array<int, 10>, 4> counts{};
    for (int number : sample) {
        counts[0][number / 1000]++;
        counts[1][number / 100 % 10]++;
        counts[2][number / 10 % 10]++;
        counts[3][number % 10]++;
    }
    const double expected = static_cast<double>(sample.size()) / 10.0;
    for (const auto& position : counts) {
        if (chiSquare(position, expected) >= kChiSquare9Upper1Percent) return false;
    }
    return true;
}

struct Uniformity {
    double passRate = 0;
    double pooledStatistic = 0;
};

Uniformity uniformityOf(const std::function<Sample(int generation)>& draw) {
    int passed = 0;
    std::array<int, kNumbersPerExchange> pooled{};
    for (int generation = 0; generation < kGenerations; ++generation) {
        const Sample sample = draw(generation);
        if (sample.size() == kSampleSize && digitsLookUniform(sample)) ++passed;
        for (int number : sample) pooled[static_cast<std::size_t>(number)]++;
    }
    return {
        static_cast<double>(passed) / kGenerations,
        chiSquare(pooled, static_cast<double>(kGenerations) * kSampleSize / kNumbersPerExchange)};
}

// A generation at its own time of day, spread over a whole day: the time seeds the source
// and, for the classic draw, gives the digit modulus.
Sample generated(Sampling sampling, int generation) {
    Generation g;
    g.sampling = sampling;
    const auto msOfDay =
        static_cast<std::uint32_t>(std::int64_t{generation} * 86'400'000 / kGenerations) +
        static_cast<std::uint32_t>(generation % 1000);
    g.clock.ms = msOfDay;
    g.clock.day = 46376 + msOfDay / 86'400'000.0;
    g.run(kSampleSize);
    Sample sample;
    for (const std::string& n : g.numbers()) {
        const char* p = n.data() + n.size() - 5;  // "dd-dd"
        sample.push_back((p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[3] - '0') * 10 +
                         (p[4] - '0'));
    }
    return sample;
}

Sample idealSample(int generation) {
    std::mt19937 engine(static_cast<std::uint32_t>(generation));
    std::vector<int> numbers(kNumbersPerExchange);
    for (int i = 0; i < kNumbersPerExchange; ++i) numbers[static_cast<std::size_t>(i)] = i;
    for (int i = 0; i < kSampleSize; ++i) {
        std::uniform_int_distribution<int> pick(i, kNumbersPerExchange - 1);
        std::swap(numbers[static_cast<std::size_t>(i)],
                  numbers[static_cast<std::size_t>(pick(engine))]);
    }
    return {numbers.begin(), numbers.begin() + kSampleSize};
}

}  // namespace

TEST(Generate, UniformDrawGivesEveryNumberTheChanceAnIdealSamplerGives) {
    const Uniformity ideal = uniformityOf(idealSample);
    const Uniformity uniform =
        uniformityOf([](int generation) { return generated(Sampling::Uniform, generation); });
    const Uniformity classic =
        uniformityOf([](int generation) { return generated(Sampling::Classic, generation); });
    // 1,000 generations give a pass rate of 98 % within about 0.5 % either way.
    EXPECT_NEAR(uniform.passRate, ideal.passRate, 0.03);
    EXPECT_LT(uniform.pooledStatistic, chiSquareUpper1Percent(kNumbersPerExchange - 1));
    // The classic draw passes little more than half the time: the tests can see a bias.
    EXPECT_LT(classic.passRate, ideal.passRate - 0.2);
}

TEST(DigitModulus, ComesFromTheFractionOfTheDayNumber) {
    struct Case {
        double day;
        const char* separator;
        std::int32_t expected;
    };
    const Case cases[] = {
        {46376.5123456789, ",", 123456789},  // "46376,5123456789" minus "46376,5"
        {46376.5123456789, ".", 23456789},   // the point goes first, then "4637651"
        {46376.25, ",", 5},
        {46376.25, ".", 0},                  // "4637625" is exactly seven characters
        {46376.0, ",", 0},                   // midnight: no fraction at all
        {46376.5, ",", 0},                   // "46376,5" leaves nothing
        {46376.05, ",", 5},                  // "46376,05" -> "5"
        {46376.5123456789, "٫", 123456789},  // a separator of two bytes is one character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digitModulus(c.day, c.separator), c.expected) << c.day << " " << c.separator;
    }
}

TEST(Generate, BothDecimalSeparatorsGiveTheirModulus) {
    for (const char* separator : {",", "."}) {
        Generation g;
        g.random.script = {};
        GenerateEnvironment env = g.env();
        env.decimalSeparator = separator;
        // With m = 1 only 44-00-00 can come out, whatever the separator; with m large, more.
        g.clock.day = 46376.25;  // "," leaves 5, "." leaves 0
        const GenerateResult result = g.doc.generate(3, "", env);
        if (std::string(separator) == ".") {
            EXPECT_EQ(result.produced, 1) << "modulus 0 yields a single number";
        } else {
            EXPECT_EQ(result.produced, 3);
        }
    }
}

TEST(NumbersInText, OverlappingOccurrencesCount) {
    const auto found = numbersInText(44, "144-12-34\r\n44-99-9\r\n4444-00-01x");
    EXPECT_TRUE(found.test(1234));
    EXPECT_TRUE(found.test(1));
    EXPECT_FALSE(found.test(9990));
    EXPECT_EQ(found.count(), 2U);
    EXPECT_EQ(freeNumberCount(4, "44-12-34"), 9999) << "4-12-34 sits inside 44-12-34";
    EXPECT_EQ(freeNumberCount(-5, "-5-00-00"), 9999);
}

TEST(RandomSource, ContractOfRandom) {
    RandomSource r;
    r.seed(1);
    EXPECT_EQ(r.random(0), 0);
    EXPECT_EQ(r.uniform(0), 0);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t v = r.random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        seen.insert(v);
        const std::int32_t u = r.uniform(7);
        ASSERT_GE(u, 0);
        ASSERT_LT(u, 7);
        ASSERT_LT(r.raw31(), 1U << 31);
    }
    EXPECT_EQ(seen.size(), 7U);
    RandomSource a;
    RandomSource b;
    a.seed(42);
    b.seed(42);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.raw31(), b.raw31());
}

namespace {

int indexOf(const std::string& written) {
    return std::stoi(written.substr(3, 2)) * 100 + std::stoi(written.substr(6, 2));
}

TEST(GenerateReservation, ReservedNumbersCountAsTakenInTheDrawAndTheRefusal) {
    std::bitset<kNumbersPerExchange> reserved;
    for (int n = 0; n < kNumbersPerExchange - 30; ++n) reserved.set(static_cast<std::size_t>(n));
    Generation g;
    g.sampling = Sampling::Uniform;
    GenerateEnvironment environment = g.env();
    environment.reserved = &reserved;
    EXPECT_THROW(g.doc.generate(31, "", environment), Error);
    EXPECT_EQ(g.doc.count(), 0);
    // A blacklisted free number and the reserved ones add up.
    EXPECT_THROW(g.doc.generate(30, "44-99-99\r\n", environment), Error);
    ASSERT_TRUE(g.doc.generate(30, "", environment).complete());
    for (const std::string& number : g.numbers()) {
        EXPECT_FALSE(reserved[static_cast<std::size_t>(indexOf(number))]) << number;
    }
}

TEST(GenerateReservation, AUsedUpExchangeIsExplainedByWhatUsedItUp) {
    struct Case {
        int reservedPairs;  // the last first pairs are reserved, the others blacklisted
        const char* reason;
    };
    const Case cases[] = {
        {0, "все номера станции есть в черном списке."},
        {40, "все номера станции есть в черном списке или уже выданы в этом опросе."},
        {100, "все номера станции есть в черном списке или уже выданы в этом опросе."},
    };
    for (const Case& c : cases) {
        const int listedPairs = 100 - c.reservedPairs;
        std::bitset<kNumbersPerExchange> reserved;
        for (int n = 100 * listedPairs; n < kNumbersPerExchange; ++n) {
            reserved.set(static_cast<std::size_t>(n));
        }
        const std::string blacklist = blacklistOfFirstPairs(listedPairs);
        Generation g;
        GenerateEnvironment environment = g.env();
        environment.reserved = &reserved;
        try {
            g.doc.generate(1, blacklist, environment);
            ADD_FAILURE() << c.reservedPairs << " reserved first pairs: not refused";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Для станции 44 не осталось свободных номеров: ") + c.reason)
                << c.reservedPairs << " reserved first pairs";
        }
    }
}

TEST(GenerateReservation, RefusedNumbersAreDrawnAgainInTheirSlots) {
    for (Sampling sampling : {Sampling::Classic, Sampling::Uniform}) {
        Generation plain;
        plain.sampling = sampling;
        plain.run(12);
        const std::vector<std::string> unclaimed = plain.numbers();

        Generation g;
        g.sampling = sampling;
        GenerateEnvironment environment = g.env();
        std::vector<std::vector<int>> asked;
        std::set<int> refused;
        environment.claim = [&](const std::vector<int>& drawn) {
            asked.push_back(drawn);
            // The first round loses every third number, the next rounds none.
            std::vector<int> lost;
            for (std::size_t i = 0; asked.size() == 1 && i < drawn.size(); i += 3) {
                lost.push_back(drawn[i]);
                refused.insert(drawn[i]);
            }
            return lost;
        };
        ASSERT_TRUE(g.doc.generate(12, "", environment).complete());
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].size(), 12u);
        EXPECT_EQ(asked[1].size(), 4u);
        const std::vector<std::string> numbers = g.numbers();
        ASSERT_EQ(numbers.size(), 12u);
        std::set<std::string> distinct(numbers.begin(), numbers.end());
        EXPECT_EQ(distinct.size(), 12u);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            EXPECT_FALSE(refused.contains(indexOf(numbers[i]))) << numbers[i];
            // Slots whose number was kept hold what an unclaimed draw puts there.
            const bool redrawn =
                std::find(asked[1].begin(), asked[1].end(), indexOf(numbers[i])) != asked[1].end();
            if (!redrawn) {
                EXPECT_EQ(numbers[i], unclaimed[i]);
            }
        }
    }
}

TEST(GenerateReservation, WhenNoReplacementIsLeftTheClaimConfirmsWhatStays) {
    std::bitset<kNumbersPerExchange> reserved;
    reserved.set();
    for (int n : {11, 22, 33}) reserved.reset(static_cast<std::size_t>(n));
    Generation g;
    g.sampling = Sampling::Uniform;
    GenerateEnvironment environment = g.env();
    environment.reserved = &reserved;
    std::vector<std::vector<int>> asked;
    environment.claim = [&](const std::vector<int>& drawn) {
        asked.push_back(drawn);
        return asked.size() == 1 ? std::vector<int>{22} : std::vector<int>{};
    };
    const GenerateResult result = g.doc.generate(3, "", environment);
    EXPECT_EQ(result.produced, 2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].empty());
    EXPECT_EQ(g.numbers().size(), 2u);
    for (const std::string& number : g.numbers()) EXPECT_NE(number, "44-00-22");
}

TEST(GenerateReservation, AFailingClaimLeavesTheDocumentAsItWas) {
    Generation g;
    g.run(5);
    const std::vector<std::string> before = g.numbers();
    GenerateEnvironment environment = g.env();
    environment.claim = [](const std::vector<int>&) -> std::vector<int> {
        throw std::runtime_error("no server");
    };
    EXPECT_THROW(g.doc.generate(10, "", environment), std::runtime_error);
    EXPECT_EQ(g.doc.count(), 5);
    EXPECT_EQ(g.numbers(), before);
}

}  // namespace
