#include "TeamClient.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "Error.h"
#include "Schema.h"
#include "phonelist/NumberSlots.h"

namespace team {

struct Cancellation::State {
    enum class Made { Nothing, Reserved, Journaled };
    std::atomic<bool> cancelled{false};
    // Guards made and cancelled together: whichever of the cancel and the list's own work
    // comes second does the release, and only one of them.
    std::mutex mutex;
    Made made = Made::Nothing;
    std::string listId;
    std::uint64_t sequence = 0;  // the journal entry of a list drawn without the server
};

Cancellation::Cancellation() : m_state(std::make_shared<State>()) {}

bool Cancellation::cancelled() const { return m_state->cancelled; }

namespace {

template <typename T, typename F>
void settle(std::promise<T>& promise, F&& work) {
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            promise.set_value();
        } else {
            promise.set_value(work());
        }
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

Error notUsed(const std::optional<Error>& refusal) {
    if (refusal) return *refusal;
    return Error(Problem::BadSettings, "Работа в команде не настроена (раздел [Team]).");
}

// Whether the program goes on without the server, keeping the work for later: the server is
// away, or a newer program upgraded its tables, which this one must not write to.
bool worksOffline(const Error& e) { return e.transient() || e.problem() == Problem::SchemaTooNew; }

// Whether a refusal of an entry is about the entry itself, which sending it again will not
// change: it is set aside. Everything else is about the connection or the server's set-up,
// which a person can mend, or a tie with another session: the entry waits.
bool refusedForGood(const Error& e) {
    return e.problem() == Problem::Server || e.problem() == Problem::UnknownSurvey;
}

std::string joined(const std::vector<std::string>& numbers, std::size_t most) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size() && i < most; ++i) {
        if (i) text += ", ";
        text += numbers[i];
    }
    if (numbers.size() > most) text += ", …";
    return text;
}

std::string entryName(const JournalEntry& entry) {
    switch (entry.kind) {
        case JournalEntry::Kind::BlacklistLine:
            return "строку черного списка «" + entry.line + "»";
        case JournalEntry::Kind::Reservation:
            return "номера списка, составленного без связи (станция " +
                   std::to_string(entry.station) + ")";
        case JournalEntry::Kind::Results:
            return "результаты списка «" + entry.name + "»";
        case JournalEntry::Kind::Release:
            return "отказ от списка";
        case JournalEntry::Kind::DoNotCall:
            return "номер «" + entry.line + "» для списка «Не звонить»";
        case JournalEntry::Kind::RecallRelease:
            return "отказ от номеров, отложенных для перезвона";
    }
    return "запись";
}

std::atomic<int> g_runningWorkers{0};

std::string newListId() {
    static const char* kHex = "0123456789abcdef";
    std::random_device device;
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[device() % 16];
    return id;
}

}  // namespace

std::string TeamStatus::text() const {
    switch (state) {
        case LinkState::NotUsed:
            return "Командная работа: выключена";
        case LinkState::Connected:
            return "Команда: опрос " + survey + (surveyClosed ? " закрыт" : "");
        case LinkState::Offline: {
            char time[16] = "?";
            std::tm local{};
            if (localtime_r(&offlineSince, &local))
                std::strftime(time, sizeof time, "%H:%M", &local);
            return "Команда: нет связи с " + std::string(time) +
                   " (в очереди: " + std::to_string(pending) + ")";
        }
        case LinkState::Refused:
            switch (problem) {
                case Problem::Authentication:
                    return "Команда: сервер не принял вход (имя пользователя или пароль)";
                case Problem::NotSetUp:
                    return "Команда: база на сервере не подготовлена (quorlen-team setup)";
                case Problem::UnknownSurvey:
                    return "Команда: опроса «" + survey + "» нет на сервере";
                case Problem::Permission:
                    return "Команда: у пользователя нет прав в базе команды";
                default:
                    return "Команда: " + message;
            }
    }
    return {};
}

std::vector<ResultRow> resultRowsOf(const phonelist::PhoneTable& table) {
    std::vector<ResultRow> rows;
    phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& slot) {
        ResultRow& row = rows.emplace_back();
        row.number = slot.number;
        row.code = slot.code;
        row.note = slot.note;
        row.row = slot.row;
        row.slot = slot.slot;
        if (slot.code && slot.attempt) row.attempt = *slot.attempt;
    });
    return rows;
}

struct TeamClient::State {
    using Made = Cancellation::State::Made;

    State(TeamSettings settings, Options options)
        : m_settings(std::move(settings)), m_options(options) {}

    /// Runs f on the journal under its lock; fails once the client has gone.
    template <typename F>
    auto withJournal(F&& f) {
        std::lock_guard lock(m_journalMutex);
        if (!m_journal) {
            throw Error(Problem::Journal, "Журнал неотправленной работы закрыт.");
        }
        return f(*m_journal);
    }
    bool hasJournal() {
        std::lock_guard lock(m_journalMutex);
        return m_journal != nullptr;
    }
    /// The error that stops work before it starts, if any.
    std::optional<Error> unusable(bool needsServer) {
        if (!hasJournal() || (needsServer && !m_server)) return notUsed(m_refusal);
        return std::nullopt;
    }
    /// What ask returns after the journal went out first; a failure marks the link.
    template <typename Ask>
    auto askServer(Ask ask);
    /// Sends the journal before other work with the server; throws only what keeps the
    /// server away.
    void sendFirst();
    /// Journals the entries; throws Error. Returns their sequences.
    std::vector<std::uint64_t> journal(std::vector<JournalEntry> entries);
    /// Sends the journal; without the server its entries wait in it.
    void sendJournal();
    void run();
    void post(std::function<void()> task);
    /// Connects, and learns whether the survey exists; throws Error.
    void connect();
    /// Sends the journal's entries in order, setting aside those refused for good; throws
    /// the error that keeps the rest waiting.
    void flushJournal();
    /// Sends one entry (or a run of blacklist lines starting with it) and takes it out.
    void sendEntry(const JournalEntry& entry);
    /// Gives up what a cancelled list made: a list drawn without the server and not sent yet
    /// leaves the journal, anything else is journaled to be released. Throws Error.
    void giveUp(Made made, const std::string& listId, std::uint64_t sequence);
    void retryLater();
    void markConnected();
    void markFailed(const Error& e);
    void publish();

    const TeamSettings m_settings;
    const Options m_options;
    // Set up before the worker starts; then the worker's alone.
    std::unique_ptr<TeamServer> m_server;
    std::optional<Error> m_refusal;  // why there is no server, when the settings name one
    phonelist::RandomSource m_random;
    SurveyState m_surveyState = SurveyState::Open;
    bool m_surveyChecked = false;
    /// Upload refusals already told, per list, so that saving a list again does not tell
    /// them again.
    std::map<std::string, std::vector<std::string>> m_toldNotCounted;

    // The caller's thread journals work before it is queued, the worker takes it out once
    // sent; never held across a call of the server. The client lets the journal go when it
    // goes.
    std::mutex m_journalMutex;
    std::unique_ptr<Journal> m_journal;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_retryDue = false;  // entries wait for the server, to be tried again
    BlacklistPosition m_joined;
    std::int64_t m_joinedDoNotCall = 0;
    TeamStatus m_status;

    // Held while the handler runs, so that once the client has let it go it is never called.
    std::mutex m_handlerMutex;
    std::function<void(const TeamStatus&)> m_handler;
};

TeamClient::TeamClient(TeamSettings settings, std::string journalPath)
    : TeamClient(std::move(settings), std::move(journalPath), Options{}) {}

TeamClient::TeamClient(TeamSettings settings, std::string journalPath, Options options)
    : m_state(std::make_shared<State>(std::move(settings), options)) {
    State& s = *m_state;
    s.m_status.survey = s.m_settings.survey;
    s.m_random.seed(std::random_device{}());
    if (!s.m_settings.used()) return;
    try {
        s.m_server = std::make_unique<TeamServer>(s.m_settings.server, s.m_options.timeouts);
    } catch (const Error& e) {
        s.m_refusal = e;
        s.m_status.state = LinkState::Refused;
        s.m_status.problem = e.problem();
        s.m_status.message = e.what();
    }
    try {
        s.m_journal = std::make_unique<Journal>(journalPath);
    } catch (const Error& e) {
        // Kept aside for a person to look at; the work goes on in a fresh journal, which
        // keeps the notice until the user has seen it.
        const std::string aside = journalPath + ".damaged";
        std::rename(journalPath.c_str(), aside.c_str());
        try {
            s.m_journal = std::make_unique<Journal>(journalPath);
            TeamNotice notice;
            notice.kind = TeamNotice::Kind::Journal;
            notice.text = std::string(e.what()) + " Он сохранён как «" + aside + "».";
            s.m_journal->addNotice(std::move(notice));
        } catch (const Error& again) {
            s.m_journal.reset();
            s.m_status.state = LinkState::Refused;
            s.m_status.problem = again.problem();
            s.m_status.message = again.what();
        }
    }
    if (s.m_journal) {
        s.m_status.pending = s.m_journal->entries().size();
        s.m_joined = s.m_journal->blacklistPosition();
        s.m_joinedDoNotCall = s.m_journal->doNotCallPosition();
        s.m_status.notices = s.m_journal->notices().size();
        if (!s.m_journal->notices().empty())
            s.m_status.notice = s.m_journal->notices().front().text;
    }
    if (s.m_status.state == LinkState::NotUsed) s.m_status.state = LinkState::Offline;
    s.m_status.offlineSince = std::time(nullptr);
    s.m_retryDue = s.m_server && s.m_status.pending > 0;
    ++g_runningWorkers;
    try {
        std::thread([state = m_state]() mutable {
            state->run();
            // The last owner closes the connection: the client may have gone long ago.
            state.reset();
            --g_runningWorkers;
        }).detach();
    } catch (...) {
        --g_runningWorkers;
        throw;
    }
}

TeamClient::~TeamClient() {
    // Nothing here waits for the worker. A call to a server that does not answer runs out its
    // own time limits there, and its work is in the journal already, which the worker no
    // longer touches: a client made afresh on it sends that work again, which the server's
    // statements take as often as they come.
    {
        std::lock_guard lock(m_state->m_handlerMutex);
        m_state->m_handler = nullptr;
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->m_mutex);
        m_state->m_stop = true;
        dropped.swap(m_state->m_queue);
    }
    m_state->m_wake.notify_all();
    std::lock_guard lock(m_state->m_journalMutex);
    m_state->m_journal.reset();
}

int TeamClient::runningWorkers() { return g_runningWorkers.load(); }

TeamStatus TeamClient::status() const {
    std::lock_guard lock(m_state->m_mutex);
    return m_state->m_status;
}

void TeamClient::setStatusHandler(std::function<void(const TeamStatus&)> handler) {
    std::lock_guard lock(m_state->m_handlerMutex);
    m_state->m_handler = std::move(handler);
}

std::vector<TeamNotice> TeamClient::noticesToShow() const {
    std::lock_guard lock(m_state->m_journalMutex);
    return m_state->m_journal ? m_state->m_journal->notices() : std::vector<TeamNotice>{};
}

void TeamClient::acknowledge(std::uint64_t noticeId) {
    {
        std::lock_guard lock(m_state->m_journalMutex);
        if (!m_state->m_journal) return;
        m_state->m_journal->removeNotice(noticeId);
    }
    // Told here, not by the worker, which may be waiting for a server that does not answer.
    m_state->publish();
}

void TeamClient::State::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TeamClient::State::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_queue.empty()) {
            if (m_retryDue) {
                m_wake.wait_for(lock, m_options.retry);
            } else {
                m_wake.wait(lock);
            }
            if (m_stop) break;
            if (m_queue.empty()) {
                if (!m_retryDue) continue;
                lock.unlock();
                try {
                    flushJournal();
                } catch (const Error&) {
                }
                lock.lock();
                continue;
            }
        }
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A send posted after a cancel has nobody waiting for it, and the client may
            // have let the journal go meanwhile: what failed is in the status, the work
            // waits in the journal for the next client, and the program goes on.
        }
        lock.lock();
    }
}

void TeamClient::State::publish() {
    // One status at a time, taken and handed on together, so that a later one never
    // overtakes an earlier one on its way to the window.
    std::lock_guard handlerLock(m_handlerMutex);
    std::optional<std::size_t> pending;
    std::size_t notices = 0;
    std::string notice;
    {
        std::lock_guard lock(m_journalMutex);
        if (m_journal) {
            pending = m_journal->entries().size();
            notices = m_journal->notices().size();
            if (notices) notice = m_journal->notices().front().text;
        }
    }
    TeamStatus status;
    {
        std::lock_guard lock(m_mutex);
        if (pending) {
            m_status.pending = *pending;
            m_status.notices = notices;
            m_status.notice = notice;
        }
        status = m_status;
    }
    if (m_handler) m_handler(status);
}

void TeamClient::State::markConnected() {
    {
        std::lock_guard lock(m_mutex);
        if (m_surveyState == SurveyState::Unknown) {
            // Reachable, but nothing of this survey is taken: the settings need a look.
            m_status.state = LinkState::Refused;
            m_status.problem = Problem::UnknownSurvey;
            m_status.message = statementFailure("QR001", {}, m_settings.survey).what();
        } else {
            m_status.state = LinkState::Connected;
            m_status.surveyClosed = m_surveyState == SurveyState::Closed;
            m_status.message.clear();
        }
    }
    publish();
}

void TeamClient::State::markFailed(const Error& e) {
    {
        std::lock_guard lock(m_mutex);
        if (e.transient()) {
            if (m_status.state != LinkState::Offline) m_status.offlineSince = std::time(nullptr);
            m_status.state = LinkState::Offline;
            m_status.problem = e.problem();
            m_status.message = e.what();
        } else if (e.problem() != Problem::Server && e.problem() != Problem::Conflict &&
                   e.problem() != Problem::Cancelled && e.problem() != Problem::NoSamplePlan &&
                   e.problem() != Problem::SampleGivenOut) {
            if (e.problem() == Problem::UnknownSurvey) m_surveyState = SurveyState::Unknown;
            m_status.state = LinkState::Refused;
            m_status.problem = e.problem();
            m_status.message = e.what();
        }
    }
    publish();
}

void TeamClient::State::retryLater() {
    std::lock_guard lock(m_mutex);
    m_retryDue = true;
}

void TeamClient::State::connect() {
    const bool wasConnected = m_server->connection().connected();
    m_server->open();
    // A survey a supervisor adds later is found at the next look.
    if (!wasConnected || !m_surveyChecked || m_surveyState == SurveyState::Unknown) {
        m_surveyState = m_server->surveyState(m_settings.survey);
        m_surveyChecked = true;
        // The survey's own rules come with each connection; the status hands them on.
        if (m_surveyState != SurveyState::Unknown) {
            std::optional<SurveyRules> rules = m_server->surveyRules(m_settings.survey);
            std::lock_guard lock(m_mutex);
            m_status.rules = std::move(rules);
        }
    }
}

void TeamClient::State::sendEntry(const JournalEntry& entry) {
    switch (entry.kind) {
        case JournalEntry::Kind::BlacklistLine:
        case JournalEntry::Kind::DoNotCall: {
            // Consecutive lines of one kind go in one statement.
            const bool blacklist = entry.kind == JournalEntry::Kind::BlacklistLine;
            std::vector<std::string> lines;
            std::vector<std::uint64_t> sequences;
            withJournal([&](const Journal& journal) {
                for (const JournalEntry& e : journal.entries()) {
                    if (e.kind != entry.kind ||
                        lines.size() >= static_cast<std::size_t>(kMaxLinesPerCall)) {
                        break;
                    }
                    lines.push_back(e.line);
                    sequences.push_back(e.sequence);
                }
            });
            const std::vector<std::string> refused = blacklist
                                                         ? m_server->addBlacklistLines(lines)
                                                         : m_server->addDoNotCallNumbers(lines);
            withJournal([&](Journal& journal) {
                auto isRefused = [&](const std::string& line) {
                    return std::find(refused.begin(), refused.end(), line) != refused.end();
                };
                std::vector<std::uint64_t> sent;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (!isRefused(lines[i])) sent.push_back(sequences[i]);
                }
                journal.remove(sent);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (!isRefused(lines[i])) continue;
                    journal.setAside(sequences[i],
                                     blacklist ? "сервер принимает только строки из одного номера"
                                               : "сервер принимает только номера, записанные "
                                                 "как в списках");
                    TeamNotice notice;
                    notice.kind = TeamNotice::Kind::SetAside;
                    notice.text =
                        blacklist ? "Сервер команды не принял строку черного списка «" + lines[i] +
                                        "»: она осталась только в черном списке этой машины."
                                  : "Сервер команды не принял номер «" + lines[i] +
                                        "» в общий список «Не звонить»: он остался только в списке "
                                        "этой машины.";
                    journal.addNotice(std::move(notice));
                }
            });
            return;
        }
        case JournalEntry::Kind::Reservation: {
            const std::vector<std::string> held = m_server->registerOffline(
                entry.survey, entry.station, entry.interviewer, entry.list, entry.numbers);
            // Asked after the register took them: a number someone marked meanwhile is told
            // of all the same, as sending the entry again asks again.
            const std::vector<std::string> neverCall = m_server->doNotCallAmong(entry.numbers);
            withJournal([&](Journal& journal) {
                journal.remove(entry.sequence);
                // Each says which numbers of the list not to call, and why.
                auto tell = [&](TeamNotice::Kind kind, const std::vector<std::string>& numbers,
                                const std::string& what, const std::string& after) {
                    if (numbers.empty()) return;
                    TeamNotice notice;
                    notice.kind = kind;
                    notice.list = entry.list;
                    notice.numbers = numbers;
                    notice.text = "Номера списка, составленного без связи, " + what + " (" +
                                  std::to_string(numbers.size()) + "): " + joined(numbers, 10) +
                                  ". " + after;
                    journal.addNotice(std::move(notice));
                };
                tell(TeamNotice::Kind::NeverCall, neverCall, "есть в общем списке «Не звонить»",
                     "По ним не звоните.");
                tell(TeamNotice::Kind::Overlap, held, "уже выданы другим интервьюерам",
                     "Их не звоните: результаты по ним не войдут в итоги команды.");
            });
            return;
        }
        case JournalEntry::Kind::Results: {
            ListUpload upload;
            upload.listId = entry.list;
            upload.name = entry.name;
            upload.savedAt = entry.savedAt;
            upload.rows = entry.rows;
            const std::vector<std::string> notCounted =
                m_server->uploadResults(entry.survey, entry.interviewer, upload);
            withJournal([&](Journal& journal) {
                journal.remove(entry.sequence);
                // The window finds the list the notice names by its id; a list of before by
                // its file's name.
                const std::string list = entry.list.empty() ? entry.name : entry.list;
                std::vector<std::string>& told = m_toldNotCounted[list];
                if (!notCounted.empty() && notCounted != told) {
                    TeamNotice notice;
                    notice.kind = TeamNotice::Kind::NotCounted;
                    notice.list = list;
                    notice.numbers = notCounted;
                    notice.text = "Результаты " + std::to_string(notCounted.size()) +
                                  " номеров списка «" + entry.name +
                                  "» не вошли в итоги команды: эти номера выданы не вам (" +
                                  joined(notCounted, 10) + ").";
                    journal.addNotice(std::move(notice));
                }
                told = notCounted;
            });
            return;
        }
        case JournalEntry::Kind::Release:
            m_server->releaseList(entry.survey, entry.list);
            withJournal([&](Journal& journal) { journal.remove(entry.sequence); });
            return;
        case JournalEntry::Kind::RecallRelease:
            m_server->releaseRecalls(entry.survey, entry.numbers);
            withJournal([&](Journal& journal) { journal.remove(entry.sequence); });
            return;
    }
}

void TeamClient::State::flushJournal() {
    if (const std::optional<Error> refusal = unusable(true)) throw *refusal;
    try {
        // Another copy of the program may have added or sent entries.
        withJournal([](Journal& journal) { journal.reload(); });
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
    try {
        connect();
    } catch (const Error& e) {
        retryLater();
        markFailed(e);
        throw;
    }
    // In order: a later entry may rest on an earlier one (a list's results on its
    // reservation). The journal is held only between the calls to the server, never across
    // one.
    for (;;) {
        std::optional<JournalEntry> entry;
        try {
            entry = withJournal([](const Journal& journal) -> std::optional<JournalEntry> {
                if (journal.entries().empty()) return std::nullopt;
                return journal.entries().front();
            });
        } catch (const Error& e) {
            markFailed(e);
            throw;
        }
        if (!entry) break;
        try {
            sendEntry(*entry);
        } catch (const Error& e) {
            if (!refusedForGood(e)) {
                retryLater();
                markFailed(e);
                throw;
            }
            try {
                withJournal([&](Journal& journal) {
                    journal.setAside(entry->sequence, e.what());
                    TeamNotice notice;
                    notice.kind = TeamNotice::Kind::SetAside;
                    notice.text = "Сервер команды не принял " + entryName(*entry) + ": " +
                                  e.what() + " Запись сохранена в «" + journal.refusedPath() + "».";
                    journal.addNotice(std::move(notice));
                });
            } catch (const Error& journalError) {
                markFailed(journalError);
                throw;
            }
            publish();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_retryDue = false;
    }
    markConnected();
}

template <typename T, typename Work>
std::future<T> TeamClient::queue(bool needsServer, Work work) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if (const std::optional<Error> refusal = m_state->unusable(needsServer)) {
        promise->set_exception(std::make_exception_ptr(*refusal));
        return future;
    }
    m_state->post([promise, work = std::move(work)]() mutable { settle(*promise, work); });
    return future;
}

template <typename Ask>
auto TeamClient::State::askServer(Ask ask) {
    sendFirst();
    try {
        return ask();
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
}

void TeamClient::State::sendFirst() {
    try {
        flushJournal();
    } catch (const Error& e) {
        // An entry waiting on another session, or a journal that cannot be written, is no
        // reason to keep the user from the server.
        if (e.problem() != Problem::Conflict && e.problem() != Problem::Journal) throw;
    }
}

std::vector<std::uint64_t> TeamClient::State::journal(std::vector<JournalEntry> entries) {
    if (entries.empty()) return {};
    return withJournal([&](Journal& journal) { return journal.add(std::move(entries)); });
}

void TeamClient::State::sendJournal() {
    try {
        flushJournal();
    } catch (const Error& e) {
        // Kept in the journal: the call has done its part.
        if (!worksOffline(e)) throw;
    }
}

std::future<void> TeamClient::journalAndSend(std::vector<JournalEntry> entries) {
    State* state = m_state.get();
    // On disk before the call returns: a client that goes, or a program that ends, before the
    // worker gets to the work loses none of it.
    if (!state->unusable(true)) {
        state->journal(std::move(entries));
        state->publish();
    }
    // Without a server or a journal the queue refuses at once, as it does every call.
    return queue<void>(true, [state] { state->sendJournal(); });
}

std::future<BlacklistUpdate> TeamClient::fetchNewBlacklistLines() {
    State* state = m_state.get();
    return queue<BlacklistUpdate>(true, [state] {
        BlacklistPosition from;
        {
            std::lock_guard lock(state->m_mutex);
            from = state->m_joined;
        }
        return state->askServer([&] { return state->m_server->blacklistSince(from); });
    });
}

void TeamClient::blacklistLinesJoined(const BlacklistPosition& next) {
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_joined = next;
}

void TeamClient::confirmBlacklistLines() {
    BlacklistPosition position;
    {
        std::lock_guard lock(m_state->m_mutex);
        position = m_state->m_joined;
    }
    std::lock_guard lock(m_state->m_journalMutex);
    if (m_state->m_journal) m_state->m_journal->setBlacklistPosition(position);
}

std::future<void> TeamClient::sendBlacklistLines(std::vector<std::string> lines) {
    std::vector<JournalEntry> entries;
    for (const std::string& line : lines) {
        if (!isShareableBlacklistLine(line)) continue;
        JournalEntry& entry = entries.emplace_back();
        entry.kind = JournalEntry::Kind::BlacklistLine;
        entry.line = line;
    }
    return journalAndSend(std::move(entries));
}

std::future<void> TeamClient::sendDoNotCallNumbers(std::vector<std::string> numbers) {
    std::vector<JournalEntry> entries;
    for (const std::string& number : numbers) {
        if (!isShareableBlacklistLine(number)) continue;
        JournalEntry& entry = entries.emplace_back();
        entry.kind = JournalEntry::Kind::DoNotCall;
        entry.line = number;
    }
    return journalAndSend(std::move(entries));
}

std::future<DoNotCallUpdate> TeamClient::fetchDoNotCallChanges() {
    State* state = m_state.get();
    return queue<DoNotCallUpdate>(true, [state] {
        std::int64_t from = 0;
        {
            std::lock_guard lock(state->m_mutex);
            from = state->m_joinedDoNotCall;
        }
        return state->askServer([&] { return state->m_server->doNotCallSince(from); });
    });
}

void TeamClient::doNotCallChangesJoined(std::int64_t next) {
    std::lock_guard lock(m_state->m_mutex);
    m_state->m_joinedDoNotCall = next;
}

void TeamClient::confirmDoNotCallChanges() {
    std::int64_t position = 0;
    {
        std::lock_guard lock(m_state->m_mutex);
        position = m_state->m_joinedDoNotCall;
    }
    std::lock_guard lock(m_state->m_journalMutex);
    if (m_state->m_journal) m_state->m_journal->setDoNotCallPosition(position);
}

std::future<std::vector<std::string>> TeamClient::resolvedNumbers(
    std::vector<std::string> numbers) {
    State* state = m_state.get();
    return queue<std::vector<std::string>>(true, [state, numbers = std::move(numbers)] {
        return state->askServer([&] {
            std::vector<std::string> resolved;
            for (std::size_t at = 0; at < numbers.size(); at += kMaxListNumbers) {
                const auto from = numbers.begin() + static_cast<std::ptrdiff_t>(at);
                const std::vector<std::string> part(
                    from, from + static_cast<std::ptrdiff_t>(
                                     std::min<std::size_t>(kMaxListNumbers, numbers.size() - at)));
                const std::vector<std::string> found =
                    state->m_server->resolvedNumbers(state->m_settings.survey, part);
                resolved.insert(resolved.end(), found.begin(), found.end());
            }
            std::sort(resolved.begin(), resolved.end());
            return resolved;
        });
    });
}

std::future<std::optional<SurveyRules>> TeamClient::refreshSurveyRules() {
    State* state = m_state.get();
    return queue<std::optional<SurveyRules>>(true, [state] {
        std::optional<SurveyRules> rules = state->askServer(
            [state] { return state->m_server->surveyRules(state->m_settings.survey); });
        {
            std::lock_guard lock(state->m_mutex);
            state->m_status.rules = rules;
        }
        state->publish();
        return rules;
    });
}

std::future<void> TeamClient::releaseRecalls(std::vector<std::string> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // The server takes so many at a time.
    std::vector<JournalEntry> entries;
    for (std::size_t at = 0; at < numbers.size(); at += kMaxListNumbers) {
        JournalEntry& entry = entries.emplace_back();
        entry.kind = JournalEntry::Kind::RecallRelease;
        entry.survey = m_state->m_settings.survey;
        const auto from = numbers.begin() + static_cast<std::ptrdiff_t>(at);
        entry.numbers.assign(from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                              kMaxListNumbers, numbers.size() - at)));
    }
    return journalAndSend(std::move(entries));
}

std::future<ReservedList> TeamClient::makeReservedList(
    std::unique_ptr<phonelist::PhoneDocument> document, std::int32_t count,
    std::string blacklistText, phonelist::GenerateEnvironment environment,
    Cancellation cancellation) {
    auto shared = std::make_shared<std::unique_ptr<phonelist::PhoneDocument>>(std::move(document));
    State* state = m_state.get();
    auto cancel = cancellation.m_state;
    return queue<ReservedList>(
        true, [state, shared, count, blacklistText = std::move(blacklistText), environment,
               cancel]() mutable {
            using Made = Cancellation::State::Made;
            if (cancel->cancelled) throw Error(Problem::Cancelled, "Новый список отменён.");
            ReservedList list;
            list.document = std::move(*shared);
            // The window's random source belongs to the window's thread.
            if (!environment.random) environment.random = &state->m_random;
            // The register knows the list by the identity its files keep, so that what the
            // server later says of it finds the list, whichever file it was saved to.
            const std::string listId =
                list.document->listId().isNil() ? newListId() : list.document->listId().hex();
            list.listId = listId;
            bool asked = false;
            try {
                state->sendFirst();
                asked = true;
                list.result = state->m_server->makeReservedList(
                    *list.document, count, blacklistText, state->m_settings.survey,
                    state->m_settings.interviewer, listId, environment);
                state->markConnected();
                std::lock_guard lock(cancel->mutex);
                if (cancel->cancelled) {
                    // Given up while the server answered: nobody will see the list.
                    state->giveUp(Made::Reserved, listId, 0);
                    state->post([state] { state->sendJournal(); });
                } else {
                    cancel->made = Made::Reserved;
                    cancel->listId = listId;
                }
                return list;
            } catch (const Error& e) {
                state->markFailed(e);
                if (!worksOffline(e)) throw;
            }
            list.result = list.document->generate(count, blacklistText, environment);
            JournalEntry entry;
            entry.kind = JournalEntry::Kind::Reservation;
            entry.survey = state->m_settings.survey;
            entry.interviewer = state->m_settings.interviewer;
            entry.list = listId;
            entry.station = list.document->station();
            entry.numbers = numbersOf(*list.document);
            {
                std::lock_guard lock(cancel->mutex);
                if (cancel->cancelled) {
                    // A list given up meanwhile never reaches the register. The server may have
                    // taken the reservation before its answer was lost, though: it is given back,
                    // which does nothing to a list the server never took.
                    if (asked) state->giveUp(Made::Reserved, listId, 0);
                } else if (!entry.numbers.empty()) {
                    const std::uint64_t sequence = state->journal({std::move(entry)}).front();
                    cancel->made = Made::Journaled;
                    cancel->listId = listId;
                    cancel->sequence = sequence;
                }
            }
            state->publish();
            list.status = ReserveStatus::Offline;
            list.message =
                "Список не зарезервирован: нет связи с сервером команды. Его номера могут "
                "совпасть с номерами других интервьюеров; в общий реестр они попадут, когда "
                "связь вернётся.";
            return list;
        });
}

void TeamClient::cancelList(const Cancellation& cancellation) {
    const auto cancel = cancellation.m_state;
    Cancellation::State::Made made = Cancellation::State::Made::Nothing;
    std::string listId;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(cancel->mutex);
        cancel->cancelled = true;
        made = cancel->made;
        listId = cancel->listId;
        sequence = cancel->sequence;
        cancel->made = Cancellation::State::Made::Nothing;
    }
    // Not made yet: the list's own work sees the cancel and gives up what it makes.
    if (made == Cancellation::State::Made::Nothing || m_state->unusable(true)) return;
    try {
        m_state->giveUp(made, listId, sequence);
    } catch (const Error& e) {
        // The journal cannot be written: the list stays reserved, and the status says why.
        m_state->markFailed(e);
        return;
    }
    m_state->publish();
    State* state = m_state.get();
    m_state->post([state] { state->sendJournal(); });
}

void TeamClient::State::giveUp(Made made, const std::string& listId, std::uint64_t sequence) {
    withJournal([&](Journal& journal) {
        if (made == Made::Journaled) {
            journal.reload();
            const auto& entries = journal.entries();
            if (std::any_of(entries.begin(), entries.end(),
                            [&](const JournalEntry& e) { return e.sequence == sequence; })) {
                // Never sent: it never reaches the register.
                journal.remove(sequence);
                return;
            }
        }
        // Released when the journal goes out, after whatever waits before it.
        JournalEntry release;
        release.kind = JournalEntry::Kind::Release;
        release.survey = m_settings.survey;
        release.interviewer = m_settings.interviewer;
        release.list = listId;
        journal.add(std::move(release));
    });
}

std::future<void> TeamClient::uploadResults(ListUpload upload) {
    std::vector<JournalEntry> entries(1);
    JournalEntry& entry = entries.front();
    entry.kind = JournalEntry::Kind::Results;
    entry.survey = m_state->m_settings.survey;
    entry.interviewer = m_state->m_settings.interviewer;
    entry.list = std::move(upload.listId);
    entry.name = std::move(upload.name);
    entry.savedAt = upload.savedAt;
    entry.rows = std::move(upload.rows);
    return journalAndSend(std::move(entries));
}

std::future<TeamCaseFigures> TeamClient::teamCaseFigures() {
    State* state = m_state.get();
    return queue<TeamCaseFigures>(true, [state] {
        return state->askServer(
            [state] { return state->m_server->caseFigures(state->m_settings.survey); });
    });
}

std::future<std::vector<std::string>> TeamClient::holdRecalls(std::vector<std::string> numbers,
                                                              std::int32_t minutes) {
    State* state = m_state.get();
    return queue<std::vector<std::string>>(true, [state, numbers = std::move(numbers), minutes] {
        return state->askServer([&] {
            return state->m_server->holdRecalls(state->m_settings.survey, numbers, minutes);
        });
    });
}

std::future<TeamSampleList> TeamClient::takeSampleList(std::string listId, std::int32_t count) {
    State* state = m_state.get();
    return queue<TeamSampleList>(true, [state, listId = std::move(listId), count] {
        TeamSampleList list;
        list.listId = listId.empty() ? newListId() : listId;
        list.numbers = state->askServer([&] {
            return state->m_server->takeSampleNumbers(
                state->m_settings.survey, state->m_settings.interviewer, list.listId, count);
        });
        state->markConnected();
        return list;
    });
}

std::future<std::optional<TeamSampleState>> TeamClient::sampleState() {
    State* state = m_state.get();
    return queue<std::optional<TeamSampleState>>(true, [state] {
        auto answer = state->askServer(
            [state] { return state->m_server->sampleState(state->m_settings.survey); });
        state->markConnected();
        return answer;
    });
}

std::future<TeamSampleState> TeamClient::releaseReplicate() {
    State* state = m_state.get();
    return queue<TeamSampleState>(true, [state] {
        state->sendFirst();
        try {
            state->m_server->releaseReplicate(state->m_settings.survey);
            std::optional<TeamSampleState> after =
                state->m_server->sampleState(state->m_settings.survey);
            if (!after) {
                throw Error(Problem::NoSamplePlan, "Выборки опроса на сервере больше нет.");
            }
            state->markConnected();
            return *after;
        } catch (const Error& e) {
            // An interviewer's login may not release: that says nothing of the link.
            if (e.problem() != Problem::Permission) state->markFailed(e);
            throw;
        }
    });
}

std::future<void> TeamClient::sync() {
    State* state = m_state.get();
    return queue<void>(true, [state] { state->flushJournal(); });
}

}  // namespace team
