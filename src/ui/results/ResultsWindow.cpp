#include "ResultsWindow.h"

#include <map>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include "ResultsPrintout.h"
#include "files/TelDirectory.h"
#include "io/Paths.h"
#include "report/SummaryText.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/common/NativePath.h"

namespace ui {

namespace {

/// The role the per-list table sorts by: numbers as numbers, not as their text.
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kRateCount = 5;

enum ListColumn {
    kListName,
    kListNumbers,
    kListWorked,
    kListCompletes,
    kListRr1,
    kListRr3,
    kListColumnCount
};

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString percent(std::optional<double> fraction) { return fromUtf8(report::percentText(fraction)); }

QString count(std::int64_t value) { return QString::number(value); }

/// The chart's name of a code line: its legend, or the code where the legend has none. The
/// codes themselves stand in the table beside it; the chart keeps its width for the bars.
QString lineTitle(const report::CodeCount& line) {
    if (line.code && line.legend.empty()) return QStringLiteral("код %1").arg(*line.code);
    return fromUtf8(line.legend);
}

/// What each rate tells, for its tool tip.
const char* const kRateHints[] = {
    "Доля опрошенных среди всех номеров, кроме заведомо не подходящих (RR1)",
    "То же, но из номеров с неизвестной пригодностью учтена лишь оценённая доля пригодных (RR3)",
    "Доля опрошенных среди тех, с кем говорили: опрошенные и отказы (COOP1)",
    "Доля отказов среди всех номеров, кроме заведомо не подходящих (REF1)",
    "Доля номеров, где удалось поговорить: опрошенные и отказы (CON1)",
};

/// Rows as high as a line of text, so a table shows every code without scrolling.
void compactRows(QTableView* view) {
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
}

QStandardItem* textItem(const QString& text) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QStandardItem* numberItem(const QString& text, double sortValue) {
    QStandardItem* item = textItem(text);
    item->setData(sortValue, kSortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

/// A rate without a value sorts below every rate that has one.
QStandardItem* rateItem(std::optional<double> rate) {
    return numberItem(percent(rate), rate ? *rate : -1.0);
}

/// A copy of a table that lives as long as the window needs it, whatever its window does.
std::shared_ptr<const phonelist::PhoneTable> snapshot(const phonelist::PhoneTable& table) {
    auto copy = std::make_shared<phonelist::PhoneTable>();
    copy->load(table.rows());
    return copy;
}

}  // namespace

struct ResultsWindow::PaneWidgets {
    QLabel* heading = nullptr;
    QLabel* totals = nullptr;
    QLabel* rates[kRateCount] = {};
    QStandardItemModel* codes = nullptr;
    QTableView* codesView = nullptr;
    QChartView* chartView = nullptr;
};

ResultsWindow::ResultsWindow(QWidget* parent, ResultsSources sources)
    : QWidget(parent, Qt::Window),
      m_sources(std::move(sources)),
      m_active(std::make_unique<PaneWidgets>()),
      m_folder(std::make_unique<PaneWidgets>()),
      m_team(std::make_unique<PaneWidgets>()) {
    setWindowTitle(QStringLiteral("Итоги"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(buildPane(Pane::ActiveList), QStringLiteral("&Этот список"));
    m_tabs->addTab(buildPane(Pane::Folder), QStringLiteral("&Папка"));
    if (hasTeamPane()) {
        m_tabs->addTab(buildPane(Pane::Team), QStringLiteral("По всей &команде"));
    }
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        // The team's figures are asked for when first looked at, and again on Обновить.
        if (currentPane() == Pane::Team && !m_teamSummary && !m_teamJob) requestTeam();
        updateButtons();
    });

    m_csvButton = new QPushButton(QStringLiteral("Экспорт &CSV…"), this);
    m_excelButton = new QPushButton(QStringLiteral("Экспорт &Excel…"), this);
    m_printButton = new QPushButton(QStringLiteral("Пе&чать…"), this);
    m_refreshButton = new QPushButton(QStringLiteral("&Обновить"), this);
    QPushButton* refreshButton = m_refreshButton;
    auto* closeButton = new QPushButton(QStringLiteral("&Закрыть"), this);
    connect(m_csvButton, &QPushButton::clicked, this, [this] { exportShown(false); });
    connect(m_excelButton, &QPushButton::clicked, this, [this] { exportShown(true); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { printShown(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_csvButton);
    buttons->addWidget(m_excelButton);
    buttons->addWidget(m_printButton);
    buttons->addStretch();
    buttons->addWidget(refreshButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    resize(980, 700);

    showSummary(Pane::ActiveList, QStringLiteral("Нет открытого списка"), nullptr);
    showSummary(Pane::Folder, QStringLiteral("Папка не выбрана"), nullptr);
    if (hasTeamPane()) {
        showSummary(Pane::Team, QStringLiteral("Опрос %1").arg(m_sources.survey), nullptr);
    }
    updateButtons();
}

// The jobs go with the window: a folder still being read is cancelled, and whatever they
// would report is dropped.
ResultsWindow::~ResultsWindow() = default;

QWidget* ResultsWindow::buildPane(Pane pane) {
    PaneWidgets& w = widgets(pane);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    if (pane == Pane::Folder) {
        auto* folderRow = new QHBoxLayout;
        m_folderLabel = new QLabel(page);
        m_folderLabel->setTextFormat(Qt::PlainText);
        m_chooseButton = new QPushButton(QStringLiteral("&Выбрать папку…"), page);
        QPushButton* choose = m_chooseButton;
        connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
        folderRow->addWidget(m_folderLabel, 1);
        folderRow->addWidget(choose);
        layout->addLayout(folderRow);

        m_progressRow = new QWidget(page);
        auto* progressLayout = new QHBoxLayout(m_progressRow);
        progressLayout->setContentsMargins(0, 0, 0, 0);
        m_progress = new QProgressBar(m_progressRow);
        m_progress->setFormat(QStringLiteral("Прочитано списков: %v из %m"));
        auto* cancel = new QPushButton(QStringLiteral("О&тмена"), m_progressRow);
        connect(cancel, &QPushButton::clicked, this, [this] { cancelFolder(); });
        progressLayout->addWidget(m_progress, 1);
        progressLayout->addWidget(cancel);
        m_progressRow->hide();
        layout->addWidget(m_progressRow);
    }

    w.heading = new QLabel(page);
    w.heading->setTextFormat(Qt::PlainText);
    QFont headingFont = w.heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    w.heading->setFont(headingFont);
    layout->addWidget(w.heading);

    // Left the code table with the totals and rates under it, right the chart.
    auto* figures = new QWidget;
    auto* figuresLayout = new QVBoxLayout(figures);
    figuresLayout->setContentsMargins(0, 0, 0, 0);
    w.codes = new QStandardItemModel(0, 4, this);
    w.codes->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Результат"),
                                        QStringLiteral("Номеров"), QStringLiteral("Доля")});
    w.codesView = new QTableView(figures);
    w.codesView->setModel(w.codes);
    w.codesView->verticalHeader()->hide();
    compactRows(w.codesView);
    w.codesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    w.codesView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    figuresLayout->addWidget(w.codesView, 1);
    w.totals = new QLabel(figures);
    w.totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figuresLayout->addWidget(w.totals);
    auto* rates = new QGridLayout;
    for (int k = 0; k < kRateCount; ++k) {
        auto* name = new QLabel(
            QString::fromLatin1(report::kRateNames[k].data(), report::kRateNames[k].size()),
            figures);
        name->setToolTip(QString::fromUtf8(kRateHints[k]));
        w.rates[k] = new QLabel(figures);
        w.rates[k]->setToolTip(name->toolTip());
        w.rates[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rates->addWidget(name, 0, k, Qt::AlignHCenter);
        rates->addWidget(w.rates[k], 1, k, Qt::AlignHCenter);
    }
    figuresLayout->addLayout(rates);

    w.chartView = new QChartView(new QChart, page);
    w.chartView->setRenderHint(QPainter::Antialiasing);
    w.chartView->chart()->legend()->hide();
    w.chartView->chart()->setMargins(QMargins(4, 4, 4, 4));
    w.chartView->chart()->setBackgroundRoundness(0);
    w.chartView->chart()->setTitle(QStringLiteral("Номера по результатам"));
    // Wide enough for the longest legend text beside bars that can still be told apart.
    w.chartView->setMinimumWidth(480);

    auto* summaryRow = new QSplitter(Qt::Horizontal);
    summaryRow->addWidget(figures);
    summaryRow->addWidget(w.chartView);
    summaryRow->setStretchFactor(0, 2);
    summaryRow->setStretchFactor(1, 3);

    if (pane != Pane::Folder) {
        layout->addWidget(summaryRow, 1);
        return page;
    }

    m_lists = new QStandardItemModel(0, kListColumnCount, this);
    m_lists->setHorizontalHeaderLabels({QStringLiteral("Список"), QStringLiteral("Номеров"),
                                        QStringLiteral("Обработано"), QStringLiteral("Опрошено"),
                                        QStringLiteral("RR1"), QStringLiteral("RR3")});
    m_listsProxy = new QSortFilterProxyModel(this);
    m_listsProxy->setSourceModel(m_lists);
    m_listsProxy->setSortRole(kSortRole);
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
    auto* listsLabel = new QLabel(QStringLiteral("&Списки папки:"), listsPane);
    listsLabel->setBuddy(m_listsView);
    listsLayout->addWidget(listsLabel);
    listsLayout->addWidget(m_listsView, 1);
    m_failuresLabel = new QLabel(listsPane);
    m_failures = new QListWidget(listsPane);
    m_failures->setMaximumHeight(m_failures->fontMetrics().height() * 4);
    m_failuresLabel->setBuddy(m_failures);
    listsLayout->addWidget(m_failuresLabel);
    listsLayout->addWidget(m_failures);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(summaryRow);
    split->addWidget(listsPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    return page;
}

ResultsWindow::PaneWidgets& ResultsWindow::widgets(Pane pane) const {
    switch (pane) {
        case Pane::ActiveList:
            return *m_active;
        case Pane::Folder:
            return *m_folder;
        case Pane::Team:
            break;
    }
    return *m_team;
}

ResultsWindow::Pane ResultsWindow::currentPane() const {
    switch (m_tabs->currentIndex()) {
        case 0:
            return Pane::ActiveList;
        case 1:
            return Pane::Folder;
        default:
            return Pane::Team;
    }
}

report::Summary summaryOfTeam(const team::TeamSummary& team, const QString& name) {
    std::vector<std::pair<report::Code, std::int64_t>> counts;
    counts.reserve(team.codes.size());
    for (const team::CodeTotal& line : team.codes) counts.emplace_back(line.code, line.count);
    return report::summaryOfCounts(name.toStdString(), counts);
}

void ResultsWindow::showTeam() {
    if (!hasTeamPane()) return;
    m_tabs->setCurrentIndex(2);
    requestTeam();
}

void ResultsWindow::requestTeam() {
    // One question at a time: Обновить while one is on its way waits for its answer.
    if (m_teamJob) return;
    m_teamSummary.reset();
    showSummary(Pane::Team, QStringLiteral("Опрос %1: связь с сервером…").arg(m_sources.survey),
                nullptr);
    std::future<team::TeamSummary> answer;
    try {
        answer = m_sources.teamSummary();
    } catch (const std::exception& error) {
        showSummary(Pane::Team, errorText(error), nullptr);
        return;
    }
    m_teamJob = awaitFuture(
        this, std::move(answer), [this](const team::TeamSummary& team) { teamAnswered(&team, {}); },
        [this](const QString& error) { teamAnswered(nullptr, error); });
    updateButtons();
}

void ResultsWindow::teamAnswered(const team::TeamSummary* team, const QString& error) {
    m_teamJob = nullptr;
    if (team != nullptr) {
        m_teamSummary = summaryOfTeam(*team, m_sources.survey);
        showSummary(Pane::Team,
                    QStringLiteral("Опрос %1 по всей команде: списков %2, интервьюеров %3")
                        .arg(m_sources.survey)
                        .arg(team->lists)
                        .arg(team->interviewers),
                    &*m_teamSummary);
    } else {
        showSummary(Pane::Team, QStringLiteral("Опрос %1: %2").arg(m_sources.survey, error),
                    nullptr);
    }
    updateButtons();
    emit summaryShown(Pane::Team);
}

QStandardItemModel* ResultsWindow::codesModel(Pane pane) const { return widgets(pane).codes; }

QChartView* ResultsWindow::chartView(Pane pane) const { return widgets(pane).chartView; }

QString ResultsWindow::rateText(Pane pane, int rate) const {
    return widgets(pane).rates[rate]->text();
}

QString ResultsWindow::totalsText(Pane pane) const { return widgets(pane).totals->text(); }

bool ResultsWindow::isBusy() const { return m_job != nullptr; }

void ResultsWindow::showActiveList() {
    m_tabs->setCurrentIndex(0);
    m_activeSummary.reset();
    m_activeLists.clear();
    std::optional<report::NamedTable> list;
    if (m_sources.activeList) list = m_sources.activeList();
    if (!list || list->table == nullptr) {
        showSummary(Pane::ActiveList, QStringLiteral("Нет открытого списка"), nullptr);
    } else {
        m_activeLists.push_back({QString::fromStdString(list->name), snapshot(*list->table)});
        m_activeSummary = report::summarize(*m_activeLists.back().table, list->name);
        showSummary(Pane::ActiveList,
                    QStringLiteral("Список %1").arg(QString::fromStdString(list->name)),
                    &*m_activeSummary);
    }
    updateButtons();
    emit summaryShown(Pane::ActiveList);
}

void ResultsWindow::showFolder(const QString& dir) {
    m_tabs->setCurrentIndex(1);
    if (m_job != nullptr) return;
    m_folderPath = dir;
    m_folderLabel->setText(QStringLiteral("Папка: %1").arg(displayPath(dir)));
    const std::string folder = encodePath(dir);

    // The lists open in windows are copied here, on the window thread, so that the reading
    // thread sees them as they are now while the interviewer goes on editing.
    auto open =
        std::make_shared<std::map<std::string, std::shared_ptr<const phonelist::PhoneTable>>>();
    if (m_sources.openLists) {
        const auto openTable = m_sources.openLists();
        if (openTable) {
            for (const std::string& name : files::telFilesIn(folder)) {
                const std::string path = io::pathInFolder(folder, name);
                if (const phonelist::PhoneTable* table = openTable(decodePath(path))) {
                    (*open)[path] = snapshot(*table);
                }
            }
        }
    }

    auto summary = std::make_shared<report::FolderSummary>();
    auto lists = std::make_shared<std::vector<List>>();
    m_progress->setRange(0, 0);
    m_progress->setValue(0);
    m_progressRow->show();

    runJob(
        [folder, open, summary, lists](JobControl& control) {
            report::ReadOptions options;
            options.cancel = &control.cancelFlag();
            options.progress = [&control](int done, int total, const std::string&) {
                control.progress(done, total);
            };
            options.openTable = [open](const std::string& path) -> const phonelist::PhoneTable* {
                const auto found = open->find(path);
                return found == open->end() ? nullptr : found->second.get();
            };
            options.listRead = [open, lists](const std::string& path,
                                             const phonelist::PhoneTable& table) {
                const QString name = QString::fromStdString(io::displayPath(io::fileNameOf(path)));
                const auto found = open->find(path);
                lists->push_back({name, found != open->end() ? found->second : snapshot(table)});
            };
            *summary = report::summarizeFolder(folder, options);
        },
        [this, dir, summary, lists] {
            m_progressRow->hide();
            folderRead(dir, *summary, std::move(*lists));
        });
    connect(m_job, &BackgroundJob::progress, m_progress, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
}

void ResultsWindow::runJob(std::function<void(JobControl&)> work, std::function<void()> done) {
    const auto ended = [this, done](const QString& error) {
        m_job = nullptr;
        unsetCursor();
        done();
        updateButtons();
        if (!error.isEmpty()) showMessage(this, QMessageBox::Critical, error);
    };
    m_job = BackgroundJob::start(
        this, std::move(work), [ended] { ended({}); }, ended);
    setCursor(Qt::BusyCursor);
    updateButtons();
}

void ResultsWindow::cancelFolder() {
    if (m_job) m_job->cancel();
}

void ResultsWindow::chooseFolder() {
    const QString start = m_folderPath.isEmpty() ? m_sources.startDirectory : m_folderPath;
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка со списками"), start);
    if (!dir.isEmpty()) showFolder(dir);
}

void ResultsWindow::refresh() {
    if (currentPane() == Pane::Team) {
        showTeam();
    } else if (currentPane() == Pane::ActiveList) {
        showActiveList();
    } else if (!m_folderPath.isEmpty()) {
        showFolder(m_folderPath);
    } else {
        chooseFolder();
    }
}

void ResultsWindow::folderRead(const QString& dir, const report::FolderSummary& summary,
                               std::vector<List> lists) {
    m_folderSummary = summary;
    m_folderLists = std::move(lists);
    QString heading =
        QStringLiteral("Папка %1: списков %2").arg(QDir(dir).dirName()).arg(summary.lists.size());
    if (summary.cancelled) heading += QStringLiteral(" (прервано: прочитана только часть)");
    showSummary(Pane::Folder, heading, &m_folderSummary->total);
    showLists(*m_folderSummary);
    updateButtons();
    emit summaryShown(Pane::Folder);
}

void ResultsWindow::showSummary(Pane pane, const QString& heading, const report::Summary* summary) {
    PaneWidgets& w = widgets(pane);
    w.heading->setText(heading);
    w.codes->removeRows(0, w.codes->rowCount());
    if (summary == nullptr) {
        w.totals->clear();
        for (QLabel* rate : w.rates) rate->setText(percent(std::nullopt));
        updateChart(pane, nullptr);
        return;
    }
    for (const report::CodeCount& line : summary->codes) {
        const QString code = line.code ? QString::number(*line.code) : QStringLiteral("—");
        const QString legend =
            line.legend.empty() ? QStringLiteral("(другой код)") : fromUtf8(line.legend);
        w.codes->appendRow(
            {numberItem(code, line.code.value_or(-1)), textItem(legend),
             numberItem(count(line.count), static_cast<double>(line.count)),
             numberItem(percent(summary->shareOf(line)), summary->shareOf(line).value_or(-1))});
    }
    w.codesView->resizeColumnToContents(0);
    w.codesView->resizeColumnToContents(2);
    w.codesView->resizeColumnToContents(3);
    w.totals->setText(totalsLine(*summary));
    const auto rates = report::rateValues(summary->rates);
    for (int k = 0; k < kRateCount; ++k) w.rates[k]->setText(percent(rates[k]));
    updateChart(pane, summary);
}

void ResultsWindow::updateChart(Pane pane, const report::Summary* summary) {
    QChart* chart = widgets(pane).chartView->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    if (summary == nullptr) return;

    // Horizontal bars leave room for the legend texts, which are too long to stand under
    // vertical ones; the first code is drawn at the top, as in the table.
    auto* bars = new QBarSet(QStringLiteral("Номеров"));
    QStringList categories;
    std::int64_t highest = 0;
    for (auto line = summary->codes.rbegin(); line != summary->codes.rend(); ++line) {
        bars->append(static_cast<qreal>(line->count));
        categories.append(lineTitle(*line));
        highest = std::max(highest, line->count);
    }
    bars->setLabelColor(Qt::black);
    auto* series = new QHorizontalBarSeries;
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    chart->addSeries(series);

    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    chart->addAxis(categoryAxis, Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    auto* valueAxis = new QValueAxis;
    // Room beyond the longest bar for its label; whole numbers only.
    valueAxis->setRange(0,
                        static_cast<qreal>(std::max<std::int64_t>(4, highest + highest / 8 + 1)));
    valueAxis->applyNiceNumbers();
    valueAxis->setLabelFormat(QStringLiteral("%d"));
    valueAxis->setTitleText(QStringLiteral("Номеров"));
    chart->addAxis(valueAxis, Qt::AlignBottom);
    series->attachAxis(valueAxis);
}

void ResultsWindow::showLists(const report::FolderSummary& summary) {
    m_lists->removeRows(0, m_lists->rowCount());
    for (const report::Summary& list : summary.lists) {
        auto* name = textItem(QString::fromStdString(list.name));
        name->setData(name->text().toLower(), kSortRole);
        m_lists->appendRow({name,
                            numberItem(count(list.numbers), static_cast<double>(list.numbers)),
                            numberItem(count(list.worked), static_cast<double>(list.worked)),
                            numberItem(count(list.completes), static_cast<double>(list.completes)),
                            rateItem(list.rates.rr1), rateItem(list.rates.rr3)});
    }
    for (int column = 1; column < kListColumnCount; ++column) {
        m_listsView->resizeColumnToContents(column);
    }
    m_failures->clear();
    for (const report::ReadFailure& failure : summary.failures) {
        // The reader's message already names the file.
        m_failures->addItem(fromUtf8(failure.message));
    }
    m_failuresLabel->setText(
        QStringLiteral("Не удалось &прочитать файлов: %1").arg(summary.failures.size()));
    m_failuresLabel->setVisible(!summary.failures.empty());
    m_failures->setVisible(!summary.failures.empty());
}

void ResultsWindow::updateButtons() {
    const Pane pane = currentPane();
    const bool shown = pane == Pane::ActiveList ? m_activeSummary.has_value()
                       : pane == Pane::Folder   ? m_folderSummary.has_value()
                                                : m_teamSummary.has_value();
    const bool enabled = shown && m_job == nullptr;
    // The team's figures are counts from the server, not lists to export.
    m_csvButton->setEnabled(enabled && pane != Pane::Team);
    m_excelButton->setEnabled(enabled && pane != Pane::Team);
    m_printButton->setEnabled(enabled);
    // One thing at a time: a new folder waits until the one being read is done.
    m_chooseButton->setEnabled(m_job == nullptr);
    m_refreshButton->setEnabled(m_job == nullptr);
}

void ResultsWindow::exportShown(bool excel) {
    const std::vector<List>& lists =
        currentPane() == Pane::ActiveList ? m_activeLists : m_folderLists;
    if (lists.empty()) {
        showMessage(this, QMessageBox::Information,
                    QStringLiteral("Нет ни одного прочитанного списка для экспорта."));
        return;
    }
    const QString suffix = excel ? QStringLiteral("xlsx") : QStringLiteral("csv");
    const QString filter =
        excel ? QStringLiteral("Книга Excel (*.xlsx)") : QStringLiteral("Текст CSV (*.csv)");
    const QString base = currentPane() == Pane::ActiveList
                             ? QFileInfo(lists.front().name).completeBaseName()
                             : QDir(m_folderPath).dirName();
    const QString start = m_folderPath.isEmpty() ? m_sources.startDirectory : m_folderPath;
    QFileDialog dialog(this,
                       excel ? QStringLiteral("Экспорт в Excel") : QStringLiteral("Экспорт в CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(start);
    dialog.selectFile(base + QLatin1Char('.') + suffix);
    if (dialog.exec() != QDialog::Accepted) return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty()) return;

    // The tables are shared with the thread, so they outlive a new summary started meanwhile.
    auto keep = std::make_shared<std::vector<List>>(lists);
    runJob(
        [path, excel, keep](JobControl&) {
            std::vector<report::NamedTable> tables;
            for (const List& list : *keep) {
                tables.push_back({list.name.toStdString(), list.table.get()});
            }
            if (excel) {
                report::exportXlsx(encodePath(path), tables);
            } else {
                report::exportCsv(encodePath(path), tables);
            }
        },
        [] {});
}

void ResultsWindow::printShown() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Итоги"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Итоги — предварительный просмотр"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { paintShown(target); });
    preview.exec();
}

void ResultsWindow::paintShown(QPrinter* printer) {
    const Pane pane = currentPane();
    ResultsPrintout printout;
    printout.heading = widgets(pane).heading->text();
    if (pane == Pane::ActiveList) {
        printout.summary = m_activeSummary ? &*m_activeSummary : nullptr;
    } else if (pane == Pane::Folder) {
        printout.summary = m_folderSummary ? &m_folderSummary->total : nullptr;
    } else {
        printout.summary = m_teamSummary ? &*m_teamSummary : nullptr;
    }
    printout.chart = widgets(pane).chartView;
    if (pane == Pane::Folder) {
        printout.lists = m_listsProxy;
        for (int k = 0; k < m_failures->count(); ++k)
            printout.failures << m_failures->item(k)->text();
    }
    paintResults(*printer, printout);
}

}  // namespace ui
