// The New command's use of the settings, with the real dialog offscreen: what it does before
// the dialog shows (read the remembered exchanges, the last exchange and count, fill the
// combo box) as TMainForm::actNewExecute does it, and what OK writes, with no settings file and
// with 10,000 remembered exchanges.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringListModel>
#include <QTemporaryDir>

#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "ui/main/MasterUnit.h"

namespace {

constexpr int kManyStations = 10'000;

std::string profileWithStations(int count) {
    std::string bytes = "[Stations]\r\n";
    for (int i = 0; i < count; ++i)
        bytes += std::to_string(i) + "=" + std::to_string(i + 1) + "\r\n";
    bytes += "[Settings]\r\nStation=44\r\nSelect=100\r\nDIR=/home/user/Polls/\r\n";
    return bytes;
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Profile {
    QTemporaryDir folder;
    std::string path = folder.filePath(QStringLiteral("Quorlen.ini")).toStdString();
    std::string bytes;
    explicit Profile(int stations) : bytes(stations > 0 ? profileWithStations(stations) : "") {
        restore();
    }
    void restore() const {
        if (bytes.empty())
            std::remove(path.c_str());
        else
            put(path, bytes);
    }
};

void openDialog(benchmark::State& state, int stationCount) {
    const Profile profile(stationCount);
    settings::ProfileFile file(profile.path);
    for (auto _ : state) {
        const settings::ProgramSettings::Reading reading = settings::ProgramSettings(file).read();
        ui::TMasterForm dialog(nullptr);
        QStringList stations;
        for (const std::int32_t station : reading.knownStations())
            stations << QString::number(station);
        dialog.ComboBox1->setModel(new QStringListModel(stations, dialog.ComboBox1));
        dialog.ComboBox1->setCurrentText(QString::number(reading.station()));
        dialog.Edit1->setText(QString::number(reading.count()));
        benchmark::DoNotOptimize(dialog.ComboBox1->count());
    }
    state.counters["stations"] = stationCount;
}

void BM_NewDialog_Empty(benchmark::State& state) { openDialog(state, 0); }
BENCHMARK(BM_NewDialog_Empty)->Unit(benchmark::kMillisecond);

void BM_NewDialog_10kStations(benchmark::State& state) { openDialog(state, kManyStations); }
BENCHMARK(BM_NewDialog_10kStations)->Unit(benchmark::kMillisecond);

// The settings' share of BM_NewDialog_10kStations: the same questions without the dialog.
void BM_NewDialogSettingsAlone_10kStations(benchmark::State& state) {
    const Profile profile(kManyStations);
    settings::ProfileFile file(profile.path);
    for (auto _ : state) {
        const settings::ProgramSettings::Reading reading = settings::ProgramSettings(file).read();
        benchmark::DoNotOptimize(reading.knownStations().size());
        benchmark::DoNotOptimize(reading.station() + reading.count());
    }
}
BENCHMARK(BM_NewDialogSettingsAlone_10kStations)->Unit(benchmark::kMillisecond);

// OK with an exchange not yet remembered: it is added, and Station and Select are written.
// Each write replaces the file and waits for it to reach the disk.
void confirm(benchmark::State& state, int stations) {
    const Profile profile(stations);
    settings::ProfileFile file(profile.path);
    settings::ProgramSettings programSettings(file);
    const std::int32_t station = kManyStations + 1;
    for (auto _ : state) {
        programSettings.rememberStation(station);
        programSettings.setStation(station);
        programSettings.setCount(250);
        state.PauseTiming();
        profile.restore();
        state.ResumeTiming();
    }
}

void BM_NewDialogOk_Empty(benchmark::State& state) { confirm(state, 0); }
BENCHMARK(BM_NewDialogOk_Empty)->Unit(benchmark::kMillisecond);

void BM_NewDialogOk_10kStations(benchmark::State& state) { confirm(state, kManyStations); }
BENCHMARK(BM_NewDialogOk_10kStations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
