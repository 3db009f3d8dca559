/*
 * Brings an appointment into the ranges a list keeps, or tests that it is there already; both hand
 * time, offset and name to the attempt's checks and bound only madeAt here.
 */
#include "Appointment.h"

#include <algorithm>

#include "Attempt.h"

namespace phonelist {

Appointment fitted(Appointment appointment) {
    // The interviewer's name and the offset follow the attempt's rule.
    const Attempt as = fitted(Attempt{appointment.utcMilliseconds, appointment.offsetMinutes,
                                      std::move(appointment.interviewer)});
    appointment.utcMilliseconds = as.utcMilliseconds;
    appointment.offsetMinutes = as.offsetMinutes;
    // The name was moved out above, so without this it would be lost.
    appointment.interviewer = as.interviewer;
    // A madeAt of -5 becomes 0.
    appointment.madeAt = std::clamp<std::int64_t>(appointment.madeAt, 0, kLatestUtcMilliseconds);
    return appointment;
}

bool fits(const Appointment& appointment) {
    return fits(AttemptView{appointment.utcMilliseconds, appointment.offsetMinutes,
                            appointment.interviewer}) &&
           appointment.madeAt >= 0 && appointment.madeAt <= kLatestUtcMilliseconds;
}

}  // namespace phonelist
