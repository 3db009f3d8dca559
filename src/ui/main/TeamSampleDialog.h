#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QString>

#include "team/TeamServer.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {

/// "Опрос → Выборка опроса…" in team mode: the survey's sample plan as the team's server keeps
/// it, read-only, with its replicates released and its numbers handed out and left. A
/// supervisor's login releases the next replicate from here; an interviewer's sees the plan
/// alone. The plan itself is made with quorlen-team sample create.
class TeamSampleDialog : public QDialog {
    Q_OBJECT
public:
    /// release asks the server to release the next replicate and answers the plan's state
    /// after it, or nothing when it was not released (the user was told why).
    TeamSampleDialog(QWidget* parent, const QString& survey, team::TeamSampleState state,
                     std::function<std::optional<team::TeamSampleState>()> release);

    /// Releases the next replicate after the user agrees; false when it was not released.
    bool releaseNext();

    QPlainTextEdit* exchangesEdit;
    QLabel* stateLabel;
    QPushButton* releaseButton;
    QPushButton* closeButton;

private:
    void showState();

    QString m_survey;
    team::TeamSampleState m_state;
    std::function<std::optional<team::TeamSampleState>()> m_release;
};

/// What the server's plan says of the survey's sample, for people: its size and strata, the
/// frame, the replicates released and the numbers handed out, passed over and left.
QString teamSampleStateText(const team::TeamSampleState& state);

}  // namespace ui
