#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "phonelist/Generator.h"
#include "phonelist/PhoneDocument.h"

namespace team {

/// A number's result as a list holds it.
struct ResultRow {
    std::string number;                ///< the written form, "44-25-34"
    std::optional<std::int32_t> code;  ///< none when nobody has worked on it yet
    std::string note;
    bool operator==(const ResultRow&) const = default;
};

/// Blacklist lines the server holds beyond a point.
struct BlacklistUpdate {
    std::vector<std::string> lines;
    std::int64_t lastId = 0;  ///< ask for the lines after this one next time
};

/// How many numbers of the survey carry a code, over every list uploaded.
struct CodeTotal {
    std::optional<std::int32_t> code;
    std::int64_t count = 0;
};

/// The survey's results added up over the whole team.
struct TeamSummary {
    std::vector<CodeTotal> codes;  ///< ascending by code, the numbers without a code last
    std::int64_t numbers = 0;
    std::int64_t lists = 0;
    std::int64_t interviewers = 0;
};

/// What became of a list's reservation.
enum class ReserveStatus {
    Reserved,  ///< every number is in the survey's register under this interviewer
    Offline,   ///< drawn without the server: others may hold the same numbers
};

/// The synchronous work with the team's server over one connection, for one thread at a
/// time. Every call throws Error; the tables are created or upgraded on the first.
class TeamServer {
public:
    explicit TeamServer(std::string connection, Connection::Timeouts timeouts = {});

    /// Connects and checks the tables now; throws Error.
    void open();
    Connection& connection() { return m_connection; }

    /// The lines added after the line with this id, in the order they were committed.
    BlacklistUpdate blacklistSince(std::int64_t id);
    /// Adds the lines the server lacks; a line it holds already is left as it is.
    void addBlacklistLines(const std::vector<std::string>& lines);

    /// The numbers of the exchange the survey's register holds, as index first*100+second.
    std::bitset<phonelist::kNumbersPerExchange> issuedNumbers(const std::string& survey,
                                                              std::int32_t station);

    /// Fills the document with count numbers of its exchange that the blacklist text does
    /// not contain and nobody holds in the survey's register, and enters them there under
    /// this interviewer, all in one transaction: a number someone else took meanwhile is
    /// drawn again, and a failure leaves neither the register nor the document changed.
    phonelist::GenerateResult makeReservedList(phonelist::PhoneDocument& document,
                                               std::int32_t count, std::string_view blacklistText,
                                               const std::string& survey,
                                               const std::string& interviewer,
                                               const std::string& listId,
                                               phonelist::GenerateEnvironment environment = {});

    /// Enters numbers drawn without the server into the register, marked offline; returns
    /// those that someone else held already. Entering them again changes nothing.
    std::vector<std::string> registerOffline(const std::string& survey, std::int32_t station,
                                             const std::string& interviewer,
                                             const std::string& listId,
                                             const std::vector<std::string>& numbers);

    /// Replaces this login's earlier upload of the list by these rows, in one transaction.
    void uploadResults(const std::string& survey, const std::string& interviewer,
                       const std::string& listName, const std::vector<ResultRow>& rows);

    /// The survey's results over every login's uploads.
    TeamSummary summary(const std::string& survey);

private:
    /// Until the transaction ends, nobody else enters numbers of the exchange for the survey.
    void lockExchange(const std::string& survey, std::int32_t station);

    Connection m_connection;
    bool m_checked = false;
};

/// The index first*100+second of a written number of the exchange, or -1 when it is not one.
int numberIndex(std::int32_t station, std::string_view written);

/// The written numbers of a document's table, in row and slot order.
std::vector<std::string> numbersOf(const phonelist::PhoneDocument& document);

}  // namespace team
