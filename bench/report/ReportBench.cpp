#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include "ExchangeRows.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "report/CsvExport.h"
#include "report/Survey.h"
#include "report/XlsxExport.h"

// Memory a survey takes. Every allocation of this executable goes through the operator new
// below, which keeps the live and the highest heap footprint, each block counted with
// malloc's own rounding and header rather than the size asked for.

namespace {

std::atomic<std::size_t> g_liveBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

std::size_t footprint(void* block) { return malloc_usable_size(block) + sizeof(std::size_t); }

void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    const std::size_t live = g_liveBytes += footprint(block);
    std::size_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    g_liveBytes -= footprint(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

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

/// The k-th list of the survey, as full as fullExchange(k) and coded alike, each code with
/// its attempt: every other number is one that the list shares with its neighbour (lists 0
/// and 1, 2 and 3, ...), the rest its own, so that half of every list's numbers stand in two
/// lists.
phonelist::PhoneTable surveyList(int k) {
    phonelist::RowBuffer rows;
    int number = 0;
    for (const Row& row : fullExchange(k)) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            if (!std::holds_alternative<std::int32_t>(row[phonelist::markField(slot)])) continue;
            const std::int64_t at = 1'719'853'200'000 + std::int64_t{k} * 86'400'000 +
                                    60'000 * std::int64_t{number + slot};
            rows.addAttempt(slot,
                            {at, 180, (number + slot + k) % 3 == 0 ? "Анна Петрова" : "Олег"});
        }
        for (int field = 0; field < phonelist::kFieldCount; ++field) {
            const phonelist::Value& value = row[static_cast<std::size_t>(field)];
            if (field < phonelist::kSlotCount) {
                const int place = number + field;
                const int exchange = place % 2 == 0 ? 300 + k / 2 : 400 + k;
                char text[16];
                std::snprintf(text, sizeof text, "%03d-%02d-%02d", exchange, place / 2 / 100,
                              place / 2 % 100);
                rows.addText(text);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                rows.addText(*text);
            } else if (const auto* code = std::get_if<std::int32_t>(&value)) {
                rows.addInteger(*code);
            } else {
                rows.addEmpty();
            }
        }
        number += phonelist::kSlotCount;
    }
    phonelist::PhoneTable table;
    table.load(std::move(rows));
    return table;
}

/// A folder of kLists such lists, version 2 files each of a list of its own, made once for
/// the whole run.
const QTemporaryDir& folder() {
    static const QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        for (int k = 0; k < kLists; ++k) {
            files::TelListInfo info;
            info.id = phonelist::ListId::random();
            info.savedAt = 1'719'853'200'000 + std::int64_t{k + 1} * 86'400'000;
            files::saveTelFile(
                made->filePath(QStringLiteral("list-%1.tel").arg(k, 3, 10, QLatin1Char('0')))
                    .toStdString(),
                surveyList(k), info);
        }
        return made;
    }();
    return *dir;
}

/// The size of the folder's files together.
std::size_t folderBytes() {
    const std::string dir = folder().path().toStdString();
    std::size_t size = 0;
    for (const std::string& name : files::telFilesIn(dir)) {
        size +=
            static_cast<std::size_t>(QFileInfo(QString::fromStdString(dir + '/' + name)).size());
    }
    return size;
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

constexpr double kMostHeapPerSurveyByte = 2;

/// The survey of the folder by case, as quorlen-report and the folder's pane count it: every
/// list read once and held, each number one case with its final disposition, and the
/// survey's figures with the interviewers' days. The heap all of it takes at its highest
/// stays within twice the files' size.
void BM_SurveyCases_Folder200(benchmark::State& state) {
    const std::string dir = folder().path().toStdString();
    const std::size_t bytes = folderBytes();
    std::size_t peak = 0;
    std::size_t cases = 0;
    for (auto _ : state) {
        const std::size_t before = g_liveBytes;
        g_peakBytes = before;
        {
            const report::FolderSummary summary =
                report::summarizeSurvey(report::SurveySource({dir}));
            if (summary.lists.size() != kLists) state.SkipWithError("a list was not counted");
            const report::CaseFigures figures = summary.survey->figures("Опрос");
            benchmark::DoNotOptimize(figures.cases.rates);
            cases = summary.survey->caseCount();
            peak = std::max(peak, g_peakBytes - before);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["cases"] = static_cast<double>(cases);
    state.counters["files"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["peak"] =
        benchmark::Counter(static_cast<double>(peak), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
    if (static_cast<double>(peak) > kMostHeapPerSurveyByte * static_cast<double>(bytes)) {
        state.SkipWithError("the survey took more than twice its files' size");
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
/// all), counted into its cases as the folder's pane holds it for an export: made once for
/// the whole run.
const report::SurveyCases& folderOf500() {
    static const auto* survey = [] {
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
        return new std::shared_ptr<const report::SurveyCases>(
            report::SurveyCases::ofTables(*named));
    }();
    return **survey;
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
    const report::SurveyCases& survey = folderOf500();
    QTemporaryDir dir;
    const std::string path =
        dir.filePath(QStringLiteral("survey.") + QLatin1String(suffix)).toStdString();
    const double before = residentMegabytes();
    for (auto _ : state) write(path, survey);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peakMegabytes();
    state.counters["numbers"] = kFolderLists * kFolderListRows * phonelist::kSlotCount;
}

void BM_ExportCsv_Folder500(benchmark::State& state) {
    exportFolder500(state, "csv", [](const std::string& path, const auto& survey) {
        report::exportCsv(path, survey);
    });
}

void BM_ExportXlsx_Folder500(benchmark::State& state) {
    exportFolder500(state, "xlsx", [](const std::string& path, const auto& survey) {
        report::exportXlsx(path, survey);
    });
}

BENCHMARK(BM_LoadOnly_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyCases_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelLoad_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCsv_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvText_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportXlsx_2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv_Folder500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXlsx_Folder500)->Unit(benchmark::kMillisecond);

}  // namespace
