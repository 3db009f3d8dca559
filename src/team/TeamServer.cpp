#include "TeamServer.h"

#include <algorithm>
#include <set>

#include "Error.h"
#include "Schema.h"
#include "phonelist/NumberSlots.h"
#include "phonelist/PhoneNumber.h"

namespace team {

namespace {

// Every insert into the blacklist takes it, so that the ids are given out in the order the
// lines are committed and a reader that saw id N has seen every line below N.
constexpr const char* kBlacklistLock = "7212504400417387";

std::vector<Parameter> parameters(const std::vector<std::string>& values) {
    return {values.begin(), values.end()};
}

bool retryable(const Error& e) { return e.problem() == Problem::Conflict; }

}  // namespace

int numberIndex(std::int32_t station, std::string_view written) {
    const std::string prefix = std::to_string(station) + "-";
    if (written.size() != prefix.size() + 5 || !written.starts_with(prefix)) return -1;
    const std::string_view t = written.substr(prefix.size());
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(t[0]) || !digit(t[1]) || t[2] != '-' || !digit(t[3]) || !digit(t[4])) return -1;
    return ((t[0] - '0') * 10 + (t[1] - '0')) * 100 + (t[3] - '0') * 10 + (t[4] - '0');
}

std::vector<std::string> numbersOf(const phonelist::PhoneDocument& document) {
    std::vector<std::string> numbers;
    phonelist::forEachNumber(document.table(), [&](const phonelist::NumberSlot& slot) {
        numbers.emplace_back(slot.number);
    });
    return numbers;
}

TeamServer::TeamServer(std::string connection, Connection::Timeouts timeouts)
    : m_connection(std::move(connection), timeouts) {}

void TeamServer::open() {
    const bool wasConnected = m_connection.connected();
    m_connection.open();
    // A new connection may meet tables that another program upgraded meanwhile.
    if (!wasConnected || !m_checked) {
        ensureSchema(m_connection);
        m_checked = true;
    }
}

void TeamServer::lockExchange(const std::string& survey, std::int32_t station) {
    m_connection.exec("SELECT pg_advisory_xact_lock(hashtext($1), $2::int)",
                      {survey, std::to_string(station)});
}

BlacklistUpdate TeamServer::blacklistSince(std::int64_t id) {
    open();
    const Rows rows = m_connection.exec(
        "SELECT id, line FROM blacklist WHERE id > $1::bigint ORDER BY id", {std::to_string(id)});
    BlacklistUpdate update{{}, id};
    update.lines.reserve(static_cast<std::size_t>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        update.lastId = std::max(update.lastId, rows.integer(r, 0));
        update.lines.push_back(rows.text(r, 1));
    }
    return update;
}

void TeamServer::addBlacklistLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    open();
    Transaction transaction(m_connection);
    m_connection.exec("SELECT pg_advisory_xact_lock($1::bigint)", {kBlacklistLock});
    m_connection.exec(
        "INSERT INTO blacklist (line) SELECT DISTINCT l FROM unnest($1::text[]) AS l "
        "ON CONFLICT DO NOTHING",
        {arrayLiteral(parameters(lines))});
    transaction.commit();
}

std::bitset<phonelist::kNumbersPerExchange> TeamServer::issuedNumbers(const std::string& survey,
                                                                      std::int32_t station) {
    open();
    const Rows rows =
        m_connection.exec("SELECT number FROM issued WHERE survey = $1 AND station = $2::int",
                          {survey, std::to_string(station)});
    std::bitset<phonelist::kNumbersPerExchange> issued;
    for (int r = 0; r < rows.size(); ++r) {
        const int index = numberIndex(station, rows.text(r, 0));
        if (index >= 0) issued.set(static_cast<std::size_t>(index));
    }
    return issued;
}

phonelist::GenerateResult TeamServer::makeReservedList(
    phonelist::PhoneDocument& document, std::int32_t count, std::string_view blacklistText,
    const std::string& survey, const std::string& interviewer, const std::string& listId,
    phonelist::GenerateEnvironment environment) {
    const std::int32_t station = document.station();
    const std::string stationText = std::to_string(station);
    // The numbers are drawn from what the register held a moment ago, without a lock. The
    // server enters a list only whole, under the exchange's lock and in one statement: when
    // someone took one of its numbers meanwhile it enters none and names those, which are
    // drawn again. So nothing waits on another's uncommitted entry (two such waits crossing
    // would be a deadlock), a list costs two round trips, and none is ever half entered.
    for (int attempt = 1;; ++attempt) {
        try {
            const std::bitset<phonelist::kNumbersPerExchange> issued =
                issuedNumbers(survey, station);
            environment.reserved = &issued;
            std::set<int> pending;
            auto enter = [&]() {
                std::vector<Parameter> written;
                written.reserve(pending.size());
                for (int n : pending) {
                    written.push_back(phonelist::writtenForm(station, n / 100, n % 100));
                }
                const Rows taken = m_connection.exec(
                    "SELECT quorlen_reserve($1, $2::int, $3, $4, $5::text[])",
                    {survey, stationText, interviewer, listId, arrayLiteral(written)});
                std::vector<int> refused;
                for (int r = 0; r < taken.size(); ++r) {
                    const int index = numberIndex(station, taken.text(r, 0));
                    if (index < 0) {
                        throw Error(Problem::Server, "Сервер команды назвал занятым номер «" +
                                                         taken.text(r, 0) + "» чужой станции.");
                    }
                    refused.push_back(index);
                    pending.erase(index);
                }
                return refused;
            };
            environment.claim = [&](const std::vector<int>& drawn) {
                pending.insert(drawn.begin(), drawn.end());
                return enter();
            };
            const phonelist::GenerateResult result =
                document.generate(count, blacklistText, environment);
            return result;
        } catch (const Error& e) {
            if (!retryable(e) || attempt == 5) throw;
        }
    }
}

std::vector<std::string> TeamServer::registerOffline(const std::string& survey,
                                                     std::int32_t station,
                                                     const std::string& interviewer,
                                                     const std::string& listId,
                                                     const std::vector<std::string>& numbers) {
    open();
    Transaction transaction(m_connection);
    lockExchange(survey, station);
    // A number this list entered on an earlier attempt, whose answer was lost, counts as its
    // own, not as someone else's.
    const Rows rows = m_connection.exec(
        "WITH wanted AS (SELECT DISTINCT n FROM unnest($5::text[]) AS n), "
        "added AS (INSERT INTO issued (survey, station, number, interviewer, list_id, offline) "
        "SELECT $1, $2::int, n, $3, $4, true FROM wanted ON CONFLICT DO NOTHING "
        "RETURNING number) "
        "SELECT w.n FROM wanted w JOIN issued i ON i.survey = $1 AND i.number = w.n "
        "WHERE i.list_id <> $4 AND w.n NOT IN (SELECT number FROM added) ORDER BY w.n",
        {survey, std::to_string(station), interviewer, listId, arrayLiteral(parameters(numbers))});
    std::vector<std::string> held;
    for (int r = 0; r < rows.size(); ++r) held.push_back(rows.text(r, 0));
    transaction.commit();
    return held;
}

void TeamServer::uploadResults(const std::string& survey, const std::string& interviewer,
                               const std::string& listName, const std::vector<ResultRow>& rows) {
    open();
    std::vector<Parameter> numbers, codes, notes;
    for (const ResultRow& row : rows) {
        numbers.push_back(row.number);
        codes.push_back(row.code ? Parameter(std::to_string(*row.code)) : std::nullopt);
        notes.push_back(row.note);
    }
    m_connection.exec(
        "SELECT quorlen_replace_results($1, $2, $3, $4::text[], $5::int[], $6::text[])",
        {survey, interviewer, listName, arrayLiteral(numbers), arrayLiteral(codes),
         arrayLiteral(notes)});
}

TeamSummary TeamServer::summary(const std::string& survey) {
    open();
    TeamSummary summary;
    const Rows codes = m_connection.exec(
        "SELECT code, count(*) FROM results WHERE survey = $1 GROUP BY code "
        "ORDER BY code NULLS LAST",
        {survey});
    for (int r = 0; r < codes.size(); ++r) {
        CodeTotal total;
        if (!codes.isNull(r, 0)) total.code = static_cast<std::int32_t>(codes.integer(r, 0));
        total.count = codes.integer(r, 1);
        summary.numbers += total.count;
        summary.codes.push_back(total);
    }
    const Rows lists = m_connection.exec(
        "SELECT count(DISTINCT (login, list_name)), count(DISTINCT login) FROM results "
        "WHERE survey = $1",
        {survey});
    summary.lists = lists.integer(0, 0);
    summary.interviewers = lists.integer(0, 1);
    return summary;
}

}  // namespace team
