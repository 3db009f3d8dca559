/*
 * Turns the folders, files and open windows of a source into lists and their figures. Listing
 * comes first: folders are expanded and each file is kept once by device and inode. Reading then
 * goes through that listing in order, putting a window's snapshot in place of its file, and hands
 * each list to a callback. The summary collects those lists, picks one copy per list id by its
 * saved time, and builds the cases and totals from the copies picked. Windows' tables are copied
 * when they are added, so a reading works on the copies alone.
 */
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
#include "files/TelNumbers.h"
#include "io/Paths.h"
#include "phonelist/Clock.h"

namespace report {

namespace {

/// What makes a file the same file under any of its names.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    // Gives both the ordering that the set and map keys need and the equality isFileOfSurvey uses.
    // Inode numbers repeat across devices, so both fields must take part.
    auto operator<=>(const FileId&) const = default;
};

// stat follows symbolic links, so a link and its target get one id; none when the path cannot be
// looked at.
std::optional<FileId> idOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// False also for a path that cannot be looked at: it is then listed as a file, and reading it is
// what reports the failure.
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
        // With a.tel and a hard link b.tel to it, the second insert finds the id present and b.tel
        // is dropped. The path must still be whole here, as it is moved only below.
        const bool first = id ? seen.insert(*id).second : seenUnknown.insert(path).second;
        if (first) listing.files.emplace_back(std::move(path), id);
    };
    for (const std::string& path : source.paths()) {
        if (!isFolder(path)) {
            addFile(path);
            continue;
        }
        std::vector<std::string> names = files::telFilesIn(path);
        // Only the names within one folder are sorted; the source's own order stays. The order
        // matters later, as it breaks ties between equal copies.
        std::sort(names.begin(), names.end());
        if (names.empty()) listing.emptyFolders.push_back(path);
        for (const std::string& name : names) addFile(io::pathInFolder(path, name));
    }
    return listing;
}

std::int64_t now() { return phonelist::systemClock().now().utcMilliseconds; }

}  // namespace

std::shared_ptr<const phonelist::PhoneTable> snapshotOf(const phonelist::PhoneTable& table) {
    auto copy = std::make_shared<phonelist::PhoneTable>();
    copy->copyRowsFrom(table);
    return copy;
}

SurveySource::SurveySource(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

void SurveySource::add(std::string path) { m_paths.push_back(std::move(path)); }

void SurveySource::addOpenList(std::string path, const phonelist::PhoneTable& table,
                               OpenListIdentity identity) {
    // Taken before path is moved from below.
    std::string name = io::displayPath(io::fileNameOf(path));
    m_open.push_back({std::move(path), std::move(name), snapshotOf(table), identity});
}

void SurveySource::addUnsavedList(std::string caption, const phonelist::PhoneTable& table,
                                  OpenListIdentity identity) {
    // The empty path marks a list without a file, which readSurvey never matches to one.
    m_open.push_back({std::string(), std::move(caption), snapshotOf(table), identity});
}

namespace {

/// The open list as the survey holds it: as if saved now.
std::shared_ptr<const files::TelNumbers> numbersOfOpenList(const SurveySource::OpenList& list) {
    files::TelListInfo info;
    info.id = list.identity.id;
    info.parent = list.identity.parent;
    // The current time makes the window's state win over copies of the same list saved earlier.
    info.savedAt = now();
    return numbersOfTable(*list.table, info);
}

}  // namespace

bool isFileOfSurvey(const SurveySource& source, const std::string& path) {
    const std::optional<FileId> id = idOf(path);
    if (!id) return false;
    // Listed afresh on each call, so folders are seen as they are now.
    const Listing listing = listFiles(source);
    return std::any_of(listing.files.begin(), listing.files.end(),
                       [&id](const auto& file) { return file.second == id; });
}

SurveyReading readSurvey(const SurveySource& source,
                         const std::function<void(const SurveyList& list)>& visit,
                         const ReadControl& control) {
    SurveyReading reading;
    Listing listing = listFiles(source);
    reading.emptyFolders = std::move(listing.emptyFolders);
    std::map<FileId, const SurveySource::OpenList*> open;
    std::set<const SurveySource::OpenList*> standingIn;
    for (const SurveySource::OpenList& list : source.openLists()) {
        if (list.path.empty()) continue;
        // emplace keeps the first of two windows on one file; the other can count only as a list
        // of its own. A list whose file is gone from the disk is not entered here either.
        if (const std::optional<FileId> id = idOf(list.path)) open.emplace(*id, &list);
    }
    // Matched ahead of the reading, because the lists left over must be known for the total that
    // progress reports.
    for (auto& [path, id] : listing.files) {
        if (const auto found = id ? open.find(*id) : open.end(); found != open.end()) {
            standingIn.insert(found->second);
        }
    }
    // With every open list counting, those that stand in for no file of the survey come last.
    std::vector<const SurveySource::OpenList*> ownLists;
    if (source.everyOpenListCounts()) {
        for (const SurveySource::OpenList& list : source.openLists()) {
            if (standingIn.count(&list) == 0) ownLists.push_back(&list);
        }
    }

    const int fileCount = static_cast<int>(listing.files.size());
    const int total = fileCount + static_cast<int>(ownLists.size());
    // One index runs over the files and then the own lists: with 3 files and 2 own lists, k = 3 is
    // ownLists[0] and total is 5.
    for (int k = 0; k < total; ++k) {
        if (control.cancel != nullptr && control.cancel->load()) {
            reading.cancelled = true;
            break;
        }
        if (control.progress) control.progress(k, total);
        if (k >= fileCount) {
            const SurveySource::OpenList& own = *ownLists[static_cast<std::size_t>(k - fileCount)];
            visit(SurveyList{own.path, own.name, numbersOfOpenList(own), true});
            continue;
        }
        auto& [path, id] = listing.files[static_cast<std::size_t>(k)];
        SurveyList list{path, io::displayPath(io::fileNameOf(path)), nullptr, false};
        try {
            if (const auto found = id ? open.find(*id) : open.end(); found != open.end()) {
                list.numbers = numbersOfOpenList(*found->second);
                list.open = true;
            } else {
                list.numbers =
                    std::make_shared<const files::TelNumbers>(files::readTelNumbers(path));
            }
        } catch (const base::Error& e) {
            // One unreadable file costs only itself; it still counts as done in the progress.
            reading.failures.push_back({path, e.what()});
            continue;
        }
        // Outside the try, so that an error thrown by visit reaches the caller and is not noted as
        // a failure to read this file.
        visit(list);
    }
    if (control.progress && !reading.cancelled) control.progress(total, total);
    return reading;
}

namespace {

/// Whether list a's file holds a later state of its list than b's, b coming before a in the
/// survey's order.
bool isLaterCopy(const files::TelNumbers& a, const files::TelNumbers& b) {
    if (a.info().savedAt != b.info().savedAt) return a.info().savedAt > b.info().savedAt;
    // Equality favours a, the later in the survey's order, which makes the choice definite for
    // identical copies.
    return a.modifiedAt() >= b.modifiedAt();
}

}  // namespace

FolderSummary summarizeSurvey(const SurveySource& source, const ReadControl& control) {
    FolderSummary result;
    std::vector<SurveyList> lists;
    SurveyReading& reading = result;
    // Assigns only the SurveyReading part of result; the figures are filled in below.
    reading = readSurvey(
        source, [&lists](const SurveyList& list) { lists.push_back(list); }, control);

    // Each list once: the copy that holds its latest state.
    std::map<phonelist::ListId, std::size_t> latest;
    for (std::size_t k = 0; k < lists.size(); ++k) {
        const auto [found, added] = latest.try_emplace(lists[k].numbers->info().id, k);
        // Copies of one id saved at 10, 12 and 11 move the kept index from 0 to 1, where it stays.
        if (!added && isLaterCopy(*lists[k].numbers, *lists[found->second].numbers)) {
            found->second = k;
        }
    }
    std::vector<SurveyList> counted;
    counted.reserve(latest.size());
    // A second pass, since the copy to keep is known only once all have been compared.
    for (std::size_t k = 0; k < lists.size(); ++k) {
        const std::size_t kept = latest.at(lists[k].numbers->info().id);
        if (kept == k) {
            counted.push_back(std::move(lists[k]));
        } else {
            reading.superseded.push_back({lists[k].path, lists[k].name, lists[kept].name});
        }
    }
    lists.clear();

    result.survey = std::make_shared<const SurveyCases>(std::move(counted), control.cancel);
    // The flag may also be set after the reading has ended, while the cases are being built.
    if (result.survey->cancelled()) result.cancelled = true;
    result.lists = result.survey->listFigures();
    // Starts from no counts, so a survey without lists still has a named total.
    result.total = summaryOfCounts("Итого", {});
    for (const Summary& list : result.lists) result.total.add(list);
    return result;
}

}  // namespace report
