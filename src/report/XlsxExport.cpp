#include "XlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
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
#include "phonelist/PhoneNumber.h"

namespace report {

namespace {

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

QString shownPath(const std::string& path) { return QString::fromStdString(io::displayPath(path)); }

[[noreturn]] void xlsxFailed(const std::string& path, lxw_error error) {
    throw io::Error(QStringLiteral("Не удалось записать файл «%1» (%2).")
                        .arg(shownPath(path), QString::fromUtf8(lxw_strerror(error)))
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

class Workbook {
public:
    Workbook(const std::string& path, std::string temporaryPath, std::string temporaryDir)
        : m_path(path), m_tmpdir(std::move(temporaryDir)), m_fileName(std::move(temporaryPath)) {
        lxw_workbook_options options{};
        options.tmpdir = m_tmpdir.data();
        m_workbook.reset(workbook_new_opt(m_fileName.c_str(), &options));
        if (!m_workbook) xlsxFailed(m_path, LXW_ERROR_MEMORY_MALLOC_FAILED);
        m_header = workbook_add_format(m_workbook.get());
        format_set_bold(m_header);
        m_percent = workbook_add_format(m_workbook.get());
        format_set_num_format(m_percent, "0.0%");
        m_wrapped = workbook_add_format(m_workbook.get());
        format_set_text_wrap(m_wrapped);
        format_set_align(m_wrapped, LXW_ALIGN_VERTICAL_TOP);
    }

    lxw_worksheet* addSheet(const std::string& name) {
        lxw_worksheet* sheet = workbook_add_worksheet(m_workbook.get(), name.c_str());
        if (sheet == nullptr) xlsxFailed(m_path, LXW_ERROR_PARAMETER_VALIDATION);
        return sheet;
    }

    void header(lxw_worksheet* sheet, const std::vector<std::string>& titles,
                ColumnWidths& widths) {
        for (std::size_t c = 0; c < titles.size(); ++c) {
            text(sheet, 0, c, titles[c], m_header);
            widths.see(c, titles[c]);
        }
        worksheet_freeze_panes(sheet, 1, 0);
    }

    void text(lxw_worksheet* sheet, lxw_row_t row, std::size_t column, std::string_view value,
              lxw_format* format = nullptr) {
        check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                     cellText(value).c_str(), format));
    }
    void number(lxw_worksheet* sheet, lxw_row_t row, std::size_t column, double value,
                lxw_format* format = nullptr) {
        check(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), value, format));
    }
    void rate(lxw_worksheet* sheet, lxw_row_t row, std::size_t column,
              std::optional<double> value) {
        if (value) {
            number(sheet, row, column, *value, m_percent);
        } else {
            text(sheet, row, column, "—");
        }
    }
    lxw_format* wrapped() const { return m_wrapped; }

    void close() {
        const lxw_error error = workbook_close(m_workbook.release());
        if (error != LXW_NO_ERROR) xlsxFailed(m_path, error);
    }

private:
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR) xlsxFailed(m_path, error);
    }

    std::string m_path;
    std::string m_tmpdir;
    std::string m_fileName;
    std::unique_ptr<lxw_workbook, WorkbookCloser> m_workbook;
    lxw_format* m_header = nullptr;
    lxw_format* m_percent = nullptr;
    lxw_format* m_wrapped = nullptr;
};

void summarySheet(Workbook& book, const SurveyCases& survey) {
    lxw_worksheet* sheet = book.addSheet(kSummarySheetName);
    std::vector<Summary> summaries = survey.listFigures();
    Summary total;
    for (const Summary& list : summaries) total.add(list);
    total.name = "Итого";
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
    const std::size_t eColumn = titles.size();
    titles.emplace_back("e");
    titles.emplace_back("Как найдено e");
    ColumnWidths widths(titles.size());
    book.header(sheet, titles, widths);

    summaries.push_back(total);
    lxw_row_t row = 1;
    for (const Summary& s : summaries) {
        book.text(sheet, row, 0, s.name);
        widths.see(0, s.name);
        book.number(sheet, row, 1, static_cast<double>(s.numbers));
        book.number(sheet, row, 2, static_cast<double>(s.worked));
        book.number(sheet, row, 3, static_cast<double>(s.completes));
        std::int64_t others = 0;
        std::int64_t notWorked = 0;
        std::vector<std::int64_t> byCode(codeColumns.size(), 0);
        for (const CodeCount& line : s.codes) {
            const auto at = std::find(codeColumns.begin(), codeColumns.end(), line.code);
            if (!line.code) {
                notWorked += line.count;
            } else if (at != codeColumns.end()) {
                byCode[static_cast<std::size_t>(at - codeColumns.begin())] += line.count;
            } else {
                others += line.count;
            }
        }
        for (std::size_t k = 0; k < byCode.size(); ++k) {
            book.number(sheet, row, firstCode + k, static_cast<double>(byCode[k]));
        }
        book.number(sheet, row, firstCode + byCode.size(), static_cast<double>(others));
        book.number(sheet, row, firstCode + byCode.size() + 1, static_cast<double>(notWorked));
        for (std::size_t k = 0; k < kRateCount; ++k)
            book.rate(sheet, row, firstRate + k, s.rates[k]);
        if (s.eligibility.value) book.number(sheet, row, eColumn, *s.eligibility.value);
        const std::string method =
            s.eligibility.method == EligibilityMethod::Entered ? "задано" : "пропорционально";
        book.text(sheet, row, eColumn + 1, method);
        widths.see(eColumn + 1, method);
        ++row;
    }
    widths.apply(sheet);
}

void listSheet(Workbook& book, const std::string& sheetName, const SurveyList& list) {
    lxw_worksheet* sheet = book.addSheet(sheetName);
    const std::vector<std::string> titles{"Строка", "Место",       "Телефон",
                                          "Код",    "Расшифровка", "Примечание"};
    ColumnWidths widths(titles.size());
    book.header(sheet, titles, widths);
    LegendTexts legends;
    lxw_row_t line = 1;
    forEachExportLine(list, [&](int row, int slot, std::string_view tel, Code code,
                                std::string_view note, const phonelist::Attempt*) {
        book.number(sheet, line, 0, row);
        book.number(sheet, line, 1, slot);
        book.text(sheet, line, 2, tel);
        widths.see(2, tel);
        if (code) {
            book.number(sheet, line, 3, *code);
            widths.see(3, static_cast<int>(std::to_string(*code).size()));
        }
        const std::string& legend = legends.of(code);
        if (!legend.empty()) book.text(sheet, line, 4, legend);
        widths.see(4, legend);
        if (!note.empty()) {
            const bool breaks = note.find('\n') != std::string::npos;
            book.text(sheet, line, 5, note, breaks ? book.wrapped() : nullptr);
        }
        widths.see(5, note);
        ++line;
    });
    widths.see(0, static_cast<int>(std::to_string(list.numbers->rowCount()).size()));
    widths.apply(sheet);
}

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

}  // namespace

void exportXlsx(const std::string& path, const SurveyCases& survey, io::FileOps& ops) {
    refuseListAsExport(path);
    const std::vector<SurveyList>& lists = survey.lists();
    // The library writes the file itself, and its own scratch files beside it; both go beside
    // the target, where a killed export's leftover is cleaned as a killed save's is, and the
    // finished workbook reaches its place through the same writer as every other file.
    const io::TemporaryFile built(path);
    {
        Workbook book(path, built.path(), built.directory());
        summarySheet(book, survey);
        std::vector<std::string> names;
        for (const SurveyList& list : lists) names.push_back(list.name);
        const std::vector<std::string> sheets = sheetNames(names);
        for (std::size_t k = 0; k < lists.size(); ++k) listSheet(book, sheets[k], lists[k]);
        book.close();
    }
    std::string bytes;
    try {
        // A workbook is never near this: it only guards against a runaway scratch file.
        constexpr io::ReadLimits kWorkbookLimits{std::uint64_t{1} << 32, {}};
        bytes = io::readFile(built.path(), kWorkbookLimits);
    } catch (const io::Error&) {
        xlsxFailed(path, LXW_ERROR_READING_TMPFILE);
    }
    writeExportFile(path, bytes, ops);
}

void exportXlsx(const std::string& path, const std::vector<NamedTable>& lists, io::FileOps& ops) {
    exportXlsx(path, *SurveyCases::ofTables(lists), ops);
}

std::vector<std::string> sheetNames(const std::vector<std::string>& listNames) {
    constexpr qsizetype kMaxLength = 31;
    // Excel keeps "History" for itself.
    QStringList taken{QString::fromUtf8(kSummarySheetName), QStringLiteral("History")};
    std::vector<std::string> result;
    for (const std::string& listName : listNames) {
        QString base = QString::fromStdString(listName);
        if (base.endsWith(QLatin1String(".tel"), Qt::CaseInsensitive)) base.chop(4);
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
        for (int n = 2; std::any_of(taken.begin(), taken.end(),
                                    [&name](const QString& t) { return sameSheetName(t, name); });
             ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            name = cutTo(base, kMaxLength - suffix.size()) + suffix;
        }
        taken.append(name);
        result.push_back(name.toStdString());
    }
    return result;
}

}  // namespace report
