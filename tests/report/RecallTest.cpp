/*
 * Checks which numbers of a survey are to be called again, when, and in what order. Each case is
 * written down as a number with its attempts, loaded into a phone table by Survey and read back as
 * survey cases, which then go to dueCases or recallFigures together with the recall rules. The
 * present moment is passed in as a fixed Moscow time, so the results do not depend on the clock.
 * The last tests follow the figures into the text and JSON summaries and read the rules themselves
 * from text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "phonelist/PhoneTable.h"
#include "phonelist/RandomSource.h"
#include "report/Recall.h"
#include "report/SummaryText.h"

namespace report {
namespace {

using phonelist::Appointment;
using phonelist::Moment;

// Offset from UTC in minutes: three hours.
constexpr std::int16_t kMoscow = 180;
// In milliseconds, the unit of utcMilliseconds.
constexpr std::int64_t kMinute = 60'000;
// Monday 1 July 2024, 00:00 in Moscow.
constexpr std::int64_t kMondayMidnight = 1'719'792'000'000 - kMoscow * kMinute;

/// A moment in Moscow: days after Monday 1 July 2024, at hour:minute local time.
Moment at(int day, int hour, int minute = 0) {
    // Days run on past the week: 5 and 6 are Saturday and Sunday, 7 is the next Monday. For
    // example at(5, 11) lies 5 * 1440 + 660 = 7860 minutes after the first midnight.
    return {kMondayMidnight + (std::int64_t{day} * 24 * 60 + hour * 60 + minute) * kMinute,
            kMoscow};
}

struct Tried {
    std::int32_t code;
    Moment when;
};

/// A case of a survey: its number, its attempts (each a slot of a list of its own), and an
/// appointment kept in the first of them.
struct SurveyCase {
    std::string number;
    std::vector<Tried> attempts;
    // Without a value the case has no appointment.
    std::optional<Appointment> appointment;
    std::string note;
};

/// The survey of the cases: one list holding every case's attempts, a row for each attempt
/// (so that the lists read as a survey would read many).
class Survey {
public:
    // Writes the rows in the order of the cases and of their attempts. The cells of a row have to
    // be added in the table's order: five for numbers, five for codes, five for notes. Only the
    // first cell of each five is filled, so a row stands for one attempt.
    explicit Survey(const std::vector<SurveyCase>& cases) {
        phonelist::RowBuffer rows;
        for (const SurveyCase& wanted : cases) {
            // A case that was never attempted still needs a row, or its number would not be in the
            // survey at all.
            const std::size_t count = std::max<std::size_t>(1, wanted.attempts.size());
            for (std::size_t k = 0; k < count; ++k) {
                const bool tried = k < wanted.attempts.size();
                if (tried) {
                    // The attempt's time is given before the cells of its row. Every attempt is
                    // made by the same interviewer, who is not the one the tests below choose
                    // cases for.
                    rows.addAttempt(1, {wanted.attempts[k].when.utcMilliseconds,
                                        wanted.attempts[k].when.offsetMinutes, "Олег"});
                }
                rows.addText(wanted.number);
                for (int f = 1; f < 5; ++f) rows.addEmpty();
                if (tried) {
                    rows.addInteger(wanted.attempts[k].code);
                } else {
                    // A number with an empty code cell is one not yet called.
                    rows.addEmpty();
                }
                for (int f = 1; f < 5; ++f) rows.addEmpty();
                // The note stands in the last row of the case only, so a case with three attempts
                // shows whether the note is found beside the latest one.
                if (k + 1 == count && !wanted.note.empty()) {
                    rows.addText(wanted.note);
                } else {
                    rows.addEmpty();
                }
                for (int f = 1; f < 5; ++f) rows.addEmpty();
            }
            // Filed once under the number, after all rows of the case, and not tied to one
            // attempt.
            if (wanted.appointment) rows.addAppointment(wanted.number, *wanted.appointment);
        }
        m_table.load(std::move(rows));
        // The cases are built from a pointer to m_table, so the table has to be loaded first.
        m_cases = SurveyCases::ofTables({{"опрос.tel", &m_table}});
    }

    const SurveyCases& cases() const { return *m_cases; }

private:
    // Declared before m_cases and therefore destroyed after it, so the table outlives the cases
    // built from it.
    phonelist::PhoneTable m_table;
    std::shared_ptr<const SurveyCases> m_cases;
};

// Code 3 is the no-answer code, which leaves a case open for another call. The attempts keep the
// order in which the moments are given.
std::vector<Tried> noAnswers(std::initializer_list<Moment> moments) {
    std::vector<Tried> tried;
    for (const Moment& moment : moments) tried.push_back({3, moment});
    return tried;
}

// The last field is a moment ten hours before the appointment: 08:00 for one at 18:00. onlyMine
// keeps the case from every other interviewer.
Appointment appointmentAt(Moment when, const std::string& interviewer, bool onlyMine = false) {
    return {when.utcMilliseconds, when.offsetMinutes, onlyMine, interviewer,
            when.utcMilliseconds - 600 * kMinute};
}

struct DueCaseRow {
    const char* name;
    SurveyCase wanted;
    Moment now;
    bool due;
    // Whether the case must come with its appointment; compared only when due is true.
    bool forAppointment = false;
};

// The rows come in pairs around a limit. With a delay of 120 minutes, a call at 11:00 is due again
// at 13:00 exactly, while one at 11:01 has waited 119 minutes and is not. Another interviewer's
// 18:00 appointment is still theirs at 18:29 and open to others from 18:30. An earlier result that
// settles the case, such as the refusal before a no-answer, keeps it closed.
TEST(RecallTest, CasesAreDueByTheirDelaysAttemptsOccasionsAppointmentsAndCallingHours) {
    const RecallRules rules = RecallRules::defaults();
    // An appointment overrides the calling hours and the number of attempts. Until it is kept it
    // also holds the case back: after a call at 15:00 the delay is over by 17:30, yet the case
    // waits for 18:00. A call at 17:50 counts as keeping the 18:00 appointment, after which the
    // ordinary delay applies, so at 20:00, 130 minutes later, the case is due without an
    // appointment.
    const std::vector<DueCaseRow> rows = {
        {"NoAnswerPastItsDelay", {"1", noAnswers({at(0, 10)})}, at(0, 13), true},
        {"NoAnswerWithinItsDelay", {"1", noAnswers({at(0, 12)})}, at(0, 13), false},
        {"DelayJustOver", {"1", noAnswers({at(0, 11)})}, at(0, 13), true},
        {"DelayOneMinuteShort", {"1", noAnswers({at(0, 11, 1)})}, at(0, 13), false},
        {"OneAttemptLeft",
         {"1", noAnswers({at(0, 9), at(0, 10), at(0, 11), at(0, 17, 30), at(0, 19)})},
         at(1, 10),
         true},
        {"AllSixAttemptsHad",
         {"1", noAnswers({at(0, 9), at(0, 10), at(0, 11), at(0, 17, 30), at(0, 19), at(1, 9)})},
         at(2, 10),
         false},
        {"WeekdayEveningOccasion", {"1", noAnswers({at(0, 10)})}, at(0, 20, 30), true},
        {"AfterTheCallingHours", {"1", noAnswers({at(0, 10)})}, at(0, 21, 10), false},
        {"BeforeTheCallingHours", {"1", noAnswers({at(0, 10)})}, at(1, 8, 50), false},
        {"WeekendBeforeItsOccasion", {"1", noAnswers({at(0, 10)})}, at(5, 9, 30), false},
        {"WeekendWithinItsOccasion", {"1", noAnswers({at(0, 10)})}, at(5, 11), true},
        {"WeekendAfterItsOccasion", {"1", noAnswers({at(0, 10)})}, at(6, 19), false},
        {"ResolvedByAnInterview", {"1", {{3, at(0, 9)}, {1, at(0, 10)}}}, at(1, 12), false},
        {"ARefusalFollowedByANoAnswer", {"1", {{2, at(0, 9)}, {3, at(0, 10)}}}, at(1, 12), false},
        {"NeverAttempted", {"1", {}}, at(1, 12), false},
        {"AppointmentOfMineAtItsTime",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Анна")},
         at(0, 18),
         true,
         true},
        {"AppointmentOfMineNotYet",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Анна")},
         at(0, 17, 50),
         false},
        {"AppointmentOfAnotherWithinTheirHalfHour",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Олег")},
         at(0, 18, 29),
         false},
        {"AppointmentOfAnotherAfterTheirHalfHour",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Олег")},
         at(0, 18, 30),
         true,
         true},
        {"AppointmentOnlyForAnother",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Олег", true)},
         at(0, 20),
         false},
        {"AppointmentOnlyForMe",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 18), "Анна", true)},
         at(0, 20),
         true,
         true},
        {"AppointmentOutsideTheCallingHours",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 22), "Анна")},
         at(0, 22, 5),
         true,
         true},
        {"AppointmentAfterAllAttempts",
         {"1", noAnswers({at(0, 9), at(0, 10), at(0, 11), at(0, 17, 30), at(0, 19), at(1, 9)}),
          appointmentAt(at(1, 18), "Анна")},
         at(1, 18),
         true,
         true},
        {"AppointmentKeptThenTheDelay",
         {"1", noAnswers({at(0, 10), at(0, 18)}), appointmentAt(at(0, 18), "Анна")},
         at(0, 19),
         false},
        {"AppointmentKeptThenOrdinaryRules",
         {"1", noAnswers({at(0, 10), at(0, 17, 50)}), appointmentAt(at(0, 18), "Анна")},
         at(0, 20),
         true},
        {"AppointmentNotKeptByAnEarlierCall",
         {"1", noAnswers({at(0, 10), at(0, 15)}), appointmentAt(at(0, 18), "Анна")},
         at(0, 17, 30),
         false},
    };
    for (const DueCaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A survey of one case for each row, so no other case can affect the result and the random
        // order plays no part.
        const Survey survey({row.wanted});
        phonelist::RandomSource random;
        const DueChoice choice = dueCases(survey.cases(), rules, row.now, "Анна", 100, random);
        // Stops the test when the size is wrong, since cases[0] is read below.
        ASSERT_EQ(choice.cases.size(), row.due ? 1U : 0U);
        EXPECT_EQ(choice.due, row.due ? 1U : 0U);
        if (row.due) {
            EXPECT_EQ(choice.cases[0].number, "1");
            EXPECT_EQ(choice.cases[0].appointment.has_value(), row.forAppointment);
            EXPECT_EQ(choice.cases[0].attempts, row.wanted.attempts.size());
        }
    }
}

TEST(RecallTest, DueCasesComeInTheirOrderUpToTheLimitWithTheirNotes) {
    // The appointment comes first. Then comes the case not yet tried in the present occasion, then
    // those with fewer attempts, and among equal numbers of attempts the one that has waited
    // longer: 09:00 before 11:00. "waited-longest" has in fact the latest call of all and owes its
    // place to the occasion alone. "resolved" has an interview and must not appear.
    const std::vector<SurveyCase> cases = {
        {"tried-often", noAnswers({at(0, 9), at(0, 10), at(0, 11)}), std::nullopt, "3"},
        {"waited-less", noAnswers({at(0, 11)})},
        {"tried-in-day", noAnswers({at(0, 9)})},
        {"appointment", noAnswers({at(0, 9), at(0, 10), at(0, 11), at(0, 12)}),
         appointmentAt(at(0, 14), "Анна"), "в 14"},
        {"waited-longest", noAnswers({at(0, 17, 30)})},
        {"resolved", {{1, at(0, 9)}}},
    };
    const Survey survey(cases);
    phonelist::RandomSource random;
    // Monday 14:00: "waited-longest" was last tried in the evening occasion, so it comes
    // before those tried in the day already.
    const Moment now = at(7, 14);
    DueChoice choice = dueCases(survey.cases(), RecallRules::defaults(), now, "Анна", 10, random);
    std::vector<std::string> order;
    for (const DueCase& line : choice.cases) order.push_back(line.number);
    EXPECT_EQ(order, (std::vector<std::string>{"appointment", "waited-longest", "tried-in-day",
                                               "waited-less", "tried-often"}));
    EXPECT_EQ(choice.cases[0].note, "в 14");
    EXPECT_EQ(choice.cases[4].note, "3");
    // The latest of the three attempts, not the first.
    EXPECT_EQ(choice.cases[4].last->utcMilliseconds, at(0, 11).utcMilliseconds);

    choice = dueCases(survey.cases(), RecallRules::defaults(), now, "Анна", 2, random);
    // due counts the cases before the limit cuts the list to two.
    EXPECT_EQ(choice.due, 5U);
    ASSERT_EQ(choice.cases.size(), 2U);
    EXPECT_EQ(choice.cases[1].number, "waited-longest");

    // A number never to be called is left out, and counted.
    choice = dueCases(survey.cases(), RecallRules::defaults(), now, "Анна", 10, random,
                      [](std::string_view number) { return number == "appointment"; });
    EXPECT_EQ(choice.due, 4U);
    EXPECT_EQ(choice.neverCall, 1U);
    EXPECT_EQ(choice.cases[0].number, "waited-longest");
}

// The cases differ in nothing but their numbers, so only chance can decide which comes first. With
// the limit of 1 each seed yields one of them. If each is equally likely, 30 draws miss one of the
// three with a chance of about 3 * (2/3)^30, or 1.6 in 100,000.
TEST(RecallTest, EqualCasesComeInARandomOrder) {
    std::vector<SurveyCase> cases;
    for (const char* number : {"a", "b", "c"}) cases.push_back({number, noAnswers({at(0, 9)})});
    const Survey survey(cases);
    std::set<std::string> firsts;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        phonelist::RandomSource random;
        random.seed(seed);
        const DueChoice choice =
            dueCases(survey.cases(), RecallRules::defaults(), at(0, 14), "", 1, random);
        ASSERT_EQ(choice.cases.size(), 1U);
        firsts.insert(choice.cases[0].number);
    }
    EXPECT_EQ(firsts, (std::set<std::string>{"a", "b", "c"}));
}

TEST(RecallTest, WhenNothingIsDueItSaysWhenTheNextCaseWillBe) {
    struct Row {
        const char* name;
        SurveyCase wanted;
        Moment now;
        std::optional<Moment> next;
    };
    // The next moment is the first at which both the delay and the occasions allow a call. A
    // no-answer on Friday at 20:00 has waited enough by 22:00, which is too late, so the case
    // moves to Saturday at 10:00. Another interviewer's appointment at 15:00 gives 15:30, when
    // their half hour is over. After six attempts and with no appointment there is no next moment.
    const std::vector<Row> rows = {
        {"AfterItsDelay", {"1", noAnswers({at(0, 12)})}, at(0, 13), at(0, 14)},
        {"DelayEndsAfterHours", {"1", noAnswers({at(4, 20)})}, at(4, 20, 30), at(5, 10)},
        {"NowOutsideEveryOccasion", {"1", noAnswers({at(0, 10)})}, at(0, 23), at(1, 9)},
        {"AnAppointment",
         {"1", noAnswers({at(0, 10)}), appointmentAt(at(0, 15, 40), "Анна")},
         at(0, 12, 30),
         at(0, 15, 40)},
        {"AnotherInterviewersAppointment",
         {"1", noAnswers({at(0, 12)}), appointmentAt(at(0, 15), "Олег")},
         at(0, 13),
         at(0, 15, 30)},
        {"NoneEver",
         {"1", noAnswers({at(0, 9), at(0, 10), at(0, 11), at(0, 17, 30), at(0, 19), at(1, 9)})},
         at(2, 10),
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Survey survey({row.wanted});
        phonelist::RandomSource random;
        const DueChoice choice =
            dueCases(survey.cases(), RecallRules::defaults(), row.now, "Анна", 10, random);
        EXPECT_TRUE(choice.cases.empty());
        // Both must have a value or both lack one before the value is read below.
        ASSERT_EQ(choice.nextDue.has_value(), row.next.has_value());
        if (row.next) {
            EXPECT_EQ(*choice.nextDue, row.next->utcMilliseconds);
        }
    }
}

TEST(RecallTest, CasesWithAllTheirAttemptsAreFinalAndToldByTheOccasionsTried) {
    // "day-only" used its six attempts on weekdays in the daytime; "every-occasion" spread them
    // over day, evening and weekend, and its calls are not in order of time. "appointed" also has
    // six but an appointment still ahead, so it is not exhausted. "interviewed" has six attempts
    // too, but the last one settled it. That leaves two exhausted cases, one of them tried in
    // every occasion.
    const std::vector<SurveyCase> cases = {
        {"day-only", noAnswers({at(0, 9), at(0, 11), at(0, 13), at(1, 9), at(1, 11), at(1, 13)})},
        {"every-occasion",
         noAnswers({at(0, 9), at(0, 17, 30), at(5, 11), at(1, 9), at(1, 18), at(6, 11)})},
        {"appointed", noAnswers({at(0, 9), at(0, 11), at(0, 13), at(1, 9), at(1, 11), at(1, 13)}),
         appointmentAt(at(2, 18), "Анна")},
        {"attempts-left", noAnswers({at(0, 9)})},
        {"interviewed",
         {{3, at(0, 9)},
          {3, at(0, 10)},
          {3, at(0, 11)},
          {3, at(0, 12)},
          {3, at(0, 13)},
          {1, at(0, 14)}}},
    };
    const Survey survey(cases);
    const RecallFigures figures = recallFigures(survey.cases(), RecallRules::defaults());
    EXPECT_EQ(figures.exhausted, 2);
    EXPECT_EQ(figures.everyOccasion, 1);
    EXPECT_EQ(figures.appointed, 1);
    EXPECT_TRUE(survey.cases().hasAppointment("appointed"));
    EXPECT_FALSE(survey.cases().hasAppointment("day-only"));
    // Someone at the appointed number asked to be called: eligible (O), never UH, under the
    // code of its attempts all the same.
    const CaseFigures byCase = survey.cases().figures("опрос");
    EXPECT_EQ(byCase.cases.classes.o, 1);
    // "day-only", "every-occasion" and "attempts-left".
    EXPECT_EQ(byCase.cases.classes.uh, 3);
    EXPECT_EQ(byCase.cases.classes.i, 1);
    EXPECT_EQ(*survey.cases().finalCodeOf("appointed"), Code(3));
}

TEST(RecallTest, TheSummaryTellsTheCasesMadeFinalByTheirAttempts) {
    const Survey survey({
        {"day-only", noAnswers({at(0, 9), at(0, 11), at(0, 13), at(1, 9), at(1, 11), at(1, 13)})},
        {"every-occasion",
         noAnswers({at(0, 9), at(0, 17, 30), at(5, 11), at(1, 9), at(1, 18), at(6, 11)})},
    });
    const RecallRules rules = RecallRules::defaults();
    const RecallFigures recall = recallFigures(survey.cases(), rules);
    FolderSummary summary;
    // The summary itself holds a survey without tables; the figures under test reach it through
    // parts.
    summary.survey = SurveyCases::ofTables({});
    const CaseFigures cases = survey.cases().figures("Опрос");
    // parts holds pointers to these locals, so they must live until both summaries are written.
    const SummaryParts parts{&cases, false, &recall, &rules};
    const std::string table = summaryTable(summary, parts);
    EXPECT_NE(table.find("Перезвоны: не более 6 попыток на номер, промежутков звонков 3"),
              std::string::npos)
        << table;
    // A line of the table: its label, then its count at the end.
    auto count = [&table](const std::string& label) {
        const std::size_t at = table.find(label);
        if (at == std::string::npos) return std::string("none");
        const std::string line = table.substr(at, table.find('\n', at) - at);
        return line.substr(line.find_last_of(' ') + 1);
    };
    EXPECT_EQ(count("Без итога после всех попыток (UH)"), "2") << table;
    // The two leading spaces belong to the label: this line is indented under the one before it.
    EXPECT_EQ(count("  из них набраны во всех промежутках"), "1") << table;
    EXPECT_EQ(count("С назначенным звонком, без итога"), "0") << table;
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(summaryJson(summary, parts))).object();
    const QJsonObject recallJson = json.value(QStringLiteral("recall")).toObject();
    EXPECT_EQ(recallJson.value(QStringLiteral("max_attempts")).toInt(), 6);
    EXPECT_EQ(recallJson.value(QStringLiteral("exhausted")).toInt(), 2);
    EXPECT_EQ(recallJson.value(QStringLiteral("exhausted_every_occasion")).toInt(), 1);
    EXPECT_EQ(recallJson.value(QStringLiteral("appointed")).toInt(), 0);
}

TEST(RecallTest, RulesAreReadFromTheirTextAndAWrongValueKeepsItsDefault) {
    RecallText text;
    text.delays = {{3, 30}, {5, 1440}};
    text.maxAttempts = 4;
    // Day names may be Russian or English and in either case, alone, in a comma list or as a
    // range, and a range may run over the end of the week. Semicolons part the occasions, and
    // 24:00 is accepted as an end.
    text.occasions = "Пн-Пт 09:00-13:00; sat, Sun 12:00-24:00; Fri-Mon 20:00-21:00";
    text.hours = "08:30-22:00";
    std::vector<std::string> problems;
    RecallRules rules = RecallRules::of(text, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(rules.delayOf(3), 30 * kMinute);
    EXPECT_EQ(rules.delayOf(5), 1440 * kMinute);
    // No delay was written for code 4, and it has none by default.
    EXPECT_EQ(rules.delayOf(4), 0);
    EXPECT_EQ(rules.maxAttempts, 4);
    // Days are bits with Monday as the lowest, times are minutes after midnight. Fri-Mon is 0x10 +
    // 0x20 + 0x40 + 0x01 = 0x71.
    EXPECT_EQ(rules.occasions,
              (std::vector<CallingOccasion>{
                  {0x1F, 9 * 60, 13 * 60}, {0x60, 12 * 60, 24 * 60}, {0x71, 20 * 60, 21 * 60}}));
    EXPECT_EQ(rules.hours, (CallingOccasion{0x7F, 8 * 60 + 30, 22 * 60}));

    // Each value is wrong in its own way: no attempts, a misspelt day, hours that end before they
    // begin, a negative delay, and a delay that is not a number of minutes. That makes five
    // problems, and each value falls back by itself.
    text.maxAttempts = 0;
    text.occasions = "Mon-Fry 09:00-17:00";
    text.hours = "21:00-09:00";
    text.delays = {{3, -5}, {5, RecallText::kNotMinutes}};
    // Emptied so that the five counted come from this call alone.
    problems.clear();
    rules = RecallRules::of(text, &problems);
    EXPECT_EQ(problems.size(), 5U);
    EXPECT_EQ(rules.maxAttempts, 6);
    EXPECT_EQ(rules.occasions, RecallRules::defaults().occasions);
    EXPECT_EQ(rules.hours, RecallRules::defaults().hours);
    EXPECT_EQ(rules.delayOf(3), 120 * kMinute);
    // Code 5 has no delay by default, so its fallback is 0, unlike the 120 minutes of code 3.
    EXPECT_EQ(rules.delayOf(5), 0);

    // Nothing written is the defaults.
    problems.clear();
    EXPECT_EQ(RecallRules::of(RecallText(), &problems).occasions,
              RecallRules::defaults().occasions);
    // The list of problems may be left out.
    EXPECT_EQ(RecallRules::of(RecallText()).delayOf(3), 120 * kMinute);
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace report
