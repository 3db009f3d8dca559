#pragma once

#include <functional>
#include <future>
#include <optional>

#include <QPointer>
#include <QString>

#include "ResultsPane.h"
#include "team/TeamServer.h"

namespace ui {

class BackgroundJob;

/// The results window's pane of the survey over the whole team: its figures by case (by
/// number) as the team's server counts them, asked for when the pane is first looked at and
/// on Обновить. The answer
/// is awaited by a background job; the window never waits for the server.
class TeamPane : public ResultsPane {
    Q_OBJECT
public:
    /// teamSummary asks the server for the survey's figures by case; survey names it in the
    /// heading.
    TeamPane(std::function<std::future<team::TeamCaseFigures>()> teamSummary, QString survey,
             QWidget* parent = nullptr);
    ~TeamPane() override;

    /// Asks the server for the figures, unless a question is on its way already.
    void requestTeam();
    /// Asks for the figures when they are neither shown nor on their way.
    void lookedAt();

    const report::Summary* summary() const override;
    bool offersExport() const override { return false; }
    void refresh() override { requestTeam(); }

private:
    void teamAnswered(const team::TeamCaseFigures* team, const QString& error);

    std::function<std::future<team::TeamCaseFigures>()> m_teamSummary;
    QString m_survey;
    std::optional<report::Summary> m_summary;
    /// The question to the server on its way, while there is one.
    QPointer<BackgroundJob> m_job;
};

}  // namespace ui
