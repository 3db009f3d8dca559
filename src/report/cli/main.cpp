// quorlen-report: the outcome of phone lists on the command line.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"
#include "files/TelDirectory.h"
#include "io/Paths.h"
#include "report/Export.h"
#include "report/Outcomes.h"
#include "report/SummaryText.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/TeamServer.h"

namespace {

// The last lines of kUsage spell these three values out for the user, so the numbers and that text
// must change together.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "Использование: quorlen-report [--csv ФАЙЛ] [--xlsx ФАЙЛ] [--json] СПИСОК_ИЛИ_ПАПКА...\n"
    "       quorlen-report --server [СТРОКА_ПОДКЛЮЧЕНИЯ] [--survey ОПРОС] [--json]\n"
    "Подводит итоги обзвона по спискам телефонов (*.tel): сколько номеров с каждым кодом\n"
    "результата и показатели AAPOR RR1, RR3, COOP1, REF1, CON1. Папка означает все списки\n"
    "*.tel в ней.\n"
    "  --csv ФАЙЛ   записать все номера в CSV для Excel (UTF-8, разделитель «;»)\n"
    "  --xlsx ФАЙЛ  записать книгу Excel: лист итогов и лист на каждый список\n"
    "  --json       вывести итоги в виде JSON вместо таблицы\n"
    "  --server     итоги опроса по всей команде с сервера; без строки подключения и\n"
    "               --survey берутся Server и Survey из раздела [Team] файла Quorlen.ini\n"
    "  --survey     опрос на сервере\n"
    "  --help       показать эту справку\n"
    "Код выхода: 0 — всё прочитано, 1 — какой-то файл не прочитан или не записан,\n"
    "2 — неверная командная строка.\n";

// The command line as main parsed it. An empty string means the option was not given: write skips
// an export with an empty name, and teamReport falls back to the ini file for an empty connection
// or survey.
struct Arguments {
    std::string csv;
    std::string xlsx;
    bool json = false;
    std::vector<std::string> lists;
    bool server = false;
    std::string connection;
    std::string survey;
};

// Prints the problem and then the whole usage text to stderr, and returns the exit code so that a
// caller can leave with a single return statement. The length is passed with %.*s because a
// string_view carries no promise of a terminating zero.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "quorlen-report: %s\n%.*s", problem.c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
    return kUsageError;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined gives false, and main then passes it on as if it were a list file.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void complain(const std::string& message) {
    std::fprintf(stderr, "quorlen-report: %s\n", message.c_str());
}

/// The survey's results over the whole team, printed as a folder's total.
int teamReport(const Arguments& args) {
    settings::TeamKeys keys;
    // The ini file is read only when the command line leaves the server or the survey open. A
    // failure to read it is reported but does not end the run: the checks for empty keys below
    // decide whether enough is known.
    if (args.connection.empty() || args.survey.empty()) {
        try {
            settings::ProfileFile file("Quorlen.ini");
            keys = settings::ProgramSettings(file).team();
        } catch (const std::exception& e) {
            complain(e.what());
        }
    }
    // The command line wins over the ini file key by key, so --survey alone still takes its server
    // from [Team].
    if (!args.connection.empty()) keys.server = args.connection;
    if (!args.survey.empty()) keys.survey = args.survey;
    if (keys.server.empty())
        return usageError("не указан сервер: ни --server СТРОКА, ни [Team] Server");
    if (keys.survey.empty()) return usageError("не указан опрос: ни --survey, ни [Team] Survey");
    try {
        team::TeamServer server(keys.server);
        const team::TeamSummary team = server.summary(keys.survey);
        std::vector<std::pair<report::Code, std::int64_t>> counts;
        for (const team::CodeTotal& line : team.codes) counts.emplace_back(line.code, line.count);
        report::FolderSummary summary;
        // The server is asked with the survey's name exactly as given; only the title for output
        // goes through validUtf8, since command line bytes may be in any encoding.
        summary.total = report::summaryOfCounts(base::validUtf8(keys.survey), counts);
        const std::string text =
            args.json ? report::summaryJson(summary) : report::summaryTable(summary);
        std::fwrite(text.data(), 1, text.size(), stdout);
        // With --json the line of lists and interviewers is left out, so that stdout holds nothing
        // but the JSON.
        if (!args.json)
            std::printf("Списков: %lld, интервьюеров: %lld\n", static_cast<long long>(team.lists),
                        static_cast<long long>(team.interviewers));
        return kOk;
    } catch (const std::exception& e) {
        complain(e.what());
        return kFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    bool options = true;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options && (arg == "--csv" || arg == "--xlsx")) {
            // The argument after the option is taken as the file name whatever it looks like:
            // "--csv --json" names a file "--json" and does not switch JSON on.
            if (k + 1 >= argc) return usageError("после " + arg + " нужно имя файла");
            (arg == "--csv" ? args.csv : args.xlsx) = argv[++k];
            if ((arg == "--csv" ? args.csv : args.xlsx).empty()) {
                return usageError("после " + arg + " нужно имя файла");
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
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return kOk;
        } else if (options && arg == "--") {
            // Everything after "--" is a path, which lets a list whose name starts with "-" be
            // given. A lone "-" is a path even without it, because the check for unknown options
            // wants more than one character.
            options = false;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return usageError("неизвестный параметр " + arg);
        } else {
            args.lists.push_back(arg);
        }
    }
    // --survey is enough to choose the server report, even without --server.
    if (args.server || !args.survey.empty()) {
        if (!args.lists.empty() || !args.csv.empty() || !args.xlsx.empty()) {
            return usageError("--server не сочетается со списками и экспортом");
        }
        return teamReport(args);
    }
    if (args.lists.empty()) return usageError("не указан ни один список или папка");

    // The command line's bytes are the paths, whatever their encoding.
    std::vector<std::string> paths;
    for (const std::string& list : args.lists) {
        if (!isFolder(list)) {
            paths.push_back(list);
            continue;
        }
        std::vector<std::string> names = files::telFilesIn(list);
        // Sorting by bytes keeps the order of the lists independent of the order telFilesIn
        // returns. An empty folder only brings a message; the exit code stays 0.
        std::sort(names.begin(), names.end());
        if (names.empty()) complain("в папке «" + io::displayPath(list) + "» нет списков *.tel");
        for (const std::string& name : names) paths.push_back(io::pathInFolder(list, name));
    }

    // The tables are kept only when something is exported from them.
    const bool exporting = !args.csv.empty() || !args.xlsx.empty();
    std::deque<phonelist::PhoneTable> tables;
    std::vector<report::NamedTable> exported;
    report::ReadOptions read;
    if (exporting) {
        // The table is copied, because the callback gets only a reference to it.
        read.listRead = [&tables](const std::string&, const phonelist::PhoneTable& table) {
            tables.push_back(table);
        };
    }
    const report::FolderSummary summary = report::summarizeFiles(paths, read);
    // Names and tables are paired by index, which holds only while listRead runs once for each
    // entry of summary.lists, in the same order. exported points into tables, so tables must stay
    // unchanged until both exports are done.
    for (std::size_t k = 0; k < tables.size(); ++k) {
        exported.push_back({summary.lists[k].name, &tables[k]});
    }

    int status = kOk;
    for (const report::ReadFailure& failure : summary.failures) {
        complain(failure.message);
        status = kFailed;
    }
    const std::string text =
        args.json ? report::summaryJson(summary) : report::summaryTable(summary);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed so that the summary comes out before any message an export sends to stderr.
    std::fflush(stdout);

    // Each export catches its own failure, so a CSV that cannot be written does not stop the
    // workbook; the exit code still becomes 1.
    auto write = [&](const std::string& file, auto exporter) {
        if (file.empty()) return;
        try {
            exporter(file, exported);
        } catch (const std::exception& e) {
            complain(e.what());
            status = kFailed;
        }
    };
    write(args.csv, [](const std::string& path, const std::vector<report::NamedTable>& lists) {
        report::exportCsv(path, lists);
    });
    // A lambda is needed because exportXlsx is overloaded and has a default argument, so its bare
    // name could not be passed for an auto parameter.
    write(args.xlsx, [](const std::string& path, const std::vector<report::NamedTable>& lists) {
        report::exportXlsx(path, lists);
    });
    return status;
}
