#pragma once

#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Error.h"
#include "Journal.h"
#include "TeamServer.h"
#include "phonelist/PhoneDocument.h"
#include "phonelist/RandomSource.h"

namespace team {

/// The [Team] section of the settings: Server (a libpq connection string or URI, without a
/// password), Survey and Interviewer (the name the team's figures show; the database user
/// when empty). Team work is off while Server or Survey is empty.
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
    Refused,    ///< the settings, the server's set-up or the journal need a person's attention
};

/// What the status bar shows.
struct TeamStatus {
    LinkState state = LinkState::NotUsed;
    std::string survey;
    /// Whether a supervisor closed the survey (Connected): no new numbers are given out.
    bool surveyClosed = false;
    std::time_t offlineSince = 0;  ///< when the connection was lost (Offline)
    std::size_t pending = 0;       ///< journal entries not yet on the server
    /// Why, for Offline and Refused: the problem and the whole message.
    Problem problem = Problem::Unreachable;
    std::string message;
    /// How many notices wait to be seen (TeamClient::noticesToShow), and the text of the
    /// oldest of them.
    std::size_t notices = 0;
    std::string notice;
    /// "Команда: не используется", "Команда: опрос SURVEY", "Команда: нет связи с HH:MM
    /// (в очереди: N)", a short text for a refused login, a database not set up or a survey
    /// not on the server, or else the message.
    std::string text() const;
};

/// A list made by makeReservedList.
struct ReservedList {
    std::unique_ptr<phonelist::PhoneDocument> document;
    phonelist::GenerateResult result;
    ReserveStatus status = ReserveStatus::Reserved;
    /// The list's id in the register; the notices about the list name it.
    std::string listId;
    /// Empty when reserved; otherwise for the user, to be shown before the list opens.
    std::string message;
};

/// Lets the window give up a list it asked for: see TeamClient::cancelList. Copies share
/// one state.
class Cancellation {
public:
    Cancellation();
    bool cancelled() const;

private:
    friend class TeamClient;
    struct State;
    std::shared_ptr<State> m_state;
};

/// The team's work off the window thread: every call is queued to one worker thread of its
/// own and answers through a future, whose get() rethrows an Error. Work that needs the
/// server is kept in the journal first, on the caller's thread, before the call returns;
/// the worker sends it in order when the server can be reached and takes it out once
/// committed. An entry the server refuses for good is set aside, with the reason, in the
/// journal's refused file and reported in a notice; it never holds up the entries behind it.
/// Only a server that cannot be reached, or a set-up that needs a person, keeps entries
/// waiting. Futures must not be waited on by the window thread; the status handler runs on
/// the worker thread (a Qt window posts it to itself with a queued call).
class TeamClient {
public:
    struct Options {
        Connection::Timeouts timeouts;
        /// How often the worker tries to send the journal while entries wait.
        std::chrono::milliseconds retry{5000};
    };

    /// Opens the journal at once (a damaged one is set aside beside it and reported in a
    /// notice); connects only when there is work.
    TeamClient(TeamSettings settings, std::string journalPath = defaultJournalPath());
    TeamClient(TeamSettings settings, std::string journalPath, Options options);
    /// Finishes the call in progress; queued calls fail with a broken promise, their
    /// journal entries stay for the next run.
    ~TeamClient();
    TeamClient(const TeamClient&) = delete;
    TeamClient& operator=(const TeamClient&) = delete;

    TeamStatus status() const;
    void setStatusHandler(std::function<void(const TeamStatus&)> handler);

    /// The notices the user has not seen yet, oldest first: the numbers of a list drawn
    /// without the server that others held (to be marked in that list), entries the server
    /// refused, a damaged journal. They stay, across restarts, until acknowledged.
    std::vector<TeamNotice> noticesToShow() const;
    /// The user has seen the notice: it goes. On the caller's thread; throws Error when the
    /// journal cannot be written.
    void acknowledge(std::uint64_t noticeId);

    /// Blacklist lines the server gained since the position the caller last joined (see
    /// blacklistLinesJoined), at first since the one confirmed by an earlier run. A line
    /// the blacklist holds already need not be added again.
    std::future<BlacklistUpdate> fetchNewBlacklistLines();
    /// The caller has joined the lines of an update to the blacklist it keeps: later
    /// fetches ask from update.next.
    void blacklistLinesJoined(const BlacklistPosition& next);
    /// The blacklist file holding the joined lines is saved: the next run asks from there.
    /// Until then a crash loses nothing, as the next run fetches them again. On the caller's
    /// thread; throws Error when the journal cannot be written.
    void confirmBlacklistLines();
    /// Journals the lines that may be shared (isShareableBlacklistLine; the others stay in
    /// this machine's blacklist alone) on the caller's thread, then sends each exactly once,
    /// now or when the server is back. Throws Error when the journal cannot be written.
    std::future<void> sendBlacklistLines(std::vector<std::string> lines);

    /// Fills the document (its exchange set, no observer, not touched by the caller until
    /// the future is ready) with count numbers reserved for this login in the survey's
    /// register. Without the server the list is drawn all the same and its numbers are
    /// entered, marked offline, when the connection returns; numbers others held by then
    /// come in a notice. The draw runs on the worker thread with the client's own random
    /// source unless environment.random names one, which that thread then uses. A survey no
    /// supervisor added fails with Problem::UnknownSurvey.
    std::future<ReservedList> makeReservedList(std::unique_ptr<phonelist::PhoneDocument> document,
                                               std::int32_t count, std::string blacklistText,
                                               phonelist::GenerateEnvironment environment = {},
                                               Cancellation cancellation = {});
    /// Gives the list up: one not made yet is never made (its future fails with
    /// Problem::Cancelled), one made is released on the server, now or when it is back, and
    /// one drawn without the server never reaches it.
    void cancelList(const Cancellation& cancellation);

    /// Journals the upload on the caller's thread, synced to disk before the call returns
    /// (throws Error when the journal cannot be written), then sends it in the background;
    /// it replaces this login's earlier upload of the list. The future is ready once the
    /// server took it, or it waits in the journal, or it was set aside with a notice.
    std::future<void> uploadResults(std::string listName, std::vector<ResultRow> rows);
    /// The survey's results over the whole team.
    std::future<TeamSummary> teamSummary();
    /// Sends what the journal holds; fails with the error that keeps entries waiting.
    std::future<void> sync();

private:
    /// Runs work on the worker thread and answers through the future; fails at once when
    /// team work is not set up (or, with needsServer, has no server).
    template <typename T, typename Work>
    std::future<T> queue(bool needsServer, Work work);
    /// The error that stops work before it starts, if any.
    std::optional<Error> unusable(bool needsServer) const;
    /// What ask returns after the journal went out first; a failure marks the link.
    template <typename Ask>
    auto askServer(Ask ask);
    /// Sends the journal before other work with the server; throws only what keeps the
    /// server away.
    void sendFirst();
    /// Journals the entries on the caller's thread; throws Error.
    void journal(std::vector<JournalEntry> entries);
    void run();
    void post(std::function<void()> task);
    /// Connects, and learns whether the survey exists; throws Error.
    void connect();
    /// Sends the journal's entries in order, setting aside those refused for good; throws
    /// the error that keeps the rest waiting.
    void flushJournal();
    /// Sends one entry (or a run of blacklist lines starting with it) and takes it out.
    void sendEntry(const JournalEntry& entry);
    void notify(TeamNotice notice);
    void releaseMade(const std::shared_ptr<Cancellation::State>& state);
    void markConnected();
    void markFailed(const Error& e);
    void publish();
    std::string newListId();

    TeamSettings m_settings;
    Options m_options;
    std::unique_ptr<TeamServer> m_server;
    std::optional<Error> m_refusal;  // why there is no server, when the settings name one
    phonelist::RandomSource m_random;
    SurveyState m_surveyState = SurveyState::Open;
    bool m_surveyChecked = false;
    /// Upload refusals already told, per list name, so that saving a list again does not
    /// tell them again.
    std::map<std::string, std::vector<std::string>> m_toldNotCounted;

    /// Guards the journal, which the window thread writes too; never held across a call of
    /// the server.
    mutable std::mutex m_journalMutex;
    std::unique_ptr<Journal> m_journal;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_retryDue = false;  // entries wait for the server, to be tried again
    BlacklistPosition m_joined;
    TeamStatus m_status;
    std::function<void(const TeamStatus&)> m_handler;
    std::thread m_worker;
};

/// The result rows of a list's table, in row and slot order; slots without a number are
/// left out.
std::vector<ResultRow> resultRowsOf(const phonelist::PhoneTable& table);

}  // namespace team
