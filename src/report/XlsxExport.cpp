#include "XlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QStringList>

#include "ExportLines.h"
#include "Outcomes.h"
#include "Rates.h"
#include "base/Utf8.h"
#include "io/Error.h"
#include "io/Paths.h"
#include "io/ReadFile.h"
#include "io/TemporaryFile.h"
#include "phonelist/Fields.h"
#include "phonelist/PhoneNumber.h"

namespace report {

namespace {

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

[[noreturn]] void xlsxFailed(const std::string& shownName, lxw_error error) {
    throw io::Error(
        QStringLiteral("Не удалось записать файл «%1» (%2).")
            .arg(QString::fromStdString(shownName), QString::fromUtf8(lxw_strerror(error)))
            .toStdString());
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// A text as a cell takes it. The library writes a control character as Excel's escape
/// _xHHHH_ but leaves a text that already reads like one alone, so Excel would show "_x0041_"
/// as "A": its underscore is escaped as _x005F_. The library reads C strings, so a U+0000
/// would cut the text short; it is shown as U+FFFD instead.
std::string cellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const bool readsLikeEscape = c == '_' && text.size() - k >= 7 && text[k + 1] == 'x' &&
                                     isHexDigit(text[k + 2]) && isHexDigit(text[k + 3]) &&
                                     isHexDigit(text[k + 4]) && isHexDigit(text[k + 5]) &&
                                     text[k + 6] == '_';
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else if (readsLikeEscape) {
            out += "_x005F_";
        } else {
            out += c;
        }
    }
    return out;
}

/// Widths of a sheet's columns, in characters, as wide as their widest cell.
class ColumnWidths {
public:
    explicit ColumnWidths(std::size_t count) : m_widths(count, 0) {}
    void see(std::size_t column, std::string_view text) {
        // A line break starts a new line in the cell; the widest line counts.
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            see(column, static_cast<int>(base::characterCount(text.substr(start, end - start))));
            start = end + 1;
        }
    }
    void see(std::size_t column, int characters) {
        m_widths[column] = std::max(m_widths[column], characters);
    }
    void apply(lxw_worksheet* sheet) const {
        for (std::size_t c = 0; c < m_widths.size(); ++c) {
            const double width = std::clamp(m_widths[c] + 2, 6, 80);
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width,
                                 nullptr);
        }
    }

private:
    std::vector<int> m_widths;
};

bool sameSheetName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// At most limit UTF-16 code units (what Excel counts), never half a surrogate pair.
QString cutTo(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype size = limit;
    if (text[size - 1].isHighSurrogate()) --size;
    return text.left(size);
}

/// The sheet names of one workbook: each valid as Excel wants it and unlike every other.
class SheetNames {
public:
    // Excel keeps "History" for itself.
    SheetNames() : m_taken{QStringLiteral("History")} {}

    /// A name Excel accepts for wanted, not yet taken, and now taken: wanted with
    /// []:*?/\ and control characters as "_", no apostrophe at either end, at most 31
    /// characters; " (2)", " (3)" ... after a name taken before, letter case aside.
    std::string take(const std::string& wanted) {
        constexpr qsizetype kMaxLength = 31;
        QString base = QString::fromStdString(wanted);
        for (QChar& c : base) {
            if (c.unicode() < 0x20 || c == QChar(0x7F) || QStringLiteral("[]:*?/\\").contains(c)) {
                c = QLatin1Char('_');
            }
        }
        if (base.startsWith(QLatin1Char('\''))) base[0] = QLatin1Char('_');
        base = cutTo(base, kMaxLength);
        if (base.endsWith(QLatin1Char('\''))) base[base.size() - 1] = QLatin1Char('_');
        if (base.isEmpty()) base = QStringLiteral("Список");
        QString name = base;
        for (int n = 2; std::any_of(m_taken.begin(), m_taken.end(),
                                    [&name](const QString& t) { return sameSheetName(t, name); });
             ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = cutTo(base, kMaxLength - suffix.size()) + suffix;
        }
        m_taken.append(name);
        return name.toStdString();
    }

private:
    QStringList m_taken;
};

/// A list's name without ".tel", as its sheet is named.
std::string sheetNameOfList(const std::string& listName) {
    QString name = QString::fromStdString(listName);
    if (name.endsWith(QLatin1String(".tel"), Qt::CaseInsensitive)) name.chop(4);
    return name.toStdString();
}

/// Excel counts dates in days from 1899-12-30.
constexpr double kExcelDayOf1970 = 25569;
constexpr double kDayMilliseconds = 86'400'000;

/// The date of a local time to the second, as the CSV export writes it.
double excelDate(std::int64_t localMilliseconds) {
    std::int64_t seconds = localMilliseconds / 1000;
    if (localMilliseconds % 1000 < 0) --seconds;
    return static_cast<double>(seconds) * 1000 / kDayMilliseconds + kExcelDayOf1970;
}

/// A workbook in libxlsxwriter's constant memory: each row goes to a scratch file as soon
/// as the next begins, so that a workbook of millions of numbers needs no more memory than
/// one of a few. Rows are therefore written in order, top to bottom, a sheet at a time.
class Workbook {
public:
    Workbook(std::string shownName, const std::string& fileName, std::string temporaryDir)
        : m_shownName(std::move(shownName)), m_tmpdir(std::move(temporaryDir)) {
        lxw_workbook_options options{};
        options.constant_memory = 1;
        options.tmpdir = m_tmpdir.data();
        m_workbook.reset(workbook_new_opt(fileName.c_str(), &options));
        if (!m_workbook) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        m_header = workbook_add_format(m_workbook.get());
        format_set_bold(m_header);
        m_percent = workbook_add_format(m_workbook.get());
        format_set_num_format(m_percent, "0.0%");
        m_wrapped = workbook_add_format(m_workbook.get());
        format_set_text_wrap(m_wrapped);
        format_set_align(m_wrapped, LXW_ALIGN_VERTICAL_TOP);
        m_dateTime = workbook_add_format(m_workbook.get());
        format_set_num_format(m_dateTime, "dd.mm.yyyy hh:mm:ss");
        m_date = workbook_add_format(m_workbook.get());
        format_set_num_format(m_date, "dd.mm.yyyy");
        m_timeOfDay = workbook_add_format(m_workbook.get());
        format_set_num_format(m_timeOfDay, "hh:mm");
        m_hours = workbook_add_format(m_workbook.get());
        format_set_num_format(m_hours, "[h]:mm");
        m_decimal = workbook_add_format(m_workbook.get());
        format_set_num_format(m_decimal, "0.0");
    }

    /// A new sheet under a name of its own, made from wanted (see SheetNames::take).
    lxw_worksheet* addSheet(const std::string& wanted) {
        const std::string name = m_names.take(wanted);
        lxw_worksheet* sheet = workbook_add_worksheet(m_workbook.get(), name.c_str());
        if (sheet == nullptr) fail(LXW_ERROR_PARAMETER_VALIDATION);
        return sheet;
    }
    lxw_format* header() const { return m_header; }
    lxw_format* percent() const { return m_percent; }
    lxw_format* wrapped() const { return m_wrapped; }
    lxw_format* dateTime() const { return m_dateTime; }
    lxw_format* date() const { return m_date; }
    lxw_format* timeOfDay() const { return m_timeOfDay; }
    lxw_format* hours() const { return m_hours; }
    lxw_format* decimal() const { return m_decimal; }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR) fail(error);
    }
    [[noreturn]] void fail(lxw_error error) const { xlsxFailed(m_shownName, error); }

    void close() { check(workbook_close(m_workbook.release())); }

private:
    std::string m_shownName;
    std::string m_tmpdir;
    std::unique_ptr<lxw_workbook, WorkbookCloser> m_workbook;
    SheetNames m_names;
    lxw_format* m_header = nullptr;
    lxw_format* m_percent = nullptr;
    lxw_format* m_wrapped = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_timeOfDay = nullptr;
    lxw_format* m_hours = nullptr;
    lxw_format* m_decimal = nullptr;
};

/// Lines below the header that a sheet holds: Excel's last row is 1,048,576.
constexpr lxw_row_t kLinesPerSheet = LXW_ROW_MAX - 1;

/// One table of the workbook, written line by line: its notes, its header row (kept in view
/// while the sheet scrolls), then its lines. A table longer than a sheet goes on in the next
/// sheet, of the same name with " (2)" ..., under the same header. The columns are made as wide
/// as their widest cell.
class SheetTable {
public:
    SheetTable(Workbook& book, std::string name, std::vector<std::string> titles,
               std::vector<std::string> notes = {})
        : m_book(book),
          m_name(std::move(name)),
          m_titles(std::move(titles)),
          m_notes(std::move(notes)),
          m_widths(m_titles.size()) {
        startSheet();
    }
    SheetTable(const SheetTable&) = delete;
    SheetTable& operator=(const SheetTable&) = delete;

    /// Begins the next line; the cells then written go there.
    void newLine() {
        if (m_line == kLinesPerSheet - m_notes.size()) {
            m_widths.apply(m_sheet);
            m_widths = ColumnWidths(m_titles.size());
            startSheet();
        }
        ++m_line;
    }
    void text(std::size_t column, std::string_view value, lxw_format* format = nullptr) {
        m_book.check(worksheet_write_string(m_sheet, row(), static_cast<lxw_col_t>(column),
                                            cellText(value).c_str(), format));
        m_widths.see(column, value);
    }
    void number(std::size_t column, double value, lxw_format* format = nullptr) {
        m_book.check(
            worksheet_write_number(m_sheet, row(), static_cast<lxw_col_t>(column), value, format));
    }
    /// A whole number, as wide as its digits.
    void integer(std::size_t column, std::int64_t value) {
        number(column, static_cast<double>(value));
        m_widths.see(column, static_cast<int>(std::to_string(value).size()));
    }
    void rate(std::size_t column, std::optional<double> value) {
        if (value) {
            number(column, *value, m_book.percent());
        } else {
            text(column, "—");
        }
    }
    /// A number with one decimal, or "—" for none.
    void decimal(std::size_t column, std::optional<double> value) {
        if (value) {
            number(column, *value, m_book.decimal());
        } else {
            text(column, "—");
        }
    }
    /// The local date and time of an attempt, as a date the sheet can sort and compute with
    /// (Excel's dates have no time zone: the attempt's own local time is the one people
    /// read).
    void dateTime(std::size_t column, const AttemptTime& time) {
        number(column, excelDate(time.localMilliseconds()), m_book.dateTime());
        m_widths.see(column, 19);
    }
    /// A case's weight, as wide as weightText writes it.
    void weight(std::size_t column, double value) {
        number(column, value);
        m_widths.see(column, static_cast<int>(base::characterCount(weightText(value))));
    }
    void timeOfDay(std::size_t column, const AttemptTime& time) {
        number(column, excelDate(time.localMilliseconds()), m_book.timeOfDay());
    }
    void day(std::size_t column, std::int32_t day) {
        number(column, static_cast<double>(day) + kExcelDayOf1970, m_book.date());
        m_widths.see(column, 10);
    }
    void hours(std::size_t column, std::int64_t milliseconds) {
        number(column, static_cast<double>(milliseconds) / kDayMilliseconds, m_book.hours());
    }
    /// Sets the widths of the last sheet; call once the last line is written.
    void finish() { m_widths.apply(m_sheet); }

private:
    lxw_row_t row() const { return static_cast<lxw_row_t>(m_notes.size() + m_line); }

    void startSheet() {
        m_sheet = m_book.addSheet(m_name);
        lxw_row_t top = 0;
        // Notes stand above the header, in one cell each, and leave the widths alone.
        for (const std::string& note : m_notes) {
            m_book.check(
                worksheet_write_string(m_sheet, top++, 0, cellText(note).c_str(), m_book.header()));
        }
        for (std::size_t c = 0; c < m_titles.size(); ++c) {
            m_book.check(worksheet_write_string(m_sheet, top, static_cast<lxw_col_t>(c),
                                                cellText(m_titles[c]).c_str(), m_book.header()));
            m_widths.see(c, m_titles[c]);
        }
        worksheet_freeze_panes(m_sheet, top + 1, 0);
        m_line = 0;
    }

    Workbook& m_book;
    std::string m_name;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_notes;
    ColumnWidths m_widths;
    lxw_worksheet* m_sheet = nullptr;
    lxw_row_t m_line = 0;
};

/// Where the numbers go: a sheet per list, or all of them on one sheet with the list's name
/// in a column of its own.
enum class NumbersLayout { SheetPerList, OneSheet };

NumbersLayout layoutOf(const std::vector<SurveyList>& lists) {
    if (lists.size() > kListSheetLimit) return NumbersLayout::OneSheet;
    for (const SurveyList& list : lists) {
        const auto numbers = static_cast<std::uint64_t>(list.numbers->rowCount()) *
                             static_cast<std::uint64_t>(phonelist::kSlotCount);
        // A list too long for a sheet of its own would go on under a name of another list's.
        if (numbers > kLinesPerSheet) return NumbersLayout::OneSheet;
    }
    return NumbersLayout::SheetPerList;
}

void summarySheet(Workbook& book, const SurveyCases& survey, const CaseFigures& figures,
                  NumbersLayout layout) {
    // Columns: the list, its totals, a column per legend code, other codes, no code, rates.
    std::vector<std::string> titles{"Список", "Номеров", "Обработано", "Опрошено"};
    const std::size_t firstCode = titles.size();
    std::vector<Code> codeColumns;
    for (std::int32_t code : legendCodes()) codeColumns.push_back(code);
    for (Code code : codeColumns) titles.push_back(std::to_string(*code) + " " + legendOf(code));
    titles.push_back("Другие коды");
    titles.push_back(legendOf(std::nullopt));
    const std::size_t firstRate = titles.size();
    for (const Rate& rate : kRates) titles.emplace_back(rate.name);
    titles.emplace_back("Попыток");
    const std::size_t attemptsColumn = titles.size() - 1;
    const std::size_t eColumn = titles.size();
    titles.emplace_back("e");
    titles.emplace_back("Как найдено e");
    std::vector<std::string> notes;
    if (layout == NumbersLayout::OneSheet) notes.push_back(oneSheetNote(survey.lists().size()));
    SheetTable sheet(book, kSummarySheetName, titles, notes);

    auto line = [&](const Summary& s) {
        sheet.newLine();
        sheet.text(0, s.name);
        sheet.integer(1, s.numbers);
        sheet.integer(2, s.worked);
        sheet.integer(3, s.completes);
        std::int64_t others = 0;
        std::int64_t notWorked = 0;
        std::vector<std::int64_t> byCode(codeColumns.size(), 0);
        for (const CodeCount& count : s.codes) {
            const auto at = std::find(codeColumns.begin(), codeColumns.end(), count.code);
            if (!count.code) {
                notWorked += count.count;
            } else if (at != codeColumns.end()) {
                byCode[static_cast<std::size_t>(at - codeColumns.begin())] += count.count;
            } else {
                others += count.count;
            }
        }
        for (std::size_t k = 0; k < byCode.size(); ++k) sheet.integer(firstCode + k, byCode[k]);
        sheet.integer(firstCode + byCode.size(), others);
        sheet.integer(firstCode + byCode.size() + 1, notWorked);
        for (std::size_t k = 0; k < kRateCount; ++k) sheet.rate(firstRate + k, s.rates[k]);
        if (s.eligibility.value) sheet.number(eColumn, *s.eligibility.value);
        sheet.text(eColumn + 1, s.eligibility.method == EligibilityMethod::Entered
                                    ? "задано"
                                    : "пропорционально");
    };
    Summary total = summaryOfCounts("Итого", {});
    for (const Summary& s : survey.listFigures()) {
        line(s);
        total.add(s);
    }
    line(total);
    // The survey by case under the lists' own figures, and its attempts beside it: the two
    // sums differ as soon as a number stands in two lists.
    Summary cases = figures.cases;
    cases.name = kSurveyLineName;
    line(cases);
    sheet.integer(attemptsColumn, figures.attempts);
    sheet.finish();
}

const std::vector<std::string>& numberTitles() {
    static const std::vector<std::string> titles{
        "Строка", "Место", "Телефон", "Код", "Расшифровка", "Примечание", "Время", "Интервьюер"};
    return titles;
}

/// A list's numbers as lines of the table, from its column first on.
void numberLines(SheetTable& sheet, const SurveyList& list, std::size_t first, LegendTexts& legends,
                 Workbook& book) {
    forEachExportLine(list, [&](int row, int slot, std::string_view tel, Code code,
                                std::string_view note, const phonelist::Attempt* attempt) {
        sheet.newLine();
        if (first > 0) sheet.text(0, list.name);
        sheet.integer(first, row);
        sheet.integer(first + 1, slot);
        sheet.text(first + 2, tel);
        if (code) sheet.integer(first + 3, *code);
        const std::string& legend = legends.of(code);
        if (!legend.empty()) sheet.text(first + 4, legend);
        if (!note.empty()) {
            const bool breaks = note.find('\n') != std::string::npos;
            sheet.text(first + 5, note, breaks ? book.wrapped() : nullptr);
        }
        if (attempt != nullptr) {
            sheet.dateTime(first + 6, timeOf(*attempt));
            if (!attempt->interviewer.empty()) sheet.text(first + 7, attempt->interviewer);
        }
    });
}

void listSheets(Workbook& book, const std::vector<SurveyList>& lists) {
    LegendTexts legends;
    for (const SurveyList& list : lists) {
        // The workbook makes each name unique as sheetNames does, in the same order.
        SheetTable sheet(book, sheetNameOfList(list.name), numberTitles());
        numberLines(sheet, list, 0, legends, book);
        sheet.finish();
    }
}

void oneNumbersSheet(Workbook& book, const std::vector<SurveyList>& lists) {
    std::vector<std::string> titles{"Список"};
    titles.insert(titles.end(), numberTitles().begin(), numberTitles().end());
    SheetTable sheet(book, kAllListsSheetName, titles);
    LegendTexts legends;
    for (const SurveyList& list : lists) numberLines(sheet, list, 1, legends, book);
    sheet.finish();
}

/// The case's replicate (from 1), exchange and weight from column first on; nothing for a
/// number the sample lacks.
void sampleCells(SheetTable& sheet, const SampleFigures& sample, std::uint32_t place,
                 std::size_t first) {
    if (place >= sample.marks.size() || !sample.marks[place]) return;
    const SampleMark& mark = *sample.marks[place];
    sheet.integer(first, mark.replicate + 1);
    if (mark.stratum < sample.strataLines.size()) {
        sheet.text(first + 1, sample.strataLines[mark.stratum].name);
    }
    // A number, so that the sheet can weigh with it.
    sheet.weight(first + 2, mark.weight);
}

void casesSheet(Workbook& book, const SurveyCases& survey, const SampleFigures* sample) {
    std::vector<std::string> titles{"Телефон",   "Итоговый код",   "Расшифровка",       "Класс",
                                    "Попыток",   "Первая попытка", "Последняя попытка", "Списки",
                                    "Примечание"};
    if (sample != nullptr) {
        titles.insert(titles.end(), {"Часть выборки", "Станция", "Вес"});
    }
    SheetTable sheet(book, kCasesSheetName, titles);
    LegendTexts legends;
    std::uint32_t place = 0;
    survey.forEachCase([&](const CaseLine& line) {
        sheet.newLine();
        sheet.text(0, line.number);
        if (line.code) sheet.integer(1, *line.code);
        const std::string& legend = legends.of(line.code);
        if (!legend.empty()) sheet.text(2, legend);
        sheet.text(3, className(classOf(dispositionOf(line.code))));
        sheet.integer(4, line.attempts);
        if (line.first) sheet.dateTime(5, *line.first);
        if (line.last) sheet.dateTime(6, *line.last);
        sheet.text(7, listNamesOf(survey, line));
        if (!line.note.empty()) {
            const bool breaks = line.note.find('\n') != std::string_view::npos;
            sheet.text(8, line.note, breaks ? book.wrapped() : nullptr);
        }
        if (sample != nullptr) sampleCells(sheet, *sample, place, 9);
        ++place;
    });
    sheet.finish();
}

void interviewersSheet(Workbook& book, const CaseFigures& figures) {
    SheetTable sheet(book, kInterviewersSheetName,
                     {"Интервьюер", "День", "Попыток", "Контактов", "Опрошено", "Отказов",
                      "Контакты", "Первая", "Последняя", "Часов", "Опрошено в час"});
    for (const InterviewerLine& line : interviewerLines(figures.days)) {
        sheet.newLine();
        sheet.text(0, line.kind == InterviewerLine::Kind::Survey
                          ? std::string("Всего")
                          : interviewerName(line.interviewer));
        if (line.kind == InterviewerLine::Kind::Day) {
            sheet.day(1, line.day->day);
            sheet.timeOfDay(7, line.day->first);
            sheet.timeOfDay(8, line.day->last);
        } else if (line.kind == InterviewerLine::Kind::Interviewer) {
            sheet.text(1, "итого");
        }
        sheet.integer(2, line.work.attempts);
        sheet.integer(3, line.work.contacts);
        sheet.integer(4, line.work.interviews);
        sheet.integer(5, line.work.refusals);
        sheet.rate(6, line.work.contactRate());
        sheet.hours(9, line.work.spanMilliseconds);
        sheet.decimal(10, line.work.interviewsPerHour());
    }
    sheet.finish();
}

}  // namespace

std::string oneSheetNote(std::size_t lists) {
    const std::string where = std::string("номера всех списков стоят на одном листе «") +
                              kAllListsSheetName +
                              "», и список каждого номера назван там в столбце «Список».";
    if (lists <= kListSheetLimit) return "Список не помещается на лист Excel, поэтому " + where;
    return "Списков " + std::to_string(lists) + " — больше " + std::to_string(kListSheetLimit) +
           ", поэтому " + where;
}

namespace {

void writeWorkbook(const ExportTarget& target, const SurveyCases& survey,
                   const SampleFigures* sample, io::FileOps& ops) {
    if (!target.isStandardOutput()) refuseListAsExport(target.path());
    const std::vector<SurveyList>& lists = survey.lists();
    // The library writes the file itself, and its own scratch files beside it; both go beside
    // the target, where a killed export's leftover is cleaned as a killed save's is, and the
    // finished workbook reaches its place through the same writer as every other export. The
    // standard output has its place as the device it is.
    const io::TemporaryFile built(target.isStandardOutput() ? "/dev/stdout" : target.path());
    {
        Workbook book(target.shownName(), built.path(), built.directory());
        const NumbersLayout layout = layoutOf(lists);
        // Over a sample the survey is its released replicates, as everywhere else it is
        // counted; a list's own line stays what the list holds.
        const CaseFigures figures =
            sample != nullptr ? sample->released : survey.figures(kSurveyLineName);
        summarySheet(book, survey, figures, layout);
        casesSheet(book, survey, sample);
        interviewersSheet(book, figures);
        if (layout == NumbersLayout::SheetPerList) {
            listSheets(book, lists);
        } else {
            oneNumbersSheet(book, lists);
        }
        book.close();
    }
    std::string bytes;
    try {
        // A workbook is never near this: it only guards against a runaway scratch file.
        constexpr io::ReadLimits kWorkbookLimits{std::uint64_t{1} << 32, {}};
        bytes = io::readFile(built.path(), kWorkbookLimits);
    } catch (const io::Error&) {
        xlsxFailed(target.shownName(), LXW_ERROR_READING_TMPFILE);
    }
    writeExportFile(target, bytes, ops);
}

}  // namespace

void exportXlsx(const ExportTarget& target, const SurveyCases& survey, io::FileOps& ops) {
    writeWorkbook(target, survey, nullptr, ops);
}

void exportXlsx(const ExportTarget& target, const SurveyCases& survey, const SampleFigures& sample,
                io::FileOps& ops) {
    writeWorkbook(target, survey, &sample, ops);
}

void exportXlsx(const ExportTarget& target, const std::vector<NamedTable>& lists,
                io::FileOps& ops) {
    exportXlsx(target, *SurveyCases::ofTables(lists), ops);
}

std::vector<std::string> sheetNames(const std::vector<std::string>& listNames) {
    SheetNames names;
    names.take(kSummarySheetName);
    names.take(kCasesSheetName);
    names.take(kInterviewersSheetName);
    std::vector<std::string> result;
    result.reserve(listNames.size());
    for (const std::string& listName : listNames) {
        result.push_back(names.take(sheetNameOfList(listName)));
    }
    return result;
}

}  // namespace report
