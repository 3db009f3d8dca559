#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "settings/ProgramSettings.h"
#include "team/TeamServer.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

/// What the server says of team settings.
struct ServerCheck {
    /// Whether a connection was made; the survey's state then, when one was named.
    bool connected = false;
    std::optional<team::SurveyState> survey;
    /// For the user: "Соединение установлено." and what the server knows of the survey, or
    /// what is wrong, in the library's words.
    std::string text;
};

/// The team settings: the server's connection string, the survey and the interviewer, with a
/// check of the connection that runs off the window thread. OK with settings changed asks the
/// server whether a supervisor added the survey, and refuses one that nobody did; a server
/// that cannot be reached, or does not answer within a few seconds, does not hold the
/// settings back.
class TeamDialog : public QDialog {
    Q_OBJECT
public:
    TeamDialog(QWidget* parent, const settings::TeamKeys& keys);
    ~TeamDialog() override;

    /// The settings as typed, trimmed.
    settings::TeamKeys keys() const;

    QLineEdit* serverEdit;
    QLineEdit* surveyEdit;
    QLineEdit* interviewerEdit;
    QPushButton* checkButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
    /// What the last check found.
    QLabel* checkResult;

    void accept() override;

private:
    void checkConnection();
    void showCheck(const QString& result);
    void surveyChecked(const settings::TeamKeys& typed, const ServerCheck& check);

    settings::TeamKeys m_initial;
    /// The settings whose survey is being asked about, while OK waits for the answer.
    std::optional<settings::TeamKeys> m_checking;
};

/// Connects to the server as the program does (making and changing nothing there) and asks
/// after the survey. Blocks for the connection's own time limits, so it runs as a background
/// job.
ServerCheck checkServer(const std::string& server, const std::string& survey);

}  // namespace ui
