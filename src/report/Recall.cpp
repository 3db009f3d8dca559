/*
 * Decides which cases of a survey are to be called again now, in what order, and when the next one
 * will be if none is. Settings text is parsed into RecallRules, with the defaults standing in for
 * what cannot be used. gather then folds the slots of every list into one RecallState per case,
 * and both dueCases and recallFigures judge the cases from those states. Times are UTC
 * milliseconds; an offset in minutes is added before a weekday or an hour is looked at, and taken
 * off again for a result.
 */
#include "Recall.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "phonelist/RandomSource.h"

namespace report {

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kDay = 86'400'000;
// RecallState::occasions is a 32-bit mask with one bit per occasion, so a higher limit would need
// a wider mask and wider shifts.
constexpr std::size_t kMaxOccasions = 32;

// Rounds down where C++ division rounds towards zero, so that times before 1970 land on the right
// day: -1 divided by kDay gives 0 with a remainder of -1, which is corrected to day -1.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// 1970-01-01 was a Thursday; Monday is 0.
int weekdayOf(std::int64_t localDay) { return static_cast<int>(((localDay + 3) % 7 + 7) % 7); }

std::string_view trimmed(std::string_view text) {
    // The cast matters for UTF-8 text: std::isspace is undefined for the negative values a plain
    // char can hold.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Returns 0 for Monday to 6 for Sunday, the numbering of weekdayOf. English names match in any
// case; the byte-wise std::tolower cannot fold Cyrillic UTF-8, so the Russian ones match just in
// the two spellings listed.
std::optional<int> dayOf(std::string_view name) {
    static constexpr std::string_view kEnglish[] = {"mon", "tue", "wed", "thu",
                                                    "fri", "sat", "sun"};
    static constexpr std::string_view kRussian[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    static constexpr std::string_view kRussianUpper[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int k = 0; k < 7; ++k) {
        if (lower == kEnglish[k] || name == kRussian[k] || name == kRussianUpper[k]) return k;
    }
    return std::nullopt;
}

// Gives minutes since midnight for one or two hour digits, a colon and exactly two minute digits:
// "9:05" gives 545, "9:5" gives none. 24:00 is accepted as 1440 so that a range can run to the end
// of the day.
std::optional<std::int32_t> minuteOf(std::string_view text) {
    text = trimmed(text);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (k == colon) continue;
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
        int& part = k < colon ? hour : minute;
        part = part * 10 + (text[k] - '0');
    }
    if (minute > 59 || hour > 24 || (hour == 24 && minute != 0)) return std::nullopt;
    return hour * 60 + minute;
}

// Builds a mask with Monday as bit 0: "Mon-Wed,Sat" gives 1 + 2 + 4 + 32 = 39. One name that is
// not understood voids the whole text.
std::optional<std::uint8_t> daysOf(std::string_view text) {
    std::uint8_t days = 0;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t dash = item.find('-');
        const std::optional<int> first = dayOf(trimmed(item.substr(0, dash)));
        const std::optional<int> last =
            dash == std::string_view::npos ? first : dayOf(trimmed(item.substr(dash + 1)));
        if (!first || !last) return std::nullopt;
        // A range may run over the week's end: Sat-Mon.
        for (int day = *first;; day = (day + 1) % 7) {
            days = static_cast<std::uint8_t>(days | 1u << day);
            // Tested after the day is set, so both ends of a range count and a single day stops
            // after one step; Sat-Mon visits 5, 6 and 0.
            if (day == *last) break;
        }
    }
    return days;
}

}  // namespace

// The start minute belongs to the occasion and the end minute does not, so 17:00 (minute 1020)
// falls in 17:00-21:00 and not in 09:00-17:00. Adjoining occasions therefore never share a moment.
bool CallingOccasion::holds(std::int64_t localMilliseconds) const {
    const std::int64_t day = floorDivide(localMilliseconds, kDay);
    if ((days >> weekdayOf(day) & 1u) == 0) return false;
    const std::int64_t minute = (localMilliseconds - day * kDay) / kMinute;
    return minute >= fromMinute && minute < toMinute;
}

// The hour is cut to two digits so the text fits the buffer; 1440 is written as 24:00.
std::string minuteText(std::int32_t minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minute / 60 % 100),
                  static_cast<int>(minute % 60));
    return text;
}

// The start must lie before the end within one day, so a range over midnight such as 22:00-02:00
// is refused. A missing dash leaves both ends empty and leads to the same message. The result
// holds on all seven days (0x7F).
std::optional<CallingOccasion> parseHours(std::string_view text, std::string& problem) {
    const std::string_view whole = trimmed(text);
    const std::size_t dash = whole.find('-');
    std::optional<std::int32_t> from;
    std::optional<std::int32_t> to;
    if (dash != std::string_view::npos) {
        from = minuteOf(whole.substr(0, dash));
        to = minuteOf(whole.substr(dash + 1));
    }
    if (!from || !to || *from >= *to) {
        problem = "«" + std::string(whole) +
                  "» — не промежуток времени вида 09:00-21:00 (начало раньше конца)";
        return std::nullopt;
    }
    return CallingOccasion{0x7F, *from, *to};
}

// Reads items parted by semicolons, each with optional days before its time range. Empty items are
// skipped, so a trailing semicolon does no harm, but one bad item rejects the whole text. In
// "Mon-Fri 09:00-17:00" the last space parts the days, mask 31, from the range 540 to 1020.
std::optional<std::vector<CallingOccasion>> parseOccasions(std::string_view text,
                                                           std::string& problem) {
    std::vector<CallingOccasion> occasions;
    while (!trimmed(text).empty()) {
        const std::size_t semicolon = text.find(';');
        const std::string_view item = trimmed(text.substr(0, semicolon));
        text =
            semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
        if (item.empty()) continue;
        // The time range is the last word; the days, if any, come before it.
        const std::size_t space = item.find_last_of(" \t");
        const std::string_view range =
            space == std::string_view::npos ? item : item.substr(space + 1);
        std::optional<CallingOccasion> occasion = parseHours(range, problem);
        if (!occasion) {
            problem = "в «" + std::string(item) + "»: " + problem;
            return std::nullopt;
        }
        if (space != std::string_view::npos) {
            const std::optional<std::uint8_t> days = daysOf(item.substr(0, space));
            if (!days) {
                problem = "в «" + std::string(item) +
                          "» дни недели не поняты (пишутся как Mon-Fri, Sat,Sun или Пн-Пт)";
                return std::nullopt;
            }
            // Replaces the seven days parseHours has set; an item without days keeps them.
            occasion->days = *days;
        }
        if (occasions.size() == kMaxOccasions) {
            problem = "больше " + std::to_string(kMaxOccasions) + " промежутков";
            return std::nullopt;
        }
        occasions.push_back(*occasion);
    }
    return occasions;
}

// The result is dereferenced unchecked, so an edit to this text must still parse. The two weekday
// ranges meet at 17:00 without overlapping.
RecallRules RecallRules::defaults() {
    std::string ignored;
    RecallRules rules;
    rules.occasions =
        *parseOccasions("Mon-Fri 09:00-17:00; Mon-Fri 17:00-21:00; Sat-Sun 10:00-18:00", ignored);
    return rules;
}

// Starts from the defaults and overwrites a rule only with a usable value, so a bad setting costs
// one message and not the other settings. A null problems pointer drops the messages.
RecallRules RecallRules::of(const RecallText& text, std::vector<std::string>* problems) {
    RecallRules rules = defaults();
    auto tell = [problems](std::string line) {
        if (problems != nullptr) problems->push_back(std::move(line));
    };
    for (const auto& [code, minutes] : text.delays) {
        const std::string key = "[Recall] Delay" + std::to_string(code);
        // Checked before the sign, so that text which was no number gets its own message and not
        // one about a negative delay.
        if (minutes == RecallText::kNotMinutes) {
            tell(key + ": не число минут, задержка оставлена прежней.");
        } else if (minutes < 0) {
            tell(key + "=" + std::to_string(minutes) +
                 ": задержка не может быть отрицательной, оставлена прежней.");
        } else {
            rules.delays[code] = std::int64_t{minutes} * kMinute;
        }
    }
    if (text.maxAttempts && *text.maxAttempts >= 1) {
        rules.maxAttempts = *text.maxAttempts;
    } else if (text.maxAttempts) {
        tell("[Recall] MaxAttempts=" + std::to_string(*text.maxAttempts) +
             ": нужна хотя бы одна попытка, взято " + std::to_string(rules.maxAttempts) + ".");
    }
    std::string problem;
    // Blank text keeps the default occasions silently. Text of semicolons alone parses to an empty
    // list, which occasionOf then treats as one occasion covering all time.
    if (!trimmed(text.occasions).empty()) {
        if (auto occasions = parseOccasions(text.occasions, problem)) {
            rules.occasions = std::move(*occasions);
        } else {
            tell("[Recall] Occasions: " + problem + "; взяты промежутки по умолчанию.");
        }
    }
    if (!trimmed(text.hours).empty()) {
        if (auto hours = parseHours(text.hours, problem)) {
            rules.hours = *hours;
        } else {
            tell("[Recall] Hours: " + problem + "; взято 09:00-21:00.");
        }
    }
    if (text.reservationMinutes && *text.reservationMinutes >= 1) {
        rules.reservationMinutes = *text.reservationMinutes;
    } else if (text.reservationMinutes) {
        tell("[Recall] ReservationMinutes=" + std::to_string(*text.reservationMinutes) +
             ": нужна хотя бы минута, взято " + std::to_string(rules.reservationMinutes) + ".");
    }
    return rules;
}

// A code without a delay of its own gives 0: the case may be called again as soon as the hours and
// occasions allow.
std::int64_t RecallRules::delayOf(std::int32_t code) const {
    const auto found = delays.find(code);
    return found == delays.end() ? 0 : found->second;
}

// Where occasions overlap the first in the list wins, so one attempt marks one occasion. With no
// occasions set, every moment belongs to occasion 0, in step with the count of 1 from
// occasionCount.
std::optional<int> RecallRules::occasionOf(std::int64_t localMilliseconds) const {
    if (occasions.empty()) return 0;
    for (std::size_t k = 0; k < occasions.size(); ++k) {
        if (occasions[k].holds(localMilliseconds)) return static_cast<int>(k);
    }
    return std::nullopt;
}

int RecallRules::occasionCount() const {
    return occasions.empty() ? 1 : static_cast<int>(occasions.size());
}

bool RecallRules::inHours(const phonelist::Moment& moment) const {
    return hours.holds(moment.utcMilliseconds + std::int64_t{moment.offsetMinutes} * kMinute);
}

// Finds the first moment, from the given one on, that lies in both an occasion and the calling
// hours. With hours 09:00-21:00 daily and the default occasions, Friday 21:30 gives Saturday
// 10:00, while Friday 20:30 is open already and comes back unchanged. The offset given is used for
// all the days looked at.
std::optional<std::int64_t> RecallRules::nextOpen(const phonelist::Moment& from) const {
    const std::int64_t offset = std::int64_t{from.offsetMinutes} * kMinute;
    const std::int64_t local = from.utcMilliseconds + offset;
    const std::int64_t today = floorDivide(local, kDay);
    const std::vector<CallingOccasion> whole{CallingOccasion{}};
    const std::vector<CallingOccasion>& parts = occasions.empty() ? whole : occasions;
    std::optional<std::int64_t> best;
    // Eight days are looked at, since an occasion that has ended today may open next on the same
    // weekday a week later. Days run in order, so the first one with a match holds the earliest
    // moment.
    for (std::int64_t day = today; day <= today + 7 && !best; ++day) {
        const int weekday = weekdayOf(day);
        for (const CallingOccasion& part : parts) {
            if ((part.days >> weekday & 1u) == 0 || (hours.days >> weekday & 1u) == 0) continue;
            const std::int64_t start =
                day * kDay + std::max(part.fromMinute, hours.fromMinute) * kMinute;
            const std::int64_t end = day * kDay + std::min(part.toMinute, hours.toMinute) * kMinute;
            // Drops an occasion that lies outside the calling hours, which leaves start at or
            // after end, and one that is already over.
            if (start >= end || end <= local) continue;
            const std::int64_t at = std::max(start, local);
            if (!best || at < *best) best = at;
        }
    }
    if (!best) return std::nullopt;
    return *best - offset;
}

namespace {

constexpr std::uint32_t kNoList = std::numeric_limits<std::uint32_t>::max();

/// What the rules need of a case, gathered by one walk over the survey's lists.
struct RecallState {
    // Lowest possible time, so that the first attempt met always replaces it.
    std::int64_t lastAt = std::numeric_limits<std::int64_t>::min();
    std::int64_t noteAt = 0;
    // Points into data of the survey's lists, as noteList and notePlace refer to them, so a state
    // is of use only while those lists stay unchanged.
    const phonelist::Appointment* appointment = nullptr;  // the one made last
    std::uint32_t noteList = kNoList;
    std::uint32_t notePlace = 0;
    std::uint32_t occasions = 0;  // a bit for each occasion it was tried in
    std::int32_t lastCode = 0;
    std::int16_t lastOffset = 0;
    std::uint16_t attempts = 0;
};

// Ranks a note on a slot without a result code below a note that came with an attempt, whatever
// the order of the walk.
constexpr std::int64_t kNoteBeforeAttempts = std::numeric_limits<std::int64_t>::min();

// Each slot with a result code counts as one attempt, so a number coded in three lists has three.
// The states are indexed by case place, as survey.numberOf and finalCodeOfCase expect.
std::vector<RecallState> gather(const SurveyCases& survey, const RecallRules& rules) {
    std::vector<RecallState> states(survey.caseCount());
    const std::vector<SurveyList>& lists = survey.lists();
    for (std::size_t k = 0; k < lists.size(); ++k) {
        const files::TelNumbers& numbers = *lists[k].numbers;
        const auto list = static_cast<std::uint32_t>(k);
        numbers.forEachNumber([&](const phonelist::NumberSlot& slot) {
            const std::optional<std::uint32_t> found = survey.caseOf(slot.number);
            if (!found) return;
            RecallState& state = states[*found];
            if (slot.appointment != nullptr &&
                (state.appointment == nullptr ||
                 slot.appointment->madeAt >= state.appointment->madeAt)) {
                state.appointment = slot.appointment;
            }
            std::int64_t at = kNoteBeforeAttempts;
            if (slot.code) {
                // A coded slot without a recorded attempt takes the time its list was saved, with
                // offset 0, as the best time known.
                const std::int64_t time = slot.attempt != nullptr ? slot.attempt->utcMilliseconds
                                                                  : numbers.info().savedAt;
                const std::int16_t offset =
                    slot.attempt != nullptr ? slot.attempt->offsetMinutes : 0;
                at = time;
                // Stops at the type's maximum; wrapping to 0 would make a much-tried case look
                // untried.
                if (state.attempts < std::numeric_limits<std::uint16_t>::max()) ++state.attempts;
                // On equal times the slot met later wins, and its code, time and offset are taken
                // together, so that delayOf is asked about the code that belongs to lastAt.
                if (time >= state.lastAt) {
                    state.lastAt = time;
                    state.lastCode = *slot.code;
                    state.lastOffset = offset;
                }
                // Uses the attempt's own offset, so the occasion is judged by the local time
                // recorded with that attempt. An attempt outside all occasions still counts as an
                // attempt but sets no bit.
                if (const std::optional<int> occasion =
                        rules.occasionOf(time + std::int64_t{offset} * kMinute)) {
                    state.occasions |= 1u << *occasion;
                }
            }
            if (!slot.note.empty() && (state.noteList == kNoList || at >= state.noteAt)) {
                state.noteList = list;
                state.notePlace = numbers.placeOf(slot.note);
                state.noteAt = at;
            }
        });
    }
    return states;
}

// Only the class UH is called again; a case without a final code is not, nor is one whose code
// falls in another class, such as a complete or a refusal.
bool stillOpen(Code code) { return code && classOf(dispositionOf(*code)) == AaporClass::UH; }

/// A due case's place in the order of calling: smaller first.
struct DueKey {
    // Draw is filled in after all due cases are known, so keys must not be compared before that.
    std::uint32_t place = 0;
    std::uint8_t notAppointment = 0;
    std::uint8_t triedThisOccasion = 0;
    std::uint16_t attempts = 0;
    std::int64_t since = 0;  // the last attempt, or the appointment's time
    std::uint32_t draw = 0;

    // Appointments come first, then cases not yet tried in the present occasion, then fewer
    // attempts, then the older time. A case with 2 attempts yesterday thus goes before one with 3
    // attempts last week. Place settles equal draws, so no two cases tie.
    bool operator<(const DueKey& other) const {
        if (notAppointment != other.notAppointment) return notAppointment < other.notAppointment;
        if (triedThisOccasion != other.triedThisOccasion) {
            return triedThisOccasion < other.triedThisOccasion;
        }
        if (attempts != other.attempts) return attempts < other.attempts;
        if (since != other.since) return since < other.since;
        if (draw != other.draw) return draw < other.draw;
        return place < other.place;
    }
};

}  // namespace

DueChoice dueCases(const SurveyCases& survey, const RecallRules& rules, phonelist::Moment now,
                   std::string_view interviewer, std::size_t limit, phonelist::RandomSource& random,
                   const NeverCall& neverCall) {
    const std::vector<RecallState> states = gather(survey, rules);
    const std::int64_t nowLocal = now.utcMilliseconds + std::int64_t{now.offsetMinutes} * kMinute;
    const bool inHours = rules.inHours(now);
    // Outside the calling hours there is no occasion, which holds back the cases that go by the
    // rules; those with an open appointment do not look at it.
    const std::optional<int> occasion = inHours ? rules.occasionOf(nowLocal) : std::nullopt;

    DueChoice choice;
    std::vector<DueKey> due;
    // The earliest a case not due now will be, by the rules alone (before the calling hours
    // and occasions are asked), and by an appointment.
    std::optional<std::int64_t> earliestByRules;
    std::optional<std::int64_t> earliestAppointment;
    auto sooner = [](std::optional<std::int64_t>& best, std::int64_t at) {
        if (!best || at < *best) best = at;
    };

    for (std::uint32_t place = 0; place < states.size(); ++place) {
        const RecallState& state = states[place];
        // A case no list has a code for has not been called yet, so it is no recall.
        if (state.attempts == 0 || !stillOpen(survey.finalCodeOfCase(place))) continue;
        DueKey key;
        key.place = place;
        key.attempts = state.attempts;
        const phonelist::Appointment* appointment = state.appointment;
        // An appointment the last attempt does not keep takes the case over: neither the attempt
        // limit, the delay nor the calling hours are asked, just the time dueFrom gives for this
        // interviewer. Without such a time the case is passed over.
        if (appointment != nullptr && !phonelist::keeps(state.lastAt, *appointment)) {
            const std::optional<std::int64_t> from = phonelist::dueFrom(*appointment, interviewer);
            if (!from) continue;
            if (now.utcMilliseconds < *from) {
                sooner(earliestAppointment, *from);
                continue;
            }
            key.since = appointment->utcMilliseconds;
        } else {
            if (state.attempts >= rules.maxAttempts) continue;
            const std::int64_t from = state.lastAt + rules.delayOf(state.lastCode);
            if (now.utcMilliseconds < from || !occasion) {
                // A case whose delay has passed but which has no open occasion counts from now,
                // since a moment in the past would be of no use to nextOpen.
                sooner(earliestByRules, std::max(from, now.utcMilliseconds));
                continue;
            }
            key.notAppointment = 1;
            key.triedThisOccasion = (state.occasions >> *occasion & 1u) != 0 ? 1 : 0;
            key.since = state.lastAt;
        }
        // Asked last, so the count covers numbers that would otherwise be due now, not every
        // barred number in the survey.
        if (neverCall && neverCall(survey.numberOf(place))) {
            ++choice.neverCall;
            continue;
        }
        due.push_back(key);
    }

    // Counted before the list is cut to the limit, so the caller learns how many are due in all.
    choice.due = due.size();
    const std::size_t chosen = std::min(limit, due.size());
    // Draws only for the cases that might be chosen would favour none, but every due case
    // draws so that the order among equals does not hang on the walk's order.
    for (DueKey& key : due) key.draw = random.raw31();
    // Orders just the chosen cases; the rest stay in no particular order and are cut off by the
    // resize.
    std::partial_sort(due.begin(), due.begin() + static_cast<std::ptrdiff_t>(chosen), due.end());
    due.resize(chosen);

    const std::vector<SurveyList>& lists = survey.lists();
    choice.cases.reserve(chosen);
    for (const DueKey& key : due) {
        const RecallState& state = states[key.place];
        DueCase& line = choice.cases.emplace_back();
        line.number = std::string(survey.numberOf(key.place));
        if (state.noteList != kNoList) {
            line.note = std::string(lists[state.noteList].numbers->textAt(state.notePlace));
        }
        // Copied only when the appointment made the case due, so one that was already kept is not
        // shown again.
        if (key.notAppointment == 0) line.appointment = *state.appointment;
        line.attempts = state.attempts;
        line.last = AttemptTime{state.lastAt, state.lastOffset};
    }

    // The next time is given only when nothing is due now. Running nextOpen on the earliest moment
    // alone is enough, because a later start cannot open sooner; appointment times bypass it, as
    // they do not depend on the hours.
    if (choice.due == 0) {
        if (earliestByRules) {
            if (const std::optional<std::int64_t> open =
                    rules.nextOpen({*earliestByRules, now.offsetMinutes})) {
                sooner(choice.nextDue, *open);
            }
        }
        if (earliestAppointment) sooner(choice.nextDue, *earliestAppointment);
    }
    return choice;
}

// Counts the open cases that have been tried. One with an appointment goes to appointed and is
// left out of exhausted, so the two never overlap, while everyOccasion is a part of exhausted.
RecallFigures recallFigures(const SurveyCases& survey, const RecallRules& rules) {
    const std::vector<RecallState> states = gather(survey, rules);
    // One bit per occasion: three give 7, and a case tried in the first and third has 5 and does
    // not count as tried in every one. The case of 32 is set apart because shifting a 32-bit value
    // by 32 is undefined.
    const std::uint32_t every =
        rules.occasionCount() >= 32 ? ~0u : (1u << rules.occasionCount()) - 1;
    RecallFigures figures;
    for (std::uint32_t place = 0; place < states.size(); ++place) {
        const RecallState& state = states[place];
        if (state.attempts == 0 || !stillOpen(survey.finalCodeOfCase(place))) continue;
        if (state.appointment != nullptr) {
            ++figures.appointed;
            continue;
        }
        if (state.attempts < rules.maxAttempts) continue;
        ++figures.exhausted;
        if ((state.occasions & every) == every) ++figures.everyOccasion;
    }
    return figures;
}

}  // namespace report
