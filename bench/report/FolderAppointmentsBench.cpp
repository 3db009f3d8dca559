/*
 * Times the search for appointments in a folder of phone lists: a scan with nothing to start from,
 * a repeated scan given an earlier result, and the count made from a finished scan. The benchmarks
 * share one temporary folder, which folder() fills on its first call. They ask for its path before
 * their timed loops, so building the lists is not measured.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "files/TelFile.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneTable.h"
#include "report/FolderAppointments.h"

namespace {

// A survey's folder as an interviewer's machine holds it after some weeks: 200 lists of 100
// numbers, each number coded, every tenth with an appointment.
constexpr int kLists = 200;
constexpr int kNumbersPerList = 100;
// Milliseconds since 1970: 09:00 UTC on 1 July 2024, noon at the 180-minute offset used below.
constexpr std::int64_t kNoon = 1'719'824'400'000;

const QTemporaryDir& folder() {
    static const QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        char number[16];
        for (int list = 0; list < kLists; ++list) {
            phonelist::PhoneTable table;
            table.create();
            // Attempts of list n are stamped n minutes before kNoon, so list 199 gets 08:41 local
            // time.
            table.setAttemptStamper([list] {
                return phonelist::Attempt{kNoon - list * 60'000, 180, "Анна"};
            });
            for (int k = 0; k < kNumbersPerList; ++k) {
                // Slots count from 1. The row is appended at slot 1 and posted at the last slot,
                // so kNumbersPerList must stay a multiple of kSlotCount or the last row is never
                // posted.
                const int slot = k % phonelist::kSlotCount + 1;
                if (slot == 1) table.append();
                // List 137 with k = 20 gives 101-37-20, so no two lists share a number.
                std::snprintf(number, sizeof number, "%d-%02d-%02d", 100 + list / 100, (list % 100),
                              k);
                table.setValue(phonelist::telField(slot), std::string(number));
                table.setValue(phonelist::markField(slot), 3);
                if (slot == phonelist::kSlotCount) table.post();
            }
            // Runs once the rows are posted, and formats the number exactly as above so that it
            // names one already in the table.
            for (int k = 0; k < kNumbersPerList; k += 10) {
                std::snprintf(number, sizeof number, "%d-%02d-%02d", 100 + list / 100, (list % 100),
                              k);
                phonelist::Appointment appointment;
                appointment.utcMilliseconds = kNoon + 3'600'000;
                appointment.interviewer = "Анна";
                appointment.madeAt = kNoon;
                table.setAppointment(number, appointment);
            }
            const QString name = made->filePath(QStringLiteral("list%1.tel").arg(list));
            files::saveTelFile(QFile::encodeName(name).toStdString(), table);
        }
        return made;
    }();
    return *dir;
}

std::string folderPath() { return QFile::encodeName(folder().path()).toStdString(); }

// The first look at the folder: every list read.
void BM_FolderAppointments_FirstScan200(benchmark::State& state) {
    const std::string path = folderPath();
    for (auto _ : state) {
        // The empty second argument means there is no earlier scan to reuse.
        const report::FolderAppointments scan = report::scanFolderAppointments(path, {}, {}, {});
        benchmark::DoNotOptimize(scan.lists.data());
    }
}
BENCHMARK(BM_FolderAppointments_FirstScan200)->Unit(benchmark::kMillisecond);

// The look the timer takes while nothing changed: the files' sizes and times alone.
void BM_FolderAppointments_UnchangedScan200(benchmark::State& state) {
    const std::string path = folderPath();
    const report::FolderAppointments first = report::scanFolderAppointments(path, {}, {}, {});
    for (auto _ : state) {
        const report::FolderAppointments scan = report::scanFolderAppointments(path, first, {}, {});
        // A file read here would make the timing meaningless, so the run fails instead.
        if (scan.filesRead != 0) state.SkipWithError("an unchanged file was read");
        benchmark::DoNotOptimize(scan.lists.data());
    }
}
BENCHMARK(BM_FolderAppointments_UnchangedScan200)->Unit(benchmark::kMillisecond);

// What the window thread does with a scan each time it counts: 2,000 appointments over 200
// lists.
void BM_FolderAppointments_Count200(benchmark::State& state) {
    const report::FolderAppointments scan =
        report::scanFolderAppointments(folderPath(), {}, {}, {});
    std::vector<const report::ListAppointments*> lists;
    // These are borrowed pointers; scan must outlive the loop below.
    for (const auto& list : scan.lists) lists.push_back(list.found.get());
    for (auto _ : state) {
        // Two hours after kNoon is one hour past the time of each appointment.
        const report::AppointmentCount count =
            report::countAppointments(lists, kNoon + 7'200'000, "Анна");
        benchmark::DoNotOptimize(count.due);
    }
}
BENCHMARK(BM_FolderAppointments_Count200)->Unit(benchmark::kMillisecond);

}  // namespace
