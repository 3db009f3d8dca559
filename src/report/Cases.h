#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Outcomes.h"
#include "SurveyList.h"

namespace report {

// A survey counts numbers, not places in lists: a case is one number within a survey, each of
// its coded slots over the survey's lists is an attempt, and its final disposition comes from
// those attempts (docs/outcomes.md, "Cases"). Everything here is worked out the same way for
// the lists of a folder read here and, by the team's server, for the lists uploaded there.

/// When an attempt was made: UTC, and the local time's offset from it then.
struct AttemptTime {
    std::int64_t utcMilliseconds = 0;
    std::int16_t offsetMinutes = 0;  ///< minutes east of Greenwich

    /// The local time, as milliseconds since 1970-01-01 00:00 of the local calendar.
    std::int64_t localMilliseconds() const;
    /// The local calendar day, counted from 1970-01-01.
    std::int32_t localDay() const;
    /// ISO 8601 in the local time with its offset: "2024-07-01T20:00:00+03:00".
    std::string isoText() const;
    /// As Russian readers write it, in the local time: "01.07.2024 20:00".
    std::string shownText() const;

    bool operator==(const AttemptTime&) const = default;
};

/// A local calendar day counted from 1970-01-01 as ISO 8601 writes it: "2024-07-01".
std::string dayIsoText(std::int32_t day);
/// The same as Russian readers write it: "01.07.2024".
std::string dayShownText(std::int32_t day);

/// Attempts with code 1, 2, 4 or 5, or a code the current code book adds with class I, P, R
/// or O, reached someone who answered: the contacts of the interviewers' day.
bool isContactCode(std::int32_t code);

/// What interviewers did, counted over attempts: for one day of one interviewer, or summed.
struct WorkFigures {
    std::int64_t attempts = 0;
    std::int64_t contacts = 0;  ///< attempts with a contact code (isContactCode)
    /// Cases whose final disposition is an interview, or a refusal, credited to the
    /// interviewer and day of the attempt that decided it, so that lines sum to the survey's.
    std::int64_t interviews = 0;
    std::int64_t refusals = 0;
    /// From the first attempt to the last; summed, the spans of the days summed.
    std::int64_t spanMilliseconds = 0;

    /// contacts / attempts; none without attempts.
    std::optional<double> contactRate() const;
    /// interviews per hour of the span; none for a span under a minute.
    std::optional<double> interviewsPerHour() const;
    WorkFigures& operator+=(const WorkFigures& other);
};

/// One interviewer's work on one local calendar day (each attempt at its own offset).
struct InterviewerDay {
    std::string interviewer;  ///< empty when not known (version 1 lists)
    std::int32_t day = 0;     ///< local calendar day, counted from 1970-01-01
    AttemptTime first;        ///< the day's first attempt
    AttemptTime last;         ///< and its last
    WorkFigures work;         ///< work.spanMilliseconds is last − first
};

/// How the interviewers' days are shown: by interviewer (by the bytes of the name, the
/// unknown one last), then by day.
bool interviewerDaysInOrder(const InterviewerDay& a, const InterviewerDay& b);

/// The name an interviewer is shown under; "неизвестен" for the empty name.
std::string interviewerName(const std::string& interviewer);

/// A line of the interviewers' figures as the window, quorlen-report and the workbook show
/// them: a day of an interviewer, an interviewer's total over more than one day, and after
/// all of them the survey's total.
struct InterviewerLine {
    enum class Kind { Day, Interviewer, Survey };
    Kind kind = Kind::Day;
    std::string interviewer;              ///< empty for unknown, and for the survey's line
    const InterviewerDay* day = nullptr;  ///< the day of a Day line
    WorkFigures work;
};

/// The lines of days in interviewerDaysInOrder, each interviewer's total after their days
/// when they worked on more than one, then the survey's total.
std::vector<InterviewerLine> interviewerLines(const std::vector<InterviewerDay>& days);

/// A survey's figures by case, wherever they were counted. The same view shows them for the
/// lists of a folder and for the team's survey on its server.
struct CaseFigures {
    /// The cases by final code: every line counts cases, numbers is the count of cases,
    /// worked the cases with an attempt, completes the interviews; classes and rates are those
    /// of the final dispositions.
    Summary cases;
    /// Every coded slot of every list counted.
    std::int64_t attempts = 0;
    /// Per interviewer and day, in interviewerDaysInOrder.
    std::vector<InterviewerDay> days;
};

/// The figures of cases counted elsewhere, such as on the team's server: how many cases
/// have each final code (none for those never attempted), the attempts, the interviewers'
/// days (put in order here).
CaseFigures caseFiguresOfCounts(const std::string& name,
                                const std::vector<std::pair<Code, std::int64_t>>& finalCodes,
                                std::int64_t attempts, std::vector<InterviewerDay> days);

/// One case as the exports write it.
struct CaseLine {
    std::string_view number;  ///< as the list holds it
    Code code;                ///< final code; none when never attempted
    std::uint32_t attempts = 0;
    std::optional<AttemptTime> first;  ///< first and last attempt, none without any
    std::optional<AttemptTime> last;
    /// The lists it stands in, as places in SurveyCases::lists(), in their order.
    std::span<const std::uint32_t> lists;
    /// The note of its latest slot with a note: the notes of attempts by their times, after
    /// those of slots without a code; empty when none.
    std::string_view note;
};

/// The cases of a survey's lists, counted once each with their final dispositions, and what
/// the lists were each on their own. Built once, then read on any thread.
class SurveyCases {
public:
    /// Counts the lists in their order, which is the survey's order of its files (it breaks
    /// ties between attempts of the same millisecond). A cancel flag set stops the counting
    /// between two lists; the lists counted so far are the survey then (cancelled() tells).
    explicit SurveyCases(std::vector<SurveyList> lists, const std::atomic<bool>* cancel = nullptr);
    /// The cases of tables, each a list of its own.
    static std::shared_ptr<const SurveyCases> ofTables(const std::vector<NamedTable>& tables);
    ~SurveyCases();
    SurveyCases(SurveyCases&&) noexcept;
    SurveyCases& operator=(SurveyCases&&) noexcept;

    /// The lists counted, in their order.
    const std::vector<SurveyList>& lists() const { return m_lists; }
    /// Each list's own figures, counted by its slots, in the same order.
    const std::vector<Summary>& listFigures() const { return m_listFigures; }
    /// Whether a cancel stopped the counting before the last list.
    bool cancelled() const { return m_cancelled; }

    std::size_t caseCount() const;
    /// The survey's figures by case, its summary called name.
    CaseFigures figures(const std::string& name) const;
    /// The final code of a number's case; nullptr when the number is not in the survey.
    /// The inner none is a case never attempted.
    std::optional<Code> finalCodeOf(std::string_view number) const;
    /// Whether the number's case is resolved: in the survey, with a final class other than UH,
    /// NC (an answering machine) or O (an appointment), which all want another call.
    bool resolved(std::string_view number) const;

    /// Whether some list of the survey keeps an appointment for the number's case: someone
    /// there asked to be called, so the case is known to be eligible.
    bool hasAppointment(std::string_view number) const;

    /// The case of a number as a place among the caseCount() cases (in the order the survey
    /// first met their numbers); none when the number is not in the survey.
    std::optional<std::uint32_t> caseOf(std::string_view number) const;
    /// The number of a case, as the list that first held it holds it.
    std::string_view numberOf(std::uint32_t place) const;
    /// The final code of a case; none when it was never attempted.
    Code finalCodeOfCase(std::uint32_t place) const;

    /// Calls line for every case, in the order the survey first met their numbers. Walks the
    /// lists again for what only the exports need.
    void forEachCase(const std::function<void(const CaseLine& line)>& line) const;

    /// The heap the cases take beyond their lists, in bytes (for the benchmarks).
    std::size_t heapBytes() const;

private:
    struct Index;

    std::vector<SurveyList> m_lists;
    std::vector<Summary> m_listFigures;
    std::unique_ptr<Index> m_index;
    bool m_cancelled = false;
};

}  // namespace report
