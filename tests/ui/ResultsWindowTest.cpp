#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHorizontalBarSeries>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "PdfReader.h"
#include "TestSupport.h"
#include "ZipEntry.h"
#include "files/TelFile.h"
#include "phonelist/Fields.h"
#include "print/DateTimeText.h"
#include "report/CodeBook.h"
#include "sample/PlanFile.h"
#include "ui/common/NativePath.h"
#include "ui/results/ResultsWindow.h"

namespace testing_ui {
namespace {

using Codes = std::vector<report::Code>;
using Pane = ui::ResultsWindow::Pane;

constexpr std::int32_t kComplete = 1;
constexpr std::int32_t kRefusal = 2;
constexpr std::int32_t kNoAnswer = 3;
constexpr std::int32_t kNotExisting = 99;

/// A list with one number per code, five to a row, the last row filled as far as it goes; its
/// numbers are 44-00-00 on, or from the first'th number on.
phonelist::PhoneTable listOf(const Codes& codes, int first = 0) {
    std::vector<phonelist::Row> rows;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        if (k % phonelist::kSlotCount == 0) rows.emplace_back();
        const int slot = static_cast<int>(k % phonelist::kSlotCount) + 1;
        char number[16];
        const std::size_t n = k + static_cast<std::size_t>(first);
        std::snprintf(number, sizeof number, "44-%02d-%02d", static_cast<int>(n / 100 % 100),
                      static_cast<int>(n % 100));
        rows.back()[phonelist::telField(slot)] = std::string(number);
        if (codes[k]) rows.back()[phonelist::markField(slot)] = *codes[k];
    }
    phonelist::PhoneTable table;
    table.load(rows);
    return table;
}

Codes repeated(report::Code code, int times) {
    return Codes(static_cast<std::size_t>(times), code);
}

Codes joined(std::initializer_list<Codes> parts) {
    Codes all;
    for (const Codes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_dialogs = std::make_unique<DialogDriver>();
    }
    void TearDown() override { m_dialogs.reset(); }

    QString pathOf(const QString& name) const { return m_dir.filePath(name); }

    void saveList(const QString& name, const Codes& codes, int first = 0) {
        files::saveTelFile(ui::encodePath(pathOf(name)), listOf(codes, first));
    }

    /// Shows the folder and waits until its lists are read.
    void showFolder(ui::ResultsWindow& window, const QString& dir = {}) {
        QSignalSpy shown(&window, &ui::ResultsWindow::summaryShown);
        window.showFolder(dir.isEmpty() ? m_dir.path() : dir);
        ASSERT_TRUE(shown.wait(10000));
        ASSERT_FALSE(window.isBusy());
        // The chart lays its axes out from the event loop, as it does on screen.
        QCoreApplication::processEvents();
    }

    /// Exports what the window shows through the button of that text into target, and waits
    /// until the file is written.
    void exportShown(ui::ResultsWindow& window, const QString& buttonText, const QString& target) {
        m_dialogs->then([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr) << dialogText(dialog).toStdString();
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            auto* buttons = files->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            buttons->button(QDialogButtonBox::Save)->click();
        });
        QPushButton* button = nullptr;
        for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
            if (candidate->text() == buttonText) button = candidate;
        }
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.isBusy(); }, 10000));
    }

    /// The count the code table shows for a code, or -1 when the code has no line.
    static int countOf(const ui::ResultsWindow& window, Pane pane, const QString& code) {
        QStandardItemModel* codes = window.codesModel(pane);
        for (int r = 0; r < codes->rowCount(); ++r) {
            if (codes->item(r, 0)->text() == code) return codes->item(r, 2)->text().toInt();
        }
        return -1;
    }

    /// A line of the per-list table by file name, as its cells' texts.
    static QStringList listLine(const ui::ResultsWindow& window, const QString& name) {
        QSortFilterProxyModel* lists = window.listsModel();
        for (int r = 0; r < lists->rowCount(); ++r) {
            if (lists->index(r, 0).data().toString() != name) continue;
            QStringList cells;
            for (int c = 0; c < lists->columnCount(); ++c) {
                cells.append(lists->index(r, c).data().toString());
            }
            return cells;
        }
        return {};
    }

    /// Every bar of the chart against the line of the code table it stands for.
    static void expectChartAgreesWithTable(const ui::ResultsWindow& window, Pane pane) {
        QStandardItemModel* codes = window.codesModel(pane);
        QChart* chart = window.chartView(pane)->chart();
        ASSERT_EQ(chart->series().size(), 1);
        auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
        ASSERT_NE(series, nullptr);
        ASSERT_EQ(series->barSets().size(), 1);
        QBarSet* bars = series->barSets().front();
        const auto axes = chart->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        auto* categories = qobject_cast<QBarCategoryAxis*>(axes.front());
        ASSERT_NE(categories, nullptr);
        ASSERT_EQ(bars->count(), codes->rowCount());
        ASSERT_EQ(categories->count(), codes->rowCount());
        // The chart draws its first category at the bottom, so it runs up the table.
        for (int r = 0; r < codes->rowCount(); ++r) {
            const int bar = codes->rowCount() - 1 - r;
            EXPECT_EQ(bars->at(bar), codes->item(r, 2)->text().toDouble()) << r;
            const QString label = categories->at(bar);
            const QString legend = codes->item(r, 1)->text();
            EXPECT_TRUE(label.contains(legend) || legend.startsWith(QLatin1Char('(')))
                << label.toStdString() << " / " << legend.toStdString();
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DialogDriver> m_dialogs;
};

// The interviewer has typed three completes that are not saved yet: both the list's own pane
// and the folder count them, not the two codes on disk.
TEST_F(ResultsWindowTest, AnOpenListCountsAsItsWindowHoldsIt) {
    saveList(QStringLiteral("anna.tel"), {kComplete, kRefusal, std::nullopt});
    saveList(QStringLiteral("boris.tel"), {kNoAnswer, kNoAnswer}, 100);
    const phonelist::PhoneTable edited = listOf({kComplete, kComplete, kComplete});
    const QString editedPath = pathOf(QStringLiteral("anna.tel"));

    ui::ResultsSources sources;
    sources.activeList = [&](ui::PendingEdit) -> std::optional<ui::ActiveList> {
        return ui::ActiveList{{"anna.tel", &edited}, editedPath};
    };
    sources.openLists = [&](report::SurveySource& source) {
        source.addOpenList(ui::encodePath(editedPath), edited);
    };
    ui::ResultsWindow window(nullptr, sources);
    window.show();

    window.showActiveList();
    EXPECT_EQ(countOf(window, Pane::ActiveList, QStringLiteral("1")), 3);
    EXPECT_EQ(countOf(window, Pane::ActiveList, QStringLiteral("2")), 0);
    EXPECT_EQ(window.totalsText(Pane::ActiveList),
              QStringLiteral("Номеров: 3    обработано: 3    опрошено: 3"));
    EXPECT_EQ(window.rateText(Pane::ActiveList, 0), QStringLiteral("100,0 %"));
    EXPECT_EQ(window.rateText(Pane::ActiveList, 2), QStringLiteral("100,0 %"));
    expectChartAgreesWithTable(window, Pane::ActiveList);

    showFolder(window);
    EXPECT_EQ(
        listLine(window, QStringLiteral("anna.tel")),
        (QStringList{QStringLiteral("anna.tel"), QStringLiteral("3"), QStringLiteral("3"),
                     QStringLiteral("3"), QStringLiteral("100,0 %"), QStringLiteral("100,0 %")}));
    EXPECT_EQ(countOf(window, Pane::Folder, QStringLiteral("1")), 3);
    EXPECT_EQ(countOf(window, Pane::Folder, QStringLiteral("3")), 2);
    EXPECT_EQ(window.totalsText(Pane::Folder),
              QStringLiteral("Номеров: 5    обработано: 5    опрошено: 3    попыток: 5"));
    expectChartAgreesWithTable(window, Pane::Folder);
}

TEST_F(ResultsWindowTest, ADamagedFileIsListedWithItsReasonAndTheOthersCount) {
    saveList(QStringLiteral("anna.tel"), {kComplete, kRefusal, 7});
    saveList(QStringLiteral("boris.tel"), {kNotExisting, std::nullopt}, 100);
    writeFile(pathOf(QStringLiteral("damaged.tel")), "not a list at all");

    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);

    EXPECT_EQ(window.listsModel()->rowCount(), 2);
    ASSERT_EQ(window.failuresView()->count(), 1);
    EXPECT_TRUE(window.failuresView()->isVisible());
    const QString failure = window.failuresView()->item(0)->text();
    EXPECT_TRUE(failure.contains(QStringLiteral("damaged.tel"))) << failure.toStdString();
    EXPECT_GT(failure.size(), pathOf(QStringLiteral("damaged.tel")).size()) << "with its reason";
    EXPECT_EQ(window.totalsText(Pane::Folder),
              QStringLiteral("Номеров: 5    обработано: 4    опрошено: 1    попыток: 4"));
    EXPECT_EQ(countOf(window, Pane::Folder, QStringLiteral("7")), 1) << "another code";
    // Named as quorlen-report names it.
    QStandardItemModel* codes = window.codesModel(Pane::Folder);
    QStringList unlisted;
    for (int r = 0; r < codes->rowCount(); ++r) {
        if (codes->item(r, 0)->text() == QStringLiteral("7")) unlisted << codes->item(r, 1)->text();
    }
    EXPECT_EQ(unlisted, QStringList{QString::fromUtf8(report::kUnlistedCodeText)});
    EXPECT_EQ(countOf(window, Pane::Folder, QStringLiteral("—")), 1) << "no code";
    expectChartAgreesWithTable(window, Pane::Folder);
}

// With a sample plan beside the lists, the folder counts the released replicate's numbers only
// and shows a line per replicate and per exchange.
TEST_F(ResultsWindowTest, AFolderWithASamplePlanCountsTheReleasedReplicatesOnly) {
    // 44-00-00 is the first replicate's, released; 44-00-01 the second's; 44-00-02 no plan's.
    saveList(QStringLiteral("anna.tel"), {kComplete, kRefusal, kComplete});
    sample::savePlanFile(sample::planFilePath(ui::encodePath(m_dir.path())),
                         testing_ui::twoReplicatesOf44());

    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);

    EXPECT_EQ(window.totalsText(Pane::Folder),
              QStringLiteral("Номеров: 1    обработано: 1    опрошено: 1    попыток: 1"));
    QStandardItemModel* lines = window.sampleModel();
    QStringList names;
    QStringList numbers;
    for (int r = 0; r < lines->rowCount(); ++r) {
        names << lines->item(r, 0)->text();
        numbers << lines->item(r, 1)->text();
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Часть 1"), QStringLiteral("Часть 2 (не выпущена)"),
                           QStringLiteral("Станция 44")}));
    EXPECT_EQ(numbers,
              (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));

    // The workbook exported from the pane carries each case's place in the sample.
    const QString target = pathOf(QStringLiteral("итоги.xlsx"));
    exportShown(window, QStringLiteral("Экспорт &Excel…"), target);
    const std::optional<std::string> cases = zipEntry(readFile(target), "xl/worksheets/sheet2.xml");
    ASSERT_TRUE(cases) << "the workbook has its sheet of cases";
    for (const char* text : {"Часть выборки", "Станция", "Вес", "<v>5000</v>"}) {
        EXPECT_NE(cases->find(text), std::string::npos) << text << "\n" << *cases;
    }

    // Without the plan the folder counts every number again, and the lines go.
    QFile::remove(QString::fromStdString(sample::planFilePath(ui::encodePath(m_dir.path()))));
    showFolder(window);
    EXPECT_EQ(window.totalsText(Pane::Folder),
              QStringLiteral("Номеров: 3    обработано: 3    опрошено: 2    попыток: 3"));
    EXPECT_EQ(lines->rowCount(), 0);
}

// The codes a supervisor added stand after the six with their legends, feed the rates by
// their classes, and e is shown with the way it was found.
TEST_F(ResultsWindowTest, AddedCodesAreListedAfterTheSixAndCountInTheirClasses) {
    std::vector<std::string> problems;
    report::CodeBook::install(
        std::make_shared<const report::CodeBook>(report::CodeBook::fromSettings(
            {{"6", "Частичное интервью;P"}, {"7", "Автоответчик;NC"}}, "0,5", problems)));
    ASSERT_TRUE(problems.empty());
    saveList(QStringLiteral("anna.tel"), {kComplete, 6, 6, 7, 50, kNoAnswer});

    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);
    QStandardItemModel* codes = window.codesModel(Pane::Folder);
    QStringList order;
    for (int r = 0; r < codes->rowCount(); ++r) order.append(codes->item(r, 0)->text());
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("1 2 3 4 5 99 6 7 50 —"));
    EXPECT_EQ(codes->item(6, 1)->text(), QStringLiteral("Частичное интервью"));
    EXPECT_EQ(codes->item(6, 2)->text(), QStringLiteral("2"));
    EXPECT_EQ(codes->item(8, 1)->text(), QString::fromUtf8(report::kUnlistedCodeText.data()));
    // RR2 = (I + P) / all but NE = 3 / 6; RR4 = 3 / (4 + 0.5 * 2).
    EXPECT_EQ(window.rateText(Pane::Folder, report::rateIndex("RR2")), QStringLiteral("50,0 %"));
    EXPECT_EQ(window.rateText(Pane::Folder, report::rateIndex("RR4")), QStringLiteral("60,0 %"));
    EXPECT_EQ(window.eligibilityText(Pane::Folder), QStringLiteral("e = 0,50 (задано)"));
    expectChartAgreesWithTable(window, Pane::Folder);
    report::CodeBook::install(std::make_shared<const report::CodeBook>());
}

// As text "100,0 %" < "50,0 %" < "9,1 %"; the lists must come in the order of their rates,
// with a list that has no rate below every other.
TEST_F(ResultsWindowTest, SortingTheListsByRr1IsNumeric) {
    saveList(QStringLiteral("a-nine.tel"), joined({{kComplete}, repeated(kRefusal, 10)}));
    saveList(QStringLiteral("b-hundred.tel"), {kComplete});
    saveList(QStringLiteral("c-none.tel"), {kNotExisting, kNotExisting});
    saveList(QStringLiteral("d-fifty.tel"), {kComplete, kNoAnswer});

    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);

    const int rr1 = 4;
    ASSERT_EQ(window.listsModel()->headerData(rr1, Qt::Horizontal).toString(),
              QStringLiteral("RR1"));
    window.listsView()->sortByColumn(rr1, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < window.listsModel()->rowCount(); ++r) {
        order.append(window.listsModel()->index(r, rr1).data().toString());
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("—"), QStringLiteral("9,1 %"),
                                  QStringLiteral("50,0 %"), QStringLiteral("100,0 %")}));
}

// A refusal after a no-answer goes to the interviewer who heard it; the lines add up to the
// folder's figures.
TEST_F(ResultsWindowTest, TheInterviewersTabHasADayPerInterviewerAndTheSurveysTotal) {
    constexpr std::int64_t kTen = 1'719'817'200'000;  // 2024-07-01 10:00 in Moscow
    constexpr std::int64_t kMinute = 60'000;
    struct Marked {
        int slot;
        std::int32_t code;
        phonelist::Attempt attempt;
    };
    auto save = [this](const QString& name, const std::vector<Marked>& codes) {
        phonelist::PhoneTable table = listOf({std::nullopt, std::nullopt});
        phonelist::Attempt now;
        table.setAttemptStamper([&now] { return now; });
        table.first();
        table.edit();
        for (const Marked& c : codes) {
            now = c.attempt;
            table.setValue(phonelist::markField(c.slot), c.code);
        }
        table.post();
        files::saveTelFile(ui::encodePath(pathOf(name)), table);
    };
    save(QStringLiteral("anna.tel"),
         {{1, kNoAnswer, {kTen, 180, "Анна"}}, {2, kComplete, {kTen + 30 * kMinute, 180, "Анна"}}});
    save(QStringLiteral("boris.tel"), {{1, kRefusal, {kTen + 60 * kMinute, 180, "Олег"}}});

    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);
    QStandardItemModel* lines = window.interviewersModel();
    QStringList shown;
    for (int r = 0; r < lines->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < lines->columnCount(); ++c) cells << lines->item(r, c)->text();
        shown << cells.join(u'|');
    }
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("Анна|01.07.2024|2|1|1|0|50,0 %|10:00|10:30|0:30|2,0"),
                         QStringLiteral("Олег|01.07.2024|1|1|0|1|100,0 %|11:00|11:00|0:00|—"),
                         QStringLiteral("Всего||3|2|1|1|66,7 %|||0:30|2,0"),
                     }));
    EXPECT_EQ(window.totalsText(Pane::Interviewers),
              QStringLiteral("Номеров: 2    обработано: 2    опрошено: 1    попыток: 3"));

    // The tab's printout: the folder, the totals with the attempts, and its days under their
    // own title.
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int k = 0; k < tabs->count(); ++k) {
        if (tabs->tabText(k).contains(QStringLiteral("Интервьюеры"))) tabs->setCurrentIndex(k);
    }
    ASSERT_TRUE(tabs->tabText(tabs->currentIndex()).contains(QStringLiteral("Интервьюеры")));
    const QString pdf = pathOf(QStringLiteral("interviewers.pdf"));
    m_dialogs->then([&](QWidget* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        ASSERT_NE(preview, nullptr) << dialogText(dialog).toStdString();
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        preview->findChild<QPrintPreviewWidget*>()->print();
        preview->reject();
    });
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Пе&чать…") && button->isVisible()) button->click();
    }
    const QString printed = printtest::simplified(printtest::pdfPageTexts(pdf).join(u'\n'));
    for (const QString& part :
         {QStringLiteral("Папка: ") + m_dir.path(),
          QStringLiteral("Номеров: 2 обработано: 2 опрошено: 1 попыток: 3"),
          QStringLiteral("Интервьюеры по дням"),
          QStringLiteral("Олег 01.07.2024 1 1 0 1 100,0 % 11:00 11:00 0:00 —")}) {
        EXPECT_TRUE(printed.contains(part)) << part.toStdString() << "\n" << printed.toStdString();
    }
    EXPECT_FALSE(printed.contains(QStringLiteral("Списки папки"))) << printed.toStdString();
}

// The export writes the lists as they were counted, the open list's unsaved codes included.
TEST_F(ResultsWindowTest, CsvExportOfTheFolderHoldsTheListsAsCounted) {
    saveList(QStringLiteral("anna.tel"), {kRefusal});
    saveList(QStringLiteral("boris.tel"), {kNoAnswer});
    const phonelist::PhoneTable edited = listOf({kComplete});
    const QString editedPath = pathOf(QStringLiteral("anna.tel"));
    ui::ResultsSources sources;
    sources.openLists = [&](report::SurveySource& source) {
        source.addOpenList(ui::encodePath(editedPath), edited);
    };
    ui::ResultsWindow window(nullptr, sources);
    window.show();
    showFolder(window);

    const QString target = pathOf(QStringLiteral("итоги.csv"));
    exportShown(window, QStringLiteral("Экспорт &CSV…"), target);

    const std::string csv = readFile(target);
    EXPECT_NE(csv.find("anna.tel;1;1;44-00-00;1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find("boris.tel;1;1;44-00-00;3;"), std::string::npos) << csv;
    EXPECT_EQ(csv.find(";2;Отказ"), std::string::npos) << "the list on disk is not exported";
}

// The printout of a folder: the preview paints its pages without a fault, each numbered and
// dated, the first naming the folder; a code is printed whole however long, and the lists
// that go on to the next page go on under their header.
TEST_F(ResultsWindowTest, PrintPreviewOfAFolderHasItsPagesEachNumbered) {
    for (int k = 0; k < 60; ++k) {
        saveList(QStringLiteral("list%1.tel").arg(k, 2, 10, QLatin1Char('0')),
                 {kComplete, kRefusal, kNoAnswer, -2147483647 - 1});
    }
    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);

    int pages = 0;
    m_dialogs->then([&](QWidget* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        ASSERT_NE(preview, nullptr) << dialogText(dialog).toStdString();
        auto* widget = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(widget, nullptr);
        pages = widget->pageCount();
        QPrinter* printer = preview->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pathOf(QStringLiteral("results.pdf")));
        widget->print();
        preview->reject();
    });
    const QDateTime before = QDateTime::currentDateTime();
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Пе&чать…")) button->click();
    }
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(m_dialogs->pending(), 0);
    EXPECT_GE(pages, 2) << "the sixty lists go on from the first page";
    const QStringList printed = printtest::pdfPageTexts(pathOf(QStringLiteral("results.pdf")));
    ASSERT_EQ(printed.size(), pages);
    const QString folderLine = QStringLiteral("Папка: ") + m_dir.path();
    EXPECT_TRUE(printtest::simplified(printed[0]).contains(folderLine)) << printed[0].toStdString();
    EXPECT_TRUE(printed[0].contains(QStringLiteral("-2147483648"))) << printed[0].toStdString();
    const QString listsHeader = QStringLiteral("Список Номеров Обработано Опрошено RR1 RR3");
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE(page + 1);
        const QString number = QStringLiteral("Стр. %1 из %2").arg(page + 1).arg(pages);
        EXPECT_EQ(printed[page].count(number), 1) << printed[page].toStdString();
        // The number is on the page's last line, under everything else, after the date.
        const QString last = printed[page].trimmed().split(u'\n').last();
        EXPECT_TRUE(last.endsWith(number)) << printed[page].toStdString();
        bool dated = false;
        for (QDateTime moment = before.addSecs(-1); moment <= after.addSecs(1);
             moment = moment.addSecs(1)) {
            dated = dated || last.contains(print::footerDateTime(moment));
        }
        EXPECT_TRUE(dated) << last.toStdString();
        if (page > 0) {
            EXPECT_EQ(printtest::simplified(printed[page].trimmed().split(u'\n').first()),
                      listsHeader)
                << printed[page].toStdString();
        }
    }
}

/// Twelve lines of codes: the legend's, four others (one as long as a code can be) and none.
Codes twelveCodes() {
    Codes codes;
    const report::Code each[] = {
        1, 2, 3, 4, 5, 6, 7, 8, 12, kNotExisting, -2147483647 - 1, std::nullopt};
    int times = 1;
    for (report::Code code : each) codes = joined({codes, repeated(code, times++)});
    return codes;
}

/// The texts the chart shows beside its bars, as its scene holds them.
QStringList chartTexts(QChartView* view) {
    QStringList texts;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item)) texts << text->toPlainText();
    }
    return texts;
}

// The chart cuts a name it has no room for down to "...": with twelve lines it had none, on
// screen as on paper. Every name stays whole, in the window as large as it opens and as low
// as it goes, and in the printout.
TEST_F(ResultsWindowTest, TheChartNamesEveryLineInFull) {
    saveList(QStringLiteral("a.tel"), twelveCodes());
    saveList(QStringLiteral("b.tel"), twelveCodes());
    ui::ResultsWindow window(nullptr, {});
    window.show();
    showFolder(window);
    const QStringList names{QStringLiteral("Опрошен"), QStringLiteral("Не существует телефон"),
                            QStringLiteral("-2147483648 (код не из легенды)"),
                            QStringLiteral("12 (код не из легенды)"),
                            QStringLiteral("Не обработан")};
    for (int height : {700, 300}) {
        SCOPED_TRACE(height);
        window.resize(980, height);
        QTest::qWait(50);
        const QStringList texts = chartTexts(window.chartView(Pane::Folder));
        EXPECT_TRUE(texts.filter(QStringLiteral("...")).isEmpty())
            << texts.join(u'|').toStdString();
        for (const QString& name : names) EXPECT_TRUE(texts.contains(name)) << name.toStdString();
    }

    const QString pdf = pathOf(QStringLiteral("results.pdf"));
    m_dialogs->then([&](QWidget* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        ASSERT_NE(preview, nullptr) << dialogText(dialog).toStdString();
        preview->printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->printer()->setOutputFileName(pdf);
        preview->findChild<QPrintPreviewWidget*>()->print();
        preview->reject();
    });
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Пе&чать…")) button->click();
    }
    const QString printed = printtest::pdfPageTexts(pdf).join(u'\n');
    EXPECT_FALSE(printed.contains(QStringLiteral("..."))) << printed.toStdString();
    // Each name twice: in the table of codes, and beside its bar; a code the legend does not
    // name is "(код не из легенды)" in the table, after its code beside its bar.
    for (const QString& name : {QStringLiteral("Не квартира"), QStringLiteral("Не обработан")}) {
        EXPECT_EQ(printed.count(name), 2) << name.toStdString();
    }
    const QString simplified = printtest::simplified(printed);
    for (const QString& name : {QStringLiteral("-2147483648 (код не из легенды)"),
                                QStringLiteral("12 (код не из легенды)")}) {
        EXPECT_TRUE(simplified.contains(name)) << name.toStdString();
    }
    EXPECT_EQ(printed.count(QStringLiteral("(код не из легенды)")), 2 * 5) << printed.toStdString();
}

/// A few interviewers' lists as a supervisor sees them mid-survey, for the picture in the
/// README: QUORLEN_SCREENSHOT names the PNG to write.
TEST_F(ResultsWindowTest, DISABLED_Screenshot) {
    struct Interviewer {
        const char* file;
        int numbers;
        double worked;    // share of the numbers with a code
        double complete;  // share of the worked numbers that were interviewed
    };
    const Interviewer interviewers[] = {
        {"Алексеева.tel", 400, 0.92, 0.24}, {"Борисов.tel", 400, 0.85, 0.19},
        {"Васильева.tel", 400, 0.97, 0.27}, {"Григорьев.tel", 300, 0.41, 0.12},
        {"Дмитриева.tel", 400, 0.78, 0.22}, {"Егоров.tel", 200, 0.66, 0.09},
    };
    const QString folder = pathOf(QStringLiteral("Опрос, ноябрь"));
    ASSERT_TRUE(QDir().mkpath(folder));
    std::mt19937 random(20261220);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Interviewer& who : interviewers) {
        Codes codes;
        for (int k = 0; k < who.numbers; ++k) {
            if (unit(random) > who.worked) {
                codes.push_back(std::nullopt);
                continue;
            }
            const double u = unit(random);
            const double rest = (1.0 - who.complete);
            if (u < who.complete)
                codes.push_back(kComplete);
            else if (u < who.complete + rest * 0.30)
                codes.push_back(kRefusal);
            else if (u < who.complete + rest * 0.70)
                codes.push_back(kNoAnswer);
            else if (u < who.complete + rest * 0.78)
                codes.push_back(4);
            else if (u < who.complete + rest * 0.86)
                codes.push_back(5);
            else if (u < who.complete + rest * 0.99)
                codes.push_back(kNotExisting);
            else
                codes.push_back(6);
        }
        files::saveTelFile(ui::encodePath(folder + QLatin1Char('/') + QString::fromUtf8(who.file)),
                           listOf(codes));
    }
    writeFile(folder + QStringLiteral("/Жуков.tel"), "обрывок файла");

    ui::ResultsWindow window(nullptr, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    showFolder(window, folder);
    window.listsView()->sortByColumn(4, Qt::DescendingOrder);
    QTest::qWait(300);
    const QString target = qEnvironmentVariable("QUORLEN_SCREENSHOT");
    ASSERT_FALSE(target.isEmpty()) << "QUORLEN_SCREENSHOT names the PNG";
    ASSERT_TRUE(window.grab().save(target));
}

}  // namespace
}  // namespace testing_ui
