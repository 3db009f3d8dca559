#include "RecallCommands.h"

#include <map>
#include <vector>

#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

#include "SurveyCommands.h"
#include "TelUnit.h"
#include "phonelist/NumberSlots.h"
#include "settings/ProfileDocument.h"
#include "settings/ProgramSettings.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/document/TelDocUnit.h"
#include "ui/team/TeamLink.h"

namespace ui {

namespace {

// The status bar's count follows the clock this often.
constexpr int kRefreshMilliseconds = 30'000;

QString shownTime(std::int64_t utcMilliseconds, std::int64_t nowUtc) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(utcMilliseconds).toLocalTime();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowUtc).toLocalTime();
    return time.date() == now.date() ? time.toString(QStringLiteral("HH:mm"))
                                     : time.toString(QStringLiteral("dd.MM HH:mm"));
}

}  // namespace

RecallCommands::RecallCommands(TMainForm& window)
    : QObject(&window), m_window(window), m_clock(&phonelist::systemClock()), m_label(new QLabel) {
    m_label->setObjectName(QStringLiteral("appointmentsLabel"));
    m_label->hide();
    window.statusBar()->addPermanentWidget(m_label);
    m_timer.setInterval(kRefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &RecallCommands::refresh);
    m_timer.start();
}

void RecallCommands::setClock(const phonelist::Clock& clock) {
    m_clock = &clock;
    refresh();
}

namespace {

// The survey's own [Recall] lines in team mode, when a supervisor set them.
const std::string* teamRecallLines(TMainForm& window) {
    const TeamLink& team = window.team();
    if (!team.used() || !team.status().rules || !team.status().rules->recall) return nullptr;
    return &*team.status().rules->recall;
}

}  // namespace

QString RecallCommands::rulesSource() const {
    if (teamRecallLines(m_window) == nullptr) return QStringLiteral("из Quorlen.ini");
    return QStringLiteral("с сервера команды, опроса «%1»")
        .arg(QString::fromStdString(m_window.team().status().survey));
}

report::RecallRules RecallCommands::rules() const {
    std::vector<std::string> problems;
    settings::RecallKeys keys;
    try {
        if (const std::string* lines = teamRecallLines(m_window)) {
            // Read by the reader of the section itself, as if Quorlen.ini held them.
            keys = settings::ProgramSettings::Reading(
                       settings::ProfileDocument("[Recall]\n" + *lines + "\n"))
                       .recall();
        } else {
            keys = settings::ProgramSettings(m_window.iniFile()).recall();
        }
    } catch (const std::exception&) {
        // An unreadable settings file reads as the defaults everywhere else too.
    }
    report::RecallText text;
    text.delays = keys.delays;
    text.maxAttempts = keys.maxAttempts;
    text.occasions = keys.occasions;
    text.hours = keys.hours;
    text.reservationMinutes = keys.reservationMinutes;
    report::RecallRules rules = report::RecallRules::of(text, &problems);
    if (!problems.empty()) m_window.statusBar()->showMessage(QString::fromStdString(problems[0]));
    return rules;
}

std::optional<QString> RecallCommands::outsideHours() const {
    const report::RecallRules rules = this->rules();
    const phonelist::Moment now = m_clock->now();
    if (rules.inHours(now)) return std::nullopt;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.utcMilliseconds).toLocalTime();
    return QStringLiteral("Сейчас %1 — вне часов звонков (%2–%3).")
        .arg(local.toString(QStringLiteral("HH:mm")),
             QString::fromStdString(report::minuteText(rules.hours.fromMinute)),
             QString::fromStdString(report::minuteText(rules.hours.toMinute)));
}

bool RecallCommands::goOnOutsideHours(const QString& what) const {
    const std::optional<QString> outside = outsideHours();
    if (!outside) return true;
    const auto answer = showMessage(
        &m_window, QMessageBox::Question,
        QStringLiteral("%1 Звонить сейчас не принято. Всё равно %2?").arg(*outside, what),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
        {{QMessageBox::Yes, QStringLiteral("&Да")}, {QMessageBox::No, QStringLiteral("&Нет")}});
    return answer == QMessageBox::Yes;
}

std::string RecallCommands::interviewer() const { return m_window.interviewer(); }

TTelDoc* RecallCommands::openSurveyCallBackList() {
    if (!goOnOutsideHours(QStringLiteral("составить список «Перезвонить по опросу»"))) {
        return nullptr;
    }
    RecallRequest request;
    request.rules = rules();
    request.rulesSource = rulesSource();
    request.now = m_clock->now();
    request.interviewer = interviewer();
    std::int32_t count = 100;
    try {
        count = settings::ProgramSettings(m_window.iniFile()).count();
    } catch (const std::exception&) {
        // The New dialog's default then.
    }
    request.limit = static_cast<std::size_t>(std::max(1, count));
    TTelDoc* document = ui::openSurveyCallBackList(m_window, request);
    refresh();
    return document;
}

void RecallCommands::refresh() {
    const std::int64_t now = m_clock->now().utcMilliseconds;
    const std::string me = interviewer();
    // A number's appointment is the one made last in any open list, and an attempt of the
    // number in any of them keeps it.
    std::map<std::string, phonelist::Appointment, std::less<>> appointments;
    std::map<std::string, std::int64_t, std::less<>> latest;
    const QList<TTelDoc*> documents = m_window.documents();
    for (TTelDoc* document : documents) {
        const phonelist::PhoneTable& table = document->ClientDataSet1;
        if (!table.isOpen()) continue;
        for (const auto& [number, appointment] : table.appointments()) {
            const auto [found, added] = appointments.try_emplace(number, appointment);
            if (!added && appointment.madeAt >= found->second.madeAt) found->second = appointment;
        }
    }
    if (!appointments.empty()) {
        for (TTelDoc* document : documents) {
            const phonelist::PhoneTable& table = document->ClientDataSet1;
            if (!table.isOpen()) continue;
            phonelist::forEachNumber(table, [&](const phonelist::NumberSlot& slot) {
                if (slot.attempt == nullptr || !appointments.contains(slot.number)) return;
                const auto found = latest.find(slot.number);
                if (found == latest.end()) {
                    latest.emplace(std::string(slot.number), slot.attempt->utcMilliseconds);
                } else if (slot.attempt->utcMilliseconds > found->second) {
                    found->second = slot.attempt->utcMilliseconds;
                }
            });
        }
    }
    int due = 0;
    std::optional<std::int64_t> nearest;
    for (const auto& [number, appointment] : appointments) {
        const auto tried = latest.find(number);
        if (tried != latest.end() && phonelist::keeps(tried->second, appointment)) continue;
        const std::optional<std::int64_t> from = phonelist::dueFrom(appointment, me);
        if (!from) continue;
        if (*from <= now) {
            ++due;
        } else if (!nearest || *from < *nearest) {
            nearest = *from;
        }
    }
    QString text;
    if (due > 0) {
        text = QStringLiteral("Назначенных звонков пора сделать: %1").arg(due);
        if (nearest) text += QStringLiteral("; следующий в %1").arg(shownTime(*nearest, now));
    } else if (nearest) {
        text = QStringLiteral("Следующий назначенный звонок в %1").arg(shownTime(*nearest, now));
    }
    m_label->setText(text);
    m_label->setToolTip(text);
    m_label->setVisible(!text.isEmpty());
}

}  // namespace ui
