// quorlen-report: the outcome of phone lists on the command line.

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"
#include "io/Paths.h"
#include "report/Export.h"
#include "report/Rates.h"
#include "report/SummaryText.h"
#include "report/Survey.h"
#include "report/TeamFigures.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/TeamServer.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

/// An option (with what it takes) and its help, in the help's two columns.
std::string optionLine(const std::string& option, std::string_view help) {
    constexpr std::size_t kColumn = 13;
    // Characters, not bytes: every byte but the continuation bytes of UTF-8 begins one.
    const auto shown =
        static_cast<std::size_t>(std::count_if(option.begin(), option.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    std::string line = "  " + option;
    line.append(shown + 2 <= kColumn ? kColumn - shown : 2, ' ');
    line += help;
    line += '\n';
    return line;
}

std::string usage() {
    std::string exports;
    std::string exportLines;
    for (report::ExportFormat format : report::kExportFormats) {
        const report::ExportFormatInfo& info = report::formatInfo(format);
        const std::string option = std::string(info.option) + " ФАЙЛ";
        exports += " [" + option + "]";
        exportLines += optionLine(option, info.optionHelp);
    }
    exportLines += "               ФАЙЛ «-» — стандартный вывод: итоги тогда не выводятся\n";
    std::string rates;
    for (const report::Rate& rate : report::kRates) {
        if (!rates.empty()) rates += ", ";
        rates += rate.name;
    }
    return "Использование: quorlen-report" + exports +
           " [--json] СПИСОК_ИЛИ_ПАПКА...\n"
           "       quorlen-report --server [СТРОКА_ПОДКЛЮЧЕНИЯ] [--survey ОПРОС] [--json]\n"
           "Подводит итоги обзвона по спискам телефонов (*.tel): сколько номеров с каждым кодом\n"
           "результата и показатели AAPOR " +
           rates +
           ". Папка означает все списки\n"
           "*.tel в ней.\n" +
           exportLines + optionLine("--json", "вывести итоги в виде JSON вместо таблицы") +
           optionLine("--server",
                      "итоги опроса по всей команде с сервера; без строки подключения и") +
           "               --survey берутся Server и Survey из раздела [Team] файла Quorlen.ini\n" +
           optionLine("--survey", "опрос на сервере") +
           optionLine("--help", "показать эту справку") +
           "Код выхода: 0 — всё прочитано, 1 — какой-то файл не прочитан или не записан,\n"
           "2 — неверная командная строка.\n";
}

/// What an export option names for the standard output.
constexpr std::string_view kStandardOutput = "-";

struct Arguments {
    /// The file each export format is to be written to; kStandardOutput for the standard
    /// output.
    std::map<report::ExportFormat, std::string> exports;
    bool json = false;
    std::vector<std::string> lists;
    bool server = false;
    std::string connection;
    std::string survey;
};

int usageError(const std::string& problem) {
    std::fprintf(stderr, "quorlen-report: %s\n%s", problem.c_str(), usage().c_str());
    return kUsageError;
}

void complain(const std::string& message) {
    std::fprintf(stderr, "quorlen-report: %s\n", message.c_str());
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

/// The export format whose option arg is, if it is one.
const report::ExportFormat* exportOption(const std::string& arg) {
    for (const report::ExportFormat& format : report::kExportFormats) {
        if (report::formatInfo(format).option == arg) return &format;
    }
    return nullptr;
}

/// The survey's figures by case over the whole team, printed as a folder's total.
int teamReport(const Arguments& args) {
    settings::TeamKeys keys;
    if (args.connection.empty() || args.survey.empty()) {
        try {
            settings::ProfileFile file("Quorlen.ini");
            keys = settings::ProgramSettings(file).team();
        } catch (const std::exception& e) {
            complain(e.what());
        }
    }
    if (!args.connection.empty()) keys.server = args.connection;
    if (!args.survey.empty()) keys.survey = args.survey;
    if (keys.server.empty())
        return usageError("не указан сервер: ни --server СТРОКА, ни [Team] Server");
    if (keys.survey.empty()) return usageError("не указан опрос: ни --survey, ни [Team] Survey");
    try {
        team::TeamServer server(keys.server);
        const team::TeamCaseFigures team = server.caseFigures(keys.survey);
        report::FolderSummary summary;
        summary.total = report::summaryOfTeam(team, base::validUtf8(keys.survey));
        if (!args.json) {
            print("Опрос «" + base::validUtf8(keys.survey) +
                  "» по всей команде, по номерам: каждый номер один раз, с его итоговым "
                  "результатом.\n");
        }
        print(args.json ? report::summaryJson(summary) : report::summaryTable(summary));
        if (!args.json)
            std::printf("Номеров: %lld, попыток: %lld, списков: %lld, интервьюеров: %lld\n",
                        static_cast<long long>(team.cases), static_cast<long long>(team.attempts),
                        static_cast<long long>(team.lists),
                        static_cast<long long>(team.interviewers));
        return kOk;
    } catch (const std::exception& e) {
        complain(e.what());
        return kFailed;
    }
}

/// The lists and folders named on the command line: their summary, and the exports asked for.
int listsReport(const Arguments& args) {
    // The tables are kept only when something is exported from them.
    std::vector<report::SurveyList> lists;
    const report::FolderSummary summary = report::summarizeSurvey(
        report::SurveySource(args.lists), {}, args.exports.empty() ? nullptr : &lists);
    for (const std::string& folder : summary.emptyFolders) {
        complain("в папке «" + io::displayPath(folder) + "» нет списков *.tel");
    }
    int status = kOk;
    for (const report::ReadFailure& failure : summary.failures) {
        complain(failure.message);
        status = kFailed;
    }
    // An export down the standard output has it to itself.
    const bool exportToStandardOutput =
        std::any_of(args.exports.begin(), args.exports.end(),
                    [](const auto& item) { return item.second == kStandardOutput; });
    if (!exportToStandardOutput) {
        print(args.json ? report::summaryJson(summary) : report::summaryTable(summary));
    }
    std::fflush(stdout);

    const std::vector<report::NamedTable> tables = report::namedTables(lists);
    for (const auto& [format, file] : args.exports) {
        try {
            report::writeExport(format,
                                file == kStandardOutput ? report::ExportTarget::standardOutput()
                                                        : report::ExportTarget(file),
                                tables);
        } catch (const std::exception& e) {
            complain(e.what());
            status = kFailed;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    bool options = true;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (const report::ExportFormat* format = options ? exportOption(arg) : nullptr) {
            if (k + 1 >= argc || std::string_view(argv[k + 1]).empty()) {
                return usageError("после " + arg + " нужно имя файла");
            }
            args.exports[*format] = argv[++k];
        } else if (options && arg == "--server") {
            args.server = true;
            // The connection string is optional: without it [Team] names the server.
            if (k + 1 < argc && argv[k + 1][0] != '-') args.connection = argv[++k];
        } else if (options && arg == "--survey") {
            if (k + 1 >= argc || std::string_view(argv[k + 1]).empty()) {
                return usageError("после --survey нужно название опроса");
            }
            args.survey = argv[++k];
        } else if (options && arg == "--json") {
            args.json = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            print(usage());
            return kOk;
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return usageError("неизвестный параметр " + arg);
        } else {
            args.lists.push_back(arg);
        }
    }
    if (args.server || !args.survey.empty()) {
        if (!args.lists.empty() || !args.exports.empty()) {
            return usageError("--server не сочетается со списками и экспортом");
        }
        return teamReport(args);
    }
    if (args.lists.empty()) return usageError("не указан ни один список или папка");
    const auto toStandardOutput =
        std::count_if(args.exports.begin(), args.exports.end(),
                      [](const auto& item) { return item.second == kStandardOutput; });
    if (toStandardOutput > 1) {
        return usageError("в стандартный вывод («-») можно записать только один файл");
    }
    if (toStandardOutput == 1 && args.json) {
        return usageError("--json не сочетается с записью файла в стандартный вывод («-»)");
    }
    return listsReport(args);
}
