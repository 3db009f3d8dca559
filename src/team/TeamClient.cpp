#include "TeamClient.h"

#include <cstdio>
#include <random>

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

}  // namespace

std::string TeamStatus::text() const {
    switch (state) {
        case LinkState::NotUsed:
            return "Команда: не используется";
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

TeamClient::TeamClient(TeamSettings settings, std::string journalPath)
    : TeamClient(std::move(settings), std::move(journalPath), Options{}) {}

TeamClient::TeamClient(TeamSettings settings, std::string journalPath, Options options)
    : m_settings(std::move(settings)), m_options(options) {
    m_status.survey = m_settings.survey;
    m_random.seed(std::random_device{}());
    if (!m_settings.used()) return;
    try {
        m_server = std::make_unique<TeamServer>(m_settings.server, m_options.timeouts);
    } catch (const Error& e) {
        m_refusal = e;
        m_status.state = LinkState::Refused;
        m_status.message = e.what();
    }
    try {
        m_journal = std::make_unique<Journal>(journalPath);
    } catch (const Error& e) {
        // Kept aside for a person to look at; the work goes on in a fresh journal.
        const std::string aside = journalPath + ".damaged";
        std::rename(journalPath.c_str(), aside.c_str());
        m_status.state = LinkState::Refused;
        m_status.message = e.what();
        m_status.notice = e.what();
        try {
            m_journal = std::make_unique<Journal>(journalPath);
        } catch (const Error&) {
        }
    }
    if (m_journal) m_status.pending = m_journal->entries().size();
    if (m_status.state == LinkState::NotUsed) m_status.state = LinkState::Offline;
    m_status.offlineSince = std::time(nullptr);
    m_worker = std::thread([this] { run(); });
}

TeamClient::~TeamClient() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

TeamStatus TeamClient::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void TeamClient::setStatusHandler(std::function<void(const TeamStatus&)> handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void TeamClient::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TeamClient::run() {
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

void TeamClient::publish() {
    std::function<void(const TeamStatus&)> handler;
    TeamStatus status;
    {
        std::lock_guard lock(m_mutex);
        if (m_journal) m_status.pending = m_journal->entries().size();
        handler = m_handler;
        status = m_status;
    }
    if (handler) handler(status);
}

void TeamClient::markConnected() {
    {
        std::lock_guard lock(m_mutex);
        m_status.state = LinkState::Connected;
        m_status.message.clear();
    }
    publish();
}

void TeamClient::markFailed(const Error& e) {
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

void TeamClient::flushJournal() {
    if (!m_server || !m_journal) throw notUsed(m_refusal);
    try {
        // In order: a later entry may rest on an earlier one (a list's results on its
        // reservation), and a failure stops the round with the rest kept.
        while (!m_journal->entries().empty()) {
            const JournalEntry entry = m_journal->entries().front();
            switch (entry.kind) {
                case JournalEntry::Kind::BlacklistLine: {
                    // Consecutive lines go in one statement.
                    std::vector<std::string> lines;
                    std::vector<std::uint64_t> sequences;
                    for (const JournalEntry& e : m_journal->entries()) {
                        if (e.kind != JournalEntry::Kind::BlacklistLine) break;
                        lines.push_back(e.line);
                        sequences.push_back(e.sequence);
                    }
                    m_server->addBlacklistLines(lines);
                    for (std::uint64_t s : sequences) m_journal->remove(s);
                    continue;
                }
                case JournalEntry::Kind::Reservation: {
                    const std::vector<std::string> held = m_server->registerOffline(
                        entry.survey, entry.station, entry.interviewer, entry.list, entry.numbers);
                    m_journal->remove(entry.sequence);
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
                    m_journal->remove(entry.sequence);
                    continue;
            }
        }
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
    markConnected();
}

std::string TeamClient::newListId() {
    static const char* kHex = "0123456789abcdef";
    std::random_device device;
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[device() % 16];
    return id;
}

template <typename T, typename Work>
std::future<T> TeamClient::queue(bool needsServer, Work work) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if (!m_journal || (needsServer && !m_server)) {
        promise->set_exception(std::make_exception_ptr(notUsed(m_refusal)));
        return future;
    }
    post([promise, work = std::move(work)]() mutable { settle(*promise, work); });
    return future;
}

template <typename Ask>
auto TeamClient::askServer(Ask ask) {
    try {
        flushJournal();
        return ask();
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
}

void TeamClient::journalAndSend(std::vector<JournalEntry> entries) {
    for (JournalEntry& entry : entries) m_journal->add(std::move(entry));
    publish();
    try {
        flushJournal();
    } catch (const Error& e) {
        // Kept in the journal: the call has done its part.
        if (!worksOffline(e)) throw;
    }
}

std::future<BlacklistUpdate> TeamClient::fetchNewBlacklistLines() {
    return queue<BlacklistUpdate>(true, [this] {
        return askServer([this] { return m_server->blacklistSince(m_journal->blacklistId()); });
    });
}

std::future<void> TeamClient::confirmBlacklistLines(std::int64_t lastId) {
    return queue<void>(false, [this, lastId] {
        if (lastId > m_journal->blacklistId()) m_journal->setBlacklistId(lastId);
    });
}

std::future<void> TeamClient::sendBlacklistLines(std::vector<std::string> lines) {
    return queue<void>(true, [this, lines = std::move(lines)] {
        std::vector<JournalEntry> entries;
        for (const std::string& line : lines) {
            JournalEntry& entry = entries.emplace_back();
            entry.kind = JournalEntry::Kind::BlacklistLine;
            entry.line = line;
        }
        journalAndSend(std::move(entries));
    });
}

std::future<ReservedList> TeamClient::makeReservedList(
    std::unique_ptr<phonelist::PhoneDocument> document, std::int32_t count,
    std::string blacklistText, phonelist::GenerateEnvironment environment) {
    auto shared = std::make_shared<std::unique_ptr<phonelist::PhoneDocument>>(std::move(document));
    return queue<ReservedList>(true, [this, shared, count, blacklistText = std::move(blacklistText),
                                      environment]() mutable {
        ReservedList list;
        list.document = std::move(*shared);
        // The window's random source belongs to the window's thread.
        if (!environment.random) environment.random = &m_random;
        const std::string listId = newListId();
        list.listId = listId;
        try {
            flushJournal();
            list.result =
                m_server->makeReservedList(*list.document, count, blacklistText, m_settings.survey,
                                           m_settings.interviewer, listId, environment);
            markConnected();
            return list;
        } catch (const Error& e) {
            markFailed(e);
            if (!worksOffline(e)) throw;
        }
        list.result = list.document->generate(count, blacklistText, environment);
        JournalEntry entry;
        entry.kind = JournalEntry::Kind::Reservation;
        entry.survey = m_settings.survey;
        entry.interviewer = m_settings.interviewer;
        entry.list = listId;
        entry.station = list.document->station();
        entry.numbers = numbersOf(*list.document);
        m_journal->add(std::move(entry));
        publish();
        list.status = ReserveStatus::Offline;
        list.message =
            "Список не зарезервирован: нет связи с сервером команды. Его номера могут "
            "совпасть с номерами других интервьюеров; в общий реестр они попадут, когда "
            "связь вернётся.";
        return list;
    });
}

std::future<void> TeamClient::uploadResults(std::string listName, std::vector<ResultRow> rows) {
    return queue<void>(true, [this, listName = std::move(listName), rows = std::move(rows)] {
        std::vector<JournalEntry> entries(1);
        JournalEntry& entry = entries.front();
        entry.kind = JournalEntry::Kind::Results;
        entry.survey = m_settings.survey;
        entry.interviewer = m_settings.interviewer;
        entry.list = listName;
        entry.rows = rows;
        journalAndSend(std::move(entries));
    });
}

std::future<TeamSummary> TeamClient::teamSummary() {
    return queue<TeamSummary>(true, [this] {
        return askServer([this] { return m_server->summary(m_settings.survey); });
    });
}

std::future<void> TeamClient::sync() {
    return queue<void>(true, [this] { flushJournal(); });
}

}  // namespace team
