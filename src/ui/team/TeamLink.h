#pragma once

#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "settings/ProgramSettings.h"
#include "team/TeamClient.h"
#include "ui/common/BackgroundJob.h"

namespace ui {

/// The team settings as the library takes them.
team::TeamSettings teamSettingsOf(const settings::TeamKeys& keys);

/// The window side of the team's work: one TeamClient while team settings are set, its
/// status for the status bar on the window thread, and the jobs waiting for its answers.
class TeamLink : public QObject {
    Q_OBJECT
public:
    /// The journal lives at journalPath, beside the settings file.
    explicit TeamLink(std::string journalPath, QObject* parent = nullptr);
    ~TeamLink() override;

    /// Makes the client afresh for these settings, or drops it when they are not set. Returns
    /// at once, whatever the old client was doing; the jobs waiting for it go with it.
    void configure(const settings::TeamKeys& keys);
    /// The client, or nullptr without team settings.
    team::TeamClient* client() const { return m_client.get(); }
    bool used() const { return m_client != nullptr; }
    /// The status bar's text of now.
    QString statusText() const { return m_text; }
    /// The client's status of now, as the window thread last heard it.
    const team::TeamStatus& status() const { return m_status; }

    /// A job that waits for an answer of the client of now and hands it to onDone (or the
    /// message to onFailed) on the window thread; it goes, reporting nothing, when the link
    /// is configured afresh or goes itself.
    template <typename T, typename Done>
    BackgroundJob* whenReady(std::future<T> future, Done onDone,
                             BackgroundJob::Failure onFailed = {}) {
        return awaitFuture(m_calls, std::move(future), std::move(onDone), std::move(onFailed));
    }

    /// A re-call list made with these numbers held on the server for this login. When the
    /// list goes (its window closed, saved or not) the holds that no other open re-call list
    /// of the same client keeps are given up through the client's journal, so that others may
    /// call them at once, now or once the server is back. Holds of a client configured away
    /// meanwhile are left to run out.
    void recallListHeld(QObject* list, std::vector<std::string> numbers);

signals:
    void statusChanged(const QString& text);
    /// The notices waiting to be seen may be others now (TeamClient::noticesToShow).
    void noticesChanged();

private:
    /// The client's status as its handler posts it, from whichever thread that runs on; it
    /// reaches this link queued, and counts only if it comes from the client of now.
    void post(unsigned generation, const team::TeamStatus& status);
    void show(const team::TeamStatus& status);

    std::string m_journalPath;
    std::unique_ptr<team::TeamClient> m_client;
    /// Counts the clients made, so that a status posted by an old one is dropped.
    unsigned m_generation = 0;
    /// Gives up the holds of a re-call list that went.
    void releaseRecallsOf(QObject* list);

    QString m_text;
    team::TeamStatus m_status;
    /// The numbers each open re-call list holds, and the client (by generation) that holds
    /// them.
    struct RecallHolds {
        unsigned generation = 0;
        std::vector<std::string> numbers;
    };
    std::map<QObject*, RecallHolds> m_recallHolds;
    /// The parent of the jobs waiting for the client of now.
    QObject* m_calls = nullptr;
};

}  // namespace ui
