#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Export.h"
#include "Outcomes.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// A copy of a list's rows, without the table's notifications, that lives on after the window
/// that holds the list, whatever that window does meanwhile.
std::shared_ptr<const phonelist::PhoneTable> snapshotOf(const phonelist::PhoneTable& table);

/// Where a survey's lists come from: folders, each standing for every tel list in it, and
/// list files, named as the file system's bytes; and the lists open in windows, which count
/// as their windows hold them, unsaved changes included. A plain value: made where the
/// windows are, read on any thread.
class SurveySource {
public:
    SurveySource() = default;
    /// The folders and files of paths, in their order.
    explicit SurveySource(std::vector<std::string> paths);

    /// Adds a folder or a list file; which it is, is found when the survey is read.
    void add(std::string path);
    /// The list open in a window for the file at path, as the window holds it now: copied
    /// here, so that nothing typed later reaches a reading under way. It stands in for its
    /// file only where the survey holds that file.
    void addOpenList(std::string path, const phonelist::PhoneTable& table);

    /// The folders and files, as added.
    const std::vector<std::string>& paths() const { return m_paths; }

    /// A list open in a window: its file and the copy of its table.
    struct OpenList {
        std::string path;
        std::shared_ptr<const phonelist::PhoneTable> table;
    };
    /// The open lists, as added.
    const std::vector<OpenList>& openLists() const { return m_open; }

private:
    std::vector<std::string> m_paths;
    std::vector<OpenList> m_open;
};

/// One list of a survey, as it was read.
struct SurveyList {
    std::string path;  ///< the file system's bytes: as given, or the folder's path and the name
    std::string name;  ///< its file name as people read it (UTF-8)
    /// The list's table; shared, so that whoever needs it later (an export) keeps it without
    /// a copy.
    std::shared_ptr<const phonelist::PhoneTable> table;
    bool open = false;  ///< counted as its window holds it
};

/// A list that could not be read.
struct ReadFailure {
    std::string path;     ///< the file system's bytes
    std::string message;  ///< for the user, naming the file
};

/// How a reading reports its progress and learns that it is no longer wanted.
struct ReadControl {
    /// Called before each list with how many are done and how many there are, and once more
    /// at the end (done == total) unless cancelled; on the reading thread.
    std::function<void(int done, int total)> progress;
    /// Checked before each list; once set, the rest are left out.
    const std::atomic<bool>* cancel = nullptr;
};

/// What a reading found besides the lists.
struct SurveyReading {
    std::vector<ReadFailure> failures;      ///< the files that could not be read; the others count
    std::vector<std::string> emptyFolders;  ///< the folders given that hold no tel list
    bool cancelled = false;  ///< stopped by the cancel flag; the lists so far were handed over
};

/// Reads the survey's lists one after another on the calling thread and hands each to visit,
/// in order: a folder's lists sorted by the bytes of their names, files where they were given.
/// Each file is read once, however many times and under whatever names (links, another
/// spelling of its folder) the source names it; an open list stands in for its file, found by
/// the file itself rather than by its name.
SurveyReading readSurvey(const SurveySource& source,
                         const std::function<void(const SurveyList& list)>& visit,
                         const ReadControl& control = {});

/// The outcome of a survey's lists: one summary per list read, their total, and what else
/// the reading found.
struct FolderSummary : SurveyReading {
    std::vector<Summary> lists;
    Summary total;
};

/// Reads the survey and sums it up. With kept, every list read is also put there, in the
/// same order as the summaries (for an export of what was counted).
FolderSummary summarizeSurvey(const SurveySource& source, const ReadControl& control = {},
                              std::vector<SurveyList>* kept = nullptr);

/// The lists as the exports take them; they point into lists, which must outlive them.
std::vector<NamedTable> namedTables(const std::vector<SurveyList>& lists);

}  // namespace report
