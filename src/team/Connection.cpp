/*
 * Runs SQL on a PostgreSQL server through libpq without waiting forever on a silent one.
 * Connection connects on first use: exec calls open, which calls connectNow when there is no
 * working session, and then execNow sends the statement and collects its results as Rows. Both
 * connecting and executing wait in poll against a deadline of their own. Failures travel as Error;
 * exec and open drop the handle when it can no longer be used, so that a later call connects anew.
 * Transaction brackets several exec calls on one Connection, which must outlive it.
 */
#include "Connection.h"

#include <locale.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <libpq-fe.h>
#include <thread>

#include "Error.h"

namespace team {

namespace {

using Clock = std::chrono::steady_clock;

// libpq translates its own messages into the user's language; the errors are classified
// from them, so the calls of this thread read them in English. Other threads keep theirs.
class EnglishMessages {
public:
    // Only the message category becomes "C"; the rest is copied from the thread's present locale.
    // When newlocale fails, m_c stays null and the locale is left alone.
    EnglishMessages() {
        m_c = newlocale(LC_MESSAGES_MASK, "C", duplocale(uselocale(nullptr)));
        if (m_c) m_previous = uselocale(m_c);
    }
    // The previous locale goes back first, because a locale still in use by the thread must not be
    // freed.
    ~EnglishMessages() {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    EnglishMessages(const EnglishMessages&) = delete;
    EnglishMessages& operator=(const EnglishMessages&) = delete;

private:
    locale_t m_c = nullptr;
    locale_t m_previous = nullptr;
};

// Owns the option array of a parsed connection string, in either the key=value or the URI form.
// Options the string does not name have a null val, as PQconninfoParse fills in no defaults.
struct Options {
    PQconninfoOption* options;
    explicit Options(const std::string& connection) {
        char* error = nullptr;
        options = PQconninfoParse(connection.c_str(), &error);
        if (!options) {
            std::string message = error ? error : "out of memory";
            // The destructor does not run when the constructor throws, so the message is copied
            // and its buffer freed here.
            PQfreemem(error);
            throw Error(Problem::BadSettings,
                        "Строка подключения к серверу команды записана с ошибкой: " + message);
        }
    }
    ~Options() { PQconninfoFree(options); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
};

// libpq ends its messages with a line break, which would split the sentences they are put into.
// Null gives an empty string.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

// Takes ownership of the result, so the caller must not clear it.
Rows::Rows(pg_result* result) : m_result(result, PQclear) {}
int Rows::size() const { return m_result ? PQntuples(m_result.get()) : 0; }
bool Rows::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column); }
// An SQL NULL also comes back as an empty string; isNull tells the two apart.
std::string Rows::text(int row, int column) const {
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}
// Accepts the whole text or nothing: "12a" stops at the a and throws, as do an empty text, a NULL
// and a number beyond 64 bits. errno is cleared first because strtoll leaves it alone on success.
std::int64_t Rows::integer(int row, int column) const {
    const std::string value = text(row, column);
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || errno != 0 || *end != '\0') {
        throw Error(Problem::Server, "Сервер команды прислал вместо числа «" + value + "».");
    }
    return n;
}

// Sees only what the string itself says, not the environment or a password file. An empty password
// passes.
void checkConnectionString(const std::string& connection) {
    Options parsed(connection);
    for (PQconninfoOption* o = parsed.options; o->keyword; ++o) {
        const std::string key = o->keyword;
        if ((key == "password" || key == "sslpassword") && o->val && *o->val) {
            throw Error(Problem::PasswordInSettings,
                        "В строке подключения к серверу команды записан пароль" +
                            std::string(key == "sslpassword" ? " ключа TLS" : "") +
                            ". Уберите его оттуда и запишите пароль входа в файл ~/.pgpass (или "
                            "в файл, на который указывает PGPASSFILE): настройки программы не "
                            "место для паролей.");
        }
    }
}

// An option that is absent and one that is set to nothing both give an empty string.
std::string connectionOption(const std::string& connection, const std::string& key) {
    Options parsed(connection);
    for (PQconninfoOption* o = parsed.options; o->keyword; ++o) {
        if (key == o->keyword && o->val) return o->val;
    }
    return {};
}

// Rebuilds the string from the parsed options, so a URI comes back in key=value form: "host=db
// port=5432" with port 6000 becomes "host='db' port='6000'".
std::string withConnectionOption(const std::string& connection, const std::string& key,
                                 const std::string& value) {
    Options parsed(connection);
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            // Inside quotes libpq reads a backslash as an escape, so both characters get one: o'k
            // becomes 'o\'k'.
            if (c == '\\' || c == '\'') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string text;
    bool set = false;
    for (PQconninfoOption* o = parsed.options; o->keyword; ++o) {
        std::optional<std::string> v;
        if (key == o->keyword) {
            v = value;
            set = true;
        } else if (o->val) {
            v = o->val;
        }
        if (!v) continue;
        if (!text.empty()) text += ' ';
        text += std::string(o->keyword) + "=" + quoted(*v);
    }
    // Reached when libpq's option table does not list the key.
    if (!set) text += (text.empty() ? "" : " ") + key + "=" + quoted(value);
    return text;
}

Connection::Connection(std::string connection) : Connection(std::move(connection), Timeouts{}) {}

Connection::Connection(std::string connection, Timeouts timeouts)
    : m_connection(std::move(connection)), m_timeouts(timeouts) {
    // Checked before anything connects: a string with a password in it never yields a Connection.
    checkConnectionString(m_connection);
}

Connection::~Connection() { close(); }

// Reports libpq's last known state and sends nothing, so a lost server may go unnoticed until the
// next statement.
bool Connection::connected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

void Connection::close() {
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
}

// Returns with a working session or throws. After a failure, calls within the waiting time throw
// at once without touching the network. With a firstRetry of 1 s and a lastRetry of 5 s the waits
// are 1, 2, 4, 5 and 5 s; a success starts them over.
void Connection::open() {
    if (connected()) return;
    close();
    if (Clock::now() < m_nextAttempt) {
        throw Error(Problem::Unreachable, "Нет связи с сервером команды; следующая попытка скоро.");
    }
    try {
        connectNow();
        m_retry = std::chrono::milliseconds(0);
    } catch (const Error&) {
        // connectNow can fail after the login, while setting the timeouts; kept open, that session
        // would count as connected without them.
        close();
        m_retry = m_retry.count() == 0 ? m_timeouts.firstRetry
                                       : std::min(m_retry * 2, m_timeouts.lastRetry);
        m_nextAttempt = Clock::now() + m_retry;
        throw;
    }
}

void Connection::connectNow() {
    EnglishMessages english;
    Options parsed(m_connection);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    bool nameGiven = false;
    int connectSeconds = m_timeouts.connectSeconds;
    for (PQconninfoOption* o = parsed.options; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string key = o->keyword;
        // Every text the program sends and reads is UTF-8, whatever the string asks.
        if (key == "client_encoding") continue;
        // libpq ignores this option when a connection is made by polling, so the deadline below
        // applies it.
        if (key == "connect_timeout") {
            connectSeconds = std::atoi(o->val);
            continue;
        }
        nameGiven = nameGiven || key == "application_name";
        keys.push_back(o->keyword);
        values.push_back(o->val);
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    if (!nameGiven) {
        keys.push_back("application_name");
        values.push_back("quorlen");
    }
    // libpq reads the two arrays in step up to a null keyword. The values point into parsed, which
    // must live until the call returns.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!m_conn) throw Error(Problem::Unreachable, "Не хватило памяти для связи с сервером.");
    // Verbose errors carry the server's SQLSTATE, so that a refused login is told from an
    // unreachable server also when the server answers in another language.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        throw connectionFailure(trimmed(PQerrorMessage(m_conn)));
    }
    // Zero, a negative number or text that is no number waits up to an hour.
    const auto deadline =
        Clock::now() + std::chrono::seconds(connectSeconds > 0 ? connectSeconds : 3600);
    // libpq asks that the first wait be for writing, before PQconnectPoll is first called.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) {
            throw connectionFailure(trimmed(PQerrorMessage(m_conn)));
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            throw Error(Problem::Timeout, "Сервер команды не ответил вовремя (timeout expired).");
        }
        // The socket is asked for on each turn, since libpq may change it while connecting, for
        // example when it tries the next host.
        pollfd fd{PQsocket(m_conn),
                  static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) throw connectionFailure("poll failed");
        if (ready > 0) polling = PQconnectPoll(m_conn);
    }
    // Later failures get their SQLSTATE from the result itself, see execNow.
    PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
    // The server's notices ("already a member", "skipping") are for a person at psql; the
    // program's own output is no place for them.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    // No session of the program waits long on another's lock or keeps a transaction open:
    // what the program sends is one statement at a time, so these never cut its own work.
    execNow(
        "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $2, "
        "false), set_config('idle_in_transaction_session_timeout', $3, false)",
        {std::to_string(m_timeouts.statement.count()), std::to_string(m_timeouts.lock.count()),
         std::to_string(m_timeouts.idleInTransaction.count())});
}

std::string Connection::user() {
    open();
    return PQuser(m_conn);
}

// The null algorithm makes libpq ask the server which one it uses, hence the open session. The
// hashing happens on this side, and the server is not sent the plain password.
std::string Connection::encryptedPassword(const std::string& password, const std::string& login) {
    open();
    EnglishMessages english;
    char* encrypted = PQencryptPasswordConn(m_conn, password.c_str(), login.c_str(), nullptr);
    if (!encrypted) {
        throw Error(Problem::Server,
                    "Не удалось зашифровать пароль: " + trimmed(PQerrorMessage(m_conn)));
    }
    std::string text = encrypted;
    PQfreemem(encrypted);
    return text;
}

// A statement the server merely refused leaves the status OK, and the session is kept.
void Connection::dropBroken() {
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) close();
}

// A failed statement is not sent again. Once the session is closed the next exec runs in a new
// one, outside any transaction begun before, so a caller must not carry on with a Transaction
// after such an error.
Rows Connection::exec(const std::string& sql, const std::vector<Parameter>& parameters) {
    open();
    try {
        return execNow(sql, parameters);
    } catch (const Error& e) {
        if (e.transient()) close();
        dropBroken();
        throw;
    }
}

// Needs an open session, which exec and connectNow provide. A parameter without a value is sent as
// SQL NULL; the others go as text, with their types left to the server.
Rows Connection::execNow(const std::string& sql, const std::vector<Parameter>& parameters) {
    EnglishMessages english;
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const Parameter& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    if (!PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0)) {
        throw statementFailure({}, trimmed(PQerrorMessage(m_conn)));
    }
    // The server stops a statement at statement_timeout; the client's own deadline catches a
    // server that no longer answers at all (a cable pulled, a machine frozen).
    const auto deadline = Clock::now() + m_timeouts.statement + m_timeouts.grace;
    const int socket = PQsocket(m_conn);
    bool flushed = false;
    while (true) {
        if (!flushed) {
            // PQflush gives 0 when all is sent, 1 when some is left and a negative number on
            // failure.
            const int f = PQflush(m_conn);
            if (f < 0) throw statementFailure({}, trimmed(PQerrorMessage(m_conn)));
            flushed = f == 0;
        }
        if (flushed) {
            if (!PQconsumeInput(m_conn))
                throw statementFailure({}, trimmed(PQerrorMessage(m_conn)));
            // Not busy means that PQgetResult will not block.
            if (!PQisBusy(m_conn)) break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // The statement is still running in this session, which could take no other until it
            // ends.
            close();
            throw Error(Problem::Timeout, "Сервер команды не ответил вовремя.");
        }
        // POLLOUT is asked for only while output is left: a socket is nearly always writable, and
        // poll would return at once, over and over.
        pollfd fd{socket, static_cast<short>(POLLIN | (flushed ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        // A signal that interrupts poll is no failure; the loop goes round and checks the deadline
        // again.
        if (ready < 0 && errno != EINTR) throw statementFailure({}, "poll failed");
    }
    // The first failure is kept and thrown after the loop, because libpq takes no new statement
    // until PQgetResult has returned null.
    std::optional<Error> failure;
    Rows last(nullptr);
    while (PGresult* result = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            last = Rows(result);
        } else {
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
            if (!failure) {
                failure =
                    statementFailure(state ? state : "", trimmed(PQresultErrorMessage(result)),
                                     detail ? detail : "");
            }
            // state and detail point into the result, so it is cleared after they have been used.
            PQclear(result);
        }
    }
    // The connection can be lost without a result that says so; an empty answer would then look
    // like success.
    if (PQstatus(m_conn) != CONNECTION_OK && !failure) {
        failure = statementFailure({}, trimmed(PQerrorMessage(m_conn)));
    }
    if (failure) throw *failure;
    return last;
}

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    m_connection.exec("BEGIN");
}

// Without a live session nothing is sent: exec would connect anew and roll back in a session that
// has no transaction. Errors stop here, since one leaving a destructor ends the program.
Transaction::~Transaction() {
    if (m_done) return;
    try {
        if (m_connection.connected()) m_connection.exec("ROLLBACK");
    } catch (const Error&) {
        // A connection that broke has rolled the transaction back on the server already.
        m_connection.close();
    }
}

void Transaction::commit() {
    m_connection.exec("COMMIT");
    // Set only once COMMIT has succeeded; if it throws, the destructor still tries to roll back.
    m_done = true;
}

// Makes PostgreSQL's text form of an array: a, no value and b"c give {"a",NULL,"b\"c"}. Quoting
// each value keeps commas, braces, empty texts and the word NULL as plain text. Single quotes are
// left alone, so pass the result as a parameter, not inside the SQL.
std::string arrayLiteral(const std::vector<Parameter>& values) {
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ',';
        if (!values[i]) {
            text += "NULL";
            continue;
        }
        text += '"';
        for (char c : *values[i]) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    text += '}';
    return text;
}

}  // namespace team
