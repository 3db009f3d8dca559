#pragma once

#include <cstdint>

namespace phonelist {

/// A moment as the user lived it: the UTC time and the local time's offset from UTC then.
struct Moment {
    /// Milliseconds since 1970-01-01 00:00 UTC.
    std::int64_t utcMilliseconds = 0;
    /// Minutes east of Greenwich.
    std::int16_t offsetMinutes = 0;
};

/// Where the generator and the attempts read the time; tests substitute fixed values.
class Clock {
public:
    virtual ~Clock() = default;
    /// Local date and time as days since 30 December 1899, the time of day as the fraction.
    virtual double localDayNumber() const;
    /// ((hour * 60 + minute) * 60 + second) * 1000 + millisecond of the current UTC time.
    virtual std::uint32_t utcMillisecondsOfDay() const;
    /// Now, with the local offset from UTC of now.
    virtual Moment now() const;
};

const Clock& systemClock();

}  // namespace phonelist
