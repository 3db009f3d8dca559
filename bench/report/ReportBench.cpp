#include <benchmark/benchmark.h>

#include <cstdio>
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

BENCHMARK(BM_LoadOnly_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary_Folder200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelLoad_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportCsv_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvText_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportXlsx_2000)->Unit(benchmark::kMillisecond);

}  // namespace
