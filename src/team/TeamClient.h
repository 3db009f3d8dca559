#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "Error.h"
#include "Journal.h"
#include "TeamServer.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/RandomSource.h"

namespace team {

/// The [Team] section of the settings: Server (a libpq connection string or URI, without a
/// password), Survey and Interviewer. Team work is off while Server or Survey is empty.
struct TeamSettings {
    std::string server;
    std::string survey;
    std::string interviewer;
    bool used() const { return !server.empty() && !survey.empty(); }
};

enum class LinkState {
    NotUsed,    ///< no team settings: the program works on its files alone
    Connected,  ///< the last call reached the server
    Offline,    ///< the server could not be reached; work waits in the journal
    Refused,    ///< the settings, the server's tables or the journal need a person's attention
};

/// What the status bar shows.
struct TeamStatus {
    LinkState state = LinkState::NotUsed;
    std::string survey;
    std::time_t offlineSince = 0;  ///< when the connection was lost (Offline)
    std::size_t pending = 0;       ///< journal entries not yet on the server
    std::string message;           ///< why, for Offline and Refused
    /// What the user should hear of although the work went on: a damaged journal set
    /// aside, numbers of lists drawn without the server that others held by the time they
    /// reached it. Kept until replaced.
    std::string notice;
    /// "Командная работа: выключена", "Команда: опрос SURVEY", "Команда: нет связи с HH:MM
    /// (в очереди: N)", or the message.
    std::string text() const;
};

/// A list made by makeReservedList.
struct ReservedList {
    std::unique_ptr<phonelist::PhoneDocument> document;
    phonelist::GenerateResult result;
    ReserveStatus status = ReserveStatus::Reserved;
    /// The list's id in the register.
    std::string listId;
    /// Empty when reserved; otherwise for the user, to be shown before the list opens.
    std::string message;
};

/// The team's work off the window thread: every call is queued to one worker thread of its
/// own and answers through a future, whose get() rethrows an Error. Work that needs the
/// server is kept in the journal first, sent in order when the server can be reached, and
/// taken out once committed. Futures must not be waited on by the window thread. The status
/// handler runs on the worker thread or on the thread that called the client (a Qt window
/// posts it to itself by a queued signal); it must not destroy the client.
class TeamClient {
public:
    struct Options {
        Connection::Timeouts timeouts;
        /// How often the worker tries to send the journal while the server is away.
        std::chrono::milliseconds retry{5000};
    };

    /// Opens the journal at once (a damaged one is set aside beside it and reported in the
    /// status); connects only when there is work.
    TeamClient(TeamSettings settings, std::string journalPath = defaultJournalPath());
    TeamClient(TeamSettings settings, std::string journalPath, Options options);
    /// Returns at once, never waiting for the worker: queued calls fail with a broken promise,
    /// a call in progress runs out on the worker to its own time limits and its outcome goes
    /// nowhere. The status handler is not called again, and the journal is not touched
    /// again, so a client made afresh on it at once takes up the work it holds.
    ~TeamClient();
    TeamClient(const TeamClient&) = delete;
    TeamClient& operator=(const TeamClient&) = delete;

    TeamStatus status() const;
    void setStatusHandler(std::function<void(const TeamStatus&)> handler);

    /// Blacklist lines the server gained since the last confirmed update; join them to the
    /// blacklist the generation searches (a line it holds already need not be added again).
    std::future<BlacklistUpdate> fetchNewBlacklistLines();
    /// Marks the lines up to update.lastId as kept here, once the blacklist file holding them
    /// is saved: until then a crash loses nothing, as the next fetch brings them again.
    std::future<void> confirmBlacklistLines(std::int64_t lastId);
    /// Journals the lines before it returns, then sends each exactly once, now or when the
    /// server is back. A failure to journal them is the future's error.
    std::future<void> sendBlacklistLines(std::vector<std::string> lines);

    /// Fills the document (its exchange set, no observer, not touched by the caller until
    /// the future is ready) with count numbers reserved for this interviewer in the
    /// survey's register. Without the server the list is drawn all the same and its
    /// numbers are entered, marked offline, when the connection returns; the status then
    /// says the list is not reserved. The draw runs on the worker thread with the client's
    /// own random source unless environment.random names one, which that thread then uses.
    std::future<ReservedList> makeReservedList(std::unique_ptr<phonelist::PhoneDocument> document,
                                               std::int32_t count, std::string blacklistText,
                                               phonelist::GenerateEnvironment environment = {});

    /// Replaces this interviewer's earlier upload of the list, now or later. The upload is in
    /// the journal when this returns; a failure to journal it is the future's error.
    std::future<void> uploadResults(std::string listName, std::vector<ResultRow> rows);
    /// The survey's results over the whole team.
    std::future<TeamSummary> teamSummary();
    /// Sends what the journal holds; fails with the error that stopped it.
    std::future<void> sync();

    /// Worker threads that have not ended yet, of clients alive or gone: one that has gone
    /// ends once the call it was making has run out.
    static int runningWorkers();

private:
    /// What the worker uses, owned by the client and its worker together, so that the worker
    /// can outlive the client.
    struct State;

    /// Runs work on the worker thread and answers through the future; fails at once when
    /// team work is not set up (or, with needsServer, has no server).
    template <typename T, typename Work>
    std::future<T> queue(bool needsServer, Work work);
    /// Journals the entries on the caller's thread, then has the worker send the journal.
    std::future<void> journalAndSend(std::vector<JournalEntry> entries);

    std::shared_ptr<State> m_state;
};

/// The result rows of a list's table, in row and slot order; slots without a number are
/// left out.
std::vector<ResultRow> resultRowsOf(const phonelist::PhoneTable& table);

}  // namespace team
