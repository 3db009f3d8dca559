#pragma once

#include <memory>

#include "ResultsPane.h"

class QStandardItemModel;
class QTableView;

namespace ui {

class FolderPane;

/// The results window's pane of the interviewers' days in the folder's survey: a line per
/// interviewer and day (attempts, interviews, refusals, contacts, the span of the day and
/// interviews per hour of it), each interviewer's total and the survey's. It shows what the
/// folder's pane read, and reads the folder again on Обновить.
class InterviewersPane : public ResultsPane {
    Q_OBJECT
public:
    explicit InterviewersPane(FolderPane& folder, QWidget* parent = nullptr);

    /// The lines as shown (for the tests and the printout).
    QStandardItemModel* linesModel() const { return m_lines; }
    QTableView* linesView() const { return m_view; }

    /// The folder's survey by case, which the lines add up to.
    const report::Summary* summary() const override;
    std::shared_ptr<const report::SurveyCases> survey() const override;
    std::shared_ptr<const report::SampleFigures> sample() const override;
    QString exportName() const override;
    void refresh() override;
    bool isBusy() const override;
    void addToPrintout(ResultsPrintout& printout) const override;

private:
    void showDays();

    FolderPane& m_folder;
    QStandardItemModel* m_lines = nullptr;
    QTableView* m_view = nullptr;
};

}  // namespace ui
