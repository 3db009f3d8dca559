#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "team/Connection.h"

namespace teamtest {

/// The cluster pg_virtualenv started, as its environment describes it (PGHOST, PGPORT,
/// PGUSER, PGPASSWORD): the administrator's connection, fresh databases, login roles.
class Cluster {
public:
    /// Whether a server answers; the reason when it does not.
    static bool reachable(std::string* why);
    /// An empty database owned by the supervisors' group, with the group roles and the
    /// logins alice and bob (interviewers) and boss (supervisor); returns its name.
    static std::string freshDatabase();
    /// The administrator's connection to a database.
    static team::Connection admin(const std::string& database = "postgres");
    /// A connection string for a login to a database.
    static std::string as(const std::string& login, const std::string& database);
    /// pg_ctlcluster's name of the cluster ("15/regress"), empty when unknown.
    static std::string clusterName();
    /// Stops or starts the cluster; returns whether it worked.
    static bool control(const std::string& action);
};

/// Skips the test when no server is reachable (run by hand without pg_virtualenv).
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::string m_database;
};

}  // namespace teamtest
