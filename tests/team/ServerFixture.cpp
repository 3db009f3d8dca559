/*
 * Gives the team's tests a PostgreSQL cluster, ready-made uploads and a server that never answers.
 * ServerTest::SetUp asks Cluster whether a server answers and then makes a database of the test's
 * own. That database gets the schema first and then the logins, and tests reach it through the
 * connection strings of Cluster::as. Logins belong to the whole cluster while tables belong to one
 * database, so tests share the former and not the latter. SilentServer needs no cluster: it
 * listens on the loopback and keeps the accepted sockets open until it is closed.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "team/Error.h"
#include "team/Schema.h"
#include "team/Setup.h"

namespace teamtest {

namespace {

std::string password() {
    const char* p = std::getenv("PGPASSWORD");
    return p ? p : "";
}

}  // namespace

std::string listIdOf(const std::string& name) {
    // Two FNV-1a hashes of 64 bits, seeded apart.
    std::string hex;
    for (std::uint64_t seed : {14695981039346656037ull, 1099511628211ull}) {
        std::uint64_t hash = seed;
        for (const char c : name) {
            // Without the cast, a byte of a Cyrillic name could be negative where char is signed,
            // and its sign would spread over the upper bits of the hash.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        hex += digits;
    }
    return hex;
}

team::ListUpload uploadOf(const std::string& name, std::vector<team::ResultRow> rows,
                          std::string listId) {
    team::ListUpload upload;
    upload.listId = listId.empty() ? listIdOf(name) : std::move(listId);
    upload.name = name;
    std::int64_t latest = kMorning;
    bool placed = false;
    // One row away from row 0, slot 1 means the caller placed the rows, and then none is moved.
    // Otherwise they are spread: k = 7 goes to row 1, slot 3.
    for (const team::ResultRow& row : rows) placed = placed || row.row != 0 || row.slot != 1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        team::ResultRow& row = rows[k];
        if (!placed) {
            row.row = static_cast<std::int32_t>(k / 5);
            row.slot = static_cast<std::int32_t>(k % 5 + 1);
        }
        if (row.code && !row.attempt) {
            row.attempt =
                phonelist::Attempt{kMorning + static_cast<std::int64_t>(k) * 60'000, 180, "Тест"};
        }
        if (row.attempt) latest = std::max(latest, row.attempt->utcMilliseconds);
    }
    upload.savedAt = latest;
    upload.rows = std::move(rows);
    return upload;
}

bool Cluster::reachable(std::string* why) {
    // Without this check libpq would fall back on its default server, and the tests would make
    // databases and roles in whatever runs there.
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT")) {
        *why = "no PGHOST/PGPORT: run under pg_virtualenv (ctest does)";
        return false;
    }
    try {
        admin().exec("SELECT 1");
        return true;
    } catch (const team::Error& e) {
        *why = std::string("no server: ") + e.what();
        return false;
    }
}

team::Connection Cluster::admin(const std::string& database) {
    return team::Connection("dbname=" + database, team::administratorTimeouts());
}

std::string Cluster::as(const std::string& login, const std::string& database) {
    return "user=" + login + " dbname=" + database;
}

std::string Cluster::emptyDatabase() {
    static std::mt19937_64 random{std::random_device{}()};
    const std::string name = "quorlen_test_" + std::to_string(random() % 1000000000);
    team::Connection admin = Cluster::admin();
    // CREATE DATABASE takes no parameters, so the server first builds the statement with the name
    // quoted by %I, and the outer exec runs the text.
    admin.exec(admin.exec("SELECT format('CREATE DATABASE %I', $1::text)", {name}).text(0, 0));
    return name;
}

std::string Cluster::freshDatabase() {
    const std::string name = emptyDatabase();
    team::Connection admin = Cluster::admin(name);
    team::setUpSchema(admin);
    addLogins(name);
    return name;
}

void Cluster::addLogins(const std::string& database) {
    team::Connection admin = Cluster::admin(database);
    // Every login shares the cluster's password, which libpq takes from PGPASSWORD; carol's
    // is another, so her logins fail.
    for (const char* login : {"alice", "bob", "carol"}) {
        team::addLogin(admin, login, team::Group::Interviewer,
                       std::string(login) == "carol" ? "not-the-password" : password());
    }
    team::addLogin(admin, "boss", team::Group::Supervisor, password());
}

void Cluster::addSurvey(const std::string& database, const std::string& survey) {
    team::Connection boss(as("boss", database));
    team::addSurvey(boss, survey);
}

std::string Cluster::clusterName() {
    try {
        const team::Rows rows = admin().exec("SHOW cluster_name");
        return rows.text(0, 0);
    } catch (const team::Error&) {
        return {};
    }
}

bool Cluster::control(const std::string& action) {
    // Asked once and kept, since a stopped server cannot tell its name when it is to be started.
    // The first call must therefore come while the server runs: an empty answer is kept as well.
    static const std::string name = clusterName();
    if (name.empty()) return false;
    const std::string command = "pg_ctlcluster " + name + " " + action +
                                (action == "stop" ? " -m fast" : "") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

void ServerTest::SetUp() {
    std::string why;
    // GTEST_SKIP returns from this function alone, so a derived SetUp must look at IsSkipped()
    // before it uses m_database.
    if (!Cluster::reachable(&why)) GTEST_SKIP() << why;
    m_database = Cluster::freshDatabase();
}

SilentServer::SilentServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run for an object whose constructor threw, so the socket is
        // closed here.
        close();
        throw std::runtime_error("no port to listen on");
    }
    m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() { close(); }

void SilentServer::close() {
    for (int client : m_clients) ::close(client);
    m_clients.clear();
    if (m_listener >= 0) ::close(m_listener);
    // With the listener at -1 and the clients cleared, the destructor can call close() again after
    // a test did.
    m_listener = -1;
}

std::string SilentServer::connection(int connectSeconds) const {
    return "host=127.0.0.1 port=" + std::to_string(m_port) +
           " dbname=quorlen sslmode=disable connect_timeout=" + std::to_string(connectSeconds);
}

bool SilentServer::waitForClient(std::chrono::milliseconds timeout) {
    pollfd ready{m_listener, POLLIN, 0};
    // A timeout gives 0 and an error -1; both count as no client. After close() poll ignores the
    // negative descriptor and waits out the timeout.
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return false;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return false;
    m_clients.push_back(client);
    return true;
}

// True when no client was taken, so it proves something only after waitForClient succeeded.
bool SilentServer::clientsStillConnected() {
    for (int client : m_clients) {
        // What the client sent is read and dropped; an end of the stream means it gave up.
        char buffer[512];
        for (;;) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            // Reads on until the socket is drained, because the end of the stream shows only
            // behind the data sent before it.
            if (got > 0) continue;
            if (got == 0) return false;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            return false;
        }
    }
    return true;
}

}  // namespace teamtest
