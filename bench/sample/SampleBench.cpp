// A city survey's sample: 100,000 numbers over 500 exchanges, against a blacklist of a
// million lines and a do-not-call list of ten thousand. The draw reads the blacklist once for
// all the exchanges, so it should cost little more than one scan of it for one exchange (as
// a new list makes) plus writing the sample: at most three times that.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "io/ReplaceFile.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneNumber.h"
#include "sample/BlacklistScan.h"
#include "sample/Draw.h"
#include "sample/PlanFile.h"

namespace {

constexpr int kExchanges = 500;
constexpr int kFirstExchange = 200;
constexpr std::uint32_t kSampleSize = 100'000;

struct Survey {
    std::string blacklist;
    phonelist::DoNotCallList doNotCall;
    sample::SamplePlan plan;
    std::string folder;
};

// The blacklist holds 2,000 numbers of each exchange (a fifth of it: whole banks from the
// bottom, as a harvest of dead banks leaves them), every tenth line inside a longer note.
const Survey& survey() {
    static const Survey* const made = [] {
        auto* s = new Survey;
        s->blacklist.reserve(12'000'000);
        for (int i = 0; i < 1'000'000; ++i) {
            const int station = kFirstExchange + i % kExchanges;
            const int index = i / kExchanges;
            if (i % 10 == 0) s->blacklist += "не существует: ";
            s->blacklist += phonelist::writtenForm(station, index / 100, index % 100);
            s->blacklist += "\r\n";
        }
        std::string doNotCall;
        for (int i = 0; i < 10'000; ++i) {
            doNotCall += phonelist::writtenForm(kFirstExchange + i % kExchanges, 50 + i % 50,
                                                i / kExchanges % 100);
            doNotCall += "\r\n";
        }
        s->doNotCall.setText(doNotCall);
        s->doNotCall.prepare();
        for (int h = 0; h < kExchanges; ++h) {
            s->plan.exchanges.push_back(
                {kFirstExchange + h, static_cast<std::uint16_t>(h % 5 == 0 ? 5000 : 10000)});
        }
        s->plan.size = kSampleSize;
        s->plan.replicates = 20;
        s->plan.seed = 2026;
        char pattern[] = "/tmp/quorlen-sample-bench-XXXXXX";
        s->folder = mkdtemp(pattern);
        std::atexit([] {
            ::unlink(sample::planFilePath(survey().folder).c_str());
            ::rmdir(survey().folder.c_str());
        });
        return s;
    }();
    return *made;
}

// What the draw is measured against: the generator's scan of the blacklist for one exchange,
// and the plan file with its sample written.
void BM_ScanOnceAndWriteSample(benchmark::State& state) {
    const Survey& s = survey();
    sample::PlanFile file;
    file.plan = s.plan;
    file.sample = sample::drawSample(s.plan, s.blacklist, s.doNotCall);
    for (auto _ : state) {
        benchmark::DoNotOptimize(phonelist::numbersInText(kFirstExchange, s.blacklist).count());
        sample::savePlanFile(sample::planFilePath(s.folder), file);
    }
}
BENCHMARK(BM_ScanOnceAndWriteSample)->Unit(benchmark::kMillisecond);

void BM_DrawAndWriteSample(benchmark::State& state) {
    const Survey& s = survey();
    for (auto _ : state) {
        sample::PlanFile file;
        file.plan = s.plan;
        file.sample = sample::drawSample(s.plan, s.blacklist, s.doNotCall);
        sample::savePlanFile(sample::planFilePath(s.folder), file);
    }
}
BENCHMARK(BM_DrawAndWriteSample)->Unit(benchmark::kMillisecond);

// The parts of it, to see where the time goes.
void BM_DrawAlone(benchmark::State& state) {
    const Survey& s = survey();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sample::drawSample(s.plan, s.blacklist, s.doNotCall).numbers.size());
    }
}
BENCHMARK(BM_DrawAlone)->Unit(benchmark::kMillisecond);

void BM_ScanOnceAlone(benchmark::State& state) {
    const Survey& s = survey();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phonelist::numbersInText(kFirstExchange, s.blacklist).count());
    }
}
BENCHMARK(BM_ScanOnceAlone)->Unit(benchmark::kMillisecond);

}  // namespace

void BM_ScanForEveryExchange(benchmark::State& state) {
    const Survey& s = survey();
    std::vector<std::int32_t> stations;
    for (const sample::PlanExchange& exchange : s.plan.exchanges)
        stations.push_back(exchange.station);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample::numbersInTextOfEach(stations, s.blacklist).size());
    }
}
BENCHMARK(BM_ScanForEveryExchange)->Unit(benchmark::kMillisecond);
