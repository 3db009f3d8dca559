// The team's register under load: many interviewers making lists of one survey at once, each
// on a connection and a login of their own, and the blacklist fetch at New, against the
// cluster the environment names (run it under pg_virtualenv: the target team_bench_run does,
// with fsync on and room for 300 interviewers).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "sample/Sample.h"
#include "sample/SamplePlan.h"
#include "team/Connection.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/Setup.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kFirstStation = 100;
constexpr int kMostInterviewers = 300;

std::string login(int interviewer) { return "bench_" + std::to_string(interviewer); }

std::string as(int interviewer, const std::string& database) {
    return "user=" + login(interviewer) + " dbname=" + database;
}

// A database set up as quorlen-team setup leaves it, with the survey and the interviewers'
// logins (sharing the cluster's password, which libpq takes from PGPASSWORD); empty, with
// the benchmark skipped, when no server answers.
std::string freshDatabase(benchmark::State& state, const std::string& survey = "bench") {
    try {
        static std::mt19937_64 random{std::random_device{}()};
        const std::string name = "quorlen_bench_" + std::to_string(random() % 1000000000);
        team::setUpDatabase("dbname=" + name);
        team::Connection admin("dbname=" + name, team::administratorTimeouts());
        static bool loginsMade = false;
        const char* password = std::getenv("PGPASSWORD");
        for (int i = 0; i < kMostInterviewers; ++i) {
            // Made once per cluster; each database grants them its rights through the group.
            if (!loginsMade) {
                team::addLogin(admin, login(i), team::Group::Interviewer,
                               std::string(password ? password : ""));
            }
        }
        loginsMade = true;
        team::addSurvey(admin, survey);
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
    team::Connection connection(as(0, database));
    connection.exec("SELECT 1");
    for (auto _ : state) benchmark::DoNotOptimize(connection.exec("SELECT 1"));
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

// One commit flushed to disk (a transaction id assigned), which every reservation needs once.
void BM_Commit(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::Connection connection("dbname=" + database);
    state.SetLabel("fsync=" + connection.exec("SHOW fsync").text(0, 0));
    for (auto _ : state) benchmark::DoNotOptimize(connection.exec("SELECT txid_current()"));
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMicrosecond);

// One list of 100 numbers reserved by a lone interviewer, who saves each (not timed), as the
// server lets nobody hold more than a few unsaved lists.
void BM_ReservedList(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::TeamServer server(as(0, database));
    phonelist::RandomSource random;
    phonelist::GenerateEnvironment environment;
    environment.random = &random;
    int list = 0;
    for (auto _ : state) {
        phonelist::PhoneDocument document;
        // Spread over the exchanges so that none fills up however long the run.
        document.setStation(kFirstStation + list % 1000);
        server.makeReservedList(document, 100, "", "bench", "", std::to_string(list++),
                                environment);
        state.PauseTiming();
        team::ListUpload upload;
        upload.listId = document.listId().hex();
        upload.name = std::to_string(list) + ".tel";
        upload.rows = {{team::numbersOf(document).front(), 1, ""}};
        server.uploadResults("bench", "", upload);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReservedList)->Unit(benchmark::kMicrosecond);

// Interviewers x lists of 100 numbers for one survey over half as many exchanges as
// interviewers (two fifths of their numbers are given out by the end); each list also sends
// one blacklist line. With a pace of 0 every interviewer asks for the next list the moment the
// last is in; with a pace, each asks once every pace milliseconds, the interviewers spread
// evenly over it. Reports lists per second, the p50, p90 and p99 time to make a list, and
// checks that no number was issued twice and no line was lost.
void BM_Team(benchmark::State& state) {
    const int interviewers = static_cast<int>(state.range(0));
    const int lists = static_cast<int>(state.range(1));
    const std::chrono::milliseconds pace(state.range(2));
    const int stations = std::max(1, interviewers / 2);
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    std::vector<double> times;
    std::int64_t duplicates = 0;
    std::int64_t lostLines = 0;
    std::int64_t failures = 0;
    double seconds = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string survey = "bench " + std::to_string(run);
        {
            team::Connection admin("dbname=" + database);
            team::addSurvey(admin, survey);
        }
        // Lines of exchanges nobody draws from, one per list, never the same twice.
        const std::int32_t lineStation = 90000 + run * 1000;
        ++run;
        std::vector<std::vector<double>> perThread(static_cast<std::size_t>(interviewers));
        std::vector<std::vector<std::string>> numbers(static_cast<std::size_t>(interviewers));
        std::atomic<int> failed{0};
        std::atomic<int> ready{0};
        std::atomic<Clock::rep> begin{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < interviewers; ++i) {
            threads.emplace_back([&, i] {
                try {
                    team::TeamServer server(as(i, database));
                    server.open();
                    phonelist::RandomSource random;
                    random.seed(static_cast<std::uint32_t>(i * 7919 + 1));
                    phonelist::GenerateEnvironment environment;
                    environment.random = &random;
                    // The classic draw leaves whole blocks of an exchange out on some days,
                    // so that a list may come out short however free the server is; the
                    // uniform one measures the server alone.
                    environment.sampling = phonelist::Sampling::Uniform;
                    if (++ready == interviewers) begin = Clock::now().time_since_epoch().count();
                    while (begin.load() == 0) std::this_thread::yield();
                    const Clock::time_point first{Clock::duration(begin.load())};
                    for (int l = 0; l < lists; ++l) {
                        if (pace.count() > 0) {
                            std::this_thread::sleep_until(first + pace * l +
                                                          pace * i / interviewers);
                        }
                        phonelist::PhoneDocument document;
                        document.setStation(kFirstStation + (i + l) % stations);
                        const auto start = Clock::now();
                        const phonelist::GenerateResult result = server.makeReservedList(
                            document, 100, "", survey, "", std::to_string(l), environment);
                        perThread[static_cast<std::size_t>(i)].push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - start)
                                .count());
                        if (!result.complete()) ++failed;
                        for (const std::string& n : team::numbersOf(document)) {
                            numbers[static_cast<std::size_t>(i)].push_back(n);
                        }
                        server.addBlacklistLines(
                            {phonelist::writtenForm(lineStation + i, l / 100, l % 100)});
                    }
                } catch (const std::exception& e) {
                    if (failed++ == 0) std::fprintf(stderr, "a list failed: %s\n", e.what());
                }
            });
        }
        const auto start = Clock::now();
        for (std::thread& t : threads) t.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();

        std::set<std::string> distinct;
        std::size_t total = 0;
        for (int i = 0; i < interviewers; ++i) {
            const auto& mine = numbers[static_cast<std::size_t>(i)];
            times.insert(times.end(), perThread[static_cast<std::size_t>(i)].begin(),
                         perThread[static_cast<std::size_t>(i)].end());
            total += mine.size();
            // Numbers of different exchanges differ in their prefix, so one set does.
            distinct.insert(mine.begin(), mine.end());
        }
        duplicates += static_cast<std::int64_t>(total - distinct.size());
        failures += failed.load();
        team::Connection check("dbname=" + database);
        const std::int64_t lines =
            check
                .exec(
                    "SELECT count(DISTINCT line) FROM quorlen.blacklist WHERE "
                    "split_part(line, '-', 1)::int BETWEEN $1::int AND $2::int",
                    {std::to_string(lineStation), std::to_string(lineStation + interviewers)})
                .integer(0, 0);
        lostLines += static_cast<std::int64_t>(interviewers) * lists - lines;
        const std::int64_t issued =
            check.exec("SELECT count(*) FROM quorlen.issued WHERE survey = $1", {survey})
                .integer(0, 0);
        duplicates += static_cast<std::int64_t>(total) - issued;
    }
    state.counters["lists_per_s"] = static_cast<double>(times.size()) / seconds;
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p90_ms"] = percentile(times, 0.90);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = percentile(times, 1.0);
    state.counters["duplicates"] = static_cast<double>(duplicates);
    state.counters["lost_lines"] = static_cast<double>(lostLines);
    state.counters["failures"] = static_cast<double>(failures);
    if (duplicates != 0 || lostLines != 0 || failures != 0) {
        state.SkipWithError("numbers issued twice, lines lost or lists failed");
    }
}
BENCHMARK(BM_Team)
    ->ArgNames({"interviewers", "lists", "pace_ms"})
    ->Args({8, 20, 0})
    ->Args({50, 20, 0})
    ->Args({100, 20, 0})
    ->Args({300, 20, 0})
    ->Args({50, 10, 500})
    ->Args({100, 10, 500})
    ->Args({300, 10, 500})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The blacklist fetch at New with 1,000,000 lines on the server, none of them new: what the
// window waits for before it draws. range(0) == 1 measures the first fetch of them all.
void BM_BlacklistFetchAtNew_1M(benchmark::State& state) {
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::Connection admin("dbname=" + database, team::administratorTimeouts());
    admin.exec(
        "INSERT INTO quorlen.blacklist (line, added_by) SELECT format('%s-%s-%s', 1000 + n / "
        "10000, lpad((n / 100 % 100)::text, 2, '0'), lpad((n % 100)::text, 2, '0')), 'bench' "
        "FROM generate_series(0, 999999) n");
    admin.exec("ANALYZE quorlen.blacklist");
    const std::filesystem::path journal =
        std::filesystem::temp_directory_path() / ("quorlen-bench-" + database + ".journal");
    std::filesystem::remove(journal);
    {
        team::TeamClient client({as(0, database), "bench", ""}, journal.string());
        const bool all = state.range(0) == 1;
        if (!all) {
            const team::BlacklistUpdate update = client.fetchNewBlacklistLines().get();
            if (update.lines.size() != 1000000) state.SkipWithError("not every line came");
            client.blacklistLinesJoined(update.next);
        }
        std::size_t lines = 0;
        for (auto _ : state) {
            const team::BlacklistUpdate update = client.fetchNewBlacklistLines().get();
            lines = update.lines.size();
            benchmark::DoNotOptimize(lines);
        }
        state.counters["lines"] = static_cast<double>(lines);
    }
    std::filesystem::remove(journal);
    std::filesystem::remove(journal.string() + ".lock");
}
BENCHMARK(BM_BlacklistFetchAtNew_1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->ArgName("all");

// The survey's figures by case as the team pane and quorlen-report --server ask for them, over
// 1,000,000 uploaded attempts: 2,000 lists of 500 numbers by 300 interviewers, the first 800
// lists drawn afresh and the rest their call-back rounds, so that 400,000 cases have two or
// three attempts each. range(0) is how many of the newest lists no vacuum has visited yet,
// whose index entries the read checks against the rows: 0, as autovacuum leaves the table in
// time; 39 (19,500 attempts), the most the table's autovacuum settings let pile up on a
// million; all 2,000, as just after a bulk load. The plan is checked once: index_scan is 1
// when it reads the case index alone, sort 1 when it sorts, seq_scan 1 when it reads the
// results whole.
void BM_SurveyCaseFigures_1M(benchmark::State& state) {
    constexpr int kLists = 2000;
    const int unvacuumed = static_cast<int>(state.range(0));
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::Connection::Timeouts slow = team::administratorTimeouts();
    slow.statement = std::chrono::minutes(10);
    team::Connection admin("dbname=" + database, slow);
    // Autovacuum would come in the middle of the measure.
    admin.exec("ALTER TABLE quorlen.results SET (autovacuum_enabled = off)");
    const auto upload = [&](int first, int last) {
        const std::vector<team::Parameter> range{std::to_string(first), std::to_string(last)};
        admin.exec(R"(INSERT INTO quorlen.uploads (survey, login, list_id, list_name, interviewer,
                             saved_at, uploaded_at, attempts)
SELECT 'bench', 'bench_' || l % 300, md5('list ' || l)::uuid, l || '.tel', 'bench_' || l % 300,
       timestamptz '2027-03-01 18:00+03' + l / 800 * interval '1 day',
       timestamptz '2027-03-01 18:00+03' + l / 800 * interval '1 day', 500
FROM generate_series($1::int, $2::int) l)",
                   range);
        admin.exec(
            R"(INSERT INTO quorlen.results (survey, login, list_id, "row", slot, number, code,
                             attempted_at, offset_minutes, interviewer)
SELECT 'bench', 'bench_' || l % 300, md5('list ' || l)::uuid, k / 5, k % 5 + 1,
       format('%s-%s-%s', 100 + n / 10000, lpad((n / 100 % 100)::text, 2, '0'),
              lpad((n % 100)::text, 2, '0')),
       (ARRAY[1, 2, 3, 3, 3, 3, 4, 5, 99, 7])[1 + (l * 7919 + k * 104729) % 10],
       timestamptz '2027-03-01 09:00+03' + l / 800 * interval '1 day' + k * interval '1 minute',
       180, 'bench_' || l % 300
FROM generate_series($1::int, $2::int) l, generate_series(0, 499) k,
     LATERAL (SELECT (l % 800) * 500 + k AS n) x)",
            range);
    };
    const int vacuumed = kLists - unvacuumed;
    if (vacuumed > 0) {
        upload(0, vacuumed - 1);
        admin.exec("VACUUM ANALYZE quorlen.results");
    }
    if (unvacuumed > 0) upload(vacuumed, kLists - 1);
    admin.exec("ANALYZE quorlen.results");
    admin.exec("ANALYZE quorlen.uploads");

    admin.exec("PREPARE figures(text) AS " + team::caseFiguresStatement());
    const team::Rows plan = admin.exec("EXPLAIN (COSTS OFF) EXECUTE figures('bench')");
    std::string text;
    for (int r = 0; r < plan.size(); ++r) text += plan.text(r, 0) + "\n";
    const auto has = [&](const char* what) {
        return text.find(what) != std::string::npos ? 1.0 : 0.0;
    };
    state.counters["index_scan"] = has("Index Only Scan using results_case");
    state.counters["sort"] = has("Sort");
    state.counters["seq_scan"] = has("Seq Scan on results");
    if (state.counters["index_scan"] == 0 || state.counters["sort"] != 0) {
        std::fprintf(stderr, "the figures' plan:\n%s", text.c_str());
    }

    team::TeamServer server(as(0, database));
    team::TeamCaseFigures figures = server.caseFigures("bench");
    for (auto _ : state) {
        figures = server.caseFigures("bench");
        benchmark::DoNotOptimize(figures.cases);
    }
    state.counters["cases"] = static_cast<double>(figures.cases);
    state.counters["attempts"] = static_cast<double>(figures.attempts);
    if (figures.cases != 400000 || figures.attempts != 1000000) {
        state.SkipWithError("the figures do not count the cases and attempts uploaded");
    }
}
BENCHMARK(BM_SurveyCaseFigures_1M)
    ->ArgName("unvacuumed_lists")
    ->Arg(0)
    ->Arg(39)
    ->Arg(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The survey's sample released to a team of interviewers: a plan of five replicates of
// 10,000 numbers over ten exchanges stored (not timed), its first replicate released, then
// every interviewer on a connection and a login of their own takes lists of 50 of its numbers
// at once until none is left. Reports the release and the taking; the time of an iteration is
// both. Checks that every number of the replicate was given once and no number twice.
void BM_SampleReleaseToTeam(benchmark::State& state) {
    const int interviewers = static_cast<int>(state.range(0));
    constexpr int kReplicateSize = 10000;
    constexpr int kListSize = 50;
    const std::string database = freshDatabase(state);
    if (database.empty()) return;
    team::TeamServer supervisor("dbname=" + database, team::administratorTimeouts());
    sample::SamplePlan plan;
    for (int k = 0; k < 10; ++k) plan.exchanges.push_back({kFirstStation + k});
    plan.size = kReplicateSize * 5;
    plan.replicates = 5;
    plan.seed = 1;
    const sample::Sample drawn = supervisor.drawSample(plan);
    std::vector<double> releases, takes;
    std::int64_t duplicates = 0;
    std::int64_t missing = 0;
    std::int64_t failures = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string survey = "sample " + std::to_string(run++);
        {
            team::Connection admin("dbname=" + database);
            team::addSurvey(admin, survey);
        }
        supervisor.storeSamplePlan(survey, plan, drawn, false);
        std::vector<std::vector<std::string>> numbers(static_cast<std::size_t>(interviewers));
        std::vector<std::unique_ptr<team::TeamServer>> servers;
        for (int i = 0; i < interviewers; ++i) {
            servers.push_back(std::make_unique<team::TeamServer>(as(i, database)));
            servers.back()->open();
        }
        std::atomic<int> failed{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < interviewers; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                try {
                    for (int l = 0;; ++l) {
                        std::vector<team::TeamSampleNumber> list =
                            servers[static_cast<std::size_t>(i)]->takeSampleNumbers(
                                survey, "", std::to_string(l), kListSize);
                        for (team::TeamSampleNumber& n : list) {
                            numbers[static_cast<std::size_t>(i)].push_back(std::move(n.number));
                        }
                    }
                } catch (const team::Error& e) {
                    if (e.problem() == team::Problem::SampleGivenOut) return;
                    if (failed++ == 0) std::fprintf(stderr, "a list failed: %s\n", e.what());
                }
            });
        }
        const auto start = Clock::now();
        supervisor.releaseReplicate(survey);
        const auto released = Clock::now();
        go = true;
        for (std::thread& t : threads) t.join();
        const auto end = Clock::now();
        releases.push_back(std::chrono::duration<double, std::milli>(released - start).count());
        takes.push_back(std::chrono::duration<double, std::milli>(end - released).count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        std::set<std::string> distinct;
        std::size_t total = 0;
        for (const auto& mine : numbers) {
            total += mine.size();
            distinct.insert(mine.begin(), mine.end());
        }
        duplicates += static_cast<std::int64_t>(total - distinct.size());
        std::set<std::string> first;
        for (std::size_t k = 0; k < drawn.replicateSize(0); ++k) {
            first.insert(drawn.writtenForm(drawn.numbers[k]));
        }
        // Given, the replicate's numbers all and nothing else.
        std::vector<std::string> apart;
        std::set_symmetric_difference(first.begin(), first.end(), distinct.begin(), distinct.end(),
                                      std::back_inserter(apart));
        missing += static_cast<std::int64_t>(apart.size());
        failures += failed.load();
    }
    state.counters["release_ms"] = percentile(releases, 1.0);
    state.counters["take_all_ms"] = percentile(takes, 0.5);
    state.counters["duplicates"] = static_cast<double>(duplicates);
    state.counters["missing"] = static_cast<double>(missing);
    state.counters["failures"] = static_cast<double>(failures);
    if (duplicates != 0 || missing != 0 || failures != 0) {
        state.SkipWithError(
            "numbers given twice, numbers of the replicate not given, or lists failed");
    }
}
BENCHMARK(BM_SampleReleaseToTeam)
    ->ArgName("interviewers")
    ->Arg(50)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
