#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>

#include "ResultsPane.h"
#include "report/SampleFigures.h"
#include "report/Survey.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace ui {

class BackgroundJob;

/// The results window's pane of a folder of lists: the survey's figures by case (each number
/// once, with its final disposition) and a line per list, counted by its slots. The folder is
/// read by a background job, with its progress and a cancel button; the lists open in windows
/// count as their windows hold them.
class FolderPane : public ResultsPane {
    Q_OBJECT
public:
    /// openLists adds the lists open in windows to a survey about to be read (on the window
    /// thread); startDirectory is where the folder chooser starts.
    FolderPane(std::function<void(report::SurveySource& source)> openLists, QString startDirectory,
               QWidget* parent = nullptr);
    ~FolderPane() override;

    /// Starts reading every list of the folder; the figures appear when it is read. Ignored
    /// while a folder is being read.
    void showFolder(const QString& dir);
    /// Asks for a folder and shows it.
    void chooseFolder();
    /// The folder shown, or empty before the first.
    const QString& folder() const { return m_folder; }
    /// The folder chooser is offered only while the window starts nothing else.
    void setChooserEnabled(bool enabled);

    QSortFilterProxyModel* listsModel() const { return m_listsProxy; }
    QTableView* listsView() const { return m_listsView; }
    QListWidget* failuresView() const { return m_failures; }
    /// The lines per replicate and per exchange of the folder's sample; empty without one.
    QStandardItemModel* sampleModel() const { return m_sampleLines; }

    const report::Summary* summary() const override;
    /// The survey's figures by case, or null while there are none.
    const report::CaseFigures* caseFigures() const;
    std::shared_ptr<const report::SurveyCases> survey() const override;
    std::shared_ptr<const report::SampleFigures> sample() const override { return m_sample; }
    QString exportName() const override;
    void refresh() override;
    bool isBusy() const override;
    void addToPrintout(ResultsPrintout& printout) const override;

signals:
    /// A folder's survey has been read (or its reading failed): caseFigures() tells.
    void surveyRead();

private:
    void cancel();
    struct Reading;
    void folderRead(const QString& dir, Reading reading);
    void showLists();
    void showSample(const report::SampleFigures* sample);

    std::function<void(report::SurveySource& source)> m_openLists;
    QString m_startDirectory;
    QString m_folder;
    // What is shown, kept so that an export and the printout match the screen.
    std::optional<report::FolderSummary> m_summary;
    std::optional<report::CaseFigures> m_cases;
    std::shared_ptr<const report::SampleFigures> m_sample;
    /// The reading, while there is one.
    QPointer<BackgroundJob> m_job;

    QLabel* m_folderLabel = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progress = nullptr;
    QStandardItemModel* m_listLines = nullptr;
    /// A line per replicate and per exchange of the folder's sample, when it has one.
    QStandardItemModel* m_sampleLines = nullptr;
    QLabel* m_sampleLabel = nullptr;
    QTableView* m_sampleView = nullptr;
    QSortFilterProxyModel* m_listsProxy = nullptr;
    QTableView* m_listsView = nullptr;
    QLabel* m_failuresLabel = nullptr;
    QListWidget* m_failures = nullptr;
};

}  // namespace ui
