/*
 * Saves and loads phone lists as tel files, joining the format code to the file system. The three
 * saves meet in the one that takes a TelListInfo: it refuses a read-only target, turns the rows
 * into bytes and only then replaces the file. A load reads and checks the whole file first and
 * gives the rows to the table last, so a fault in reading or checking leaves the table as it was.
 */
#include "TelFile.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <QString>

#include "io/Paths.h"
#include "io/Places.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"
#include "phonelist/Clock.h"

namespace files {

namespace {

// The reader's own limit; a file is refused by its size before it is read.
constexpr io::ReadLimits kTelLimits{kMaxTelFileSize, "списка телефонов"};

QString shown(const std::string& path) { return QString::fromStdString(io::displayPath(path)); }

std::int64_t now() { return phonelist::systemClock().now().utcMilliseconds; }

}  // namespace

void saveTelFile(const std::string& path, const phonelist::PhoneTable& table,
                 const TelListInfo& list, io::FileOps& ops) {
    if (io::isReadOnlyFile(path)) {
        throw FileError(QStringLiteral("Файл «%1» доступен только для чтения, список в него не "
                                       "сохранён. Сохраните список под другим именем.")
                            .arg(shown(path))
                            .toStdString());
    }
    QString problem;
    const std::string bytes = serializeTelRows(table, list, problem);
    // An empty problem is the sign of success. On a fault bytes is empty, so without this test
    // replaceFile would be given nothing to write in place of the list.
    if (!problem.isEmpty()) {
        throw FileError(QStringLiteral("Не удалось сохранить файл «%1»: %2.")
                            .arg(shown(path), problem)
                            .toStdString());
    }
    io::replaceFile(path, bytes, ops);
}

void saveTelFile(const std::string& path, const phonelist::PhoneDocument& document,
                 io::FileOps& ops) {
    TelListInfo list;
    list.id = document.listId();
    list.parent = document.parentId();
    list.savedAt = now();
    saveTelFile(path, document.table(), list, ops);
}

void saveTelFile(const std::string& path, const phonelist::PhoneTable& table, io::FileOps& ops) {
    TelListInfo list;
    list.id = phonelist::ListId::random();
    list.savedAt = now();
    saveTelFile(path, table, list, ops);
}

std::string readTelBytes(const std::string& path) { return io::readFile(path, kTelLimits); }

std::int64_t modificationTime(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    // A version 1 list, which holds no saved-at of its own, is then dated to the start of 1970.
    if (error) return 0;
    // The file clock may count from another epoch than the system clock, which gives Unix time.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

TelListInfo loadTelFile(const std::string& path, phonelist::PhoneTable& table) {
    TelList list;
    {
        // The file's bytes are let go before the table takes the rows, so that the two are
        // never held twice over.
        const std::int64_t modifiedAt = modificationTime(path);
        const std::string bytes = readTelBytes(path);
        list = parseTelList(bytes, path, modifiedAt);
    }
    table.load(std::move(list.rows));
    return list.info;
}

TelListInfo loadTelFile(const std::string& path, phonelist::PhoneDocument& document) {
    // The table goes first: if the load throws, the document's id and parent stay as they were
    // too.
    const TelListInfo info = loadTelFile(path, document.table());
    document.setListId(info.id);
    document.setParentId(info.parent);
    return info;
}

}  // namespace files
