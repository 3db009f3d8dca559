#pragma once

#include <functional>
#include <optional>

#include "ResultsPane.h"
#include "report/Export.h"

namespace ui {

/// The results window's pane of the active list: its figures as its window holds it now,
/// unsaved changes included.
class ListPane : public ResultsPane {
    Q_OBJECT
public:
    /// activeList gives the active document window's list, or nothing.
    explicit ListPane(std::function<std::optional<report::NamedTable>()> activeList,
                      QWidget* parent = nullptr);

    /// Counts the active list and shows it.
    void showActiveList();

    const report::Summary* summary() const override;
    std::shared_ptr<const report::SurveyCases> survey() const override;
    QString exportName() const override;
    void refresh() override { showActiveList(); }

private:
    std::function<std::optional<report::NamedTable>()> m_activeList;
    // What is shown, kept so that an export and the printout match the screen.
    std::optional<report::NamedTable> m_list;
    std::shared_ptr<const phonelist::PhoneTable> m_table;
    std::optional<report::Summary> m_summary;
};

}  // namespace ui
