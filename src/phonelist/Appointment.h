#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace phonelist {

/// A time agreed with someone at a number to call them again: when, and who should call.
struct Appointment {
    /// The agreed time, milliseconds since 1970-01-01 00:00 UTC.
    std::int64_t utcMilliseconds = 0;
    /// The local time's offset from UTC at that time, minutes east, as it was agreed.
    std::int16_t offsetMinutes = 0;
    /// Only the interviewer who made it may call; otherwise anyone once theirs has passed.
    bool onlyMine = false;
    /// The interviewer who made it; empty when not known.
    std::string interviewer;
    /// When it was made, in UTC milliseconds: of two appointments of one number, the one
    /// made later holds.
    std::int64_t madeAt = 0;

    bool operator==(const Appointment&) const = default;
};

/// How long after its time an appointment waits for its own interviewer before anyone may
/// keep it.
inline constexpr std::int64_t kAppointmentOwnMilliseconds = 30 * 60'000;
/// How early a call may come and still keep an appointment.
inline constexpr std::int64_t kAppointmentEarlyMilliseconds = 15 * 60'000;

/// The appointments of a list, by number: one number, one appointment, wherever in the list
/// the number stands.
using Appointments = std::map<std::string, Appointment, std::less<>>;

/// The appointment as a list keeps it: the name valid UTF-8 of at most
/// kMaxInterviewerCharacters, the times and offset within their ranges.
Appointment fitted(Appointment appointment);
/// Whether a list keeps the appointment as it is; a file holds no other.
bool fits(const Appointment& appointment);

/// Whether an attempt at attemptAt (UTC milliseconds) keeps the appointment: it came at its
/// time or after, or a little before.
inline bool keeps(std::int64_t attemptAt, const Appointment& appointment) {
    return attemptAt >= appointment.utcMilliseconds - kAppointmentEarlyMilliseconds;
}

/// From when the appointment is due for interviewer: its time for its own interviewer, half
/// an hour later for anyone else; none when only its own interviewer may keep it.
inline std::optional<std::int64_t> dueFrom(const Appointment& appointment,
                                           std::string_view interviewer) {
    if (appointment.interviewer == interviewer) return appointment.utcMilliseconds;
    if (appointment.onlyMine) return std::nullopt;
    return appointment.utcMilliseconds + kAppointmentOwnMilliseconds;
}

}  // namespace phonelist
