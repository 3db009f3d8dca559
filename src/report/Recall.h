#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CallBack.h"
#include "Cases.h"
#include "phonelist/Appointment.h"
#include "phonelist/Clock.h"

namespace phonelist {
class RandomSource;
}

namespace report {

// Which cases a survey calls again, and when (docs/outcomes.md, "Re-calls"). A case that
// did not answer waits a delay after its last attempt, gets a bounded number of attempts,
// and is tried again in a calling occasion it has not been tried in yet; a case with an
// appointment is called at the agreed time.

/// Part of a week during which calls are made, in the local time of the caller: some days of
/// the week, from one time of day to a later one.
struct CallingOccasion {
    /// A bit per day of the week, Monday lowest; all seven for every day.
    std::uint8_t days = 0x7F;
    std::int32_t fromMinute = 0;      ///< minutes after local midnight, included
    std::int32_t toMinute = 24 * 60;  ///< excluded; at most 24 * 60

    /// Whether a local time (milliseconds since 1970-01-01 00:00 of the local calendar)
    /// falls within it.
    bool holds(std::int64_t localMilliseconds) const;
    bool operator==(const CallingOccasion&) const = default;
};

/// The rules as the settings write them, before they are understood; what is not written
/// keeps the rules' default.
struct RecallText {
    /// Minutes to wait after an attempt with the code, by code; kNotMinutes for a value that
    /// is no number.
    std::vector<std::pair<std::int32_t, std::int32_t>> delays;
    std::optional<std::int32_t> maxAttempts;
    std::string occasions;  ///< empty when not written
    std::string hours;      ///< empty when not written
    std::optional<std::int32_t> reservationMinutes;

    static constexpr std::int32_t kNotMinutes = std::numeric_limits<std::int32_t>::min();
};

/// The re-call rules of a survey.
struct RecallRules {
    /// Milliseconds to wait after an attempt with the code; a code not named waits none.
    std::map<std::int32_t, std::int64_t> delays{{kCallBackCode, 120 * 60'000}};
    /// The most attempts a case gets; at least 1.
    std::int32_t maxAttempts = 6;
    /// At most 32; none means the whole of the calling hours are one occasion.
    std::vector<CallingOccasion> occasions;
    /// When calls are allowed at all, every day.
    CallingOccasion hours{0x7F, 9 * 60, 21 * 60};
    /// How long a number re-called by a team interviewer stays reserved for them.
    std::int32_t reservationMinutes = 60;

    /// The defaults: code 3 after two hours, six attempts, weekdays 09–17 and 17–21,
    /// weekends 10–18, calls 09–21.
    static RecallRules defaults();
    /// The rules text writes; each value that cannot be understood is left at its default,
    /// and a Russian line saying so is added to problems.
    static RecallRules of(const RecallText& text, std::vector<std::string>* problems = nullptr);

    /// The delay after an attempt with the code.
    std::int64_t delayOf(std::int32_t code) const;
    /// The occasion (index into occasions) a local time falls in; none outside them all.
    std::optional<int> occasionOf(std::int64_t localMilliseconds) const;
    /// Whether a moment lies within the calling hours, in its own local time.
    bool inHours(const phonelist::Moment& moment) const;
    /// The first moment at or after from, in from's offset, that lies within the calling
    /// hours and an occasion; none when there is none within a week.
    std::optional<std::int64_t> nextOpen(const phonelist::Moment& from) const;
    /// How many occasions there are (one when none are set).
    int occasionCount() const;
};

/// The occasions a text such as "Mon-Fri 09:00-17:00; Sat-Sun 10:00-18:00" names (days in
/// English or Russian short names, a range or a comma list; no days is every day); none,
/// with problem saying why, when it cannot be understood.
std::optional<std::vector<CallingOccasion>> parseOccasions(std::string_view text,
                                                           std::string& problem);
/// A time of day range "09:00-21:00"; none, with problem saying why, when it is not one.
std::optional<CallingOccasion> parseHours(std::string_view text, std::string& problem);
/// The local time of day as "21:00".
std::string minuteText(std::int32_t minute);

/// One case chosen to be called again, with what its new list carries.
struct DueCase {
    std::string number;
    /// The note of its latest slot with a note, which tells the caller what was agreed.
    std::string note;
    /// Its appointment, when it is called for one.
    std::optional<phonelist::Appointment> appointment;
    std::uint32_t attempts = 0;
    std::optional<AttemptTime> last;  ///< its latest attempt
};

/// The cases due now, in the order they are to be called.
struct DueChoice {
    std::vector<DueCase> cases;
    /// How many were due in all, the limit aside.
    std::size_t due = 0;
    /// Cases that would be due but must never be called (a do-not-call list's).
    std::size_t neverCall = 0;
    /// When nothing is due: the first moment (UTC milliseconds) a case will be, for this
    /// interviewer; none when no case ever will be.
    std::optional<std::int64_t> nextDue;
};

/// The survey's cases to call again now, for interviewer: at most limit of them, those due
/// for an appointment first, then those not tried in the present occasion, then the fewest
/// attempts, then the longest waiting, and among equals in an order random draws. A case is
/// due when its final disposition is still open (UH), it is not one neverCall names, and
/// either it has an appointment (due from its time for its interviewer, from 30 minutes
/// later for anyone unless only its interviewer may keep it; kept by an attempt at about its
/// time or later), or it has no open appointment, attempts left, its last attempt is older
/// than its code's delay, and now lies within the calling hours and an occasion.
DueChoice dueCases(const SurveyCases& survey, const RecallRules& rules, phonelist::Moment now,
                   std::string_view interviewer, std::size_t limit, phonelist::RandomSource& random,
                   const NeverCall& neverCall = {});

/// What the re-call rules made final.
struct RecallFigures {
    /// Cases that had all their attempts without a result: final UH.
    std::int64_t exhausted = 0;
    /// Of those, the ones tried in every calling occasion.
    std::int64_t everyOccasion = 0;
    /// Cases with an appointment and no final result: known to be eligible.
    std::int64_t appointed = 0;
};

RecallFigures recallFigures(const SurveyCases& survey, const RecallRules& rules);

}  // namespace report
