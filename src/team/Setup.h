#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Connection.h"
#include "TeamServer.h"

namespace team {

/// Timeouts for the administrator's work: a set-up waits longer for the locks of programs
/// at work than a program's own statements may.
Connection::Timeouts administratorTimeouts();

/// What a set-up did.
struct SetupReport {
    std::string database;
    bool databaseCreated = false;
    int versionBefore = 0;
    int versionAfter = 0;
};

/// Sets up the database the connection string names, as a superuser: makes the database
/// when it is missing (through the server's "postgres" database), then the roles, the
/// tables (or their upgrade, keeping what they hold), the functions and the rights. Running
/// it again changes nothing but what was changed by hand. Throws Error.
SetupReport setUpDatabase(const std::string& connection);

/// The lines to add to pg_hba.conf and postgresql.conf for the team to reach the database
/// over TLS with passwords, for the tool to print.
std::string serverConfigurationAdvice(const std::string& database);

/// The group a person's login belongs to.
enum class Group { Interviewer, Supervisor };

/// Makes the login, when missing, and puts it in the group; sets the password when one is
/// given (encrypted before it leaves this machine), and bounds the login's waits for locks
/// and open transactions in any program it uses. A superuser, a role of the program's own
/// or a member of its owner is refused. Returns whether the login was made. Throws Error.
bool addLogin(Connection& administrator, const std::string& login, Group group,
              const std::optional<std::string>& password = std::nullopt);

/// What became of a survey.
enum class SurveyChange { Added, Reopened, Existed, Closed, WasClosed };

/// Adds the survey, or opens it again when closed; a supervisor's call. Throws Error.
SurveyChange addSurvey(Connection& supervisor, const std::string& name);
/// Closes the survey: its results are still taken, no new numbers are given out. Throws
/// Error (Problem::UnknownSurvey for a survey nobody added).
SurveyChange closeSurvey(Connection& supervisor, const std::string& name);

/// A survey as the supervisors see it.
struct SurveyInfo {
    std::string name;
    std::string addedAt;
    std::optional<std::string> closedAt;
    std::int64_t lists = 0;
    std::int64_t numbers = 0;
    std::int64_t results = 0;
};

/// The surveys, in the order they were added; a supervisor's call. Throws Error.
std::vector<SurveyInfo> listSurveys(Connection& supervisor);

/// A number of the firm's do-not-call list as the supervisors see it.
struct DoNotCallEntry {
    std::string number;
    std::string addedBy;  ///< the login that added it first
    std::string addedAt;  ///< "YYYY-MM-DD HH:MM", the server's time
};

/// The firm's do-not-call list by number, each once; a supervisor's call. Throws Error.
std::vector<DoNotCallEntry> listDoNotCall(Connection& supervisor);
/// Adds the numbers to the firm's do-not-call list; returns those refused as not written as
/// the program writes them. Throws Error.
std::vector<std::string> addDoNotCall(Connection& supervisor,
                                      const std::vector<std::string>& numbers);
/// Takes the numbers out of the firm's do-not-call list, for every machine at its next look;
/// a supervisor's call. Returns how many rows went. Throws Error.
std::int64_t removeDoNotCall(Connection& supervisor, const std::vector<std::string>& numbers);

/// A survey's own rules as the supervisors see them.
struct SurveyRulesInfo {
    SurveyRules rules;
    std::string setBy;
    std::string setAt;  ///< "YYYY-MM-DD HH:MM", the server's time
};

/// The survey's own rules; none when no supervisor set any. Throws Error
/// (Problem::UnknownSurvey for a survey nobody added).
std::optional<SurveyRulesInfo> surveyRulesOf(Connection& supervisor, const std::string& survey);
/// Sets the survey's [Recall] and [Codes] lines: a section given as none stays as it was, one
/// given empty is taken off. A supervisor's call; throws Error.
void setSurveyRules(Connection& supervisor, const std::string& survey,
                    const std::optional<std::string>& recall,
                    const std::optional<std::string>& codes);

/// One thing the check looked at.
struct Finding {
    bool wrong = false;
    std::string text;
};

/// What is right and wrong with the server's set-up as the program sees it through this
/// connection: its encryption, the tables' version, who owns them, what the public and the
/// interviewers may do, the functions' search paths, row-level security, the surveys.
std::vector<Finding> checkSetup(Connection& connection);

}  // namespace team
