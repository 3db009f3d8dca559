#include "TeamClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include "Error.h"
#include "Schema.h"
#include "phonelist/Fields.h"

namespace team {

struct Cancellation::State {
    enum class Made { Nothing, Reserved, Journaled };
    std::atomic<bool> cancelled{false};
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
            return "результаты списка «" + entry.list + "»";
        case JournalEntry::Kind::Release:
            return "отказ от списка";
    }
    return "запись";
}

}  // namespace

std::string TeamStatus::text() const {
    switch (state) {
        case LinkState::NotUsed:
            return "Команда: не используется";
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
    for (const phonelist::Row& row : table.rows()) {
        for (int slot = 1; slot <= phonelist::kSlotCount; ++slot) {
            const auto* tel =
                std::get_if<std::string>(&row[static_cast<std::size_t>(phonelist::telField(slot))]);
            if (!tel || tel->find_first_not_of(' ') == std::string::npos) continue;
            ResultRow r{*tel, std::nullopt, {}};
            if (const auto* mark = std::get_if<std::int32_t>(
                    &row[static_cast<std::size_t>(phonelist::markField(slot))])) {
                r.code = *mark;
            }
            if (const auto* note = std::get_if<std::string>(
                    &row[static_cast<std::size_t>(phonelist::noteField(slot))])) {
                r.note = *note;
            }
            rows.push_back(std::move(r));
        }
    }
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
        m_status.problem = e.problem();
        m_status.message = e.what();
    }
    try {
        m_journal = std::make_unique<Journal>(journalPath);
    } catch (const Error& e) {
        // Kept aside for a person to look at; the work goes on in a fresh journal, which
        // keeps the notice until the user has seen it.
        const std::string aside = journalPath + ".damaged";
        std::rename(journalPath.c_str(), aside.c_str());
        try {
            m_journal = std::make_unique<Journal>(journalPath);
            TeamNotice notice;
            notice.kind = TeamNotice::Kind::Journal;
            notice.text = std::string(e.what()) + " Он сохранён как «" + aside + "».";
            m_journal->addNotice(std::move(notice));
        } catch (const Error& again) {
            m_journal.reset();
            m_status.state = LinkState::Refused;
            m_status.problem = again.problem();
            m_status.message = again.what();
        }
    }
    if (m_journal) {
        m_status.pending = m_journal->entries().size();
        m_joined = m_journal->blacklistPosition();
        m_status.notices = m_journal->notices().size();
        if (!m_journal->notices().empty()) m_status.notice = m_journal->notices().front().text;
    }
    if (m_status.state == LinkState::NotUsed) m_status.state = LinkState::Offline;
    m_status.offlineSince = std::time(nullptr);
    m_retryDue = m_server && m_status.pending > 0;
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

std::vector<TeamNotice> TeamClient::noticesToShow() const {
    std::lock_guard lock(m_journalMutex);
    return m_journal ? m_journal->notices() : std::vector<TeamNotice>{};
}

void TeamClient::acknowledge(std::uint64_t noticeId) {
    {
        std::lock_guard lock(m_journalMutex);
        if (!m_journal) return;
        m_journal->removeNotice(noticeId);
    }
    post([this] { publish(); });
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
        task();
        lock.lock();
    }
}

void TeamClient::publish() {
    std::function<void(const TeamStatus&)> handler;
    TeamStatus status;
    std::size_t pending = 0;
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
    {
        std::lock_guard lock(m_mutex);
        m_status.pending = pending;
        m_status.notices = notices;
        m_status.notice = notice;
        handler = m_handler;
        status = m_status;
    }
    if (handler) handler(status);
}

void TeamClient::markConnected() {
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

void TeamClient::markFailed(const Error& e) {
    {
        std::lock_guard lock(m_mutex);
        if (e.transient()) {
            if (m_status.state != LinkState::Offline) m_status.offlineSince = std::time(nullptr);
            m_status.state = LinkState::Offline;
            m_status.problem = e.problem();
            m_status.message = e.what();
        } else if (e.problem() != Problem::Server && e.problem() != Problem::Conflict &&
                   e.problem() != Problem::Cancelled) {
            if (e.problem() == Problem::UnknownSurvey) m_surveyState = SurveyState::Unknown;
            m_status.state = LinkState::Refused;
            m_status.problem = e.problem();
            m_status.message = e.what();
        }
    }
    publish();
}

void TeamClient::notify(TeamNotice notice) {
    std::lock_guard lock(m_journalMutex);
    try {
        m_journal->addNotice(std::move(notice));
    } catch (const Error&) {
        // The journal cannot be written: the status says so at the next entry.
    }
}

void TeamClient::connect() {
    const bool wasConnected = m_server->connection().connected();
    m_server->open();
    // A survey a supervisor adds later is found at the next look.
    if (!wasConnected || !m_surveyChecked || m_surveyState == SurveyState::Unknown) {
        m_surveyState = m_server->surveyState(m_settings.survey);
        m_surveyChecked = true;
    }
}

void TeamClient::sendEntry(const JournalEntry& entry) {
    switch (entry.kind) {
        case JournalEntry::Kind::BlacklistLine: {
            // Consecutive lines go in one statement.
            std::vector<std::string> lines;
            std::vector<std::uint64_t> sequences;
            {
                std::lock_guard lock(m_journalMutex);
                for (const JournalEntry& e : m_journal->entries()) {
                    if (e.kind != JournalEntry::Kind::BlacklistLine ||
                        lines.size() >= static_cast<std::size_t>(kMaxLinesPerCall)) {
                        break;
                    }
                    lines.push_back(e.line);
                    sequences.push_back(e.sequence);
                }
            }
            const std::vector<std::string> refused = m_server->addBlacklistLines(lines);
            std::lock_guard lock(m_journalMutex);
            std::vector<std::uint64_t> sent;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (std::find(refused.begin(), refused.end(), lines[i]) == refused.end()) {
                    sent.push_back(sequences[i]);
                }
            }
            m_journal->remove(sent);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (std::find(refused.begin(), refused.end(), lines[i]) == refused.end()) continue;
                m_journal->setAside(sequences[i],
                                    "сервер принимает только строки из одного номера");
                TeamNotice notice;
                notice.kind = TeamNotice::Kind::SetAside;
                notice.text = "Сервер команды не принял строку черного списка «" + lines[i] +
                              "»: она осталась только в черном списке этой машины.";
                m_journal->addNotice(std::move(notice));
            }
            return;
        }
        case JournalEntry::Kind::Reservation: {
            const std::vector<std::string> held = m_server->registerOffline(
                entry.survey, entry.station, entry.interviewer, entry.list, entry.numbers);
            std::lock_guard lock(m_journalMutex);
            m_journal->remove(entry.sequence);
            if (!held.empty()) {
                TeamNotice notice;
                notice.kind = TeamNotice::Kind::Overlap;
                notice.list = entry.list;
                notice.numbers = held;
                notice.text =
                    "Номера списка, составленного без связи, уже выданы другим "
                    "интервьюерам (" +
                    std::to_string(held.size()) + "): " + joined(held, 10) +
                    ". Их не звоните: результаты по ним не войдут в итоги команды.";
                m_journal->addNotice(std::move(notice));
            }
            return;
        }
        case JournalEntry::Kind::Results: {
            const std::vector<std::string> notCounted =
                m_server->uploadResults(entry.survey, entry.interviewer, entry.list, entry.rows);
            std::lock_guard lock(m_journalMutex);
            m_journal->remove(entry.sequence);
            std::vector<std::string>& told = m_toldNotCounted[entry.list];
            if (!notCounted.empty() && notCounted != told) {
                TeamNotice notice;
                notice.kind = TeamNotice::Kind::NotCounted;
                notice.list = entry.list;
                notice.numbers = notCounted;
                notice.text = "Результаты " + std::to_string(notCounted.size()) +
                              " номеров списка «" + entry.list +
                              "» не вошли в итоги команды: эти номера выданы не вам (" +
                              joined(notCounted, 10) + ").";
                m_journal->addNotice(std::move(notice));
            }
            told = notCounted;
            return;
        }
        case JournalEntry::Kind::Release:
            m_server->releaseList(entry.survey, entry.list);
            std::lock_guard lock(m_journalMutex);
            m_journal->remove(entry.sequence);
            return;
    }
}

void TeamClient::flushJournal() {
    if (!m_server || !m_journal) throw notUsed(m_refusal);
    {
        std::lock_guard lock(m_journalMutex);
        try {
            // Another copy of the program may have added or sent entries.
            m_journal->reload();
        } catch (const Error& e) {
            markFailed(e);
            throw;
        }
    }
    try {
        connect();
    } catch (const Error& e) {
        {
            std::lock_guard lock(m_mutex);
            m_retryDue = true;
        }
        markFailed(e);
        throw;
    }
    // In order: a later entry may rest on an earlier one (a list's results on its
    // reservation).
    while (true) {
        JournalEntry entry;
        {
            std::lock_guard lock(m_journalMutex);
            if (m_journal->entries().empty()) break;
            entry = m_journal->entries().front();
        }
        try {
            sendEntry(entry);
        } catch (const Error& e) {
            if (!refusedForGood(e)) {
                {
                    std::lock_guard lock(m_mutex);
                    m_retryDue = true;
                }
                markFailed(e);
                throw;
            }
            try {
                std::lock_guard lock(m_journalMutex);
                m_journal->setAside(entry.sequence, e.what());
                TeamNotice notice;
                notice.kind = TeamNotice::Kind::SetAside;
                notice.text = "Сервер команды не принял " + entryName(entry) + ": " + e.what() +
                              " Запись сохранена в «" + m_journal->refusedPath() + "».";
                m_journal->addNotice(std::move(notice));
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

std::string TeamClient::newListId() {
    static const char* kHex = "0123456789abcdef";
    std::random_device device;
    std::string id;
    for (int i = 0; i < 32; ++i) id += kHex[device() % 16];
    return id;
}

std::optional<Error> TeamClient::unusable(bool needsServer) const {
    if (!m_journal || (needsServer && !m_server)) return notUsed(m_refusal);
    return std::nullopt;
}

template <typename T, typename Work>
std::future<T> TeamClient::queue(bool needsServer, Work work) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    if (const std::optional<Error> refusal = unusable(needsServer)) {
        promise->set_exception(std::make_exception_ptr(*refusal));
        return future;
    }
    post([promise, work = std::move(work)]() mutable { settle(*promise, work); });
    return future;
}

template <typename Ask>
auto TeamClient::askServer(Ask ask) {
    sendFirst();
    try {
        return ask();
    } catch (const Error& e) {
        markFailed(e);
        throw;
    }
}

void TeamClient::journal(std::vector<JournalEntry> entries) {
    if (entries.empty()) return;
    std::lock_guard lock(m_journalMutex);
    m_journal->add(std::move(entries));
}

void TeamClient::sendFirst() {
    try {
        flushJournal();
    } catch (const Error& e) {
        // An entry waiting on another session, or a journal that cannot be written, is no
        // reason to keep the user from the server.
        if (e.problem() != Problem::Conflict && e.problem() != Problem::Journal) throw;
    }
}

std::future<BlacklistUpdate> TeamClient::fetchNewBlacklistLines() {
    return queue<BlacklistUpdate>(true, [this] {
        BlacklistPosition from;
        {
            std::lock_guard lock(m_mutex);
            from = m_joined;
        }
        return askServer([&] { return m_server->blacklistSince(from); });
    });
}

void TeamClient::blacklistLinesJoined(const BlacklistPosition& next) {
    std::lock_guard lock(m_mutex);
    m_joined = next;
}

void TeamClient::confirmBlacklistLines() {
    BlacklistPosition position;
    {
        std::lock_guard lock(m_mutex);
        position = m_joined;
    }
    std::lock_guard lock(m_journalMutex);
    if (m_journal) m_journal->setBlacklistPosition(position);
}

std::future<void> TeamClient::sendBlacklistLines(std::vector<std::string> lines) {
    if (!unusable(true)) {
        std::vector<JournalEntry> entries;
        for (const std::string& line : lines) {
            if (!isShareableBlacklistLine(line)) continue;
            JournalEntry& entry = entries.emplace_back();
            entry.kind = JournalEntry::Kind::BlacklistLine;
            entry.line = line;
        }
        journal(std::move(entries));
    }
    return queue<void>(true, [this] {
        publish();
        try {
            flushJournal();
        } catch (const Error& e) {
            // Kept in the journal: the call has done its part.
            if (!worksOffline(e)) throw;
        }
    });
}

std::future<ReservedList> TeamClient::makeReservedList(
    std::unique_ptr<phonelist::PhoneDocument> document, std::int32_t count,
    std::string blacklistText, phonelist::GenerateEnvironment environment,
    Cancellation cancellation) {
    auto shared = std::make_shared<std::unique_ptr<phonelist::PhoneDocument>>(std::move(document));
    auto state = cancellation.m_state;
    return queue<ReservedList>(true, [this, shared, count, blacklistText = std::move(blacklistText),
                                      environment, state]() mutable {
        if (state->cancelled) throw Error(Problem::Cancelled, "Новый список отменён.");
        ReservedList list;
        list.document = std::move(*shared);
        // The window's random source belongs to the window's thread.
        if (!environment.random) environment.random = &m_random;
        const std::string listId = newListId();
        list.listId = listId;
        try {
            sendFirst();
            list.result =
                m_server->makeReservedList(*list.document, count, blacklistText, m_settings.survey,
                                           m_settings.interviewer, listId, environment);
            {
                std::lock_guard lock(state->mutex);
                state->made = Cancellation::State::Made::Reserved;
                state->listId = listId;
            }
            markConnected();
            return list;
        } catch (const Error& e) {
            markFailed(e);
            if (!worksOffline(e)) throw;
        }
        list.result = list.document->Generate(count, blacklistText, environment);
        JournalEntry entry;
        entry.kind = JournalEntry::Kind::Reservation;
        entry.survey = m_settings.survey;
        entry.interviewer = m_settings.interviewer;
        entry.list = listId;
        entry.station = list.document->station();
        entry.numbers = numbersOf(*list.document);
        if (!entry.numbers.empty() && !state->cancelled) {
            std::uint64_t sequence = 0;
            {
                std::lock_guard lock(m_journalMutex);
                sequence = m_journal->add(std::move(entry));
            }
            std::lock_guard lock(state->mutex);
            state->made = Cancellation::State::Made::Journaled;
            state->listId = listId;
            state->sequence = sequence;
        }
        publish();
        list.status = ReserveStatus::Offline;
        list.message =
            "Список не зарезервирован: нет связи с сервером команды. Его номера могут "
            "совпасть с номерами других интервьюеров; в общий реестр они попадут, когда "
            "связь вернётся.";
        return list;
    });
}

void TeamClient::cancelList(const Cancellation& cancellation) {
    auto state = cancellation.m_state;
    state->cancelled = true;
    if (unusable(true)) return;
    // After the list's own task, which is before it in the queue.
    post([this, state] { releaseMade(state); });
}

void TeamClient::releaseMade(const std::shared_ptr<Cancellation::State>& state) {
    Cancellation::State::Made made;
    std::string listId;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(state->mutex);
        made = state->made;
        listId = state->listId;
        sequence = state->sequence;
        state->made = Cancellation::State::Made::Nothing;
    }
    if (made == Cancellation::State::Made::Nothing) return;
    if (made == Cancellation::State::Made::Journaled) {
        std::lock_guard lock(m_journalMutex);
        try {
            m_journal->reload();
            const auto& entries = m_journal->entries();
            const bool waiting =
                std::any_of(entries.begin(), entries.end(),
                            [&](const JournalEntry& e) { return e.sequence == sequence; });
            if (waiting) {
                // Never sent: it never reaches the register.
                m_journal->remove(sequence);
                made = Cancellation::State::Made::Nothing;
            }
        } catch (const Error&) {
        }
    }
    if (made != Cancellation::State::Made::Nothing) {
        try {
            connect();
            m_server->releaseList(m_settings.survey, listId);
            publish();
            return;
        } catch (const Error&) {
            // Released when the server is back, after whatever waits before it.
        }
        JournalEntry release;
        release.kind = JournalEntry::Kind::Release;
        release.survey = m_settings.survey;
        release.interviewer = m_settings.interviewer;
        release.list = listId;
        try {
            journal({release});
            std::lock_guard lock(m_mutex);
            m_retryDue = true;
        } catch (const Error& e) {
            markFailed(e);
        }
    }
    publish();
}

std::future<void> TeamClient::uploadResults(std::string listName, std::vector<ResultRow> rows) {
    if (!unusable(true)) {
        std::vector<JournalEntry> entries(1);
        JournalEntry& entry = entries.front();
        entry.kind = JournalEntry::Kind::Results;
        entry.survey = m_settings.survey;
        entry.interviewer = m_settings.interviewer;
        entry.list = std::move(listName);
        entry.rows = std::move(rows);
        journal(std::move(entries));
    }
    return queue<void>(true, [this] {
        publish();
        try {
            flushJournal();
        } catch (const Error& e) {
            if (!worksOffline(e)) throw;
        }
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
