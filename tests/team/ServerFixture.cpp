#include "ServerFixture.h"

#include <cstdlib>
#include <random>

#include "team/Error.h"

namespace teamtest {

namespace {

std::string password() {
    const char* p = std::getenv("PGPASSWORD");
    return p ? p : "";
}

void ensureRoles(team::Connection& admin) {
    // Every login shares the cluster's password, which libpq takes from PGPASSWORD.
    admin.exec(R"(DO $$ BEGIN
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_interviewer') THEN
  CREATE ROLE quorlen_interviewer NOLOGIN; END IF;
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_supervisor') THEN
  CREATE ROLE quorlen_supervisor NOLOGIN; END IF;
END $$)");
    for (const char* login : {"alice", "bob", "boss", "carol"}) {
        const team::Rows exists =
            admin.exec("SELECT count(*) FROM pg_roles WHERE rolname = $1", {login});
        if (exists.integer(0, 0) != 0) continue;
        const std::string group =
            std::string(login) == "boss" ? "quorlen_supervisor" : "quorlen_interviewer";
        // carol's password is not the cluster's, so her logins fail.
        const std::string secret = std::string(login) == "carol" ? "not-the-password" : password();
        const team::Rows statement = admin.exec(
            "SELECT format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', $1::text, $2::text, "
            "$3::text)",
            {login, secret, group});
        admin.exec(statement.text(0, 0));
    }
}

}  // namespace

bool Cluster::reachable(std::string* why) {
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT")) {
        *why = "no PGHOST/PGPORT: run under pg_virtualenv (ctest does)";
        return false;
    }
    try {
        admin().exec("SELECT 1");
        return true;
    } catch (const team::Error& e) {
        *why = std::string("no server: ") + e.what();
        return false;
    }
}

team::Connection Cluster::admin(const std::string& database) {
    team::Connection::Timeouts timeouts;
    timeouts.statement = std::chrono::seconds(60);
    timeouts.firstRetry = std::chrono::milliseconds(0);
    return team::Connection("dbname=" + database, timeouts);
}

std::string Cluster::as(const std::string& login, const std::string& database) {
    return "user=" + login + " dbname=" + database;
}

std::string Cluster::freshDatabase() {
    static std::mt19937_64 random{std::random_device{}()};
    const std::string name = "quorlen_test_" + std::to_string(random() % 1000000000);
    team::Connection admin = Cluster::admin();
    ensureRoles(admin);
    const team::Rows statement = admin.exec(
        "SELECT format('CREATE DATABASE %I OWNER quorlen_supervisor', $1::text)", {name});
    admin.exec(statement.text(0, 0));
    return name;
}

std::string Cluster::clusterName() {
    try {
        const team::Rows rows = admin().exec("SHOW cluster_name");
        return rows.text(0, 0);
    } catch (const team::Error&) {
        return {};
    }
}

bool Cluster::control(const std::string& action) {
    static const std::string name = clusterName();
    if (name.empty()) return false;
    const std::string command = "pg_ctlcluster " + name + " " + action +
                                (action == "stop" ? " -m fast" : "") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void ServerTest::SetUp() {
    std::string why;
    if (!Cluster::reachable(&why)) GTEST_SKIP() << why;
    m_database = Cluster::freshDatabase();
}

}  // namespace teamtest
