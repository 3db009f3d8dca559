#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace team {

/// A statement's parameter: text, or SQL NULL.
using Parameter = std::optional<std::string>;

/// The rows a statement returned, as text.
class Rows {
public:
    explicit Rows(pg_result* result);
    int size() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

/// The connection string as libpq would use it, once checked: a string that holds a password
/// (of the login, or of the TLS key) is refused, as the settings file is no place for one.
/// Throws Error.
void checkConnectionString(const std::string& connection);

/// The value a connection string gives the option ("dbname", "user"), empty when none.
/// Throws Error when the string cannot be read.
std::string connectionOption(const std::string& connection, const std::string& key);

/// The connection string, written as keyword=value pairs, with the option set to value.
/// Throws Error when the string cannot be read.
std::string withConnectionOption(const std::string& connection, const std::string& key,
                                 const std::string& value);

/// One connection to the team's server, made on first use and made again on the use after
/// it broke, waiting longer after each failed attempt. Every statement is parameterised and
/// bounded in time on both sides; the session speaks UTF-8 and bounds its waits for locks
/// and its open transactions. Not for several threads at once.
class Connection {
public:
    struct Timeouts {
        int connectSeconds = 3;
        std::chrono::milliseconds statement{5000};
        /// How long the client waits beyond the server's own limit before it gives up.
        std::chrono::milliseconds grace{2000};
        /// The longest a statement waits for a lock another session holds.
        std::chrono::milliseconds lock{2000};
        /// A transaction left open longer than this is ended by the server.
        std::chrono::milliseconds idleInTransaction{10000};
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds lastRetry{30000};
    };

    /// Checks the string at once (throws Error); connects only when first used.
    explicit Connection(std::string connection);
    Connection(std::string connection, Timeouts timeouts);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs one statement; throws Error. A connection found lost is dropped, so that the
    /// next call connects again (unless that is too soon after the last failed attempt,
    /// which throws Problem::Unreachable at once).
    Rows exec(const std::string& sql, const std::vector<Parameter>& parameters = {});

    /// Connects now unless connected; throws Error.
    void open();
    bool connected() const;
    /// Drops the connection; the next use connects again at once.
    void close();
    /// The login the server knows this connection by.
    std::string user();
    /// The password as the server keeps it (SCRAM, or whatever password_encryption asks),
    /// made here, so that the password itself never travels nor reaches a log; throws Error.
    std::string encryptedPassword(const std::string& password, const std::string& login);

private:
    void connectNow();
    Rows execNow(const std::string& sql, const std::vector<Parameter>& parameters);
    void dropBroken();

    std::string m_connection;
    Timeouts m_timeouts;
    pg_conn* m_conn = nullptr;
    std::chrono::steady_clock::time_point m_nextAttempt{};
    std::chrono::milliseconds m_retry{0};
};

/// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

/// Writes values as a PostgreSQL array literal, to be passed as one parameter: the values
/// stay data, however they read.
std::string arrayLiteral(const std::vector<Parameter>& values);

}  // namespace team
