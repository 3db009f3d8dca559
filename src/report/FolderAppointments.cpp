/*
 * Gathers the appointments and latest attempts of the tel lists in a folder and counts which
 * appointments are due. scanFolderAppointments stamps each file, reuses what the scan before found
 * when the stamp is the same, and reads the rest through readList and appointmentsOf. Because an
 * attempt in one file can keep an appointment of another, a second pass rereads files whose
 * attempts were gathered before a number was known to be appointed. countAppointments then merges
 * the lists it is given, in their order, into one count for an interviewer.
 */
#include "FolderAppointments.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/Error.h"
#include "files/TelDirectory.h"
#include "io/Paths.h"
#include "phonelist/NumberSlots.h"

namespace report {

namespace {

/// The latest attempts of the slots at numbers of asked or of appointments.
class LatestAttempts {
public:
    // Keeps references to both arguments, so they must outlive this object and the appointments
    // must be filled in before the first see.
    LatestAttempts(const NumberSet& asked, const phonelist::Appointments& appointments)
        : m_asked(asked), m_appointments(appointments) {}

    // Slots without an attempt, and numbers neither asked about nor appointed here, are passed
    // over, which keeps the map small. A number in several slots keeps its greatest time: attempts
    // at 500, 900 and 700 leave 900.
    void see(const phonelist::NumberSlot& slot) {
        if (slot.attempt == nullptr) return;
        if (!m_asked.contains(slot.number) && !m_appointments.contains(slot.number)) return;
        const std::int64_t at = slot.attempt->utcMilliseconds;
        const auto found = m_latest.find(slot.number);
        if (found == m_latest.end()) {
            m_latest.emplace(std::string(slot.number), at);
        } else if (at > found->second) {
            found->second = at;
        }
    }
    // Moves the map out, so call it once, after the last slot has been seen.
    std::map<std::string, std::int64_t, std::less<>> take() { return std::move(m_latest); }

private:
    const NumberSet& m_asked;
    const phonelist::Appointments& m_appointments;
    std::map<std::string, std::int64_t, std::less<>> m_latest;
};

// Null for a path that cannot be examined or is not a regular file. stat follows symbolic links,
// so a link and its target get the same device and inode, which is what lets isOpen match a file
// under another name.
std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
}

/// Reads the list's appointments and its attempts at asked; null when it cannot be read.
std::shared_ptr<const ListAppointments> readList(const std::string& path, const NumberSet& asked) {
    // Just base::Error and what derives from it becomes null; other exceptions leave the scan.
    try {
        const files::TelNumbers numbers = files::readTelNumbers(path);
        return std::make_shared<const ListAppointments>(appointmentsOf(numbers, asked));
    } catch (const base::Error&) {
        // A damaged or vanished list tells nothing; the results window and the re-call say why.
        return nullptr;
    }
}

/// Whether the list's attempts were gathered for every number of asked; when they were, the
/// list is marked as asked about them, so that the next scan of the same numbers sees it at
/// once.
bool covers(FolderAppointments::List& list, const std::shared_ptr<const NumberSet>& asked) {
    // An unreadable list counts as covered, or it would be read again in vain. Comparing the
    // pointers is the quick way out when the set is the very one used last time.
    if (list.found == nullptr || list.asked == asked) return true;
    for (const std::string& number : *asked) {
        // The list's own appointments need no asking: appointmentsOf gathers attempts at them in
        // any case.
        if (!list.asked->contains(number) && !list.found->appointments.contains(number)) {
            return false;
        }
    }
    list.asked = asked;
    return true;
}

}  // namespace

ListAppointments appointmentsOf(const phonelist::PhoneTable& table, const NumberSet& asked) {
    ListAppointments result;
    result.appointments = table.appointments();
    LatestAttempts latest(asked, result.appointments);
    // With nothing asked and nothing appointed no slot could be kept, so the walk over the numbers
    // is skipped.
    if (!asked.empty() || !result.appointments.empty()) {
        phonelist::forEachNumber(
            table, [&latest](const phonelist::NumberSlot& slot) { latest.see(slot); });
    }
    result.latestAttempts = latest.take();
    return result;
}

ListAppointments appointmentsOf(const files::TelNumbers& list, const NumberSet& asked) {
    ListAppointments result;
    result.appointments = list.appointments();
    LatestAttempts latest(asked, result.appointments);
    if (!asked.empty() || !result.appointments.empty()) {
        list.forEachNumber([&latest](const phonelist::NumberSlot& slot) { latest.see(slot); });
    }
    result.latestAttempts = latest.take();
    return result;
}

AppointmentCount countAppointments(const std::vector<const ListAppointments*>& lists,
                                   std::int64_t nowUtc, std::string_view interviewer) {
    // The keys and pointers refer into the lists, which must stay unchanged until the count is
    // done.
    std::map<std::string_view, const phonelist::Appointment*> holding;
    for (const ListAppointments* list : lists) {
        for (const auto& [number, appointment] : list->appointments) {
            const auto [found, added] = holding.try_emplace(number, &appointment);
            // The >= lets the later list win a tie: with madeAt 100 in both the first and the
            // second list, the second one's appointment holds. The order of lists therefore
            // matters.
            if (!added && appointment.madeAt >= found->second->madeAt) found->second = &appointment;
        }
    }
    // Each appointed number's latest attempt in any list, gathered once rather than looked
    // for in every list per number.
    std::map<std::string_view, std::int64_t> latest;
    for (const ListAppointments* list : lists) {
        for (const auto& [number, at] : list->latestAttempts) {
            // A list may also carry attempts at numbers it was merely asked about, which have no
            // appointment in these lists.
            if (!holding.contains(number)) continue;
            const auto [found, added] = latest.try_emplace(number, at);
            if (!added && at > found->second) found->second = at;
        }
    }
    AppointmentCount count;
    for (const auto& [number, appointment] : holding) {
        const auto tried = latest.find(number);
        // Just the appointment that holds is tested. Once it is kept the number drops out, and an
        // older appointment in another list does not come back.
        if (tried != latest.end() && phonelist::keeps(tried->second, *appointment)) continue;
        const std::optional<std::int64_t> from = phonelist::dueFrom(*appointment, interviewer);
        if (!from) continue;
        // An appointment whose time equals nowUtc is already due. With now at 1000, times of 1000,
        // 1500 and 1200 give one due and 1200 as the nearest.
        if (*from <= nowUtc) {
            ++count.due;
        } else if (!count.nearest || *from < *count.nearest) {
            count.nearest = *from;
        }
    }
    return count;
}

bool FolderAppointments::isOpen(const List& list, const std::vector<std::string>& openPaths) const {
    for (const std::string& path : openPaths) {
        if (path == list.path) return true;
        // A path that had no regular file at the time of the scan is missing from openFiles and
        // can match by its text alone.
        const auto found = openFiles.find(path);
        if (found != openFiles.end() &&
            found->second == std::pair(list.stamp.device, list.stamp.inode)) {
            return true;
        }
    }
    return false;
}

FolderAppointments scanFolderAppointments(const std::string& folder,
                                          const FolderAppointments& before,
                                          const NumberSet& openAsked,
                                          const std::vector<std::string>& openPaths) {
    FolderAppointments scan;
    scan.folder = folder;
    for (const std::string& path : openPaths) {
        if (const std::optional<FileStamp> stamp = stampOf(path)) {
            scan.openFiles.emplace(path, std::pair(stamp->device, stamp->inode));
        }
    }
    if (folder.empty()) {
        scan.asked = std::make_shared<const NumberSet>(openAsked);
        return scan;
    }
    const bool sameFolder = before.folder == folder;
    std::map<std::string_view, const FolderAppointments::List*> known;
    if (sameFolder) {
        for (const FolderAppointments::List& list : before.lists) known.emplace(list.path, &list);
    }
    // A file read now gathers the attempts at every number appointed so far, so that it
    // seldom has to be read a second time below.
    auto firstAsked = std::make_shared<NumberSet>(openAsked);
    if (sameFolder && before.asked) firstAsked->insert(before.asked->begin(), before.asked->end());
    const std::shared_ptr<const NumberSet> readAsked = std::move(firstAsked);

    std::vector<std::string> names = files::telFilesIn(folder);
    // countAppointments settles ties by the order of the lists, so sorting by name gives the same
    // answer from scan to scan.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        FolderAppointments::List list;
        list.path = io::pathInFolder(folder, name);
        const std::optional<FileStamp> stamp = stampOf(list.path);
        if (!stamp) continue;
        // The stamp is taken before the file is read. If the file changes in between, the old
        // stamp will differ at the next scan and the file is read again; the other order could
        // hide the change.
        list.stamp = *stamp;
        const auto found = known.find(list.path);
        if (found != known.end() && found->second->stamp == list.stamp) {
            list.asked = found->second->asked;
            // Results are shared with the scan before, not copied. A null found is carried over
            // too, so a damaged file is not tried again while its stamp stays the same.
            list.found = found->second->found;
        } else {
            list.asked = readAsked;
            list.found = readList(list.path, *readAsked);
            ++scan.filesRead;
        }
        scan.lists.push_back(std::move(list));
    }

    // Built afresh rather than from readAsked, so numbers whose appointments are gone drop out.
    auto asked = std::make_shared<NumberSet>(openAsked);
    for (const FolderAppointments::List& list : scan.lists) {
        if (list.found == nullptr) continue;
        for (const auto& [number, appointment] : list.found->appointments) asked->insert(number);
    }
    // The same numbers as before keep their set, which the lists asked about them point to.
    if (sameFolder && before.asked && *before.asked == *asked) {
        scan.asked = before.asked;
    } else {
        scan.asked = asked;
    }
    // A number appointed since a file was read may have been tried in it.
    for (FolderAppointments::List& list : scan.lists) {
        // On a first scan of files a and b, where just b has an appointment, for number 101, a was
        // read without being asked about 101 and is read again, while b covers it by its own
        // appointment: filesRead ends at 3.
        if (covers(list, scan.asked)) continue;
        if (const std::optional<FileStamp> stamp = stampOf(list.path)) list.stamp = *stamp;
        list.asked = scan.asked;
        list.found = readList(list.path, *asked);
        ++scan.filesRead;
    }
    return scan;
}

}  // namespace report
