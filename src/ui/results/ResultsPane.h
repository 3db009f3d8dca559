#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "report/Outcomes.h"
#include "report/SampleFigures.h"
#include "report/Survey.h"

class QLabel;

namespace ui {

class SummaryView;
struct ResultsPrintout;

/// A pane of the results window: a heading over the figures of one summary, and what the
/// window's buttons do with them (export, print, refresh).
class ResultsPane : public QWidget {
    Q_OBJECT
public:
    explicit ResultsPane(QWidget* parent = nullptr);

    SummaryView& summaryView() const { return *m_view; }
    QString heading() const;

    /// The summary on show, or null while there is none.
    virtual const report::Summary* summary() const = 0;
    /// Whether the pane's lists can be exported; the team's figures are counts, not lists.
    virtual bool offersExport() const { return true; }
    /// The lists as they were counted and their cases, for an export; null for none.
    virtual std::shared_ptr<const report::SurveyCases> survey() const { return nullptr; }
    /// The figures of those cases over their sample plan, for an export that carries each
    /// case's place in it; null without a plan.
    virtual std::shared_ptr<const report::SampleFigures> sample() const { return nullptr; }
    /// What an export's file is called at first, without its suffix.
    virtual QString exportName() const { return {}; }
    /// Counts again what the pane shows.
    virtual void refresh() = 0;
    /// Whether the pane is busy reading; the window then starts nothing else.
    virtual bool isBusy() const { return false; }
    /// Adds what the pane shows beyond its summary to the printout.
    virtual void addToPrintout(ResultsPrintout& printout) const;

signals:
    /// A summary, or the lack of one, has been put on show.
    void summaryShown();
    /// The pane began or ended a reading.
    void busyChanged();

protected:
    QLabel* headingLabel() const { return m_heading; }
    /// Shows the heading and the summary's figures, or empty figures for none; attempts, when
    /// given, beside the totals of a survey's cases.
    void showSummary(const QString& heading, const report::Summary* summary,
                     std::optional<std::int64_t> attempts = std::nullopt);

private:
    QLabel* m_heading = nullptr;
    SummaryView* m_view = nullptr;
};

}  // namespace ui
