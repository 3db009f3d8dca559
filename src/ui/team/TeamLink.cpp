#include "TeamLink.h"

#include <algorithm>

#include "ui/common/ErrorDisplay.h"

namespace ui {

team::TeamSettings teamSettingsOf(const settings::TeamKeys& keys) {
    return {keys.server, keys.survey, keys.interviewer};
}

TeamLink::TeamLink(std::string journalPath, QObject* parent)
    : QObject(parent), m_journalPath(std::move(journalPath)), m_calls(new QObject(this)) {
    m_text = QString::fromStdString(m_status.text());
}

TeamLink::~TeamLink() {
    // The client goes while this link is whole: once its destructor has returned, its
    // handler posts nothing more here.
    m_client.reset();
}

void TeamLink::configure(const settings::TeamKeys& keys) {
    // What the old client still owes belongs to the settings of before: its waiting jobs go
    // and report nothing, and the client itself goes without waiting for its worker.
    delete m_calls;
    m_calls = new QObject(this);
    m_client.reset();
    const unsigned generation = ++m_generation;
    const team::TeamSettings settings = teamSettingsOf(keys);
    if (!settings.used()) {
        show({});
        return;
    }
    try {
        m_client = std::make_unique<team::TeamClient>(settings, m_journalPath);
    } catch (const std::exception& error) {
        team::TeamStatus refused;
        refused.state = team::LinkState::Refused;
        refused.problem = team::Problem::Journal;
        refused.message = errorText(error).toStdString();
        show(refused);
        return;
    }
    m_client->setStatusHandler(
        [this, generation](const team::TeamStatus& status) { post(generation, status); });
    show(m_client->status());
}

void TeamLink::recallListHeld(QObject* list, std::vector<std::string> numbers) {
    if (list == nullptr || numbers.empty() || !m_client) return;
    std::sort(numbers.begin(), numbers.end());
    const bool known = m_recallHolds.count(list) > 0;
    m_recallHolds[list] = {m_generation, std::move(numbers)};
    if (!known) {
        connect(list, &QObject::destroyed, this, [this, list] { releaseRecallsOf(list); });
    }
}

void TeamLink::releaseRecallsOf(QObject* list) {
    const auto it = m_recallHolds.find(list);
    if (it == m_recallHolds.end()) return;
    const RecallHolds gone = std::move(it->second);
    m_recallHolds.erase(it);
    if (!m_client || gone.generation != m_generation) return;
    // A number another open re-call list holds too stays held for that one.
    std::vector<std::string> released;
    for (const std::string& number : gone.numbers) {
        const bool keptElsewhere =
            std::any_of(m_recallHolds.begin(), m_recallHolds.end(), [&](const auto& other) {
                return other.second.generation == m_generation &&
                       std::binary_search(other.second.numbers.begin(), other.second.numbers.end(),
                                          number);
            });
        if (!keptElsewhere) released.push_back(number);
    }
    if (released.empty()) return;
    try {
        m_client->releaseRecalls(std::move(released));
    } catch (const std::exception&) {
        // The journal could not be written: the holds run out in their time.
    }
}

void TeamLink::post(unsigned generation, const team::TeamStatus& status) {
    // Queued on this link: the handler may run on the client's worker thread.
    QMetaObject::invokeMethod(
        this,
        [this, generation, status] {
            if (generation == m_generation) show(status);
        },
        Qt::QueuedConnection);
}

void TeamLink::show(const team::TeamStatus& status) {
    const bool noticesOthers =
        status.notices != m_status.notices || status.notice != m_status.notice;
    m_status = status;
    const QString text = QString::fromStdString(status.text());
    if (text != m_text) {
        m_text = text;
        emit statusChanged(text);
    }
    if (noticesOthers) emit noticesChanged();
}

}  // namespace ui
