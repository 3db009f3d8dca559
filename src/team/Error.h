#pragma once

#include <string>

#include "base/Error.h"

namespace team {

/// What went wrong with the team's server or the local journal.
enum class Problem {
    PasswordInSettings,  ///< the connection string holds a password
    BadSettings,         ///< the connection string cannot be read
    Unreachable,         ///< no server answers at the address, or the connection broke
    Authentication,      ///< the server refused the login: a wrong name or password
    Tls,                 ///< the client and the server disagree about encryption
    NoDatabase,          ///< the database named does not exist
    NotSetUp,            ///< the database lacks the program's tables, or holds older ones
    SchemaTooNew,        ///< a newer program has upgraded the database
    UnknownSurvey,       ///< no supervisor has added the survey named
    Timeout,             ///< the server did not answer in time
    Permission,          ///< the login may not do this
    Conflict,            ///< the server broke a tie between two transactions; try again
    Server,              ///< any other refusal by the server
    Journal,             ///< the local journal cannot be read or written
    Cancelled,           ///< the user gave the work up
    NoSamplePlan,        ///< the survey has no sample plan on the server
    SampleGivenOut,      ///< no number of the sample is left to hand out or to release
};

/// A failure of the team's work, with a plain Russian message for the user.
class Error : public base::Error {
public:
    Error(Problem problem, const std::string& message) : base::Error(message), m_problem(problem) {}
    Problem problem() const { return m_problem; }
    /// Whether the work may succeed later without anyone changing anything: the server
    /// was away or slow.
    bool transient() const {
        return m_problem == Problem::Unreachable || m_problem == Problem::Timeout;
    }

private:
    Problem m_problem;
};

/// The error for a failed connection attempt, from libpq's message. The server's part of it
/// carries its SQLSTATE when the connection asked for verbose errors ("FATAL:  28P01: …"),
/// which classifies it whatever language the server speaks.
Error connectionFailure(const std::string& libpqMessage);

/// The error for a failed statement, from its SQLSTATE (empty when the connection was lost),
/// libpq's message and the server's primary message alone.
Error statementFailure(const std::string& sqlState, const std::string& libpqMessage,
                       const std::string& primary = {});

}  // namespace team
