/*
 * Lays out the work of interviewers by day as a table, taking its figures from the folder pane it
 * refers to and holding no survey of its own. When that pane signals surveyRead, showDays rebuilds
 * the rows and the heading and then emits summaryShown. The summary, survey, sample, export name,
 * busy state and refresh are passed straight through, so both panes give the same answers. The
 * folder pane has to exist for as long as these calls can be made.
 */
#include "InterviewersPane.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "FigureItems.h"
#include "FolderPane.h"
#include "ResultsPrintout.h"
#include "SummaryView.h"
#include "report/SummaryText.h"

namespace ui {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Cuts off the first eleven characters of the shown text and keeps the rest. The text must have at
// least eleven, as substr throws std::out_of_range beyond the end.
QString timeOfDay(const report::AttemptTime& time) { return fromUtf8(time.shownText().substr(11)); }

}  // namespace

InterviewersPane::InterviewersPane(FolderPane& folder, QWidget* parent)
    : ResultsPane(parent), m_folder(folder) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel());
    auto* note = new QLabel(
        QStringLiteral("Попытки — места с кодом в списках; опрошенные и отказы — номера опроса, "
                       "засчитанные тому, чья попытка решила их итог. Контакты — попытки с кодом "
                       "1, 2, 4 или 5."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    // The order of these eleven headings is the order in which showDays builds the cells of a row;
    // a column added or moved here has to change there too.
    m_lines = new QStandardItemModel(0, 11, this);
    m_lines->setHorizontalHeaderLabels(
        {QStringLiteral("Интервьюер"), QStringLiteral("День"), QStringLiteral("Попыток"),
         QStringLiteral("Контактов"), QStringLiteral("Опрошено"), QStringLiteral("Отказов"),
         QStringLiteral("Контакты"), QStringLiteral("Первая"), QStringLiteral("Последняя"),
         QStringLiteral("Часов"), QStringLiteral("Опрошено в час")});
    m_view = new QTableView(this);
    m_view->setModel(m_lines);
    m_view->verticalHeader()->hide();
    compactRows(m_view);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* label = new QLabel(QStringLiteral("&Интервьюеры по дням:"), this);
    label->setBuddy(m_view);
    layout->addWidget(label);
    layout->addWidget(m_view, 1);
    // The figures of codes belong to the folder's pane; here only the days are shown.
    summaryView().hide();

    // Fires after a failed reading as well, so showDays has to cope with having no figures.
    connect(&m_folder, &FolderPane::surveyRead, this, [this] { showDays(); });
    // Passed on as this pane's own signal, because isBusy() answers for the folder pane and
    // whoever watches this pane must hear when that answer changes.
    connect(&m_folder, &ResultsPane::busyChanged, this, [this] { emit busyChanged(); });
    // Fills the pane at once, since the folder may have been read before this pane was connected.
    showDays();
}

const report::Summary* InterviewersPane::summary() const { return m_folder.summary(); }

std::shared_ptr<const report::SurveyCases> InterviewersPane::survey() const {
    return m_folder.survey();
}

std::shared_ptr<const report::SampleFigures> InterviewersPane::sample() const {
    return m_folder.sample();
}

QString InterviewersPane::exportName() const { return m_folder.exportName(); }

// Changes nothing here directly: the rows stay as they are until surveyRead brings showDays.
void InterviewersPane::refresh() { m_folder.refresh(); }

bool InterviewersPane::isBusy() const { return m_folder.isBusy(); }

void InterviewersPane::showDays() {
    // Done before the check for figures, so that rows of an earlier survey don't stay under a
    // heading that says there is none.
    m_lines->removeRows(0, m_lines->rowCount());
    const report::CaseFigures* cases = m_folder.caseFigures();
    if (cases == nullptr) {
        showSummary(
            m_folder.folder().isEmpty()
                ? QStringLiteral("Папка не выбрана")
                : QStringLiteral("Папка %1: не прочитана").arg(QDir(m_folder.folder()).dirName()),
            nullptr);
        emit summaryShown();
        return;
    }
    QFont bold = font();
    bold.setBold(true);
    for (const report::InterviewerLine& line : report::interviewerLines(cases->days)) {
        QString who = fromUtf8(report::interviewerName(line.interviewer));
        QString day;
        QString first;
        QString last;
        // Only a Day line has its day read through line.day; the totals leave the first and last
        // times blank, and the survey's total leaves the day blank too.
        switch (line.kind) {
            case report::InterviewerLine::Kind::Day:
                day = fromUtf8(report::dayShownText(line.day->day));
                first = timeOfDay(line.day->first);
                last = timeOfDay(line.day->last);
                break;
            case report::InterviewerLine::Kind::Interviewer:
                day = QStringLiteral("итого");
                break;
            case report::InterviewerLine::Kind::Survey:
                who = QStringLiteral("Всего");
                break;
        }
        const report::WorkFigures& work = line.work;
        // The span is shown as text but passed with its milliseconds as the number. Without an
        // hourly figure the number passed is -1, which keeps it apart from a real rate of 0.
        QList<QStandardItem*> cells{
            textItem(who),
            textItem(day),
            countItem(work.attempts),
            countItem(work.contacts),
            countItem(work.interviews),
            countItem(work.refusals),
            rateItem(work.contactRate()),
            textItem(first),
            textItem(last),
            numberItem(fromUtf8(report::spanText(work.spanMilliseconds)),
                       static_cast<double>(work.spanMilliseconds)),
            numberItem(fromUtf8(report::decimalText(work.interviewsPerHour())),
                       work.interviewsPerHour().value_or(-1))};
        if (line.kind != report::InterviewerLine::Kind::Day) {
            for (QStandardItem* cell : cells) cell->setFont(bold);
        }
        m_lines->appendRow(cells);
    }
    // Starts at 1 because column 0 stretches over whatever width the others leave.
    for (int column = 1; column < m_lines->columnCount(); ++column) {
        m_view->resizeColumnToContents(column);
    }
    std::size_t interviewers = 0;
    // Counts the places where the interviewer changes from one entry to the next, so it relies on
    // each interviewer's days standing together: days of A, A, B give 2 interviewers and 3 days of
    // work, while A, B, A would give 3 interviewers.
    for (std::size_t k = 0; k < cases->days.size(); ++k) {
        if (k == 0 || cases->days[k].interviewer != cases->days[k - 1].interviewer) ++interviewers;
    }
    showSummary(QStringLiteral("Папка %1: интервьюеров %2, дней работы %3")
                    .arg(QDir(m_folder.folder()).dirName())
                    .arg(interviewers)
                    .arg(cases->days.size()),
                &cases->cases, cases->attempts);
    emit summaryShown();
}

// The printout gets a pointer to the live model, not a copy, so it must be painted while this pane
// exists and before the rows are rebuilt. Without figures the attempts are left as the caller set
// them.
void InterviewersPane::addToPrintout(ResultsPrintout& printout) const {
    printout.folder = m_folder.folder();
    if (const report::CaseFigures* cases = m_folder.caseFigures()) {
        printout.attempts = cases->attempts;
    }
    printout.lists = m_lines;
    printout.listsTitle = QStringLiteral("Интервьюеры по дням");
}

}  // namespace ui
