#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "report/Export.h"
#include "report/Outcomes.h"
#include "report/Survey.h"
#include "team/TeamServer.h"

class QChartView;
class QListWidget;
class QPrinter;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace ui {

class BackgroundJob;
class FolderPane;
class InterviewersPane;
class ListPane;
class ResultsPane;
class TeamPane;

/// Whether a reading of the active list first hands what is being typed in a cell to the
/// table: a command the user gives does, a recount of its own accord leaves the typing be.
enum class PendingEdit { Commit, Leave };

/// The active document window's list as the results window counts it.
struct ActiveList {
    /// Its name as people read it, and its table.
    report::NamedTable list;
    /// Its file as the windows hold paths, or empty for a list never saved.
    QString file;
};

/// Where the results window takes its lists from.
struct ResultsSources {
    /// The active document window's list, or nothing.
    std::function<std::optional<ActiveList>(PendingEdit pending)> activeList;
    /// Adds the lists open in windows to a survey about to be read, on the window thread
    /// (report::SurveySource::addOpenList), so that they count as their windows hold them.
    std::function<void(report::SurveySource& source)> openLists;
    /// The folder the folder chooser starts in.
    QString startDirectory;
    /// With team settings: asks the server for the survey's figures by case over the whole
    /// team. Without them empty, and the window has no team pane.
    std::function<std::future<team::TeamCaseFigures>()> teamSummary;
    /// The survey's name, for the team pane's heading.
    QString survey;
};

/// The outcome of the active list (by its slots), of a folder of lists (by case: each number
/// once, with its final disposition), of the interviewers' days in that folder and of the
/// team's survey, a pane each (ListPane, FolderPane, InterviewersPane, TeamPane): the count
/// and share of every code, the totals, the AAPOR rates, a bar chart of the codes and, for a
/// folder, a line per list. Below them the
/// export, print and refresh buttons for the pane in front. A folder is read, an export
/// written and the team's figures awaited by background jobs, so the program goes on
/// meanwhile; the window never waits for them, not even when it goes.
class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    /// The panes, in the order of their tabs.
    enum class Pane { ActiveList, Folder, Interviewers, Team };

    ResultsWindow(QWidget* parent, ResultsSources sources);
    ~ResultsWindow() override;

    /// Counts the active list as its window holds it now and shows it.
    void showActiveList();
    /// The active list has changed, or another list has become the active one: its pane
    /// counts it again shortly, once for a burst of changes, without taking the typing in a
    /// cell away from the user.
    void activeListChanged();
    /// Starts counting every list file of the folder and shows the folder's pane; the
    /// figures appear when the lists are read. Ignored while a folder is being read or an
    /// export written.
    void showFolder(const QString& dir);
    /// Asks the server for the survey's results over the team and shows the team's pane;
    /// the figures appear when the answer comes. Nothing without team settings.
    void showTeam();
    /// Whether the window has the team's pane.
    bool hasTeamPane() const { return m_team != nullptr; }
    /// Whether a folder is being read or an export written.
    bool isBusy() const;

    /// The table of codes, the chart and the lines per list (for the tests and the printout).
    QStandardItemModel* codesModel(Pane pane) const;
    QChartView* chartView(Pane pane) const;
    QSortFilterProxyModel* listsModel() const;
    QTableView* listsView() const;
    QListWidget* failuresView() const;
    /// The folder's lines per replicate and per exchange of its sample; empty without one.
    QStandardItemModel* sampleModel() const;
    /// The interviewers' lines of the folder's survey.
    QStandardItemModel* interviewersModel() const;
    /// The rate's text as shown (its place in report::kRates).
    QString rateText(Pane pane, std::size_t rate) const;
    QString totalsText(Pane pane) const;
    /// e and its method as the pane shows them beside the rates.
    QString eligibilityText(Pane pane) const;

signals:
    /// A summary has been put on show (after showActiveList, or when a folder is read).
    void summaryShown(Pane pane);

private:
    ResultsPane& pane(Pane which) const;
    Pane currentPane() const;
    void addPane(ResultsPane* pane, Pane which, const QString& title);
    void updateButtons();
    void exportShown(report::ExportFormat format);
    void printShown();
    void paintShown(QPrinter* printer);

    ResultsSources m_sources;
    QTabWidget* m_tabs = nullptr;
    ListPane* m_list = nullptr;
    FolderPane* m_folder = nullptr;
    InterviewersPane* m_interviewers = nullptr;
    TeamPane* m_team = nullptr;
    std::vector<QPushButton*> m_exportButtons;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    /// The export being written, while there is one.
    QPointer<BackgroundJob> m_export;
};

}  // namespace ui
