#include "Cases.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "CallBack.h"
#include "CodeBook.h"
#include "base/Error.h"
#include "files/TelFormat.h"
#include "phonelist/Clock.h"

namespace report {

namespace {

constexpr std::int64_t kMinuteMilliseconds = 60'000;
constexpr std::int64_t kDayMilliseconds = 86'400'000;

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// The proleptic Gregorian calendar's date of a day counted from 1970-01-01 (H. Hinnant's
// days-to-civil), without a time-zone database: each attempt brings its own offset.
CivilDate civilOf(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthPart = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
    date.month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
    date.year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 +
                                 (date.month <= 2 ? 1 : 0));
    return date;
}

std::int64_t now() { return phonelist::systemClock().now().utcMilliseconds; }

}  // namespace

std::int64_t AttemptTime::localMilliseconds() const {
    return utcMilliseconds + std::int64_t{offsetMinutes} * kMinuteMilliseconds;
}

std::int32_t AttemptTime::localDay() const {
    return static_cast<std::int32_t>(floorDivide(localMilliseconds(), kDayMilliseconds));
}

std::string AttemptTime::isoText() const {
    const std::int64_t local = localMilliseconds();
    const std::int64_t day = floorDivide(local, kDayMilliseconds);
    const CivilDate date = civilOf(day);
    const auto secondOfDay = static_cast<int>((local - day * kDayMilliseconds) / 1000);
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    // By hand rather than with snprintf: an export writes one for every code of every list,
    // and the format's parsing was most of what the CSV text cost.
    char text[32] = "0000-00-00T00:00:00+00:00";
    auto put = [&text](int at, int value, int digits) {
        for (int k = at + digits - 1; k >= at; --k, value /= 10) {
            text[k] = static_cast<char>('0' + value % 10);
        }
    };
    if (date.year < 0 || date.year > 9999) {
        // Beyond any time a list keeps; written all the same.
        char wide[64];
        std::snprintf(wide, sizeof wide, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year,
                      date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60,
                      secondOfDay % 60, offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
        return wide;
    }
    put(0, date.year, 4);
    put(5, date.month, 2);
    put(8, date.day, 2);
    put(11, secondOfDay / 3600, 2);
    put(14, secondOfDay / 60 % 60, 2);
    put(17, secondOfDay % 60, 2);
    text[19] = offsetMinutes < 0 ? '-' : '+';
    put(20, offset / 60, 2);
    put(23, offset % 60, 2);
    return std::string(text, 25);
}

std::string AttemptTime::shownText() const {
    const std::int64_t local = localMilliseconds();
    const std::int64_t day = floorDivide(local, kDayMilliseconds);
    const std::int64_t minuteOfDay = (local - day * kDayMilliseconds) / kMinuteMilliseconds;
    char text[24];
    std::snprintf(text, sizeof text, "%s %02d:%02d",
                  dayShownText(static_cast<std::int32_t>(day)).c_str(),
                  static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60));
    return text;
}

std::string dayIsoText(std::int32_t day) {
    const CivilDate date = civilOf(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string dayShownText(std::int32_t day) {
    const CivilDate date = civilOf(day);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

bool isContactCode(std::int32_t code) {
    if (code == 1 || code == 2 || code == 4 || code == 5) return true;
    // Of the codes a supervisor adds, those that say someone was spoken to.
    const ExtraCode* extra = CodeBook::current().extra(code);
    if (extra == nullptr) return false;
    switch (extra->aaporClass) {
        case AaporClass::I:
        case AaporClass::P:
        case AaporClass::R:
        case AaporClass::O:
            return true;
        default:
            return false;
    }
}

std::optional<double> WorkFigures::contactRate() const {
    return ratio(static_cast<double>(contacts), static_cast<double>(attempts));
}

std::optional<double> WorkFigures::interviewsPerHour() const {
    if (spanMilliseconds < kMinuteMilliseconds) return std::nullopt;
    return static_cast<double>(interviews) / (static_cast<double>(spanMilliseconds) / 3'600'000.0);
}

WorkFigures& WorkFigures::operator+=(const WorkFigures& other) {
    attempts += other.attempts;
    contacts += other.contacts;
    interviews += other.interviews;
    refusals += other.refusals;
    spanMilliseconds += other.spanMilliseconds;
    return *this;
}

bool interviewerDaysInOrder(const InterviewerDay& a, const InterviewerDay& b) {
    if (a.interviewer.empty() != b.interviewer.empty()) return b.interviewer.empty();
    if (a.interviewer != b.interviewer) return a.interviewer < b.interviewer;
    return a.day < b.day;
}

std::vector<InterviewerLine> interviewerLines(const std::vector<InterviewerDay>& days) {
    std::vector<InterviewerLine> lines;
    WorkFigures all;
    for (std::size_t k = 0; k < days.size();) {
        const std::string& interviewer = days[k].interviewer;
        WorkFigures own;
        std::size_t count = 0;
        for (; k < days.size() && days[k].interviewer == interviewer; ++k, ++count) {
            lines.push_back({InterviewerLine::Kind::Day, interviewer, &days[k], days[k].work});
            own += days[k].work;
        }
        if (count > 1)
            lines.push_back({InterviewerLine::Kind::Interviewer, interviewer, nullptr, own});
        all += own;
    }
    lines.push_back({InterviewerLine::Kind::Survey, {}, nullptr, all});
    return lines;
}

std::string interviewerName(const std::string& interviewer) {
    return interviewer.empty() ? std::string("неизвестен") : interviewer;
}

CaseFigures caseFiguresOfCounts(const std::string& name,
                                const std::vector<std::pair<Code, std::int64_t>>& finalCodes,
                                std::int64_t attempts, std::vector<InterviewerDay> days) {
    CaseFigures figures;
    figures.cases = summaryOfCounts(name, finalCodes);
    figures.attempts = attempts;
    std::sort(days.begin(), days.end(), interviewerDaysInOrder);
    figures.days = std::move(days);
    return figures;
}

std::shared_ptr<const files::TelNumbers> numbersOfTable(const phonelist::PhoneTable& table,
                                                        const files::TelListInfo& info) {
    QString problem;
    std::string bytes = files::serializeTelRows(table, info, problem);
    if (!problem.isEmpty()) throw base::Error(problem.toStdString());
    return std::make_shared<const files::TelNumbers>(std::move(bytes), std::string(), info.savedAt);
}

SurveyList surveyListOf(const NamedTable& table) {
    files::TelListInfo info;
    info.id = phonelist::ListId::random();
    info.savedAt = now();
    return {std::string(), table.name, numbersOfTable(*table.table, info), false};
}

namespace {

// Case state -------------------------------------------------------------------------------
//
// A survey of a few hundred full lists has a million cases or more, so a case is kept in
// 24 bytes: where its number lies (the list that first held it and the place in that list's
// bytes, which the survey keeps anyway), and the deciding attempt's time, code and
// interviewer's day. What only the exports need is worked out by a second walk, when asked.

// Every time a list keeps is below 2^48 milliseconds (the year 9999 is), so 48 bits hold it.
static_assert(phonelist::kLatestUtcMilliseconds < (std::int64_t{1} << 48));

enum CaseState : std::uint8_t {
    kAttempted = 1,   // it has an attempt
    kDecided = 2,     // an attempt whose class is not UH decides it
    kInterview = 4,   // that attempt is an interview: final once made
    kPartial = 8,     // that attempt is a partial interview: only an interview overrides it
    kAppointed = 16,  // a list keeps an appointment for it
};

struct CaseRecord {
    std::uint32_t list = 0;   // the list that first held the number
    std::uint32_t place = 0;  // the number's place in that list's bytes
    std::uint32_t timeLow = 0;
    std::uint16_t timeHigh = 0;
    std::uint8_t state = 0;
    std::uint8_t spare = 0;
    std::int32_t code = 0;  // the deciding attempt's code, once kDecided
    std::uint32_t day = 0;  // the deciding attempt's interviewer's day, once kDecided

    std::int64_t time() const {
        return static_cast<std::int64_t>(std::uint64_t{timeHigh} << 32 | timeLow);
    }
    void decide(std::int32_t byCode, std::int64_t at, std::uint32_t onDay) {
        code = byCode;
        timeLow = static_cast<std::uint32_t>(at);
        timeHigh = static_cast<std::uint16_t>(static_cast<std::uint64_t>(at) >> 32);
        day = onDay;
    }
    Code finalCode() const {
        if ((state & kDecided) != 0) return code;
        if ((state & kAttempted) != 0) return kCallBackCode;
        return std::nullopt;
    }
};
static_assert(sizeof(CaseRecord) == 24);

/// The cases in chunks, so that a growing survey never holds its cases twice over while a
/// vector moves them.
class CaseStore {
public:
    std::size_t size() const { return m_size; }
    CaseRecord& operator[](std::size_t k) { return m_chunks[k >> kChunkBits][k & kChunkMask]; }
    const CaseRecord& operator[](std::size_t k) const {
        return m_chunks[k >> kChunkBits][k & kChunkMask];
    }
    std::uint32_t add(const CaseRecord& record) {
        if ((m_size & kChunkMask) == 0) {
            m_chunks.push_back(std::make_unique<CaseRecord[]>(std::size_t{1} << kChunkBits));
        }
        (*this)[m_size] = record;
        return static_cast<std::uint32_t>(m_size++);
    }
    std::size_t heapBytes() const {
        return m_chunks.size() * (sizeof(CaseRecord) << kChunkBits) +
               m_chunks.capacity() * sizeof(m_chunks[0]);
    }

private:
    static constexpr std::size_t kChunkBits = 14;
    static constexpr std::size_t kChunkMask = (std::size_t{1} << kChunkBits) - 1;
    std::vector<std::unique_ptr<CaseRecord[]>> m_chunks;
    std::size_t m_size = 0;
};

std::uint32_t hashOf(std::string_view text) {
    // FNV-1a, folded: numbers are short, and this is all the lookup costs.
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 29) ^ (hash >> 32));
}

}  // namespace

/// The numbers of the survey, each found by its text in an open-addressed table of cases
/// (at most three quarters full), and what the counting found. A bucket keeps its number's
/// hash beside the case, so that a probe past another number and a rehash never go to the
/// number's text: with a million cases each of those would be a miss of the cache.
struct SurveyCases::Index {
    struct Bucket {
        std::uint32_t slot = 0;  // a case's index + 1; 0 is free
        std::uint32_t hash = 0;  // the low half of its number's hash
    };

    CaseStore cases;
    std::vector<Bucket> buckets;
    std::vector<const files::TelNumbers*> numbers;
    std::int64_t attempts = 0;
    std::vector<std::pair<Code, std::int64_t>> finalCodes;
    // Cases still open (class UH) that a list keeps an appointment for: someone at the number
    // asked to be called, so the household is known to be there.
    std::int64_t appointedOpen = 0;
    std::vector<InterviewerDay> days;

    std::string_view textOf(std::uint32_t k) const {
        const CaseRecord& record = cases[k];
        return numbers[record.list]->textAt(record.place);
    }

    /// The bucket where text is, or the free one where it would go.
    std::size_t bucketOf(std::string_view text, std::uint32_t hash) const {
        const std::size_t mask = buckets.size() - 1;
        std::size_t at = hash & mask;
        while (buckets[at].slot != 0 &&
               (buckets[at].hash != hash || textOf(buckets[at].slot - 1) != text)) {
            at = (at + 1) & mask;
        }
        return at;
    }

    std::optional<std::uint32_t> find(std::string_view text) const {
        if (buckets.empty()) return std::nullopt;
        const std::uint32_t slot = buckets[bucketOf(text, hashOf(text))].slot;
        if (slot == 0) return std::nullopt;
        return slot - 1;
    }

    /// The case of text, whose hash is hashOf(text), added as the number at place in list
    /// when it is new.
    std::uint32_t findOrAdd(std::string_view text, std::uint32_t hash, std::uint32_t list,
                            std::uint32_t place) {
        if ((cases.size() + 1) * 4 > buckets.size() * 3) grow();
        Bucket& bucket = buckets[bucketOf(text, hash)];
        if (bucket.slot == 0) bucket = {cases.add({list, place}) + 1, hash};
        return bucket.slot - 1;
    }

    /// Asks the processor for the bucket where a number of this hash will be looked up.
    void prefetch(std::uint32_t hash) const {
        if (!buckets.empty()) __builtin_prefetch(&buckets[hash & (buckets.size() - 1)]);
    }
    /// Once the bucket is there: asks for the case it holds when that is likely the one a
    /// number of this hash will find, whose record the lookup reads and the rule changes.
    void prefetchCase(std::uint32_t hash) const {
        if (buckets.empty()) return;
        const Bucket& bucket = buckets[hash & (buckets.size() - 1)];
        if (bucket.slot != 0 && bucket.hash == hash) __builtin_prefetch(&cases[bucket.slot - 1]);
    }

    void grow() {
        std::vector<Bucket> old = std::move(buckets);
        buckets.assign(std::max<std::size_t>(1024, old.size() * 2), Bucket{});
        const std::size_t mask = buckets.size() - 1;
        // Every number is there once: its new bucket is the first free one from its hash.
        for (const Bucket& bucket : old) {
            if (bucket.slot == 0) continue;
            std::size_t at = bucket.hash & mask;
            while (buckets[at].slot != 0) at = (at + 1) & mask;
            buckets[at] = bucket;
        }
    }
};

namespace {

/// A list's own figures, counted by its buckets as summarize() counts a table.
class SlotTally {
public:
    void add(Code code) {
        if (!code) {
            ++m_notWorked;
            return;
        }
        for (auto& [known, count] : m_codes) {
            if (known == *code) {
                ++count;
                return;
            }
        }
        m_codes.emplace_back(*code, 1);
    }
    Summary summary(const std::string& name) const {
        std::vector<std::pair<Code, std::int64_t>> lines(m_codes.begin(), m_codes.end());
        lines.emplace_back(std::nullopt, m_notWorked);
        return summaryOfCounts(name, lines);
    }

private:
    std::vector<std::pair<std::int32_t, std::int64_t>> m_codes;
    std::int64_t m_notWorked = 0;
};

/// The interviewers' days as they are met, each found by its interviewer and day.
class DayLines {
public:
    explicit DayLines(std::vector<InterviewerDay>& days) : m_days(days) {}

    /// The day line of an attempt, its attempt and contact counted.
    std::uint32_t count(const phonelist::Attempt& attempt, std::int32_t code) {
        const AttemptTime time{attempt.utcMilliseconds, attempt.offsetMinutes};
        const std::int32_t day = time.localDay();
        // The attempts of a list come mostly from one interviewer in a run of days.
        if (!(m_lastKnown && m_last.first == day && m_lastName == attempt.interviewer)) {
            const std::uint64_t key = std::uint64_t{interviewerOf(attempt.interviewer)} << 32 |
                                      static_cast<std::uint32_t>(day);
            const auto [found, added] =
                m_lines.try_emplace(key, static_cast<std::uint32_t>(m_days.size()));
            if (added) m_days.push_back({attempt.interviewer, day, time, time, {}});
            m_last = {day, found->second};
            m_lastName = attempt.interviewer;
            m_lastKnown = true;
        }
        InterviewerDay& line = m_days[m_last.second];
        ++line.work.attempts;
        if (isContactCode(code)) ++line.work.contacts;
        if (time.utcMilliseconds < line.first.utcMilliseconds) line.first = time;
        if (time.utcMilliseconds > line.last.utcMilliseconds) line.last = time;
        return m_last.second;
    }

private:
    std::uint32_t interviewerOf(const std::string& name) {
        const auto [found, added] =
            m_interviewers.try_emplace(name, static_cast<std::uint32_t>(m_interviewers.size()));
        return found->second;
    }

    std::vector<InterviewerDay>& m_days;
    std::unordered_map<std::string, std::uint32_t> m_interviewers;
    std::unordered_map<std::uint64_t, std::uint32_t> m_lines;
    bool m_lastKnown = false;
    std::pair<std::int32_t, std::uint32_t> m_last;
    std::string m_lastName;
};

/// The final disposition's rule (docs/outcomes.md, "Final disposition") applied to one more
/// attempt. Attempts come in the survey's order of its lists, rows and buckets, so between two
/// of the same millisecond the one that comes later here is the later one.
void foldAttempt(CaseRecord& record, std::int32_t code, std::int64_t at, std::uint32_t day) {
    record.state |= kAttempted;
    switch (classOf(Code(code))) {
        case AaporClass::I:
            // The first interview decides; a later one changes nothing.
            if ((record.state & kInterview) == 0 || at < record.time()) {
                record.decide(code, at, day);
                record.state |= kDecided | kInterview;
            }
            return;
        case AaporClass::P:
            // Part of an interview was made: the latest partial one stands unless a full one
            // is made.
            if ((record.state & kInterview) != 0) return;
            if ((record.state & kPartial) == 0 || at >= record.time()) {
                record.decide(code, at, day);
                record.state |= kDecided | kPartial;
            }
            return;
        case AaporClass::UH:
            return;
        case AaporClass::R:
        case AaporClass::NC:
        case AaporClass::O:
        case AaporClass::UO:
        case AaporClass::NE:
            if ((record.state & (kInterview | kPartial)) != 0) return;
            if ((record.state & kDecided) == 0 || at >= record.time()) {
                record.decide(code, at, day);
                record.state |= kDecided;
            }
            return;
    }
}

}  // namespace

SurveyCases::SurveyCases(std::vector<SurveyList> lists, const std::atomic<bool>* cancel)
    : m_lists(std::move(lists)), m_index(std::make_unique<Index>()) {
    Index& index = *m_index;
    DayLines days(index.days);
    for (std::size_t k = 0; k < m_lists.size(); ++k) {
        if (cancel != nullptr && cancel->load()) {
            m_cancelled = true;
            m_lists.resize(k);
            break;
        }
        const files::TelNumbers& numbers = *m_lists[k].numbers;
        index.numbers.push_back(&numbers);
        const auto list = static_cast<std::uint32_t>(k);
        SlotTally tally;
        const phonelist::Attempt unknown{numbers.info().savedAt, 0, {}};
        // A lookup waits for its bucket to come from memory: each number is looked up
        // kAhead numbers after its bucket was asked for (and half-way there, its case), in
        // the order the numbers come, so that the rule sees the attempts in the survey's
        // order all the same.
        struct Pending {
            std::string_view number;
            std::uint32_t hash = 0;
            std::uint32_t day = 0;
            Code code;
            std::int64_t at = 0;
            bool appointed = false;
        };
        constexpr std::size_t kAhead = 32;
        std::array<Pending, kAhead> pending;
        std::size_t waiting = 0;
        auto lookUp = [&index, &numbers, list](const Pending& p) {
            const std::uint32_t found =
                index.findOrAdd(p.number, p.hash, list, numbers.placeOf(p.number));
            if (p.appointed) index.cases[found].state |= kAppointed;
            if (p.code) foldAttempt(index.cases[found], *p.code, p.at, p.day);
        };
        numbers.forEachNumber([&](const phonelist::NumberSlot& slot) {
            tally.add(slot.code);
            Pending next{slot.number, hashOf(slot.number),        0, slot.code,
                         0,           slot.appointment != nullptr};
            if (slot.code) {
                ++index.attempts;
                const phonelist::Attempt& attempt =
                    slot.attempt != nullptr ? *slot.attempt : unknown;
                next.day = days.count(attempt, *slot.code);
                next.at = attempt.utcMilliseconds;
            }
            index.prefetch(next.hash);
            if (waiting >= kAhead / 2)
                index.prefetchCase(pending[(waiting - kAhead / 2) % kAhead].hash);
            Pending& place = pending[waiting % kAhead];
            if (waiting >= kAhead) lookUp(place);
            place = next;
            ++waiting;
        });
        for (std::size_t n = waiting > kAhead ? waiting - kAhead : 0; n < waiting; ++n) {
            lookUp(pending[n % kAhead]);
        }
        m_listFigures.push_back(tally.summary(m_lists[k].name));
    }

    // The cases' final codes, and the interviews and refusals credited to the days that
    // decided them.
    SlotTally finals;
    for (std::size_t k = 0; k < index.cases.size(); ++k) {
        const CaseRecord& record = index.cases[k];
        const Code final = record.finalCode();
        finals.add(final);
        if ((record.state & kAppointed) != 0 && classOf(final) == AaporClass::UH) {
            ++index.appointedOpen;
        }
        if ((record.state & kDecided) == 0) continue;
        switch (classOf(Code(record.code))) {
            case AaporClass::I:
                ++index.days[record.day].work.interviews;
                break;
            case AaporClass::R:
                ++index.days[record.day].work.refusals;
                break;
            default:
                break;
        }
    }
    const Summary finalSummary = finals.summary({});
    for (const CodeCount& line : finalSummary.codes) {
        if (line.count > 0) index.finalCodes.emplace_back(line.code, line.count);
    }
    for (InterviewerDay& day : index.days) {
        day.work.spanMilliseconds = day.last.utcMilliseconds - day.first.utcMilliseconds;
    }
    std::sort(index.days.begin(), index.days.end(), interviewerDaysInOrder);
}

std::shared_ptr<const SurveyCases> SurveyCases::ofTables(const std::vector<NamedTable>& tables) {
    std::vector<SurveyList> lists;
    lists.reserve(tables.size());
    for (const NamedTable& table : tables) lists.push_back(surveyListOf(table));
    return std::make_shared<const SurveyCases>(std::move(lists));
}

SurveyCases::~SurveyCases() = default;
SurveyCases::SurveyCases(SurveyCases&&) noexcept = default;
SurveyCases& SurveyCases::operator=(SurveyCases&&) noexcept = default;

std::size_t SurveyCases::caseCount() const { return m_index->cases.size(); }

CaseFigures SurveyCases::figures(const std::string& name) const {
    CaseFigures figures =
        caseFiguresOfCounts(name, m_index->finalCodes, m_index->attempts, m_index->days);
    if (m_index->appointedOpen > 0) {
        // They stay under their code, and count as eligible of unknown outcome (AAPOR's O).
        ClassCounts& classes = figures.cases.classes;
        classes.uh -= m_index->appointedOpen;
        classes.o += m_index->appointedOpen;
        figures.cases.rates = ratesOf(classes);
        figures.cases.eligibility = eligibilityOf(classes);
    }
    return figures;
}

std::optional<Code> SurveyCases::finalCodeOf(std::string_view number) const {
    const std::optional<std::uint32_t> found = m_index->find(number);
    if (!found) return std::nullopt;
    return m_index->cases[*found].finalCode();
}

bool SurveyCases::resolved(std::string_view number) const {
    const std::optional<Code> code = finalCodeOf(number);
    if (!code) return false;
    // An answering machine and an appointment say the household is there to be called again.
    switch (classOf(*code)) {
        case AaporClass::UH:
        case AaporClass::NC:
        case AaporClass::O:
            return false;
        default:
            return true;
    }
}

bool SurveyCases::hasAppointment(std::string_view number) const {
    const std::optional<std::uint32_t> found = m_index->find(number);
    return found && (m_index->cases[*found].state & kAppointed) != 0;
}

std::optional<std::uint32_t> SurveyCases::caseOf(std::string_view number) const {
    return m_index->find(number);
}

std::string_view SurveyCases::numberOf(std::uint32_t place) const { return m_index->textOf(place); }

Code SurveyCases::finalCodeOfCase(std::uint32_t place) const {
    return m_index->cases[place].finalCode();
}

namespace {

/// What a case's export line needs beyond its final disposition, gathered by a walk.
struct CaseDetail {
    std::uint32_t attempts = 0;
    std::uint32_t moreLists = 0;  // the latest of its further lists in the chain, + 1
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    std::int16_t firstOffset = 0;
    std::int16_t lastOffset = 0;
    std::uint32_t noteList = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t notePlace = 0;
    std::int64_t noteAt = 0;  // the note's attempt time; kBeforeAttempts for a slot without code
};

constexpr std::int64_t kBeforeAttempts = -1;

}  // namespace

void SurveyCases::forEachCase(const std::function<void(const CaseLine& line)>& line) const {
    const Index& index = *m_index;
    std::vector<CaseDetail> details(index.cases.size());
    // The further lists of a case, newest first: (list, the one before it + 1).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> chain;
    for (std::size_t k = 0; k < m_lists.size(); ++k) {
        const files::TelNumbers& numbers = *m_lists[k].numbers;
        const auto list = static_cast<std::uint32_t>(k);
        numbers.forEachNumber([&](const phonelist::NumberSlot& slot) {
            const std::optional<std::uint32_t> found = index.find(slot.number);
            if (!found) return;  // counting was cancelled before this list
            CaseDetail& detail = details[*found];
            const std::uint32_t latestList = detail.moreLists != 0
                                                 ? chain[detail.moreLists - 1].first
                                                 : index.cases[*found].list;
            if (latestList != list) {
                chain.emplace_back(list, detail.moreLists);
                detail.moreLists = static_cast<std::uint32_t>(chain.size());
            }
            std::int64_t at = kBeforeAttempts;
            if (slot.code) {
                const phonelist::Attempt* attempt = slot.attempt;
                at = attempt != nullptr ? attempt->utcMilliseconds : numbers.info().savedAt;
                const std::int16_t offset = attempt != nullptr ? attempt->offsetMinutes : 0;
                ++detail.attempts;
                if (at < detail.first) {
                    detail.first = at;
                    detail.firstOffset = offset;
                }
                if (at >= detail.last) {
                    detail.last = at;
                    detail.lastOffset = offset;
                }
            }
            if (!slot.note.empty() &&
                (detail.noteList == std::numeric_limits<std::uint32_t>::max() ||
                 at >= detail.noteAt)) {
                detail.noteList = list;
                detail.notePlace = numbers.placeOf(slot.note);
                detail.noteAt = at;
            }
        });
    }

    std::vector<std::uint32_t> lists;
    for (std::size_t k = 0; k < index.cases.size(); ++k) {
        const CaseRecord& record = index.cases[k];
        const CaseDetail& detail = details[k];
        lists.clear();
        for (std::uint32_t link = detail.moreLists; link != 0; link = chain[link - 1].second) {
            lists.push_back(chain[link - 1].first);
        }
        lists.push_back(record.list);
        std::reverse(lists.begin(), lists.end());
        CaseLine shown;
        shown.number = index.textOf(static_cast<std::uint32_t>(k));
        shown.code = record.finalCode();
        shown.attempts = detail.attempts;
        if (detail.attempts > 0) {
            shown.first = AttemptTime{detail.first, detail.firstOffset};
            shown.last = AttemptTime{detail.last, detail.lastOffset};
        }
        shown.lists = lists;
        if (detail.noteList != std::numeric_limits<std::uint32_t>::max()) {
            shown.note = index.numbers[detail.noteList]->textAt(detail.notePlace);
        }
        line(shown);
    }
}

std::size_t SurveyCases::heapBytes() const {
    const Index& index = *m_index;
    return index.cases.heapBytes() + index.buckets.capacity() * sizeof(Index::Bucket) +
           index.numbers.capacity() * sizeof(void*) +
           index.days.capacity() * sizeof(InterviewerDay);
}

}  // namespace report
