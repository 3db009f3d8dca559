#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Fields.h"

namespace phonelist {

/// An attempt seen where it is kept; the name points into its holder.
struct AttemptView {
    std::int64_t utcMilliseconds = 0;
    std::int16_t offsetMinutes = 0;
    std::string_view interviewer;
};

/// When a slot's code was set and by whom: one attempt of the slot's number. The slot's code
/// and note are the rest of it.
struct Attempt {
    /// Milliseconds since 1970-01-01 00:00 UTC.
    std::int64_t utcMilliseconds = 0;
    /// The local time's offset from UTC at that moment, in minutes east of Greenwich.
    std::int16_t offsetMinutes = 0;
    /// The interviewer's name; empty when it is not known.
    std::string interviewer;

    bool operator==(const Attempt&) const = default;
    /// Seen in place, as a string is seen through a string_view.
    operator AttemptView() const { return {utcMilliseconds, offsetMinutes, interviewer}; }
};

/// The longest interviewer's name a list keeps, in characters.
inline constexpr std::size_t kMaxInterviewerCharacters = 64;
/// The farthest a local time is from UTC, in minutes either way.
inline constexpr std::int16_t kMaxOffsetMinutes = 18 * 60;
/// The last millisecond of the year 9999: the latest time a list keeps, so that an offset
/// added to any kept time stays far inside 64 bits and every time can be shown as a date.
inline constexpr std::int64_t kLatestUtcMilliseconds = 253'402'300'799'999;

/// The attempts of one row, by slot (index 0 is slot 1).
using RowAttempts = std::array<std::optional<Attempt>, kSlotCount>;

/// The same by slot.
using RowAttemptViews = std::array<std::optional<AttemptView>, kSlotCount>;

/// The attempt as a list keeps it: the name valid UTF-8 (U+FFFD for each byte that begins no
/// character) of at most kMaxInterviewerCharacters, the time and offset within their ranges.
Attempt fitted(Attempt attempt);

/// Whether a list keeps the attempt as it is; a file holds no other.
bool fits(const Attempt& attempt);
bool fits(const AttemptView& attempt);

}  // namespace phonelist
