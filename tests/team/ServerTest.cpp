// The team's tables, the server's refusals and who may do what, against a real server.
#include <gtest/gtest.h>

#include <algorithm>

#include "ServerFixture.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"
#include "phonelist/RandomSource.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/TeamServer.h"

namespace {

using teamtest::Cluster;

class SchemaTest : public teamtest::ServerTest {};

TEST_F(SchemaTest, FirstConnectionCreatesTheTablesAndALaterOneUpgradesThem) {
    team::Connection boss(Cluster::as("boss", m_database));
    EXPECT_EQ(team::schemaVersion(boss), 0);
    team::ensureSchema(boss, 1);
    EXPECT_EQ(team::schemaVersion(boss), 1);
    EXPECT_EQ(boss.exec("SELECT to_regclass('results') IS NULL").text(0, 0), "t");

    team::TeamServer server(Cluster::as("boss", m_database));
    server.open();
    EXPECT_EQ(team::schemaVersion(server.connection()), team::kSchemaVersion);
    EXPECT_EQ(boss.exec("SELECT count(*) FROM quorlen_schema").integer(0, 0), 1);
    server.uploadResults("s", "boss", "a.tel", {{"44-00-01", 1, ""}});
}

TEST_F(SchemaTest, AnInterviewerCannotCreateTheTablesButUsesThemOnceTheyExist) {
    team::TeamServer alice(Cluster::as("alice", m_database));
    try {
        alice.open();
        FAIL() << "an interviewer created the tables";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::Permission) << e.what();
    }
    team::TeamServer(Cluster::as("boss", m_database)).open();
    alice.addBlacklistLines({"44-12-34"});
    EXPECT_EQ(alice.blacklistSince(0).lines, std::vector<std::string>{"44-12-34"});
}

TEST_F(SchemaTest, ANewerSchemaIsRefusedAndLeftAsItIs) {
    team::TeamServer(Cluster::as("boss", m_database)).open();
    team::Connection admin = Cluster::admin(m_database);
    admin.exec("UPDATE quorlen_schema SET version = $1::int",
               {std::to_string(team::kSchemaVersion + 1)});
    team::TeamServer server(Cluster::as("boss", m_database));
    try {
        server.open();
        FAIL() << "worked with a newer schema";
    } catch (const team::Error& e) {
        EXPECT_EQ(e.problem(), team::Problem::SchemaTooNew);
        EXPECT_FALSE(e.transient());
        EXPECT_NE(std::string(e.what()).find("более новой версией"), std::string::npos);
    }
    EXPECT_EQ(team::schemaVersion(admin), team::kSchemaVersion + 1);
}

struct RefusalCase {
    const char* name;
    std::string connection;
    team::Problem problem;
};

class RefusalTest : public teamtest::ServerTest {};

TEST_F(RefusalTest, EachFailureToConnectHasItsMessage) {
    const std::vector<RefusalCase> cases = {
        {"wrong password", Cluster::as("carol", m_database), team::Problem::Authentication},
        {"no such login", Cluster::as("nobody_here", m_database), team::Problem::Authentication},
        {"TLS refused", Cluster::as("alice", m_database) + " sslmode=require", team::Problem::Tls},
        {"no database", Cluster::as("alice", "no_such_database"), team::Problem::NoDatabase},
        {"nobody listening", "host=127.0.0.1 port=1 dbname=x", team::Problem::Unreachable},
    };
    for (const RefusalCase& c : cases) {
        team::Connection connection(c.connection);
        try {
            connection.open();
            ADD_FAILURE() << c.name << ": connected";
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), c.problem) << c.name << ": " << e.what();
        }
    }
}

TEST_F(RefusalTest, AStatementPastItsTimeIsStoppedAndTheConnectionRecovers) {
    team::Connection::Timeouts timeouts;
    timeouts.statement = std::chrono::milliseconds(200);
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
    try {
        connection.exec("SELECT 1");
    } catch (const team::Error& e) {
        EXPECT_TRUE(e.transient()) << e.what();
    }
    EXPECT_NE(connection.exec("SELECT pg_backend_pid()").text(0, 0), pid);
}

class SecurityTest : public teamtest::ServerTest {
protected:
    void SetUp() override {
        teamtest::ServerTest::SetUp();
        if (IsSkipped()) return;
        team::TeamServer(Cluster::as("boss", m_database)).open();
    }
};

TEST_F(SecurityTest, TextThatReadsAsSqlIsStoredAsText) {
    const std::string sql = "'; DROP TABLE results; --";
    team::TeamServer alice(Cluster::as("alice", m_database));
    alice.uploadResults(sql, sql, sql,
                        {{"44-00-01", 99, sql}, {"44-00-02", std::nullopt, "\"{},\\"}});
    alice.addBlacklistLines({sql, "a\"b{c}", "NULL"});
    const team::Rows rows = alice.connection().exec(
        "SELECT survey, interviewer, list_name, note FROM results ORDER BY number");
    ASSERT_EQ(rows.size(), 2);
    for (int column = 0; column < 4; ++column) EXPECT_EQ(rows.text(0, column), sql);
    EXPECT_EQ(rows.text(1, 3), "\"{},\\");
    std::vector<std::string> lines = alice.blacklistSince(0).lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{sql, "NULL", "a\"b{c}"}));
    const team::TeamSummary summary = alice.summary(sql);
    EXPECT_EQ(summary.numbers, 2);
    ASSERT_EQ(summary.codes.size(), 2u);
    EXPECT_EQ(summary.codes[0].code, 99);
    EXPECT_FALSE(summary.codes[1].code);
}

TEST_F(SecurityTest, AnInterviewerCannotTouchAnothersRows) {
    team::TeamServer alice(Cluster::as("alice", m_database));
    alice.uploadResults("s", "Алиса", "a.tel", {{"44-00-01", 1, "её"}});
    phonelist::PhoneDocument document;
    document.setStation(44);
    phonelist::RandomSource random;
    phonelist::GenerateEnvironment environment;
    environment.random = &random;
    alice.makeReservedList(document, 5, "", "s", "Алиса", "list-a", environment);

    team::TeamServer bob(Cluster::as("bob", m_database));
    for (const char* statement :
         {"DELETE FROM results", "UPDATE results SET code = 2", "DELETE FROM issued",
          "UPDATE issued SET interviewer = 'bob'", "TRUNCATE results", "DELETE FROM blacklist",
          "INSERT INTO results (survey, login, list_name, interviewer, number) VALUES "
          "('s', 'alice', 'a.tel', 'x', '44-00-02')"}) {
        try {
            bob.connection().exec(statement);
            ADD_FAILURE() << "bob may: " << statement;
        } catch (const team::Error& e) {
            EXPECT_EQ(e.problem(), team::Problem::Permission) << statement << ": " << e.what();
        }
    }
    // Replacing "a.tel" replaces bob's own upload of that name, never alice's.
    bob.uploadResults("s", "Боб", "a.tel", {});
    bob.uploadResults("s", "Боб", "a.tel", {{"44-00-03", 2, ""}});
    const team::TeamSummary summary = bob.summary("s");
    EXPECT_EQ(summary.numbers, 2);
    EXPECT_EQ(summary.lists, 2);
    EXPECT_EQ(summary.interviewers, 2);
    EXPECT_EQ(bob.issuedNumbers("s", 44).count(), 5u);

    team::TeamServer boss(Cluster::as("boss", m_database));
    boss.connection().exec("DELETE FROM results WHERE login = 'alice'");
    EXPECT_EQ(boss.summary("s").numbers, 1);
}

}  // namespace
