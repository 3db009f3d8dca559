#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "files/TelNumbers.h"
#include "phonelist/Appointment.h"
#include "phonelist/PhoneTable.h"

namespace report {

/// Numbers, as the lists write them.
using NumberSet = std::set<std::string, std::less<>>;

/// What a list tells of the appointments of a survey: the appointment it keeps for each
/// number, and its latest attempt at each number it was asked about and each it keeps an
/// appointment for. An attempt in any list of the survey keeps an appointment of another.
struct ListAppointments {
    phonelist::Appointments appointments;
    /// UTC milliseconds, by number; a number the list never tried has none.
    std::map<std::string, std::int64_t, std::less<>> latestAttempts;
};

/// The appointments of a table as it stands, and its latest attempts at the numbers of asked
/// and of its own appointments.
ListAppointments appointmentsOf(const phonelist::PhoneTable& table, const NumberSet& asked);
/// The same for a list read from its file.
ListAppointments appointmentsOf(const files::TelNumbers& list, const NumberSet& asked);

/// How the appointments of a survey stand for one interviewer.
struct AppointmentCount {
    /// Those due now: their time has come (for someone else's, half an hour later) and no
    /// attempt has kept them.
    int due = 0;
    /// When the nearest one not yet due will be, UTC milliseconds.
    std::optional<std::int64_t> nearest;
};

/// Counts the appointments of the lists together, as a re-call of the survey sees them: of a
/// number's appointments in several lists the one made last holds (at the same time, the one
/// of the later list), and an attempt at the number in any of the lists keeps it.
AppointmentCount countAppointments(const std::vector<const ListAppointments*>& lists,
                                   std::int64_t nowUtc, std::string_view interviewer);

/// What makes a list file the one read before: the same file, of the same size and
/// modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

/// The appointments of the lists of a folder as a scan left them, kept to the next scan so
/// that it reads again only what changed. A plain value: its parts are shared, never
/// changed, and it may be handed between threads.
struct FolderAppointments {
    struct List {
        std::string path;  ///< the folder's path and the file's name, the file system's bytes
        FileStamp stamp;
        /// The numbers whose attempts found holds (its own appointments' besides).
        std::shared_ptr<const NumberSet> asked;
        /// Null for a file that could not be read: it tells nothing until it changes.
        std::shared_ptr<const ListAppointments> found;
    };
    std::string folder;
    std::vector<List> lists;
    /// Every number with an appointment in the folder or in the open lists named to the scan.
    std::shared_ptr<const NumberSet> asked;
    /// The file each of the paths named open stands for, where there is one.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> openFiles;
    /// How many files the scan read: the others were kept from the scan before.
    int filesRead = 0;

    /// Whether the list is the file of one of openPaths (by its path, or the same file
    /// under another name as the scan found it): its window holds what counts.
    bool isOpen(const List& list, const std::vector<std::string>& openPaths) const;
};

/// Looks at every tel list of folder (blocking, for a worker thread) and reads again only a
/// file that is new, whose size, modification time or identity differs from before's (when
/// before is of the same folder), or whose attempts before holds lack a number now
/// appointed. openAsked: the numbers appointed in lists open in windows, whose attempts in
/// the folder's files count too; openPaths: the files of those lists, as their windows name
/// them. A file that cannot be read is left out of the count, never a failure of the scan.
FolderAppointments scanFolderAppointments(const std::string& folder,
                                          const FolderAppointments& before,
                                          const NumberSet& openAsked,
                                          const std::vector<std::string>& openPaths);

}  // namespace report
