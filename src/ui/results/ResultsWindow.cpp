/*
 * Builds the window of result panes in tabs and routes the buttons below them to the pane in
 * front. The panes do the counting and report back through summaryShown and busyChanged; both lead
 * to updateButtons, which works out the state of the buttons afresh from the current pane and
 * isBusy. An export runs as a background job held in m_export, and while it or the reading of a
 * folder lasts, no new reading, refresh, export or print can be started from the buttons. Printing
 * needs no job: the preview calls back into paintShown, which paints straight from the summary of
 * the pane in front.
 */
#include "ResultsWindow.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CodesChart.h"
#include "FolderPane.h"
#include "InterviewersPane.h"
#include "ListPane.h"
#include "ResultsPrintout.h"
#include "SummaryView.h"
#include "TeamPane.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/NativePath.h"

namespace ui {

ResultsWindow::ResultsWindow(QWidget* parent, ResultsSources sources)
    : QWidget(parent, Qt::Window), m_sources(std::move(sources)) {
    setWindowTitle(QStringLiteral("Итоги"));
    // Closing only hides the window, so its panes and their figures are still there when it is
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_tabs = new QTabWidget(this);
    // The panes are created without a parent; adding them as tabs hands them to the tab widget,
    // which then owns them.
    m_list = new ListPane(m_sources.activeList);
    addPane(m_list, Pane::ActiveList, QStringLiteral("&Этот список"));
    m_folder = new FolderPane(m_sources.openLists, m_sources.startDirectory);
    addPane(m_folder, Pane::Folder, QStringLiteral("&Папка"));
    // This pane is built on the folder pane, so the folder pane has to exist first.
    m_interviewers = new InterviewersPane(*m_folder);
    addPane(m_interviewers, Pane::Interviewers, QStringLiteral("&Интервьюеры"));
    // Without a team source m_team stays null, which is what hasTeamPane() tests.
    if (m_sources.teamSummary) {
        m_team = new TeamPane(m_sources.teamSummary, m_sources.survey);
        addPane(m_team, Pane::Team, QStringLiteral("По всей &команде"));
    }
    // Connected only after the tabs are added: the first tab added becomes current and emits
    // currentChanged, and updateButtons would then reach for buttons that do not exist yet.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        // The team's figures are asked for when first looked at, and again on Обновить.
        if (currentPane() == Pane::Team) m_team->lookedAt();
        updateButtons();
    });

    auto* buttons = new QHBoxLayout;
    for (report::ExportFormat format : report::kExportFormats) {
        const std::string_view name = report::formatInfo(format).name;
        auto* button = new QPushButton(
            QStringLiteral("Экспорт &%1…").arg(QString::fromUtf8(name.data(), name.size())), this);
        // The format is captured by value, as the loop variable is gone by the time the button is
        // clicked.
        connect(button, &QPushButton::clicked, this, [this, format] { exportShown(format); });
        buttons->addWidget(button);
        m_exportButtons.push_back(button);
    }
    m_printButton = new QPushButton(QStringLiteral("Пе&чать…"), this);
    m_refreshButton = new QPushButton(QStringLiteral("&Обновить"), this);
    auto* closeButton = new QPushButton(QStringLiteral("&Закрыть"), this);
    connect(m_printButton, &QPushButton::clicked, this, [this] { printShown(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        if (!isBusy()) pane(currentPane()).refresh();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_printButton);
    buttons->addStretch();
    buttons->addWidget(m_refreshButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(980, 700);
    // Sets the first state of the buttons, since no signal has done so yet.
    updateButtons();
}

// The jobs go with the window: a folder still being read is cancelled, and whatever they
// would report is dropped.
ResultsWindow::~ResultsWindow() = default;

// Adds the pane as a tab and ties its signals to the window. The lambda keeps which, so the
// window's own summaryShown tells the panes apart. The buttons are updated before the signal is
// passed on, so a listener finds them already matching the new summary.
void ResultsWindow::addPane(ResultsPane* added, Pane which, const QString& title) {
    m_tabs->addTab(added, title);
    connect(added, &ResultsPane::summaryShown, this, [this, which] {
        updateButtons();
        emit summaryShown(which);
    });
    connect(added, &ResultsPane::busyChanged, this, [this] { updateButtons(); });
}

// Turns a Pane value into its widget. Pane::Team leaves the switch and is answered by the last
// return, which dereferences m_team, so ask for it only when hasTeamPane() is true.
ResultsPane& ResultsWindow::pane(Pane which) const {
    switch (which) {
        case Pane::ActiveList:
            return *m_list;
        case Pane::Folder:
            return *m_folder;
        case Pane::Interviewers:
            return *m_interviewers;
        case Pane::Team:
            break;
    }
    return *m_team;
}

// Finds the pane by comparing widget pointers, not tab indexes, so the order of the tabs does not
// matter here. Whatever is none of the first three counts as the team's pane; a new pane needs its
// own line here and a case in pane().
ResultsWindow::Pane ResultsWindow::currentPane() const {
    const QWidget* shown = m_tabs->currentWidget();
    if (shown == m_list) return Pane::ActiveList;
    if (shown == m_folder) return Pane::Folder;
    if (shown == m_interviewers) return Pane::Interviewers;
    return Pane::Team;
}

// This is a command of the user, so a cell still being edited is committed first and its text is
// counted too.
void ResultsWindow::showActiveList() {
    m_tabs->setCurrentWidget(m_list);
    m_list->showActiveList(PendingEdit::Commit);
}

void ResultsWindow::activeListChanged() { m_list->listChanged(); }

// The folder's tab comes to the front even while the window is busy, but dir is then dropped, not
// queued; the caller has to ask again later.
void ResultsWindow::showFolder(const QString& dir) {
    m_tabs->setCurrentWidget(m_folder);
    if (!isBusy()) m_folder->showFolder(dir);
}

// If another tab was in front, changing to this one first runs lookedAt() through currentChanged,
// and requestTeam() follows; if the team's tab was already there, only requestTeam() runs.
void ResultsWindow::showTeam() {
    if (!hasTeamPane()) return;
    m_tabs->setCurrentWidget(m_team);
    m_team->requestTeam();
}

// Waiting for the team's figures does not count as busy. Whoever changes m_export has to call
// updateButtons afterwards, as nothing watches the pointer.
bool ResultsWindow::isBusy() const { return m_export != nullptr || m_folder->isBusy(); }

QStandardItemModel* ResultsWindow::codesModel(Pane which) const {
    return pane(which).summaryView().codesModel();
}

QChartView* ResultsWindow::chartView(Pane which) const { return pane(which).summaryView().chart(); }

QSortFilterProxyModel* ResultsWindow::listsModel() const { return m_folder->listsModel(); }

QTableView* ResultsWindow::listsView() const { return m_folder->listsView(); }

QListWidget* ResultsWindow::failuresView() const { return m_folder->failuresView(); }

QStandardItemModel* ResultsWindow::sampleModel() const { return m_folder->sampleModel(); }

QStandardItemModel* ResultsWindow::interviewersModel() const {
    return m_interviewers->linesModel();
}

QString ResultsWindow::rateText(Pane which, std::size_t rate) const {
    return pane(which).summaryView().rateText(rate);
}

QString ResultsWindow::totalsText(Pane which) const {
    return pane(which).summaryView().totalsText();
}

QString ResultsWindow::eligibilityText(Pane which) const {
    return pane(which).summaryView().eligibilityText();
}

// Derives everything from the current pane and isBusy, so it may be called at any time and in any
// order. For example, with a counted list in front while a folder is being read, enabled is false:
// export, print, refresh and the folder chooser are all off and the busy cursor shows. Once the
// reading ends, print comes back, and export too if the pane offers it.
void ResultsWindow::updateButtons() {
    const ResultsPane& shown = pane(currentPane());
    const bool busy = isBusy();
    const bool enabled = shown.summary() != nullptr && !busy;
    for (QPushButton* button : m_exportButtons) button->setEnabled(enabled && shown.offersExport());
    m_printButton->setEnabled(enabled);
    // One thing at a time: a new folder waits until the one being read is done.
    m_folder->setChooserEnabled(!busy);
    m_refreshButton->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

// Takes the survey and sample of the pane in front, asks for a file name and leaves the writing to
// a background job. Both pointers are copied before the dialog opens, because its event loop lets
// other work go on; what is written is what the pane held when the button was pressed.
void ResultsWindow::exportShown(report::ExportFormat format) {
    const ResultsPane& shown = pane(currentPane());
    // The survey is shared with the job, so it outlives a new summary started meanwhile.
    std::shared_ptr<const report::SurveyCases> survey = shown.survey();
    std::shared_ptr<const report::SampleFigures> sample = shown.sample();
    if (survey == nullptr || survey->lists().empty()) {
        showMessage(this, QMessageBox::Information,
                    QStringLiteral("Нет ни одного прочитанного списка для экспорта."));
        return;
    }
    const report::ExportFormatInfo& info = report::formatInfo(format);
    const QString suffix = QString::fromUtf8(info.suffix.data(), info.suffix.size());
    const QString start =
        m_folder->folder().isEmpty() ? m_sources.startDirectory : m_folder->folder();
    QFileDialog dialog(
        this,
        QStringLiteral("Экспорт в %1").arg(QString::fromUtf8(info.name.data(), info.name.size())));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(info.fileFilter.data(), info.fileFilter.size()));
    // Appended by the dialog when the user types a name without an extension.
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(start);
    dialog.selectFile(shown.exportName() + QLatin1Char('.') + suffix);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return;

    // Serves both ends of the job: success calls it with an empty text, failure with the error to
    // show. m_export is cleared first because updateButtons asks isBusy(); the other way round the
    // buttons would stay off.
    const auto ended = [this](const QString& error) {
        m_export = nullptr;
        updateButtons();
        if (!error.isEmpty()) showMessage(this, QMessageBox::Critical, error);
    };
    // The path is encoded here, before the job starts, and the lambda owns the survey and sample,
    // so the job does not touch the window's panes. The sample may be null and is passed on as
    // such.
    m_export = BackgroundJob::start(
        this,
        [format, file = encodePath(path), survey = std::move(survey), sample = std::move(sample)](
            JobControl&) { report::writeExport(format, file, *survey, sample.get()); },
        [ended] { ended({}); }, ended);
    updateButtons();
}

// The preview asks for the pages through paintRequested, possibly several times, for instance
// after a change of paper or orientation, so painting must not alter any state. The preview uses
// the printer by pointer, hence the printer is declared first and destroyed last.
void ResultsWindow::printShown() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Итоги"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Итоги — предварительный просмотр"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { paintShown(target); });
    preview.exec();
}

// The printout only borrows the summary, so it is built anew for each painting and not kept beyond
// it. The time in the page foot is therefore that of the latest painting.
void ResultsWindow::paintShown(QPrinter* printer) {
    const ResultsPane& shown = pane(currentPane());
    ResultsPrintout printout;
    printout.heading = shown.heading();
    printout.summary = shown.summary();
    // Lets the pane add what only it knows, beyond the heading and summary common to the panes.
    shown.addToPrintout(printout);
    paintResults(*printer, printout);
}

}  // namespace ui
