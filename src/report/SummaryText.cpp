/*
 * Writes a folder's summary in two forms, an aligned Russian text and indented JSON, from the same
 * figures. The text rounds shares through percentText and other ratios through decimalText, with a
 * dash for a missing value; the JSON keeps the unrounded number and writes null. Text tables are
 * collected as rows of cells and padded by alignedTable once all rows are known. The survey,
 * sample, re-call and interviewer blocks appear only when SummaryParts supplies what they need,
 * while the lists and the total go into the JSON in any case.
 */
#include "SummaryText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/Utf8.h"
#include "io/Paths.h"

namespace report {

namespace {

using Table = std::vector<std::vector<std::string>>;

enum class Align { Left, Right };

/// Columns padded to their widest cell, counted in characters, two spaces apart.
std::string alignedTable(const Table& rows, const std::vector<Align>& align) {
    // The size of align sets the number of columns. A row may have fewer cells but not more, since
    // both widths and align are indexed by the cell's position.
    std::vector<std::size_t> widths(align.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], base::characterCount(row[c]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The padding is counted in characters because a Cyrillic letter takes two bytes in
            // UTF-8: padding by size() would shift the columns after a Russian cell.
            const std::string pad(widths[c] - base::characterCount(row[c]), ' ');
            if (c > 0) line += "  ";
            // A left-aligned last cell brings its padding with it, which is why blanks at the end
            // of the line are stripped next.
            line += align[c] == Align::Right ? pad + row[c] : row[c] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

// Places without a code get an empty cell, where the JSON has null.
std::string codeText(Code code) { return code ? std::to_string(*code) : std::string(); }

/// A summary's code table and rates under its heading; attempts, when given, below its
/// totals.
std::string listTable(const Summary& s, const std::string& heading,
                      std::optional<std::int64_t> attempts = std::nullopt) {
    std::string out = heading + '\n';
    Table table{{"Код", "Результат", "Номеров", "Доля"}};
    for (const CodeCount& line : s.codes) {
        table.push_back({codeText(line.code), line.shownLegend(), std::to_string(line.count),
                         percentText(s.shareOf(line))});
    }
    table.push_back({"", "Всего номеров", std::to_string(s.numbers), ""});
    table.push_back({"", "Обработано", std::to_string(s.worked), ""});
    table.push_back({"", "Опрошено", std::to_string(s.completes), ""});
    // Given for the survey's block only; the tables of the lists and of their total go without
    // this row.
    if (attempts) table.push_back({"", "Попыток", std::to_string(*attempts), ""});
    out += alignedTable(table, {Align::Right, Align::Left, Align::Right, Align::Right});
    // The rates form a table of their own, so that their names do not widen the columns of the
    // code table above.
    Table rates;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        rates.push_back({std::string(kRates[k].name), percentText(s.rates[k])});
    }
    out += alignedTable(rates, {Align::Left, Align::Right});
    out += eligibilityText(s.eligibility) + '\n';
    return out;
}

// A missing value keeps its key and becomes null, so a reader can tell "not computable" from 0.
QJsonValue jsonRate(std::optional<double> value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject jsonClasses(const ClassCounts& counts) {
    QJsonObject classes;
    for (AaporClass c : kAaporClasses) {
        const std::string_view name = className(c);
        // The length is passed along because a string_view need not end in a zero byte.
        classes[QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))] =
            static_cast<qint64>(counts.of(c));
    }
    return classes;
}

QJsonObject jsonRates(const RateValues& values) {
    QJsonObject rates;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        // values and kRates share one index: the rate at k is written under the name at k, so the
        // two must stay in the same order.
        rates[QString::fromLatin1(kRates[k].name.data(), kRates[k].name.size())] =
            jsonRate(values[k]);
    }
    return rates;
}

/// e with its method: {"value": 0.62, "method": "entered"}.
QJsonObject jsonEligibility(const Eligibility& e) {
    QJsonObject object;
    object[QStringLiteral("value")] = jsonRate(e.value);
    const std::string_view method = methodKey(e.method);
    object[QStringLiteral("method")] =
        QString::fromLatin1(method.data(), static_cast<qsizetype>(method.size()));
    return object;
}

QJsonObject jsonSurvey(const CaseFigures& cases) {
    QJsonObject object;
    object[QStringLiteral("cases")] = static_cast<qint64>(cases.cases.numbers);
    object[QStringLiteral("attempts")] = static_cast<qint64>(cases.attempts);
    object[QStringLiteral("classes")] = jsonClasses(cases.cases.classes);
    object[QStringLiteral("rates")] = jsonRates(cases.cases.rates);
    object[QStringLiteral("e")] = jsonEligibility(cases.cases.eligibility);
    return object;
}

QJsonArray jsonInterviewers(const CaseFigures& cases) {
    QJsonArray lines;
    for (const InterviewerDay& day : cases.days) {
        QJsonObject line;
        line[QStringLiteral("interviewer")] = QString::fromStdString(day.interviewer);
        line[QStringLiteral("day")] = QString::fromStdString(dayIsoText(day.day));
        line[QStringLiteral("attempts")] = static_cast<qint64>(day.work.attempts);
        line[QStringLiteral("contacts")] = static_cast<qint64>(day.work.contacts);
        line[QStringLiteral("interviews")] = static_cast<qint64>(day.work.interviews);
        line[QStringLiteral("refusals")] = static_cast<qint64>(day.work.refusals);
        line[QStringLiteral("contact_rate")] = jsonRate(day.work.contactRate());
        line[QStringLiteral("first")] = QString::fromStdString(day.first.isoText());
        line[QStringLiteral("last")] = QString::fromStdString(day.last.isoText());
        // Minutes with their fraction, unlike the text table's whole minutes: 90,000 ms is 1.5
        // here and "0:01" there.
        line[QStringLiteral("span_minutes")] =
            static_cast<double>(day.work.spanMilliseconds) / 60'000.0;
        line[QStringLiteral("interviews_per_hour")] = jsonRate(day.work.interviewsPerHour());
        lines.append(line);
    }
    return lines;
}

/// A line per replicate and per exchange of the sample, with the rates shown per list.
std::string sampleTable(const SampleFigures& sample) {
    std::string out = "Выборка: выпущено частей " + std::to_string(sample.releasedReplicates) +
                      " из " + std::to_string(sample.replicates) +
                      "; в итоги опроса вошли только номера выпущенных частей\n";
    // Either count above zero brings the line with both, so one of them may read 0; with nothing
    // left out the line is dropped.
    if (sample.outsideCases > 0 || sample.unreleasedCases > 0) {
        out += "Не учтено номеров: вне выборки — " + std::to_string(sample.outsideCases) +
               ", из невыпущенных частей — " + std::to_string(sample.unreleasedCases) + "\n";
    }
    // Positions in kRates. Headings and cells both loop over this one list, which keeps each rate
    // under its own name.
    const std::vector<std::size_t> shown = listLineRates();
    auto table = [&shown](const std::string& first, const std::vector<SampleLine>& lines,
                          bool withRelease) {
        // Headings, alignments and cells are built separately and must agree in number and order:
        // a column added to one has to be added to the other two at the same place.
        Table rows{{first, "В выборке"}};
        std::vector<Align> align{Align::Left, Align::Right};
        if (withRelease) {
            rows.front().emplace_back("Выпущена");
            align.push_back(Align::Left);
        }
        for (const char* heading : {"Номеров", "Обработано", "Опрошено"}) {
            rows.front().emplace_back(heading);
            align.push_back(Align::Right);
        }
        for (std::size_t k : shown) {
            rows.front().emplace_back(kRates[k].name);
            align.push_back(Align::Right);
        }
        for (const SampleLine& line : lines) {
            auto& cells =
                rows.emplace_back(std::vector<std::string>{line.name, std::to_string(line.drawn)});
            // Strata are tallied over released replicates alone, so their table is built without
            // this column, here and in the heading.
            if (withRelease) cells.emplace_back(line.released ? "да" : "нет");
            cells.push_back(std::to_string(line.cases.numbers));
            cells.push_back(std::to_string(line.cases.worked));
            cells.push_back(std::to_string(line.cases.completes));
            for (std::size_t k : shown) cells.push_back(percentText(line.cases.rates[k]));
        }
        return alignedTable(rows, align);
    };
    out += "По частям выборки:\n";
    out += table("Часть", sample.replicateLines, true);
    out += "По станциям (слоям), номера выпущенных частей:\n";
    out += table("Станция", sample.strataLines, false);
    return out;
}

}  // namespace

std::string spanText(std::int64_t milliseconds) {
    // Whole minutes, the rest cut off: 3,725,000 ms is 62 minutes, shown as "1:02". Hours are not
    // wrapped at 24, so a span of 25 hours reads "25:00".
    const std::int64_t minutes = milliseconds / 60'000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

std::string decimalText(std::optional<double> value) {
    // Infinity and NaN get the dash as well, so that no "inf" or "nan" reaches a table.
    if (!value || !std::isfinite(*value)) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    std::string out(text);
    // printf follows the C locale: a point becomes a comma, and a comma already written by the
    // locale stays as it is.
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

// Serves lists, the folder's total and the lines of the sample; jsonSample adds its own keys to
// the object returned here.
QJsonObject jsonSummary(const Summary& s) {
    QJsonObject object;
    object[QStringLiteral("name")] = QString::fromStdString(s.name);
    object[QStringLiteral("numbers")] = static_cast<qint64>(s.numbers);
    object[QStringLiteral("worked")] = static_cast<qint64>(s.worked);
    object[QStringLiteral("completes")] = static_cast<qint64>(s.completes);
    QJsonArray codes;
    for (const CodeCount& line : s.codes) {
        QJsonObject item;
        item[QStringLiteral("code")] =
            line.code ? QJsonValue(*line.code) : QJsonValue(QJsonValue::Null);
        item[QStringLiteral("legend")] = QString::fromStdString(line.legend);
        item[QStringLiteral("count")] = static_cast<qint64>(line.count);
        item[QStringLiteral("share")] = jsonRate(s.shareOf(line));
        codes.append(item);
    }
    // The array is stored by value, so it has to be filled before this line; what is appended to
    // codes later would not reach the object.
    object[QStringLiteral("codes")] = codes;
    object[QStringLiteral("classes")] = jsonClasses(s.classes);
    object[QStringLiteral("rates")] = jsonRates(s.rates);
    object[QStringLiteral("e")] = jsonEligibility(s.eligibility);
    return object;
}

std::string percentText(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return "—";
    // Excel shows a share as its value to 15 significant digits rounded half away from zero,
    // so 1/16 is "6,3 %" there; printf would round the binary 6.25 to even, "6,2 %". The
    // digits are rounded here as Excel rounds them, so the window, the terminal and the
    // workbook show one figure.
    constexpr int kDigits = 15;
    constexpr int kDecimals = 1;
    char scientific[40];
    // One digit before the point and 14 after it make the 15 significant digits. A fraction of
    // 0.0625 gives 6.25 followed by zeros and the exponent e+00.
    std::snprintf(scientific, sizeof scientific, "%.*e", kDigits - 1, *fraction * 100);
    const std::string_view text(scientific);
    const bool negative = text.front() == '-';
    std::string digits;
    // Collecting digits alone drops the sign, kept in negative, and whichever decimal separator
    // the locale uses.
    for (char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // The value is 0.digits times ten to the power of integerDigits.
    int integerDigits = std::atoi(scientific + text.find('e') + 1) + 1;
    // How many leading digits survive the rounding. For 6.25 the digits are 625 and zeros,
    // integerDigits is 1 and kept is 2: the third digit, 5, rounds 62 up to 63, shown as "6,3 %".
    const int kept = integerDigits + kDecimals;
    // Below 0.01 percent the first digit lies beyond the one that decides the rounding, so the
    // result is zero. With kept at 0 the first digit itself decides: 0.07 percent loses all its
    // digits, rounds up to a single 1 and is shown as "0,1 %".
    if (kept < 0) {
        digits.clear();
    } else if (kept < kDigits) {
        const bool up = digits[static_cast<std::size_t>(kept)] >= '5';
        digits.resize(static_cast<std::size_t>(kept));
        // Carries the one leftwards through the nines. For 99.96 the kept digits 999 turn to 000,
        // then k reaches 0 and a 1 goes in front: 1000 with integerDigits now 3, shown as "100,0
        // %". The loop ends by break alone, at the first digit that is not 9 or at the front.
        for (std::size_t k = digits.size(); up; --k) {
            if (k == 0) {
                digits.insert(digits.begin(), '1');
                ++integerDigits;
                break;
            }
            if (digits[k - 1] == '9') {
                digits[k - 1] = '0';
            } else {
                ++digits[k - 1];
                break;
            }
        }
    }
    // Leading zeros for a value below one, trailing ones up to the decimals shown.
    if (integerDigits < 1) {
        // For 0.5 percent the digits start with 5 and integerDigits is 0: one zero goes in front,
        // so the part before the comma is "0".
        digits.insert(0, static_cast<std::size_t>(1 - integerDigits), '0');
        integerDigits = 1;
    }
    // Also cuts the surplus zeros when a tiny value had its digits cleared and several zeros were
    // put in front.
    digits.resize(static_cast<std::size_t>(integerDigits + kDecimals), '0');
    // Checked after rounding, so that a small negative value is shown as "0,0 %" and not with a
    // minus.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !zero ? "-" : "";
    out.append(digits, 0, static_cast<std::size_t>(integerDigits));
    out += ',';
    out.append(digits, static_cast<std::size_t>(integerDigits), kDecimals);
    out += " %";
    return out;
}

std::string summaryTable(const FolderSummary& summary, const SummaryParts& parts) {
    std::string out;
    for (const Summary& list : summary.lists) {
        out += listTable(list, list.name + " — по местам в списке");
        out += '\n';
    }
    // A single list would only be repeated by its total. With no lists at all the block is still
    // written, with the total as its one row.
    if (summary.lists.size() != 1) {
        out += "Списки, по местам в списках:\n";
        Table table{{"Список", "Номеров", "Обработано", "Опрошено"}};
        std::vector<Align> align{Align::Left, Align::Right, Align::Right, Align::Right};
        const std::vector<std::size_t> shown = listLineRates();
        for (std::size_t k : shown) {
            table.front().emplace_back(kRates[k].name);
            align.push_back(Align::Right);
        }
        // Lists and total go through the same lambda, so their cells follow the same columns; the
        // total is added after the lists and stands last.
        auto line = [&table, &shown](const Summary& s) {
            auto& cells = table.emplace_back(
                std::vector<std::string>{s.name, std::to_string(s.numbers),
                                         std::to_string(s.worked), std::to_string(s.completes)});
            for (std::size_t k : shown) cells.push_back(percentText(s.rates[k]));
        };
        for (const Summary& list : summary.lists) line(list);
        line(summary.total);
        out += alignedTable(table, align);
        out += '\n';
        out += listTable(
            summary.total,
            summary.total.name + " по местам в списках (номер из двух списков — два места)");
    }
    // Even one list may hold a number twice: the survey's block is always there.
    if (parts.cases != nullptr) {
        out += '\n';
        // The sample changes only the heading here. The figures are those of parts.cases as passed
        // in, so a caller that gives a sample must give the cases counted over its released
        // replicates.
        out += listTable(parts.cases->cases,
                         parts.sample != nullptr
                             ? "Опрос по номерам выпущенных частей выборки: каждый номер один "
                               "раз, с итоговым результатом его попыток"
                             : "Опрос по номерам: каждый номер один раз, с итоговым результатом "
                               "его попыток",
                         parts.cases->attempts);
    }
    if (parts.sample != nullptr) {
        out += '\n';
        out += sampleTable(*parts.sample);
    }
    // Both are needed: the limits in the sentence come from the rules, the counts in the table
    // from the recall figures. One without the other leaves the block out.
    if (parts.recall != nullptr && parts.rules != nullptr) {
        out += '\n';
        out += "Перезвоны: не более " + std::to_string(parts.rules->maxAttempts) +
               " попыток на номер, промежутков звонков " +
               std::to_string(parts.rules->occasionCount()) + "\n";
        Table table{{"", "Номеров"}};
        table.push_back(
            {"Без итога после всех попыток (UH)", std::to_string(parts.recall->exhausted)});
        table.push_back(
            {"  из них набраны во всех промежутках", std::to_string(parts.recall->everyOccasion)});
        table.push_back(
            {"С назначенным звонком, без итога", std::to_string(parts.recall->appointed)});
        out += alignedTable(table, {Align::Left, Align::Right});
    }
    // The interviewers' days are part of the case figures, so asking for them without cases adds
    // nothing.
    if (parts.interviewers && parts.cases != nullptr) {
        out += '\n';
        out += interviewersTable(*parts.cases);
    }
    return out;
}

std::string interviewersTable(const CaseFigures& cases) {
    std::string out =
        "Интервьюеры по дням: попытки — места с кодом в списках; опрошенные и отказы — номера "
        "опроса, по попытке, что решила их итог\n";
    Table table{{"Интервьюер", "День", "Попыток", "Контактов", "Опрошено", "Отказов", "Контакты",
                 "Первая", "Последняя", "Часов", "Опрошено в час"}};
    // The day lines and both kinds of totals share this one order of cells, which has to match the
    // headings above.
    auto cells = [](const std::string& who, const std::string& day, const WorkFigures& work,
                    const std::string& first, const std::string& last) {
        return std::vector<std::string>{who,
                                        day,
                                        std::to_string(work.attempts),
                                        std::to_string(work.contacts),
                                        std::to_string(work.interviews),
                                        std::to_string(work.refusals),
                                        percentText(work.contactRate()),
                                        first,
                                        last,
                                        spanText(work.spanMilliseconds),
                                        decimalText(work.interviewsPerHour())};
    };
    // Drops the first 11 characters and shows the rest as the time. substr throws
    // std::out_of_range for a shorter text, so this depends on the form shownText writes.
    auto timeOfDay = [](const AttemptTime& time) { return time.shownText().substr(11); };
    for (const InterviewerLine& line : interviewerLines(cases.days)) {
        switch (line.kind) {
            case InterviewerLine::Kind::Day:
                // line.day is read for this kind alone; the totals take their figures from
                // line.work and leave the first and last attempt blank.
                table.push_back(cells(interviewerName(line.interviewer),
                                      dayShownText(line.day->day), line.work,
                                      timeOfDay(line.day->first), timeOfDay(line.day->last)));
                break;
            case InterviewerLine::Kind::Interviewer:
                table.push_back(
                    cells(interviewerName(line.interviewer), "итого", line.work, "", ""));
                break;
            case InterviewerLine::Kind::Survey:
                table.push_back(cells("Всего", "", line.work, "", ""));
                break;
        }
    }
    // Sized by the heading row, so an added column is right-aligned by default and stays within
    // alignedTable's bounds.
    std::vector<Align> align(table.front().size(), Align::Right);
    align[0] = Align::Left;
    align[1] = Align::Left;
    out += alignedTable(table, align);
    return out;
}

namespace {

QJsonObject jsonSample(const SampleFigures& sample) {
    QJsonObject object;
    object[QStringLiteral("replicates_released")] = sample.releasedReplicates;
    object[QStringLiteral("replicates_drawn")] = sample.replicates;
    object[QStringLiteral("cases_outside_sample")] = static_cast<qint64>(sample.outsideCases);
    object[QStringLiteral("cases_unreleased")] = static_cast<qint64>(sample.unreleasedCases);
    auto lines = [](const std::vector<SampleLine>& from, bool withRelease) {
        QJsonArray array;
        for (const SampleLine& line : from) {
            // A replicate or stratum has the same keys as a list, with its own drawn count added.
            // The released key is given to replicates only, as in the text table.
            QJsonObject item = jsonSummary(line.cases);
            item[QStringLiteral("drawn")] = static_cast<qint64>(line.drawn);
            if (withRelease) item[QStringLiteral("released")] = line.released;
            array.append(item);
        }
        return array;
    };
    object[QStringLiteral("replicates")] = lines(sample.replicateLines, true);
    object[QStringLiteral("strata")] = lines(sample.strataLines, false);
    return object;
}

}  // namespace

// The keys lists, total, superseded and failures are present even when empty; survey,
// interviewers, recall and sample are missing altogether when their parts were not given. A reader
// has to expect both cases.
std::string summaryJson(const FolderSummary& summary, const SummaryParts& parts) {
    QJsonObject root;
    QJsonArray lists;
    for (const Summary& list : summary.lists) lists.append(jsonSummary(list));
    root[QStringLiteral("lists")] = lists;
    root[QStringLiteral("total")] = jsonSummary(summary.total);
    if (parts.cases != nullptr) {
        root[QStringLiteral("survey")] = jsonSurvey(*parts.cases);
        // Nested under the cases, whose days it lists: the flag alone does not create the key.
        if (parts.interviewers)
            root[QStringLiteral("interviewers")] = jsonInterviewers(*parts.cases);
    }
    if (parts.recall != nullptr && parts.rules != nullptr) {
        QJsonObject recall;
        recall[QStringLiteral("max_attempts")] = parts.rules->maxAttempts;
        recall[QStringLiteral("occasions")] = parts.rules->occasionCount();
        recall[QStringLiteral("exhausted")] = static_cast<qint64>(parts.recall->exhausted);
        recall[QStringLiteral("exhausted_every_occasion")] =
            static_cast<qint64>(parts.recall->everyOccasion);
        recall[QStringLiteral("appointed")] = static_cast<qint64>(parts.recall->appointed);
        root[QStringLiteral("recall")] = recall;
    }
    if (parts.sample != nullptr) root[QStringLiteral("sample")] = jsonSample(*parts.sample);
    QJsonArray superseded;
    for (const SupersededList& copy : summary.superseded) {
        QJsonObject item;
        // The path goes through io::displayPath before it becomes a QString, here and for the
        // failures, while counted_as names the list that was counted instead.
        item[QStringLiteral("file")] = QString::fromStdString(io::displayPath(copy.path));
        item[QStringLiteral("counted_as")] = QString::fromStdString(copy.keptName);
        superseded.append(item);
    }
    root[QStringLiteral("superseded")] = superseded;
    QJsonArray failures;
    for (const ReadFailure& failure : summary.failures) {
        QJsonObject item;
        item[QStringLiteral("file")] = QString::fromStdString(io::displayPath(failure.path));
        item[QStringLiteral("error")] = QString::fromStdString(failure.message);
        failures.append(item);
    }
    root[QStringLiteral("failures")] = failures;
    // QJsonObject keeps its keys sorted, so the order of the assignments above does not show in
    // the output. toJson returns UTF-8, and the Russian names pass into the string unchanged.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace report
