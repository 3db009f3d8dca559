/*
 * Reads a folder of lists in a background job and shows its totals, a sortable line per list, the
 * files left out and, where there is one, the sample's figures. showFolder starts the job; it ends
 * in folderRead or in the error handler, both of which clear m_job, replace the stored results and
 * only then emit the signals. A non-null m_job is the pane's busy state and keeps a second reading
 * from starting. The accessors and addToPrintout serve what the last finished reading left behind.
 */
#include "FolderPane.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "FigureItems.h"
#include "ResultsPrintout.h"
#include "SummaryView.h"
#include "report/Rates.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

/// The columns of the lines per list; the rates kRates shows per list follow the counts.
enum ListColumn { kListName, kListNumbers, kListWorked, kListCompletes };

}  // namespace

/// What the reading of a folder gives: its lists, and the figures over its sample plan when
/// it has one with a replicate released (read there too, off the window thread).
struct FolderPane::Reading {
    // The sample's figures are worked out from this summary's survey, so the summary is filled
    // first.
    report::FolderSummary summary;
    std::optional<report::SampleFigures> sample;
    // Why the sample could not be used; empty when there is nothing to report. The folder's own
    // figures are shown in either case.
    std::string sampleError;
};

FolderPane::FolderPane(std::function<void(report::SurveySource& source)> openLists,
                       QString startDirectory, QWidget* parent)
    : ResultsPane(parent),
      m_openLists(std::move(openLists)),
      m_startDirectory(std::move(startDirectory)) {
    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    m_folderLabel = new QLabel(this);
    // A folder name may contain characters such as "<b>", which a label left to detect the format
    // could render as markup.
    m_folderLabel->setTextFormat(Qt::PlainText);
    m_chooseButton = new QPushButton(QStringLiteral("&Выбрать папку…"), this);
    connect(m_chooseButton, &QPushButton::clicked, this, [this] { chooseFolder(); });
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(m_chooseButton);
    layout->addLayout(folderRow);

    m_progressRow = new QWidget(this);
    auto* progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setFormat(QStringLiteral("Прочитано списков: %v из %m"));
    auto* cancelButton = new QPushButton(QStringLiteral("О&тмена"), m_progressRow);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    progressLayout->addWidget(m_progress, 1);
    progressLayout->addWidget(cancelButton);
    m_progressRow->hide();
    layout->addWidget(m_progressRow);
    layout->addWidget(headingLabel());

    QStringList headings{QStringLiteral("Список"), QStringLiteral("Номеров"),
                         QStringLiteral("Обработано"), QStringLiteral("Опрошено")};
    // listLineRates gives indexes into kRates. showLists and showSample append their rate cells by
    // the same indexes in the same order, which is what keeps the cells under their headings.
    for (std::size_t k : report::listLineRates()) {
        headings.append(
            QString::fromLatin1(report::kRates[k].name.data(), report::kRates[k].name.size()));
    }
    m_listLines = new QStandardItemModel(0, static_cast<int>(headings.size()), this);
    m_listLines->setHorizontalHeaderLabels(headings);
    // Sorting happens in the proxy, so the model underneath keeps the order of the reading. The
    // sort role makes a count of 1000 follow 200, which as text it would precede.
    m_listsProxy = new QSortFilterProxyModel(this);
    m_listsProxy->setSourceModel(m_listLines);
    m_listsProxy->setSortRole(kSortRole);
    // Created without a parent: adding it to the layout of listsPane below hands it over, as the
    // splitter does for listsPane itself.
    m_listsView = new QTableView;
    m_listsView->setModel(m_listsProxy);
    m_listsView->setSortingEnabled(true);
    m_listsView->sortByColumn(kListName, Qt::AscendingOrder);
    m_listsView->verticalHeader()->hide();
    compactRows(m_listsView);
    m_listsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listsView->horizontalHeader()->setSectionResizeMode(kListName, QHeaderView::Stretch);

    auto* listsPane = new QWidget;
    auto* listsLayout = new QVBoxLayout(listsPane);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    auto* listsLabel =
        new QLabel(QStringLiteral("&Списки папки, каждый по местам в нём:"), listsPane);
    listsLabel->setBuddy(m_listsView);
    listsLayout->addWidget(listsLabel);
    listsLayout->addWidget(m_listsView, 1);
    m_failuresLabel = new QLabel(listsPane);
    m_failures = new QListWidget(listsPane);
    // About four lines of text; a longer list of failures scrolls instead of squeezing the tables.
    m_failures->setMaximumHeight(m_failures->fontMetrics().height() * 4);
    m_failuresLabel->setBuddy(m_failures);
    listsLayout->addWidget(m_failuresLabel);
    listsLayout->addWidget(m_failures);

    // The sample table has the same columns as the lists' table apart from the first heading, so
    // the ListColumn values fit both. It is not sortable: replicates come first, then the
    // stations.
    QStringList sampleHeadings = headings;
    sampleHeadings.front() = QStringLiteral("Часть выборки или станция");
    m_sampleLines = new QStandardItemModel(0, static_cast<int>(sampleHeadings.size()), this);
    m_sampleLines->setHorizontalHeaderLabels(sampleHeadings);
    m_sampleView = new QTableView(listsPane);
    m_sampleView->setModel(m_sampleLines);
    m_sampleView->verticalHeader()->hide();
    compactRows(m_sampleView);
    m_sampleView->horizontalHeader()->setSectionResizeMode(kListName, QHeaderView::Stretch);
    m_sampleLabel = new QLabel(listsPane);
    m_sampleLabel->setWordWrap(true);
    m_sampleLabel->setBuddy(m_sampleView);
    listsLayout->addWidget(m_sampleLabel);
    listsLayout->addWidget(m_sampleView, 1);
    // Hidden until a reading brings sample figures; showSample switches both together.
    m_sampleLabel->hide();
    m_sampleView->hide();

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(&summaryView());
    split->addWidget(listsPane);
    // Spare height is shared 3 to 2 between the summary and the lists.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    showSummary(QStringLiteral("Папка не выбрана"), nullptr);
}

// A folder still being read is cancelled with its job, and what it would report is dropped.
FolderPane::~FolderPane() = default;

// A call while a reading is running is ignored, and the folder shown stays that of the running
// job.
void FolderPane::showFolder(const QString& dir) {
    if (m_job != nullptr) return;
    m_folder = dir;
    m_folderLabel->setText(QStringLiteral("Папка: %1").arg(displayPath(dir)));

    // The lists open in windows are copied here, on the window thread, so that the reading
    // sees them as they are now while the interviewer goes on editing.
    report::SurveySource source({encodePath(dir)});
    if (m_openLists) m_openLists(source);
    // An empty range makes the bar show mere activity; the first progress report replaces it with
    // the real total.
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progressRow->show();

    // The source is moved into the job, which works on that copy and on the reading it builds and
    // touches no widget. The results reach the widgets through the two handlers that follow.
    m_job = runInBackground(
        this,
        [source = std::move(source)](JobControl& control) {
            report::ReadControl read;
            // The reader watches the job's own flag, so cancel() can stop it between its checks
            // without waiting for it here.
            read.cancel = &control.cancelFlag();
            read.progress = [&control](int done, int total) { control.progress(done, total); };
            Reading reading{report::summarizeSurvey(source, read), std::nullopt, {}};
            reading.sample = report::surveySampleFigures(*reading.summary.survey, source.paths(),
                                                         std::string(), reading.sampleError);
            return reading;
        },
        [this, dir](Reading reading) { folderRead(dir, std::move(reading)); },
        [this, dir](const QString& error) {
            // The old results are dropped along with the old display, so the accessors return null
            // instead of figures from the previous folder. The message comes last, when the pane
            // and its listeners already agree that nothing was read.
            m_job = nullptr;
            m_progressRow->hide();
            m_summary.reset();
            m_cases.reset();
            m_sample.reset();
            showSample(nullptr);
            showSummary(QStringLiteral("Папка %1: не прочитана").arg(QDir(dir).dirName()), nullptr);
            emit busyChanged();
            emit summaryShown();
            emit surveyRead();
            showMessage(window(), QMessageBox::Critical, error);
        });
    // The bar is the receiver, so the connection ends with it. After 5 of 40 lists it reads
    // "Прочитано списков: 5 из 40".
    connect(m_job, &BackgroundJob::progress, m_progress, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    // Emitted once m_job is set, so that a listener asking isBusy() gets true.
    emit busyChanged();
}

void FolderPane::chooseFolder() {
    // The chooser opens at the folder last shown, or at the start directory before the first one.
    const QString start = m_folder.isEmpty() ? m_startDirectory : m_folder;
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка со списками"), start);
    if (!dir.isEmpty()) showFolder(dir);
}

bool FolderPane::isBusy() const { return m_job != nullptr; }

void FolderPane::setChooserEnabled(bool enabled) { m_chooseButton->setEnabled(enabled); }

// This only asks the job to stop. m_job stays set, and the pane busy, until the job reports back;
// a reading cut short is still shown, marked as partial by folderRead.
void FolderPane::cancel() {
    if (m_job) m_job->cancel();
}

// Reads the same folder again, with the open lists copied afresh; with no folder yet, it asks for
// one.
void FolderPane::refresh() {
    if (m_folder.isEmpty()) {
        chooseFolder();
    } else {
        showFolder(m_folder);
    }
}

// This pointer and the one from caseFigures() lead into m_cases, so they must not be kept across a
// reading: the next result overwrites or clears it.
const report::Summary* FolderPane::summary() const { return m_cases ? &m_cases->cases : nullptr; }

const report::CaseFigures* FolderPane::caseFigures() const { return m_cases ? &*m_cases : nullptr; }

// Sharing ownership lets a caller go on using the survey after another folder has replaced
// m_summary.
std::shared_ptr<const report::SurveyCases> FolderPane::survey() const {
    return m_summary ? m_summary->survey : nullptr;
}

// The last part of the path: "/data/june" gives "june".
QString FolderPane::exportName() const { return QDir(m_folder).dirName(); }

// Takes over a finished or cancelled reading. Everything is stored and displayed before the
// signals go out, because their listeners may ask for the summary, the survey or the busy state at
// once.
void FolderPane::folderRead(const QString& dir, Reading reading) {
    m_job = nullptr;
    m_progressRow->hide();
    m_summary = std::move(reading.summary);
    const std::string name = QDir(dir).dirName().toStdString();
    QString heading;
    // With a sample, the totals come from its released part alone; otherwise they come from the
    // whole survey. Either way m_cases is the one source for the summary view, the accessors and
    // the printout.
    if (reading.sample) {
        // A number never released is not part of the sample: the survey counts without it.
        m_cases = reading.sample->released;
        m_cases->cases.name = name;
        heading = QStringLiteral(
                      "Папка %1: списков %2, по номерам выпущенных частей выборки (%3 из %4) — "
                      "каждый номер один раз, по итогу его попыток")
                      .arg(QDir(dir).dirName())
                      .arg(m_summary->lists.size())
                      .arg(reading.sample->releasedReplicates)
                      .arg(reading.sample->replicates);
    } else {
        m_cases = m_summary->survey->figures(name);
        heading = QStringLiteral(
                      "Папка %1: списков %2, по номерам — каждый номер один раз, по итогу его "
                      "попыток")
                      .arg(QDir(dir).dirName())
                      .arg(m_summary->lists.size());
    }
    if (m_summary->cancelled) heading += QStringLiteral(" (прервано: прочитана только часть)");
    showSummary(heading, &m_cases->cases, m_cases->attempts);
    // The lists go first because showLists clears the failures box, to which the sample's error is
    // added below.
    showLists();
    showSample(reading.sample ? &*reading.sample : nullptr);
    // The sample is moved from only here, after m_cases has copied its released figures and
    // showSample has read it through a pointer.
    m_sample = reading.sample
                   ? std::make_shared<const report::SampleFigures>(std::move(*reading.sample))
                   : nullptr;
    if (!reading.sampleError.empty()) {
        // showLists hides the box when every file was read, so it has to be shown again for this
        // message.
        m_failures->addItem(QString::fromStdString(reading.sampleError) +
                            QStringLiteral(" Итоги подсчитаны без выборки."));
        m_failuresLabel->show();
        m_failures->show();
    }
    emit busyChanged();
    emit summaryShown();
    emit surveyRead();
}

// Null empties and hides the sample table, so a folder without a sample does not show the lines of
// the one before.
void FolderPane::showSample(const report::SampleFigures* sample) {
    m_sampleLines->removeRows(0, m_sampleLines->rowCount());
    m_sampleLabel->setVisible(sample != nullptr);
    m_sampleView->setVisible(sample != nullptr);
    if (sample == nullptr) return;
    m_sampleLabel->setText(
        QStringLiteral("В&ыборка: выпущено частей %1 из %2; не учтено номеров вне выборки — %3, "
                       "из невыпущенных частей — %4. Станции — по выпущенным частям:")
            .arg(sample->releasedReplicates)
            .arg(sample->replicates)
            .arg(sample->outsideCases)
            .arg(sample->unreleasedCases));
    const std::vector<std::size_t> rates = report::listLineRates();
    // Each line has the name, three counts and then the rates, in the order of the headings set in
    // the constructor.
    auto add = [this, &rates](const QString& name, const report::Summary& cases) {
        QList<QStandardItem*> line{textItem(name), countItem(cases.numbers),
                                   countItem(cases.worked), countItem(cases.completes)};
        for (std::size_t k : rates) line.append(rateItem(cases.rates[k]));
        m_sampleLines->appendRow(line);
    };
    // Unreleased replicates are listed too, marked as such, although their numbers stay out of the
    // totals.
    for (const report::SampleLine& line : sample->replicateLines) {
        add(line.released
                ? QStringLiteral("Часть %1").arg(QString::fromStdString(line.name))
                : QStringLiteral("Часть %1 (не выпущена)").arg(QString::fromStdString(line.name)),
            line.cases);
    }
    for (const report::SampleLine& line : sample->strataLines) {
        add(QStringLiteral("Станция %1").arg(QString::fromStdString(line.name)), line.cases);
    }
    // The name column stretches to take the remaining width, so only the columns after it are
    // fitted to their contents.
    for (int column = kListNumbers; column < m_sampleLines->columnCount(); ++column) {
        m_sampleView->resizeColumnToContents(column);
    }
}

void FolderPane::showLists() {
    // Only the rows are removed; clearing the whole model would take the headings with it.
    m_listLines->removeRows(0, m_listLines->rowCount());
    const std::vector<std::size_t> rates = report::listLineRates();
    for (const report::Summary& list : m_summary->lists) {
        auto* name = textItem(QString::fromStdString(list.name));
        // textItem sets no sort value, and the proxy sorts by kSortRole alone. The lower-case key
        // orders names without regard to case, while the cell shows the name as it is.
        name->setData(name->text().toLower(), kSortRole);
        QList<QStandardItem*> line{name, countItem(list.numbers), countItem(list.worked),
                                   countItem(list.completes)};
        for (std::size_t k : rates) line.append(rateItem(list.rates[k]));
        m_listLines->appendRow(line);
    }
    for (int column = kListNumbers; column < m_listLines->columnCount(); ++column) {
        m_listsView->resizeColumnToContents(column);
    }
    m_failures->clear();
    for (const report::ReadFailure& failure : m_summary->failures) {
        // The reader's message already names the file.
        m_failures->addItem(QString::fromStdString(failure.message));
    }
    // An earlier copy of a list is left out of the figures; naming the list kept in its place
    // tells the user why.
    for (const report::SupersededList& copy : m_summary->superseded) {
        m_failures->addItem(
            QStringLiteral("«%1» не учтён: это более ранняя копия списка, "
                           "учтённого как «%2».")
                .arg(QString::fromStdString(copy.name), QString::fromStdString(copy.keptName)));
    }
    const std::size_t failed = m_summary->failures.size();
    const std::size_t copies = m_summary->superseded.size();
    // The breakdown appears only when copies were found: 2 unreadable files and 3 copies give 5 in
    // all, followed by both parts.
    if (copies == 0) {
        m_failuresLabel->setText(QStringLiteral("Не удалось &прочитать файлов: %1").arg(failed));
    } else {
        m_failuresLabel->setText(
            QStringLiteral("Не у&чтено файлов: %1 (не прочитано: %2, копий других списков: %3)")
                .arg(failed + copies)
                .arg(failed)
                .arg(copies));
    }
    m_failuresLabel->setVisible(failed + copies > 0);
    m_failures->setVisible(failed + copies > 0);
}

// The printout gets the proxy, so it follows the sorting on the screen; it holds a pointer to the
// pane's own model and must not be used after the pane is gone. The failures are taken from the
// box, which brings along the sample's error as well.
void FolderPane::addToPrintout(ResultsPrintout& printout) const {
    printout.folder = m_folder;
    if (m_cases) printout.attempts = m_cases->attempts;
    printout.lists = m_listsProxy;
    for (int k = 0; k < m_failures->count(); ++k) printout.failures << m_failures->item(k)->text();
}

}  // namespace ui
