/*
 * Edits the team settings and tries them on the server without holding up the window. The check
 * button and OK both run checkServer in a background job: the button shows its text, while OK
 * first looks at the fields locally and then closes the dialog unless the server does not know the
 * survey. While OK waits, m_checking holds the settings asked about. The answer, the job's failure
 * and a timer all lead to surveyChecked, where the first to come ends the wait.
 */
#include "TeamDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "team/Connection.h"
#include "team/Error.h"
#include "team/TeamServer.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/DialogFrame.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/HelpContext.h"

namespace ui {

namespace {

constexpr int kServerEditWidth = 340;
// How long OK waits for the server to say whether it knows the survey.
constexpr int kSurveyCheckMilliseconds = 3000;

}  // namespace

// A failure comes back in text, not as an exception, and the other fields tell how far the check
// got. If surveyState throws, connected is already true, survey is still empty and the error
// replaces the text about the connection.
ServerCheck checkServer(const std::string& server, const std::string& survey) {
    ServerCheck check;
    try {
        team::TeamServer connection(server);
        connection.open();
        check.connected = true;
        check.text = "Соединение установлено.";
        if (survey.empty()) return check;
        check.survey = connection.surveyState(survey);
        switch (*check.survey) {
            case team::SurveyState::Open:
                check.text += " Опрос «" + survey + "» есть на сервере.";
                break;
            case team::SurveyState::Closed:
                check.text +=
                    " Опрос «" + survey + "» закрыт руководителем: новых номеров в нём не выдают.";
                break;
            case team::SurveyState::Unknown:
                check.text += " Опроса «" + survey +
                              "» нет на сервере: проверьте его название; опросы добавляет "
                              "руководитель (quorlen-team survey add).";
                break;
        }
    } catch (const std::exception& error) {
        check.text = errorText(error).toStdString();
    }
    return check;
}

// Keeps the given settings in m_initial, so that accept can close without asking the server when
// nothing was changed.
TeamDialog::TeamDialog(QWidget* parent, const settings::TeamKeys& keys)
    : QDialog(parent), m_initial(keys) {
    setObjectName(QStringLiteral("TeamDialog"));
    setHelpContext(*this, HelpContext::Team);
    setWindowTitle(QStringLiteral("Командная работа"));

    serverEdit = new QLineEdit(QString::fromStdString(keys.server), this);
    serverEdit->setObjectName(QStringLiteral("serverEdit"));
    serverEdit->setMinimumWidth(kServerEditWidth);
    serverEdit->setPlaceholderText(QStringLiteral("host=сервер dbname=quorlen user=логин"));
    serverEdit->setToolTip(
        QStringLiteral("Строка подключения libpq или URI без пароля; пароль хранится в "
                       "~/.pgpass или в файле PGPASSFILE"));
    surveyEdit = new QLineEdit(QString::fromStdString(keys.survey), this);
    surveyEdit->setObjectName(QStringLiteral("surveyEdit"));
    interviewerEdit = new QLineEdit(QString::fromStdString(keys.interviewer), this);
    interviewerEdit->setObjectName(QStringLiteral("interviewerEdit"));
    interviewerEdit->setPlaceholderText(QStringLiteral("пользователь базы"));
    interviewerEdit->setToolTip(
        QStringLiteral("Имя в итогах команды; если не указано, сервер берёт имя пользователя "
                       "базы"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Сервер:"), serverEdit);
    form->addRow(QStringLiteral("&Опрос:"), surveyEdit);
    form->addRow(QStringLiteral("&Интервьюер:"), interviewerEdit);

    checkButton = new QPushButton(QStringLiteral("&Проверить соединение"), this);
    checkResult = new QLabel(this);
    checkResult->setObjectName(QStringLiteral("checkResult"));
    checkResult->setWordWrap(true);
    checkResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    // The roles route the clicks, whatever the captions say: AcceptRole raises accepted and
    // RejectRole raises rejected.
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &TeamDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TeamDialog::reject);
    connect(checkButton, &QPushButton::clicked, this, &TeamDialog::checkConnection);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(checkButton, 0, Qt::AlignLeft);
    layout->addWidget(checkResult);
    layout->addWidget(buttons);

    // The size is fixed at what the form's font needs, with room for a message of two lines.
    setFont(formFont());
    // Measured after setFont, as the label takes its font from the dialog, and before adjustSize,
    // which has to count this height in.
    checkResult->setMinimumHeight(2 * checkResult->fontMetrics().lineSpacing());
    adjustSize();
    fixDialogBorder(this);
}

TeamDialog::~TeamDialog() = default;

// Trimming makes a field of blanks alone count as empty in accept and checkConnection.
settings::TeamKeys TeamDialog::keys() const {
    return {serverEdit->text().trimmed().toStdString(), surveyEdit->text().trimmed().toStdString(),
            interviewerEdit->text().trimmed().toStdString()};
}

// Local checks come first, and each puts the focus on the field to mend. An empty server passes
// with any survey and closes at once, as there is nobody to ask.
void TeamDialog::accept() {
    const settings::TeamKeys typed = keys();
    if (!typed.server.empty()) {
        try {
            team::checkConnectionString(typed.server);
        } catch (const std::exception& error) {
            showMessage(this, QMessageBox::Warning, errorText(error));
            serverEdit->setFocus();
            return;
        }
    }
    if (!typed.server.empty() && typed.survey.empty()) {
        showMessage(this, QMessageBox::Warning,
                    QStringLiteral("Укажите опрос: без него командная работа не ведётся."));
        surveyEdit->setFocus();
        return;
    }
    if (typed.server.empty() || typed == m_initial) {
        QDialog::accept();
        return;
    }
    // accept is public and can be called without the disabled button; a second call must not start
    // another job while the first is awaited.
    if (m_checking) return;
    m_checking = typed;
    okButton->setEnabled(false);
    checkResult->setText(QStringLiteral("Проверка опроса на сервере…"));
    // The answer goes with the dialog, should it be closed first; a server that is slow to
    // answer does not hold the settings.
    auto* waiting = new QObject(this);
    // The job and the timer share waiting as their context, so deleting it after the first outcome
    // silences the others. It goes by deleteLater because the callback that asks for it is still
    // running on its behalf.
    runInBackground(
        waiting,
        [server = typed.server, survey = typed.survey](JobControl&) {
            // Works on its own copies of the strings, since it runs off the window thread and may
            // outlast the dialog.
            return checkServer(server, survey);
        },
        [this, typed, waiting](const ServerCheck& check) {
            waiting->deleteLater();
            surveyChecked(typed, check);
        },
        [this, typed, waiting](const QString& message) {
            waiting->deleteLater();
            surveyChecked(typed, ServerCheck{false, std::nullopt, message.toStdString()});
        });
    // After 3000 ms a check with an empty survey stands in for the answer, which surveyChecked
    // takes as leave to close.
    QTimer::singleShot(kSurveyCheckMilliseconds, waiting, [this, typed, waiting] {
        waiting->deleteLater();
        surveyChecked(typed, ServerCheck{false, std::nullopt, {}});
    });
}

void TeamDialog::surveyChecked(const settings::TeamKeys& typed, const ServerCheck& check) {
    // An empty m_checking differs from typed too, so an outcome that arrives after the wait has
    // ended returns here.
    if (m_checking != typed) return;
    m_checking.reset();
    okButton->setEnabled(true);
    // An empty optional is unequal to any value, so no answer passes here just as Open and Closed
    // do; Unknown alone keeps the dialog open. The base class's accept is called because the
    // dialog's own would find the settings changed and ask the server again.
    if (check.survey != team::SurveyState::Unknown) {
        // Without the server's answer the settings are taken: the status bar tells what the
        // server makes of them once it answers.
        QDialog::accept();
        return;
    }
    showCheck(QString::fromStdString(check.text));
    showMessage(this, QMessageBox::Warning,
                QStringLiteral("Опроса «%1» нет на сервере команды. Проверьте его название: "
                               "опросы добавляет руководитель (quorlen-team survey add).")
                    .arg(QString::fromStdString(typed.survey)));
    surveyEdit->setFocus();
    surveyEdit->selectAll();
}

void TeamDialog::checkConnection() {
    const std::string server = keys().server;
    if (server.empty()) {
        checkResult->setText(QStringLiteral("Сервер не указан."));
        return;
    }
    checkButton->setEnabled(false);
    checkResult->setText(QStringLiteral("Проверка…"));
    // The check's job goes with the dialog; should the dialog be closed meanwhile, the check
    // runs out on its own thread and its answer goes nowhere.
    const std::string survey = keys().survey;
    // Server and survey are captured as they were at the click, so later typing does not touch
    // this check. Both callbacks end in showCheck, which enables the button again whether the job
    // answered or failed.
    runInBackground(
        this, [server, survey](JobControl&) { return checkServer(server, survey); },
        [this](const ServerCheck& check) { showCheck(QString::fromStdString(check.text)); },
        [this](const QString& message) { showCheck(message); });
}

void TeamDialog::showCheck(const QString& result) {
    checkResult->setText(result);
    checkButton->setEnabled(true);
}

}  // namespace ui
