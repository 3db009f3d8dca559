#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "phonelist/Attempt.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneDocument.h"
#include "sample/Sample.h"
#include "sample/SamplePlan.h"

namespace team {

/// One slot of a list that holds a number, as the list holds it: an attempt of that number
/// when it carries a code.
struct ResultRow {
    std::string number;                ///< the written form, "44-25-34"
    std::optional<std::int32_t> code;  ///< none when nobody has worked on it yet
    std::string note;
    std::int32_t row = 0;   ///< the list's row, from 0
    std::int32_t slot = 1;  ///< 1..5
    /// When the code was set and by whom, as the list keeps it; none for a slot without a
    /// code, and for a code whose time the list does not know, which the server dates by the
    /// save.
    std::optional<phonelist::Attempt> attempt;
    bool operator==(const ResultRow&) const = default;
};

/// What the server learns of a saved list: its slots that hold a number.
struct ListUpload {
    /// The list's identity (phonelist::ListId::hex()), which its uploads are known by; empty
    /// for an upload journaled by a program of before, known by its name alone.
    std::string listId;
    /// The file's name as the window shows it (valid UTF-8), for people to read.
    std::string name;
    /// When the list was saved, in UTC milliseconds: of two uploads of one list the later
    /// save counts. None when not known: the upload's time stands for it.
    std::optional<std::int64_t> savedAt;
    std::vector<ResultRow> rows;
    bool operator==(const ListUpload&) const = default;
};

/// Where a machine stands in the server's blacklist: what to ask from next time.
struct BlacklistPosition {
    /// The oldest transaction that was still running when the lines were read.
    std::int64_t position = 0;
    /// The id of the last line read, as the first versions of the program counted them;
    /// kept only until the first read from a server of this version.
    std::optional<std::int64_t> legacyId;
    bool operator==(const BlacklistPosition&) const = default;
};

/// Blacklist lines the server holds beyond a position.
struct BlacklistUpdate {
    /// Each one number; a line read before may come again.
    std::vector<std::string> lines;
    BlacklistPosition next;  ///< ask from here next time
};

/// What became of the firm's do-not-call list since a position.
struct DoNotCallUpdate {
    /// Numbers the list holds now that were added since; one may come again.
    std::vector<std::string> added;
    /// Numbers a supervisor took out since, which the list does not hold now.
    std::vector<std::string> removed;
    /// Ask from here next time: the server's position, as BlacklistPosition::position.
    std::int64_t next = 0;
};

/// A survey's own rules, set by a supervisor: each the lines of a section of Quorlen.ini as
/// it writes them ("Delay3=120", one a line), none for a section the supervisor did not set.
struct SurveyRules {
    std::optional<std::string> recall;  ///< [Recall]
    std::optional<std::string> codes;   ///< [Codes]
    bool operator==(const SurveyRules&) const = default;
};

/// How many of the survey's cases one final code decides.
struct FinalCodeCount {
    std::optional<std::int32_t> code;  ///< none for the cases nobody worked on
    /// The code's class as the server has it: "I", "R", "UH", "UO" or "NE".
    std::string aaporClass;
    std::int64_t cases = 0;
    bool operator==(const FinalCodeCount&) const = default;
};

/// The survey's figures by case over every login's uploads: a case is a number of the
/// survey, counted once with its final disposition, which its attempts over every list
/// decide.
struct TeamCaseFigures {
    /// Ascending by code, the cases without a code last.
    std::vector<FinalCodeCount> finalCodes;
    std::int64_t cases = 0;
    std::int64_t attempts = 0;  ///< the coded slots of every list
    std::int64_t lists = 0;
    std::int64_t interviewers = 0;  ///< the logins that uploaded them
    /// The survey's sample plan, when it has one (replicates > 0): once a replicate is out,
    /// the cases are the released replicates' numbers alone.
    std::uint16_t replicates = 0;
    std::uint16_t releasedReplicates = 0;
};

/// What became of a list's reservation.
enum class ReserveStatus {
    Reserved,  ///< every number is in the survey's register under this interviewer
    Offline,   ///< drawn without the server: others may hold the same numbers
};

/// Whether a survey may be worked on.
enum class SurveyState {
    Unknown,  ///< no supervisor has added it
    Open,
    Closed,  ///< its results are still taken, but no new numbers are given out
};

/// A survey's sample plan as the server keeps it, and how far its sample has gone.
struct TeamSampleState {
    /// The plan; its seed only for a supervisor's login (seedKnown), 0 for the others.
    sample::SamplePlan plan;
    bool seedKnown = false;
    /// As the draw found them, in the plan's order.
    std::vector<sample::Stratum> strata;
    std::string madeBy;
    std::string madeAt;
    /// How many replicates are out, the first ones.
    std::uint16_t released = 0;
    /// Per replicate: its numbers handed out to lists, and those passed over because the
    /// register or the do-not-call list held them by their turn.
    std::vector<std::int64_t> given;
    std::vector<std::int64_t> passed;

    /// How many numbers replicate r holds (sample::Sample::replicateSize).
    std::int64_t replicateSize(std::uint16_t r) const;
    /// The numbers of the released replicates still to be handed out.
    std::int64_t left() const;
    /// The numbers handed out to lists in every replicate.
    std::int64_t givenTotal() const;
};

/// A number of the survey's sample handed to a list.
struct TeamSampleNumber {
    std::string number;  ///< the written form, "44-25-34"
    std::uint16_t replicate = 0;
    std::uint32_t stratum = 0;  ///< the plan's exchange by position
    double probability = 0;
    bool operator==(const TeamSampleNumber&) const = default;
};

/// Whether a plan was the survey's first or took the place of another.
enum class PlanStored { Stored, Replaced };

/// Whether the blacklist line may be shared with the team: one number as the program writes
/// it (the exchange, "-", two digits, "-", two digits), at most 20 characters. Other lines
/// stay in the machine's own blacklist.
bool isShareableBlacklistLine(std::string_view line);

/// The synchronous work with the team's server over one connection, for one thread at a
/// time. Every call is one statement, so that no lock is held across a round trip, and
/// throws Error. The database must have been set up (Problem::NotSetUp otherwise); no call
/// makes tables.
class TeamServer {
public:
    explicit TeamServer(std::string connection, Connection::Timeouts timeouts = {});

    /// Connects and checks the tables now; throws Error.
    void open();
    Connection& connection() { return m_connection; }

    /// Whether the survey exists and is open.
    SurveyState surveyState(const std::string& survey);
    /// Throws Error (Problem::UnknownSurvey) unless a supervisor added the survey.
    void requireSurvey(const std::string& survey);

    /// The lines added after the position, and the position to ask from next time.
    BlacklistUpdate blacklistSince(const BlacklistPosition& since);
    /// Adds the lines the server lacks; returns those it refused as not one number each.
    std::vector<std::string> addBlacklistLines(const std::vector<std::string>& lines);
    /// Adds to the firm's do-not-call list, shared by every survey, the numbers it lacks;
    /// returns those it refused as not numbers written as the program writes them.
    std::vector<std::string> addDoNotCallNumbers(const std::vector<std::string>& numbers);

    /// The numbers of the exchange nobody may be given in the survey, as index
    /// first*100+second: those its register holds and those of the firm's do-not-call list.
    /// One row, whatever their number.
    std::bitset<phonelist::kNumbersPerExchange> issuedNumbers(const std::string& survey,
                                                              std::int32_t station);

    /// Fills the document with count numbers of its exchange that the blacklist text does
    /// not contain and nobody holds in the survey's register, and enters them there under
    /// this login. The list is entered whole in one statement or not at all: when someone
    /// took some of its numbers meanwhile, it is drawn again under the same rule knowing
    /// every taken number, and a failure leaves neither the register nor the document
    /// changed. The environment's random source must be this thread's own.
    phonelist::GenerateResult makeReservedList(phonelist::PhoneDocument& document,
                                               std::int32_t count, std::string_view blacklistText,
                                               const std::string& survey,
                                               const std::string& interviewer,
                                               const std::string& listId,
                                               phonelist::GenerateEnvironment environment = {});

    /// Enters numbers drawn without the server into the register, marked offline, as far as
    /// nobody else holds them; returns those that someone else held already. Entering them
    /// again changes nothing.
    std::vector<std::string> registerOffline(const std::string& survey, std::int32_t station,
                                             const std::string& interviewer,
                                             const std::string& listId,
                                             const std::vector<std::string>& numbers);

    /// Gives back the numbers of this login's list that carry no result; returns how many.
    std::int64_t releaseList(const std::string& survey, const std::string& listId);

    /// Replaces this login's earlier upload of the list (by its id) by this one, unless that
    /// one was saved later; the rows it no longer holds go. Only numbers issued to this
    /// login in the survey count: the others are returned. interviewer is the name the
    /// upload goes under (the login when empty); each attempt keeps its own.
    std::vector<std::string> uploadResults(const std::string& survey,
                                           const std::string& interviewer,
                                           const ListUpload& upload);

    /// The survey's figures by case over every login's uploads, in one statement; throws
    /// Problem::UnknownSurvey for a survey nobody added.
    TeamCaseFigures caseFigures(const std::string& survey);

    /// Holds the survey's numbers (at most kMaxListNumbers, written as the program writes
    /// them) for this login for the minutes (1..1440), those no other login holds now, and
    /// returns them sorted. A hold ends once this login uploads an attempt of the number made
    /// since, or when its time is out; asking again for one's own makes it afresh.
    std::vector<std::string> holdRecalls(const std::string& survey,
                                         const std::vector<std::string>& numbers,
                                         std::int32_t minutes);
    /// Gives up this login's own holds of the numbers; returns how many there were.
    std::int64_t releaseRecalls(const std::string& survey, const std::vector<std::string>& numbers);

    /// The survey's sample drawn from the plan over the team's frame: every number of its
    /// exchanges less the server's blacklist and do-not-call list (sample::drawSample). Throws
    /// Error, and sample::PlanError when the plan is refused or the frame is too small.
    sample::Sample drawSample(const sample::SamplePlan& plan);
    /// Stores the plan with its drawn sample as the survey's, none of it released; a
    /// supervisor's call. A plan whose replicates have begun to be released is replaced only
    /// when asked (replace): the numbers it handed out stay in the register. Throws Error.
    PlanStored storeSamplePlan(const std::string& survey, const sample::SamplePlan& plan,
                               const sample::Sample& sample, bool replace);
    /// Releases the survey's next replicate, whole; a supervisor's call. Returns its number
    /// from 0. Throws Error: Problem::NoSamplePlan, Problem::SampleGivenOut when every one is
    /// out.
    std::uint16_t releaseReplicate(const std::string& survey);
    /// The survey's plan and how far its sample has gone; nothing when it has none.
    std::optional<TeamSampleState> sampleState(const std::string& survey);
    /// Takes for this login's list the next count (1..kMaxListNumbers) numbers of the
    /// released replicates that nobody was given, in their order, entered in the register
    /// as a reservation is; fewer when fewer are left. Asked again for the same list, gives
    /// the numbers it took. Throws Error: Problem::NoSamplePlan, Problem::SampleGivenOut
    /// when none is left.
    std::vector<TeamSampleNumber> takeSampleNumbers(const std::string& survey,
                                                    const std::string& interviewer,
                                                    const std::string& listId, std::int32_t count);
    /// The numbers added to the firm's do-not-call list and those taken out of it since the
    /// position (0 for the whole list), each as the list stands now.
    DoNotCallUpdate doNotCallSince(std::int64_t position);
    /// Which of the numbers (at most kMaxListNumbers) have a final result in the survey over
    /// every login's uploads (an interview, a refusal, a number that is no household's),
    /// sorted; nothing else of them is told.
    std::vector<std::string> resolvedNumbers(const std::string& survey,
                                             const std::vector<std::string>& numbers);
    /// The survey's own rules; none when no supervisor set any.
    std::optional<SurveyRules> surveyRules(const std::string& survey);

    /// Which of the numbers (at most kMaxListNumbers) the firm's do-not-call list holds,
    /// sorted, each once.
    std::vector<std::string> doNotCallAmong(const std::vector<std::string>& numbers);

private:
    Connection m_connection;
    bool m_checked = false;
    /// What this connection last learned of each exchange's register, per survey: where the
    /// next list of the exchange is drawn from.
    std::map<std::pair<std::string, std::int32_t>, std::bitset<phonelist::kNumbersPerExchange>>
        m_known;
};

/// The index first*100+second of a written number of the exchange, or -1 when it is not one.
int numberIndex(std::int32_t station, std::string_view written);

/// The written numbers of a document's table, in row and slot order.
std::vector<std::string> numbersOf(const phonelist::PhoneDocument& document);

}  // namespace team
