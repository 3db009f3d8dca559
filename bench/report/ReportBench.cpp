#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "ExchangeRows.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "report/CsvExport.h"
#include "report/Survey.h"
#include "report/XlsxExport.h"

namespace {

using phonelist::Row;

constexpr int kLists = 200;

/// A whole exchange as a worked list: every kind of code and no code, a note on every
/// seventh number. seed varies the codes from list to list.
std::vector<Row> fullExchange(int seed) {
    return bench::fullExchange([seed](int number) -> std::optional<std::int32_t> {
        const int pick = (number + seed) % 8;
        if (pick < 6) return pick == 0 ? 99 : pick;
        if (pick == 6 && number % 2 == 0) return 17;
        return std::nullopt;
    });
}

/// A folder of kLists full-exchange lists, made once for the whole run.
const QTemporaryDir& folder() {
    static const QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        phonelist::PhoneTable table;
        for (int k = 0; k < kLists; ++k) {
            table.load(fullExchange(k));
            files::saveTelFile(
                made->filePath(QStringLiteral("list-%1.tel").arg(k, 3, 10, QLatin1Char('0')))
                    .toStdString(),
                table);
        }
        return made;
    }();
    return *dir;
}

/// Only reading the folder's lists, the floor the summary is measured against.
void BM_LoadOnly_Folder200(benchmark::State& state) {
    const std::string dir = folder().path().toStdString();
    phonelist::PhoneTable table;
    for (auto _ : state) {
        const std::vector<std::string> names = files::telFilesIn(dir);
        for (const std::string& name : names) {
            files::loadTelFile(dir + '/' + name, table);
            benchmark::DoNotOptimize(table.rowCount());
        }
    }
}

void BM_Summary_Folder200(benchmark::State& state) {
    const std::string dir = folder().path().toStdString();
    for (auto _ : state) {
        const report::FolderSummary summary = report::summarizeSurvey(report::SurveySource({dir}));
        if (summary.lists.size() != kLists) state.SkipWithError("a list was not counted");
        benchmark::DoNotOptimize(summary.total.rates);
    }
}

void BM_TelLoad_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("exchange.tel")).toStdString();
    phonelist::PhoneTable table;
    table.load(fullExchange(0));
    files::saveTelFile(path, table);
    for (auto _ : state) {
        files::loadTelFile(path, table);
        benchmark::DoNotOptimize(table.rowCount());
    }
}

/// One full-exchange list to CSV, written to its file as the export command writes it.
void BM_ExportCsv_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("exchange.csv")).toStdString();
    phonelist::PhoneTable table;
    table.load(fullExchange(0));
    for (auto _ : state) {
        report::exportCsv(path, {{"exchange.tel", &table}});
    }
}

/// The text of that export alone, without the write: what the export itself costs, apart
/// from the disk's flush.
void BM_CsvText_2000(benchmark::State& state) {
    phonelist::PhoneTable table;
    table.load(fullExchange(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(report::csvText({{"exchange.tel", &table}}));
    }
}

void BM_ExportXlsx_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("exchange.xlsx")).toStdString();
    phonelist::PhoneTable table;
    table.load(fullExchange(0));
    for (auto _ : state) {
        report::exportXlsx(path, {{"exchange.tel", &table}});
    }
}

constexpr int kFolderLists = 500;
constexpr int kFolderListRows = 400;

/// A survey of kFolderLists lists of kFolderListRows rows (2,000 numbers each, 1,000,000 in
/// all), as an export takes them: made once for the whole run.
const std::vector<report::NamedTable>& folderOf500() {
    static const auto* lists = [] {
        auto* tables = new std::vector<std::unique_ptr<phonelist::PhoneTable>>;
        auto* named = new std::vector<report::NamedTable>;
        for (int k = 0; k < kFolderLists; ++k) {
            std::vector<Row> rows = fullExchange(k);
            rows.resize(kFolderListRows);
            auto& table = tables->emplace_back(std::make_unique<phonelist::PhoneTable>());
            table->load(rows);
            char name[32];
            std::snprintf(name, sizeof name, "interviewer-%03d.tel", k);
            named->push_back({name, table.get()});
        }
        return named;
    }();
    return *lists;
}

/// The resident memory of the process now, in MB.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

/// The peak resident memory of the process so far, in MB. The peak never falls, so a
/// benchmark's own peak is read when it runs alone (--benchmark_filter).
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// The export of 500 lists in format, as a supervisor's export of a folder writes it; the
/// counters say how much memory the process held before and at its peak.
template <typename Export>
void exportFolder500(benchmark::State& state, const char* suffix, Export write) {
    const std::vector<report::NamedTable>& lists = folderOf500();
    QTemporaryDir dir;
    const std::string path =
        dir.filePath(QStringLiteral("survey.") + QLatin1String(suffix)).toStdString();
    const double before = residentMegabytes();
    for (auto _ : state) write(path, lists);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peakMegabytes();
    state.counters["numbers"] = kFolderLists * kFolderListRows * phonelist::kSlotCount;
}

void BM_ExportCsv_Folder500(benchmark::State& state) {
    exportFolder500(state, "csv", [](const std::string& path, const auto& lists) {
        report::exportCsv(path, lists);
    });
}

void BM_ExportXlsx_Folder500(benchmark::State& state) {
    exportFolder500(state, "xlsx", [](const std::string& path, const auto& lists) {
        report::exportXlsx(path, lists);
    });
}

BENCHMARK(BM_LoadOnly_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelLoad_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCsv_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvText_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportXlsx_2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv_Folder500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx_Folder500)->Unit(benchmark::kMillisecond);

}  // namespace
