#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QTimer>

#include "phonelist/Clock.h"
#include "report/Recall.h"

class QLabel;

namespace ui {

class TMainForm;
class TTelDoc;

/// The main window's re-calls: the [Recall] rules, "Перезвонить по опросу", the calling
/// hours' questions and the status bar's count of the appointments of the open lists.
class RecallCommands : public QObject {
    Q_OBJECT
public:
    /// The label goes on the window's status bar, shown while an open list holds an
    /// appointment.
    explicit RecallCommands(TMainForm& window);

    /// The clock the rules and the appointments are read against; the system's unless set.
    /// It outlives this object.
    void setClock(const phonelist::Clock& clock);
    const phonelist::Clock& clock() const { return *m_clock; }

    /// The rules the settings give now: in team mode the survey's own [Recall] lines when a
    /// supervisor set them on the server, else Quorlen.ini's. A value that cannot be
    /// understood is told on the status bar and left at its default.
    report::RecallRules rules() const;
    /// Where rules() come from, for the user: "с сервера команды, опроса «Весна»" or "из
    /// Quorlen.ini".
    QString rulesSource() const;

    /// When now lies outside the calling hours: "Сейчас 22:10 — вне часов звонков
    /// (09:00–21:00)."; nothing inside them.
    std::optional<QString> outsideHours() const;
    /// Asks, outside the calling hours, whether to go on with what (a new list, a re-call
    /// list); true inside them or when the user goes on.
    bool goOnOutsideHours(const QString& what) const;

    /// "Перезвонить по опросу".
    TTelDoc* openSurveyCallBackList();

    /// The status bar's label of the appointments.
    QLabel* statusLabel() const { return m_label; }
    /// Counts the appointments of the open lists again: those due now for this interviewer,
    /// and the nearest one to come.
    void refresh();

private:
    std::string interviewer() const;

    TMainForm& m_window;
    const phonelist::Clock* m_clock;
    QLabel* m_label;
    QTimer m_timer;
};

}  // namespace ui
