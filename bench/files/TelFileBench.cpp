#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ExchangeRows.h"
#include "files/TelFile.h"
#include "files/TelNumbers.h"

// Memory the opening of the largest list file takes. Every allocation of this executable goes
// through the operator new below, which keeps the live and the highest heap footprint, each
// block counted with malloc's own rounding and header rather than the size asked for.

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
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace {

using phonelist::markField;
using phonelist::noteField;
using phonelist::Row;
using phonelist::telField;

/// A whole exchange as a worked list: a result code on every third number and a note on
/// every seventh.
std::vector<Row> fullExchange() {
    return bench::fullExchange([](int number) -> std::optional<std::int32_t> {
        if (number % 3 != 0) return std::nullopt;
        return number % 6 == 0 ? 99 : 1 + number % 5;
    });
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::perror(what);
        std::abort();
    }
}

/// The same exchange as version 2 keeps a worked list: every code with the attempt behind it,
/// a minute apart, by one of two interviewers.
void loadWorkedExchange(phonelist::PhoneTable& table) {
    phonelist::RowBuffer rows;
    int number = 0;
    for (const Row& row : fullExchange()) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            if (!std::holds_alternative<std::int32_t>(row[markField(slot)])) continue;
            const std::int64_t at = 1'719'853'200'000 + 60'000 * std::int64_t{number + slot};
            rows.addAttempt(slot, {at, 180, slot % 2 == 0 ? "Анна Петрова" : "Олег"});
        }
        number += phonelist::kSlotCount;
        for (const phonelist::Value& value : row) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                rows.addText(*text);
            } else if (const auto* code = std::get_if<std::int32_t>(&value)) {
                rows.addInteger(*code);
            } else {
                rows.addEmpty();
            }
        }
    }
    table.load(std::move(rows));
}

void BM_TelSaveLoad_2000(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exchange.tel"));
    const std::string path = file.toStdString();
    phonelist::PhoneTable source;
    source.load(fullExchange());
    phonelist::PhoneTable target;
    for (auto _ : state) {
        files::saveTelFile(path, source);
        files::loadTelFile(path, target);
        benchmark::DoNotOptimize(target.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * 2 * QFileInfo(file).size());
}

void BM_TelSaveLoad_2000_Worked(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exchange.tel"));
    const std::string path = file.toStdString();
    phonelist::PhoneTable source;
    loadWorkedExchange(source);
    phonelist::PhoneTable target;
    for (auto _ : state) {
        files::saveTelFile(path, source);
        files::loadTelFile(path, target);
        benchmark::DoNotOptimize(target.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * 2 * QFileInfo(file).size());
}

// The format's own work on a worked exchange, without the disk: Save's writer, and Open's
// reading into a table.
void BM_TelWrite_2000(benchmark::State& state) {
    phonelist::PhoneTable source;
    loadWorkedExchange(source);
    const files::TelListInfo list{files::kTelVersion, phonelist::ListId::random(), std::nullopt,
                                  1'719'860'400'000};
    std::size_t size = 0;
    for (auto _ : state) {
        QString problem;
        const std::string bytes = files::serializeTelRows(source, list, problem);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_TelRead_2000(benchmark::State& state) {
    phonelist::PhoneTable source;
    loadWorkedExchange(source);
    QString problem;
    const std::string bytes = files::serializeTelRows(
        source, {files::kTelVersion, phonelist::ListId::random(), std::nullopt, 0}, problem);
    phonelist::PhoneTable target;
    for (auto _ : state) {
        target.load(files::parseTelList(bytes, "exchange.tel", 0).rows);
        benchmark::DoNotOptimize(target.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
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

enum class Shape { EmptyRows, OneEmptyText, Numbers, LongNotes };

/// One row of a list made of the same row again and again.
void fillRow(phonelist::PhoneTable& table, Shape shape, int index) {
    switch (shape) {
        case Shape::EmptyRows:
            return;
        case Shape::OneEmptyText:
            // The smallest row that holds a value: the worst case for a table that keeps short
            // rows inline and longer ones on the heap.
            table.setValue(noteField(1), std::string());
            return;
        case Shape::Numbers:
            for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
                const int number = (index * phonelist::kSlotCount + slot) % 10'000;
                char text[16];
                std::snprintf(text, sizeof text, "244-%02d-%02d", number / 100, number % 100);
                table.setValue(telField(slot), std::string(text));
                if (number % 3 == 0) table.setValue(markField(slot), 1 + number % 5);
            }
            return;
        case Shape::LongNotes:
            for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
                table.setValue(telField(slot), std::string("Звонить после восьми"));
                table.setValue(markField(slot), -1'000'000 - index);
                table.setValue(noteField(slot), std::string("перезвонит"));
            }
            return;
    }
}

/// A row of exactly 15 + extra bytes in the file (extra is never 1: no value adds one byte).
void fillPadding(phonelist::PhoneTable& table, std::size_t extra) {
    for (int field = 0; field < phonelist::kFieldCount && extra > 0; ++field) {
        const auto& def = phonelist::kFields[static_cast<std::size_t>(field)];
        if (def.type != phonelist::FieldType::Text) continue;
        std::size_t add = std::min<std::size_t>(extra, 2 + static_cast<std::size_t>(def.width));
        if (extra - add == 1) --add;
        table.setValue(field, std::string(add - 2, 'x'));
        extra -= add;
    }
    check(extra == 0, "padding row");
}

/// Bytes the current row takes in a file: a marker per value, a length before a text, and
/// for each code its attempt (of the save, by nobody known: no name).
std::size_t fileBytes(const phonelist::PhoneTable& table) {
    constexpr std::size_t kUnnamedAttempt = 17;
    std::size_t size = 0;
    for (int field = 0; field < phonelist::kFieldCount; ++field) {
        const phonelist::Value value = table.value(field);
        if (const auto* text = std::get_if<std::string>(&value)) {
            size += 3 + text->size();
        } else if (phonelist::isEmpty(value)) {
            size += 1;
        } else {
            size += 5 + kUnnamedAttempt;
        }
    }
    return size;
}

/// A list file of exactly kMaxTelFileSize bytes, the largest the program opens, written
/// through the program's own writer.
QString largestFile(const QTemporaryDir& dir, Shape shape) {
    constexpr std::size_t kEmptyFile = 195;
    // Rows are added while they leave enough room for padding rows of at most 185 bytes (all
    // texts filled with ASCII), which never leave between 1 and 16 bytes over.
    constexpr std::size_t kPaddingRoom = 200;
    std::size_t left = static_cast<std::size_t>(files::kMaxTelFileSize) - kEmptyFile;
    phonelist::PhoneTable table;
    table.create();
    for (int r = 0;; ++r) {
        table.append();
        fillRow(table, shape, r);
        const std::size_t size = fileBytes(table);
        if (size + kPaddingRoom > left) {
            table.cancel();
            break;
        }
        table.post();
        left -= size;
    }
    while (left > 0) {
        std::size_t take = std::min<std::size_t>(left, 185);
        if (left - take > 0 && left - take < 17) take = left - 17;
        table.append();
        fillPadding(table, take - 15);
        table.post();
        left -= take;
    }
    const QString path = dir.filePath(QStringLiteral("largest-%1.tel").arg(int(shape)));
    files::saveTelFile(path.toStdString(), table);
    check(QFileInfo(path).size() == files::kMaxTelFileSize, "largest file");
    return path;
}

constexpr double kMostHeapPerFileByte = 8;

/// Opens the largest list file as the Open command does and reports the most heap the open
/// held at once, in bytes and per byte of the file.
void BM_TelOpen_16MiB(benchmark::State& state, Shape shape) {
    QTemporaryDir dir;
    const std::string path = largestFile(dir, shape).toStdString();
    std::size_t peak = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        phonelist::PhoneTable table;
        const std::size_t before = g_liveBytes;
        g_peakBytes = before;
        files::loadTelFile(path, table);
        peak = std::max(peak, g_peakBytes - before);
        kept = g_liveBytes - before;
        state.PauseTiming();
        table.close();
        state.ResumeTiming();
    }
    const double size = static_cast<double>(files::kMaxTelFileSize);
    state.counters["peak"] =
        benchmark::Counter(static_cast<double>(peak), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / size;
    state.counters["kept_per_file_byte"] = static_cast<double>(kept) / size;
    if (static_cast<double>(peak) > kMostHeapPerFileByte * size) {
        state.SkipWithError("the open took more than 8 times the file's size on the heap");
    }
}

/// A survey's folder: 200 worked lists of a whole exchange each, written once.
const std::vector<std::string>& surveyFolder() {
    static QTemporaryDir dir;
    static const std::vector<std::string> paths = [] {
        phonelist::PhoneTable table;
        loadWorkedExchange(table);
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i) {
            out.push_back(dir.filePath(QStringLiteral("list%1.tel").arg(i)).toStdString());
            files::saveTelFile(out.back(), table);
        }
        return out;
    }();
    return paths;
}

std::size_t folderBytes() {
    std::size_t size = 0;
    for (const std::string& path : surveyFolder()) {
        size += static_cast<std::size_t>(QFileInfo(QString::fromStdString(path)).size());
    }
    return size;
}

void reportHeap(benchmark::State& state, std::size_t peak, std::size_t bytes) {
    state.counters["peak"] =
        benchmark::Counter(static_cast<double>(peak), benchmark::Counter::kDefaults,
                           benchmark::Counter::OneK::kIs1024);
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
}

constexpr double kMostHeapPerSurveyByte = 2;

/// Reads every list of the folder for its numbers, as a survey does, holding them all, and
/// walks them; the heap all of them take at once stays within twice the files' size.
void BM_TelNumbers_Folder200(benchmark::State& state) {
    const std::vector<std::string>& paths = surveyFolder();
    const std::size_t bytes = folderBytes();
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_liveBytes;
        g_peakBytes = before;
        std::vector<files::TelNumbers> lists;
        lists.reserve(paths.size());
        std::size_t attempts = 0;
        for (const std::string& path : paths) {
            lists.push_back(files::readTelNumbers(path));
            lists.back().forEachNumber([&attempts](const phonelist::NumberSlot& slot) {
                if (slot.attempt != nullptr) ++attempts;
            });
        }
        benchmark::DoNotOptimize(attempts);
        peak = std::max(peak, g_peakBytes - before);
        state.PauseTiming();
        lists.clear();
        state.ResumeTiming();
    }
    reportHeap(state, peak, bytes);
    if (static_cast<double>(peak) > kMostHeapPerSurveyByte * static_cast<double>(bytes)) {
        state.SkipWithError("the survey's lists took more than twice their files' size");
    }
}

/// The same lists opened into tables, as Open opens one, all held at once: what the light
/// reading is measured against.
void BM_TelLoad_Folder200(benchmark::State& state) {
    const std::vector<std::string>& paths = surveyFolder();
    const std::size_t bytes = folderBytes();
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = g_liveBytes;
        g_peakBytes = before;
        std::vector<phonelist::PhoneTable> tables(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) files::loadTelFile(paths[i], tables[i]);
        benchmark::DoNotOptimize(tables.data());
        peak = std::max(peak, g_peakBytes - before);
        state.PauseTiming();
        tables.clear();
        state.ResumeTiming();
    }
    reportHeap(state, peak, bytes);
}

BENCHMARK_CAPTURE(BM_TelOpen_16MiB, EmptyRows, Shape::EmptyRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TelOpen_16MiB, OneEmptyText, Shape::OneEmptyText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TelOpen_16MiB, Numbers, Shape::Numbers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TelOpen_16MiB, LongNotes, Shape::LongNotes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_TelSaveLoad_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelSaveLoad_2000_Worked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelWrite_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelRead_2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelNumbers_Folder200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TelLoad_Folder200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawWriteRead_2000)->Unit(benchmark::kMicrosecond);

}  // namespace
