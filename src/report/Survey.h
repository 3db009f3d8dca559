#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Cases.h"
#include "Outcomes.h"
#include "SurveyList.h"
#include "phonelist/ListId.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// A copy of a list's rows and attempts, without the table's notifications, that lives on
/// after the window that holds the list, whatever that window does meanwhile.
std::shared_ptr<const phonelist::PhoneTable> snapshotOf(const phonelist::PhoneTable& table);

/// Which list an open window holds: the id its document has, and its parent.
struct OpenListIdentity {
    phonelist::ListId id = phonelist::ListId::random();
    std::optional<phonelist::ListId> parent;
};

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
    /// file where the survey holds that file, as the list identity names, saved now (its
    /// window holds its latest state); elsewhere it counts only with countEveryOpenList().
    void addOpenList(std::string path, const phonelist::PhoneTable& table,
                     OpenListIdentity identity = {});
    /// A list open in a window that has never been saved, under the window's caption; it
    /// counts only with countEveryOpenList().
    void addUnsavedList(std::string caption, const phonelist::PhoneTable& table,
                        OpenListIdentity identity = {});
    /// Makes every open list count: those that stand in for no file of the survey come after
    /// its files, in the order they were added.
    void countEveryOpenList() { m_everyOpenList = true; }

    /// The folders and files, as added.
    const std::vector<std::string>& paths() const { return m_paths; }

    /// A list open in a window: its file (empty when it has none), the name it is shown
    /// under, the copy of its table and its identity.
    struct OpenList {
        std::string path;
        std::string name;
        std::shared_ptr<const phonelist::PhoneTable> table;
        OpenListIdentity identity;
    };
    /// The open lists, as added.
    const std::vector<OpenList>& openLists() const { return m_open; }
    bool everyOpenListCounts() const { return m_everyOpenList; }

private:
    std::vector<std::string> m_paths;
    std::vector<OpenList> m_open;
    bool m_everyOpenList = false;
};

/// A list that could not be read.
struct ReadFailure {
    std::string path;     ///< the file system's bytes
    std::string message;  ///< for the user, naming the file
};

/// A file of a list that another file of the same list (the same id) stands for: a copy
/// saved earlier, counted once through the other.
struct SupersededList {
    std::string path;      ///< the file system's bytes
    std::string name;      ///< as people read it
    std::string keptName;  ///< the file that counts instead, as people read it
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
    std::vector<ReadFailure> failures;       ///< the files that could not be read; the others count
    std::vector<std::string> emptyFolders;   ///< the folders given that hold no tel list
    std::vector<SupersededList> superseded;  ///< copies of a list counted through another file
    bool cancelled = false;  ///< stopped by the cancel flag; the lists so far were handed over
};

/// Whether the file at path is one of the survey's files (the same file, by device and
/// inode, however it is named): something an export must never replace.
bool isFileOfSurvey(const SurveySource& source, const std::string& path);

/// Reads the survey's lists one after another on the calling thread and hands each to visit,
/// in order: a folder's lists sorted by the bytes of their names, files where they were given,
/// then (with countEveryOpenList) the open lists that stand in for none of them. Each file is
/// read once, however many times and under whatever names (links, another spelling of its
/// folder) the source names it; an open list stands in for its file, found by the file itself
/// rather than by its name. Two files of one list are both handed over.
SurveyReading readSurvey(const SurveySource& source,
                         const std::function<void(const SurveyList& list)>& visit,
                         const ReadControl& control = {});

/// The outcome of a survey: each list's own figures (by its slots) and their total, the
/// survey's cases, and what else the reading found.
struct FolderSummary : SurveyReading {
    /// One summary per list counted, by its slots, in the survey's order.
    std::vector<Summary> lists;
    /// Their sum, by slots: a number in two lists is two here.
    Summary total;
    /// The cases of the lists counted, which holds those lists (for an export of what was
    /// counted). Never null.
    std::shared_ptr<const SurveyCases> survey;
};

/// Reads the survey and sums it up. Of two files with one list id the one saved later counts
/// (at the same saved-at, the one modified later, then the later in the survey's order); the
/// other is told in superseded and counts nowhere.
FolderSummary summarizeSurvey(const SurveySource& source, const ReadControl& control = {});

}  // namespace report
