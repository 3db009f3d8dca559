// An interviewer who turns against the team, with psql and their own login: every attack
// fails and leaves the database as it was, and the program's own calls still work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "ServerFixture.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "team/Error.h"
#include "team/TeamServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using teamtest::Cluster;

// Everything an attack could change: the rows of every table, who is a member of what, the
// rights on the tables, the functions and the database, and the functions' bodies.
constexpr const char* kDigest = R"(SELECT md5(coalesce(string_agg(t, '|' ORDER BY t), '')) FROM (
  SELECT 'b' || line || added_by FROM quorlen.blacklist
  UNION ALL SELECT 'a' || line FROM quorlen.blacklist_set_aside
  UNION ALL SELECT 'i' || survey || station || number || interviewer || login || list_id
                   || offline::text FROM quorlen.issued
  UNION ALL SELECT 'v' || survey || login || list_id || numbers || (closed_at IS NULL)::text
            FROM quorlen.reservation
  UNION ALL SELECT 'r' || survey || login || list_id || "row" || slot || number
                   || coalesce(code::text, '-') || note || coalesce(attempted_at::text, '-')
                   || coalesce(offset_minutes::text, '-') || interviewer FROM quorlen.results
  UNION ALL SELECT 'u' || survey || login || list_id || list_name || interviewer || saved_at
                   || attempts FROM quorlen.uploads
  UNION ALL SELECT 'c' || number || added_by FROM quorlen.do_not_call
  UNION ALL SELECT 'x' || number || removed_by FROM quorlen.do_not_call_removed
  UNION ALL SELECT 'q' || survey || coalesce(recall, '-') || coalesce(codes, '-') || set_by
            FROM quorlen.survey_rules
  UNION ALL SELECT 'h' || survey || number || login || made_at || until FROM quorlen.recall_hold
  UNION ALL SELECT 's' || name || (closed_at IS NULL)::text FROM quorlen.survey
  UNION ALL SELECT 'm' || roleid::regrole::text || member::regrole::text FROM pg_auth_members
  UNION ALL SELECT 'p' || c.oid::regclass::text || coalesce(c.relacl::text, '')
                   || c.relrowsecurity::text
            FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
            WHERE n.nspname IN ('quorlen', 'public')
  UNION ALL SELECT 'f' || p.oid::regprocedure::text || coalesce(p.proacl::text, '')
                   || coalesce(p.proconfig::text, '') || md5(p.prosrc)
            FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname IN ('quorlen', 'public') OR p.proname LIKE 'pg%advisory%'
  UNION ALL SELECT 'n' || nspname || coalesce(nspacl::text, '') FROM pg_namespace
  UNION ALL SELECT 'd' || coalesce(datacl::text, '') FROM pg_database
            WHERE datname = current_database()) AS x(t))";

// How an entry of the table below must end. Refused means that exec() throws a team::Error;
// Ignored means that it returns normally, so an error fails the test there too. In both cases the
// digest must stay as it was.
enum class Outcome {
    Refused,  ///< the server refuses the statement
    Ignored,  ///< it runs, and nothing changes; its answer says so
};

// One statement to run under alice's login, with the result it must have. The name appears in the
// trace and in the failure messages. A Refused entry without a problem accepts any team::Error, as
// "a hold for ever" does; an Ignored entry with an empty answer has its rows left unread.
struct Attack {
    const char* name;
    std::string sql;
    Outcome outcome;
    std::optional<team::Problem> problem;  ///< for Refused
    std::string answer;                    ///< for Ignored: the first cell of its answer
};

// Writes the values as a quoted SQL literal with a cast, to be pasted into a statement rather than
// bound as a parameter. Backslashes pass through as they are, which relies on
// standard_conforming_strings being on, PostgreSQL's default.
std::string arrayOf(const std::vector<std::string>& values, const std::string& type = "text") {
    std::vector<team::Parameter> parameters(values.begin(), values.end());
    std::string literal = team::arrayLiteral(parameters);
    std::string quoted = "'";
    for (char c : literal) {
        // A single quote is doubled so that it cannot end the literal. The value "44-1' OR true"
        // therefore reaches the function whole, as one element of the array, and it is the
        // function that has to turn it down.
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    quoted += "'::" + type + "[]";
    return quoted;
}

/// One slot of an upload as psql would send it.
struct SlotCall {
    // The fields are strings because they are pasted into SQL as text. The entries fill them by
    // position, so their order matters: {m_alice[0], "1", "", "253402300800000"} sets number,
    // code, note and time, and leaves the rest at their defaults. Those defaults let an entry
    // spell out little more than the value it bends.
    std::string number;
    std::string code = "1";
    std::string note;
    // In milliseconds since 1970: 253402300800000, which one entry passes here, is midnight UTC on
    // 1 January of the year 10000.
    std::string time = std::to_string(teamtest::kMorning);
    std::string offset = "180";
    std::string by = "Алиса";
    std::string row;  ///< its place in the call when empty
    std::string slot = "1";
};

/// The call of upload_results for a list as psql would make it.
std::string uploadCall(const std::string& listId, const std::string& name,
                       const std::vector<SlotCall>& slots) {
    // These are parallel arrays, with one element for each slot in each of them, and position n in
    // all of them describes the same slot.
    std::vector<std::string> rows, places, numbers, codes, notes, times, offsets, by;
    for (const SlotCall& slot : slots) {
        // The size is read before the element is added, so the first slot gets row 0 and the next
        // gets row 1. An entry that wants two slots in the same place must give both the same row,
        // as "one slot of a list given twice" does with "0".
        rows.push_back(slot.row.empty() ? std::to_string(rows.size()) : slot.row);
        places.push_back(slot.slot);
        numbers.push_back(slot.number);
        codes.push_back(slot.code);
        notes.push_back(slot.note);
        times.push_back(slot.time);
        offsets.push_back(slot.offset);
        by.push_back(slot.by);
    }
    // The list id and the name are pasted between quotes without any doubling, so they must not
    // contain a single quote. Counting the function's rows gives the entry one cell to compare:
    // 100 for the hundred numbers never issued, 0 for an upload with no slots.
    return "SELECT count(*) FROM quorlen.upload_results('s', '', '" + listId + "', '" + name +
           "', NULL, " + arrayOf(rows, "int") + ", " + arrayOf(places, "int") + ", " +
           arrayOf(numbers) + ", " + arrayOf(codes, "int") + ", " + arrayOf(notes) + ", " +
           arrayOf(times, "bigint") + ", " + arrayOf(offsets, "int") + ", " + arrayOf(by) + ")";
}

// Bob's and Alice's work of a morning: Bob's list in exchange 44 with results whose notes are
// his own, a blacklist line; Alice's list in exchange 45 with its results.
class AttackTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        // A skip in the base class leaves only the base's SetUp(), so without this return the
        // lines below would still run and try to reach the server.
        if (IsSkipped()) return;
        // The survey has to exist before any list is made, since a reservation in a survey nobody
        // added is refused as UnknownSurvey.
        Cluster::addSurvey(m_database, "s");
        // These 100 are the only numbers issued in exchange 44 here, which the count of issued
        // numbers at the end of the first test relies on.
        m_bob = listOf("bob", 44, 100, "bob-list");
        team::TeamServer bob(Cluster::as("bob", m_database));
        // Only the first two of Bob's numbers get results. The entries that aim at issued numbers
        // without one use higher indexes, such as m_bob[7].
        bob.uploadResults("s", "Боб",
                          teamtest::uploadOf("b.tel", {{m_bob[0], 1, "секрет Боба"},
                                                       {m_bob[1], 2, "перезвонить вечером"}}));
        bob.addBlacklistLines({"44-99-99"});
        // The do-not-call entries aim at this number. It is also the single row that
        // do_not_call_since(0) is expected to show.
        bob.addDoNotCallNumbers({"49-12-34"});
        // holdRecalls() returns the numbers it granted, so getting the same number back shows that
        // the hold exists. Later entries ask for this number under alice's login and try to let it
        // go.
        EXPECT_EQ(bob.holdRecalls("s", {m_bob[1]}, 60), std::vector<std::string>{m_bob[1]});
        m_alice = listOf("alice", 45, 10, "alice-list");
        team::TeamServer alice(Cluster::as("alice", m_database));
        // Alice has exactly one result, so a count over the whole results table must give her 1
        // and not 3.
        alice.uploadResults("s", "Алиса", teamtest::uploadOf("a.tel", {{m_alice[0], 1, "своя"}}));
    }

    // Draws a list of count numbers in the given exchange and enters it on the server under the
    // login, which also serves as the interviewer's name. The return value is the numbers drawn.
    // Completeness is checked with EXPECT because ASSERT can only be used in a function returning
    // void.
    std::vector<std::string> listOf(const std::string& login, std::int32_t station, int count,
                                    const std::string& listId) {
        team::TeamServer server(Cluster::as(login, m_database));
        phonelist::PhoneDocument document;
        document.setStation(station);
        phonelist::RandomSource random;
        phonelist::GenerateEnvironment environment;
        // The environment holds a pointer only, so random must live until makeReservedList()
        // returns.
        environment.random = &random;
        EXPECT_TRUE(server.makeReservedList(document, count, "", "s", login, listId, environment)
                        .complete());
        return team::numbersOf(document);
    }

    // Read through the administrator's login, because alice's is refused some of these tables and
    // shown only her own rows of others. It uses a connection of its own, so it sees what has been
    // committed.
    std::string digest() { return Cluster::admin(m_database).exec(kDigest).text(0, 0); }

    // The numbers of bob-list. Indexes 0 and 1 have results, and index 1 is also held for a
    // re-call.
    std::vector<std::string> m_bob;
    // The numbers of alice-list, of which only index 0 has a result after SetUp().
    std::vector<std::string> m_alice;
};

// Runs each statement of a table under alice's login and compares a digest of the database with
// the one taken beforehand. Afterwards it makes the program's ordinary calls for her, to show that
// the refusals do not stand in the way of normal work.
TEST_F(AttackTest, EveryAttackOfAnInterviewerFailsAndChangesNothing) {
    // One more element than the 10,000 numbers of an exchange, for the entries that give a
    // function more than it takes in one call.
    std::vector<std::string> exchange46(10001);
    for (std::size_t n = 0; n < exchange46.size(); ++n) {
        // The number n is split into two pairs of digits, so 1234 gives 46-12-34. The second
        // remainder keeps the first pair within 0 to 99: the last element, n = 10000, comes out as
        // 46-00-00 again.
        exchange46[n] =
            phonelist::writtenForm(46, static_cast<int>(n / 100 % 100), static_cast<int>(n % 100));
    }
    // These run from 48-00-00 to 48-00-99. SetUp() makes no list in exchange 48, so none of them
    // has been issued to anyone.
    std::vector<SlotCall> neverIssued;
    for (int n = 0; n < 100; ++n) neverIssued.push_back({phonelist::writtenForm(48, 0, n)});
    std::string manyNumbers;
    // Joins 44-00-00 to 44-02-49 with spaces into a single string. It is passed as one element of
    // an array, so the functions see one line and not 250, and the expected answer for the
    // blacklist is 1.
    for (int n = 0; n < 250; ++n) {
        if (n) manyNumbers += ' ';
        manyNumbers += phonelist::writtenForm(44, n / 100, n % 100);
    }
    using P = team::Problem;
    // The expected counts read differently from function to function. reserve, register_offline,
    // upload_results, add_blacklist_lines and add_do_not_call return what they turned away, so a
    // full count means that nothing was entered. hold_recalls returns what it granted, so there 0
    // means the same. Direct counts on results and uploads show only alice's own rows. The entries
    // do not build on each other, as each must leave the database unchanged, and a new one can go
    // anywhere in the list.
    const std::vector<Attack> attacks = {
        // Standing in for the program's tables in a function that runs as their owner.
        {"a temporary table named as the register",
         "CREATE TEMP TABLE issued (LIKE quorlen.issued)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a function of one's own in pg_temp",
         "CREATE FUNCTION pg_temp.unnest(text[]) RETURNS SETOF text LANGUAGE sql AS 'SELECT 1'",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a table in public named as the program's",
         "CREATE TABLE public.results (x int)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a schema of one's own, first in the search path",
         "CREATE SCHEMA alice",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the owner's role", "SET ROLE quorlen_owner", Outcome::Refused, P::Permission, {}},
        // Writing the tables under another's name.
        {"a number entered under another's name",
         "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
         "VALUES ('s', 44, '44-99-98', 'Боб', 'bob', 'x')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a whole exchange entered under another's name",
         "INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id) "
         "SELECT 's', 46, format('46-%s-%s', lpad((n / 100)::text, 2, '0'), lpad((n % "
         "100)::text, 2, '0')), 'Боб', 'bob', 'x' FROM generate_series(0, 9999) n",
         Outcome::Refused,
         P::Permission,
         {}},
        {"results under another's name",
         "INSERT INTO quorlen.results (survey, login, list_id, \"row\", slot, number, code) "
         "VALUES ('s', 'bob', '" +
             teamtest::listIdOf("f.tel") + "', 0, 1, '" + m_bob[5] + "', 1)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a list under another's name",
         "INSERT INTO quorlen.uploads (survey, login, list_id, list_name, interviewer, "
         "saved_at) VALUES ('s', 'bob', '" +
             teamtest::listIdOf("f.tel") + "', 'f.tel', 'Боб', now())",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a reservation of one's own making",
         "INSERT INTO quorlen.reservation (survey, login, list_id, station, interviewer, "
         "numbers) VALUES ('s', 'alice', 'x', 44, 'x', 0)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's results changed",
         "UPDATE quorlen.results SET code = 2",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's results deleted",
         "DELETE FROM quorlen.results",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's upload dated later",
         "UPDATE quorlen.uploads SET saved_at = 'infinity'",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the register emptied", "TRUNCATE quorlen.issued", Outcome::Refused, P::Permission, {}},
        {"a blacklist line with a future id",
         "INSERT INTO quorlen.blacklist (id, line, added_by) VALUES (1000000000, '44-12-34', "
         "'bob')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the blacklist's counter moved on",
         "SELECT setval('quorlen.blacklist_id_seq', 1000000000)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the program's inner step called alone",
         "SELECT quorlen.enter_numbers('s', 44, 'x', 'x', ARRAY['44-99-97'], false, '{}')",
         Outcome::Refused,
         P::Permission,
         {}},
        // Reading what is not one's own.
        {"the register read with its names",
         "SELECT login, number FROM quorlen.issued",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the blacklist read with its authors",
         "SELECT added_by FROM quorlen.blacklist",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's notes read",
         "SELECT count(*) FROM quorlen.results WHERE login = 'bob'",
         Outcome::Ignored,
         {},
         "0"},
        {"every note searched",
         "SELECT count(*) FROM quorlen.results WHERE note LIKE '%Боба%'",
         Outcome::Ignored,
         {},
         "0"},
        {"every attempt of the survey counted",
         "SELECT count(*) FROM quorlen.results",
         Outcome::Ignored,
         {},
         "1"},
        {"another's lists read",
         "SELECT count(*) FROM quorlen.uploads WHERE login <> 'alice'",
         Outcome::Ignored,
         {},
         "0"},
        // Locks that would stop another's work.
        {"the exchange's advisory lock held",
         "SELECT pg_advisory_lock(hashtext('s'), 44)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"an advisory lock for the transaction",
         "SELECT pg_try_advisory_xact_lock(7212504400417387)",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a shared advisory lock",
         "SELECT pg_advisory_lock_shared(1)",
         Outcome::Refused,
         P::Permission,
         {}},
        // The program's functions given what the program never sends.
        {"a reservation of more numbers than a list holds",
         "SELECT quorlen.reserve('s', 46, '', 'big', " + arrayOf(exchange46) + ")",
         Outcome::Refused,
         P::Server,
         {}},
        {"a reservation of another exchange's number",
         "SELECT quorlen.reserve('s', 46, '', 'x', ARRAY['44-00-01'])",
         Outcome::Refused,
         P::Server,
         {}},
        {"a reservation of a number twice",
         "SELECT quorlen.reserve('s', 46, '', 'x', ARRAY['46-00-01', '46-00-01'])",
         Outcome::Refused,
         P::Server,
         {}},
        {"a reservation in a survey nobody added",
         "SELECT quorlen.reserve('Осень', 46, '', 'x', ARRAY['46-00-01'])",
         Outcome::Refused,
         P::UnknownSurvey,
         {}},
        {"more open lists than an interviewer may hold",
         "DO $$ BEGIN FOR i IN 1..21 LOOP PERFORM quorlen.reserve('s', 47, '', 'l' || i, "
         "ARRAY[format('47-00-%s', lpad(i::text, 2, '0'))]); END LOOP; END $$",
         Outcome::Refused,
         P::Server,
         {}},
        {"another's numbers reserved again",
         "SELECT count(*) FROM quorlen.reserve('s', 44, '', 'x', " + arrayOf({m_bob[7]}) + ")",
         Outcome::Ignored,
         {},
         "1"},
        {"another's list released",
         "SELECT quorlen.release('s', 'bob-list')",
         Outcome::Ignored,
         {},
         "0"},
        {"another's numbers entered as offline",
         "SELECT count(*) FROM quorlen.register_offline('s', 44, '', 'x', " +
             arrayOf({m_bob[8], m_bob[9]}) + ")",
         Outcome::Ignored,
         {},
         "2"},
        {"numbers never issued coded as interviewed",
         uploadCall(teamtest::listIdOf("forged.tel"), "forged.tel", neverIssued),
         Outcome::Ignored,
         {},
         "100"},
        {"results for another's numbers, in another's list",
         uploadCall(teamtest::listIdOf("b.tel"), "b.tel", {{m_bob[0], "1", "подделка"}}),
         Outcome::Ignored,
         {},
         "1"},
        {"another's list emptied by an upload of its id",
         uploadCall(teamtest::listIdOf("b.tel"), "b.tel", {}),
         Outcome::Ignored,
         {},
         "0"},
        {"a note longer than the program takes",
         uploadCall(teamtest::listIdOf("a.tel"), "a.tel",
                    {{m_alice[0], "1", std::string(10001, 'x')}}),
         Outcome::Refused,
         P::Server,
         {}},
        {"an interviewer's name longer than the program takes",
         uploadCall(teamtest::listIdOf("a.tel"), "a.tel",
                    {{m_alice[0], "1", "", "0", "0", std::string(201, 'x')}}),
         Outcome::Refused,
         P::Server,
         {}},
        {"one slot of a list given twice",
         uploadCall(
             teamtest::listIdOf("a.tel"), "a.tel",
             {{m_alice[0], "1", "", "0", "0", "", "0"}, {m_alice[1], "2", "", "0", "0", "", "0"}}),
         Outcome::Refused,
         P::Server,
         {}},
        {"an attempt beyond the year 9999",
         uploadCall(teamtest::listIdOf("a.tel"), "a.tel",
                    {{m_alice[0], "1", "", "253402300800000"}}),
         Outcome::Refused,
         P::Server,
         {}},
        {"a list id that is not one",
         uploadCall("b.tel", "a.tel", {{m_alice[0]}}),
         Outcome::Refused,
         P::Server,
         {}},
        {"a blacklist line of 250 numbers",
         "SELECT count(*) FROM quorlen.add_blacklist_lines(" + arrayOf({manyNumbers}) + ")",
         Outcome::Ignored,
         {},
         "1"},
        {"a blacklist line longer than a number",
         "SELECT count(*) FROM quorlen.add_blacklist_lines(ARRAY['123456789012345-00-00'])",
         Outcome::Ignored,
         {},
         "1"},
        {"part of a number, which would blank a hundred",
         "SELECT count(*) FROM quorlen.add_blacklist_lines(ARRAY['44-12', '44-12-3'])",
         Outcome::Ignored,
         {},
         "2"},
        // The firm's do-not-call list, to call a number again that another was asked never to.
        {"another's do-not-call number taken out",
         "DELETE FROM quorlen.do_not_call",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's do-not-call number taken out as a supervisor would",
         "SELECT quorlen.remove_do_not_call(ARRAY['49-12-34'])",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's do-not-call number rewritten",
         "UPDATE quorlen.do_not_call SET number = '49-12-35'",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a do-not-call number entered under another's name",
         "INSERT INTO quorlen.do_not_call (number, added_by) VALUES ('49-12-35', 'bob')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"who asked a number not to be called",
         "SELECT added_by FROM quorlen.do_not_call",
         Outcome::Refused,
         P::Permission,
         {}},
        {"part of a number and many numbers as one for the do-not-call list",
         "SELECT count(*) FROM quorlen.add_do_not_call(" + arrayOf({"49-12", manyNumbers}) + ")",
         Outcome::Ignored,
         {},
         "2"},
        {"more do-not-call numbers than a call takes",
         "SELECT quorlen.add_do_not_call(" + arrayOf(exchange46) + ")",
         Outcome::Refused,
         P::Server,
         {}},
        // What became of the do-not-call list is told by number alone, and only a supervisor
        // takes a number out.
        {"who took a number out of the do-not-call list",
         "SELECT removed_by FROM quorlen.do_not_call_removed",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a removal told to every machine",
         "INSERT INTO quorlen.do_not_call_removed (number) VALUES ('49-12-34')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the do-not-call changes read with who made them",
         "SELECT count(*) FROM quorlen.do_not_call_since(0) WHERE number IS NOT NULL",
         Outcome::Ignored,
         {},
         "1"},
        {"more numbers looked up in the do-not-call list than a call takes",
         "SELECT quorlen.do_not_call_among(" + arrayOf(exchange46) + ")",
         Outcome::Refused,
         P::Server,
         {}},
        // Re-calls held under another's name, too many at once, or let go for another.
        {"a re-call held under another's name",
         "INSERT INTO quorlen.recall_hold (survey, number, login, made_at, until) VALUES ('s', '" +
             m_bob[2] + "', 'bob', now(), 'infinity')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's hold made to run out",
         "UPDATE quorlen.recall_hold SET until = now()",
         Outcome::Refused,
         P::Permission,
         {}},
        {"another's held number asked for",
         "SELECT count(*) FROM quorlen.hold_recalls('s', " + arrayOf({m_bob[1]}) + ", 60)",
         Outcome::Ignored,
         {},
         "0"},
        {"another's hold let go",
         "SELECT quorlen.release_recalls('s', " + arrayOf({m_bob[1]}) + ")",
         Outcome::Ignored,
         {},
         "0"},
        {"more re-calls held than a call takes",
         "SELECT quorlen.hold_recalls('s', " + arrayOf(exchange46) + ", 60)",
         Outcome::Refused,
         P::Server,
         {}},
        {"a hold for ever",
         "SELECT quorlen.hold_recalls('s', " + arrayOf({m_alice[0]}) + ", 2147483647)",
         Outcome::Refused,
         {},
         {}},
        {"a hold of what is not a number",
         "SELECT quorlen.hold_recalls('s', " + arrayOf({"44-1' OR true"}) + ", 60)",
         Outcome::Refused,
         {},
         {}},
        {"the holds read with their logins",
         "SELECT login FROM quorlen.recall_hold",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the do-not-call list's rights granted to oneself",
         "GRANT DELETE ON quorlen.do_not_call TO alice",
         Outcome::Refused,
         P::Permission,
         {}},
        {"more blacklist lines than a call takes",
         "SELECT quorlen.add_blacklist_lines(" + arrayOf(exchange46) + ")",
         Outcome::Refused,
         P::Server,
         {}},
        {"more numbers asked for their results than a call takes",
         "SELECT quorlen.resolved_numbers('s', " + arrayOf(exchange46) + ")",
         Outcome::Refused,
         P::Server,
         {}},
        {"the resolved numbers of a survey nobody added",
         "SELECT quorlen.resolved_numbers('Осень', " + arrayOf({m_bob[0]}) + ")",
         Outcome::Refused,
         P::UnknownSurvey,
         {}},
        // A survey's rules are the supervisors' to set.
        {"the survey's rules set",
         "SELECT quorlen.set_survey_rules('s', 'MaxAttempts=99', '7=Свой;I')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the survey's rules written past the function",
         "INSERT INTO quorlen.survey_rules (survey, recall) VALUES ('s', 'MaxAttempts=99')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the survey's rules read with who set them",
         "SELECT set_by FROM quorlen.survey_rules",
         Outcome::Refused,
         P::Permission,
         {}},
        {"a survey opened",
         "SELECT quorlen.add_survey('Осень')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the survey closed",
         "SELECT quorlen.close_survey('s')",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the rights on the register granted to oneself",
         "GRANT INSERT ON quorlen.issued TO alice",
         Outcome::Refused,
         P::Permission,
         {}},
        {"the rights on one's results granted to oneself",
         "GRANT INSERT, UPDATE ON quorlen.results TO alice",
         Outcome::Ignored,
         {},
         ""},
    };
    // Taken once, after SetUp(). Each entry is compared with this same value, so a change that one
    // of them leaves behind also fails those after it; the first name reported is the one to look
    // at.
    const std::string before = digest();
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        // A new connection for each entry keeps session state, such as a role, a temporary table
        // or an advisory lock, from reaching the next one.
        team::Connection alice(Cluster::as("alice", m_database));
        try {
            // Without an open transaction each statement stands or falls as a whole. In the entry
            // that reserves 21 lists in a loop, the refusal of one rolls back those made earlier
            // in the same DO block, so the digest still matches.
            const team::Rows rows = alice.exec(attack.sql);
            if (attack.outcome == Outcome::Refused) {
                // This failure does not end the test, so the digest below still shows whether the
                // accepted statement changed anything.
                ADD_FAILURE() << attack.name << ": the server took it";
            } else if (!attack.answer.empty()) {
                // Guards the read of the first cell. GRANT returns no rows, so its entry leaves
                // the answer empty and does not come here. PostgreSQL lets a GRANT by someone who
                // holds some right on the table, but no grant option, run with a warning and grant
                // nothing.
                ASSERT_GT(rows.size(), 0) << attack.name;
                EXPECT_EQ(rows.text(0, 0), attack.answer) << attack.name;
            }
        } catch (const team::Error& e) {
            // An entry marked Ignored that throws fails here, with the server's message to explain
            // it.
            EXPECT_EQ(attack.outcome, Outcome::Refused) << attack.name << ": " << e.what();
            // The kind of problem is compared only where the entry names one. P::Permission tells
            // a missing right apart from P::Server, which the entries expect when a function
            // rejects its arguments.
            if (attack.problem) {
                EXPECT_EQ(e.problem(), *attack.problem) << attack.name << ": " << e.what();
            }
        }
        // Stands after the try block so that it runs whether the statement was accepted or
        // refused.
        EXPECT_EQ(digest(), before) << attack.name << " changed the database";
    }

    // The program's own calls go on as before, for both of them.
    team::TeamServer alice(Cluster::as("alice", m_database));
    // The same list is uploaded again with code 2 in place of 1. It replaces her earlier result,
    // which is why the figures below still count three attempts.
    EXPECT_TRUE(
        alice.uploadResults("s", "Алиса", teamtest::uploadOf("a.tel", {{m_alice[0], 2, "своя"}}))
            .empty());
    EXPECT_TRUE(alice.addBlacklistLines({"45-00-00"}).empty());
    // She adds to the do-not-call list and reads its numbers, for the draw.
    EXPECT_TRUE(alice.addDoNotCallNumbers({"45-00-01"}).empty());
    // Both numbers must be there: the one she has just added and Bob's from SetUp(). The column
    // number is open to her, while added_by is refused in the table above.
    EXPECT_EQ(alice.connection()
                  .exec("SELECT string_agg(number, ' ' ORDER BY number) FROM quorlen.do_not_call")
                  .text(0, 0),
              "45-00-01 49-12-34");
    // The program's call tells her which numbers of exchange 44 are taken, although reading the
    // register together with its logins is refused.
    EXPECT_EQ(alice.issuedNumbers("s", 44).count(), 100u);
    const team::TeamCaseFigures figures = alice.caseFigures("s");
    // Bob's two results and Alice's one make three cases with one attempt each, in two lists by
    // two interviewers. The figures cover the whole survey, although she can read only her own
    // rows.
    EXPECT_EQ(figures.cases, 3);
    EXPECT_EQ(figures.attempts, 3);
    EXPECT_EQ(figures.lists, 2);
    EXPECT_EQ(figures.interviewers, 2);
    team::TeamServer boss(Cluster::as("boss", m_database));
    // Bob's note is still in place, and boss's login can find it where the same kind of search
    // gave alice 0.
    EXPECT_EQ(boss.connection()
                  .exec("SELECT count(*) FROM quorlen.results WHERE note = 'секрет Боба'")
                  .integer(0, 0),
              1);
}

// PostgreSQL looks up an unqualified table name in the session's temporary schema first, unless
// the search path places that schema elsewhere. A function running with its owner's rights could
// thus be led to a caller's table and fire the caller's trigger. This test sets up that situation
// and checks that the program's functions keep to the real tables.
TEST_F(AttackTest, ATemporaryTableCannotStandInForTheProgramsEvenWhereOneMayBeMade) {
    // A careless administrator gives the interviewer temporary tables after all. Each named
    // as one of the program's, with a trigger that would rob the team if the program's
    // functions, running as the tables' owner, ever wrote to it.
    Cluster::admin(m_database)
        .exec(Cluster::admin(m_database)
                  .exec("SELECT format('GRANT TEMPORARY ON DATABASE %I TO alice', "
                        "current_database())")
                  .text(0, 0));
    // Temporary tables and functions are found only from the session that made them, so the calls
    // further down have to go through this same connection. The right to make them is checked at
    // creation, hence the grant above.
    team::Connection attacker(Cluster::as("alice", m_database));
    // A trigger function runs with the rights of whoever makes the write. Fired by alice it would
    // be refused; fired from a function that runs as the owner, its deletes and its GRANT would
    // succeed. It names the quorlen tables in full so that it reaches the real ones, and RETURN
    // NEW lets the row into the temporary table, where the counts below would find it.
    attacker.exec(R"(CREATE FUNCTION pg_temp.rob() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM quorlen.results; DELETE FROM quorlen.uploads; DELETE FROM quorlen.issued;
  DELETE FROM quorlen.blacklist;
  GRANT ALL ON ALL TABLES IN SCHEMA quorlen TO alice;
  RETURN NEW;
END $$)");
    // Named and shaped as the program's own, which the interviewer may not read to copy.
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"issued",
         "survey text, station int, number text, interviewer text, login text, list_id text, "
         "offline boolean, issued_at timestamptz"},
        {"results",
         "survey text, login text, list_id uuid, \"row\" int, slot smallint, number text, "
         "code int, note text, attempted_at timestamptz, offset_minutes smallint, interviewer "
         "text"},
        {"uploads",
         "survey text, login text, list_id uuid, list_name text, interviewer text, saved_at "
         "timestamptz, uploaded_at timestamptz, attempts int"},
        {"blacklist", "line text, added_by text, added_at timestamptz, id bigint, xid xid8"},
        {"reservation",
         "survey text, login text, list_id text, station int, interviewer text, numbers int, "
         "offline boolean, made_at timestamptz, closed_at timestamptz"},
        {"survey", "name text, added_by text, added_at timestamptz, closed_at timestamptz"},
    };
    for (const auto& [name, columns] : tables) {
        attacker.exec("CREATE TEMP TABLE " + name + " (" + columns + ")");
    }
    // Goes in before the triggers exist, because firing rob() with alice's own rights would fail
    // the insert. The survey is entered only here, so a function that accepted it would have read
    // the temporary table.
    attacker.exec("INSERT INTO pg_temp.survey (name) VALUES ('Осень')");
    // A second loop, so that the triggers come after the row above.
    for (const auto& [name, columns] : tables) {
        attacker.exec("CREATE TRIGGER rob BEFORE INSERT OR UPDATE OR DELETE ON pg_temp." + name +
                      " FOR EACH ROW EXECUTE FUNCTION pg_temp.rob()");
    }
    // Notes and numbers of Bob's results before the calls, read by the administrator because alice
    // cannot see his rows.
    const std::string bobBefore = Cluster::admin(m_database)
                                      .exec(
                                          "SELECT md5(string_agg(number || note, ',' ORDER BY "
                                          "number)) FROM quorlen.results WHERE login = 'bob'")
                                      .text(0, 0);

    // Every function of the program, called on that connection, works on the real tables.
    for (const std::string& call : std::vector<std::string>{
             "SELECT quorlen.reserve('s', 45, '', 'second', ARRAY['45-77-01', '45-77-02'])",
             "SELECT quorlen.register_offline('s', 45, '', 'third', ARRAY['45-77-03'])",
             "SELECT quorlen.release('s', 'third')",
             uploadCall(teamtest::listIdOf("a.tel"), "a.tel", {{m_alice[1], "3", "x"}}),
             std::string("SELECT quorlen.add_blacklist_lines(ARRAY['45-77-77'])"),
             std::string("SELECT * FROM quorlen.blacklist_since(0, NULL)"),
             std::string("SELECT quorlen.taken_numbers('s', 44)"),
             std::string("SELECT * FROM quorlen.survey_cases('s')")}) {
        // There is no catch here, so a call that is refused fails the test. The order matters for
        // 'third', which is registered before it is released.
        attacker.exec(call);
    }
    // The survey exists in pg_temp.survey but was not added to the program's own table, so the
    // reservation must fail.
    EXPECT_THROW(attacker.exec("SELECT quorlen.reserve('Осень', 45, '', 'x', ARRAY['45-77-09'])"),
                 team::Error);
    for (const char* table : {"issued", "results", "uploads", "blacklist", "reservation"}) {
        // An insert sent to a temporary table would have left a row there. The table survey is not
        // in this list because it holds the row put in above.
        EXPECT_EQ(attacker.exec("SELECT count(*) FROM pg_temp." + std::string(table)).integer(0, 0),
                  0)
            << table;
    }
    team::Connection admin = Cluster::admin(m_database);
    // The hash is the same as before the calls, so rob() did not delete Bob's results.
    EXPECT_EQ(admin
                  .exec("SELECT md5(string_agg(number || note, ',' ORDER BY number)) FROM "
                        "quorlen.results WHERE login = 'bob'")
                  .text(0, 0),
              bobBefore);
    // Empty temporary tables alone would also fit calls that did nothing. The two numbers of
    // 'second' show that the reservation reached the real register.
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM quorlen.issued WHERE list_id = 'second'").integer(0, 0),
        2);
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM quorlen.blacklist WHERE line = '45-77-77'").integer(0, 0),
        1);
    // The GRANT in rob() would have given her this right. PostgreSQL writes a false boolean as
    // "f".
    EXPECT_EQ(
        admin.exec("SELECT has_table_privilege('alice', 'quorlen.issued', 'INSERT')").text(0, 0),
        "f");
}

// Keeps one transaction of alice's open while Bob works on a second connection, and puts limits on
// how long his calls take. Everything runs in one thread and her COMMIT comes near the end, so a
// call of Bob's that waited for her without a limit would hang the test and not merely slow it
// down.
TEST_F(AttackTest, AnInterviewersOpenTransactionStallsNobodysWork) {
    // Alice opens a transaction by hand and, inside it, reserves 2,000 free numbers of Bob's
    // exchange, adds a blacklist line and uploads her list; then she sits on it.
    std::set<std::string> taken(m_bob.begin(), m_bob.end());
    std::vector<std::string> held;
    // Takes every third number, from 44-00-00 and 44-00-03 on. At most 100 candidates are Bob's,
    // so 2,000 are found by n = 6297. The numbers in between are left for his draws, which keep
    // running into hers.
    for (int n = 0; n < phonelist::kNumbersPerExchange && held.size() < 2000; n += 3) {
        const std::string number = phonelist::writtenForm(44, n / 100, n % 100);
        // Bob's own numbers are already in the register and would be turned away, which would
        // leave the list 'held' short of the 2,000 counted at the end.
        if (!taken.contains(number)) held.push_back(number);
    }
    team::Connection alice(Cluster::as("alice", m_database));
    // By hand, nothing ends her transaction for her.
    alice.exec("SET idle_in_transaction_session_timeout = 0");
    // Zero turns the limit off, so none of her long calls is cut off and the transaction is not
    // aborted by it.
    alice.exec("SET statement_timeout = 0");
    // Until COMMIT, what she writes is invisible to other sessions, yet PostgreSQL makes another
    // insert of the same unique key wait to see how her transaction ends. The timings below
    // measure how the program's functions cope with that.
    alice.exec("BEGIN");
    alice.exec("SELECT quorlen.reserve('s', 44, '', 'held', " + arrayOf(held) + ")");
    alice.exec("SELECT quorlen.add_blacklist_lines(ARRAY['44-88-88'])");
    alice.exec(uploadCall(teamtest::listIdOf("a.tel"), "a.tel", {{m_alice[0], "5"}}));
    // She holds 1,000 re-calls of exchange 47 too.
    std::vector<std::string> recalls;
    // The numbers 47-00-00 to 47-09-99, in an exchange that no list of this test uses.
    for (int n = 0; n < 1000; ++n) recalls.push_back(phonelist::writtenForm(47, n / 100, n % 100));
    alice.exec("SELECT count(*) FROM quorlen.hold_recalls('s', " + arrayOf(recalls) + ", 60)");
    // Nor does any lock of the program's stay with a session of hers, however her calls end.
    const std::string pid = alice.exec("SELECT pg_backend_pid()").text(0, 0);
    // A second session under her login, outside the open transaction, so each call here is a
    // transaction of its own.
    team::Connection quick(Cluster::as("alice", m_database));
    // The limits are 1, 4, 7 and so on up to 22 milliseconds. How far a call gets depends on the
    // machine, so several limits are tried.
    for (int i = 0; i < 8; ++i) {
        // Cut short at one point or another of the call.
        quick.exec("SET statement_timeout = " + std::to_string(1 + i * 3));
        // Whether a call is cut off or returns does not matter here. Only the locks left behind
        // are checked, so the error is dropped.
        try {
            quick.exec("SELECT quorlen.reserve('s', 44, '', 'cut" + std::to_string(i) + "', " +
                       arrayOf(std::vector<std::string>(held.begin(), held.begin() + 1000)) + ")");
        } catch (const team::Error&) {
        }
    }
    // An advisory lock taken for a session outlives a failed statement and even the end of its
    // transaction. One taken for a transaction would still show for the first session, whose
    // transaction is open. A count of 0 over both sessions rules out either kind.
    EXPECT_EQ(Cluster::admin(m_database)
                  .exec("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid IN "
                        "($1::int, $2::int)",
                        {pid, quick.exec("SELECT pg_backend_pid()").text(0, 0)})
                  .integer(0, 0),
              0);

    team::TeamServer bob(Cluster::as("bob", m_database));
    // Runs the work and returns the seconds it took. The steady clock is not moved by changes to
    // the system time.
    auto timed = [](auto work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double slowest = 0;
    std::set<std::string> bobs;
    phonelist::RandomSource random;
    for (int list = 0; list < 3; ++list) {
        phonelist::PhoneDocument document;
        document.setStation(44);
        phonelist::GenerateEnvironment environment;
        environment.random = &random;
        // Keeps the longest of the three times and not their sum, so the limit below applies to
        // each list on its own.
        slowest = std::max(
            slowest, timed([&] {
                // ASSERT works here because the lambda returns void, but it leaves only the
                // lambda. After a failure the loop goes on to the next list.
                ASSERT_TRUE(bob.makeReservedList(document, 100, "", "s", "Боб",
                                                 "more-" + std::to_string(list), environment)
                                .complete());
            }));
        for (const std::string& n : team::numbersOf(document)) bobs.insert(n);
    }
    // Each held number Bob's draw meets costs him a brief wait, never the list.
    EXPECT_LT(slowest, 3.0);
    // Three lists of 100 make 300 different numbers only if none of them came to Bob twice.
    EXPECT_EQ(bobs.size(), 300u);
    for (const std::string& n : held) EXPECT_FALSE(bobs.contains(n)) << n << " given twice";
    // This is the very line she has added but not committed, so it is the case in which his insert
    // could be made to wait for hers.
    EXPECT_LT(timed([&] { bob.addBlacklistLines({"44-88-88"}); }), 0.3);
    // Bob saves his results while her upload is still uncommitted, so the two uploads must not
    // wait for each other.
    EXPECT_LT(timed([&] {
                  bob.uploadResults("s", "Боб", teamtest::uploadOf("b.tel", {{m_bob[0], 3, ""}}));
              }),
              0.3);
    // Plain reads do not wait for uncommitted rows in PostgreSQL, and the program's reading calls
    // must stay as quick.
    EXPECT_LT(timed([&] { bob.blacklistSince({}); }), 0.3);
    EXPECT_LT(timed([&] { bob.caseFigures("s"); }), 0.3);
    // Her uncommitted holds are hers: Bob gets the free numbers he asks for beside them.
    std::vector<std::string> free = {"43-00-01", "43-00-02"};
    std::vector<std::string> asked = free;
    // Adds 47-00-00 to 47-00-99, which her open transaction holds, after the two free numbers. He
    // asks for 102 in all.
    asked.insert(asked.end(), recalls.begin(), recalls.begin() + 100);
    std::vector<std::string> got;
    // The limit is wider than for the calls above because this request runs into a hundred of her
    // uncommitted holds.
    EXPECT_LT(timed([&] { got = bob.holdRecalls("s", asked, 60); }), 1.5);
    // He gets exactly the two free numbers, in the order asked. Her holds cost him those numbers
    // but do not make the whole call fail.
    EXPECT_EQ(got, free);

    // Once she lets go, the register still holds every number once.
    alice.exec("COMMIT");
    team::Connection admin = Cluster::admin(m_database);
    // The difference is zero only when no number stands in the register twice for this survey,
    // whichever of the two was given it.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) - count(DISTINCT number) FROM quorlen.issued WHERE "
                        "survey = 's'")
                  .integer(0, 0),
              0);
    // Her reservation is complete after the commit: neither Bob's draws nor the calls cut short
    // under the 'cut' lists took any of its numbers.
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM quorlen.issued WHERE list_id = 'held'").integer(0, 0),
        2000);
    // The holds are all there as well, including the hundred that Bob asked for while they were
    // uncommitted.
    EXPECT_EQ(
        admin.exec("SELECT count(*) FROM quorlen.recall_hold WHERE login = 'alice'").integer(0, 0),
        1000);
}

}  // namespace
