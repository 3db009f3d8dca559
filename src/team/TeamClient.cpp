#include "TeamClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "Error.h"
#include "io/ReplaceFile.h"
#include "phonelist/NumberSlots.h"

namespace team {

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
            return "Команда: опрос " + survey;
        case LinkState::Offline: {
            char time[16] = "?";
            std::tm local{};
            if (localtime_r(&offlineSince, &local))
                std::strftime(time, sizeof time, "%H:%M", &local);
            return "Команда: нет связи с " + std::string(time) +
                   " (в очереди: " + std::to_string(pending) + ")";
        }
        case LinkState::Refused:
            return "Команда: " + message;
    }
    return {};
}

std::vector<ResultRow> resultRowsOf(const phonelist::PhoneTable& table) {
    std::vector<ResultRow> rows;
    phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& slot) {
        rows.push_back({std::string(slot.number), slot.code, std::string(slot.note)});
    });
    return rows;
}

struct TeamClient::State {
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
    /// What ask returns after the journal went out first; a failure marks the link.
    template <typename Ask>
    auto askServer(Ask ask);
    void journal(std::vector<JournalEntry> entries);
    /// Sends the journal; without the server its entries wait in it.
    void sendJournal();
    void run();
    void post(std::function<void()> task);
    void flushJournal();
    void markConnected();
    void markFailed(const Error& e);
    void publish();

    const TeamSettings m_settings;
    const Options m_options;
    // Set up before the worker starts; then the worker's alone.
    std::unique_ptr<TeamServer> m_server;
    std::optional<Error> m_refusal;  // why there is no server, when the settings name one
    phonelist::RandomSource m_random;

    // The caller's thread journals work before it is queued, the worker takes it out once
    // sent; the client lets the journal go when it goes.
    std::mutex m_journalMutex;
    std::unique_ptr<Journal> m_journal;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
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
        s.m_status.message = e.what();
    }
    try {
        s.m_journal = std::make_unique<Journal>(journalPath);
    } catch (const Error& e) {
        // Kept aside for a person to look at; the work goes on in a fresh journal.
        const std::string aside = journalPath + ".damaged";
        std::rename(journalPath.c_str(), aside.c_str());
        s.m_status.state = LinkState::Refused;
        s.m_status.message = e.what();
        s.m_status.notice = e.what();
        try {
            s.m_journal = std::make_unique<Journal>(journalPath);
        } catch (const Error&) {
        }
    }
    if (s.m_journal) s.m_status.pending = s.m_journal->entries().size();
    if (s.m_status.state == LinkState::NotUsed) s.m_status.state = LinkState::Offline;
    s.m_status.offlineSince = std::time(nullptr);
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
            const bool waiting = m_status.pending > 0 && m_status.state == LinkState::Offline;
            if (waiting) {
                m_wake.wait_for(lock, m_options.retry);
            } else {
                m_wake.wait(lock);
            }
            if (m_stop) break;
            if (m_queue.empty()) {
                if (m_status.pending == 0 || m_status.state != LinkState::Offline) continue;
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
        task();
        lock.lock();
    }
}

void TeamClient::State::publish() {
    // One status at a time, taken and handed on together, so that a later one never
    // overtakes an earlier one on its way to the window.
    std::lock_guard handlerLock(m_handlerMutex);
    std::optional<std::size_t> pending;
    {
        std::lock_guard lock(m_journalMutex);
        if (m_journal) pending = m_journal->entries().size();
    }
    TeamStatus status;
    {
        std::lock_guard lock(m_mutex);
        if (pending) m_status.pending = *pending;
        status = m_status;
    }
    if (m_handler) m_handler(status);
}

void TeamClient::State::markConnected() {
    {
        std::lock_guard lock(m_mutex);
        m_status.state = LinkState::Connected;
        m_status.message.clear();
    }
    publish();
}

void TeamClient::State::markFailed(const Error& e) {
    {
        std::lock_guard lock(m_mutex);
        if (e.transient()) {
            if (m_status.state != LinkState::Offline) m_status.offlineSince = std::time(nullptr);
            m_status.state = LinkState::Offline;
        } else if (e.problem() != Problem::Server && e.problem() != Problem::Permission &&
                   e.problem() != Problem::Conflict) {
            m_status.state = LinkState::Refused;
        }
        m_status.message = e.what();
    }
    publish();
}

void TeamClient::State::flushJournal() {
    if (!m_server || !hasJournal()) throw notUsed(m_refusal);
    try {
        // In order: a later entry may rest on an earlier one (a list's results on its
        // reservation), and a failure stops the round with the rest kept. The journal is
        // held only between the calls to the server, never across one.
        for (;;) {
            JournalEntry entry;
            std::vector<std::string> lines;
            std::vector<std::uint64_t> sequences;
            const bool more = withJournal([&](const Journal& journal) {
                if (journal.entries().empty()) return false;
                entry = journal.entries().front();
                if (entry.kind != JournalEntry::Kind::BlacklistLine) return true;
                // Consecutive lines go in one statement.
                for (const JournalEntry& e : journal.entries()) {
                    if (e.kind != JournalEntry::Kind::BlacklistLine) break;
                    lines.push_back(e.line);
                    sequences.push_back(e.sequence);
                }
                return true;
            });
            if (!more) break;
            switch (entry.kind) {
                case JournalEntry::Kind::BlacklistLine: {
                    m_server->addBlacklistLines(lines);
                    withJournal([&](Journal& journal) {
                        for (std::uint64_t s : sequences) journal.remove(s);
                    });
                    continue;
                }
                case JournalEntry::Kind::Reservation: {
                    const std::vector<std::string> held = m_server->registerOffline(
                        entry.survey, entry.station, entry.interviewer, entry.list, entry.numbers);
                    withJournal([&](Journal& journal) { journal.remove(entry.sequence); });
                    if (!held.empty()) {
                        std::lock_guard lock(m_mutex);
                        m_status.message =
                            "Номеров списка, составленного без связи, уже выдано "
                            "другим интервьюерам: " +
                            std::to_string(held.size()) + ".";
                    }
                    continue;
                }
                case JournalEntry::Kind::Results:
                    m_server->uploadResults(entry.survey, entry.interviewer, entry.list,
                                            entry.rows);
                    withJournal([&](Journal& journal) { journal.remove(entry.sequence); });
                    continue;
            }
        }
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
    markConnected();
}

template <typename T, typename Work>
std::future<T> TeamClient::queue(bool needsServer, Work work) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if (!m_state->hasJournal() || (needsServer && !m_state->m_server)) {
        promise->set_exception(std::make_exception_ptr(notUsed(m_state->m_refusal)));
        return future;
    }
    m_state->post([promise, work = std::move(work)]() mutable { settle(*promise, work); });
    return future;
}

template <typename Ask>
auto TeamClient::State::askServer(Ask ask) {
    try {
        flushJournal();
        return ask();
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
}

void TeamClient::State::journal(std::vector<JournalEntry> entries) {
    withJournal([&](Journal& journal) {
        for (JournalEntry& entry : entries) journal.add(std::move(entry));
    });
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
    if (state->m_server && state->hasJournal()) {
        try {
            state->journal(std::move(entries));
        } catch (...) {
            std::promise<void> failed;
            failed.set_exception(std::current_exception());
            return failed.get_future();
        }
        state->publish();
    }
    // Without a server or a journal the queue refuses at once, as it does every call.
    return queue<void>(true, [state] { state->sendJournal(); });
}

std::future<BlacklistUpdate> TeamClient::fetchNewBlacklistLines() {
    State* state = m_state.get();
    return queue<BlacklistUpdate>(true, [state] {
        return state->askServer([state] {
            const std::int64_t since =
                state->withJournal([](const Journal& journal) { return journal.blacklistId(); });
            return state->m_server->blacklistSince(since);
        });
    });
}

std::future<void> TeamClient::confirmBlacklistLines(std::int64_t lastId) {
    State* state = m_state.get();
    return queue<void>(false, [state, lastId] {
        state->withJournal([lastId](Journal& journal) {
            if (lastId > journal.blacklistId()) journal.setBlacklistId(lastId);
        });
    });
}

std::future<void> TeamClient::sendBlacklistLines(std::vector<std::string> lines) {
    std::vector<JournalEntry> entries;
    for (const std::string& line : lines) {
        JournalEntry& entry = entries.emplace_back();
        entry.kind = JournalEntry::Kind::BlacklistLine;
        entry.line = line;
    }
    return journalAndSend(std::move(entries));
}

std::future<ReservedList> TeamClient::makeReservedList(
    std::unique_ptr<phonelist::PhoneDocument> document, std::int32_t count,
    std::string blacklistText, phonelist::GenerateEnvironment environment) {
    auto shared = std::make_shared<std::unique_ptr<phonelist::PhoneDocument>>(std::move(document));
    State* state = m_state.get();
    return queue<ReservedList>(
        true,
        [state, shared, count, blacklistText = std::move(blacklistText), environment]() mutable {
            ReservedList list;
            list.document = std::move(*shared);
            // The window's random source belongs to the window's thread.
            if (!environment.random) environment.random = &state->m_random;
            const std::string listId = newListId();
            list.listId = listId;
            try {
                state->flushJournal();
                list.result = state->m_server->makeReservedList(
                    *list.document, count, blacklistText, state->m_settings.survey,
                    state->m_settings.interviewer, listId, environment);
                state->markConnected();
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
            state->journal({std::move(entry)});
            state->publish();
            list.status = ReserveStatus::Offline;
            list.message =
                "Список не зарезервирован: нет связи с сервером команды. Его номера могут "
                "совпасть с номерами других интервьюеров; в общий реестр они попадут, когда "
                "связь вернётся.";
            return list;
        });
}

std::future<void> TeamClient::uploadResults(std::string listName, std::vector<ResultRow> rows) {
    std::vector<JournalEntry> entries(1);
    JournalEntry& entry = entries.front();
    entry.kind = JournalEntry::Kind::Results;
    entry.survey = m_state->m_settings.survey;
    entry.interviewer = m_state->m_settings.interviewer;
    entry.list = std::move(listName);
    entry.rows = std::move(rows);
    return journalAndSend(std::move(entries));
}

std::future<TeamSummary> TeamClient::teamSummary() {
    State* state = m_state.get();
    return queue<TeamSummary>(true, [state] {
        return state->askServer(
            [state] { return state->m_server->summary(state->m_settings.survey); });
    });
}

std::future<void> TeamClient::sync() {
    State* state = m_state.get();
    return queue<void>(true, [state] { state->flushJournal(); });
}

}  // namespace team
