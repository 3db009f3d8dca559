#include "Survey.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/Error.h"
#include "files/TelDirectory.h"
#include "files/TelFile.h"
#include "io/Paths.h"

namespace report {

namespace {

/// What makes a file the same file under any of its names.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> idOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// The survey's files, each once, with what makes each the file it is where that is known.
struct Listing {
    std::vector<std::pair<std::string, std::optional<FileId>>> files;
    std::vector<std::string> emptyFolders;
};

Listing listFiles(const SurveySource& source) {
    Listing listing;
    std::set<FileId> seen;
    // A file that cannot be looked at is told by its name, so that it fails once.
    std::set<std::string> seenUnknown;
    auto addFile = [&](std::string path) {
        const std::optional<FileId> id = idOf(path);
        const bool first = id ? seen.insert(*id).second : seenUnknown.insert(path).second;
        if (first) listing.files.emplace_back(std::move(path), id);
    };
    for (const std::string& path : source.paths()) {
        if (!isFolder(path)) {
            addFile(path);
            continue;
        }
        std::vector<std::string> names = files::telFilesIn(path);
        std::sort(names.begin(), names.end());
        if (names.empty()) listing.emptyFolders.push_back(path);
        for (const std::string& name : names) addFile(io::pathInFolder(path, name));
    }
    return listing;
}

}  // namespace

std::shared_ptr<const phonelist::PhoneTable> snapshotOf(const phonelist::PhoneTable& table) {
    auto copy = std::make_shared<phonelist::PhoneTable>();
    copy->load(table.rows());
    return copy;
}

SurveySource::SurveySource(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

void SurveySource::add(std::string path) { m_paths.push_back(std::move(path)); }

void SurveySource::addOpenList(std::string path, const phonelist::PhoneTable& table) {
    m_open.push_back({std::move(path), snapshotOf(table)});
}

SurveyReading readSurvey(const SurveySource& source,
                         const std::function<void(const SurveyList& list)>& visit,
                         const ReadControl& control) {
    SurveyReading reading;
    Listing listing = listFiles(source);
    reading.emptyFolders = std::move(listing.emptyFolders);
    std::map<FileId, std::shared_ptr<const phonelist::PhoneTable>> open;
    for (const SurveySource::OpenList& list : source.openLists()) {
        if (const std::optional<FileId> id = idOf(list.path)) open.emplace(*id, list.table);
    }

    const int total = static_cast<int>(listing.files.size());
    for (int k = 0; k < total; ++k) {
        if (control.cancel != nullptr && control.cancel->load()) {
            reading.cancelled = true;
            break;
        }
        if (control.progress) control.progress(k, total);
        auto& [path, id] = listing.files[static_cast<std::size_t>(k)];
        SurveyList list{path, io::displayPath(io::fileNameOf(path)), nullptr, false};
        if (const auto found = id ? open.find(*id) : open.end(); found != open.end()) {
            list.table = found->second;
            list.open = true;
        } else {
            auto table = std::make_shared<phonelist::PhoneTable>();
            try {
                files::loadTelFile(path, *table);
            } catch (const base::Error& e) {
                reading.failures.push_back({path, e.what()});
                continue;
            }
            list.table = std::move(table);
        }
        visit(list);
    }
    if (control.progress && !reading.cancelled) control.progress(total, total);
    return reading;
}

FolderSummary summarizeSurvey(const SurveySource& source, const ReadControl& control,
                              std::vector<SurveyList>* kept) {
    FolderSummary result;
    result.total = summaryOfCounts("Итого", {});
    SurveyReading& reading = result;
    reading = readSurvey(
        source,
        [&](const SurveyList& list) {
            result.lists.push_back(summarize(*list.table, list.name));
            result.total.add(result.lists.back());
            if (kept != nullptr) kept->push_back(list);
        },
        control);
    return result;
}

std::vector<NamedTable> namedTables(const std::vector<SurveyList>& lists) {
    std::vector<NamedTable> tables;
    tables.reserve(lists.size());
    for (const SurveyList& list : lists) tables.push_back({list.name, list.table.get()});
    return tables;
}

}  // namespace report
