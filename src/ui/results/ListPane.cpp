#include "ListPane.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "SummaryView.h"

namespace ui {

ListPane::ListPane(std::function<std::optional<report::NamedTable>()> activeList, QWidget* parent)
    : ResultsPane(parent), m_activeList(std::move(activeList)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel());
    layout->addWidget(&summaryView(), 1);
    showSummary(QStringLiteral("Нет открытого списка"), nullptr);
}

void ListPane::showActiveList() {
    m_list.reset();
    m_table.reset();
    m_summary.reset();
    std::optional<report::NamedTable> list;
    if (m_activeList) list = m_activeList();
    if (!list || list->table == nullptr) {
        showSummary(QStringLiteral("Нет открытого списка"), nullptr);
    } else {
        // A copy, so that an export later writes what was counted now.
        m_table = report::snapshotOf(*list->table);
        m_list = report::NamedTable{list->name, m_table.get()};
        m_summary = report::summarize(*m_table, list->name);
        showSummary(QStringLiteral("Список %1 — по местам в списке")
                        .arg(QString::fromStdString(list->name)),
                    &*m_summary);
    }
    emit summaryShown();
}

const report::Summary* ListPane::summary() const { return m_summary ? &*m_summary : nullptr; }

std::shared_ptr<const report::SurveyCases> ListPane::survey() const {
    if (!m_list) return nullptr;
    return report::SurveyCases::ofTables({*m_list});
}

QString ListPane::exportName() const {
    return m_list ? QFileInfo(QString::fromStdString(m_list->name)).completeBaseName() : QString();
}

}  // namespace ui
