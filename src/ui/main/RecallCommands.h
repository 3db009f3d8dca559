#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "phonelist/Clock.h"
#include "report/FolderAppointments.h"
#include "report/Recall.h"
#include "ui/common/BackgroundJob.h"

class QLabel;

namespace ui {

class TMainForm;
class TTelDoc;

/// The main window's re-calls: the [Recall] rules, "Перезвонить по опросу", the calling
/// hours' questions and the status bar's count of the survey's appointments: those of the
/// lists of the survey's folder (read in the background, again only where a file changed)
/// and of every open list, whose window's state counts instead of its file.
class RecallCommands : public QObject {
    Q_OBJECT
public:
    /// The label goes on the window's status bar, shown while the survey holds an
    /// appointment to come or due.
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
    /// Counts the survey's appointments again, the folder's as its last scan found them:
    /// those due now for this interviewer, and the nearest one to come.
    void refresh();
    /// Looks at the survey folder's lists again in the background, reading only the files
    /// that changed, then counts; a scan asked for while one runs follows it. The timer
    /// does this too; a save, a list closed and another survey's list made active ask for it.
    void scanSurveyFolder();
    /// Scans when the survey's folder is no longer the one scanned last.
    void surveyFolderMayHaveChanged();
    /// Whether a scan of the folder is under way.
    bool isScanning() const { return m_scanJob != nullptr; }

signals:
    /// A scan of the survey's folder has ended and its count is on the status bar.
    void surveyFolderScanned();

private:
    std::string interviewer() const;
    void tick();

    TMainForm& m_window;
    const phonelist::Clock* m_clock;
    QLabel* m_label;
    QTimer m_timer;
    /// The folder's lists as the last scan left them; null before the first.
    std::shared_ptr<const report::FolderAppointments> m_scan;
    QPointer<BackgroundJob> m_scanJob;
    bool m_scanAgain = false;
};

}  // namespace ui
