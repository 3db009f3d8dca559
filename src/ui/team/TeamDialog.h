#pragma once

#include <string>

#include <QDialog>

#include "settings/ProgramSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

/// The team settings: the server's connection string, the survey and the interviewer, with a
/// check of the connection that runs off the window thread.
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
};

/// What a connection attempt to the server found: "Соединение установлено" or what is wrong,
/// in the library's words. Blocks for the connection's own time limits, so it runs as a
/// background job.
std::string connectionCheck(const std::string& server);

}  // namespace ui
