/*
 * Reads the system clock in the forms its callers need: a local day number with a fraction, the
 * UTC milliseconds of the day, and a UTC moment with its local offset. Each method takes its own
 * reading, so two calls can fall on either side of midnight.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace phonelist {

namespace {
// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDay = 25569.0;
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;
}  // namespace

double Clock::localDayNumber() const {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The local wall-clock time, counted as if it were UTC, gives the local day number.
    const std::int64_t localMs =
        (static_cast<std::int64_t>(seconds) + local.tm_gmtoff) * 1000 + ms % 1000;
    // Division truncates toward zero, so a negative remainder takes one more day off, which keeps
    // inDay from 0 to 86,399,999. A localMs of -1 gives day -1 and inDay 86,399,999, not day 0 and
    // -1.
    const std::int64_t days = localMs / kMillisecondsPerDay - (localMs % kMillisecondsPerDay < 0);
    const std::int64_t inDay = localMs - days * kMillisecondsPerDay;
    return kUnixEpochDay + static_cast<double>(days) +
           static_cast<double>(inDay) / static_cast<double>(kMillisecondsPerDay);
}

std::uint32_t Clock::utcMillisecondsOfDay() const {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms % kMillisecondsPerDay);
}

Moment Clock::now() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is in seconds: 10,800 becomes 180 minutes.
    return {static_cast<std::int64_t>(ms), static_cast<std::int16_t>(local.tm_gmtoff / 60)};
}

const Clock& systemClock() {
    static const Clock clock;
    return clock;
}

}  // namespace phonelist
