/*
 * Asks the team's server for one survey's figures and shows the answer, or the error, in the pane.
 * A request drops the old summary and starts a background job, whose two callbacks both end in
 * teamAnswered; that either fills the summary or leaves it empty. The job pointer and the optional
 * summary together tell whether figures are on their way, shown or still to be asked for.
 */
#include "TeamPane.h"

#include <QLabel>
#include <QVBoxLayout>

#include "SummaryView.h"
#include "report/TeamFigures.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"

namespace ui {

TeamPane::TeamPane(std::function<std::future<team::TeamCaseFigures>()> teamSummary, QString survey,
                   QWidget* parent)
    : ResultsPane(parent), m_teamSummary(std::move(teamSummary)), m_survey(std::move(survey)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel());
    layout->addWidget(&summaryView(), 1);
    showSummary(QStringLiteral("Опрос %1").arg(m_survey), nullptr);
}

// A question on its way goes with the pane; its answer is dropped.
TeamPane::~TeamPane() = default;

void TeamPane::requestTeam() {
    // One question at a time: Обновить while one is on its way waits for its answer.
    if (m_job) return;
    // The old figures go before the question is put, so summary() is null until an answer comes
    // and stays null after a failure, which lets lookedAt ask again.
    m_summary.reset();
    showSummary(QStringLiteral("Опрос %1: связь с сервером…").arg(m_survey), nullptr);
    std::future<team::TeamCaseFigures> answer;
    try {
        answer = m_teamSummary();
    } catch (const std::exception& error) {
        showSummary(errorText(error), nullptr);
        return;
    }
    m_job = awaitFuture(
        this, std::move(answer),
        [this](const team::TeamCaseFigures& team) { teamAnswered(&team, {}); },
        [this](const QString& error) { teamAnswered(nullptr, error); });
    emit busyChanged();
}

void TeamPane::lookedAt() {
    if (!m_summary && !m_job) requestTeam();
}

const report::Summary* TeamPane::summary() const { return m_summary ? &*m_summary : nullptr; }

void TeamPane::teamAnswered(const team::TeamCaseFigures* team, const QString& error) {
    // Cleared first, because requestTeam and lookedAt take a set m_job for a question still on its
    // way.
    m_job = nullptr;
    if (team != nullptr) {
        m_summary = report::summaryOfTeam(*team, m_survey.toStdString());
        QString line = QStringLiteral(
                           "Опрос %1 по всей команде, по номерам: номеров %2, попыток "
                           "%3, списков %4, интервьюеров %5")
                           .arg(m_survey)
                           .arg(team->cases)
                           .arg(team->attempts)
                           .arg(team->lists)
                           .arg(team->interviewers);
        // An empty scope adds nothing, so the line does not end in a bare "; ".
        if (const std::string scope = report::teamSampleScope(*team); !scope.empty())
            line += QStringLiteral("; ") + QString::fromStdString(scope);
        showSummary(line, &*m_summary);
    } else {
        showSummary(QStringLiteral("Опрос %1: %2").arg(m_survey, error), nullptr);
    }
    emit busyChanged();
    emit summaryShown();
}

}  // namespace ui
