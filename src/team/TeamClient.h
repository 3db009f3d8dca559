#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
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
    /// The survey's own rules as the server gave them at this run's last connection; none
    /// before one, or when no supervisor set any. In team mode they win over Quorlen.ini's.
    std::optional<SurveyRules> rules;
    /// How many notices wait to be seen (TeamClient::noticesToShow), and the text of the
    /// oldest of them.
    std::size_t notices = 0;
    std::string notice;
    /// "Командная работа: выключена", "Команда: опрос SURVEY", "Команда: нет связи с HH:MM
    /// (в очереди: N)", a short text for a refused login, a database not set up or a survey
    /// not on the server, or else the message.
    std::string text() const;
};

/// A list made by makeReservedList.
struct ReservedList {
    std::unique_ptr<phonelist::PhoneDocument> document;
    phonelist::GenerateResult result;
    ReserveStatus status = ReserveStatus::Reserved;
    /// The list's id in the register: its document's ListId in hexadecimal. The notices
    /// about the list name it.
    std::string listId;
    /// Empty when reserved; otherwise for the user, to be shown before the list opens.
    std::string message;
};

/// Numbers of the survey's sample taken by takeSampleList.
struct TeamSampleList {
    /// The list's id in the register, which the list must keep.
    std::string listId;
    /// In the order the sample hands them out.
    std::vector<TeamSampleNumber> numbers;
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
/// waiting. Futures must not be waited on by the window thread. The status handler runs on
/// the worker thread or on the thread that called the client (a Qt window posts it to itself
/// by a queued signal); it must not destroy the client.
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
    /// Returns at once, never waiting for the worker: queued calls fail with a broken promise,
    /// a call in progress runs out on the worker to its own time limits and its outcome goes
    /// nowhere. The status handler is not called again, and the journal is not touched
    /// again, so a client made afresh on it at once takes up the work it holds.
    ~TeamClient();
    TeamClient(const TeamClient&) = delete;
    TeamClient& operator=(const TeamClient&) = delete;

    TeamStatus status() const;
    void setStatusHandler(std::function<void(const TeamStatus&)> handler);

    /// The notices the user has not seen yet, oldest first: the numbers of a list drawn
    /// without the server that others held (to be marked in that list), entries the server
    /// refused, a damaged journal. They stay, across restarts, until acknowledged.
    std::vector<TeamNotice> noticesToShow() const;
    /// The user has seen the notice: it goes, and the status says so. On the caller's
    /// thread; throws Error when the journal cannot be written.
    void acknowledge(std::uint64_t noticeId);

    /// Blacklist lines the server gained since the position the caller last joined (see
    /// blacklistLinesJoined), at first since the one confirmed by an earlier run. A line
    /// the blacklist holds already need not be added again.
    std::future<BlacklistUpdate> fetchNewBlacklistLines();
    /// The caller has joined the lines of an update to the blacklist it keeps: later
    /// fetches ask from next.
    void blacklistLinesJoined(const BlacklistPosition& next);
    /// The blacklist file holding the joined lines is saved: the next run asks from there.
    /// Until then a crash loses nothing, as the next run fetches them again. On the caller's
    /// thread; throws Error when the journal cannot be written.
    void confirmBlacklistLines();
    /// Journals the lines that may be shared (isShareableBlacklistLine; the others stay in
    /// this machine's blacklist alone) on the caller's thread, then sends each exactly once,
    /// now or when the server is back. Throws Error when the journal cannot be written.
    std::future<void> sendBlacklistLines(std::vector<std::string> lines);
    /// Journals the numbers written as the program writes them (the others stay in this
    /// machine's do-not-call list alone) on the caller's thread, then adds each to the firm's
    /// do-not-call list on the server exactly once, now or when the server is back; no list
    /// of any survey is then drawn with them. Throws Error when the journal cannot be
    /// written.
    std::future<void> sendDoNotCallNumbers(std::vector<std::string> numbers);

    /// What became of the firm's do-not-call list since the position the caller last joined
    /// (see doNotCallChangesJoined), at first since the one confirmed by an earlier run (the
    /// whole list on a machine's first look).
    std::future<DoNotCallUpdate> fetchDoNotCallChanges();
    /// The caller has joined an update to the do-not-call list it keeps: later fetches ask
    /// from next.
    void doNotCallChangesJoined(std::int64_t next);
    /// The do-not-call file holding the joined changes is saved: the next run asks from
    /// there. On the caller's thread; throws Error when the journal cannot be written.
    void confirmDoNotCallChanges();
    /// Which of the numbers have a final result in the team's survey (TeamServer::
    /// resolvedNumbers), once the journal's uploads are sent; any count, asked so many at a
    /// time as the server takes.
    std::future<std::vector<std::string>> resolvedNumbers(std::vector<std::string> numbers);
    /// Asks the server for the survey's own rules again (each connection brings them too); the
    /// status hands them on once they came.
    std::future<std::optional<SurveyRules>> refreshSurveyRules();
    /// Journals, on the caller's thread, that this login gives up its holds of the survey's
    /// numbers (a re-call list closed or given up), then releases them on the server now or
    /// when it is back; a number whose attempt was uploaded before is free already. Throws
    /// Error when the journal cannot be written.
    std::future<void> releaseRecalls(std::vector<std::string> numbers);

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
    /// one drawn without the server never reaches it. What is known made by now is journaled
    /// on the caller's thread, so that letting the client go at once loses no release.
    void cancelList(const Cancellation& cancellation);

    /// Journals the upload on the caller's thread, synced to disk before the call returns
    /// (throws Error when the journal cannot be written), then sends it in the background;
    /// it replaces this login's earlier upload of the list, unless that one was saved later.
    /// The future is ready once the server took it, or it waits in the journal, or it was
    /// set aside with a notice.
    std::future<void> uploadResults(ListUpload upload);
    /// The survey's figures by case over the whole team.
    std::future<TeamCaseFigures> teamCaseFigures();
    /// Holds for this login the survey's numbers no other login holds, for the minutes
    /// (TeamServer::holdRecalls), once the journal's uploads are sent; the numbers held.
    std::future<std::vector<std::string>> holdRecalls(std::vector<std::string> numbers,
                                                      std::int32_t minutes);
    /// Takes for a new list of this login the next count numbers of the survey's sample on
    /// the server (TeamServer::takeSampleNumbers), under listId (a new one when empty), once
    /// the journal is sent. The sample lives on the server alone: without it the future fails
    /// (Problem::Unreachable), and nothing is drawn any other way.
    std::future<TeamSampleList> takeSampleList(std::string listId, std::int32_t count);
    /// The survey's sample plan as the server keeps it; nothing when it has none.
    std::future<std::optional<TeamSampleState>> sampleState();
    /// Releases the survey's next replicate (a supervisor's login only; Problem::Permission
    /// otherwise) and answers the plan's state after it.
    std::future<TeamSampleState> releaseReplicate();

    /// Sends what the journal holds; fails with the error that keeps entries waiting.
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
    /// Journals the entries on the caller's thread (throws Error), tells the status, then has
    /// the worker send the journal.
    std::future<void> journalAndSend(std::vector<JournalEntry> entries);

    std::shared_ptr<State> m_state;
};

/// The result rows of a list's table, in row and slot order, each with its place and the
/// attempt the table keeps; slots without a number are left out.
std::vector<ResultRow> resultRowsOf(const phonelist::PhoneTable& table);

}  // namespace team
