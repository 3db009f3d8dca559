#include <benchmark/benchmark.h>

#include "BlacklistFixture.h"
#include "LiteralGenerate.h"
#include "phonelist/Blacklist.h"
#include "phonelist/Clock.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"

namespace {

struct FixedClock : phonelist::Clock {
    double localDayNumber() const override { return 46376.5123456789; }
    std::uint32_t utcMillisecondsOfDay() const override { return 43'200'123; }
};

const FixedClock kClock;

const phonelist::Blacklist& million() {
    static const phonelist::Blacklist list = [] {
        phonelist::Blacklist b;
        b.setLines(bench::otherExchangesLines(1'000'000));
        return b;
    }();
    return list;
}

const std::string& tenThousandText() {
    static const std::string text = [] {
        phonelist::Blacklist b;
        b.setLines(bench::otherExchangesLines(10'000));
        // Some of exchange 44's own numbers, so the exclusions do some work.
        for (int i = 0; i < 1000; ++i) b.appendText(phonelist::writtenForm(44, i / 10, i % 10 * 7));
        return b.text();
    }();
    return text;
}

void generateFullExchange(benchmark::State& state, phonelist::Sampling sampling) {
    const phonelist::Blacklist& list = million();
    phonelist::RandomSource random;
    for (auto _ : state) {
        phonelist::PhoneDocument doc;
        doc.setStation(44);
        const auto result = doc.generate(10'000, list.text(), {&kClock, &random, ",", sampling});
        if (!result.complete()) state.SkipWithError("the exchange was not filled");
        benchmark::DoNotOptimize(doc.table().rowCount());
    }
}

void BM_GenerateFullExchange_1M(benchmark::State& state) {
    generateFullExchange(state, phonelist::Sampling::Classic);
}
BENCHMARK(BM_GenerateFullExchange_1M)->Unit(benchmark::kMillisecond);

void BM_GenerateUniformFullExchange_1M(benchmark::State& state) {
    generateFullExchange(state, phonelist::Sampling::Uniform);
}
BENCHMARK(BM_GenerateUniformFullExchange_1M)->Unit(benchmark::kMillisecond);

// A million numbers that asked never to be called again, of four-digit exchanges: none of
// exchange 44's, so that the whole exchange is still drawn and the draw is the same.
std::string doNotCallText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int index = i / 900;
        text += phonelist::writtenForm(1000 + i % 900, index / 100 % 100, index % 100) + "\r\n";
    }
    return text;
}

const phonelist::DoNotCallList& doNotCallMillion() {
    static const phonelist::DoNotCallList list = [] {
        phonelist::DoNotCallList l;
        l.setText(doNotCallText(1'000'000));
        return l;
    }();
    return list;
}

// New as the main window runs it with both lists: the exchange's do-not-call numbers count
// as taken. The list's index is built at start-up and kept while the list is only added to;
// each New here takes the exchange's numbers from it afresh, as after a New of another
// exchange.
void BM_GenerateFullExchange_1M_DoNotCall_1M(benchmark::State& state) {
    const phonelist::Blacklist& blacklist = million();
    const phonelist::DoNotCallList& neverCall = doNotCallMillion();
    neverCall.prepare();
    phonelist::RandomSource random;
    for (auto _ : state) {
        state.PauseTiming();
        neverCall.exchangeNumbers(45);
        state.ResumeTiming();
        const std::bitset<phonelist::kNumbersPerExchange> reserved = neverCall.exchangeNumbers(44);
        phonelist::GenerateEnvironment environment{&kClock, &random, ","};
        environment.reserved = &reserved;
        phonelist::PhoneDocument doc;
        doc.setStation(44);
        const auto result = doc.generate(10'000, blacklist.text(), environment);
        if (!result.complete()) state.SkipWithError("the exchange was not filled");
        benchmark::DoNotOptimize(doc.table().rowCount());
    }
}
BENCHMARK(BM_GenerateFullExchange_1M_DoNotCall_1M)->Unit(benchmark::kMillisecond);

// The first New after the list was read or changed other than by additions: its index is
// built from the million lines, then the exchange's numbers taken from it.
void BM_DoNotCallFirstUse_1M(benchmark::State& state) {
    const std::string text = doNotCallText(1'000'000);
    for (auto _ : state) {
        state.PauseTiming();
        phonelist::DoNotCallList list;
        list.setText(text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(list.exchangeNumbers(44).count());
    }
}
BENCHMARK(BM_DoNotCallFirstUse_1M)->Unit(benchmark::kMillisecond);

// One more exchange once the index is there, and a number asked about.
void BM_DoNotCallExchange_1M(benchmark::State& state) {
    const phonelist::DoNotCallList& list = doNotCallMillion();
    std::int32_t station = 1000;
    for (auto _ : state) {
        // Another exchange each time, so that the one kept from the last question is no help.
        station = station == 1899 ? 1000 : station + 1;
        benchmark::DoNotOptimize(list.exchangeNumbers(station).count());
    }
}
BENCHMARK(BM_DoNotCallExchange_1M)->Unit(benchmark::kMillisecond);

void BM_ScanBlacklist_1M(benchmark::State& state) {
    const std::string text = million().text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find("44-99-99"));
    }
}
BENCHMARK(BM_ScanBlacklist_1M)->Unit(benchmark::kMillisecond);

constexpr std::int32_t kCount10k = 9'000;

void generateFast(benchmark::State& state, phonelist::Sampling sampling) {
    phonelist::RandomSource random;
    for (auto _ : state) {
        phonelist::PhoneDocument doc;
        doc.setStation(44);
        doc.generate(kCount10k, tenThousandText(), {&kClock, &random, ",", sampling});
        benchmark::DoNotOptimize(doc.table().rowCount());
    }
}

void BM_GenerateFast_10k(benchmark::State& state) {
    generateFast(state, phonelist::Sampling::Classic);
}
BENCHMARK(BM_GenerateFast_10k)->Unit(benchmark::kMillisecond);

void BM_GenerateUniform_10k(benchmark::State& state) {
    generateFast(state, phonelist::Sampling::Uniform);
}
BENCHMARK(BM_GenerateUniform_10k)->Unit(benchmark::kMillisecond);

void BM_GenerateLiteral_10k(benchmark::State& state) {
    // The plain way must give exactly the list ours gives for the same draws.
    {
        phonelist::RandomSource a;
        phonelist::RandomSource b;
        phonelist::PhoneDocument doc;
        doc.setStation(44);
        doc.generate(kCount10k, tenThousandText(), {&kClock, &a, ","});
        phonelist::PhoneTable literal;
        bench::literalGenerate(literal, 44, kCount10k, tenThousandText(), kClock, b, ",");
        if (literal.rows() != doc.table().rows()) {
            state.SkipWithError("the plain generation differs from ours");
            return;
        }
    }
    phonelist::RandomSource random;
    for (auto _ : state) {
        phonelist::PhoneTable table;
        bench::literalGenerate(table, 44, kCount10k, tenThousandText(), kClock, random, ",");
        benchmark::DoNotOptimize(table.rowCount());
    }
}
BENCHMARK(BM_GenerateLiteral_10k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
