/*
 * Sets up the team's PostgreSQL database, adds logins to it, runs the supervisor's operations and
 * reports what is wrong with the installation. Set-up comes first: setUpDatabase creates the
 * database if it is absent and hands over to setUpSchema, and addLogin then grants group roles
 * that must already exist. The survey and do-not-call calls start with checkSchema, let SQL in the
 * quorlen schema do the work and turn its rows into plain structures. checkSetup skips
 * checkSchema, so that it can describe a missing or outdated schema instead of stopping at it.
 * Nothing is kept here between calls; the shared state is in the database.
 */
#include "Setup.h"

#include "Error.h"
#include "Schema.h"

namespace team {

namespace {

std::string quotedIdentifier(Connection& connection, const std::string& name) {
    return connection.exec("SELECT format('%I', $1::text)", {name}).text(0, 0);
}

// PostgreSQL sends a boolean as the text t or f. A row that is not there counts as false and is
// not read, so an empty result means "no".
bool truth(const Rows& rows, int row = 0, int column = 0) {
    return rows.size() > row && rows.text(row, column) == "t";
}

// CREATE DATABASE cannot run inside a transaction block, so the steps here are separate
// statements. If a later one fails the owner role stays, and the next run passes over it thanks to
// the NOT EXISTS test.
void createDatabase(const std::string& connection, const std::string& database) {
    // A session must be in some existing database, and the wanted one is not there yet, hence
    // postgres.
    Connection server(withConnectionOption(connection, "dbname", "postgres"),
                      administratorTimeouts());
    // The owner must be there before its database.
    server.exec(R"(DO $$ BEGIN
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'quorlen_owner') THEN
  CREATE ROLE quorlen_owner NOLOGIN; END IF;
END $$)");
    const std::string name = quotedIdentifier(server, database);
    // template0 is named because PostgreSQL lets a new database differ in encoding from its
    // template only when that template is template0.
    try {
        // Every text of the team is UTF-8, survey names and notes in Russian included.
        server.exec("CREATE DATABASE " + name +
                    " OWNER quorlen_owner ENCODING 'UTF8' TEMPLATE template0");
    } catch (const Error& e) {
        // Only a refusal by the server itself leads to the second attempt. That attempt is not
        // caught, so if the cause was something other than the locale, its error reaches the
        // caller. A database that ends up in another encoding is reported later by checkSetup.
        if (e.problem() != Problem::Server) throw;
        // The cluster's locale does not go with UTF-8; the database takes the cluster's.
        server.exec("CREATE DATABASE " + name + " OWNER quorlen_owner");
    }
}

}  // namespace

// Both connections of the set-up use these limits. A statement gets ten minutes because an upgrade
// may have much data to go through, but a wait for a lock ends after 30 seconds, so a busy table
// makes the set-up fail instead of hang.
Connection::Timeouts administratorTimeouts() {
    Connection::Timeouts timeouts;
    timeouts.statement = std::chrono::minutes(10);
    timeouts.lock = std::chrono::seconds(30);
    timeouts.idleInTransaction = std::chrono::minutes(10);
    timeouts.firstRetry = std::chrono::milliseconds(0);
    return timeouts;
}

// May be run again on a database that is already set up. The two versions in the report show what
// happened: 0 and 8 for a new database, 5 and 8 for an upgrade, 8 and 8 when the tables were
// current.
SetupReport setUpDatabase(const std::string& connection) {
    SetupReport report;
    report.database = connectionOption(connection, "dbname");
    Connection administrator(connection, administratorTimeouts());
    try {
        administrator.open();
    } catch (const Error& e) {
        // With no dbname in the connection string there is no name to create, so the error goes on
        // to the caller, as does a failure of another kind.
        if (e.problem() != Problem::NoDatabase || report.database.empty()) throw;
        createDatabase(connection, report.database);
        report.databaseCreated = true;
        administrator.open();
    }
    // Asks the server for the name, because the connection string may have left it out and the
    // connection then used a default.
    report.database = administrator.exec("SELECT current_database()").text(0, 0);
    // session_user is the role that logged in, whatever SET ROLE did afterwards. The test stands
    // before setUpSchema so that an ordinary login gets this instruction before any table is
    // touched.
    if (!truth(administrator.exec("SELECT rolsuper FROM pg_roles WHERE rolname = session_user"))) {
        throw Error(Problem::Permission,
                    "Подготовить базу команды может только суперпользователь сервера: "
                    "например, sudo -u postgres quorlen-team setup --server dbname=" +
                        report.database + ".");
    }
    report.versionBefore = schemaVersion(administrator);
    setUpSchema(administrator);
    report.versionAfter = schemaVersion(administrator);
    return report;
}

// Only builds text; nothing on the server changes. In pg_hba.conf a plus sign before a role
// matches its members, so these two lines cover the logins addLogin puts into the groups, with no
// line per person. hostssl matches only connections that use TLS.
std::string serverConfigurationAdvice(const std::string& database) {
    return "Добавьте в pg_hba.conf (вход по паролю и только с шифрованием; вместо "
           "192.168.0.0/16 — сеть, из которой работает команда):\n"
           "  hostssl " +
           database + " +quorlen_interviewer 192.168.0.0/16 scram-sha-256\n" + "  hostssl " +
           database +
           " +quorlen_supervisor  192.168.0.0/16 scram-sha-256\n"
           "и в postgresql.conf:\n"
           "  listen_addresses = '*'\n"
           "  ssl = on\n"
           "  ssl_cert_file = '/etc/postgresql/server.crt'   # сертификат сервера и его ключ\n"
           "  ssl_key_file = '/etc/postgresql/server.key'\n"
           "  password_encryption = scram-sha-256\n"
           "  max_connections = 200                  # по одному на каждую программу, с запасом\n"
           "  idle_in_transaction_session_timeout = '60s'\n"
           "затем перечитайте настройки сервера (systemctl reload postgresql). На машинах "
           "команды в строке подключения укажите sslmode=verify-full и "
           "sslrootcert=<файл сертификата, которым подписан сертификат сервера>.\n";
}

// Returns true when the login was created and false when it existed; an existing one still gets
// the group and the settings below. Without a password argument the stored password is left alone.
bool addLogin(Connection& administrator, const std::string& login, Group group,
              const std::optional<std::string>& password) {
    // size() counts bytes, and PostgreSQL cuts identifiers at 63 bytes, so two long names could
    // become one. A Cyrillic letter takes two bytes in UTF-8: 31 of them make 62 and pass, 32 make
    // 64 and are refused. PostgreSQL reserves pg_ for its own roles, and quorlen_ begins the names
    // of this program's roles.
    if (login.empty() || login.size() > 63 || login.starts_with("pg_") ||
        login.starts_with("quorlen_")) {
        throw Error(Problem::BadSettings,
                    "Имя входа «" + login +
                        "» не годится: оно пустое, длиннее 63 байт или начинается с pg_ или "
                        "quorlen_.");
    }
    // MEMBER also counts membership through other roles, so a login that reaches quorlen_owner by
    // way of an intermediate role is found too.
    const Rows existing = administrator.exec(
        "SELECT r.rolsuper, pg_has_role(r.oid, 'quorlen_owner', 'MEMBER') FROM pg_roles r "
        "WHERE r.rolname = $1",
        {login});
    // The limits of the two groups would mean nothing for such a login: a superuser skips the
    // checks of rights, and a member of the owner role can act as the owner. It is refused before
    // anything is changed.
    if (existing.size() > 0 && (truth(existing, 0, 0) || truth(existing, 0, 1))) {
        throw Error(Problem::Permission,
                    "«" + login +
                        "» — суперпользователь или владелец таблиц программы: такой вход "
                        "не годится для работы интервьюера или руководителя.");
    }
    // The name is one of two constants, which is why it can go into GRANT without quoting.
    const std::string groupRole =
        group == Group::Interviewer ? "quorlen_interviewer" : "quorlen_supervisor";
    const std::string name = quotedIdentifier(administrator, login);
    // Role statements are transactional in PostgreSQL. If a later step fails, for example setting
    // the password, no new login is left behind without its limits.
    Transaction transaction(administrator);
    const bool created = existing.size() == 0;
    if (created) administrator.exec("CREATE ROLE " + name + " LOGIN");
    administrator.exec("GRANT " + groupRole + " TO " + name);
    // Whatever program the login uses, psql included, waits at most this long for a lock
    // and leaves no transaction open long; each session may change them, the program's
    // own do. An interviewer's logins are few at a time.
    administrator.exec("ALTER ROLE " + name + " SET lock_timeout = '2s'");
    administrator.exec("ALTER ROLE " + name + " SET idle_in_transaction_session_timeout = '10s'");
    if (group == Group::Interviewer) {
        // The ninth simultaneous connection of one interviewer's login is refused. Supervisors get
        // no such limit here.
        administrator.exec("ALTER ROLE " + name + " CONNECTION LIMIT 8");
    }
    if (password) {
        const std::string secret = administrator.encryptedPassword(*password, login);
        const Rows statement = administrator.exec(
            "SELECT format('ALTER ROLE %I PASSWORD %L', $1::text, $2::text)", {login, secret});
        administrator.exec(statement.text(0, 0));
    }
    transaction.commit();
    return created;
}

// The database function decides and answers with a word. Any word other than the two tested here
// is taken as Existed, so a new answer in the function needs a new branch here.
SurveyChange addSurvey(Connection& supervisor, const std::string& name) {
    checkSchema(supervisor);
    const std::string answer = supervisor.exec("SELECT quorlen.add_survey($1)", {name}).text(0, 0);
    if (answer == "added") return SurveyChange::Added;
    if (answer == "reopened") return SurveyChange::Reopened;
    return SurveyChange::Existed;
}

SurveyChange closeSurvey(Connection& supervisor, const std::string& name) {
    checkSchema(supervisor);
    const std::string answer =
        supervisor.exec("SELECT quorlen.close_survey($1)", {name}).text(0, 0);
    // Any answer but "closed" is reported as WasClosed.
    return answer == "closed" ? SurveyChange::Closed : SurveyChange::WasClosed;
}

std::vector<SurveyInfo> listSurveys(Connection& supervisor) {
    checkSchema(supervisor);
    const Rows rows = supervisor.exec(
        "SELECT name, to_char(added_at, 'YYYY-MM-DD HH24:MI'), to_char(closed_at, 'YYYY-MM-DD "
        "HH24:MI'), lists, numbers, results FROM quorlen.surveys()");
    std::vector<SurveyInfo> surveys;
    for (int r = 0; r < rows.size(); ++r) {
        SurveyInfo info;
        info.name = rows.text(r, 0);
        info.addedAt = rows.text(r, 1);
        // A null closing time means the survey is open, and closedAt is then left untouched.
        // checkSetup counts open surveys by the same rule.
        if (!rows.isNull(r, 2)) info.closedAt = rows.text(r, 2);
        info.lists = rows.integer(r, 3);
        info.numbers = rows.integer(r, 4);
        info.results = rows.integer(r, 5);
        surveys.push_back(std::move(info));
    }
    return surveys;
}

// Gives one entry per number even when several rows hold it. DISTINCT ON keeps the first row in
// the sort order, which is the earliest one, with id settling equal times: a number added by anna
// at 09:00 and by boris at 10:00 is listed once, as anna's. The ORDER BY must go on starting with
// number, or PostgreSQL rejects the query.
std::vector<DoNotCallEntry> listDoNotCall(Connection& supervisor) {
    checkSchema(supervisor);
    const Rows rows = supervisor.exec(
        "SELECT DISTINCT ON (number) number, added_by, "
        "to_char(added_at, 'YYYY-MM-DD HH24:MI') FROM quorlen.do_not_call "
        "ORDER BY number, added_at, id");
    std::vector<DoNotCallEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        entries.push_back({rows.text(r, 0), rows.text(r, 1), rows.text(r, 2)});
    }
    return entries;
}

// Returns the numbers the function refused, one per row, so an empty result means none were. The
// whole list travels as one array in one statement, so an error adds none of it. The list is not
// split here; kMaxLinesPerCall limits one call.
std::vector<std::string> addDoNotCall(Connection& supervisor,
                                      const std::vector<std::string>& numbers) {
    checkSchema(supervisor);
    const Rows rows = supervisor.exec("SELECT quorlen.add_do_not_call($1::text[])",
                                      {arrayLiteral({numbers.begin(), numbers.end()})});
    std::vector<std::string> refused;
    for (int r = 0; r < rows.size(); ++r) refused.push_back(rows.text(r, 0));
    return refused;
}

std::int64_t removeDoNotCall(Connection& supervisor, const std::vector<std::string>& numbers) {
    checkSchema(supervisor);
    const Rows rows = supervisor.exec("SELECT quorlen.remove_do_not_call($1::text[])",
                                      {arrayLiteral({numbers.begin(), numbers.end()})});
    return rows.integer(0, 0);
}

// An empty result means the survey exists but has no rules; a survey nobody added ends in an Error
// from the first query instead.
std::optional<SurveyRulesInfo> surveyRulesOf(Connection& supervisor, const std::string& survey) {
    checkSchema(supervisor);
    // Through the interviewers' function first, for its refusal of a survey nobody added.
    supervisor.exec("SELECT count(*) FROM quorlen.rules_of_survey($1)", {survey});
    const Rows rows = supervisor.exec(
        "SELECT recall, codes, set_by, to_char(set_at, 'YYYY-MM-DD HH24:MI') "
        "FROM quorlen.survey_rules WHERE survey = $1",
        {survey});
    if (rows.size() == 0) return std::nullopt;
    SurveyRulesInfo info;
    if (!rows.isNull(0, 0)) info.rules.recall = rows.text(0, 0);
    if (!rows.isNull(0, 1)) info.rules.codes = rows.text(0, 1);
    // A row may remain with both rules null. It counts as no rules, and who set it and when are
    // not reported.
    if (!info.rules.recall && !info.rules.codes) return std::nullopt;
    info.setBy = rows.text(0, 2);
    info.setAt = rows.text(0, 3);
    return info;
}

// An absent rule is sent as SQL NULL, while an empty string is sent as an empty string, so the
// function can tell the two apart.
void setSurveyRules(Connection& supervisor, const std::string& survey,
                    const std::optional<std::string>& recall,
                    const std::optional<std::string>& codes) {
    checkSchema(supervisor);
    supervisor.exec("SELECT quorlen.set_survey_rules($1, $2, $3)",
                    {survey, recall ? Parameter(*recall) : std::nullopt,
                     codes ? Parameter(*codes) : std::nullopt});
}

// Problems become findings rather than exceptions, though a query that fails still throws, apart
// from the refusal handled at the end. The order matters: the version is read early because later
// queries name tables and roles that raise an error if they do not exist.
std::vector<Finding> checkSetup(Connection& connection) {
    std::vector<Finding> findings;
    // The flag marks a finding that needs action. Callers mostly test one condition twice, for the
    // flag and for the wording, so both must be changed together.
    auto note = [&](bool wrong, std::string text) { findings.push_back({wrong, std::move(text)}); };

    // The conditions pick one database and one role, so this gives a single row. Its columns are
    // read by position below; a new one belongs at the end.
    const Rows who = connection.exec(
        "SELECT session_user, current_database(), current_setting('server_version_num')::int, "
        "current_setting('server_version'), "
        "pg_encoding_to_char(d.encoding), pg_get_userbyid(d.datdba), r.rolsuper "
        "FROM pg_database d, pg_roles r "
        "WHERE d.datname = current_database() AND r.rolname = session_user");
    const std::string database = who.text(0, 1);
    note(false, "Вход «" + who.text(0, 0) + "», база «" + database + "».");
    // The number is the major version times 10000 plus the minor: 14.11 gives 140011 and is
    // flagged, 15.0 gives 150000 and passes.
    note(who.integer(0, 2) < 150000,
         "Версия сервера PostgreSQL: " + who.text(0, 3) +
             (who.integer(0, 2) < 150000 ? " (нужна 15 или новее)." : "."));
    note(who.text(0, 4) != "UTF8",
         "Кодировка базы: " + who.text(0, 4) + (who.text(0, 4) != "UTF8" ? " (нужна UTF8)." : "."));

    // Looks at this session only. A connection through a local socket has no TLS, so it is flagged
    // as well.
    const Rows tls = connection.exec(
        "SELECT coalesce((SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()), false), "
        "current_setting('ssl'), current_setting('password_encryption')");
    note(!truth(tls), truth(tls) ? "Соединение зашифровано (TLS)."
                                 : "Соединение не зашифровано: включите ssl на сервере и "
                                   "укажите sslmode=verify-full с sslrootcert в строке "
                                   "подключения.");
    note(tls.text(0, 2) != "scram-sha-256",
         "Пароли хранятся как " + tls.text(0, 2) +
             (tls.text(0, 2) != "scram-sha-256" ? " (нужно scram-sha-256)." : "."));

    // Kept for the checks below, which depend on it. With a program at version 8, tables at 7 call
    // for a set-up and tables at 9 for a newer program.
    const int version = schemaVersion(connection);
    if (version == 0) {
        note(true, "Таблиц программы нет: выполните quorlen-team setup.");
    } else if (version < kSchemaVersion) {
        note(true, "Таблицы версии " + std::to_string(version) + ", программа работает с версией " +
                       std::to_string(kSchemaVersion) + ": выполните quorlen-team setup.");
    } else if (version > kSchemaVersion) {
        note(true,
             "Таблицы версии " + std::to_string(version) + " новее этой программы: обновите её.");
    } else {
        note(false, "Таблицы версии " + std::to_string(version) + ".");
    }

    note(who.text(0, 5) != "quorlen_owner",
         "Владелец базы: " + who.text(0, 5) +
             (who.text(0, 5) != "quorlen_owner"
                  ? " (им должна быть роль quorlen_owner, под которой никто не входит)."
                  : "."));
    // No row means there is no such role. The member list is null when the role is granted to
    // nobody, because string_agg over no rows gives null.
    const Rows owner = connection.exec(
        "SELECT r.rolcanlogin OR r.rolsuper OR r.rolbypassrls, "
        "(SELECT string_agg(m.rolname, ', ' ORDER BY m.rolname) FROM pg_auth_members a "
        " JOIN pg_roles m ON m.oid = a.member WHERE a.roleid = r.oid), "
        "(SELECT n.nspowner = r.oid FROM pg_namespace n WHERE n.nspname = 'quorlen') "
        "FROM pg_roles r WHERE r.rolname = 'quorlen_owner'");
    if (owner.size() == 0) {
        note(true, "Роли quorlen_owner нет: выполните quorlen-team setup.");
    } else {
        note(truth(owner), truth(owner) ? "Под ролью quorlen_owner можно войти, или она "
                                          "обходит права: ALTER ROLE quorlen_owner NOLOGIN "
                                          "NOSUPERUSER NOBYPASSRLS."
                                        : "Роль quorlen_owner не входит на сервер.");
        if (!owner.isNull(0, 1)) {
            note(true, "Роль quorlen_owner выдана " + owner.text(0, 1) +
                           ": они могут всё с таблицами программы.");
        }
        if (version >= 3) {
            note(!truth(owner, 0, 2), truth(owner, 0, 2)
                                          ? "Схема quorlen принадлежит quorlen_owner."
                                          : "Схема quorlen принадлежит не quorlen_owner.");
        }
    }

    // A null datacl means the built-in defaults apply, and acldefault spells them out. These let
    // PUBLIC connect and make temporary tables, so a database whose rights were never changed is
    // flagged. Grantee 0 stands for PUBLIC.
    const Rows pub = connection.exec(
        "SELECT coalesce(string_agg(DISTINCT a.privilege_type, ', '), '') "
        "FROM pg_database d, aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) a "
        "WHERE d.datname = current_database() AND a.grantee = 0");
    note(!pub.text(0, 0).empty(),
         pub.text(0, 0).empty()
             ? "У всех (PUBLIC) нет прав на базу: ни входа, ни временных таблиц, ни схем."
             : "У всех (PUBLIC) есть права на базу: " + pub.text(0, 0) +
                   " (setup их отнимает: временные таблицы могут подменить таблицы "
                   "программы).");
    const Rows publicSchema = connection.exec(
        "SELECT EXISTS (SELECT FROM pg_namespace n, aclexplode(coalesce(n.nspacl, "
        "acldefault('n', n.nspowner))) a WHERE n.nspname = 'public' AND a.grantee = 0 AND "
        "a.privilege_type = 'CREATE')");
    note(truth(publicSchema), truth(publicSchema)
                                  ? "Все могут создавать объекты в схеме public."
                                  : "Никто, кроме владельца, не создаёт объекты в схеме public.");
    // By default PUBLIC may execute functions, so an untouched server is flagged here. The pattern
    // also takes in the pg_try_ and _xact_ variants; the unlock functions are left out because
    // they only release locks.
    const Rows advisory = connection.exec(
        "SELECT count(*) FROM pg_proc p, aclexplode(coalesce(p.proacl, acldefault('f', "
        "p.proowner))) a WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname LIKE "
        "'pg%advisory%' AND p.proname NOT LIKE '%unlock%' AND a.grantee = 0 AND "
        "a.privilege_type = 'EXECUTE'");
    note(advisory.integer(0, 0) > 0,
         advisory.integer(0, 0) > 0
             ? "Все могут брать рекомендательные блокировки (pg_advisory_lock и другие): "
               "так сеанс может остановить чужую работу."
             : "Рекомендательные блокировки никому не доступны.");

    // The privilege functions count inherited rights too, so a grant to PUBLIC shows up under the
    // groups as well. Group names come from pg_roles because asking about a role that does not
    // exist raises an error. CASE keeps the sequence test away from tables, where it would fail.
    const Rows writes = connection.exec(
        "SELECT coalesce(string_agg(DISTINCT g.name || ': ' || c.oid::regclass::text, ', '), '') "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace CROSS JOIN "
        "(SELECT rolname::text AS name FROM pg_roles WHERE rolname IN ('quorlen_interviewer', "
        "'quorlen_supervisor') UNION ALL SELECT 'public') AS g "
        "WHERE n.nspname IN ('quorlen', 'public') AND CASE WHEN c.relkind = 'S' THEN "
        "has_sequence_privilege(g.name, c.oid, 'UPDATE') OR has_sequence_privilege(g.name, "
        "c.oid, 'USAGE') WHEN c.relkind IN ('r', 'p') THEN has_table_privilege(g.name, c.oid, "
        "'INSERT') OR has_table_privilege(g.name, c.oid, 'UPDATE') OR "
        "has_table_privilege(g.name, c.oid, 'DELETE') OR has_table_privilege(g.name, c.oid, "
        "'TRUNCATE') ELSE false END");
    note(!writes.text(0, 0).empty(),
         writes.text(0, 0).empty()
             ? "Ни интервьюеры, ни руководители не пишут в таблицы сами, только через функции "
               "программы."
             : "Пишут в таблицы сами: " + writes.text(0, 0) + ".");

    if (version >= 3) {
        // A SECURITY DEFINER function runs with its owner's rights, so without a fixed search_path
        // the caller's path would choose its tables. pg_temp must be named last, since PostgreSQL
        // otherwise searches it first. The setting is compared as exact text: even a missing space
        // after the comma gets the function listed. A function with no settings has a null
        // proconfig, which coalesce turns into a finding.
        const Rows definers = connection.exec(
            "SELECT coalesce(string_agg(p.oid::regprocedure::text, ', '), '') FROM pg_proc p "
            "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname IN ('quorlen', "
            "'public') AND p.prosecdef AND (p.proowner <> 'quorlen_owner'::regrole OR NOT "
            "coalesce('search_path=quorlen, pg_temp' = ANY (p.proconfig), false))");
        note(!definers.text(0, 0).empty(),
             definers.text(0, 0).empty()
                 ? "Все функции SECURITY DEFINER принадлежат quorlen_owner и ищут таблицы "
                   "только в схеме quorlen, pg_temp последней."
                 : "Функции SECURITY DEFINER без закреплённого пути поиска или не того "
                   "владельца: " +
                       definers.text(0, 0) + ".");
        // bool_and is true only if row security is on for both tables. quorlen.uploads is named
        // only from version 4, because the regclass cast raises an error for a missing table.
        const Rows rls = connection.exec(
            version >= 4 ? "SELECT bool_and(relrowsecurity) FROM pg_class WHERE oid IN "
                           "('quorlen.results'::regclass, 'quorlen.uploads'::regclass)"
                         : "SELECT relrowsecurity FROM pg_class WHERE oid = "
                           "'quorlen.results'::regclass");
        note(!truth(rls), truth(rls) ? "Интервьюер видит только свои результаты и примечания."
                                     : "Защита строк результатов выключена: интервьюеры видят "
                                       "чужие примечания.");
        // Counts direct members that can log in, so a role that merely groups others is not
        // counted.
        const Rows groups = connection.exec(
            "SELECT (SELECT count(*) FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
            " WHERE a.roleid = 'quorlen_interviewer'::regrole AND m.rolcanlogin), "
            "(SELECT count(*) FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
            " WHERE a.roleid = 'quorlen_supervisor'::regrole AND m.rolcanlogin)");
        note(groups.integer(0, 0) == 0,
             "Интервьюеров: " + groups.text(0, 0) + ", руководителей: " + groups.text(0, 1) +
                 (groups.integer(0, 0) == 0 ? " (добавьте: quorlen-team add-interviewer ЛОГИН)."
                                            : "."));
        try {
            const Rows surveys = connection.exec(
                "SELECT count(*) FILTER (WHERE closed_at IS NULL), count(*) FROM "
                "quorlen.surveys()");
            // Closed surveys do not help here: 0 open out of 3 is flagged just like 0 out of 0.
            note(surveys.integer(0, 0) == 0,
                 "Открытых опросов: " + surveys.text(0, 0) + " из " + surveys.text(0, 1) +
                     (surveys.integer(0, 0) == 0 ? " (добавьте: quorlen-team survey add ИМЯ)."
                                                 : "."));
        } catch (const Error& e) {
            // An interviewer may run this check too, and being refused the list of surveys is
            // normal for that login, so it becomes a remark. Other errors go on to the caller.
            if (e.problem() != Problem::Permission) throw;
            note(false, "Опросы видит только руководитель.");
        }
    }
    return findings;
}

}  // namespace team
