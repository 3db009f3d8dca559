#pragma once

#include <cstdint>

namespace phonelist {

/// Where the generator reads the time; tests substitute fixed values.
class Clock {
public:
    virtual ~Clock() = default;
    /// Local date and time as days since 30 December 1899, the time of day as the fraction.
    virtual double localDayNumber() const;
    /// ((hour * 60 + minute) * 60 + second) * 1000 + millisecond of the current UTC time.
    virtual std::uint32_t utcMillisecondsOfDay() const;
};

const Clock& systemClock();

}  // namespace phonelist
