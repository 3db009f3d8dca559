// Start-up of the main window, offscreen: from creating it to its being shown. The
// blacklist lives beside the executable, so the large case writes one there for its run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include "BlacklistFixture.h"
#include "io/Places.h"
#include "phonelist/Blacklist.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/PhoneNumber.h"
#include "ui/main/TelUnit.h"

namespace {

std::string blacklistBesideProgram() { return io::executableDirectory() + "BlackList.txt"; }

void writeBlacklist(int lines) {
    std::ofstream out(blacklistBesideProgram(), std::ios::binary);
    for (const std::string& line : bench::otherExchangesLines(lines)) out << line << "\r\n";
}

std::string doNotCallBesideProgram() { return io::executableDirectory() + "DoNotCall.txt"; }

// Numbers of four-digit exchanges, each once.
void writeDoNotCall(int lines) {
    std::ofstream out(doNotCallBesideProgram(), std::ios::binary);
    for (int i = 0; i < lines; ++i) {
        const int index = i / 900;
        out << phonelist::writtenForm(1000 + i % 900, index / 100 % 100, index % 100) << "\r\n";
    }
}

void startUp(benchmark::State& state) {
    QTemporaryDir settings;
    const QString profile = settings.filePath(QStringLiteral("Quorlen.ini"));
    for (auto _ : state) {
        auto window = std::make_unique<ui::TMainForm>(profile);
        window->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window->blacklist().text().size());
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_StartUp_Empty(benchmark::State& state) {
    std::remove(blacklistBesideProgram().c_str());
    startUp(state);
}
BENCHMARK(BM_StartUp_Empty)->Unit(benchmark::kMillisecond);

void BM_StartUp_1M(benchmark::State& state) {
    writeBlacklist(1'000'000);
    startUp(state);
    std::remove(blacklistBesideProgram().c_str());
}
BENCHMARK(BM_StartUp_1M)->Unit(benchmark::kMillisecond);

// Both lists of a million lines: the do-not-call list is read as the blacklist is, and its
// index waits for the first question.
void BM_StartUp_1M_DoNotCall_1M(benchmark::State& state) {
    writeBlacklist(1'000'000);
    writeDoNotCall(1'000'000);
    startUp(state);
    std::remove(blacklistBesideProgram().c_str());
    std::remove(doNotCallBesideProgram().c_str());
}
BENCHMARK(BM_StartUp_1M_DoNotCall_1M)->Unit(benchmark::kMillisecond);

// The core's share of BM_StartUp_1M: the same file loaded without any window.
void BM_BlacklistLoadAlone_1M(benchmark::State& state) {
    writeBlacklist(1'000'000);
    for (auto _ : state) {
        phonelist::Blacklist list;
        list.load(blacklistBesideProgram());
        benchmark::DoNotOptimize(list.text().size());
    }
    std::remove(blacklistBesideProgram().c_str());
}
BENCHMARK(BM_BlacklistLoadAlone_1M)->Unit(benchmark::kMillisecond);

// The core's share of the do-not-call list in BM_StartUp_1M_DoNotCall_1M: the file read and
// made ready for New's question.
void BM_DoNotCallLoadAlone_1M(benchmark::State& state) {
    writeDoNotCall(1'000'000);
    for (auto _ : state) {
        phonelist::DoNotCallList list;
        list.load(doNotCallBesideProgram());
        list.prepare();
        benchmark::DoNotOptimize(list.text().size());
    }
    std::remove(doNotCallBesideProgram().c_str());
}
BENCHMARK(BM_DoNotCallLoadAlone_1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorlen"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
