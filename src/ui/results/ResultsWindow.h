#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "phonelist/PhoneTable.h"
#include "report/Export.h"
#include "report/Outcomes.h"
#include "team/TeamServer.h"

class QChartView;
class QLabel;
class QListWidget;
class QPainter;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace ui {

class BackgroundJob;
class JobControl;

/// Where the results window takes its lists from.
struct ResultsSources {
    /// The active document window's list (its file name and table), or nothing.
    std::function<std::optional<report::NamedTable>()> activeList;
    /// Asked once per folder summary, on the window thread: the table of a list that is open
    /// in a window for its path, or null, so an open list counts as its window holds it.
    std::function<std::function<const phonelist::PhoneTable*(const QString& path)>()> openLists;
    /// The folder the folder chooser starts in.
    QString startDirectory;
    /// With team settings: asks the server for the survey's results over the whole team.
    /// Without them empty, and the window has no team pane.
    std::function<std::future<team::TeamSummary>()> teamSummary;
    /// The survey's name, for the team pane's heading.
    QString survey;
};

/// The team's figures as the results window shows a summary.
report::Summary summaryOfTeam(const team::TeamSummary& team, const QString& name);

/// The outcome of the active list and of a folder of lists: the count and share of every
/// code, the totals, the AAPOR rates, a bar chart of the codes and, for a folder, a line per
/// list. A folder is read, an export written and the team's figures awaited by background
/// jobs, so the program goes on meanwhile; the window never waits for them, not even when it
/// goes.
class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    /// The panes, in the order of their tabs.
    enum class Pane { ActiveList, Folder, Team };

    ResultsWindow(QWidget* parent, ResultsSources sources);
    ~ResultsWindow() override;

    /// Counts the active list as its window holds it now and shows it.
    void showActiveList();
    /// Starts counting every list file of the folder and shows the folder's pane; the
    /// figures appear when the lists are read. Ignored while a folder is being read.
    void showFolder(const QString& dir);
    /// Asks the server for the survey's results over the team and shows the team's pane;
    /// the figures appear when the answer comes. Nothing without team settings.
    void showTeam();
    /// Whether the window has the team's pane.
    bool hasTeamPane() const { return static_cast<bool>(m_sources.teamSummary); }
    /// Whether a folder is being read or an export written.
    bool isBusy() const;

    /// The table of codes, the chart and the lines per list (for the tests and the printout).
    QStandardItemModel* codesModel(Pane pane) const;
    QChartView* chartView(Pane pane) const;
    QSortFilterProxyModel* listsModel() const { return m_listsProxy; }
    QTableView* listsView() const { return m_listsView; }
    QListWidget* failuresView() const { return m_failures; }
    /// The rate's text as shown (its place in report::kRates).
    QString rateText(Pane pane, std::size_t rate) const;
    QString totalsText(Pane pane) const;

signals:
    /// A summary has been put on show (after showActiveList, or when a folder is read).
    void summaryShown(Pane pane);

private:
    struct PaneWidgets;
    struct List {
        QString name;
        std::shared_ptr<const phonelist::PhoneTable> table;
    };

    QWidget* buildPane(Pane pane);
    PaneWidgets& widgets(Pane pane) const;
    Pane currentPane() const;
    void chooseFolder();
    void refresh();
    void cancelFolder();
    void folderRead(const QString& dir, const report::FolderSummary& summary,
                    std::vector<List> lists);
    void showSummary(Pane pane, const QString& heading, const report::Summary* summary);
    void showLists(const report::FolderSummary& summary);
    void updateChart(Pane pane, const report::Summary* summary);
    void updateButtons();
    void exportShown(bool excel);
    void printShown();
    void paintShown(QPrinter* printer);
    /// Runs work as the window's one folder or export job; done follows on the window thread,
    /// also after an error, which is then shown.
    void runJob(std::function<void(JobControl&)> work, std::function<void()> done);
    void requestTeam();
    void teamAnswered(const team::TeamSummary* team, const QString& error);

    ResultsSources m_sources;
    std::unique_ptr<PaneWidgets> m_active;
    std::unique_ptr<PaneWidgets> m_folder;
    std::unique_ptr<PaneWidgets> m_team;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_folderLabel = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QStandardItemModel* m_lists = nullptr;
    QSortFilterProxyModel* m_listsProxy = nullptr;
    QTableView* m_listsView = nullptr;
    QLabel* m_failuresLabel = nullptr;
    QListWidget* m_failures = nullptr;
    QPushButton* m_csvButton = nullptr;
    QPushButton* m_excelButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_refreshButton = nullptr;

    // What each pane shows, kept so that exports and the printout match the screen.
    std::optional<report::Summary> m_activeSummary;
    std::vector<List> m_activeLists;
    std::optional<report::FolderSummary> m_folderSummary;
    std::vector<List> m_folderLists;
    QString m_folderPath;
    std::optional<report::Summary> m_teamSummary;

    /// The folder being read or the export being written, while there is one.
    QPointer<BackgroundJob> m_job;
    /// The question to the server on its way, while there is one.
    QPointer<BackgroundJob> m_teamJob;
};

}  // namespace ui
