#include <benchmark/benchmark.h>

#include "BlacklistFixture.h"
#include "LiteralGenerate.h"
#include "phonelist/Blacklist.h"
#include "phonelist/Clock.h"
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
