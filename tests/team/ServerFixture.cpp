#include "ServerFixture.h"

#include <cstdlib>
#include <random>

#include "team/Error.h"
#include "team/Schema.h"
#include "team/Setup.h"

namespace teamtest {

namespace {

std::string password() {
    const char* p = std::getenv("PGPASSWORD");
    return p ? p : "";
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
    return team::Connection("dbname=" + database, team::administratorTimeouts());
}

std::string Cluster::as(const std::string& login, const std::string& database) {
    return "user=" + login + " dbname=" + database;
}

std::string Cluster::emptyDatabase() {
    static std::mt19937_64 random{std::random_device{}()};
    const std::string name = "quorlen_test_" + std::to_string(random() % 1000000000);
    team::Connection admin = Cluster::admin();
    admin.exec(admin.exec("SELECT format('CREATE DATABASE %I', $1::text)", {name}).text(0, 0));
    return name;
}

std::string Cluster::freshDatabase() {
    const std::string name = emptyDatabase();
    team::Connection admin = Cluster::admin(name);
    team::setUpSchema(admin);
    addLogins(name);
    return name;
}

void Cluster::addLogins(const std::string& database) {
    team::Connection admin = Cluster::admin(database);
    // Every login shares the cluster's password, which libpq takes from PGPASSWORD; carol's
    // is another, so her logins fail.
    for (const char* login : {"alice", "bob", "carol"}) {
        team::addLogin(admin, login, team::Group::Interviewer,
                       std::string(login) == "carol" ? "not-the-password" : password());
    }
    team::addLogin(admin, "boss", team::Group::Supervisor, password());
}

void Cluster::addSurvey(const std::string& database, const std::string& survey) {
    team::Connection boss(as("boss", database));
    team::addSurvey(boss, survey);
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
