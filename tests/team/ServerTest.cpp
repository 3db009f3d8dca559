// The team's set-up, its upgrade, and the server's refusals, against a real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ScratchDir.h"
#include "ServerFixture.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/RandomSource.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/Setup.h"
#include "team/TeamClient.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// checkSetup also returns findings that are not wrong; these are dropped, so a test can expect an
// exact number of problems.
std::vector<std::string> problemsOf(team::Connection& connection) {
    std::vector<std::string> wrong;
    for (const team::Finding& f : team::checkSetup(connection)) {
        if (f.wrong) wrong.push_back(f.text);
    }
    return wrong;
}

phonelist::GenerateEnvironment environmentWith(phonelist::RandomSource& random) {
    phonelist::GenerateEnvironment environment;
    // Only the address is stored, so the caller's random source must outlive the environment.
    environment.random = &random;
    return environment;
}

class SchemaTest : public teamtest::ServerTest {
protected:
    // Does not call ServerTest::SetUp, which would hand over a database already set up. These
    // tests start from an empty one and choose for themselves when to set it up and at which
    // version.
    void SetUp() override {
        std::string why;
        if (!Cluster::reachable(&why)) GTEST_SKIP() << why;
        m_database = Cluster::emptyDatabase();
    }
};

// Goes through the stages in order: a refused connection, proof that it left nothing behind, the
// set-up, and then the same kind of connection working for alice.
TEST_F(SchemaTest, OnlyTheSetUpMakesTheTablesAConnectionNeverDoes) {
    // Even the database's owner, connecting as the program does, finds nothing to work on
    // and makes nothing.
    team::TeamServer owner("dbname=" + m_database);
    try {
        owner.open();
        FAIL() << "a connection worked without the set-up";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::NotSetUp) << e.what();
        EXPECT_TRUE(has(e.what(), "quorlen-team setup")) << e.what();
    }
    team::Connection admin = Cluster::admin(m_database);
    // pg_class lists tables, indexes, sequences and views of every schema in this database, so a
    // count of 0 covers whatever open() might have made under these names.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM pg_class WHERE relname LIKE 'quorlen%' OR "
                        "relname IN ('issued', 'results', 'blacklist')")
                  .integer(0, 0),
              0);
    // The check has to report an empty database as wrong, not throw.
    EXPECT_FALSE(problemsOf(admin).empty());

    team::setUpSchema(admin);
    EXPECT_EQ(team::schemaVersion(admin), team::kSchemaVersion);
    Cluster::addLogins(m_database);
    team::TeamServer(Cluster::as("alice", m_database)).open();
    Cluster::addSurvey(m_database, "s");
    // On a server without TLS nothing else is wrong with a fresh set-up and its survey.
    const std::vector<std::string> wrong = problemsOf(admin);
    // An ASSERT, as front() below is undefined on an empty vector. The finding expected says that
    // the connection is not encrypted.
    ASSERT_EQ(wrong.size(), 1u) << ::testing::PrintToString(wrong);
    EXPECT_TRUE(has(wrong.front(), "не зашифровано")) << wrong.front();
}

// Loosens five protections by hand, checks that each can be noticed, and sets up a second time
// over the live data.
TEST_F(SchemaTest, SettingUpAgainRepairsRightsChangedByHandAndKeepsTheData) {
    team::Connection admin = Cluster::admin(m_database);
    team::setUpSchema(admin);
    Cluster::addLogins(m_database);
    team::TeamServer alice(Cluster::as("alice", m_database));
    alice.addBlacklistLines({"44-00-01"});
    // In turn: a right to write the register directly, the row filter on results, the search path
    // fixed in a function, and the right to call a lock function.
    for (const char* damage :
         {"GRANT INSERT, UPDATE ON quorlen.issued TO quorlen_interviewer",
          "ALTER TABLE quorlen.results DISABLE ROW LEVEL SECURITY",
          "ALTER FUNCTION quorlen.reserve(text, int, text, text, text[]) RESET search_path",
          "GRANT EXECUTE ON FUNCTION pg_advisory_lock(bigint) TO PUBLIC"}) {
        admin.exec(damage);
    }
    // GRANT needs the database's name written out and takes no function call there, so format
    // builds the statement first.
    admin.exec(admin
                   .exec("SELECT format('GRANT TEMPORARY ON DATABASE %I TO PUBLIC', "
                         "current_database())")
                   .text(0, 0));
    Cluster::addSurvey(m_database, "s");
    // Five changes make at least five findings; the unencrypted connection may add its own, hence
    // not an exact count. That one is what remains after the repair.
    EXPECT_GE(problemsOf(admin).size(), 5u);
    team::setUpSchema(admin);
    EXPECT_EQ(problemsOf(admin).size(), 1u) << ::testing::PrintToString(problemsOf(admin));
    // The line was added before the damage, so finding it here shows that the second set-up kept
    // the table's contents.
    EXPECT_EQ(alice.blacklistSince({}).lines, std::vector<std::string>{"44-00-01"});
}

TEST_F(SchemaTest, AnUpgradeFromTheFirstVersionsKeepsWhatTheyHeld) {
    team::Connection admin = Cluster::admin(m_database);
    // The second argument stops the set-up at schema version 2, whose tables stand in the schema
    // public. The rows below are inserted there directly, as the later functions are not yet in
    // place.
    team::setUpSchema(admin, 2);
    // What two interviewers left under the program of before, a junk line of many numbers
    // among them.
    admin.exec(
        "INSERT INTO public.blacklist (line, added_by) VALUES ('44-00-01', 'alice'), "
        "('44-00-02 44-00-03 44-00-04', 'bob'), ('45-10-10', 'bob')");
    admin.exec(
        "INSERT INTO public.issued (survey, station, number, interviewer, login, list_id) "
        "SELECT 'Весна', 44, format('44-01-%s', lpad(n::text, 2, '0')), 'Алиса', 'alice', 'l1' "
        "FROM generate_series(0, 9) n");
    admin.exec(
        "INSERT INTO public.results (survey, login, list_name, interviewer, number, code, note) "
        "SELECT 'Весна', 'alice', 'a.tel', 'Алиса', format('44-01-%s', lpad(n::text, 2, '0')), "
        "1, 'заметка' FROM generate_series(0, 4) n");
    // The smallest id is that of 44-00-01, the first line inserted. It serves below as the place a
    // machine had reached under the old way of counting.
    const std::int64_t firstId = admin.exec("SELECT min(id) FROM public.blacklist").integer(0, 0);

    team::setUpSchema(admin);
    Cluster::addLogins(m_database);
    EXPECT_EQ(team::schemaVersion(admin), team::kSchemaVersion);
    team::TeamServer alice(Cluster::as("alice", m_database));
    // The survey the rows named is there, with its register and results.
    EXPECT_EQ(alice.surveyState("Весна"), team::SurveyState::Open);
    // generate_series(0, 9) made ten issued numbers, 44-01-00 to 44-01-09. The first five of them
    // also have a result, all from the list a.tel, hence 5 cases, 5 attempts and 1 list below.
    EXPECT_EQ(alice.issuedNumbers("Весна", 44).count(), 10u);
    const team::TeamCaseFigures figures = alice.caseFigures("Весна");
    EXPECT_EQ(figures.cases, 5);
    EXPECT_EQ(figures.attempts, 5);
    EXPECT_EQ(figures.lists, 1);
    // Counted over alice's own connection, so the rows must have survived the upgrade and also be
    // visible to the login they name.
    EXPECT_EQ(alice.connection()
                  .exec("SELECT count(*) FROM quorlen.results WHERE note = 'заметка'")
                  .integer(0, 0),
              5);
    // The lines of one number are shared as before; the junk is kept aside, not shared.
    std::vector<std::string> lines = alice.blacklistSince({}).lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"44-00-01", "45-10-10"}));
    EXPECT_EQ(admin.exec("SELECT line FROM quorlen.blacklist_set_aside").text(0, 0),
              "44-00-02 44-00-03 44-00-04");
    // A machine that read up to the first line under the old program asks by its id.
    const team::BlacklistUpdate update = alice.blacklistSince({0, firstId});
    EXPECT_EQ(update.lines, std::vector<std::string>{"45-10-10"});
    EXPECT_FALSE(update.next.legacyId);
    EXPECT_GT(update.next.position, 0);
    // The lists of before do not count as open.
    phonelist::RandomSource random;
    phonelist::PhoneDocument document;
    document.setStation(44);
    EXPECT_TRUE(alice.makeReservedList(document, 5, "", "Весна", "", "l2", environmentWith(random))
                    .complete());
    // The ten numbers carried over and the five just reserved: the new list was added to the old
    // register, not to an empty one.
    EXPECT_EQ(alice.issuedNumbers("Весна", 44).count(), 15u);
}

TEST_F(SchemaTest, ANewerSchemaIsRefusedAndLeftAsItIs) {
    team::Connection admin = Cluster::admin(m_database);
    team::setUpSchema(admin);
    Cluster::addLogins(m_database);
    Cluster::addSurvey(m_database, "s");
    // One version above what this program knows is enough to count as newer; the tables themselves
    // stay as they were, so the number alone must cause the refusal.
    admin.exec("UPDATE public.quorlen_schema SET version = $1::int",
               {std::to_string(team::kSchemaVersion + 1)});
    team::TeamServer server(Cluster::as("boss", m_database));
    try {
        server.open();
        FAIL() << "worked with a newer schema";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::SchemaTooNew);
        // Not transient: trying again cannot help until the program itself is replaced.
        EXPECT_FALSE(e.transient());
        EXPECT_TRUE(has(e.what(), "более новой версией"));
    }
    // The set-up must refuse too, and the version read after it shows that it did not write its
    // own lower number over the newer one.
    EXPECT_THROW(team::setUpSchema(admin), team::Error);
    EXPECT_EQ(team::schemaVersion(admin), team::kSchemaVersion + 1);

    // The program goes on without the server, keeping the work for a newer program.
    testing_support::ScratchDir dir("quorlen-newer-schema");
    team::TeamClient client({Cluster::as("alice", m_database), "s", "i"}, dir.file("journal"));
    auto document = std::make_unique<phonelist::PhoneDocument>();
    document->setStation(44);
    const team::ReservedList list = client.makeReservedList(std::move(document), 5, "").get();
    // Although the server answered, the list is drawn without it and handed over as an offline
    // one.
    EXPECT_EQ(list.status, team::ReserveStatus::Offline);
    client.uploadResults(teamtest::uploadOf("a.tel", {{"44-00-01", 1, ""}})).get();
    // Refused and not Offline, as the server was reached and it is the program that does not fit.
    EXPECT_EQ(client.status().state, team::LinkState::Refused);
    EXPECT_TRUE(has(client.status().text(), "более новой"));
    // Two entries wait in the journal: the offline list to be registered and the upload.
    EXPECT_EQ(client.status().pending, 2u);
}

struct RefusalCase {
    const char* name;
    std::string connection;
    team::Problem problem;
};

class RefusalTest : public teamtest::ServerTest {};

TEST_F(RefusalTest, EachFailureToConnectHasItsMessage) {
    // A login with the cluster's password that no one put in the team's groups.
    team::Connection admin = Cluster::admin();
    // The role belongs to the cluster and outlives this test's database, and CREATE ROLE has no IF
    // NOT EXISTS, so a second run must find it and leave it.
    if (admin.exec("SELECT count(*) FROM pg_roles WHERE rolname = 'stranger'").integer(0, 0) == 0) {
        const char* password = std::getenv("PGPASSWORD");
        admin.exec(admin
                       .exec("SELECT format('CREATE ROLE stranger LOGIN PASSWORD %L', $1::text)",
                             {std::string(password ? password : "")})
                       .text(0, 0));
    }
    // Each case fails at a different step. Carol's stored password is not the one libpq sends, and
    // an unknown login fails in the same way. The stranger's password is right, so the refusal
    // must come from rights. The test cluster offers no TLS, and on port 1 nothing is expected to
    // listen.
    const std::vector<RefusalCase> cases = {
        {"wrong password", Cluster::as("carol", m_database), team::Problem::Authentication},
        {"no such login", Cluster::as("nobody_here", m_database), team::Problem::Authentication},
        {"a login outside the team", Cluster::as("stranger", m_database),
         team::Problem::Permission},
        {"TLS refused", Cluster::as("alice", m_database) + " sslmode=require", team::Problem::Tls},
        {"no database", Cluster::as("alice", "no_such_database"), team::Problem::NoDatabase},
        {"nobody listening", "host=127.0.0.1 port=1 dbname=x", team::Problem::Unreachable},
    };
    for (const RefusalCase& c : cases) {
        // Made outside the try block: the failure is expected from open(), not from the
        // constructor.
        team::Connection connection(c.connection);
        try {
            connection.open();
            ADD_FAILURE() << c.name << ": connected";
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), c.problem) << c.name << ": " << e.what();
        }
    }
}

TEST_F(RefusalTest, TheSessionSpeaksUtf8AndBoundsItsWaits) {
    // The string asks for LATIN1, which has no Cyrillic letters. The connection must override it,
    // or the text sent at the end could not come back unchanged.
    team::Connection connection(Cluster::as("alice", m_database) + " client_encoding=LATIN1");
    const team::Rows rows = connection.exec(
        "SELECT current_setting('client_encoding'), current_setting('lock_timeout'), "
        "current_setting('idle_in_transaction_session_timeout'), "
        "current_setting('statement_timeout')");
    EXPECT_EQ(rows.text(0, 0), "UTF8");
    // The lock wait is shorter than the 5 s a statement may take, so a statement held up by a lock
    // fails on the lock first.
    EXPECT_EQ(rows.text(0, 1), "2s");
    EXPECT_EQ(rows.text(0, 2), "10s");
    EXPECT_EQ(rows.text(0, 3), "5s");
    EXPECT_EQ(connection.exec("SELECT $1::text", {"Весна «2027»"}).text(0, 0), "Весна «2027»");
}

TEST_F(RefusalTest, AStatementPastItsTimeIsStoppedAndTheConnectionRecovers) {
    team::Connection::Timeouts timeouts;
    timeouts.statement = std::chrono::milliseconds(200);
    // With no pause before a new attempt, the exec that follows the timeout can use the connection
    // at once instead of failing while it waits.
    timeouts.firstRetry = std::chrono::milliseconds(0);
    team::Connection connection(Cluster::as("alice", m_database), timeouts);
    try {
        connection.exec("SELECT pg_sleep(5)");
        FAIL() << "the sleep was not stopped";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::Timeout) << e.what();
    }
    EXPECT_EQ(connection.exec("SELECT 1").text(0, 0), "1");
}

TEST_F(RefusalTest, ALostConnectionIsMadeAgainOnTheNextUse) {
    team::Connection::Timeouts timeouts;
    timeouts.firstRetry = std::chrono::milliseconds(0);
    team::Connection connection(Cluster::as("alice", m_database), timeouts);
    const std::string pid = connection.exec("SELECT pg_backend_pid()").text(0, 0);
    Cluster::admin().exec("SELECT pg_terminate_backend($1::int)", {pid});
    // Either outcome is accepted: the exec may meet the dead session and fail, or reconnect and
    // succeed. If it fails, the error must be one that a retry can cure.
    try {
        connection.exec("SELECT 1");
    } catch (const team::Error& e) {
        EXPECT_TRUE(e.transient()) << e.what();
    }
    // A different backend pid proves that a new session was made and the old one not reused.
    EXPECT_NE(connection.exec("SELECT pg_backend_pid()").text(0, 0), pid);
}

// What the status bar says when the server answers but the work cannot go on.
TEST_F(RefusalTest, TheStatusSaysWhatIsWrong) {
    // Alice can sign in here because the fixture already made her login for the whole cluster, so
    // what fails is the absent set-up and not her password.
    const std::string unset = Cluster::emptyDatabase();
    struct StatusCase {
        const char* name;
        team::TeamSettings settings;
        team::Problem problem;
        const char* text;
    };
    const std::vector<StatusCase> cases = {
        {"wrong password",
         {Cluster::as("carol", m_database), "s", ""},
         team::Problem::Authentication,
         "не принял вход"},
        {"not set up",
         {Cluster::as("alice", unset), "s", ""},
         team::Problem::NotSetUp,
         "не подготовлена"},
        {"a survey nobody added",
         {Cluster::as("alice", m_database), "Вёсна", ""},
         team::Problem::UnknownSurvey,
         "опроса «Вёсна» нет"},
    };
    testing_support::ScratchDir dir("quorlen-status");
    for (const StatusCase& c : cases) {
        // A journal for each case, so that nothing kept for one client is read by the next.
        team::TeamClient client(c.settings, dir.file(c.name));
        // Case figures can come from the server alone, so the call throws instead of falling back
        // on the journal. It also makes the client try the connection before its status is read.
        EXPECT_THROW(client.teamCaseFigures().get(), team::Error) << c.name;
        const team::TeamStatus status = client.status();
        EXPECT_EQ(status.state, team::LinkState::Refused) << c.name;
        EXPECT_EQ(status.problem, c.problem) << c.name << ": " << status.message;
        EXPECT_TRUE(has(status.text(), c.text)) << c.name << ": " << status.text();
        // "No link" is the wording for a server that cannot be reached, and would send the user
        // looking for the wrong trouble here.
        EXPECT_FALSE(has(status.text(), "нет связи")) << c.name;
    }
}

TEST_F(RefusalTest, AMisspeltSurveyIsRefusedAndNothingIsReserved) {
    Cluster::addSurvey(m_database, "Весна");
    testing_support::ScratchDir dir("quorlen-misspelt");
    // The survey added has "е" where the settings have "ё": names must match letter for letter.
    team::TeamClient client({Cluster::as("alice", m_database), "Вёсна", ""}, dir.file("j"));
    auto document = std::make_unique<phonelist::PhoneDocument>();
    document->setStation(44);
    // An unknown survey ends in an error and not in an offline list, whose numbers could never be
    // registered under that name.
    try {
        client.makeReservedList(std::move(document), 5, "").get();
        ADD_FAILURE() << "a list was made in a survey nobody added";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::UnknownSurvey) << e.what();
    }
    EXPECT_EQ(Cluster::admin(m_database).exec("SELECT count(*) FROM quorlen.issued").integer(0, 0),
              0);
    team::TeamServer alice(Cluster::as("alice", m_database));
    // Asking for the state is an ordinary question and answers Unknown, while asking for figures
    // of the same survey throws.
    EXPECT_EQ(alice.surveyState("Вёсна"), team::SurveyState::Unknown);
    EXPECT_THROW(alice.caseFigures("Вёсна"), team::Error);
}

TEST_F(RefusalTest, SurveysAreTheSupervisorsToAddAndClose) {
    team::Connection boss(Cluster::as("boss", m_database));
    EXPECT_EQ(team::addSurvey(boss, "Весна"), team::SurveyChange::Added);
    // Adding a survey twice is no error; the return value tells whether the call changed
    // something.
    EXPECT_EQ(team::addSurvey(boss, "Весна"), team::SurveyChange::Existed);
    // The names refused are an empty one, one that starts with a space, and two holding a line
    // break or a tab.
    for (const char* bad : {"", " Весна", "Весна\n", "x\ty"}) {
        EXPECT_THROW(team::addSurvey(boss, bad), team::Error) << bad;
    }
    team::TeamServer alice(Cluster::as("alice", m_database));
    phonelist::RandomSource random;
    phonelist::PhoneDocument document;
    document.setStation(44);
    // Drawn while the survey is open: one of these five numbers is needed for an upload after the
    // closing.
    alice.makeReservedList(document, 5, "", "Весна", "", "l1", environmentWith(random));

    EXPECT_EQ(team::closeSurvey(boss, "Весна"), team::SurveyChange::Closed);
    EXPECT_EQ(team::closeSurvey(boss, "Весна"), team::SurveyChange::WasClosed);
    EXPECT_EQ(alice.surveyState("Весна"), team::SurveyState::Closed);
    // A closed survey gives out no numbers, and still takes the results of those it gave.
    phonelist::PhoneDocument another;
    another.setStation(44);
    EXPECT_THROW(alice.makeReservedList(another, 5, "", "Весна", "", "l2", environmentWith(random)),
                 team::Error);
    const std::vector<std::string> numbers = team::numbersOf(document);
    EXPECT_TRUE(
        alice.uploadResults("Весна", "", teamtest::uploadOf("a.tel", {{numbers.front(), 1, ""}}))
            .empty());
    const std::vector<team::SurveyInfo> surveys = team::listSurveys(boss);
    ASSERT_EQ(surveys.size(), 1u);
    EXPECT_TRUE(surveys.front().closedAt);
    // Still five after the closing, so the refused second list left no numbers behind.
    EXPECT_EQ(surveys.front().numbers, 5);
    EXPECT_EQ(surveys.front().results, 1);
    // Adding a closed survey again opens it, which is a third outcome beside Added and Existed.
    EXPECT_EQ(team::addSurvey(boss, "Весна"), team::SurveyChange::Reopened);

    // The same calls over an interviewer's connection must fail, which puts the limit in the
    // login's rights and not in the caller's good manners.
    team::Connection aliceConnection(Cluster::as("alice", m_database));
    EXPECT_THROW(team::addSurvey(aliceConnection, "Осень"), team::Error);
    EXPECT_THROW(team::listSurveys(aliceConnection), team::Error);
}

}  // namespace
