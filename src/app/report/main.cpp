// quorlen-report: the outcome of phone lists on the command line.

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"
#include "files/TelFile.h"
#include "io/Paths.h"
#include "report/CodeBook.h"
#include "report/CsvExport.h"
#include "report/Export.h"
#include "report/Rates.h"
#include "report/Recall.h"
#include "report/SampleFigures.h"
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

/// The option that writes the survey's cases, a line each, as CSV.
constexpr std::string_view kCasesOption = "--cases";

/// An option (with what it takes) and its help, in the help's two columns.
std::string optionLine(const std::string& option, std::string_view help) {
    constexpr std::size_t kColumn = 13;
    // Characters, not bytes: every byte but the continuation bytes of UTF-8 begins one.
    const auto shown =
        static_cast<std::size_t>(std::count_if(option.begin(), option.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    std::string line = "  " + option;
    // An option too long for its column has its help on the next line, in the column.
    if (shown + 2 <= kColumn) {
        line.append(kColumn - shown, ' ');
    } else {
        line += '\n';
        line.append(kColumn + 2, ' ');
    }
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
    exports += " [" + std::string(kCasesOption) + " ФАЙЛ]";
    exportLines += optionLine(std::string(kCasesOption) + " ФАЙЛ",
                              "записать в CSV по строке на номер опроса: итоговый код, попытки,") +
                   "               первая и последняя попытка, списки, последнее примечание\n";
    exportLines += "               ФАЙЛ «-» — стандартный вывод: итоги тогда не выводятся\n";
    std::string rates;
    for (const report::Rate& rate : report::kRates) {
        if (!rates.empty()) rates += ", ";
        rates += rate.name;
    }
    return "Использование: quorlen-report" + exports +
           " [--json] [--by-interviewer] СПИСОК_ИЛИ_ПАПКА...\n"
           "       quorlen-report --server [СТРОКА_ПОДКЛЮЧЕНИЯ] [--survey ОПРОС] [--json]\n"
           "Подводит итоги обзвона по спискам телефонов (*.tel): сколько номеров с каждым кодом\n"
           "результата и показатели AAPOR " +
           rates +
           ". Папка означает все списки\n"
           "*.tel в ней. Итоги каждого списка считают места в нём; итоги опроса — номера:\n"
           "номер из нескольких списков считается один раз, с итоговым результатом всех его\n"
           "попыток.\n" +
           exportLines + optionLine("--json", "вывести итоги в виде JSON вместо таблицы") +
           optionLine("--by-interviewer",
                      "добавить итоги интервьюеров по дням: попытки, опрошенные, отказы,") +
           "               контакты, часы работы и опрошенные в час\n" +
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
    /// The file the cases are to be written to, if any; kStandardOutput for the standard
    /// output.
    std::optional<std::string> cases;

    /// Every file to be written, with the option that names it.
    std::vector<std::pair<std::string_view, std::string>> outputs() const {
        std::vector<std::pair<std::string_view, std::string>> all;
        for (const auto& [format, file] : exports) {
            all.emplace_back(report::formatInfo(format).option, file);
        }
        if (cases) all.emplace_back(kCasesOption, *cases);
        return all;
    }
    bool json = false;
    bool interviewers = false;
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

/// Makes the codes and e of Quorlen.ini those of the figures; a line it cannot use is said
/// and left out, and an unreadable file leaves the program's six codes.
void installCodeBook() {
    try {
        settings::ProfileFile file("Quorlen.ini");
        const settings::ProgramSettings::Reading reading = settings::ProgramSettings(file).read();
        std::vector<std::string> problems;
        report::CodeBook::install(std::make_shared<const report::CodeBook>(
            report::CodeBook::fromSettings(reading.codeLines(), reading.enteredE(), problems)));
        for (const std::string& problem : problems) complain(problem);
    } catch (const std::exception& e) {
        complain(e.what());
    }
}

/// The re-call rules of [Recall] in Quorlen.ini, as the program reads them; what cannot be
/// understood is told and left at its default.
report::RecallRules recallRules() {
    settings::RecallKeys keys;
    try {
        settings::ProfileFile file("Quorlen.ini");
        keys = settings::ProgramSettings(file).recall();
    } catch (const std::exception& e) {
        complain(e.what());
    }
    report::RecallText text;
    text.delays = keys.delays;
    text.maxAttempts = keys.maxAttempts;
    text.occasions = keys.occasions;
    text.hours = keys.hours;
    text.reservationMinutes = keys.reservationMinutes;
    std::vector<std::string> problems;
    report::RecallRules rules = report::RecallRules::of(text, &problems);
    for (const std::string& problem : problems) complain(problem);
    return rules;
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
        if (const std::string scope = report::teamSampleScope(team); !args.json && !scope.empty())
            print(scope + ".\n");
        return kOk;
    } catch (const std::exception& e) {
        complain(e.what());
        return kFailed;
    }
}

/// Why an export must not be written to file, if it must not: the file is one of the lists
/// read, or another tel list. Nothing is read or written then.
std::string refusedExport(const report::SurveySource& source, const std::string& file) {
    if (report::isFileOfSurvey(source, file)) {
        return "«" + io::displayPath(file) +
               "» — один из читаемых списков; выгрузка в него не записана, файл не тронут";
    }
    if (files::isTelFile(file)) {
        return "«" + io::displayPath(file) +
               "» — список телефонов; выгрузка в него не записана, файл не тронут";
    }
    return {};
}

/// Where an export option's file is.
report::ExportTarget targetOf(const std::string& file) {
    return file == kStandardOutput ? report::ExportTarget::standardOutput()
                                   : report::ExportTarget(file);
}

/// The lists and folders named on the command line: their summary, and the exports asked for.
int listsReport(const Arguments& args) {
    const report::SurveySource source(args.lists);
    const auto outputs = args.outputs();
    for (const auto& [option, file] : outputs) {
        if (file == kStandardOutput) continue;
        if (const std::string problem = refusedExport(source, file); !problem.empty()) {
            complain(problem);
            return kFailed;
        }
    }
    const report::FolderSummary summary = report::summarizeSurvey(source);
    for (const std::string& folder : summary.emptyFolders) {
        complain("в папке «" + io::displayPath(folder) + "» нет списков *.tel");
    }
    for (const report::SupersededList& copy : summary.superseded) {
        complain("«" + io::displayPath(copy.path) + "» не учтён: это более ранняя копия списка, " +
                 "учтённого как «" + copy.keptName + "»");
    }
    int status = kOk;
    for (const report::ReadFailure& failure : summary.failures) {
        complain(failure.message);
        status = kFailed;
    }
    // An export down the standard output has it to itself.
    const bool exportToStandardOutput =
        std::any_of(outputs.begin(), outputs.end(),
                    [](const auto& item) { return item.second == kStandardOutput; });
    // With a sample plan whose replicates are out, the survey's rates are over them alone.
    std::string planError;
    const std::optional<report::SampleFigures> sample =
        report::surveySampleFigures(*summary.survey, args.lists, "Опрос", planError);
    if (!planError.empty()) {
        complain(planError + "; итоги подсчитаны без выборки");
        status = kFailed;
    }
    if (!exportToStandardOutput) {
        const report::CaseFigures cases =
            sample ? sample->released : summary.survey->figures("Опрос");
        const report::RecallRules rules = recallRules();
        const report::RecallFigures recall = report::recallFigures(*summary.survey, rules);
        const report::SummaryParts parts{&cases, args.interviewers, &recall, &rules,
                                         sample ? &*sample : nullptr};
        print(args.json ? report::summaryJson(summary, parts)
                        : report::summaryTable(summary, parts));
    }
    std::fflush(stdout);

    for (const auto& [format, file] : args.exports) {
        try {
            report::writeExport(format, targetOf(file), *summary.survey,
                                sample ? &*sample : nullptr);
        } catch (const std::exception& e) {
            complain(e.what());
            status = kFailed;
        }
    }
    if (args.cases) {
        try {
            if (sample)
                report::exportCasesCsv(targetOf(*args.cases), *summary.survey, *sample);
            else
                report::exportCasesCsv(targetOf(*args.cases), *summary.survey);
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
        const report::ExportFormat* format = options ? exportOption(arg) : nullptr;
        if (format != nullptr || (options && arg == kCasesOption)) {
            if (k + 1 >= argc || std::string_view(argv[k + 1]).empty()) {
                return usageError("после " + arg + " нужно имя файла");
            }
            const bool repeated =
                format != nullptr ? args.exports.count(*format) != 0 : args.cases.has_value();
            if (repeated) return usageError(arg + " указан дважды");
            const std::string file = argv[++k];
            for (const auto& [other, named] : args.outputs()) {
                // Two outputs down the standard output are refused below, in so many words.
                if (named == file && file != kStandardOutput) {
                    return usageError("«" + io::displayPath(file) + "» назван и для " +
                                      std::string(other) + ", и для " + arg);
                }
            }
            if (format != nullptr) {
                args.exports[*format] = file;
            } else {
                args.cases = file;
            }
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
        } else if (options && arg == "--by-interviewer") {
            args.interviewers = true;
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
    installCodeBook();
    if (args.server || !args.survey.empty()) {
        if (!args.lists.empty() || !args.outputs().empty()) {
            return usageError("--server не сочетается со списками и экспортом");
        }
        if (args.interviewers) return usageError("--by-interviewer не сочетается с --server");
        return teamReport(args);
    }
    if (args.lists.empty()) return usageError("не указан ни один список или папка");
    const auto outputs = args.outputs();
    const auto toStandardOutput =
        std::count_if(outputs.begin(), outputs.end(),
                      [](const auto& item) { return item.second == kStandardOutput; });
    if (toStandardOutput > 1) {
        return usageError("в стандартный вывод («-») можно записать только один файл");
    }
    if (toStandardOutput == 1 && args.json) {
        return usageError("--json не сочетается с записью файла в стандартный вывод («-»)");
    }
    return listsReport(args);
}
