#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "phonelist/Attempt.h"
#include "phonelist/ListId.h"

namespace files {

/// The version this program writes; every earlier one is still read.
inline constexpr std::uint16_t kTelVersion = 3;

/// What a tel file tells of its list beside the rows.
struct TelListInfo {
    /// The file's format version. A writer is not told it: it always writes kTelVersion.
    std::uint16_t version = kTelVersion;
    /// The list's identity. A version 1 file stores none: its list's id is derived from the
    /// file's bytes (version1ListId), so that it stays the same list once saved again.
    phonelist::ListId id;
    /// The list this one was made from, such as the list a call-back list came from.
    std::optional<phonelist::ListId> parent;
    /// When the list was saved, in UTC milliseconds; a version 1 file's modification time.
    std::int64_t savedAt = 0;

    bool operator==(const TelListInfo&) const = default;
};

/// Where the parts of a tel file lie, once the file has been checked from end to end.
struct TelLayout {
    TelListInfo info;
    std::uint32_t rowCount = 0;
    std::size_t rowsAt = 0;  ///< the first byte of the first row
    std::uint32_t attemptCount = 0;
    std::size_t attemptsAt = 0;  ///< the first byte of the first attempt (version 2)
    std::uint32_t appointmentCount = 0;
    std::size_t appointmentsAt = 0;  ///< the first byte of the first appointment (version 3)
    /// The attempt of every coded slot of a version 1 file: at its modification time, by an
    /// interviewer nobody knows.
    phonelist::Attempt version1Attempt;
};

}  // namespace files
