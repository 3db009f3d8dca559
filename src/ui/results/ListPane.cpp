/*
 * Counts the active window's list and keeps the snapshot, its summary and its file path together,
 * so that exports and printouts use what was counted and not later edits. Changes arrive through
 * listChanged, which starts a timer if the pane is visible or marks it stale if hidden; the timer,
 * showEvent and refresh all end in showActiveList.
 */
#include "ListPane.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "ResultsPrintout.h"
#include "SummaryView.h"

namespace ui {

ListPane::ListPane(std::function<std::optional<ActiveList>(PendingEdit pending)> activeList,
                   QWidget* parent)
    : ResultsPane(parent), m_activeList(std::move(activeList)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel());
    layout->addWidget(&summaryView(), 1);
    showSummary(QStringLiteral("Нет открытого списка"), nullptr);
    m_recount.setSingleShot(true);
    m_recount.setInterval(kRecountDelay);
    connect(&m_recount, &QTimer::timeout, this, [this] { showActiveList(PendingEdit::Leave); });
}

// Stopping the timer and clearing m_stale first drops a recount that this one makes needless. The
// old results are cleared before asking for the list, so with no list open nothing old can be
// exported.
void ListPane::showActiveList(PendingEdit pending) {
    m_recount.stop();
    m_stale = false;
    m_list.reset();
    m_summary.reset();
    m_file.clear();
    std::optional<ActiveList> active;
    if (m_activeList) active = m_activeList(pending);
    if (!active || active->list.table == nullptr) {
        showSummary(QStringLiteral("Нет открытого списка"), nullptr);
    } else {
        const report::NamedTable& list = active->list;
        // A copy, so that an export later writes what was counted now.
        m_list = report::SurveyList{{}, list.name, report::snapshotOf(*list.table), true};
        // Summarizes the snapshot, not the live table, so the figures and an exported list agree.
        m_summary = report::summarize(*m_list->table, list.name);
        m_file = active->file;
        showSummary(QStringLiteral("Список %1").arg(QString::fromStdString(list.name)),
                    &*m_summary);
    }
    emit summaryShown();
}

void ListPane::listChanged() {
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // Not restarted by each change: a list typed into without a pause is still counted
    // every kRecountDelay.
    if (!m_recount.isActive()) m_recount.start();
}

void ListPane::showEvent(QShowEvent* event) {
    ResultsPane::showEvent(event);
    if (m_stale) showActiveList(PendingEdit::Leave);
}

const report::Summary* ListPane::summary() const { return m_summary ? &*m_summary : nullptr; }

std::vector<report::SurveyList> ListPane::lists() const {
    if (!m_list) return {};
    return {*m_list};
}

// Drops only the last suffix: "north.may.csv" gives "north.may".
QString ListPane::exportName() const {
    return m_list ? QFileInfo(QString::fromStdString(m_list->name)).completeBaseName() : QString();
}

void ListPane::addToPrintout(ResultsPrintout& printout) const {
    if (!m_file.isEmpty()) printout.folder = QFileInfo(m_file).absolutePath();
}

}  // namespace ui
