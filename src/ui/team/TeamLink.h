#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "settings/ProgramSettings.h"
#include "team/TeamClient.h"

class QWidget;

namespace ui {

/// The team settings as the library takes them.
team::TeamSettings teamSettingsOf(const settings::TeamKeys& keys);

/// Waits for ready() while the window stays alive: a modal "Связь с сервером…" box comes up
/// once the wait lasts, and its Отмена gives up. Returns whether ready() came true.
bool waitWithProgress(QWidget* parent, const std::function<bool()>& ready);

/// Whether the future has its value or error now.
template <typename T>
bool isReady(const std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

/// The window side of the team's work: one TeamClient while team settings are set, its
/// status for the status bar on the window thread, and the futures nobody waits for.
class TeamLink : public QObject {
    Q_OBJECT
public:
    /// The journal lives at journalPath, beside the settings file.
    explicit TeamLink(std::string journalPath, QObject* parent = nullptr);
    ~TeamLink() override;

    /// Makes the client afresh for these settings, or drops it when they are not set.
    void configure(const settings::TeamKeys& keys);
    /// The client, or nullptr without team settings.
    team::TeamClient* client() const { return m_client.get(); }
    bool used() const { return m_client != nullptr; }
    /// The status bar's text of now.
    QString statusText() const { return m_text; }

    /// Runs done on the window thread once the future is ready; nothing if this link is
    /// configured afresh or goes before then.
    template <typename T>
    void whenReady(std::future<T> future, std::function<void(std::future<T>&)> done) {
        auto shared = std::make_shared<std::future<T>>(std::move(future));
        m_pending.push_back({[shared] { return isReady(*shared); },
                             [shared, done = std::move(done)] { done(*shared); }});
        if (!m_poll.isActive()) m_poll.start();
    }
    /// Keeps a future whose outcome only the status reports.
    void keep(std::future<void> future) {
        whenReady<void>(std::move(future), [](std::future<void>& f) {
            try {
                f.get();
            } catch (const std::exception&) {
                // The status bar says what went wrong; the work waits in the journal.
            }
        });
    }

signals:
    void statusChanged(const QString& text);

private:
    struct Pending {
        std::function<bool()> ready;
        std::function<void()> done;
    };
    void poll();
    void show(const QString& text);

    std::string m_journalPath;
    std::unique_ptr<team::TeamClient> m_client;
    /// Counts the clients made, so that a status posted by an old one is dropped.
    unsigned m_generation = 0;
    QString m_text;
    std::vector<Pending> m_pending;
    QTimer m_poll;
};

}  // namespace ui
