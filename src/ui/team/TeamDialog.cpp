#include "TeamDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
const char* const kConnected = "Соединение установлено";

}  // namespace

std::string connectionCheck(const std::string& server) {
    try {
        team::TeamServer connection(server);
        connection.open();
        return kConnected;
    } catch (const std::exception& error) {
        return errorText(error).toStdString();
    }
}

TeamDialog::TeamDialog(QWidget* parent, const settings::TeamKeys& keys) : QDialog(parent) {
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
    checkResult->setMinimumHeight(2 * checkResult->fontMetrics().lineSpacing());
    adjustSize();
    fixDialogBorder(this);
}

TeamDialog::~TeamDialog() = default;

settings::TeamKeys TeamDialog::keys() const {
    return {serverEdit->text().trimmed().toStdString(), surveyEdit->text().trimmed().toStdString(),
            interviewerEdit->text().trimmed().toStdString()};
}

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
    QDialog::accept();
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
    runInBackground(
        this, [server](JobControl&) { return connectionCheck(server); },
        [this](const std::string& result) { showCheck(QString::fromStdString(result)); },
        [this](const QString& message) { showCheck(message); });
}

void TeamDialog::showCheck(const QString& result) {
    checkResult->setText(result);
    checkButton->setEnabled(true);
}

}  // namespace ui
