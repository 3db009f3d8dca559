/*
 * Times two uses of a large survey held in memory: a plain pass over its cases and the choice of
 * those to call next. survey() builds the data once, on first use, by having roundList() serialize
 * one list per exchange and round and handing them all to SurveyCases. Both benchmarks fetch it
 * before their timed loops, so the building is not measured.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "files/TelFormat.h"
#include "files/TelNumbers.h"
#include "phonelist/PhoneTable.h"
#include "phonelist/RandomSource.h"
#include "report/Recall.h"

namespace {

// A survey of 1,000,000 cases: 100 full exchanges called three times over, 3,000,000
// attempts in 300 lists.
constexpr int kExchanges = 100;
constexpr int kRounds = 3;
constexpr int kNumbersPerList = 10'000;
constexpr std::int64_t kMinute = 60'000;
// Monday 1 July 2024, 09:00 in Moscow.
constexpr std::int64_t kStart = 1'719'813'600'000;
// Offset from UTC in minutes.
constexpr std::int16_t kMoscow = 180;

/// One round's list of one exchange: every number of it with a code, mostly no answer, at
/// times spread over the round's day.
std::shared_ptr<const files::TelNumbers> roundList(int exchange, int round,
                                                   phonelist::RandomSource& random) {
    // Cells go in by position, row by row: the numbers of all slots, then their codes, then their
    // notes. A cell left out would shift those after it, hence addEmpty() for a missing note.
    phonelist::RowBuffer rows;
    char number[16];
    for (int first = 0; first < kNumbersPerList; first += phonelist::kSlotCount) {
        std::int32_t codes[phonelist::kSlotCount];
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            const int pick = random.random(100);
            // Draws 0 to 4 give code 1, 5 to 9 code 2, 10 and 11 code 4, 12 and 13 code 5, and the
            // rest code 3.
            codes[slot - 1] = pick < 5 ? 1 : pick < 10 ? 2 : pick < 12 ? 4 : pick < 14 ? 5 : 3;
            // Round 2 starts 48 hours after kStart; the draw then adds less than 11 hours, keeping
            // attempts between 09:00 and 20:00.
            const std::int64_t at = kStart + std::int64_t{round} * 24 * 60 * kMinute +
                                    std::int64_t{random.random(11 * 60)} * kMinute;
            rows.addAttempt(slot, {at, kMoscow, round % 2 == 0 ? "Анна" : "Олег"});
        }
        for (int slot = 0; slot < phonelist::kSlotCount; ++slot) {
            const int k = first + slot;
            // Exchange 7 with k = 1234 gives 107-12-34. The round plays no part, so the same
            // number returns in each round and its attempts belong to one case.
            std::snprintf(number, sizeof number, "%d-%02d-%02d", 100 + exchange, k / 100, k % 100);
            rows.addText(number);
        }
        for (const std::int32_t code : codes) rows.addInteger(code);
        for (int slot = 0; slot < phonelist::kSlotCount; ++slot) {
            if ((first + slot) % 7 == 0) {
                rows.addText("вечером");
            } else {
                rows.addEmpty();
            }
        }
    }
    phonelist::PhoneTable table;
    table.load(std::move(rows));
    files::TelListInfo info;
    info.id = phonelist::ListId::random();
    // The next morning at 09:00, later than any attempt of this round.
    info.savedAt = kStart + std::int64_t{round + 1} * 24 * 60 * kMinute;
    QString problem;
    std::string bytes = files::serializeTelRows(table, info, problem);
    return std::make_shared<const files::TelNumbers>(std::move(bytes), std::string(), info.savedAt);
}

const report::SurveyCases& survey() {
    static const report::SurveyCases* cases = [] {
        phonelist::RandomSource random;
        // A fixed seed repeats the same codes and times from run to run. The lists draw from this
        // one source in turn, so changing the loop order changes the data.
        random.seed(17);
        std::vector<report::SurveyList> lists;
        for (int round = 0; round < kRounds; ++round) {
            for (int exchange = 0; exchange < kExchanges; ++exchange) {
                lists.push_back({{}, "list", roundList(exchange, round, random), false});
            }
        }
        return new report::SurveyCases(std::move(lists));
    }();
    return *cases;
}

/// The floor: one pass over the survey's cases, each with what its export line needs.
void BM_CasesOnePass_1M(benchmark::State& state) {
    const report::SurveyCases& cases = survey();
    for (auto _ : state) {
        std::size_t attempts = 0;
        cases.forEachCase([&attempts](const report::CaseLine& line) { attempts += line.attempts; });
        benchmark::DoNotOptimize(attempts);
    }
    state.counters["cases"] = static_cast<double>(cases.caseCount());
}

/// Choosing the 2,000 cases to call next on the Monday after, in the evening occasion.
void BM_DueCases_1M(benchmark::State& state) {
    const report::SurveyCases& cases = survey();
    const report::RecallRules rules = report::RecallRules::defaults();
    // Seven days and nine hours after kStart: Monday 8 July, 18:00 in Moscow.
    const phonelist::Moment now{kStart + 7 * 24 * 60 * kMinute + 9 * 60 * kMinute, kMoscow};
    // Shared by all passes and not reseeded between them, so passes need not draw alike.
    phonelist::RandomSource random;
    std::size_t due = 0;
    for (auto _ : state) {
        const report::DueChoice choice = report::dueCases(cases, rules, now, "Анна", 2000, random);
        // Overwritten on each pass; the counter shows the last one.
        due = choice.due;
        benchmark::DoNotOptimize(choice.cases.data());
    }
    state.counters["due"] = static_cast<double>(due);
}

}  // namespace

BENCHMARK(BM_CasesOnePass_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueCases_1M)->Unit(benchmark::kMillisecond);
