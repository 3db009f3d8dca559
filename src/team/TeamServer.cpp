/*
 * Calls functions in a PostgreSQL database through which a team shares its blacklist, do-not-call
 * numbers, number reservations, results and sample plans, and turns the answered rows into plain
 * structures. The methods reach the server through open(), which also checks the tables, and send
 * values as text, many of them packed into one array literal. The reads "since" a position hand
 * back the next position, which the caller keeps and passes in again. makeReservedList is the
 * involved path: it lets the document draw numbers and has the server confirm them, starting from
 * m_known, the taken numbers per survey and exchange that issuedNumbers also fills. A sample goes
 * through drawSample, storeSamplePlan, releaseReplicate and takeSampleNumbers in that order.
 */
#include "TeamServer.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "Error.h"
#include "Schema.h"
#include "phonelist/DoNotCallList.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneNumber.h"
#include "sample/Draw.h"

namespace team {

namespace {

std::vector<Parameter> parameters(const std::vector<std::string>& values) {
    return {values.begin(), values.end()};
}

// Reads the first column alone, so it suits statements that select one value a row; no rows give
// an empty vector.
std::vector<std::string> texts(const Rows& rows) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) out.push_back(rows.text(r, 0));
    return out;
}

// Only a conflict with other work on the server may go away by itself; makeReservedList passes
// every other problem on at once.
bool retryable(const Error& e) { return e.problem() == Problem::Conflict; }

// How often a list asks the server before it is drawn again from the start, and how often
// it is drawn so.
constexpr int kDrawRounds = 50;
// The rounds are counted from zero again in each attempt.
constexpr int kDrawAttempts = 5;

// The numbers of an exchange as taken_numbers writes them: the last four digits of each.
std::bitset<phonelist::kNumbersPerExchange> takenIn(const std::string& codes) {
    std::bitset<phonelist::kNumbersPerExchange> taken;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t at = 0; at + 4 <= codes.size(); at += 4) {
        const char* c = codes.data() + at;
        if (!digit(c[0]) || !digit(c[1]) || !digit(c[2]) || !digit(c[3])) continue;
        taken.set(static_cast<std::size_t>(((c[0] - '0') * 10 + (c[1] - '0')) * 100 +
                                           (c[2] - '0') * 10 + (c[3] - '0')));
    }
    return taken;
}

}  // namespace

// Measures from the end, because the tail "-dd-dd" has a fixed length and the exchange does not.
bool isShareableBlacklistLine(std::string_view line) {
    // The server holds the same rule; a line it would refuse never leaves the machine.
    if (line.size() < 7 || line.size() > 20) return false;
    // For "44-25-34" this is 8 - 6 = 2 digits of exchange. The lower bound of 7 above leaves at
    // least one digit here and keeps the unsigned subtraction from wrapping round.
    const std::size_t exchange = line.size() - 6;
    auto digits = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i) {
            if (line[i] < '0' || line[i] > '9') return false;
        }
        return true;
    };
    return digits(0, exchange) && line[exchange] == '-' && digits(exchange + 1, 2) &&
           line[exchange + 3] == '-' && digits(exchange + 4, 2);
}

// For station 44, "44-25-34" has the prefix "44-" and the rest "25-34", which gives 25 * 100 + 34
// = 2534. The prefix is compared as text, so "044-25-34" is not a number of station 44. A match
// lies in 0..9999, the same index that takenIn sets.
int numberIndex(std::int32_t station, std::string_view written) {
    const std::string prefix = std::to_string(station) + "-";
    if (written.size() != prefix.size() + 5 || !written.starts_with(prefix)) return -1;
    const std::string_view t = written.substr(prefix.size());
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(t[0]) || !digit(t[1]) || t[2] != '-' || !digit(t[3]) || !digit(t[4])) return -1;
    return ((t[0] - '0') * 10 + (t[1] - '0')) * 100 + (t[3] - '0') * 10 + (t[4] - '0');
}

std::vector<std::string> numbersOf(const phonelist::PhoneDocument& document) {
    std::vector<std::string> numbers;
    phonelist::forEachNumber(document.table(), [&](const phonelist::NumberSlot& slot) {
        // Makes a string of its own from the slot's number, so the result does not depend on the
        // document afterwards.
        numbers.emplace_back(slot.number);
    });
    return numbers;
}

TeamServer::TeamServer(std::string connection, Connection::Timeouts timeouts)
    : m_connection(std::move(connection), timeouts) {}

void TeamServer::open() {
    // Has to be read before the connection is opened: afterwards a new connection could not be
    // told from one that was there already.
    const bool wasConnected = m_connection.connected();
    m_connection.open();
    // A new connection may meet tables that another program upgraded meanwhile.
    if (!wasConnected || !m_checked) {
        checkSchema(m_connection);
        m_checked = true;
    }
}

SurveyState TeamServer::surveyState(const std::string& survey) {
    open();
    const Rows rows = m_connection.exec("SELECT quorlen.survey_state($1)", {survey});
    // A missing row and a null both mean that the survey is not known; neither is an error here,
    // and requireSurvey turns it into one.
    if (rows.size() == 0 || rows.isNull(0, 0)) return SurveyState::Unknown;
    // Any state other than "open" counts as closed, so a word this program does not know does not
    // open a survey.
    return rows.text(0, 0) == "open" ? SurveyState::Open : SurveyState::Closed;
}

// A closed survey passes; only an unknown one throws.
void TeamServer::requireSurvey(const std::string& survey) {
    if (surveyState(survey) == SurveyState::Unknown) {
        throw statementFailure("QR001", {}, survey);
    }
}

// The answer mixes two kinds of rows: one with next_position filled carries the position, and one
// with it null carries a blacklist line in the second column.
BlacklistUpdate TeamServer::blacklistSince(const BlacklistPosition& since) {
    open();
    const Rows rows = m_connection.exec(
        "SELECT next_position, line FROM quorlen.blacklist_since($1::bigint, $2::bigint)",
        {std::to_string(since.position),
         since.legacyId ? Parameter(std::to_string(*since.legacyId)) : std::nullopt});
    BlacklistUpdate update;
    // Starting from the caller's position means that an answer without a position row leaves the
    // caller where it stood, its legacyId included.
    update.next = since;
    // One row is reckoned as the position's. Without the lower bound of 0 an empty answer would
    // give -1, which becomes a huge size and makes reserve throw.
    update.lines.reserve(static_cast<std::size_t>(std::max(rows.size() - 1, 0)));
    for (int r = 0; r < rows.size(); ++r) {
        if (!rows.isNull(r, 0)) {
            update.next.position = rows.integer(r, 0);
            // From here on the position alone says where to go on, so the old id is not sent
            // again.
            update.next.legacyId.reset();
        } else {
            update.lines.push_back(rows.text(r, 1));
        }
    }
    return update;
}

std::vector<std::string> TeamServer::addBlacklistLines(const std::vector<std::string>& lines) {
    // With nothing to add, neither a connection nor a round trip is spent.
    if (lines.empty()) return {};
    open();
    return texts(m_connection.exec("SELECT quorlen.add_blacklist_lines($1::text[])",
                                   {arrayLiteral(parameters(lines))}));
}

std::vector<std::string> TeamServer::addDoNotCallNumbers(const std::vector<std::string>& numbers) {
    if (numbers.empty()) return {};
    open();
    return texts(m_connection.exec("SELECT quorlen.add_do_not_call($1::text[])",
                                   {arrayLiteral(parameters(numbers))}));
}

std::bitset<phonelist::kNumbersPerExchange> TeamServer::issuedNumbers(const std::string& survey,
                                                                      std::int32_t station) {
    open();
    const Rows rows = m_connection.exec("SELECT quorlen.taken_numbers($1, $2::int)",
                                        {survey, std::to_string(station)});
    std::bitset<phonelist::kNumbersPerExchange> issued = takenIn(rows.text(0, 0));
    // Replaces what was remembered instead of adding to it, so numbers given back since become
    // available to the next makeReservedList of this exchange.
    m_known[{survey, station}] = issued;
    return issued;
}

// The work happens inside document.generate, which is handed a claim callback that tries to enter
// the numbers and returns the ones to leave out, or nothing when there is no more to replace. The
// environment is taken by value, so setting its reserved and claim members does not touch the
// caller's copy.
phonelist::GenerateResult TeamServer::makeReservedList(
    phonelist::PhoneDocument& document, std::int32_t count, std::string_view blacklistText,
    const std::string& survey, const std::string& interviewer, const std::string& listId,
    phonelist::GenerateEnvironment environment) {
    const std::int32_t station = document.station();
    const std::string stationText = std::to_string(station);
    const std::bitset<phonelist::kNumbersPerExchange> blacklisted =
        phonelist::numbersInText(station, blacklistText);
    // The numbers are drawn from what this connection last learned of the exchange (read
    // afresh the first time). The server enters a list only whole and in one statement:
    // when someone took some of its numbers meanwhile it enters none and answers every
    // taken number of the exchange; those of the list are drawn again, the rest kept. So a
    // list costs one round trip while nobody else took its numbers, no lock outlives a
    // statement, and none is ever half entered.
    struct TooFew {};
    // A remembered view may be old. That costs at most further rounds, never a number given twice,
    // because the server decides when the list is entered.
    const auto known = m_known.find({survey, station});
    std::bitset<phonelist::kNumbersPerExchange> taken =
        known != m_known.end() ? known->second : issuedNumbers(survey, station);
    for (int attempt = 1;; ++attempt) {
        try {
            // A pointer to the local set, so the newer views that claim assigns to taken are seen
            // through it without setting it again.
            environment.reserved = &taken;
            // The list as it stands in this attempt: every number drawn and not refused so far. It
            // is made anew for each attempt, so a fresh start carries nothing over from a list
            // that failed.
            std::set<int> pending;
            int rounds = 0;
            environment.claim = [&](const std::vector<int>& drawn) {
                // Adds to the numbers kept from earlier rounds, since the statement must carry the
                // whole list each time. With 12, 2534 and 7000 pending and 2534 refused, a
                // replacement 3100 makes the next statement ask for 12, 3100 and 7000.
                pending.insert(drawn.begin(), drawn.end());
                // The draws stalled with nothing kept: there is nothing to enter.
                if (pending.empty()) return std::vector<int>{};
                std::vector<Parameter> written;
                written.reserve(pending.size());
                for (int n : pending) {
                    // Splits the index back into its two pairs: 2534 becomes 25 and 34.
                    written.push_back(phonelist::writtenForm(station, n / 100, n % 100));
                }
                while (true) {
                    open();
                    const Rows answer = m_connection.exec(
                        "SELECT quorlen.reserve($1, $2::int, $3, $4, $5::text[])",
                        {survey, stationText, interviewer, listId, arrayLiteral(written)});
                    // A null answer means that the whole list was entered. Its numbers are then
                    // marked as taken, so that the view stored after generate keeps the next list
                    // from drawing them again.
                    if (answer.isNull(0, 0)) {
                        for (int n : pending) taken.set(static_cast<std::size_t>(n));
                        return std::vector<int>{};
                    }
                    // The answer is the full current state of the exchange, so it replaces the old
                    // view. It is stored at once and taken outlives the attempt, so both a new
                    // attempt and a later call start from it even when this one throws.
                    taken = takenIn(answer.text(0, 0));
                    m_known[{survey, station}] = taken;
                    // Drawn from a view that had grown old: drawn again from the start, so
                    // that an exchange with too few numbers left is refused as such.
                    if (static_cast<int>((taken | blacklisted).count()) + count >
                            phonelist::kNumbersPerExchange ||
                        ++rounds == kDrawRounds) {
                        throw TooFew{};
                    }
                    std::vector<int> refused;
                    for (int n : pending) {
                        if (taken[static_cast<std::size_t>(n)]) refused.push_back(n);
                    }
                    // None of its own: the number it met was given back meanwhile. Asked
                    // again as it stands.
                    if (refused.empty()) continue;
                    // Must come before the loop below, while refused still holds only numbers of
                    // this list.
                    for (int n : refused) pending.erase(n);
                    // Every taken number is left out of the draws to come, not only these.
                    for (std::size_t n = 0; n < taken.size(); ++n) {
                        if (taken[n]) refused.push_back(static_cast<int>(n));
                    }
                    return refused;
                }
            };
            const phonelist::GenerateResult result =
                document.generate(count, blacklistText, environment);
            // Stored only after generate has returned, when taken includes the numbers just
            // entered.
            m_known[{survey, station}] = taken;
            return result;
        } catch (const TooFew&) {
            // Earlier attempts fall through to the next turn of the loop. The Conflict thrown here
            // leaves the function, because a handler beside this one does not catch what this one
            // throws.
            if (attempt == kDrawAttempts) {
                throw Error(
                    Problem::Conflict,
                    "Номера станции разбирают быстрее, чем составляется список; повторите.");
            }
        } catch (const Error& e) {
            // Passes the server's own error on unchanged. After a conflict in an earlier attempt
            // the loop draws a new list from the latest view.
            if (!retryable(e) || attempt == kDrawAttempts) throw;
        }
    }
}

std::vector<std::string> TeamServer::registerOffline(const std::string& survey,
                                                     std::int32_t station,
                                                     const std::string& interviewer,
                                                     const std::string& listId,
                                                     const std::vector<std::string>& numbers) {
    open();
    // Unlike addDoNotCallNumbers, an empty list of numbers is sent as well, so the server gets to
    // check the survey and list either way.
    return texts(m_connection.exec(
        "SELECT quorlen.register_offline($1, $2::int, $3, $4, $5::text[])",
        {survey, std::to_string(station), interviewer, listId, arrayLiteral(parameters(numbers))}));
}

std::int64_t TeamServer::releaseList(const std::string& survey, const std::string& listId) {
    open();
    return m_connection.exec("SELECT quorlen.release($1, $2)", {survey, listId}).integer(0, 0);
}

std::vector<std::string> TeamServer::uploadResults(const std::string& survey,
                                                   const std::string& interviewer,
                                                   const ListUpload& upload) {
    open();
    // Eight columns of one table: the same index in each describes the same slot. Every row must
    // therefore add exactly one element to each of them, and a missing value goes in as null or an
    // empty string instead of being left out, or all later slots would shift.
    std::vector<Parameter> rows, slots, numbers, codes, notes, times, offsets, by;
    for (const ResultRow& row : upload.rows) {
        rows.push_back(std::to_string(row.row));
        slots.push_back(std::to_string(row.slot));
        numbers.push_back(row.number);
        codes.push_back(row.code ? Parameter(std::to_string(*row.code)) : std::nullopt);
        notes.push_back(row.note);
        // A slot without a code is no attempt, whatever time it was given.
        const bool attempted = row.code && row.attempt;
        // Needs both a code and an attempt. A slot with a code but no known time sends its code
        // with a null time and offset.
        times.push_back(attempted ? Parameter(std::to_string(row.attempt->utcMilliseconds))
                                  : std::nullopt);
        offsets.push_back(attempted ? Parameter(std::to_string(row.attempt->offsetMinutes))
                                    : std::nullopt);
        by.push_back(attempted ? row.attempt->interviewer : std::string());
    }
    // The values below must stay in the order of $1 to $13. An empty listId and an unknown savedAt
    // are sent as null, which keeps them apart from real values.
    return texts(m_connection.exec(
        "SELECT quorlen.upload_results($1, $2, $3, $4, $5::bigint, $6::int[], $7::int[], "
        "$8::text[], $9::int[], $10::text[], $11::bigint[], $12::int[], $13::text[])",
        {survey, interviewer, upload.listId.empty() ? Parameter() : Parameter(upload.listId),
         upload.name, upload.savedAt ? Parameter(std::to_string(*upload.savedAt)) : std::nullopt,
         arrayLiteral(rows), arrayLiteral(slots), arrayLiteral(numbers), arrayLiteral(codes),
         arrayLiteral(notes), arrayLiteral(times), arrayLiteral(offsets), arrayLiteral(by)}));
}

std::vector<std::string> TeamServer::holdRecalls(const std::string& survey,
                                                 const std::vector<std::string>& numbers,
                                                 std::int32_t minutes) {
    open();
    std::vector<std::string> held = texts(
        m_connection.exec("SELECT quorlen.hold_recalls($1, $2::text[], $3::int)",
                          {survey, arrayLiteral(parameters(numbers)), std::to_string(minutes)}));
    // The statement asks for no order, so the promised one is made here; it is by bytes, whatever
    // collation the database uses.
    std::sort(held.begin(), held.end());
    return held;
}

std::int64_t TeamServer::releaseRecalls(const std::string& survey,
                                        const std::vector<std::string>& numbers) {
    open();
    const Rows rows = m_connection.exec("SELECT quorlen.release_recalls($1, $2::text[])",
                                        {survey, arrayLiteral(parameters(numbers))});
    return rows.integer(0, 0);
}

// Rows come as in blacklistSince: a filled next_position is the position to go on from, and the
// others each name one number with its present flag.
DoNotCallUpdate TeamServer::doNotCallSince(std::int64_t position) {
    open();
    const Rows rows = m_connection.exec(
        "SELECT next_position, number, present FROM quorlen.do_not_call_since($1::bigint)",
        {std::to_string(position)});
    DoNotCallUpdate update;
    // Kept when no row brings a new position, so the next call asks from the same place.
    update.next = position;
    for (int r = 0; r < rows.size(); ++r) {
        if (!rows.isNull(r, 0)) {
            // The flag on the other rows is a boolean in text form, which PostgreSQL writes as "t"
            // or "f".
            update.next = rows.integer(r, 0);
        } else if (rows.text(r, 2) == "t") {
            update.added.push_back(rows.text(r, 1));
        } else {
            update.removed.push_back(rows.text(r, 1));
        }
    }
    return update;
}

std::vector<std::string> TeamServer::resolvedNumbers(const std::string& survey,
                                                     const std::vector<std::string>& numbers) {
    open();
    return texts(m_connection.exec("SELECT quorlen.resolved_numbers($1, $2::text[])",
                                   {survey, arrayLiteral(parameters(numbers))}));
}

std::optional<SurveyRules> TeamServer::surveyRules(const std::string& survey) {
    open();
    const Rows rows =
        m_connection.exec("SELECT recall, codes FROM quorlen.rules_of_survey($1)", {survey});
    if (rows.size() == 0) return std::nullopt;
    SurveyRules rules;
    if (!rows.isNull(0, 0)) rules.recall = rows.text(0, 0);
    if (!rows.isNull(0, 1)) rules.codes = rows.text(0, 1);
    // A row with both sections unset means the same as no row, so a caller that gets rules can
    // rely on at least one being there.
    if (!rules.recall && !rules.codes) return std::nullopt;
    return rules;
}

std::vector<std::string> TeamServer::doNotCallAmong(const std::vector<std::string>& numbers) {
    if (numbers.empty()) return {};
    open();
    return texts(m_connection.exec("SELECT quorlen.do_not_call_among($1::text[])",
                                   {arrayLiteral(parameters(numbers))}));
}

TeamCaseFigures TeamServer::caseFigures(const std::string& survey) {
    open();
    TeamCaseFigures figures;
    const Rows rows = m_connection.exec(
        "SELECT code, class, cases, attempts, lists, interviewers FROM "
        "quorlen.survey_cases($1)",
        {survey});
    for (int r = 0; r < rows.size(); ++r) {
        // The row without a class holds the totals of the whole survey, not a code's count, and so
        // stays out of finalCodes.
        if (rows.isNull(r, 1)) {
            figures.cases = rows.integer(r, 2);
            figures.attempts = rows.integer(r, 3);
            figures.lists = rows.integer(r, 4);
            figures.interviewers = rows.integer(r, 5);
            continue;
        }
        FinalCodeCount line;
        if (!rows.isNull(r, 0)) line.code = static_cast<std::int32_t>(rows.integer(r, 0));
        line.aaporClass = rows.text(r, 1);
        line.cases = rows.integer(r, 2);
        figures.finalCodes.push_back(std::move(line));
    }
    // The server's order is not promised by a union; the figures' is.
    std::stable_sort(figures.finalCodes.begin(), figures.finalCodes.end(),
                     [](const FinalCodeCount& a, const FinalCodeCount& b) {
                         // Codes 7, none and 2 come out as 2, 7, none. Two entries without a code
                         // compare as equal, as a strict ordering requires, and keep the order
                         // they arrived in.
                         if (a.code.has_value() != b.code.has_value()) return a.code.has_value();
                         return a.code && *a.code < *b.code;
                     });
    const Rows plan =
        m_connection.exec("SELECT replicates, released FROM quorlen.sample_state($1)", {survey});
    // Without a row both counts stay 0, which is how a reader of the figures sees that the survey
    // has no plan.
    if (plan.size() > 0) {
        figures.replicates = static_cast<std::uint16_t>(plan.integer(0, 0));
        figures.releasedReplicates = static_cast<std::uint16_t>(plan.integer(0, 1));
    }
    return figures;
}

namespace {

// An int[] or bigint[] as the server writes it, "{1,2,3}".
std::vector<std::int64_t> integers(const std::string& array) {
    std::vector<std::int64_t> values;
    std::int64_t value = 0;
    bool negative = false, inValue = false;
    for (char c : array) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            inValue = true;
        } else if (c == '-') {
            negative = true;
        } else if (c == ',' || c == '}') {
            if (inValue) values.push_back(negative ? -value : value);
            value = 0;
            negative = inValue = false;
        }
    }
    return values;
}

// The reverse of integers() above. Plain integers need no quoting inside an array literal, and an
// empty vector becomes "{}", an empty array and not a null.
template <typename T>
std::string integerArray(const std::vector<T>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) literal += ',';
        literal += std::to_string(values[i]);
    }
    return literal + "}";
}

}  // namespace

// The remainder goes to the first replicates, one number each: a size of 1000 in 3 replicates
// gives 334, 333 and 333. The lower bound of 1 avoids a division by zero for a plan not filled in.
// r itself is not checked against the number of replicates.
std::int64_t TeamSampleState::replicateSize(std::uint16_t r) const {
    const std::int64_t replicates = std::max<std::int64_t>(plan.replicates, 1);
    return plan.size / replicates + (r < plan.size % replicates ? 1 : 0);
}

// Stops at the shortest of released, given and passed. With sizes 334 and 333 released, given 300
// and 50, and passed 10 and 0, it is 24 + 283 = 307.
std::int64_t TeamSampleState::left() const {
    std::int64_t total = 0;
    for (std::uint16_t r = 0; r < released && r < given.size() && r < passed.size(); ++r) {
        total += replicateSize(r) - given[r] - passed[r];
    }
    return total;
}

std::int64_t TeamSampleState::givenTotal() const {
    std::int64_t total = 0;
    for (std::int64_t g : given) total += g;
    return total;
}

sample::Sample TeamServer::drawSample(const sample::SamplePlan& plan) {
    // An empty position stands at 0 and asks for the blacklist from its beginning. This call also
    // opens the connection that the do-not-call statement below uses.
    const BlacklistUpdate blacklist = blacklistSince({});
    std::string text;
    // Each line gets its own line end, so that two numbers cannot run together in the joined text.
    for (const std::string& line : blacklist.lines) text += line + "\r\n";
    phonelist::DoNotCallList doNotCall;
    const Rows rows = m_connection.exec("SELECT number FROM quorlen.do_not_call");
    for (int r = 0; r < rows.size(); ++r) doNotCall.add(rows.text(r, 0));
    // Only computes; nothing reaches the server until storeSamplePlan is called with the same plan
    // and this result.
    return sample::drawSample(plan, text, doNotCall);
}

PlanStored TeamServer::storeSamplePlan(const std::string& survey, const sample::SamplePlan& plan,
                                       const sample::Sample& drawn, bool replace) {
    open();
    // One element per exchange in each. The first two follow plan.exchanges and the others
    // drawn.strata, so both must be in the same order for an index to mean the same exchange.
    std::vector<std::int32_t> stations, shares, frame, emptyBanks, allocated;
    for (const sample::PlanExchange& exchange : plan.exchanges) {
        stations.push_back(exchange.station);
        shares.push_back(exchange.share);
    }
    for (const sample::Stratum& stratum : drawn.strata) {
        frame.push_back(static_cast<std::int32_t>(stratum.frameSize));
        emptyBanks.push_back(stratum.emptyBanks);
        allocated.push_back(static_cast<std::int32_t>(stratum.allocated));
    }
    std::vector<std::string> numbers;
    std::vector<std::int32_t> replicates, strata;
    numbers.reserve(drawn.numbers.size());
    // Again parallel arrays, now one element per number; stratum refers to the exchange by its
    // position in the arrays above.
    for (const sample::SampledNumber& number : drawn.numbers) {
        numbers.push_back(drawn.writtenForm(number));
        replicates.push_back(number.replicate);
        strata.push_back(static_cast<std::int32_t>(number.stratum));
    }
    const Rows rows = m_connection.exec(
        "SELECT quorlen.store_sample_plan($1, $2::int[], $3::int[], $4::int[], $5::int[], "
        "$6::int[], $7::int, $8::int, $9, $10::text[], $11::int[], $12::int[], $13::boolean)",
        {survey, integerArray(stations), integerArray(shares), integerArray(frame),
         integerArray(emptyBanks), integerArray(allocated), std::to_string(plan.size),
         std::to_string(plan.replicates), std::to_string(plan.seed),
         arrayLiteral(parameters(numbers)), integerArray(replicates), integerArray(strata),
         replace ? "true" : "false"});
    // Any answer but "replaced" is reported as a first plan; a refusal comes as an Error from
    // exec.
    return rows.text(0, 0) == "replaced" ? PlanStored::Replaced : PlanStored::Stored;
}

std::uint16_t TeamServer::releaseReplicate(const std::string& survey) {
    open();
    return static_cast<std::uint16_t>(
        m_connection.exec("SELECT quorlen.release_replicate($1)", {survey}).integer(0, 0));
}

std::optional<TeamSampleState> TeamServer::sampleState(const std::string& survey) {
    open();
    const Rows rows = m_connection.exec(
        "SELECT stations, shares, frame, empty_banks, allocated, size, replicates, seed, "
        "made_by, to_char(made_at, 'YYYY-MM-DD HH24:MI'), released, given, passed FROM "
        "quorlen.sample_state($1)",
        {survey});
    if (rows.size() == 0) return std::nullopt;
    TeamSampleState state;
    const std::vector<std::int64_t> stations = integers(rows.text(0, 0));
    const std::vector<std::int64_t> shares = integers(rows.text(0, 1));
    const std::vector<std::int64_t> frame = integers(rows.text(0, 2));
    const std::vector<std::int64_t> emptyBanks = integers(rows.text(0, 3));
    const std::vector<std::int64_t> allocated = integers(rows.text(0, 4));
    // The stations decide how many exchanges there are. Another array that is shorter leaves the
    // default value in place instead of being read past its end.
    for (std::size_t i = 0; i < stations.size(); ++i) {
        sample::PlanExchange exchange;
        exchange.station = static_cast<std::int32_t>(stations[i]);
        if (i < shares.size()) exchange.share = static_cast<std::uint16_t>(shares[i]);
        state.plan.exchanges.push_back(exchange);
        sample::Stratum stratum;
        stratum.station = exchange.station;
        if (i < frame.size()) stratum.frameSize = static_cast<std::uint32_t>(frame[i]);
        if (i < emptyBanks.size()) stratum.emptyBanks = static_cast<std::uint16_t>(emptyBanks[i]);
        if (i < allocated.size()) stratum.allocated = static_cast<std::uint32_t>(allocated[i]);
        state.strata.push_back(stratum);
    }
    state.plan.size = static_cast<std::uint32_t>(rows.integer(0, 5));
    state.plan.replicates = static_cast<std::uint16_t>(rows.integer(0, 6));
    // A null seed is recorded apart from its value, because the 0 left in the plan could otherwise
    // be taken for a real seed.
    state.seedKnown = !rows.isNull(0, 7);
    if (state.seedKnown) {
        // Parsed from decimal text, the form in which storeSamplePlan sends it, and not through
        // rows.integer.
        const std::string seed = rows.text(0, 7);
        std::from_chars(seed.data(), seed.data() + seed.size(), state.plan.seed);
    }
    state.madeBy = rows.text(0, 8);
    state.madeAt = rows.text(0, 9);
    state.released = static_cast<std::uint16_t>(rows.integer(0, 10));
    state.given = integers(rows.text(0, 11));
    state.passed = integers(rows.text(0, 12));
    return state;
}

std::vector<TeamSampleNumber> TeamServer::takeSampleNumbers(const std::string& survey,
                                                            const std::string& interviewer,
                                                            const std::string& listId,
                                                            std::int32_t count) {
    open();
    const Rows rows = m_connection.exec(
        "SELECT number, replicate, stratum, probability FROM "
        "quorlen.take_sample_numbers($1, $2, $3, $4::int)",
        {survey, interviewer, listId, std::to_string(count)});
    std::vector<TeamSampleNumber> numbers;
    numbers.reserve(static_cast<std::size_t>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // The reference is used only within this turn of the loop, before another element is
        // added, so it stays valid.
        TeamSampleNumber& number = numbers.emplace_back();
        number.number = rows.text(r, 0);
        number.replicate = static_cast<std::uint16_t>(rows.integer(r, 1));
        number.stratum = static_cast<std::uint32_t>(rows.integer(r, 2));
        // Read as the server writes it, whatever the locale of the program around.
        const std::string probability = rows.text(r, 3);
        std::from_chars(probability.data(), probability.data() + probability.size(),
                        number.probability);
    }
    return numbers;
}

}  // namespace team
