#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "team/Connection.h"
#include "team/TeamServer.h"

namespace teamtest {

/// A moment of a working morning, 2027-03-01 10:00 UTC, in milliseconds: the tests' attempts
/// are made minutes after it.
inline constexpr std::int64_t kMorning = 1'803'895'200'000;

/// A list id of 32 hexadecimal digits made from a name, the same for the same name.
std::string listIdOf(const std::string& name);

/// An upload of the list called name (its id listIdOf(name) unless given): the rows take
/// their places in order (five to a row) unless given, and each coded row without an attempt
/// one at minute k after kMorning, k its place in the upload, by "Тест". Saved at the last
/// of them.
team::ListUpload uploadOf(const std::string& name, std::vector<team::ResultRow> rows,
                          std::string listId = {});

/// The cluster pg_virtualenv started, as its environment describes it (PGHOST, PGPORT,
/// PGUSER, PGPASSWORD): the administrator's connection, fresh databases, login roles.
class Cluster {
public:
    /// Whether a server answers; the reason when it does not.
    static bool reachable(std::string* why);
    /// A database set up for the team, as quorlen-team setup leaves it, with the logins
    /// alice, bob and carol (interviewers; carol's password is not the cluster's) and boss
    /// (supervisor), and no survey; returns its name.
    static std::string freshDatabase();
    /// A database with nothing of the team's in it.
    static std::string emptyDatabase();
    /// Makes the logins of freshDatabase, with the rights in this database.
    static void addLogins(const std::string& database);
    /// Adds the survey as the supervisor boss.
    static void addSurvey(const std::string& database, const std::string& survey);
    /// The administrator's connection to a database.
    static team::Connection admin(const std::string& database = "postgres");
    /// A connection string for a login to a database.
    static std::string as(const std::string& login, const std::string& database);
    /// pg_ctlcluster's name of the cluster ("15/regress"), empty when unknown.
    static std::string clusterName();
    /// Stops or starts the cluster; returns whether it worked.
    static bool control(const std::string& action);
};

/// A port on the loopback that takes connections and never answers, as a server does that
/// hangs: libpq connects, sends its greeting and waits for a reply that never comes.
class SilentServer {
public:
    /// Listens on a port the system chooses; throws std::runtime_error when it cannot.
    SilentServer();
    /// Closes the port and every connection taken, so their clients see the end at once.
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    /// A connection string for this server; libpq gives up connecting after connectSeconds.
    std::string connection(int connectSeconds) const;
    /// Takes the next client that connects within timeout; returns whether one did.
    bool waitForClient(std::chrono::milliseconds timeout);
    /// Whether every client taken still holds its connection open, its call still waiting.
    bool clientsStillConnected();
    /// Closes everything now, as the destructor does.
    void close();

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

/// Skips the test when no server is reachable (run by hand without pg_virtualenv).
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::string m_database;
};

}  // namespace teamtest
