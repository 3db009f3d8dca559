#include "SummaryText.h"

#include <cmath>
#include <cstdio>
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
            const std::string pad(widths[c] - base::characterCount(row[c]), ' ');
            if (c > 0) line += "  ";
            line += align[c] == Align::Right ? pad + row[c] : row[c] + pad;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

std::string codeText(Code code) { return code ? std::to_string(*code) : std::string(); }

std::string legendText(const CodeCount& line) {
    return line.legend.empty() ? std::string("(код не из легенды)") : line.legend;
}

std::string listTable(const Summary& s) {
    std::string out = s.name + '\n';
    Table table{{"Код", "Результат", "Номеров", "Доля"}};
    for (const CodeCount& line : s.codes) {
        table.push_back({codeText(line.code), legendText(line), std::to_string(line.count),
                         percentText(s.shareOf(line))});
    }
    table.push_back({"", "Всего номеров", std::to_string(s.numbers), ""});
    table.push_back({"", "Обработано", std::to_string(s.worked), ""});
    table.push_back({"", "Опрошено", std::to_string(s.completes), ""});
    out += alignedTable(table, {Align::Right, Align::Left, Align::Right, Align::Right});
    Table rates;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        rates.push_back({std::string(kRates[k].name), percentText(s.rates[k])});
    }
    out += alignedTable(rates, {Align::Left, Align::Right});
    return out;
}

QJsonValue jsonRate(std::optional<double> value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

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
    object[QStringLiteral("codes")] = codes;
    QJsonObject classes;
    classes[QStringLiteral("I")] = static_cast<qint64>(s.classes.i);
    classes[QStringLiteral("R")] = static_cast<qint64>(s.classes.r);
    classes[QStringLiteral("UH")] = static_cast<qint64>(s.classes.uh);
    classes[QStringLiteral("UO")] = static_cast<qint64>(s.classes.uo);
    classes[QStringLiteral("NE")] = static_cast<qint64>(s.classes.ne);
    object[QStringLiteral("classes")] = classes;
    QJsonObject rates;
    for (std::size_t k = 0; k < kRateCount; ++k) {
        rates[QString::fromLatin1(kRates[k].name.data(), kRates[k].name.size())] =
            jsonRate(s.rates[k]);
    }
    object[QStringLiteral("rates")] = rates;
    return object;
}

}  // namespace

std::string percentText(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return "—";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", *fraction * 100);
    std::string out(text);
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

std::string summaryTable(const FolderSummary& summary) {
    std::string out;
    for (const Summary& list : summary.lists) {
        out += listTable(list);
        out += '\n';
    }
    if (summary.lists.size() != 1) {
        Table table{{"Список", "Номеров", "Обработано", "Опрошено"}};
        std::vector<Align> align{Align::Left, Align::Right, Align::Right, Align::Right};
        const std::vector<std::size_t> shown = listLineRates();
        for (std::size_t k : shown) {
            table.front().emplace_back(kRates[k].name);
            align.push_back(Align::Right);
        }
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
        out += listTable(summary.total);
    }
    return out;
}

std::string summaryJson(const FolderSummary& summary) {
    QJsonObject root;
    QJsonArray lists;
    for (const Summary& list : summary.lists) lists.append(jsonSummary(list));
    root[QStringLiteral("lists")] = lists;
    root[QStringLiteral("total")] = jsonSummary(summary.total);
    QJsonArray failures;
    for (const ReadFailure& failure : summary.failures) {
        QJsonObject item;
        item[QStringLiteral("file")] = QString::fromStdString(io::displayPath(failure.path));
        item[QStringLiteral("error")] = QString::fromStdString(failure.message);
        failures.append(item);
    }
    root[QStringLiteral("failures")] = failures;
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace report
