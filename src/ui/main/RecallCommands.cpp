/*
 * Keeps a status-bar label telling how many appointed calls are due and when the next one comes,
 * and decides which recall rules and calling hours apply. A timer drives it: each tick recounts
 * from the cached m_scan together with the open documents, then starts a background scan that
 * replaces m_scan and recounts. One scan runs at a time, and m_scanAgain remembers a request made
 * meanwhile. The rules are not cached: they are read at each call from the team status or the
 * settings file, and the calling-hours question and the call-back list are built on them.
 */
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
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/document/TelDocUnit.h"
#include "ui/team/TeamLink.h"

namespace ui {

namespace {

// The status bar's count follows the clock this often, and the folder's lists are looked at
// (their sizes and times; a file is read only when those changed) as often.
constexpr int kRefreshMilliseconds = 30'000;

// Both times are turned to local time before their dates are compared, so the short form depends
// on the user's calendar day, not on the distance. At 23:50 an appointment for 00:10 is shown with
// its date, though it is only twenty minutes off.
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
    // The status bar becomes the label's parent and deletes it; m_label only points at it.
    window.statusBar()->addPermanentWidget(m_label);
    m_timer.setInterval(kRefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &RecallCommands::tick);
    m_timer.start();
    // The first scan once the window is up, with DIR read from its settings.
    QTimer::singleShot(0, this, &RecallCommands::scanSurveyFolder);
}

// The recount comes first because it needs no file: an appointment for 14:00 turns from next to
// due by the clock alone. The scan's own result arrives later and causes another recount.
void RecallCommands::tick() {
    refresh();
    scanSurveyFolder();
}

void RecallCommands::surveyFolderMayHaveChanged() {
    // m_scan names the folder of the last scan that succeeded. While the first scan of a new
    // folder still runs, this test therefore stays true, and a call merely sets m_scanAgain.
    if (m_scan == nullptr || m_scan->folder != recallFolder(m_window)) scanSurveyFolder();
}

void RecallCommands::scanSurveyFolder() {
    // A second request is folded into the flag, so ten requests during one scan lead to one
    // further scan, not ten.
    if (m_scanJob != nullptr) {
        m_scanAgain = true;
        return;
    }
    m_scanAgain = false;
    // What the open lists appoint and which files they are, taken here on the window thread.
    report::NumberSet openAsked;
    std::vector<std::string> openPaths;
    for (TTelDoc* document : m_window.documents()) {
        const phonelist::PhoneTable& table = document->ClientDataSet1;
        if (!table.isOpen()) continue;
        for (const auto& [number, appointment] : table.appointments()) openAsked.insert(number);
        // A list that was never saved has no file to leave out of the scan, but its appointed
        // numbers have already been taken above.
        if (!document->document().fileName().empty()) {
            openPaths.push_back(document->document().fileName());
        }
    }
    // The shared pointer keeps the previous result alive for the worker even if m_scan is
    // replaced. On the first scan an empty result stands in, so the worker can dereference it
    // without a test.
    auto before = m_scan != nullptr ? m_scan : std::make_shared<const report::FolderAppointments>();
    // The worker owns all it captures and touches neither this object nor the documents, which may
    // change or close while it runs. Members are changed only in the two callbacks.
    m_scanJob = runInBackground(
        this,
        [folder = recallFolder(m_window), before = std::move(before),
         openAsked = std::move(openAsked), openPaths = std::move(openPaths)](JobControl&) {
            return std::make_shared<const report::FolderAppointments>(
                report::scanFolderAppointments(folder, *before, openAsked, openPaths));
        },
        [this](std::shared_ptr<const report::FolderAppointments> scan) {
            // This must be cleared before scanSurveyFolder() is called below; otherwise the call
            // would only set m_scanAgain once more and no scan would follow.
            m_scanJob = nullptr;
            m_scan = std::move(scan);
            refresh();
            if (m_scanAgain) scanSurveyFolder();
            emit surveyFolderScanned();
        },
        [this](const QString&) {
            // The count keeps what the last scan found; the next tick tries again.
            m_scanJob = nullptr;
            if (m_scanAgain) scanSurveyFolder();
            // A failed scan sends the signal too, so whoever waits for a scan to end is not left
            // waiting. If a follow-up scan was started just above, isScanning() can already be
            // true again here.
            emit surveyFolderScanned();
        });
}

void RecallCommands::setClock(const phonelist::Clock& clock) {
    m_clock = &clock;
    refresh();
}

namespace {

// The survey's own [Recall] lines in team mode, when a supervisor set them.
const std::string* teamRecallLines(TMainForm& window) {
    // The result points into the team link's own status, so it is used at once and not kept. Lines
    // that are set but empty still give a non-null pointer and thus take precedence over the local
    // file.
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

// The values pass through two stages: the settings reader yields the keys, then RecallRules::of()
// turns them into rules and lists what it could not understand. If reading throws, keys was never
// assigned and keeps its initial values.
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
    // Only the first problem is shown, as the status bar holds one message at a time. The const
    // callers of rules(), such as outsideHours(), can therefore also change the status bar.
    if (!problems.empty()) m_window.statusBar()->showMessage(QString::fromStdString(problems[0]));
    return rules;
}

std::optional<QString> RecallCommands::outsideHours() const {
    const report::RecallRules rules = this->rules();
    // The clock is read once, so the time in the sentence is the very one that was tested.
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
    // Both texts go into a single arg() call, so a percent sign in the first is not taken for a
    // placeholder of the second. Closing the box gives something other than Yes and counts as a
    // refusal.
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
    // The lower bound is applied before the cast: a setting of -5 would otherwise become an
    // enormous unsigned limit. Zero and negative counts both give 1.
    request.limit = static_cast<std::size_t>(std::max(1, count));
    // The ui:: is needed, since the plain name would find this member function instead of the free
    // one.
    TTelDoc* document = ui::openSurveyCallBackList(m_window, request);
    refresh();
    return document;
}

void RecallCommands::refresh() {
    const std::int64_t now = m_clock->now().utcMilliseconds;
    // The folder's files as the last scan read them, less those open in a window, whose state
    // (unsaved changes included) counts instead; then the open lists, wherever they are.
    std::vector<std::string> openPaths;
    std::vector<const phonelist::PhoneTable*> openTables;
    // Every appointed number, from open lists and scanned files alike, must be in this set before
    // appointmentsOf() is called. That is why the open tables are only gathered here and evaluated
    // in a later loop.
    report::NumberSet asked;
    for (TTelDoc* document : m_window.documents()) {
        const phonelist::PhoneTable& table = document->ClientDataSet1;
        if (!table.isOpen()) continue;
        openTables.push_back(&table);
        for (const auto& [number, appointment] : table.appointments()) asked.insert(number);
        if (!document->document().fileName().empty()) {
            openPaths.push_back(document->document().fileName());
        }
    }
    std::vector<const report::ListAppointments*> lists;
    if (m_scan != nullptr) {
        for (const report::FolderAppointments::List& list : m_scan->lists) {
            // The paths open now are used, not those of the time of the scan, so a list opened
            // since then is not counted twice.
            if (list.found == nullptr || m_scan->isOpen(list, openPaths)) continue;
            lists.push_back(list.found.get());
            for (const auto& [number, appointment] : list.found->appointments) {
                asked.insert(number);
            }
        }
    }
    std::vector<report::ListAppointments> open;
    open.reserve(openTables.size());
    for (const phonelist::PhoneTable* table : openTables) {
        open.push_back(report::appointmentsOf(*table, asked));
    }
    // The addresses are taken only once the vector is complete, so no growth can move its
    // elements. The pointers in lists borrow from m_scan and from open, and neither changes before
    // the count is done.
    for (const report::ListAppointments& list : open) lists.push_back(&list);
    const report::AppointmentCount count = report::countAppointments(lists, now, interviewer());
    const int due = count.due;
    const std::optional<std::int64_t> nearest = count.nearest;
    QString text;
    // With three calls due and the next at 15:40 both parts are shown; with none due only the next
    // one is. With neither, the text stays empty and the label is hidden.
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
