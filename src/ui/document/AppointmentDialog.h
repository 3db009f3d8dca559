#pragma once

#include <optional>

#include <QDateTime>
#include <QDialog>

#include "phonelist/Appointment.h"

class QDateTimeEdit;
class QRadioButton;

namespace ui {

/// "Назначить звонок": the date and time agreed with the person at a number, and whether
/// only this interviewer or anyone may call then. Shows the number's appointment when it
/// has one, and can take it away.
class AppointmentDialog : public QDialog {
    Q_OBJECT
public:
    /// For number, starting from its appointment if any, otherwise from suggested (local
    /// time).
    AppointmentDialog(QWidget* parent, const QString& number, const phonelist::Appointment* current,
                      const QDateTime& suggested);

    /// The agreed time, in local time.
    QDateTime time() const;
    bool onlyMine() const;
    /// Whether the user asked to take the appointment away (the dialog is then accepted).
    bool removed() const { return m_removed; }

    QDateTimeEdit* timeEdit() const { return m_time; }
    QRadioButton* onlyMineButton() const { return m_onlyMine; }
    QRadioButton* anyoneButton() const { return m_anyone; }

private:
    QDateTimeEdit* m_time;
    QRadioButton* m_onlyMine;
    QRadioButton* m_anyone;
    bool m_removed = false;
};

/// The tool tip of an appointment: "Назначен звонок: 02.07.2024 20:00 (только Анна)".
QString appointmentText(const phonelist::Appointment& appointment);

}  // namespace ui
