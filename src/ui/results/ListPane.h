#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QTimer>

#include "ResultsPane.h"
#include "ResultsWindow.h"
#include "report/Export.h"

namespace ui {

/// The results window's pane of the active list: its figures as its window holds it now,
/// unsaved changes included, counted again whenever the list changes.
class ListPane : public ResultsPane {
    Q_OBJECT
public:
    /// activeList gives the active document window's list, or nothing.
    explicit ListPane(std::function<std::optional<ActiveList>(PendingEdit pending)> activeList,
                      QWidget* parent = nullptr);

    /// Counts the active list and shows it.
    void showActiveList(PendingEdit pending);
    /// Counts the active list again once the changes in a burst are over (kRecountDelay
    /// after the first), leaving a cell being typed in as it is; a pane out of sight counts
    /// it when it is next shown.
    void listChanged();

    /// How long after a change the list is counted again: quick enough to look at once, long
    /// enough that a burst of changes (a paste, a draw) is counted once.
    static constexpr int kRecountDelay = 250;

    const report::Summary* summary() const override;
    std::vector<report::SurveyList> lists() const override;
    QString exportName() const override;
    void refresh() override { showActiveList(PendingEdit::Commit); }
    void addToPrintout(ResultsPrintout& printout) const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<std::optional<ActiveList>(PendingEdit pending)> m_activeList;
    // What is shown, kept so that an export and the printout match the screen.
    std::optional<report::SurveyList> m_list;
    std::optional<report::Summary> m_summary;
    QString m_file;
    QTimer m_recount;
    /// The list changed while the pane was out of sight.
    bool m_stale = false;
};

}  // namespace ui
