#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "files/TelFile.h"

namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::Row;
using phonelist::telField;

constexpr int kRows = 2000;

/// A whole exchange as a worked list: all 10,000 numbers, a result code on every third
/// and a note on every seventh.
std::vector<Row> fullExchange() {
    std::vector<Row> rows(kRows);
    int number = 0;
    for (Row& row : rows) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot, ++number) {
            char text[16];
            std::snprintf(text, sizeof text, "244-%02d-%02d", number / 100, number % 100);
            row[telField(slot)] = std::string(text);
            if (number % 3 == 0) row[markField(slot)] = number % 6 == 0 ? 99 : 1 + number % 5;
            if (number % 7 == 0) row[noteField(slot)] = std::string("перезвонит");
        }
    }
    return rows;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

void BM_TelSaveLoad_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("exchange.tel"));
    phonelist::PhoneTable source;
    source.load(fullExchange());
    phonelist::PhoneTable target;
    for (auto _ : state) {
        files::saveTelFile(path, source);
        files::loadTelFile(path, target);
        benchmark::DoNotOptimize(target.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * 2 * QFileInfo(path).size());
}

// The same number of bytes, written with the same flush to disk and read back, without any
// format: the floor that the tel format is measured against.
void BM_RawWriteRead_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string path =
        QFile::encodeName(dir.filePath(QStringLiteral("raw.bin"))).toStdString();
    const std::string bytes = files::serializeTel(fullExchange());
    std::string back(bytes.size(), '\0');
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(fd >= 0, "open");
        check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
              "write");
        check(::fsync(fd) == 0, "fsync");
        check(::close(fd) == 0, "close");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "open");
        check(::read(fd, back.data(), back.size()) == static_cast<ssize_t>(back.size()), "read");
        ::close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_TelSaveLoad_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWriteRead_2000)->Unit(benchmark::kMicrosecond);

}  // namespace
