#include "TeamLink.h"

#include "ui/common/ErrorDisplay.h"

namespace ui {

team::TeamSettings teamSettingsOf(const settings::TeamKeys& keys) {
    return {keys.server, keys.survey, keys.interviewer};
}

TeamLink::TeamLink(std::string journalPath, QObject* parent)
    : QObject(parent), m_journalPath(std::move(journalPath)), m_calls(new QObject(this)) {
    m_text = QString::fromStdString(team::TeamStatus{}.text());
    connect(
        this, &TeamLink::statusPosted, this,
        [this](unsigned generation, const QString& text) {
            if (generation == m_generation) show(text);
        },
        Qt::QueuedConnection);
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
        show(QString::fromStdString(team::TeamStatus{}.text()));
        return;
    }
    try {
        m_client = std::make_unique<team::TeamClient>(settings, m_journalPath);
    } catch (const std::exception& error) {
        show(QStringLiteral("Команда: %1").arg(errorText(error)));
        return;
    }
    m_client->setStatusHandler([this, generation](const team::TeamStatus& status) {
        emit statusPosted(generation, QString::fromStdString(status.text()));
    });
    show(QString::fromStdString(m_client->status().text()));
}

void TeamLink::show(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    emit statusChanged(text);
}

}  // namespace ui
