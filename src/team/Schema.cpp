#include "Schema.h"

#include <string>
#include <vector>

#include "Connection.h"
#include "Error.h"

namespace team {

namespace {

// Taken by every upgrade, so that machines connecting for the first time at once do not
// create the tables twice.
constexpr const char* kUpgradeLock = "7212504400417386";

// Each step brings the tables from the version before it to its own. Grants go to the
// group roles that exist; docs/team.md names them.
const std::vector<std::vector<std::string>>& steps() {
    static const std::vector<std::vector<std::string>> kSteps = {
        {
            "CREATE TABLE IF NOT EXISTS quorlen_schema (version int NOT NULL)",
            "GRANT SELECT ON quorlen_schema TO PUBLIC",
            // The id orders the lines as they were committed (inserts take the same
            // lock), so a machine that asks for the lines after the last it saw misses none.
            "CREATE TABLE blacklist (line text PRIMARY KEY, added_by text NOT NULL DEFAULT "
            "session_user, added_at timestamptz NOT NULL DEFAULT now(), id bigserial UNIQUE)",
            "CREATE TABLE issued (survey text NOT NULL, station int NOT NULL, number text NOT "
            "NULL, interviewer text NOT NULL, login text NOT NULL DEFAULT session_user, list_id "
            "text NOT NULL, offline boolean NOT NULL DEFAULT false, issued_at timestamptz NOT "
            "NULL DEFAULT now(), PRIMARY KEY (survey, number))",
            "CREATE INDEX issued_station ON issued (survey, station)",
            R"(DO $$ BEGIN
IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_interviewer') THEN
  GRANT SELECT, INSERT ON blacklist, issued TO quorlen_interviewer;
  GRANT USAGE ON SEQUENCE blacklist_id_seq TO quorlen_interviewer;
END IF;
IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_supervisor') THEN
  GRANT ALL ON blacklist, issued TO quorlen_supervisor;
  GRANT ALL ON SEQUENCE blacklist_id_seq TO quorlen_supervisor;
END IF;
END $$)",
        },
        {
            "CREATE TABLE results (survey text NOT NULL, login text NOT NULL DEFAULT "
            "session_user, list_name text NOT NULL, interviewer text NOT NULL, number text NOT "
            "NULL, code int, note text NOT NULL DEFAULT '', uploaded_at timestamptz NOT NULL "
            "DEFAULT now(), PRIMARY KEY (survey, login, list_name, number))",
            // Interviewers only read the results; their own list's upload they replace
            // through this function, which can touch no other login's rows.
            R"(CREATE FUNCTION quorlen_replace_results(p_survey text, p_interviewer text,
  p_list text, p_numbers text[], p_codes int[], p_notes text[]) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT
SET plan_cache_mode = force_custom_plan AS $$
DECLARE inserted bigint;
BEGIN
  DELETE FROM results WHERE survey = p_survey AND login = session_user AND list_name = p_list;
  INSERT INTO results (survey, login, list_name, interviewer, number, code, note)
    SELECT p_survey, session_user, p_list, p_interviewer, n, c, coalesce(t, '')
    FROM unnest(p_numbers, p_codes, p_notes) AS u(n, c, t);
  GET DIAGNOSTICS inserted = ROW_COUNT;
  RETURN inserted;
END $$)",
            // A plan made once for an empty register would scan the whole table later, so
            // the functions plan every call for its own values.
            // Enters a list whole or, when any of its numbers is taken, not at all and names
            // those. The lock orders the entries of one exchange, so none waits on another's.
            R"(CREATE FUNCTION quorlen_reserve(p_survey text, p_station int, p_interviewer text,
  p_list text, p_numbers text[]) RETURNS SETOF text
LANGUAGE plpgsql SET search_path FROM CURRENT SET plan_cache_mode = force_custom_plan AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext(p_survey), p_station);
  RETURN QUERY SELECT i.number FROM issued i
    WHERE i.survey = p_survey AND i.number = ANY (p_numbers);
  IF NOT FOUND THEN
    INSERT INTO issued (survey, station, number, interviewer, list_id)
      SELECT p_survey, p_station, n, p_interviewer, p_list FROM unnest(p_numbers) AS n;
  END IF;
END $$)",
            "REVOKE ALL ON FUNCTION quorlen_replace_results(text, text, text, text[], int[], "
            "text[]) FROM PUBLIC",
            R"(DO $$ BEGIN
IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_interviewer') THEN
  GRANT SELECT ON results TO quorlen_interviewer;
  GRANT EXECUTE ON FUNCTION quorlen_replace_results(text, text, text, text[], int[], text[])
    TO quorlen_interviewer;
END IF;
IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_supervisor') THEN
  GRANT ALL ON results TO quorlen_supervisor;
  GRANT EXECUTE ON FUNCTION quorlen_replace_results(text, text, text, text[], int[], text[])
    TO quorlen_supervisor;
END IF;
END $$)",
        },
    };
    return kSteps;
}

Error tooNew(int found) {
    return Error(Problem::SchemaTooNew,
                 "Таблицы на сервере команды обновлены более новой версией программы (версия " +
                     std::to_string(found) + ", эта программа знает версию " +
                     std::to_string(kSchemaVersion) +
                     "). Обновите программу; до тех пор она работает без сервера.");
}

int versionIn(Connection& connection) {
    const Rows exists = connection.exec("SELECT to_regclass('quorlen_schema') IS NOT NULL");
    if (exists.text(0, 0) != "t") return 0;
    const Rows rows = connection.exec("SELECT coalesce(max(version), 0) FROM quorlen_schema");
    return static_cast<int>(rows.integer(0, 0));
}

}  // namespace

int schemaVersion(Connection& connection) { return versionIn(connection); }

void ensureSchema(Connection& connection, int version) {
    // The common case, every connection after the first, needs no lock and no rights.
    const int found = versionIn(connection);
    if (found > kSchemaVersion) throw tooNew(found);
    if (found >= version) return;

    Transaction transaction(connection);
    connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", {kUpgradeLock});
    const int current = versionIn(connection);
    if (current > kSchemaVersion) throw tooNew(current);
    for (int step = current; step < version; ++step) {
        for (const std::string& statement : steps()[static_cast<std::size_t>(step)]) {
            try {
                connection.exec(statement);
            } catch (const Error& e) {
                if (e.problem() != Problem::Permission) throw;
                throw Error(Problem::Permission,
                            "Этому пользователю нельзя создавать таблицы команды. Первым к "
                            "новой базе должен подключиться руководитель (роль "
                            "quorlen_supervisor) или её владелец.");
            }
        }
    }
    connection.exec("DELETE FROM quorlen_schema");
    connection.exec("INSERT INTO quorlen_schema (version) VALUES ($1::int)",
                    {std::to_string(version)});
    transaction.commit();
}

}  // namespace team
