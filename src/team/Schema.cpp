#include "Schema.h"

#include <string>
#include <vector>

#include "Connection.h"
#include "Error.h"

namespace team {

namespace {

// Taken by every set-up, so that two at once do not make the tables twice.
constexpr const char* kUpgradeLock = "7212504400417386";

// The first two versions, as the program of their time made them in the public schema on a
// supervisor's first connection. They stay as they were: a fresh set-up goes through them
// too, so that the upgrade below is the one path every database takes.
const std::vector<std::vector<std::string>>& legacySteps() {
    static const std::vector<std::vector<std::string>> kSteps = {
        {
            "CREATE TABLE IF NOT EXISTS quorlen_schema (version int NOT NULL)",
            "GRANT SELECT ON quorlen_schema TO PUBLIC",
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
            R"(CREATE FUNCTION quorlen_reserve(p_survey text, p_station int, p_interviewer text,
  p_list text, p_numbers text[]) RETURNS SETOF text
LANGUAGE plpgsql SET search_path FROM CURRENT SET plan_cache_mode = force_custom_plan AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext(p_survey), p_station);
  RETURN QUERY SELECT n FROM unnest(p_numbers) AS n
    WHERE (SELECT count(*) FROM issued i WHERE i.survey = p_survey AND i.number = n) > 0;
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

// The roles, and what the database grants by default, as a superuser sets them. The schema
// and everything in it belong to quorlen_owner, which nobody logs in as; a person's login
// only ever holds the group role of what they do.
const std::vector<std::string>& roleStatements() {
    static const std::vector<std::string> kStatements = {
        R"(DO $$ BEGIN
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_owner') THEN
  CREATE ROLE quorlen_owner NOLOGIN; END IF;
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_interviewer') THEN
  CREATE ROLE quorlen_interviewer NOLOGIN; END IF;
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_supervisor') THEN
  CREATE ROLE quorlen_supervisor NOLOGIN; END IF;
END $$)",
        "ALTER ROLE quorlen_owner NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION "
        "NOBYPASSRLS",
        "ALTER ROLE quorlen_interviewer NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
        "NOREPLICATION NOBYPASSRLS",
        "ALTER ROLE quorlen_supervisor NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
        "NOREPLICATION NOBYPASSRLS",
        // The database's own rights: nobody but the team connects, nobody makes temporary
        // tables (which could stand in for the program's own in a careless function) or
        // schemas, nobody makes objects in public, nobody takes advisory locks that could
        // stop another's work, and a transaction left open ends by itself.
        R"(DO $$ BEGIN
EXECUTE format('ALTER DATABASE %I OWNER TO quorlen_owner', current_database());
EXECUTE format('REVOKE CONNECT, TEMPORARY, CREATE ON DATABASE %I FROM PUBLIC',
               current_database());
EXECUTE format('GRANT CONNECT ON DATABASE %I TO quorlen_interviewer, quorlen_supervisor',
               current_database());
EXECUTE format('ALTER DATABASE %I SET idle_in_transaction_session_timeout = %L',
               current_database(), '60s');
END $$)",
        "REVOKE CREATE ON SCHEMA public FROM PUBLIC",
        R"(DO $$ DECLARE f regprocedure; BEGIN
FOR f IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname = 'pg_catalog' AND p.proname LIKE 'pg%advisory%'
           AND p.proname NOT LIKE '%unlock%' LOOP
  EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
END LOOP;
END $$)",

    };
    return kStatements;
}

// What the first versions left in public passes to the owner, which the upgrade runs as.
const std::vector<std::string>& ownershipStatements() {
    static const std::vector<std::string> kStatements = {
        R"(DO $$ DECLARE r record; BEGIN
FOR r IN SELECT c.oid::regclass AS name FROM pg_class c
         JOIN pg_namespace n ON n.oid = c.relnamespace
         WHERE n.nspname = 'public' AND c.relkind IN ('r', 'S')
           AND c.relname IN ('quorlen_schema', 'blacklist', 'blacklist_id_seq', 'issued',
                             'results') LOOP
  EXECUTE format('ALTER TABLE %s OWNER TO quorlen_owner', r.name);
END LOOP;
FOR r IN SELECT p.oid::regprocedure AS name FROM pg_proc p
         JOIN pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname = 'public' AND p.proname IN ('quorlen_reserve',
                                                      'quorlen_replace_results') LOOP
  EXECUTE format('ALTER FUNCTION %s OWNER TO quorlen_owner', r.name);
END LOOP;
END $$)",
        "CREATE SCHEMA IF NOT EXISTS quorlen AUTHORIZATION quorlen_owner",
        "ALTER SCHEMA quorlen OWNER TO quorlen_owner",
    };
    return kStatements;
}

// A shared blacklist line is one number as the program writes it: the exchange, two digits,
// two digits. Anything else (a note, several numbers, part of one) would take numbers from
// every machine's draw and stays in that machine's own file.
#define QUORLEN_LINE_RULE "'^[0-9]{1,14}-[0-9]{2}-[0-9]{2}$'"

// Version 3, run as quorlen_owner: the tables move into the program's schema with what they
// hold; the register gains the reservations it counts, the blacklist an order that comes
// from the transactions' ids instead of a lock.
const std::vector<std::string>& version3() {
    static const std::vector<std::string> kStatements = {
        R"(CREATE TABLE quorlen.survey (name text PRIMARY KEY,
  added_by text NOT NULL DEFAULT session_user,
  added_at timestamptz NOT NULL DEFAULT now(), closed_at timestamptz))",
        // Surveys the first versions knew only by their rows stay open.
        R"(INSERT INTO quorlen.survey (name, added_by)
  SELECT survey, 'upgrade' FROM public.issued UNION SELECT survey, 'upgrade' FROM public.results)",

        "ALTER TABLE public.blacklist SET SCHEMA quorlen",
        "ALTER TABLE quorlen.blacklist DROP CONSTRAINT blacklist_pkey",
        "ALTER TABLE quorlen.blacklist DROP CONSTRAINT blacklist_id_key",
        "ALTER TABLE quorlen.blacklist ADD PRIMARY KEY (id)",
        // A line is kept once without a unique key, whose index would make an insert wait
        // for another session's uncommitted insert of the same line.
        "CREATE INDEX blacklist_line ON quorlen.blacklist (line)",
        "ALTER TABLE quorlen.blacklist ADD COLUMN xid xid8 NOT NULL DEFAULT pg_current_xact_id()",
        "CREATE INDEX blacklist_xid ON quorlen.blacklist (xid)",
        R"(CREATE TABLE quorlen.blacklist_set_aside (line text NOT NULL, added_by text NOT NULL,
  added_at timestamptz NOT NULL, set_aside_at timestamptz NOT NULL DEFAULT now()))",
        "WITH moved AS (DELETE FROM quorlen.blacklist WHERE line !~ " QUORLEN_LINE_RULE
        " RETURNING line, added_by, added_at) INSERT INTO quorlen.blacklist_set_aside (line, "
        "added_by, added_at) SELECT line, added_by, added_at FROM moved",
        "ALTER TABLE quorlen.blacklist ADD CONSTRAINT blacklist_one_number CHECK (line "
        "~ " QUORLEN_LINE_RULE ")",

        "ALTER TABLE public.issued SET SCHEMA quorlen",
        // Compared byte by byte, the primary key holds an exchange's numbers side by side
        // ("44-" up to "44."), so that it serves the read of an exchange too and every
        // number entered costs one index, not two.
        "ALTER TABLE quorlen.issued ALTER COLUMN number TYPE text COLLATE \"C\"",
        "DROP INDEX quorlen.issued_station",
        R"(CREATE TABLE quorlen.reservation (survey text NOT NULL, login text NOT NULL,
  list_id text NOT NULL, station int NOT NULL, interviewer text NOT NULL,
  numbers int NOT NULL, offline boolean NOT NULL DEFAULT false,
  made_at timestamptz NOT NULL DEFAULT now(), closed_at timestamptz,
  PRIMARY KEY (survey, login, list_id)))",
        R"(CREATE INDEX reservation_open ON quorlen.reservation (survey, login, made_at)
  WHERE closed_at IS NULL)",
        // The lists of before count as saved: nothing bounds what was done then.
        R"(INSERT INTO quorlen.reservation
  SELECT survey, login, list_id, min(station), min(interviewer), count(*), bool_or(offline),
         min(issued_at), now()
  FROM quorlen.issued GROUP BY survey, login, list_id)",

        "ALTER TABLE public.results SET SCHEMA quorlen",
        // The team's summary reads the survey's results whole.
        "CREATE INDEX results_code ON quorlen.results (survey, code)",
    };
    return kStatements;
}

// The result codes' classes, as docs/outcomes.md gives them. The stored weights of the
// results rest on it: a change is a new version that computes them again.
#define QUORLEN_CLASS_OF                                                         \
    "CASE WHEN p_code IS NULL OR p_code = 3 THEN 'UH' WHEN p_code = 1 THEN 'I' " \
    "WHEN p_code = 2 THEN 'R' WHEN p_code IN (4, 5, 99) THEN 'NE' ELSE 'UO' END"

// Version 4, run as quorlen_owner: results are kept per slot of a list, known by the list's
// id, its row and its slot, with the attempt's time and interviewer, instead of by the
// file's name; each list uploaded is a row of its own. The results of before stay: each
// upload of a file becomes a list, with the id the register gave its numbers (else one
// derived from its survey, login and name), its numbers in their order as its rows and
// slots, its codes as attempts at the time of their upload by the interviewer it named.
const std::vector<std::string>& version4() {
    static const std::vector<std::string> kStatements = {
        "CREATE FUNCTION quorlen.class_of(p_code int) RETURNS text LANGUAGE sql IMMUTABLE "
        "PARALLEL SAFE AS $$ SELECT " QUORLEN_CLASS_OF " $$",
        "ALTER TABLE quorlen.results RENAME TO results_before",
        "ALTER TABLE quorlen.results_before RENAME CONSTRAINT results_pkey TO "
        "results_before_pkey",
        "DROP INDEX quorlen.results_code",
        R"(CREATE TABLE quorlen.uploads (survey text NOT NULL, login text NOT NULL,
  list_id uuid NOT NULL, list_name text NOT NULL, interviewer text NOT NULL,
  saved_at timestamptz NOT NULL, uploaded_at timestamptz NOT NULL DEFAULT now(),
  attempts int NOT NULL DEFAULT 0, PRIMARY KEY (survey, login, list_id)))",
        // weight orders a case's slots for its final disposition: an interview first, then
        // the codes that decide, then no-answers, then the slots nobody worked on.
        R"(CREATE TABLE quorlen.results (survey text NOT NULL, login text NOT NULL,
  list_id uuid NOT NULL, "row" int NOT NULL, slot smallint NOT NULL,
  number text COLLATE "C" NOT NULL, code int, note text NOT NULL DEFAULT '',
  attempted_at timestamptz, offset_minutes smallint, interviewer text NOT NULL DEFAULT '',
  weight smallint NOT NULL GENERATED ALWAYS AS (CASE WHEN code IS NULL THEN 0
    ELSE CASE quorlen.class_of(code) WHEN 'I' THEN 3 WHEN 'UH' THEN 1 ELSE 2 END END) STORED,
  PRIMARY KEY (survey, login, list_id, "row", slot)))",
        // The figures read the case index alone where the table's visibility map says its
        // rows are visible to all; the rows of uploads no vacuum has visited yet are read
        // too, about a tenth of a second per 100,000. A vacuum comes once 1 % of the table
        // is new or replaced, where the server's default waits for a fifth.
        "ALTER TABLE quorlen.results SET (autovacuum_vacuum_insert_threshold = 10000, "
        "autovacuum_vacuum_insert_scale_factor = 0.01, autovacuum_vacuum_scale_factor = 0.01)",
        // Holds each case's slots side by side, the one that decides it first, and the code
        // beside them: the survey's figures read this index alone, in its order. It also
        // finds a number's results.
        R"(CREATE INDEX results_case ON quorlen.results (survey, number, weight DESC,
  attempted_at DESC, list_id DESC, "row" DESC, slot DESC) INCLUDE (code))",
        // The lists of before; an id the register gave goes to the first of a login's
        // uploads that held its numbers (a call-back list held some of them too), the
        // others get one of their own.
        R"(INSERT INTO quorlen.uploads (survey, login, list_id, list_name, interviewer, saved_at,
                             uploaded_at, attempts)
WITH lists AS (
  SELECT b.survey, b.login, b.list_name, min(b.interviewer) AS interviewer,
         min(b.uploaded_at) AS first_at, max(b.uploaded_at) AS last_at,
         count(b.code) AS attempts,
         (SELECT replace(i.list_id, '-', '') FROM quorlen.results_before o
            JOIN quorlen.issued i ON i.survey = o.survey AND i.number = o.number
                                 AND i.login = o.login
            WHERE o.survey = b.survey AND o.login = b.login AND o.list_name = b.list_name
            GROUP BY i.list_id ORDER BY count(*) DESC, i.list_id LIMIT 1) AS issued_id
  FROM quorlen.results_before b GROUP BY b.survey, b.login, b.list_name
), claimed AS (
  SELECT l.*, row_number() OVER (PARTITION BY l.survey, l.login, l.issued_id
                                 ORDER BY l.first_at, l.list_name) AS k
  FROM lists l
)
SELECT c.survey, c.login,
       CASE WHEN c.issued_id ~ '^[0-9A-Fa-f]{32}$' AND c.k = 1 THEN c.issued_id::uuid
            ELSE md5(c.survey || E'\n' || c.login || E'\n' || c.list_name)::uuid END,
       c.list_name, c.interviewer, c.last_at, c.last_at, c.attempts
FROM claimed c)",
        R"(INSERT INTO quorlen.results (survey, login, list_id, "row", slot, number, code, note,
                             attempted_at, offset_minutes, interviewer)
SELECT b.survey, b.login, u.list_id, (b.k - 1) / 5, ((b.k - 1) % 5 + 1)::smallint, b.number,
       b.code, b.note,
       CASE WHEN b.code IS NOT NULL THEN b.uploaded_at END,
       CASE WHEN b.code IS NOT NULL THEN (extract(timezone FROM b.uploaded_at) / 60)::smallint
       END,
       CASE WHEN b.code IS NOT NULL THEN b.interviewer ELSE '' END
FROM (SELECT r.*, row_number() OVER (PARTITION BY r.survey, r.login, r.list_name
                                     ORDER BY r.number) AS k
      FROM quorlen.results_before r) b
JOIN quorlen.uploads u ON u.survey = b.survey AND u.login = b.login
                      AND u.list_name = b.list_name)",
        "DROP TABLE quorlen.results_before",
    };
    return kStatements;
}

// Version 5, run as quorlen_owner: the firm's do-not-call list, one number a row, for every
// survey. Like the blacklist it has no unique key whose index would make one session's insert
// wait for another's: a number is added once unless two sessions add it at once, and the
// readers keep it once.
const std::vector<std::string>& version5() {
    static const std::vector<std::string> kStatements = {
        R"(CREATE TABLE quorlen.do_not_call (id bigserial PRIMARY KEY,
  number text COLLATE "C" NOT NULL CONSTRAINT do_not_call_one_number CHECK (number ~ )" QUORLEN_LINE_RULE
        R"(),
  added_by text NOT NULL DEFAULT session_user, added_at timestamptz NOT NULL DEFAULT now()))",
        // Compared byte by byte, an exchange's numbers lie side by side ("44-" up to "44."),
        // as the register's do, for the draw of an exchange.
        "CREATE INDEX do_not_call_number ON quorlen.do_not_call (number)",
    };
    return kStatements;
}

// Version 6, run as quorlen_owner: the numbers a login re-calls in a survey, held for it
// until its attempt is uploaded or the hold runs out. One row a number, so that two logins
// asking at once meet on its key and the later sees the earlier's hold.
const std::vector<std::string>& version6() {
    static const std::vector<std::string> kStatements = {
        R"(CREATE TABLE quorlen.recall_hold (survey text NOT NULL,
  number text COLLATE "C" NOT NULL, login text NOT NULL, made_at timestamptz NOT NULL,
  until timestamptz NOT NULL, PRIMARY KEY (survey, number)))",
    };
    return kStatements;
}

// Version 7, run as quorlen_owner: the survey's sample plan, drawn on a supervisor's machine,
// its numbers in the order they are handed out (replicate by replicate) and the replicates
// released so far. A number of the sample is taken once: by a login for a list, or passed
// over (login NULL) when the register or the do-not-call list held it by its turn.
const std::vector<std::string>& sampleTables() {
    static const std::vector<std::string> kStatements = {
        R"(CREATE TABLE quorlen.sample_plan (survey text PRIMARY KEY REFERENCES quorlen.survey (name),
  stations int[] NOT NULL, shares int[] NOT NULL, frame int[] NOT NULL,
  empty_banks int[] NOT NULL, allocated int[] NOT NULL, size int NOT NULL,
  replicates int NOT NULL, seed numeric(20, 0) NOT NULL,
  made_by text NOT NULL DEFAULT session_user, made_at timestamptz NOT NULL DEFAULT now()))",
        R"(CREATE TABLE quorlen.sample_release (survey text NOT NULL
    REFERENCES quorlen.sample_plan (survey) ON DELETE CASCADE,
  replicate int NOT NULL, released_by text NOT NULL DEFAULT session_user,
  released_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (survey, replicate)))",
        R"(CREATE TABLE quorlen.sample_number (survey text NOT NULL
    REFERENCES quorlen.sample_plan (survey) ON DELETE CASCADE,
  place int NOT NULL, number text COLLATE "C" NOT NULL, replicate int NOT NULL,
  stratum int NOT NULL, probability double precision NOT NULL,
  login text, list_id text, taken_at timestamptz, PRIMARY KEY (survey, place)))",
        "CREATE UNIQUE INDEX sample_number_number ON quorlen.sample_number (survey, number)",
        // The next numbers to hand out, in their order, without reading those handed out.
        "CREATE INDEX sample_number_untaken ON quorlen.sample_number (survey, place) WHERE "
        "taken_at IS NULL",
        "CREATE INDEX sample_number_list ON quorlen.sample_number (survey, login, list_id) "
        "WHERE login IS NOT NULL",
    };
    return kStatements;
}

// Version 8, run as quorlen_owner: what became of the do-not-call list since a
// machine last looked. Every number added carries its transaction, as the blacklist's lines
// do, and every number a supervisor takes out leaves a row here with its own, so that a
// machine asking from a position learns of both and keeps its own copy of the list in step.
const std::vector<std::string>& doNotCallChanges() {
    static const std::vector<std::string> kStatements = {
        "ALTER TABLE quorlen.do_not_call ADD COLUMN xid xid8 NOT NULL DEFAULT "
        "pg_current_xact_id()",
        "CREATE INDEX do_not_call_xid ON quorlen.do_not_call (xid)",
        R"(CREATE TABLE quorlen.do_not_call_removed (number text COLLATE "C" NOT NULL,
  xid xid8 NOT NULL DEFAULT pg_current_xact_id(),
  removed_by text NOT NULL DEFAULT session_user,
  removed_at timestamptz NOT NULL DEFAULT now()))",
        "CREATE INDEX do_not_call_removed_xid ON quorlen.do_not_call_removed (xid)",
    };
    return kStatements;
}

// Version 8 too, run as quorlen_owner: a survey's own rules, which in team mode win
// over each machine's Quorlen.ini. Each column holds a section's lines as Quorlen.ini writes
// them ("Delay3=120"), read by the program's own readers of those sections; none where the
// supervisor set no such section, and the machine's own then counts.
const std::vector<std::string>& surveyRulesTable() {
    static const std::vector<std::string> kStatements = {
        R"(CREATE TABLE quorlen.survey_rules (
  survey text PRIMARY KEY REFERENCES quorlen.survey (name),
  recall text, codes text,
  set_by text NOT NULL DEFAULT session_user, set_at timestamptz NOT NULL DEFAULT now()))",
    };
    return kStatements;
}

}  // namespace

std::string caseFiguresStatement() {
    // A case is a number of the survey. Its slots come in the index's order, the one that
    // decides its final disposition first (an interview, else the latest code that is not a
    // no-answer, else the latest no-answer, else a slot nobody worked on; ties by list id,
    // row and slot), so that DISTINCT ON keeps that one without a sort. The attempts and the
    // lists are counted when a list is uploaded.
    return R"(WITH deciding AS (
  SELECT DISTINCT ON (r.number) r.code FROM quorlen.results r WHERE r.survey = $1
  ORDER BY r.number, r.weight DESC, r.attempted_at DESC, r.list_id DESC, r."row" DESC,
           r.slot DESC
), per_code AS (
  SELECT d.code, count(*) AS cases FROM deciding d GROUP BY d.code
)
SELECT NULL::int, NULL::text, coalesce((SELECT sum(p.cases) FROM per_code p), 0)::bigint,
       coalesce(sum(u.attempts), 0)::bigint, count(*), count(DISTINCT u.login)
  FROM quorlen.uploads u WHERE u.survey = $1
UNION ALL
SELECT p.code, quorlen.class_of(p.code), p.cases, NULL::bigint, NULL::bigint, NULL::bigint
  FROM per_code p)";
}

namespace {

// The survey's figures by case when replicates of its sample plan are out: a case is then a
// number of the released replicates alone, as a number never released, or one the sample
// lacks, is no part of the sample. Otherwise as caseFiguresStatement, the survey as $1.
std::string sampleCaseFiguresStatement() {
    return R"(WITH deciding AS (
  SELECT DISTINCT ON (r.number) r.code FROM quorlen.results r WHERE r.survey = $1
    AND EXISTS (SELECT FROM quorlen.sample_number s WHERE s.survey = $1 AND s.number = r.number
                AND s.replicate < (SELECT count(*) FROM quorlen.sample_release x
                                   WHERE x.survey = $1))
  ORDER BY r.number, r.weight DESC, r.attempted_at DESC, r.list_id DESC, r."row" DESC,
           r.slot DESC
), per_code AS (
  SELECT d.code, count(*) AS cases FROM deciding d GROUP BY d.code
)
SELECT NULL::int, NULL::text, coalesce((SELECT sum(p.cases) FROM per_code p), 0)::bigint,
       coalesce(sum(u.attempts), 0)::bigint, count(*), count(DISTINCT u.login)
  FROM quorlen.uploads u WHERE u.survey = $1
UNION ALL
SELECT p.code, quorlen.class_of(p.code), p.cases, NULL::bigint, NULL::bigint, NULL::bigint
  FROM per_code p)";
}

// The functions and the rights, applied afresh at every set-up. Every function that writes
// runs as quorlen_owner (SECURITY DEFINER) with its search path pinned to the program's
// schema and pg_temp last, names every table with its schema, takes the login from
// session_user and checks what it is given. None takes a lock that another login's work
// needs beyond the rows it writes, so no session of an interviewer can stop another's.
const std::vector<std::string>& functions() {
    static const std::vector<std::string> kStatements = {
        // A survey named by a call must be one a supervisor added; for new numbers it must
        // also be open. Not callable from outside: the checks of the functions below.
        R"(CREATE OR REPLACE FUNCTION quorlen.require_survey(p_survey text, p_new boolean)
RETURNS void LANGUAGE plpgsql STABLE SET search_path = quorlen, pg_temp AS $$
DECLARE closed timestamptz; known boolean;
BEGIN
  SELECT true, s.closed_at INTO known, closed FROM quorlen.survey s WHERE s.name = p_survey;
  IF known IS NULL THEN
    RAISE EXCEPTION 'unknown survey' USING ERRCODE = 'QR001', DETAIL = coalesce(p_survey, '');
  END IF;
  IF p_new AND closed IS NOT NULL THEN
    RAISE EXCEPTION 'survey closed' USING ERRCODE = 'QR002', DETAIL = p_survey;
  END IF;
END $$)",
        R"(CREATE OR REPLACE FUNCTION quorlen.interviewer_name(p_name text) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = quorlen, pg_temp AS $$
BEGIN
  IF length(p_name) > 200 THEN
    RAISE EXCEPTION 'name too long' USING ERRCODE = 'QR006', DETAIL = length(p_name)::text;
  END IF;
  RETURN coalesce(nullif(btrim(p_name), ''), session_user);
END $$)",
        // The numbers of a list: all of the exchange, written as the program writes them,
        // none twice, no more than a list holds; and the interviewer's open lists bounded.
        // Each call plans the count of open lists for the table as it is now: a plan made
        // once for a new, empty table would scan the whole table later.
        R"(CREATE OR REPLACE FUNCTION quorlen.check_list(p_survey text, p_station int,
  p_list text, p_numbers text[]) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan AS $$
DECLARE bad text; twice bigint; open_lists bigint;
BEGIN
  IF p_list IS NULL OR length(p_list) NOT BETWEEN 1 AND 100 THEN
    RAISE EXCEPTION 'bad list id' USING ERRCODE = 'QR006',
      DETAIL = coalesce(length(p_list), 0)::text;
  END IF;
  IF p_station IS NULL OR p_station < 0 OR p_numbers IS NULL
     OR cardinality(p_numbers) NOT BETWEEN 1 AND 10000 THEN
    RAISE EXCEPTION 'bad list' USING ERRCODE = 'QR003',
      DETAIL = coalesce(cardinality(p_numbers), 0)::text;
  END IF;
  SELECT min(coalesce(n, 'NULL')) FILTER (WHERE n IS NULL OR left(n, -6) <> p_station::text
                                           OR right(n, 6) !~ '^-[0-9]{2}-[0-9]{2}$'),
         count(*) - count(DISTINCT n)
    INTO bad, twice FROM unnest(p_numbers) AS n;
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION 'bad number' USING ERRCODE = 'QR003', DETAIL = bad;
  END IF;
  IF twice > 0 THEN
    RAISE EXCEPTION 'number twice' USING ERRCODE = 'QR003', DETAIL = twice::text || ' twice';
  END IF;
  SELECT count(*) INTO open_lists FROM quorlen.reservation r
    WHERE r.survey = p_survey AND r.login = session_user AND r.closed_at IS NULL
      AND r.made_at > now() - interval '1 day' AND r.list_id <> p_list;
  IF open_lists >= 20 THEN
    RAISE EXCEPTION 'too many open lists' USING ERRCODE = 'QR004', DETAIL = open_lists::text;
  END IF;
END $$)",
        // Whether the statement has run past its own time limit, which a cancel stands for
        // then; otherwise a cancel during a wait for a lock is that wait's timeout, which the
        // server sometimes reports as a cancel at the user's request.
        R"(CREATE OR REPLACE FUNCTION quorlen.out_of_time() RETURNS boolean
LANGUAGE sql VOLATILE SET search_path = quorlen, pg_temp AS $$
  SELECT current_setting('statement_timeout') NOT IN ('0', '0ms')
     AND clock_timestamp() - statement_timestamp()
         >= current_setting('statement_timeout')::interval
$$)",
        // Which of the numbers are taken, or held uncommitted by another session for longer
        // than a moment: each is tried alone and given back at once. The trying stops after
        // a fifth of a second; the numbers not tried by then count as unavailable too.
        R"(CREATE OR REPLACE FUNCTION quorlen.unavailable_numbers(p_survey text, p_station int,
  p_numbers text[]) RETURNS text[]
LANGUAGE plpgsql SET search_path = quorlen, pg_temp AS $$
DECLARE n text; unavailable text[] := '{}'; until timestamptz := clock_timestamp() + '200ms';
BEGIN
  PERFORM set_config('lock_timeout', '20ms', true);
  FOR n IN SELECT x FROM unnest(p_numbers) AS x ORDER BY x LOOP
    IF clock_timestamp() > until THEN
      unavailable := unavailable || n;
      CONTINUE;
    END IF;
    BEGIN
      INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id)
        VALUES (p_survey, p_station, n, '', session_user, '');
      RAISE EXCEPTION 'free' USING ERRCODE = 'QR901';
    EXCEPTION
      WHEN SQLSTATE 'QR901' THEN NULL;
      WHEN unique_violation OR lock_not_available OR query_canceled THEN
        IF quorlen.out_of_time() THEN RAISE; END IF;
        unavailable := unavailable || n;
    END;
  END LOOP;
  RETURN unavailable;
END $$)",
        // Enters the numbers of a list drawn without the server that nobody holds, in
        // sorted order, so that two lists sharing numbers meet at the lowest shared one and
        // cannot deadlock; adds to busy those another session holds uncommitted for longer
        // than the lock timeout (which the caller cannot lengthen), found one by one as in
        // unavailable_numbers.
        R"(CREATE OR REPLACE FUNCTION quorlen.enter_numbers(p_survey text, p_station int,
  p_name text, p_list text, p_numbers text[], p_offline boolean, INOUT busy text[])
LANGUAGE plpgsql SET search_path = quorlen, pg_temp AS $$
DECLARE n text; until timestamptz;
BEGIN
  BEGIN
    INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id, offline)
      SELECT p_survey, p_station, x, p_name, session_user, p_list, p_offline
      FROM unnest(p_numbers) AS x ORDER BY x ON CONFLICT DO NOTHING;
    RETURN;
  EXCEPTION WHEN lock_not_available OR query_canceled THEN
    IF quorlen.out_of_time() THEN RAISE; END IF;
  END;
  PERFORM set_config('lock_timeout', '20ms', true);
  until := clock_timestamp() + '200ms';
  FOR n IN SELECT x FROM unnest(p_numbers) AS x ORDER BY x LOOP
    IF clock_timestamp() > until THEN
      busy := array_append(busy, n);
      CONTINUE;
    END IF;
    BEGIN
      INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id, offline)
        VALUES (p_survey, p_station, n, p_name, session_user, p_list, p_offline)
        ON CONFLICT DO NOTHING;
    EXCEPTION WHEN lock_not_available OR query_canceled THEN
      IF quorlen.out_of_time() THEN RAISE; END IF;
      busy := array_append(busy, n);
    END;
  END LOOP;
END $$)",
        // Enters a list whole and answers NULL or, when any of its numbers is taken, enters
        // none and answers every number of the exchange that is taken now, as taken_numbers
        // writes them, so that the program draws again those of its numbers knowing them all.
        // The numbers go in sorted, so that two lists sharing numbers meet at the lowest
        // shared one and cannot deadlock: the later waits for the earlier's commit and then
        // knows its numbers. A number another session holds uncommitted is waited for at
        // most the lock timeout, which the caller cannot lengthen, and then counts as taken.
        // No other lock is taken: an exchange lock was measured against this and gained
        // nothing, as a list's numbers become visible only at its commit, after any lock
        // held for the call is gone.
        R"(CREATE OR REPLACE FUNCTION quorlen.reserve(p_survey text, p_station int,
  p_interviewer text, p_list text, p_numbers text[]) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '100ms' AS $$
DECLARE entered bigint; v_name text; busy text[] := '{}';
BEGIN
  PERFORM quorlen.require_survey(p_survey, true);
  PERFORM quorlen.check_list(p_survey, p_station, p_list, p_numbers);
  v_name := quorlen.interviewer_name(p_interviewer);
  -- A list holding a number nobody may call is drawn again without it, as if it were taken.
  IF EXISTS (SELECT FROM quorlen.do_not_call d WHERE d.number = ANY (p_numbers)) THEN
    RETURN quorlen.taken_numbers(p_survey, p_station);
  END IF;
  BEGIN
    INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id)
      SELECT p_survey, p_station, n, v_name, session_user, p_list
      FROM unnest(p_numbers) AS n ORDER BY n;
    GET DIAGNOSTICS entered = ROW_COUNT;
    INSERT INTO quorlen.reservation (survey, login, list_id, station, interviewer, numbers)
      VALUES (p_survey, session_user, p_list, p_station, v_name, entered)
      ON CONFLICT (survey, login, list_id) DO UPDATE
        SET numbers = EXCLUDED.numbers, closed_at = NULL;
    RETURN NULL;
  EXCEPTION
    WHEN unique_violation THEN
      NULL;
    -- A lock timeout that fires just as the lock is granted reads as a cancel.
    WHEN lock_not_available OR query_canceled THEN
      IF quorlen.out_of_time() THEN RAISE; END IF;
      busy := quorlen.unavailable_numbers(p_survey, p_station, p_numbers);
  END;
  -- Those held uncommitted are not in the register's view: they come along.
  RETURN quorlen.taken_numbers(p_survey, p_station)
      || coalesce((SELECT string_agg(substr(n, length(n) - 4, 2) || right(n, 2), '')
                   FROM unnest(busy) AS n), '');
END $$)",
        // Enters the numbers of a list drawn without the server, marked offline, as far as
        // nobody else holds them; returns those another list holds. The list's own entries of
        // an earlier attempt that it no longer has go back, so that a repeated call leaves
        // the register as one call would.
        R"(CREATE OR REPLACE FUNCTION quorlen.register_offline(p_survey text, p_station int,
  p_interviewer text, p_list text, p_numbers text[]) RETURNS SETOF text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan SET lock_timeout = '200ms' AS $$
DECLARE v_name text; held bigint; busy text[] := '{}';
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  PERFORM quorlen.check_list(p_survey, p_station, p_list, p_numbers);
  v_name := quorlen.interviewer_name(p_interviewer);
  DELETE FROM quorlen.issued i WHERE i.survey = p_survey
    AND i.number >= (p_station::text || '-') AND i.number < (p_station::text || '.')
    AND i.login = session_user AND i.list_id = p_list AND NOT (i.number = ANY (p_numbers));
  busy := quorlen.enter_numbers(p_survey, p_station, v_name, p_list, p_numbers, true, busy);
  SELECT count(*) INTO held FROM quorlen.issued i WHERE i.survey = p_survey
    AND i.number >= (p_station::text || '-') AND i.number < (p_station::text || '.')
    AND i.login = session_user AND i.list_id = p_list;
  IF held = 0 THEN
    DELETE FROM quorlen.reservation r
      WHERE r.survey = p_survey AND r.login = session_user AND r.list_id = p_list;
  ELSE
    INSERT INTO quorlen.reservation (survey, login, list_id, station, interviewer, numbers,
                                     offline)
      VALUES (p_survey, session_user, p_list, p_station, v_name, held, true)
      ON CONFLICT (survey, login, list_id) DO UPDATE SET numbers = EXCLUDED.numbers;
  END IF;
  -- Numbers another session holds uncommitted count as another's: the interviewer keeps off
  -- them.
  RETURN QUERY SELECT n FROM unnest(p_numbers) AS n
    WHERE n = ANY (busy)
       OR EXISTS (SELECT FROM quorlen.issued i WHERE i.survey = p_survey AND i.number = n
                  AND NOT (i.login = session_user AND i.list_id = p_list))
    ORDER BY n;
END $$)",
        // Gives back the numbers of one of the caller's own lists that carry no result yet.
        R"(CREATE OR REPLACE FUNCTION quorlen.release(p_survey text, p_list text) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
DECLARE released bigint; v_station int;
BEGIN
  SELECT r.station INTO v_station FROM quorlen.reservation r
    WHERE r.survey = p_survey AND r.login = session_user AND r.list_id = p_list;
  IF v_station IS NULL THEN RETURN 0; END IF;
  DELETE FROM quorlen.issued i WHERE i.survey = p_survey
    AND i.number >= (v_station::text || '-') AND i.number < (v_station::text || '.')
    AND i.login = session_user AND i.list_id = p_list
    AND NOT EXISTS (SELECT FROM quorlen.results r WHERE r.survey = i.survey
                    AND r.login = i.login AND r.number = i.number);
  GET DIAGNOSTICS released = ROW_COUNT;
  UPDATE quorlen.reservation r SET closed_at = now(), numbers = r.numbers - released
    WHERE r.survey = p_survey AND r.login = session_user AND r.list_id = p_list;
  RETURN released;
END $$)",
        // Replaces the caller's upload of a list, known by its id: a slot per row, its place
        // in the list, number, code, note and attempt (time in UTC milliseconds, offset in
        // minutes, interviewer). Only numbers issued to the caller in the survey count; the
        // others are named back. Of two uploads of one list the later save counts, whichever
        // reaches the server last. An upload journaled by a program of before knows its list
        // by its file's name alone (p_list NULL): it replaces that name's upload, or takes
        // the id the upgrade would have given it.
        R"(CREATE OR REPLACE FUNCTION quorlen.upload_results(p_survey text, p_interviewer text,
  p_list text, p_name text, p_saved_at bigint, p_rows int[], p_slots int[], p_numbers text[],
  p_codes int[], p_notes text[], p_times bigint[], p_offsets int[], p_by text[])
RETURNS SETOF text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan SET lock_timeout = '500ms' AS $$
DECLARE v_name text; v_list uuid; v_saved timestamptz; kept timestamptz; issued_id text;
        v_count bigint; v_attempts bigint; rows_given int; too_long int; bad text;
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  v_name := quorlen.interviewer_name(p_interviewer);
  IF p_name IS NULL OR length(p_name) NOT BETWEEN 1 AND 255 THEN
    RAISE EXCEPTION 'bad list name' USING ERRCODE = 'QR006',
      DETAIL = coalesce(length(p_name), 0)::text;
  END IF;
  rows_given := coalesce(cardinality(p_numbers), 0);
  IF rows_given > 50000 OR rows_given <> coalesce(cardinality(p_rows), 0)
     OR rows_given <> coalesce(cardinality(p_slots), 0)
     OR rows_given <> coalesce(cardinality(p_codes), 0)
     OR rows_given <> coalesce(cardinality(p_notes), 0)
     OR rows_given <> coalesce(cardinality(p_times), 0)
     OR rows_given <> coalesce(cardinality(p_offsets), 0)
     OR rows_given <> coalesce(cardinality(p_by), 0) THEN
    RAISE EXCEPTION 'bad rows' USING ERRCODE = 'QR005', DETAIL = rows_given::text;
  END IF;
  SELECT greatest(max(length(u.t)) FILTER (WHERE length(u.t) > 10000),
                  max(length(u.b)) FILTER (WHERE length(u.b) > 200))
    INTO too_long FROM unnest(p_notes, p_by) AS u(t, b);
  IF too_long IS NOT NULL THEN
    RAISE EXCEPTION 'text too long' USING ERRCODE = 'QR006', DETAIL = too_long::text;
  END IF;
  SELECT CASE
    WHEN p_list IS NOT NULL AND p_list !~ '^[0-9a-f]{32}$' THEN 'list id'
    WHEN p_saved_at NOT BETWEEN 0 AND 253402300799999 THEN 'saved at'
    WHEN bool_or(u.r IS NULL OR u.r NOT BETWEEN 0 AND 999999 OR u.s IS NULL
                 OR u.s NOT BETWEEN 1 AND 5) THEN 'place'
    WHEN count(*) <> count(DISTINCT (u.r, u.s)) THEN 'place twice'
    WHEN bool_or(u.n IS NULL) THEN 'number'
    WHEN bool_or(u.ms NOT BETWEEN 0 AND 253402300799999 OR u.o NOT BETWEEN -1080 AND 1080
                 OR (u.ms IS NULL) <> (u.o IS NULL)) THEN 'time'
    END INTO bad
  FROM unnest(p_rows, p_slots, p_numbers, p_times, p_offsets) AS u(r, s, n, ms, o);
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION 'bad results' USING ERRCODE = 'QR008', DETAIL = bad;
  END IF;
  v_saved := coalesce(timestamptz 'epoch' + p_saved_at * interval '1 millisecond', now());
  IF p_list IS NOT NULL THEN
    v_list := p_list::uuid;
  ELSE
    SELECT u.list_id INTO v_list FROM quorlen.uploads u
      WHERE u.survey = p_survey AND u.login = session_user AND u.list_name = p_name
      ORDER BY u.saved_at DESC LIMIT 1;
    IF v_list IS NULL THEN
      SELECT replace(i.list_id, '-', '') INTO issued_id FROM unnest(p_numbers) AS n
        JOIN quorlen.issued i ON i.survey = p_survey AND i.number = n
                             AND i.login = session_user
        GROUP BY i.list_id ORDER BY count(*) DESC, i.list_id LIMIT 1;
      IF issued_id ~ '^[0-9A-Fa-f]{32}$' AND NOT EXISTS (SELECT FROM quorlen.uploads u
           WHERE u.survey = p_survey AND u.login = session_user
             AND u.list_id = issued_id::uuid) THEN
        v_list := issued_id::uuid;
      ELSE
        v_list := md5(p_survey || E'\n' || session_user || E'\n' || p_name)::uuid;
      END IF;
    END IF;
  END IF;
  -- The list's row, made or found, stays locked to the end: two uploads of one list at once
  -- take turns, so the later save counts whichever commits first.
  INSERT INTO quorlen.uploads AS u (survey, login, list_id, list_name, interviewer, saved_at)
    VALUES (p_survey, session_user, v_list, p_name, v_name, '-infinity')
    ON CONFLICT (survey, login, list_id) DO UPDATE SET survey = u.survey
    RETURNING u.saved_at INTO kept;
  IF kept <= v_saved THEN
    DELETE FROM quorlen.results r
      WHERE r.survey = p_survey AND r.login = session_user AND r.list_id = v_list;
    WITH entered AS (
      INSERT INTO quorlen.results (survey, login, list_id, "row", slot, number, code, note,
                                   attempted_at, offset_minutes, interviewer)
        SELECT p_survey, session_user, v_list, u.r, u.s::smallint, u.n, u.c, coalesce(u.t, ''),
               CASE WHEN u.c IS NOT NULL THEN
                 coalesce(timestamptz 'epoch' + u.ms * interval '1 millisecond', v_saved) END,
               CASE WHEN u.c IS NOT NULL THEN
                 coalesce(u.o, extract(timezone FROM v_saved)::int / 60)::smallint END,
               CASE WHEN u.c IS NOT NULL THEN coalesce(u.b, '') ELSE '' END
        FROM unnest(p_rows, p_slots, p_numbers, p_codes, p_notes, p_times, p_offsets, p_by)
             AS u(r, s, n, c, t, ms, o, b)
        WHERE EXISTS (SELECT FROM quorlen.issued i WHERE i.survey = p_survey
                      AND i.number = u.n AND i.login = session_user)
        RETURNING code)
    SELECT count(*), count(code) INTO v_count, v_attempts FROM entered;
    IF v_count = 0 THEN
      -- Nothing of it counts: it is no list of the survey.
      DELETE FROM quorlen.uploads u
        WHERE u.survey = p_survey AND u.login = session_user AND u.list_id = v_list;
    ELSE
      UPDATE quorlen.uploads u SET list_name = p_name, interviewer = v_name,
          saved_at = v_saved, uploaded_at = now(), attempts = v_attempts
        WHERE u.survey = p_survey AND u.login = session_user AND u.list_id = v_list;
    END IF;
  END IF;
  -- A number re-called is free for the others once its attempt, made since it was held,
  -- reaches the server.
  DELETE FROM quorlen.recall_hold h
    USING unnest(p_numbers, p_codes, p_times) AS u(n, c, ms)
    WHERE h.survey = p_survey AND h.login = session_user AND h.number = u.n
      AND u.c IS NOT NULL
      AND coalesce(timestamptz 'epoch' + u.ms * interval '1 millisecond', now()) >= h.made_at;
  UPDATE quorlen.reservation r SET closed_at = now()
    WHERE r.survey = p_survey AND r.login = session_user AND r.closed_at IS NULL
      AND r.list_id IN (SELECT i.list_id FROM quorlen.issued i
                        WHERE i.survey = p_survey AND i.login = session_user
                          AND i.number = ANY (p_numbers));
  RETURN QUERY SELECT DISTINCT n FROM unnest(p_numbers) AS n
    WHERE n IS NOT NULL AND NOT EXISTS (SELECT FROM quorlen.issued i
      WHERE i.survey = p_survey AND i.number = n AND i.login = session_user)
    ORDER BY n;
END $$)",
        // Holds for the caller those of the survey's numbers that no other login holds now,
        // for p_minutes, and answers them; a hold of the caller's own is made afresh. The
        // rows go in sorted, so that two callers sharing numbers cannot deadlock: the later
        // waits for the earlier's commit on the first shared one and then sees its hold. A
        // number another session holds uncommitted for longer than a moment is another's:
        // then each is tried alone, as in unavailable_numbers, for a fifth of a second at
        // most, and those not tried by then are not held.
        R"(CREATE OR REPLACE FUNCTION quorlen.hold_recalls(p_survey text, p_numbers text[],
  p_minutes int) RETURNS SETOF text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
DECLARE bad text; n text; got text; held text[] := '{}';
        until timestamptz;
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  IF p_numbers IS NULL OR cardinality(p_numbers) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = coalesce(cardinality(p_numbers), 0)::text;
  END IF;
  IF p_minutes IS NULL OR p_minutes NOT BETWEEN 1 AND 1440 THEN
    RAISE EXCEPTION 'bad minutes' USING ERRCODE = 'QR009',
      DETAIL = coalesce(p_minutes::text, 'NULL');
  END IF;
  SELECT min(coalesce(x, 'NULL')) INTO bad FROM unnest(p_numbers) AS x
    WHERE x IS NULL OR x !~ )" QUORLEN_LINE_RULE R"(;
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION 'bad number' USING ERRCODE = 'QR003', DETAIL = bad;
  END IF;
  BEGIN
    WITH entered AS (
      INSERT INTO quorlen.recall_hold AS h (survey, number, login, made_at, until)
        SELECT DISTINCT p_survey, x, session_user, now(),
               now() + p_minutes * interval '1 minute'
        FROM unnest(p_numbers) AS x ORDER BY 2
      ON CONFLICT (survey, number) DO UPDATE
        SET login = excluded.login, made_at = excluded.made_at, until = excluded.until
        WHERE h.login = excluded.login OR h.until <= now()
      RETURNING h.number)
    SELECT coalesce(array_agg(e.number), '{}') INTO held FROM entered e;
    RETURN QUERY SELECT unnest(held);
    RETURN;
  EXCEPTION WHEN lock_not_available OR query_canceled THEN
    IF quorlen.out_of_time() THEN RAISE; END IF;
  END;
  PERFORM set_config('lock_timeout', '20ms', true);
  until := clock_timestamp() + '200ms';
  FOR n IN SELECT DISTINCT x FROM unnest(p_numbers) AS x ORDER BY x LOOP
    EXIT WHEN clock_timestamp() > until;
    BEGIN
      got := NULL;
      INSERT INTO quorlen.recall_hold AS h (survey, number, login, made_at, until)
        VALUES (p_survey, n, session_user, now(), now() + p_minutes * interval '1 minute')
      ON CONFLICT (survey, number) DO UPDATE
        SET login = excluded.login, made_at = excluded.made_at, until = excluded.until
        WHERE h.login = excluded.login OR h.until <= now()
      RETURNING h.number INTO got;
      IF got IS NOT NULL THEN held := held || got; END IF;
    EXCEPTION WHEN lock_not_available OR query_canceled THEN
      IF quorlen.out_of_time() THEN RAISE; END IF;
    END;
  END LOOP;
  RETURN QUERY SELECT unnest(held);
END $$)",
        // Gives up the caller's own holds of the numbers, and no one else's.
        R"(CREATE OR REPLACE FUNCTION quorlen.release_recalls(p_survey text, p_numbers text[])
RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
DECLARE released bigint;
BEGIN
  IF coalesce(cardinality(p_numbers), 0) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_numbers)::text;
  END IF;
  DELETE FROM quorlen.recall_hold h
    WHERE h.survey = p_survey AND h.login = session_user AND h.number = ANY (p_numbers);
  GET DIAGNOSTICS released = ROW_COUNT;
  RETURN released;
END $$)",
        // Adds the lines that are one number each and not there yet; returns the others.
        // Two sessions adding one line at once may both add it: the readers keep it once.
        R"(CREATE OR REPLACE FUNCTION quorlen.add_blacklist_lines(p_lines text[])
RETURNS SETOF text LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
BEGIN
  IF coalesce(cardinality(p_lines), 0) > 10000 THEN
    RAISE EXCEPTION 'too many lines' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_lines)::text;
  END IF;
  INSERT INTO quorlen.blacklist (line)
    SELECT DISTINCT l FROM unnest(p_lines) AS l
    WHERE l ~ )" QUORLEN_LINE_RULE R"(
      AND NOT EXISTS (SELECT FROM quorlen.blacklist b WHERE b.line = l);
  RETURN QUERY SELECT l FROM unnest(p_lines) AS l
    WHERE l IS NULL OR l !~ )" QUORLEN_LINE_RULE R"(;
END $$)",
        // Adds to the firm's do-not-call list the numbers, written as the program writes
        // them, that it lacks, in the caller's name; returns the others, which stay in that
        // machine's own list. Nobody but a supervisor takes a number out, so that no interviewer
        // can call back a number another was asked never to.
        R"(CREATE OR REPLACE FUNCTION quorlen.add_do_not_call(p_numbers text[])
RETURNS SETOF text LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
BEGIN
  IF coalesce(cardinality(p_numbers), 0) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_numbers)::text;
  END IF;
  INSERT INTO quorlen.do_not_call (number)
    SELECT DISTINCT n FROM unnest(p_numbers) AS n
    WHERE n ~ )" QUORLEN_LINE_RULE R"(
      AND NOT EXISTS (SELECT FROM quorlen.do_not_call d WHERE d.number = n);
  RETURN QUERY SELECT n FROM unnest(p_numbers) AS n
    WHERE n IS NULL OR n !~ )" QUORLEN_LINE_RULE R"(;
END $$)",
        // The supervisors' own: takes the numbers out of the do-not-call list, whoever added
        // them; returns how many rows went.
        R"(CREATE OR REPLACE FUNCTION quorlen.remove_do_not_call(p_numbers text[])
RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
DECLARE removed bigint;
BEGIN
  IF coalesce(cardinality(p_numbers), 0) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_numbers)::text;
  END IF;
  -- What went is told to the machines, which take it out of their own copies.
  WITH gone AS (DELETE FROM quorlen.do_not_call d WHERE d.number = ANY (p_numbers)
                RETURNING d.number),
       told AS (INSERT INTO quorlen.do_not_call_removed (number)
                SELECT DISTINCT g.number FROM gone g)
  SELECT count(*) INTO removed FROM gone;
  RETURN removed;
END $$)",
        // The numbers added to or taken out of the do-not-call list since a position, each
        // with whether the list holds it now, and the position to ask from next time, as
        // blacklist_since counts them: a number may come again, never be missed.
        R"(CREATE OR REPLACE FUNCTION quorlen.do_not_call_since(p_position bigint)
RETURNS TABLE (next_position bigint, number text, present boolean)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan AS $$
DECLARE v_from xid8 := greatest(coalesce(p_position, 0), 0)::text::xid8;
BEGIN
  next_position := pg_snapshot_xmin(pg_current_snapshot())::text::bigint;
  number := NULL;
  present := NULL;
  RETURN NEXT;
  RETURN QUERY SELECT NULL::bigint, t.n,
      EXISTS (SELECT FROM quorlen.do_not_call d WHERE d.number = t.n)
    FROM (SELECT d.number AS n FROM quorlen.do_not_call d WHERE d.xid >= v_from
          UNION
          SELECT r.number FROM quorlen.do_not_call_removed r WHERE r.xid >= v_from) t;
END $$)",
        // Which of the numbers have a final result in the survey, over every login's uploads:
        // their case's deciding attempt (as survey_cases orders them) has one of the codes
        // that end a case (an interview, a refusal, a number that is no household's). Numbers
        // alone come back: an interviewer reads nobody else's codes or notes.
        R"(CREATE OR REPLACE FUNCTION quorlen.resolved_numbers(p_survey text, p_numbers text[])
RETURNS SETOF text LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = quorlen, pg_temp AS $$
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  IF coalesce(cardinality(p_numbers), 0) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_numbers)::text;
  END IF;
  RETURN QUERY SELECT d.number FROM (
      SELECT DISTINCT ON (r.number) r.number, r.code FROM quorlen.results r
      WHERE r.survey = p_survey AND r.number = ANY (p_numbers)
      ORDER BY r.number, r.weight DESC, r.attempted_at DESC, r.list_id DESC, r."row" DESC,
               r.slot DESC) d
    WHERE d.code IN (1, 2, 4, 5, 99) ORDER BY d.number;
END $$)",
        // Which of the numbers the do-not-call list holds: for a list drawn without the
        // server, whose numbers are not to be called.
        R"(CREATE OR REPLACE FUNCTION quorlen.do_not_call_among(p_numbers text[])
RETURNS SETOF text LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = quorlen, pg_temp AS $$
BEGIN
  IF coalesce(cardinality(p_numbers), 0) > 10000 THEN
    RAISE EXCEPTION 'too many numbers' USING ERRCODE = 'QR005',
      DETAIL = cardinality(p_numbers)::text;
  END IF;
  RETURN QUERY SELECT DISTINCT n FROM unnest(p_numbers) AS n
    WHERE EXISTS (SELECT FROM quorlen.do_not_call d WHERE d.number = n) ORDER BY n;
END $$)",
        // The lines added since a position, and the position to ask from next time. Every
        // line carries its transaction's id, and the position is the oldest transaction still
        // running: all below it have ended, so a line below it that is not seen now never
        // will be. Lines of transactions at or above it may come again; the readers keep a
        // line once. A position from the first versions' ids is read as one.
        R"(CREATE OR REPLACE FUNCTION quorlen.blacklist_since(p_position bigint,
  p_after_id bigint) RETURNS TABLE (next_position bigint, line text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan AS $$
BEGIN
  next_position := pg_snapshot_xmin(pg_current_snapshot())::text::bigint;
  line := NULL;
  RETURN NEXT;
  IF p_after_id IS NOT NULL THEN
    RETURN QUERY SELECT NULL::bigint, b.line FROM quorlen.blacklist b WHERE b.id > p_after_id;
  ELSE
    RETURN QUERY SELECT NULL::bigint, b.line FROM quorlen.blacklist b
      WHERE b.xid >= greatest(coalesce(p_position, 0), 0)::text::xid8;
  END IF;
END $$)",
        // The numbers of the exchange the survey's register holds, each as its last four
        // digits ("44-12-34" is "1234") in one text: a full exchange is 40,000 bytes in one
        // row rather than 10,000 rows.
        // The firm's do-not-call numbers of the exchange come along, in every survey, so that
        // no list is drawn with them.
        R"(CREATE OR REPLACE FUNCTION quorlen.taken_numbers(p_survey text, p_station int)
RETURNS text LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
  SELECT coalesce(string_agg(substr(t.number, length(t.number) - 4, 2) || right(t.number, 2),
                             ''), '')
  FROM (SELECT i.number FROM quorlen.issued i WHERE i.survey = p_survey
          AND i.number >= (p_station::text || '-') AND i.number < (p_station::text || '.')
        UNION
        SELECT d.number FROM quorlen.do_not_call d
        WHERE d.number >= (p_station::text || '-') AND d.number < (p_station::text || '.')
        UNION
        -- A number of the survey's sample is given from the sample alone, in its replicate's
        -- turn: a list drawn by exchange beside the plan leaves it to the sample.
        SELECT s.number FROM quorlen.sample_number s WHERE s.survey = p_survey
          AND s.number >= (p_station::text || '-') AND s.number < (p_station::text || '.')) t
$$)",
        R"(CREATE OR REPLACE FUNCTION quorlen.survey_state(p_survey text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
  SELECT CASE WHEN s.closed_at IS NULL THEN 'open' ELSE 'closed' END
  FROM quorlen.survey s WHERE s.name = p_survey
$$)",
        // The survey's figures by case for everyone: counts only, no number, note or name.
        // The first row holds the cases, the attempts, the lists and the interviewers; the
        // others the cases whose final disposition each code decides, with its class.
        std::string(R"(CREATE OR REPLACE FUNCTION quorlen.survey_cases(p_survey text)
RETURNS TABLE (code int, class text, cases bigint, attempts bigint, lists bigint,
               interviewers bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan SET jit = off AS $$
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  IF EXISTS (SELECT FROM quorlen.sample_release x WHERE x.survey = p_survey) THEN
    RETURN QUERY )") +
            sampleCaseFiguresStatement() + R"(;
    RETURN;
  END IF;
  RETURN QUERY )" +
            caseFiguresStatement() + R"(;
END $$)",
        // The supervisors' own: surveys exist only once one of them adds it.
        R"(CREATE OR REPLACE FUNCTION quorlen.add_survey(p_name text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
BEGIN
  IF p_name IS NULL OR length(p_name) NOT BETWEEN 1 AND 200 OR p_name <> btrim(p_name)
     OR p_name ~ '[[:cntrl:]]' THEN
    RAISE EXCEPTION 'bad survey name' USING ERRCODE = 'QR006',
      DETAIL = coalesce(length(p_name), 0)::text;
  END IF;
  UPDATE quorlen.survey SET closed_at = NULL WHERE name = p_name AND closed_at IS NOT NULL;
  IF FOUND THEN RETURN 'reopened'; END IF;
  INSERT INTO quorlen.survey (name) VALUES (p_name) ON CONFLICT DO NOTHING;
  IF FOUND THEN RETURN 'added'; END IF;
  RETURN 'exists';
END $$)",
        R"(CREATE OR REPLACE FUNCTION quorlen.close_survey(p_name text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
BEGIN
  PERFORM quorlen.require_survey(p_name, false);
  UPDATE quorlen.survey SET closed_at = now() WHERE name = p_name AND closed_at IS NULL;
  IF FOUND THEN RETURN 'closed'; END IF;
  RETURN 'was closed';
END $$)",
        // The supervisors' own: sets a survey's [Recall] and [Codes] lines; a section given
        // as NULL stays as it was, one given empty is taken off, so that the machines' own
        // counts again.
        R"(CREATE OR REPLACE FUNCTION quorlen.set_survey_rules(p_survey text, p_recall text,
  p_codes text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '500ms' AS $$
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  IF coalesce(length(p_recall), 0) > 65536 OR coalesce(length(p_codes), 0) > 65536 THEN
    RAISE EXCEPTION 'rules too long' USING ERRCODE = 'QR006',
      DETAIL = greatest(coalesce(length(p_recall), 0), coalesce(length(p_codes), 0))::text;
  END IF;
  INSERT INTO quorlen.survey_rules AS r (survey, recall, codes)
    VALUES (p_survey, nullif(p_recall, ''), nullif(p_codes, ''))
  ON CONFLICT (survey) DO UPDATE
    SET recall = CASE WHEN p_recall IS NULL THEN r.recall ELSE nullif(p_recall, '') END,
        codes = CASE WHEN p_codes IS NULL THEN r.codes ELSE nullif(p_codes, '') END,
        set_by = session_user, set_at = now();
END $$)",
        // A survey's rules for everyone working on it: none of a section no supervisor set.
        R"(CREATE OR REPLACE FUNCTION quorlen.rules_of_survey(p_survey text)
RETURNS TABLE (recall text, codes text, set_at timestamptz)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  RETURN QUERY SELECT r.recall, r.codes, r.set_at FROM quorlen.survey_rules r
    WHERE r.survey = p_survey;
END $$)",
        R"(CREATE OR REPLACE FUNCTION quorlen.surveys()
RETURNS TABLE (name text, added_at timestamptz, closed_at timestamptz, lists bigint,
               numbers bigint, results bigint)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
  SELECT s.name, s.added_at, s.closed_at,
         (SELECT count(*) FROM quorlen.reservation r WHERE r.survey = s.name),
         (SELECT count(*) FROM quorlen.issued i WHERE i.survey = s.name),
         (SELECT count(*) FROM quorlen.results r WHERE r.survey = s.name)
  FROM quorlen.survey s ORDER BY s.added_at, s.name
$$)",
        "DROP FUNCTION IF EXISTS public.quorlen_reserve(text, int, text, text, text[])",
        "DROP FUNCTION IF EXISTS public.quorlen_replace_results(text, text, text, text[], "
        "int[], text[])",
        // The upload by file name and the figures by slot of the version before.
        "DROP FUNCTION IF EXISTS quorlen.replace_results(text, text, text, text[], int[], "
        "text[])",
        "DROP FUNCTION IF EXISTS quorlen.team_summary(text)",

        // The rights: interviewers call the functions and read their own results; the
        // supervisors read everything and keep the surveys; nobody writes a table.
        "REVOKE ALL ON SCHEMA quorlen FROM PUBLIC",
        "GRANT USAGE ON SCHEMA quorlen TO quorlen_interviewer, quorlen_supervisor",
        "REVOKE ALL ON ALL TABLES IN SCHEMA quorlen FROM PUBLIC, quorlen_interviewer, "
        "quorlen_supervisor",
        "REVOKE ALL ON ALL SEQUENCES IN SCHEMA quorlen FROM PUBLIC, quorlen_interviewer, "
        "quorlen_supervisor",
        "REVOKE ALL ON ALL FUNCTIONS IN SCHEMA quorlen FROM PUBLIC, quorlen_interviewer, "
        "quorlen_supervisor",
        "REVOKE ALL ON TABLE public.quorlen_schema FROM PUBLIC, quorlen_interviewer, "
        "quorlen_supervisor",
        "GRANT SELECT ON TABLE public.quorlen_schema TO PUBLIC",
        "GRANT SELECT ON quorlen.results, quorlen.uploads TO quorlen_interviewer",
        "GRANT SELECT ON ALL TABLES IN SCHEMA quorlen TO quorlen_supervisor",
        R"(GRANT EXECUTE ON FUNCTION
  quorlen.reserve(text, int, text, text, text[]),
  quorlen.register_offline(text, int, text, text, text[]),
  quorlen.release(text, text),
  quorlen.upload_results(text, text, text, text, bigint, int[], int[], text[], int[], text[],
                         bigint[], int[], text[]),
  quorlen.add_blacklist_lines(text[]),
  quorlen.blacklist_since(bigint, bigint),
  quorlen.taken_numbers(text, int),
  quorlen.survey_state(text),
  quorlen.survey_cases(text),
  quorlen.add_do_not_call(text[]),
  quorlen.hold_recalls(text, text[], int),
  quorlen.release_recalls(text, text[]),
  quorlen.do_not_call_since(bigint),
  quorlen.do_not_call_among(text[]),
  quorlen.rules_of_survey(text),
  quorlen.resolved_numbers(text, text[])
  TO quorlen_interviewer, quorlen_supervisor)",
        R"(GRANT EXECUTE ON FUNCTION quorlen.add_survey(text), quorlen.close_survey(text),
  quorlen.surveys(), quorlen.remove_do_not_call(text[]),
  quorlen.set_survey_rules(text, text, text) TO quorlen_supervisor)",
        // A survey's rules are written by the supervisors' function alone and read by the
        // interviewers through rules_of_survey.
        "ALTER TABLE quorlen.survey_rules ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS every_row ON quorlen.survey_rules",
        "CREATE POLICY every_row ON quorlen.survey_rules FOR SELECT TO quorlen_supervisor "
        "USING (true)",
        // An interviewer reads their own lists, results and notes; a supervisor all of them.
        "ALTER TABLE quorlen.results ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS own_rows ON quorlen.results",
        "CREATE POLICY own_rows ON quorlen.results FOR SELECT TO quorlen_interviewer USING "
        "(login = session_user)",
        "DROP POLICY IF EXISTS every_row ON quorlen.results",
        "CREATE POLICY every_row ON quorlen.results FOR SELECT TO quorlen_supervisor USING "
        "(true)",
        // The do-not-call list: everyone reads its numbers, an interviewer not who added
        // them. Row-level security names reading alone, so that even a right to write given
        // by hand changes no row: only the functions, as the owner, write it.
        "GRANT SELECT (id, number, added_at) ON quorlen.do_not_call TO quorlen_interviewer",
        "ALTER TABLE quorlen.do_not_call ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS every_row ON quorlen.do_not_call",
        "CREATE POLICY every_row ON quorlen.do_not_call FOR SELECT TO quorlen_interviewer, "
        "quorlen_supervisor USING (true)",
        // What a supervisor took out of the do-not-call list, and who did, for supervisors;
        // the machines learn of it through do_not_call_since.
        "ALTER TABLE quorlen.do_not_call_removed ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS every_row ON quorlen.do_not_call_removed",
        "CREATE POLICY every_row ON quorlen.do_not_call_removed FOR SELECT TO "
        "quorlen_supervisor USING (true)",
        // The holds are read by the supervisors alone and written by the functions alone.
        "ALTER TABLE quorlen.recall_hold ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS every_row ON quorlen.recall_hold",
        "CREATE POLICY every_row ON quorlen.recall_hold FOR SELECT TO quorlen_supervisor USING "
        "(true)",
        "ALTER TABLE quorlen.uploads ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS own_rows ON quorlen.uploads",
        "CREATE POLICY own_rows ON quorlen.uploads FOR SELECT TO quorlen_interviewer USING "
        "(login = session_user)",
        "DROP POLICY IF EXISTS every_row ON quorlen.uploads",
        "CREATE POLICY every_row ON quorlen.uploads FOR SELECT TO quorlen_supervisor USING "
        "(true)",
    };
    return kStatements;
}

// Where replicate r of a sample of size numbers in replicates parts begins among its places,
// as the program deals them: the first (size mod replicates) parts hold one number more.
#define QUORLEN_REPLICATE_BEGIN(r, size, replicates) \
    "(" r " * (" size " / " replicates ") + least(" r ", " size " % " replicates "))"

// The sample plan's functions and rights, applied afresh at every set-up after the others,
// which revoke every right on the schema's functions first. A plan is stored with its drawn
// sample and replicates are released by the supervisors alone; everyone reads the plan's
// state (the seed, which gives away the whole sample, the supervisors alone) and takes the
// next numbers of the released replicates for a list of their own. No advisory lock: the
// takers skip each other's rows, so an interviewer's open transaction stalls nobody.
const std::vector<std::string>& sampleFunctions() {
    static const std::vector<std::string> kStatements = {
        std::string(R"(CREATE OR REPLACE FUNCTION quorlen.store_sample_plan(p_survey text,
  p_stations int[], p_shares int[], p_frame int[], p_empty_banks int[], p_allocated int[],
  p_size int, p_replicates int, p_seed text, p_numbers text[], p_replicate int[],
  p_stratum int[], p_replace boolean) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan SET lock_timeout = '2s' AS $$
DECLARE k int; bad text; v_released bigint; v_existed boolean;
BEGIN
  PERFORM quorlen.require_survey(p_survey, true);
  k := coalesce(cardinality(p_stations), 0);
  SELECT CASE
    WHEN k NOT BETWEEN 1 AND 100000 THEN 'exchanges'
    WHEN k <> coalesce(cardinality(p_shares), 0) OR k <> coalesce(cardinality(p_frame), 0)
      OR k <> coalesce(cardinality(p_empty_banks), 0)
      OR k <> coalesce(cardinality(p_allocated), 0) THEN 'strata'
    WHEN p_size IS NULL OR p_size NOT BETWEEN 1 AND 1000000 THEN 'size'
    WHEN p_replicates IS NULL OR p_replicates NOT BETWEEN 1 AND least(10000, p_size)
      THEN 'replicates'
    WHEN p_seed IS NULL OR p_seed !~ '^[0-9]{1,20}$'
      OR p_seed::numeric > 18446744073709551615 THEN 'seed'
    END INTO bad;
  IF bad IS NULL THEN
    SELECT CASE
      WHEN bool_or(u.st IS NULL OR u.st < 0 OR u.sh IS NULL OR u.sh NOT BETWEEN 1 AND 10000
                   OR u.f IS NULL OR u.f NOT BETWEEN 0 AND 10000 OR u.e IS NULL
                   OR u.e NOT BETWEEN 0 AND 100 OR u.a IS NULL OR u.a NOT BETWEEN 0 AND u.f)
        THEN 'stratum'
      WHEN count(DISTINCT u.st) <> count(*) THEN 'exchange twice'
      WHEN sum(u.a) <> p_size THEN 'allocation'
      END INTO bad
    FROM unnest(p_stations, p_shares, p_frame, p_empty_banks, p_allocated)
      AS u(st, sh, f, e, a);
  END IF;
  IF bad IS NULL THEN
    IF coalesce(cardinality(p_numbers), 0) <> p_size
       OR coalesce(cardinality(p_replicate), 0) <> p_size
       OR coalesce(cardinality(p_stratum), 0) <> p_size THEN
      bad := 'numbers';
    END IF;
  END IF;
  IF bad IS NULL THEN
    -- Each number of its stratum's exchange, written as the program writes it, once; the
    -- replicates one after another in the order they are handed out; each stratum holding
    -- what the allocation gave it.
    SELECT CASE
      WHEN bool_or(u.n IS NULL OR u.n !~ )" QUORLEN_LINE_RULE R"( OR u.s IS NULL
                   OR u.s NOT BETWEEN 0 AND k - 1
                   OR left(u.n, -6) <> p_stations[u.s + 1]::text) THEN 'number'
      WHEN bool_or(u.r IS NULL OR u.r NOT BETWEEN 0 AND p_replicates - 1
                   OR u.place - 1 < )" QUORLEN_REPLICATE_BEGIN("u.r", "p_size", "p_replicates") R"(
                   OR u.place - 1 >= )" QUORLEN_REPLICATE_BEGIN(
            "(u.r + 1)", "p_size", "p_replicates") R"() THEN 'replicate'
      WHEN count(DISTINCT u.n) <> count(*) THEN 'number twice'
      END INTO bad
    FROM unnest(p_numbers, p_replicate, p_stratum) WITH ORDINALITY AS u(n, r, s, place);
  END IF;
  IF bad IS NULL AND EXISTS (
      SELECT FROM (SELECT u.s, count(*) AS c FROM unnest(p_stratum) AS u(s) GROUP BY u.s) t
      WHERE t.c <> p_allocated[t.s + 1]) THEN
    bad := 'allocation';
  END IF;
  IF bad IS NOT NULL THEN
    RAISE EXCEPTION 'bad sample plan' USING ERRCODE = 'QR024', DETAIL = bad;
  END IF;
  PERFORM FROM quorlen.sample_plan p WHERE p.survey = p_survey FOR UPDATE;
  v_existed := FOUND;
  SELECT count(*) INTO v_released FROM quorlen.sample_release r WHERE r.survey = p_survey;
  IF v_released > 0 AND NOT coalesce(p_replace, false) THEN
    RAISE EXCEPTION 'plan released' USING ERRCODE = 'QR021', DETAIL = v_released::text;
  END IF;
  -- The numbers taken from a plan replaced stay in the register: nobody is given them again.
  DELETE FROM quorlen.sample_plan p WHERE p.survey = p_survey;
  INSERT INTO quorlen.sample_plan (survey, stations, shares, frame, empty_banks, allocated,
                                   size, replicates, seed)
    VALUES (p_survey, p_stations, p_shares, p_frame, p_empty_banks, p_allocated, p_size,
            p_replicates, p_seed::numeric);
  INSERT INTO quorlen.sample_number (survey, place, number, replicate, stratum, probability)
    SELECT p_survey, (u.place - 1)::int, u.n, u.r, u.s,
           p_allocated[u.s + 1]::double precision / p_frame[u.s + 1]
    FROM unnest(p_numbers, p_replicate, p_stratum) WITH ORDINALITY AS u(n, r, s, place);
  RETURN CASE WHEN v_existed THEN 'replaced' ELSE 'stored' END;
END $$)"),
        // Releases the survey's next replicate, whole; answers its number, from 0.
        R"(CREATE OR REPLACE FUNCTION quorlen.release_replicate(p_survey text) RETURNS int
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET lock_timeout = '2s' AS $$
DECLARE v_replicates int; v_next int;
BEGIN
  PERFORM quorlen.require_survey(p_survey, true);
  SELECT p.replicates INTO v_replicates FROM quorlen.sample_plan p WHERE p.survey = p_survey
    FOR UPDATE;
  IF v_replicates IS NULL THEN
    RAISE EXCEPTION 'no sample plan' USING ERRCODE = 'QR020', DETAIL = p_survey;
  END IF;
  SELECT count(*) INTO v_next FROM quorlen.sample_release r WHERE r.survey = p_survey;
  IF v_next >= v_replicates THEN
    RAISE EXCEPTION 'all released' USING ERRCODE = 'QR025', DETAIL = v_replicates::text;
  END IF;
  INSERT INTO quorlen.sample_release (survey, replicate) VALUES (p_survey, v_next);
  RETURN v_next;
END $$)",
        // The plan and how far its sample has gone: no row without a plan. Counts per
        // replicate, of the numbers handed out to lists and of those passed over.
        R"(CREATE OR REPLACE FUNCTION quorlen.sample_state(p_survey text)
RETURNS TABLE (stations int[], shares int[], frame int[], empty_banks int[], allocated int[],
               size int, replicates int, seed text, made_by text, made_at timestamptz,
               released int, given bigint[], passed bigint[])
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = quorlen, pg_temp AS $$
BEGIN
  PERFORM quorlen.require_survey(p_survey, false);
  RETURN QUERY
  WITH counts AS (
    SELECT s.replicate AS r, count(s.login) AS to_lists, count(*) - count(s.login) AS over
    FROM quorlen.sample_number s WHERE s.survey = p_survey AND s.taken_at IS NOT NULL
    GROUP BY s.replicate)
  SELECT p.stations, p.shares, p.frame, p.empty_banks, p.allocated, p.size, p.replicates,
         CASE WHEN pg_has_role(session_user, 'quorlen_supervisor', 'MEMBER')
              THEN p.seed::text END,
         p.made_by, p.made_at,
         (SELECT count(*) FROM quorlen.sample_release x WHERE x.survey = p.survey)::int,
         (SELECT array_agg(coalesce(c.to_lists, 0) ORDER BY g.k)
            FROM generate_series(0, p.replicates - 1) AS g(k) LEFT JOIN counts c ON c.r = g.k),
         (SELECT array_agg(coalesce(c.over, 0) ORDER BY g.k)
            FROM generate_series(0, p.replicates - 1) AS g(k) LEFT JOIN counts c ON c.r = g.k)
  FROM quorlen.sample_plan p WHERE p.survey = p_survey;
END $$)",
        // Hands the caller the next count numbers of the released replicates that nobody was
        // given, in their order, for the list, entered in the register as a reservation is;
        // a number the register or the do-not-call list holds by its turn is passed over.
        // Rows another taker holds are skipped, not waited for. A list asked for again (its
        // answer lost on the way) gets the numbers it took, and no more.
        std::string(R"(CREATE OR REPLACE FUNCTION quorlen.take_sample_numbers(p_survey text,
  p_interviewer text, p_list text, p_count int)
RETURNS TABLE (number text, replicate int, stratum int, probability double precision)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = quorlen, pg_temp
SET plan_cache_mode = force_custom_plan SET lock_timeout = '500ms' AS $$
DECLARE v_name text; v_size int; v_replicates int; v_released int; v_end int;
        v_got int := 0; v_places int[]; v_entered text[]; open_lists bigint;
BEGIN
  PERFORM quorlen.require_survey(p_survey, true);
  v_name := quorlen.interviewer_name(p_interviewer);
  IF p_list IS NULL OR length(p_list) NOT BETWEEN 1 AND 100 THEN
    RAISE EXCEPTION 'bad list id' USING ERRCODE = 'QR006',
      DETAIL = coalesce(length(p_list), 0)::text;
  END IF;
  IF p_count IS NULL OR p_count NOT BETWEEN 1 AND 10000 THEN
    RAISE EXCEPTION 'bad count' USING ERRCODE = 'QR005', DETAIL = coalesce(p_count::text, '');
  END IF;
  IF EXISTS (SELECT FROM quorlen.sample_number s WHERE s.survey = p_survey
             AND s.login = session_user AND s.list_id = p_list) THEN
    RETURN QUERY SELECT s.number, s.replicate, s.stratum, s.probability
      FROM quorlen.sample_number s
      WHERE s.survey = p_survey AND s.login = session_user AND s.list_id = p_list
      ORDER BY s.place;
    RETURN;
  END IF;
  SELECT count(*) INTO open_lists FROM quorlen.reservation r
    WHERE r.survey = p_survey AND r.login = session_user AND r.closed_at IS NULL
      AND r.made_at > now() - interval '1 day' AND r.list_id <> p_list;
  IF open_lists >= 20 THEN
    RAISE EXCEPTION 'too many open lists' USING ERRCODE = 'QR004', DETAIL = open_lists::text;
  END IF;
  SELECT p.size, p.replicates INTO v_size, v_replicates FROM quorlen.sample_plan p
    WHERE p.survey = p_survey;
  IF v_size IS NULL THEN
    RAISE EXCEPTION 'no sample plan' USING ERRCODE = 'QR020', DETAIL = p_survey;
  END IF;
  SELECT count(*) INTO v_released FROM quorlen.sample_release x WHERE x.survey = p_survey;
  v_end := )") +
            QUORLEN_REPLICATE_BEGIN("v_released", "v_size", "v_replicates") + R"(;
  LOOP
    SELECT array_agg(t.place) INTO v_places FROM (
      SELECT s.place FROM quorlen.sample_number s
      WHERE s.survey = p_survey AND s.taken_at IS NULL AND s.place < v_end
      ORDER BY s.place LIMIT p_count - v_got FOR UPDATE SKIP LOCKED) t;
    EXIT WHEN v_places IS NULL;
    UPDATE quorlen.sample_number s SET taken_at = now()
      WHERE s.survey = p_survey AND s.place = ANY (v_places);
    WITH entered AS (
      INSERT INTO quorlen.issued (survey, station, number, interviewer, login, list_id)
        SELECT p_survey, left(s.number, -6)::int, s.number, v_name, session_user, p_list
        FROM quorlen.sample_number s
        WHERE s.survey = p_survey AND s.place = ANY (v_places)
          AND NOT EXISTS (SELECT FROM quorlen.do_not_call d WHERE d.number = s.number)
        ORDER BY s.number
      ON CONFLICT DO NOTHING RETURNING issued.number)
    SELECT array_agg(e.number) INTO v_entered FROM entered e;
    UPDATE quorlen.sample_number s SET login = session_user, list_id = p_list
      FROM unnest(v_entered) AS e(n) WHERE s.survey = p_survey AND s.number = e.n;
    v_got := v_got + coalesce(cardinality(v_entered), 0);
    EXIT WHEN v_got >= p_count;
  END LOOP;
  IF v_got = 0 THEN
    IF v_released >= v_replicates THEN
      RAISE EXCEPTION 'sample given out' USING ERRCODE = 'QR023', DETAIL = 'all';
    END IF;
    RAISE EXCEPTION 'sample given out' USING ERRCODE = 'QR023', DETAIL = v_released::text;
  END IF;
  -- Numbers of several exchanges: no exchange of the reservation's own, so that giving the
  -- list up frees none of them for a draw; they stay the sample's.
  INSERT INTO quorlen.reservation (survey, login, list_id, station, interviewer, numbers)
    VALUES (p_survey, session_user, p_list, -1, v_name, v_got)
    ON CONFLICT (survey, login, list_id) DO UPDATE
      SET numbers = EXCLUDED.numbers, closed_at = NULL;
  RETURN QUERY SELECT s.number, s.replicate, s.stratum, s.probability
    FROM quorlen.sample_number s
    WHERE s.survey = p_survey AND s.login = session_user AND s.list_id = p_list
    ORDER BY s.place;
END $$)",
        "REVOKE ALL ON FUNCTION quorlen.store_sample_plan(text, int[], int[], int[], int[], "
        "int[], int, int, text, text[], int[], int[], boolean), "
        "quorlen.release_replicate(text), quorlen.sample_state(text), "
        "quorlen.take_sample_numbers(text, text, text, int) FROM PUBLIC",
        "GRANT EXECUTE ON FUNCTION quorlen.sample_state(text), "
        "quorlen.take_sample_numbers(text, text, text, int) TO quorlen_interviewer, "
        "quorlen_supervisor",
        "GRANT EXECUTE ON FUNCTION quorlen.store_sample_plan(text, int[], int[], int[], int[], "
        "int[], int, int, text, text[], int[], int[], boolean), "
        "quorlen.release_replicate(text) TO quorlen_supervisor",
        // The supervisors read the sample whole (the rights of every table); the
        // interviewers none of it, not even the numbers handed to them, which their lists
        // hold.
        "ALTER TABLE quorlen.sample_number ENABLE ROW LEVEL SECURITY",
        "DROP POLICY IF EXISTS every_row ON quorlen.sample_number",
        "CREATE POLICY every_row ON quorlen.sample_number FOR SELECT TO quorlen_supervisor "
        "USING (true)",
    };
    return kStatements;
}

#undef QUORLEN_LINE_RULE
#undef QUORLEN_CLASS_OF
#undef QUORLEN_REPLICATE_BEGIN

Error tooNew(int found) {
    return Error(Problem::SchemaTooNew,
                 "Таблицы на сервере команды обновлены более новой версией программы (версия " +
                     std::to_string(found) + ", эта программа знает версию " +
                     std::to_string(kSchemaVersion) +
                     "). Обновите программу; до тех пор она работает без сервера.");
}

void run(Connection& connection, const std::vector<std::string>& statements) {
    for (const std::string& statement : statements) connection.exec(statement);
}

}  // namespace

int schemaVersion(Connection& connection) {
    // The version stays where the first versions kept it, so that their programs, which look
    // for it there, see a newer version and keep off the tables.
    const Rows exists = connection.exec("SELECT to_regclass('public.quorlen_schema') IS NOT NULL");
    if (exists.text(0, 0) != "t") return 0;
    const Rows rows =
        connection.exec("SELECT coalesce(max(version), 0) FROM public.quorlen_schema");
    return static_cast<int>(rows.integer(0, 0));
}

void checkSchema(Connection& connection) {
    const int found = schemaVersion(connection);
    if (found > kSchemaVersion) throw tooNew(found);
    if (found < kSchemaVersion) {
        throw Error(Problem::NotSetUp,
                    found == 0
                        ? "На сервере команды нет таблиц программы: администратор базы "
                          "должен подготовить её командой quorlen-team setup."
                        : "Таблицы на сервере команды старой версии (" + std::to_string(found) +
                              "): администратор базы должен обновить их командой "
                              "quorlen-team setup.");
    }
}

void setUpSchema(Connection& administrator, int version) {
    Transaction transaction(administrator);
    try {
        administrator.exec("SET LOCAL search_path = public");
        administrator.exec("SELECT pg_advisory_xact_lock($1::bigint)", {kUpgradeLock});
        const int current = schemaVersion(administrator);
        if (current > kSchemaVersion) throw tooNew(current);
        run(administrator, roleStatements());
        for (int step = current; step < std::min(version, 2); ++step) {
            run(administrator, legacySteps()[static_cast<std::size_t>(step)]);
        }
        if (version >= 3) {
            run(administrator, ownershipStatements());
            administrator.exec("SET LOCAL ROLE quorlen_owner");
            if (current < 3) run(administrator, version3());
            if (current < 4 && version >= 4) run(administrator, version4());
            if (current < 5 && version >= 5) run(administrator, version5());
            if (current < 6 && version >= 6) run(administrator, version6());
            if (current < 7 && version >= 7) run(administrator, sampleTables());
            if (current < 8 && version >= 8) {
                run(administrator, doNotCallChanges());
                run(administrator, surveyRulesTable());
            }
            // The functions and rights are this version's: an earlier one's tables are made
            // bare, for the tests of the upgrade.
            if (version == kSchemaVersion) {
                run(administrator, functions());
                run(administrator, sampleFunctions());
            }
            administrator.exec("RESET ROLE");
        }
        if (current < version) {
            administrator.exec("DELETE FROM public.quorlen_schema");
            administrator.exec("INSERT INTO public.quorlen_schema (version) VALUES ($1::int)",
                               {std::to_string(version)});
        }
    } catch (const Error& e) {
        if (e.problem() != Problem::Permission) throw;
        throw Error(Problem::Permission,
                    std::string("Подготовить базу команды может только суперпользователь "
                                "сервера (например, postgres). ") +
                        e.what());
    }
    transaction.commit();
}

}  // namespace team
