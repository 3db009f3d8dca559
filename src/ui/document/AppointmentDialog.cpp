/*
 * Lets the user choose the time of a call and who may make it, and words an appointment as one
 * sentence. The constructor fills the controls from the current appointment or the suggested time,
 * and time() and onlyMine() read them back. Removing an appointment also accepts the dialog, so
 * removed() must be checked before the other two are used.
 */
#include "AppointmentDialog.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace ui {

namespace {

// Gives the stored UTC instant at the offset kept with it. QTimeZone takes seconds: an offset of
// 180 minutes is 10800 seconds, and 17:00 UTC reads as 20:00.
QDateTime localTimeOf(const phonelist::Appointment& appointment) {
    return QDateTime::fromMSecsSinceEpoch(appointment.utcMilliseconds,
                                          QTimeZone(appointment.offsetMinutes * 60));
}

}  // namespace

QString appointmentText(const phonelist::Appointment& appointment) {
    const QString when = localTimeOf(appointment).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString who = QString::fromStdString(appointment.interviewer);
    QString whom;
    // The flag chooses between a restriction and a preference, the name fills it in: "Анна" gives
    // "только Анна" when set, "Анна, затем любому интервьюеру" when not.
    if (appointment.onlyMine) {
        whom = who.isEmpty() ? QStringLiteral("только тому, кто назначил")
                             : QStringLiteral("только %1").arg(who);
    } else {
        whom = who.isEmpty() ? QStringLiteral("любому интервьюеру")
                             : QStringLiteral("%1, затем любому интервьюеру").arg(who);
    }
    return QStringLiteral("Назначен звонок: %1 (%2)").arg(when, whom);
}

AppointmentDialog::AppointmentDialog(QWidget* parent, const QString& number,
                                     const phonelist::Appointment* current,
                                     const QDateTime& suggested)
    : QDialog(parent),
      m_time(new QDateTimeEdit(this)),
      m_onlyMine(new QRadioButton(QStringLiteral("только &мне"), this)),
      m_anyone(new QRadioButton(QStringLiteral("&любому интервьюеру"), this)) {
    setObjectName(QStringLiteral("AppointmentDialog"));
    setWindowTitle(QStringLiteral("Назначить звонок"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Номер %1").arg(number), this));
    auto* form = new QFormLayout;
    m_time->setObjectName(QStringLiteral("appointmentTime"));
    m_time->setCalendarPopup(true);
    m_time->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    // The edit works in the computer's zone, so the instant is converted from its own offset:
    // 20:00 at +180 minutes shows as 19:00 where local time is +120.
    m_time->setDateTime(current != nullptr ? localTimeOf(*current).toLocalTime() : suggested);
    form->addRow(QStringLiteral("&Когда:"), m_time);
    layout->addLayout(form);
    // The two radio buttons share the dialog as parent, which makes them exclude each other.
    // Without a current appointment the choice starts at anyone.
    m_onlyMine->setObjectName(QStringLiteral("onlyMine"));
    m_anyone->setObjectName(QStringLiteral("anyone"));
    (current != nullptr && current->onlyMine ? m_onlyMine : m_anyone)->setChecked(true);
    layout->addWidget(m_onlyMine);
    layout->addWidget(m_anyone);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Назначить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    if (current != nullptr) {
        // A button of the destructive role triggers neither accepted nor rejected of the button
        // box, so it needs its own connection.
        QPushButton* remove =
            buttons->addButton(QStringLiteral("&Снять звонок"), QDialogButtonBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("removeAppointment"));
        connect(remove, &QPushButton::clicked, this, [this] {
            // Set before accept(), so that code reacting to the accepted dialog already sees
            // removed() as true.
            m_removed = true;
            accept();
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QDateTime AppointmentDialog::time() const { return m_time->dateTime(); }

bool AppointmentDialog::onlyMine() const { return m_onlyMine->isChecked(); }

}  // namespace ui
