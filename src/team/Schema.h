#pragma once

#include <string>

namespace team {

class Connection;

/// The version of the tables this program works with.
inline constexpr int kSchemaVersion = 8;

/// The most numbers one list may hold, and so one reservation: every number of an exchange.
inline constexpr int kMaxListNumbers = 10000;
/// How many lists an interviewer may hold in a survey, made within the last day and not yet
/// saved (no result uploaded), before the server refuses another.
inline constexpr int kMaxOpenLists = 20;
/// The most blacklist lines one call adds.
inline constexpr int kMaxLinesPerCall = 10000;

/// The version the database holds; 0 before it was set up.
int schemaVersion(Connection& connection);

/// Checks that the database holds the tables of this program's version; throws Error:
/// Problem::NotSetUp when they are missing or older (only the administrator's set-up makes
/// or upgrades them, never a connection of the program), Problem::SchemaTooNew when a
/// newer program has upgraded them.
void checkSchema(Connection& connection);

/// Makes the roles, the tables and the functions of the given version, or upgrades the
/// tables keeping what they hold, and applies the rights (the functions and rights are
/// applied afresh at every call, so that a second call repairs what was changed by hand).
/// One transaction; the connection must be a superuser's. Throws Error: Problem::SchemaTooNew
/// when a newer program has upgraded the database, Problem::Permission without the rights.
/// An earlier version, for the tests of the upgrade, makes that version's tables without the
/// functions and rights of this one.
void setUpSchema(Connection& administrator, int version = kSchemaVersion);

/// The one statement the survey's figures by case come from (quorlen.survey_cases), the
/// survey as $1: a first row of the cases, the attempts, the lists and the interviewers, then
/// a row per final code with its class and cases. Given for a look at its plan.
std::string caseFiguresStatement();

}  // namespace team
