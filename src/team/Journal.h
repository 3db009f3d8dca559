#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TeamServer.h"

namespace team {

/// One piece of work the server has not confirmed yet.
struct JournalEntry {
    enum class Kind {
        BlacklistLine,  ///< line
        Reservation,    ///< a list drawn without the server: survey, interviewer, list, station,
                        ///< numbers
        Results,        ///< an upload: survey, interviewer, list, rows
    };
    std::uint64_t sequence = 0;
    Kind kind = Kind::BlacklistLine;
    std::string line;
    std::string survey;
    std::string interviewer;
    std::string list;  ///< the list's id for a reservation, its name for results
    std::int32_t station = 0;
    std::vector<std::string> numbers;
    std::vector<ResultRow> rows;
    bool operator==(const JournalEntry&) const = default;
};

/// The work waiting for the server, and where the blacklist was last read, kept in a file
/// that every change replaces atomically and that carries a checksum. Entries leave it only
/// once the server has committed them, so a crash at any point loses nothing, and as the
/// statements they stand for are idempotent, sending one twice does no harm.
class Journal {
public:
    /// Reads the file at path when there is one; throws Error (Problem::Journal) when it
    /// cannot be read or its checksum does not match.
    explicit Journal(std::string path);

    const std::string& path() const { return m_path; }
    const std::vector<JournalEntry>& entries() const { return m_entries; }
    std::int64_t blacklistId() const { return m_blacklistId; }

    /// Adds the entry (its sequence is given here) and saves; returns the sequence. A new
    /// upload of a list replaces one still waiting. Throws Error.
    std::uint64_t add(JournalEntry entry);
    /// Removes the entry and saves; throws Error.
    void remove(std::uint64_t sequence);
    void setBlacklistId(std::int64_t id);

    /// The file's text for these contents.
    std::string serialized() const;

private:
    void save();

    std::string m_path;
    std::vector<JournalEntry> m_entries;
    std::int64_t m_blacklistId = 0;
    std::uint64_t m_next = 1;
};

/// Where the journal lives: beside the settings file, "Quorlen.team-journal".
std::string defaultJournalPath();

}  // namespace team
