#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TeamServer.h"

namespace team {

/// One piece of work the server has not confirmed yet.
struct JournalEntry {
    enum class Kind {
        BlacklistLine,  ///< line
        Reservation,    ///< a list drawn without the server: survey, interviewer, list, station,
                        ///< numbers
        Results,        ///< an upload: survey, interviewer, list, name, savedAt, rows
        Release,        ///< a list given up: survey, list
        DoNotCall,      ///< line: a number for the firm's do-not-call list
        RecallRelease,  ///< re-calls given up: survey, numbers
    };
    std::uint64_t sequence = 0;
    Kind kind = Kind::BlacklistLine;
    std::string line;
    std::string survey;
    std::string interviewer;
    /// The list's id; for results of a journal of before, which knew a list by its name, empty.
    std::string list;
    std::int32_t station = 0;
    std::vector<std::string> numbers;
    /// For results: the file's name as the window shows it, when it was saved, its slots.
    std::string name;
    std::optional<std::int64_t> savedAt;
    std::vector<ResultRow> rows;
    bool operator==(const JournalEntry&) const = default;
};

/// Something the user should hear of although the work went on. It stays until the user
/// has seen it, across restarts.
struct TeamNotice {
    enum class Kind {
        Overlap,     ///< numbers of a list drawn without the server that others held: list is
                     ///< the list's id, numbers those numbers
        SetAside,    ///< an entry the server refused for good, kept in the refused file
        Journal,     ///< a damaged journal set aside
        NotCounted,  ///< numbers of an upload not issued to this login: list is the list's
                     ///< id (its file's name in the notices of before), numbers those numbers
        NeverCall,   ///< numbers of a list drawn without the server that the firm's
                     ///< do-not-call list holds: list is the list's id, numbers those numbers
    };
    std::uint64_t id = 0;
    Kind kind = Kind::SetAside;
    std::string text;  ///< for the user
    std::string list;
    std::vector<std::string> numbers;
    bool operator==(const TeamNotice&) const = default;
};

/// The work waiting for the server, the notices not yet seen and where the blacklist was last
/// read, kept in a file that every change replaces atomically and that carries a checksum.
/// Entries leave it only once the server has committed them or refused them for good (those
/// go to the refused file beside it, with the server's reason), so a crash at any point loses
/// nothing; as the statements they stand for are idempotent, sending one twice does no harm.
/// Every change reads the file afresh under a lock, so that two copies of the program sharing
/// it lose nothing of each other's.
class Journal {
public:
    /// Reads the file at path when there is one; throws Error (Problem::Journal) when it
    /// cannot be read or its checksum does not match.
    explicit Journal(std::string path);
    /// The journal that a file at path holding text would be read as, without the file;
    /// throws Error (Problem::Journal) as reading the file would.
    static Journal fromText(std::string path, std::string_view text);

    const std::string& path() const { return m_path; }
    /// Where refused entries go: the journal's path with ".refused".
    std::string refusedPath() const { return m_path + ".refused"; }
    const std::vector<JournalEntry>& entries() const { return m_entries; }
    const std::vector<TeamNotice>& notices() const { return m_notices; }
    const BlacklistPosition& blacklistPosition() const { return m_blacklist; }
    /// Where this machine stands in the firm's do-not-call list (0 before its first look).
    std::int64_t doNotCallPosition() const { return m_doNotCall; }

    /// Reads the file again, for what another copy of the program changed; throws Error.
    void reload();
    /// Adds the entry (its sequence is given here) and saves; returns the sequence. A new
    /// upload of a list (by its id in its survey) replaces one still waiting. Throws Error.
    std::uint64_t add(JournalEntry entry);
    /// Adds the entries in one save; returns their sequences.
    std::vector<std::uint64_t> add(std::vector<JournalEntry> entries);
    /// Removes the entry and saves; throws Error.
    void remove(std::uint64_t sequence);
    /// Removes the entries in one save; throws Error.
    void remove(const std::vector<std::uint64_t>& sequences);
    /// Moves the entry to the refused file with the reason, then removes it; throws Error.
    void setAside(std::uint64_t sequence, const std::string& reason);
    void setBlacklistPosition(const BlacklistPosition& position);
    void setDoNotCallPosition(std::int64_t position);
    /// Adds the notice (its id is given here) and saves; returns the id. A notice about the
    /// same list and of the same kind replaces one not yet seen.
    std::uint64_t addNotice(TeamNotice notice);
    /// Removes the notice once the user has seen it.
    void removeNotice(std::uint64_t id);

    /// The file's text for these contents.
    std::string serialized() const;

private:
    Journal() = default;
    void read();
    void parse(std::string_view text);
    /// Under the file's lock: reads the file afresh, applies change, saves. A failure leaves
    /// the contents as they were.
    template <typename Change>
    void modify(Change change);
    void save();

    std::string m_path;
    std::vector<JournalEntry> m_entries;
    std::vector<TeamNotice> m_notices;
    BlacklistPosition m_blacklist;
    std::int64_t m_doNotCall = 0;
    std::uint64_t m_next = 1;
};

/// Where the journal lives: beside the settings file, "Quorlen.team-journal".
std::string defaultJournalPath();

/// The line of the journal's file that stands for the entry (also the form of the refused
/// file).
std::string journalLine(const JournalEntry& entry);

}  // namespace team
