/*
 * Times the loading of a blacklist from a million-line file against reading the same bytes alone,
 * so the difference shows what the list itself costs. Both benchmarks take the file from one
 * function, which writes it on the first call, and both make that call before their timed loop.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "BlacklistFixture.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#include "phonelist/Blacklist.h"

namespace {

const std::string& millionLineFile() {
    static const std::string path = [] {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/quorlen-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string file = dir + "/BlackList.txt";
        // Written as it is: a save would merge the repeated lines into one each.
        phonelist::Blacklist list;
        list.setLines(bench::otherExchangesLines(1'000'000));
        io::replaceFile(file, list.text());
        std::atexit([] {
            ::unlink(millionLineFile().c_str());
            ::rmdir(millionLineFile().substr(0, millionLineFile().rfind('/')).c_str());
        });
        return file;
    }();
    return path;
}

void BM_LoadBlacklist_1M(benchmark::State& state) {
    const std::string& file = millionLineFile();
    for (auto _ : state) {
        // A new list for each pass, so that no pass loads over the lines of the one before.
        phonelist::Blacklist list;
        list.load(file);
        benchmark::DoNotOptimize(list.text().size());
    }
}
BENCHMARK(BM_LoadBlacklist_1M)->Unit(benchmark::kMillisecond);

void BM_ReadBytes_1M(benchmark::State& state) {
    const std::string& file = millionLineFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(io::readFile(file, {std::uint64_t{1} << 30, {}}).size());
    }
}
BENCHMARK(BM_ReadBytes_1M)->Unit(benchmark::kMillisecond);

}  // namespace
