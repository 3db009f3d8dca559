// The team's register under load: many interviewers making lists of one survey at once, each
// on a connection of its own, against the cluster the environment names (run it under
// pg_virtualenv: the target team_bench_run does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "phonelist/PhoneDocument.h"
#include "phonelist/RandomSource.h"
#include "team/Connection.h"
#include "team/Error.h"
#include "team/TeamServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFirstStation = 100;
constexpr int kStations = 25;

// A fresh database with the team's tables; empty, with the benchmark skipped, when no server
// answers.
std::string freshDatabase(benchmark::State& state) {
    try {
        team::Connection admin("dbname=postgres");
        static std::mt19937_64 random{std::random_device{}()};
        const std::string name = "quorlen_bench_" + std::to_string(random() % 1000000000);
        admin.exec(admin.exec("SELECT format('CREATE DATABASE %I', $1::text)", {name}).text(0, 0));
        team::TeamServer(("dbname=" + name)).open();
        return name;
    } catch (const team::Error& e) {
        const std::string why = std::string("no server (run under pg_virtualenv): ") + e.what();
        state.SkipWithError(why.c_str());
        return {};
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// One list of 100 numbers made without the server: the work a reservation adds to.
void BM_OfflineList(benchmark::State& state) {
    phonelist::RandomSource random;
    phonelist::GenerateEnvironment environment;
    environment.random = &random;
    for (auto _ : state) {
        phonelist::PhoneDocument document;
        document.setStation(kFirstStation);
        benchmark::DoNotOptimize(document.generate(100, "", environment));
    }
}
BENCHMARK(BM_OfflineList)->Unit(benchmark::kMicrosecond);

// One statement there and back.
void BM_RoundTrip(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::Connection connection("dbname=" + database);
    connection.exec("SELECT 1");
    for (auto _ : state) benchmark::DoNotOptimize(connection.exec("SELECT 1"));
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

// One durable commit (a transaction id assigned and its commit flushed to disk), which every
// reservation needs once.
void BM_DurableCommit(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::Connection connection("dbname=" + database);
    for (auto _ : state) benchmark::DoNotOptimize(connection.exec("SELECT txid_current()"));
}
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMicrosecond);

// One list of 100 numbers reserved by a lone interviewer.
void BM_ReservedList(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::TeamServer server("dbname=" + database);
    phonelist::RandomSource random;
    phonelist::GenerateEnvironment environment;
    environment.random = &random;
    int list = 0;
    for (auto _ : state) {
        phonelist::PhoneDocument document;
        // Spread over the exchanges so that none fills up however long the run.
        document.setStation(kFirstStation + list % 1000);
        server.makeReservedList(document, 100, "", "alone", "i", std::to_string(list++),
                                environment);
    }
}
BENCHMARK(BM_ReservedList)->Unit(benchmark::kMicrosecond);

// Interviewers x lists of 100 numbers, all at once, for one survey over 25 exchanges; each
// list also sends one blacklist line. Reports lists per second, the p50 and p99 time to make
// a list, and checks that no number was issued twice and no line was lost.
void BM_Team(benchmark::State& state) {
    const int interviewers = static_cast<int>(state.range(0));
    const int lists = static_cast<int>(state.range(1));
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    std::vector<double> times;
    std::int64_t duplicates = 0;
    std::int64_t lostLines = 0;
    std::int64_t failures = 0;
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string survey = "bench " + std::to_string(run++);
        std::vector<std::vector<double>> perThread(static_cast<std::size_t>(interviewers));
        std::vector<std::vector<std::string>> numbers(static_cast<std::size_t>(interviewers));
        std::atomic<int> failed{0};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < interviewers; ++i) {
            threads.emplace_back([&, i] {
                try {
                    team::TeamServer server("dbname=" + database);
                    server.open();
                    phonelist::RandomSource random;
                    random.seed(static_cast<std::uint32_t>(i * 7919 + 1));
                    phonelist::GenerateEnvironment environment;
                    environment.random = &random;
                    ++ready;
                    while (ready.load() < interviewers) std::this_thread::yield();
                    for (int l = 0; l < lists; ++l) {
                        phonelist::PhoneDocument document;
                        document.setStation(kFirstStation + (i + l) % kStations);
                        const auto start = Clock::now();
                        const phonelist::GenerateResult result = server.makeReservedList(
                            document, 100, "", survey, "interviewer " + std::to_string(i),
                            std::to_string(i) + "/" + std::to_string(l), environment);
                        perThread[i].push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - start)
                                .count());
                        if (!result.complete()) ++failed;
                        for (const std::string& n : team::numbersOf(document)) {
                            numbers[i].push_back(n);
                        }
                        server.addBlacklistLines(
                            {survey + " line " + std::to_string(i) + "/" + std::to_string(l)});
                    }
                } catch (const std::exception& e) {
                    ++failed;
                }
            });
        }
        const auto start = Clock::now();
        for (std::thread& t : threads) t.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();

        std::set<std::string> distinct;
        std::size_t total = 0;
        for (int i = 0; i < interviewers; ++i) {
            times.insert(times.end(), perThread[i].begin(), perThread[i].end());
            total += numbers[i].size();
            // Numbers of different exchanges differ in their prefix, so one set does.
            distinct.insert(numbers[i].begin(), numbers[i].end());
        }
        duplicates += static_cast<std::int64_t>(total - distinct.size());
        failures += failed.load();
        team::Connection check("dbname=" + database);
        const std::int64_t lines =
            check.exec("SELECT count(*) FROM blacklist WHERE line LIKE $1 || ' line %'", {survey})
                .integer(0, 0);
        lostLines += static_cast<std::int64_t>(interviewers) * lists - lines;
        const std::int64_t issued =
            check.exec("SELECT count(*) FROM issued WHERE survey = $1", {survey}).integer(0, 0);
        duplicates += static_cast<std::int64_t>(total) - issued;
    }
    state.counters["lists_per_s"] = static_cast<double>(times.size()) / seconds;
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["duplicates"] = static_cast<double>(duplicates);
    state.counters["lost_lines"] = static_cast<double>(lostLines);
    state.counters["failures"] = static_cast<double>(failures);
    if (duplicates != 0 || lostLines != 0 || failures != 0) {
        state.SkipWithError("numbers issued twice, lines lost or lists failed");
    }
}
BENCHMARK(BM_Team)->Args({50, 20})->Args({8, 20})->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
