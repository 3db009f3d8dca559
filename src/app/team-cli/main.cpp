// quorlen-team: sets up the team's server and keeps its logins and surveys.

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/ReadFile.h"
#include "report/CodeBook.h"
#include "report/Recall.h"
#include "sample/ExchangeList.h"
#include "sample/SamplePlan.h"
#include "settings/ProfileDocument.h"
#include "settings/ProfileFile.h"
#include "settings/ProgramSettings.h"
#include "team/Connection.h"
#include "team/Error.h"
#include "team/Schema.h"
#include "team/Setup.h"
#include "team/TeamServer.h"

namespace {

// The shell sees these three numbers, and the help text promises them. A command that ran but
// could not finish, was refused or, for check, found something wrong gives 1; words that make no
// valid command give 2, as does having no server from either the command line or Quorlen.ini.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// The words named here are matched by hand in main and in each command's function, so a new
// command or option needs a change in both places.
constexpr std::string_view kUsage =
    "Использование: quorlen-team [--server СТРОКА_ПОДКЛЮЧЕНИЯ] КОМАНДА\n"
    "Готовит сервер PostgreSQL для работы команды и ведёт её входы и опросы.\n"
    "  setup                        создать или обновить базу: роли, таблицы, функции, права\n"
    "                               (от имени суперпользователя сервера); показывает, что\n"
    "                               добавить в pg_hba.conf и postgresql.conf\n"
    "  add-interviewer ЛОГИН [--password]  дать входу права интервьюера (создать, если нет);\n"
    "                               с --password спросить и задать его пароль\n"
    "  add-supervisor ЛОГИН [--password]   то же для руководителя\n"
    "  survey add ОПРОС             добавить опрос (или открыть закрытый)\n"
    "  survey list                  показать опросы\n"
    "  survey close ОПРОС           закрыть опрос: новых номеров в нём не выдают\n"
    "  sample create ОПРОС --exchanges ФАЙЛ --size N --replicates R [--seed S] [--replace]\n"
    "                               составить выборку опроса: станции из файла (по одной в\n"
    "                               строке, с долей в процентах или без), N номеров в R частях;\n"
    "                               выборку, из которой уже выпущены части, заменяет только\n"
    "                               с --replace\n"
    "  sample release ОПРОС         выпустить следующую часть выборки целиком\n"
    "  sample show ОПРОС            показать выборку: части выпущенные, номера розданные\n"
    "                               и оставшиеся\n"
    "  survey rules ОПРОС           показать правила опроса: разделы [Recall] и [Codes]\n"
    "  survey rules ОПРОС --from ФАЙЛ  задать правила опроса разделами [Recall] и/или\n"
    "                               [Codes] файла в виде Quorlen.ini; в командной работе они\n"
    "                               действуют вместо разделов Quorlen.ini интервьюеров\n"
    "  survey rules ОПРОС --clear   убрать правила опроса: снова действуют свои у каждого\n"
    "  donotcall list               показать общий список «Не звонить»: номер, кто и когда\n"
    "                               его внёс\n"
    "  donotcall add НОМЕР...       внести номера (44-12-34) в общий список «Не звонить»\n"
    "  donotcall remove НОМЕР...    убрать номера из общего списка; машины уберут их из\n"
    "                               своих списков, куда их внёс общий, при следующей связи\n"
    "  check                        сказать, что не так с настройкой сервера\n"
    "  --server СТРОКА              строка подключения libpq без пароля; без неё берётся\n"
    "                               Server из раздела [Team] файла Quorlen.ini\n"
    "  --help                       показать эту справку\n"
    "Пароль входа берётся из ~/.pgpass (или файла PGPASSFILE), никогда из строки.\n"
    "Код выхода: 0 — сделано (check: всё в порядке), 1 — не удалось (check: есть что\n"
    "исправить), 2 — неверная командная строка.\n";

// The command line after main has split it. The options that main knows itself have their own
// fields; everything else stays in words in the order typed, so words[0] is the command, words[1]
// its action or login, and words[2] usually the survey.
struct Arguments {
    // Empty means that --server was not given, and serverOf then turns to Quorlen.ini.
    std::string server;
    std::vector<std::string> words;
    // Main refuses this flag for commands other than the two that add a login, so the others need
    // not look at it.
    bool password = false;
};

// Returns the exit code as well as printing, so a caller can refuse and leave in one return
// statement. createOptions, which returns something else, hands the code on through its status
// argument.
int usageError(const std::string& problem) {
    // The help is a string_view, so it is printed by length (%.*s), and printf takes that length
    // as an int.
    std::fprintf(stderr, "quorlen-team: %s\n%.*s", problem.c_str(), static_cast<int>(kUsage.size()),
                 kUsage.data());
    return kUsageError;
}

// Goes to the error stream, so listings such as donotcall list can be piped on without messages
// mixed in.
void complain(const std::string& message) {
    std::fprintf(stderr, "quorlen-team: %s\n", message.c_str());
}

/// The password typed twice on the terminal without echo, or the first line of the input
/// when it is not a terminal.
std::optional<std::string> readPassword(const std::string& login) {
    std::string first;
    // Input from a pipe or a file is asked for once, with no prompt and no second reading, so a
    // script needs to supply a single line. An empty line or no line at all counts as no password.
    if (!::isatty(STDIN_FILENO)) {
        if (!std::getline(std::cin, first) || first.empty()) return std::nullopt;
        return first;
    }
    // The terminal's settings outlive the program, so they are kept here and put back after both
    // prompts, before the two entries are compared.
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    // Only the echo is turned off; line editing still works while typing. TCSAFLUSH then also
    // drops whatever was typed before the prompt appeared, so stray keys do not become part of the
    // password.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string second;
    std::fprintf(stderr, "Пароль для %s: ", login.c_str());
    std::getline(std::cin, first);
    std::fprintf(stderr, "\nЕщё раз: ");
    std::getline(std::cin, second);
    // The Enter that ends the entry is not shown while echo is off, so the line break is printed
    // here.
    std::fprintf(stderr, "\n");
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Both cases give the same empty result, and addLogin tells them in one message. End of input
    // at the first prompt leaves first empty and so ends here too.
    if (first.empty() || first != second) return std::nullopt;
    return first;
}

// The command line wins over [Team] in Quorlen.ini, and the file is not even opened when --server
// was given. A file that cannot be read is told and yields an empty string, which main then
// reports as a missing server.
std::string serverOf(const Arguments& args) {
    if (!args.server.empty()) return args.server;
    try {
        settings::ProfileFile file("Quorlen.ini");
        return settings::ProgramSettings(file).team().server;
    } catch (const std::exception& e) {
        complain(e.what());
        return {};
    }
}

// Creates or updates the database through setUpDatabase and words the result from the versions
// before and after. Every outcome ends with the advice for the server's own configuration files,
// since that part is left to the administrator.
int setup(const std::string& server) {
    const team::SetupReport report = team::setUpDatabase(server);
    if (report.databaseCreated) std::printf("База «%s» создана.\n", report.database.c_str());
    // Equal versions are tested first, so the zero test below is reached only when something
    // changed. Going from 0 to 4 would say that the tables were created, from 3 to 4 that they
    // were updated, and from 4 to 4 that they were in place.
    if (report.versionBefore == report.versionAfter) {
        std::printf("Таблицы версии %d были на месте; права и функции приведены в порядок.\n",
                    report.versionAfter);
    } else if (report.versionBefore == 0) {
        std::printf("Таблицы версии %d созданы.\n", report.versionAfter);
    } else {
        std::printf("Таблицы обновлены с версии %d до %d; всё, что в них было, сохранено.\n",
                    report.versionBefore, report.versionAfter);
    }
    std::printf(
        "Дальше: quorlen-team add-supervisor ЛОГИН, quorlen-team add-interviewer ЛОГИН, "
        "quorlen-team survey add ОПРОС.\n\n%s",
        team::serverConfigurationAdvice(report.database).c_str());
    return kOk;
}

// Serves both add-interviewer and add-supervisor; only the group differs. The password is read
// before the server is contacted, so a mistyped one ends the command with nothing changed, and the
// schema is checked before the login is touched.
int addLogin(const std::string& server, const Arguments& args, team::Group group) {
    if (args.words.size() != 2) return usageError("нужно одно имя входа");
    const std::string& login = args.words[1];
    // Stays empty without --password, and in that case the closing message says that the password
    // was not changed and how to set it.
    std::optional<std::string> password;
    if (args.password) {
        password = readPassword(login);
        if (!password) {
            complain("пароль не задан: пустой, или два ввода не совпали");
            return kFailed;
        }
    }
    team::Connection administrator(server, team::administratorTimeouts());
    team::checkSchema(administrator);
    const bool created = team::addLogin(administrator, login, group, password);
    const char* what = group == team::Group::Interviewer ? "интервьюера" : "руководителя";
    // Both formats take the login and then the role, so one argument list serves either of them.
    // Keep that order if the wording changes.
    std::printf(created ? "Вход «%s» создан с правами %s.\n" : "Вход «%s» получил права %s.\n",
                login.c_str(), what);
    if (!password) {
        std::printf("Пароль не менялся; задать его: quorlen-team add-%s %s --password.\n",
                    group == team::Group::Interviewer ? "interviewer" : "supervisor",
                    login.c_str());
    }
    return kOk;
}

/// A section's lines as Quorlen.ini writes them, each key once (the first counts, as the
/// program reads it); empty when the file has no such section or it holds no key.
std::string sectionLines(const settings::ProfileDocument& file, std::string_view section) {
    // Only the keys found in the section are written, so comments and other sections of the file
    // never get into the stored rules.
    std::string lines;
    std::set<std::string> seen;
    for (const std::string& key : file.sectionKeys(section)) {
        // Keys are compared in lower case but written as first spelled. With Hours and later hours
        // in one section, the second fails to insert into seen and is skipped, so a single line
        // under Hours comes out.
        std::string folded = key;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which the bytes of a Cyrillic key can be where char is signed.
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!seen.insert(folded).second) continue;
        lines += key + "=" + file.readString(section, key, "") + "\n";
    }
    return lines;
}

// The number of words picks the form: three show the rules, four with --clear remove them, five
// with --from set them. The words survey and rules count too, and the caller has made sure that
// the third, the survey's name, is there.
int surveyRules(team::Connection& supervisor, const Arguments& args) {
    const std::string& name = args.words[2];
    if (args.words.size() == 3) {
        const std::optional<team::SurveyRulesInfo> info = team::surveyRulesOf(supervisor, name);
        if (!info) {
            std::printf(
                "У опроса «%s» нет своих правил: у каждого действуют разделы его Quorlen.ini.\n",
                name.c_str());
            return kOk;
        }
        // The heading starts with a semicolon, the comment mark of ini files, and the sections
        // follow under their own names, so what is printed has the shape of a rules file. A
        // section that the survey does not set is left out.
        std::printf("; правила опроса «%s», задал %s %s\n", name.c_str(), info->setBy.c_str(),
                    info->setAt.c_str());
        if (info->rules.recall) std::printf("[Recall]\n%s", info->rules.recall->c_str());
        if (info->rules.codes) std::printf("[Codes]\n%s", info->rules.codes->c_str());
        return kOk;
    }
    if (args.words.size() == 4 && args.words[3] == "--clear") {
        // Clearing passes two strings that are present but empty, whereas --from passes nullopt
        // for a section its file lacks. The two must not be confused when this call is changed.
        team::setSurveyRules(supervisor, name, std::string(), std::string());
        std::printf("Правила опроса «%s» убраны.\n", name.c_str());
        return kOk;
    }
    // Also catches four words ending in something other than --clear, and anything after the
    // file's name.
    if (args.words.size() != 5 || args.words[3] != "--from") {
        return usageError("нужно survey rules ОПРОС [--from ФАЙЛ | --clear]");
    }
    const std::string& path = args.words[4];
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    constexpr std::size_t kMostBytes = 1 << 20;
    if (in) {
        // One byte more than the limit is asked for, so that an oversized file shows itself
        // without being read whole. A file of exactly 1048576 bytes passes; a longer one yields
        // 1048577 and is refused below.
        bytes.resize(kMostBytes + 1);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Cuts the buffer to what was really read; otherwise the rest would be zero bytes handed
        // to the parser.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    // A file shorter than the buffer also puts the stream in a failed state, but with the
    // end-of-file flag set. A file that could not be opened, or an error in reading, fails without
    // that flag, and this is what tells them apart.
    if (!in && !in.eof()) {
        complain("файл «" + path + "» не читается");
        return kFailed;
    }
    if (bytes.size() > kMostBytes) {
        complain("файл «" + path + "» больше мегабайта: это не файл правил");
        return kFailed;
    }
    const settings::ProfileDocument file(std::move(bytes));
    const std::string recall = sectionLines(file, "Recall");
    const std::string codes = sectionLines(file, "Codes");
    // One of the two sections is enough. A section whose heading stands without keys counts as
    // absent, because sectionLines returns nothing for it.
    if (recall.empty() && codes.empty()) {
        complain("в файле «" + path + "» нет ни раздела [Recall], ни раздела [Codes]");
        return kFailed;
    }
    // Read as the program will read them, so that nothing wrong reaches the interviewers.
    std::vector<std::string> problems;
    const settings::ProgramSettings::Reading reading(file);
    const settings::RecallKeys keys = reading.recall();
    report::RecallText text;
    text.delays = keys.delays;
    text.maxAttempts = keys.maxAttempts;
    text.occasions = keys.occasions;
    text.hours = keys.hours;
    text.reservationMinutes = keys.reservationMinutes;
    // The rules built here and the code book below are thrown away; the calls are made for the
    // problems they add to the list. What gets stored is the text of the sections, not the parsed
    // form.
    report::RecallRules::of(text, &problems);
    report::CodeBook::fromSettings(reading.codeLines(), "", problems);
    // Both sections have been read by now, so the user sees all the complaints in one run. A
    // single problem keeps the whole file out: a good [Recall] is not stored beside a bad [Codes].
    if (!problems.empty()) {
        for (const std::string& problem : problems) complain(problem);
        complain("правила не заданы: исправьте файл «" + path + "»");
        return kFailed;
    }
    team::setSurveyRules(supervisor, name,
                         recall.empty() ? std::nullopt : std::optional<std::string>(recall),
                         codes.empty() ? std::nullopt : std::optional<std::string>(codes));
    std::printf("Правила опроса «%s» заданы:%s%s.\n", name.c_str(),
                recall.empty() ? "" : " [Recall]", codes.empty() ? "" : " [Codes]");
    return kOk;
}

// Handles the actions on surveys. The rules action leaves early because it takes a varying number
// of words, while list must have none after it and add and close need exactly one name.
int survey(const std::string& server, const Arguments& args) {
    if (args.words.size() < 2) return usageError("нужно survey add|list|close|rules");
    const std::string& action = args.words[1];
    team::Connection supervisor(server, team::administratorTimeouts());
    if (action == "rules") {
        if (args.words.size() < 3) return usageError("нужно название опроса");
        return surveyRules(supervisor, args);
    }
    if (action == "list") {
        if (args.words.size() != 2) return usageError("survey list не принимает имени");
        const std::vector<team::SurveyInfo> surveys = team::listSurveys(supervisor);
        if (surveys.empty()) std::printf("Опросов нет.\n");
        for (const team::SurveyInfo& s : surveys) {
            // Fields are separated by tabs for cutting in scripts. The strings joined inside the
            // call live until printf returns, so taking c_str() of them here is valid; moved into
            // a separate pointer first, they would be gone.
            std::printf(
                "%s\t%s\tсписков: %lld, номеров: %lld, результатов: %lld\n", s.name.c_str(),
                s.closedAt ? ("закрыт " + *s.closedAt).c_str() : ("открыт с " + s.addedAt).c_str(),
                static_cast<long long>(s.lists), static_cast<long long>(s.numbers),
                static_cast<long long>(s.results));
        }
        return kOk;
    }
    if (action != "add" && action != "close") {
        return usageError("неизвестное действие с опросом: " + action);
    }
    if (args.words.size() != 3) return usageError("нужно одно название опроса");
    const std::string& name = args.words[2];
    // Adding and closing answer with the same enumeration, so one switch words them all. Finding
    // the survey already open or already closed is not a failure: the exit code is 0, and a script
    // may repeat the command.
    switch (action == "add" ? team::addSurvey(supervisor, name)
                            : team::closeSurvey(supervisor, name)) {
        case team::SurveyChange::Added:
            std::printf("Опрос «%s» добавлен.\n", name.c_str());
            break;
        case team::SurveyChange::Reopened:
            std::printf("Опрос «%s» снова открыт.\n", name.c_str());
            break;
        case team::SurveyChange::Existed:
            std::printf("Опрос «%s» уже есть и открыт.\n", name.c_str());
            break;
        case team::SurveyChange::Closed:
            std::printf(
                "Опрос «%s» закрыт: новых номеров в нём не выдают, результаты "
                "принимаются.\n",
                name.c_str());
            break;
        case team::SurveyChange::WasClosed:
            std::printf("Опрос «%s» уже был закрыт.\n", name.c_str());
            break;
    }
    return kOk;
}

// A whole number from min to max written in decimal digits alone.
template <typename T>
std::optional<T> wholeNumber(const std::string& text, T min, T max) {
    T value{};
    // from_chars ignores the locale and does not skip spaces, and it reports a number too big for
    // T as an error instead of wrapping it. So 70000 read as a 16-bit number is refused and does
    // not become 4464.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be that of the text, or 12a would pass as 12. Leading zeros are accepted, so
    // 007 is 7.
    if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() ||
        end != text.data() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// The plan's options after "sample create SURVEY"; nothing, with the usage error shown, when
// they are wrong.
struct CreateOptions {
    std::string exchanges;
    std::uint32_t size = 0;
    std::uint16_t replicates = 0;
    std::optional<std::uint64_t> seed;
    bool replace = false;
};

// Status is written only when the result is empty, and it then holds the exit code to return. An
// option given twice keeps its last value.
std::optional<CreateOptions> createOptions(const Arguments& args, int& status) {
    CreateOptions options;
    // These record that the option was seen. The seed needs no such flag, because it is an
    // optional and 0 is a valid seed.
    bool sizeGiven = false, replicatesGiven = false;
    // The first three words are sample, create and the survey's name, which the caller has checked
    // to be present.
    for (std::size_t k = 3; k < args.words.size(); ++k) {
        const std::string& word = args.words[k];
        if (word == "--replace") {
            options.replace = true;
            continue;
        }
        // The name is checked before its value is looked for, so a misspelled last option is
        // reported as unknown and not as lacking a value.
        if (word != "--exchanges" && word != "--size" && word != "--replicates" &&
            word != "--seed") {
            status = usageError("неизвестный параметр sample create: " + word);
            return std::nullopt;
        }
        if (k + 1 >= args.words.size()) {
            status = usageError("после " + word + " нужно значение");
            return std::nullopt;
        }
        // The next word is taken as the value whatever it looks like. In "--exchanges --size 500"
        // the file's name becomes --size, and 500 is then reported as an unknown parameter.
        const std::string& value = args.words[++k];
        if (word == "--exchanges") {
            options.exchanges = value;
        } else if (word == "--size") {
            const auto size = wholeNumber<std::uint32_t>(value, 1, sample::kMaxSampleSize);
            if (!size) {
                status = usageError("--size: нужно число номеров от 1 до " +
                                    std::to_string(sample::kMaxSampleSize));
                return std::nullopt;
            }
            options.size = *size;
            sizeGiven = true;
        } else if (word == "--replicates") {
            const auto replicates = wholeNumber<std::uint16_t>(value, 1, sample::kMaxReplicates);
            if (!replicates) {
                status = usageError("--replicates: нужно число частей от 1 до " +
                                    std::to_string(sample::kMaxReplicates));
                return std::nullopt;
            }
            options.replicates = *replicates;
            replicatesGiven = true;
        } else {
            // Only --seed can reach this branch, since the other names were handled or refused
            // above. The upper limit is the largest 64-bit number, the one written out in the
            // message.
            options.seed = wholeNumber<std::uint64_t>(value, 0, UINT64_MAX);
            if (!options.seed) {
                status = usageError("--seed: нужно целое число от 0 до 18446744073709551615");
                return std::nullopt;
            }
        }
    }
    if (options.exchanges.empty() || !sizeGiven || !replicatesGiven) {
        status = usageError("sample create: нужны --exchanges ФАЙЛ, --size N и --replicates R");
        return std::nullopt;
    }
    return options;
}

// Builds a plan from the options and the list of exchanges, then draws and stores the sample.
// Everything that can be checked locally comes before the connection, so a bad option, file or
// plan leaves the server untouched. A file name of "-" means that the list is read from the
// standard input to its end.
int sampleCreate(const std::string& server, const Arguments& args) {
    int status = kOk;
    const std::optional<CreateOptions> options = createOptions(args, status);
    if (!options) return status;
    const std::string& survey = args.words[2];
    sample::SamplePlan plan;
    // The list of an area's exchanges is short: a few megabytes would be a wrong file.
    const std::string text = options->exchanges == "-"
                                 ? std::string(std::istreambuf_iterator<char>(std::cin), {})
                                 : io::readFile(options->exchanges, {8u << 20, "списка станций"});
    plan.exchanges = sample::exchangesFromText(text);
    plan.size = options->size;
    plan.replicates = options->replicates;
    // A seed made here goes into the plan like a given one and is printed at the end, so a sample
    // drawn without --seed can be repeated as well.
    plan.seed = options->seed ? *options->seed : sample::freshSeed();
    if (const std::string refusal = sample::planRefusal(plan); !refusal.empty()) {
        complain(refusal);
        return kFailed;
    }
    team::TeamServer supervisor(server, team::administratorTimeouts());
    supervisor.requireSurvey(survey);
    // A sample with no part released yet is replaced without asking, since none of its numbers has
    // gone out. Once released is above zero, --replace is required. This stands before the
    // drawing, so a refusal costs no work.
    if (const std::optional<team::TeamSampleState> state = supervisor.sampleState(survey);
        state && state->released > 0 && !options->replace) {
        complain("из выборки опроса «" + survey +
                 "» уже выпущено частей: " + std::to_string(state->released) +
                 ", их номера раздаются. Новая выборка заменит её только с --replace (розданные "
                 "номера остаются за опросом и повторно не выдаются).");
        return kFailed;
    }
    // The drawing comes from the plan and the server's state together, which is why the closing
    // message ties the seed to the same blacklist. The drawn result is stored along with the plan
    // it came from.
    const sample::Sample drawn = supervisor.drawSample(plan);
    const team::PlanStored stored =
        supervisor.storeSamplePlan(survey, plan, drawn, options->replace);
    unsigned emptyBanks = 0;
    // Empty banks are counted for each exchange separately; the message gives their sum, and only
    // when there are some.
    for (const sample::Stratum& stratum : drawn.strata) emptyBanks += stratum.emptyBanks;
    std::printf(
        "Выборка опроса «%s» %s: %u номеров из %zu станций в %u частях (сид %llu: та же выборка "
        "составится с ним снова над тем же чёрным списком).\n",
        survey.c_str(), stored == team::PlanStored::Replaced ? "составлена заново" : "составлена",
        plan.size, plan.exchanges.size(), static_cast<unsigned>(plan.replicates),
        static_cast<unsigned long long>(plan.seed));
    if (emptyBanks > 0) {
        std::printf("Оставлено без сотен, все номера которых в чёрном списке: %u.\n", emptyBanks);
    }
    std::printf("Выпустить первую часть: quorlen-team sample release \"%s\".\n", survey.c_str());
    return kOk;
}

// Prints the stored sample from the general to the particular: the plan, each exchange, the totals
// and then each part. A survey without a sample is a normal answer with exit code 0.
int sampleShow(const std::string& server, const std::string& survey) {
    team::TeamServer connection(server, team::administratorTimeouts());
    connection.requireSurvey(survey);
    const std::optional<team::TeamSampleState> state = connection.sampleState(survey);
    if (!state) {
        std::printf("У опроса «%s» нет выборки: quorlen-team sample create.\n", survey.c_str());
        return kOk;
    }
    std::printf("Выборка опроса «%s»: %u номеров в %u частях, станций: %zu; составил %s %s.\n",
                survey.c_str(), state->plan.size, static_cast<unsigned>(state->plan.replicates),
                state->plan.exchanges.size(), state->madeBy.c_str(), state->madeAt.c_str());
    if (state->seedKnown) {
        std::printf("Сид: %llu.\n", static_cast<unsigned long long>(state->plan.seed));
    }
    // Strata and exchanges are matched by position: stratum i describes the plan's exchange i.
    // Reordering either would put the figures under the wrong exchange.
    for (std::size_t i = 0; i < state->strata.size(); ++i) {
        const sample::Stratum& stratum = state->strata[i];
        // The exchange is formatted as a list of one, so it looks as it does in an exchange file.
        // The last character is then dropped so that the text can stand in the middle of a line.
        std::string share = sample::exchangesText({state->plan.exchanges[i]});
        share.pop_back();
        std::printf("  станция %s: в основе выборки %u, пустых сотен %u, в выборке %u\n",
                    share.c_str(), stratum.frameSize, static_cast<unsigned>(stratum.emptyBanks),
                    stratum.allocated);
    }
    std::int64_t passed = 0;
    for (std::int64_t p : state->passed) passed += p;
    std::printf(
        "Выпущено частей: %u из %u. Роздано номеров: %lld, пропущено (уже выданы или в списке "
        "«Не звонить»): %lld, осталось в выпущенных частях: %lld.\n",
        static_cast<unsigned>(state->released), static_cast<unsigned>(state->plan.replicates),
        static_cast<long long>(state->givenTotal()), static_cast<long long>(passed),
        static_cast<long long>(state->left()));
    // Parts are counted from 0 inside and from 1 on the screen. With two released, r = 0 and 1 are
    // shown as parts 1 and 2, released, and r = 2 as part 3, not released.
    for (std::uint16_t r = 0; r < state->plan.replicates; ++r) {
        const std::size_t k = r;
        // The given and passed counts may cover fewer parts than the plan has; a part beyond their
        // end is shown with 0 and not read out of range.
        std::printf("  часть %u: %lld номеров, %s, роздано %lld, пропущено %lld\n", r + 1U,
                    static_cast<long long>(state->replicateSize(r)),
                    r < state->released ? "выпущена" : "не выпущена",
                    static_cast<long long>(k < state->given.size() ? state->given[k] : 0),
                    static_cast<long long>(k < state->passed.size() ? state->passed[k] : 0));
    }
    return kOk;
}

// Creation is sent off first because it takes options after the survey's name; release and show
// must have exactly three words, which is checked after it.
int sampleCommand(const std::string& server, const Arguments& args) {
    if (args.words.size() < 3) return usageError("нужно sample create|release|show ОПРОС");
    const std::string& action = args.words[1];
    if (action == "create") return sampleCreate(server, args);
    if (action != "release" && action != "show") {
        return usageError("неизвестное действие с выборкой: " + action);
    }
    if (args.words.size() != 3)
        return usageError("sample " + action + ": нужно одно название опроса");
    const std::string& survey = args.words[2];
    if (action == "show") return sampleShow(server, survey);
    team::TeamServer supervisor(server, team::administratorTimeouts());
    const std::uint16_t released = supervisor.releaseReplicate(survey);
    // The state is read after the release, so the count of numbers left already includes the new
    // part.
    const std::optional<team::TeamSampleState> state = supervisor.sampleState(survey);
    // The value returned by releaseReplicate is an index from 0, used as it is for replicateSize
    // and raised by one for the reader. Should no state come back, zeros are printed instead of
    // reading an empty optional.
    std::printf(
        "Выпущена часть %u из %u выборки опроса «%s»: %lld номеров; в выпущенных частях "
        "осталось раздать %lld.\n",
        released + 1U, state ? static_cast<unsigned>(state->plan.replicates) : 0U, survey.c_str(),
        state ? static_cast<long long>(state->replicateSize(released)) : 0LL,
        state ? static_cast<long long>(state->left()) : 0LL);
    return kOk;
}

int doNotCall(const std::string& server, const Arguments& args) {
    if (args.words.size() < 2) return usageError("нужно donotcall list|add|remove");
    const std::string& action = args.words[1];
    if (action != "list" && action != "add" && action != "remove") {
        return usageError("неизвестное действие со списком «Не звонить»: " + action);
    }
    // Skips donotcall and the action; the size check above guarantees that both are there. The
    // list is empty when nothing follows.
    const std::vector<std::string> numbers(args.words.begin() + 2, args.words.end());
    if (action == "list" && !numbers.empty())
        return usageError("donotcall list не принимает номеров");
    if (action != "list" && numbers.empty()) return usageError("нужен хотя бы один номер");
    // The limit is checked before connecting, so too long a command is refused whole and no part
    // of it is carried out.
    if (numbers.size() > static_cast<std::size_t>(team::kMaxListNumbers)) {
        return usageError("не больше " + std::to_string(team::kMaxListNumbers) + " номеров за раз");
    }
    team::Connection supervisor(server, team::administratorTimeouts());
    if (action == "list") {
        const std::vector<team::DoNotCallEntry> entries = team::listDoNotCall(supervisor);
        if (entries.empty()) std::printf("Список «Не звонить» пуст.\n");
        for (const team::DoNotCallEntry& e : entries) {
            std::printf("%s\t%s\t%s\n", e.number.c_str(), e.addedBy.c_str(), e.addedAt.c_str());
        }
        return kOk;
    }
    if (action == "add") {
        // The call returns the numbers it could not accept, while the rest are entered. With three
        // given and one refused, the message says 2 and the exit code is 1. Numbers that were
        // already on the list are included in that count.
        const std::vector<std::string> refused = team::addDoNotCall(supervisor, numbers);
        for (const std::string& number : refused) {
            complain("«" + number + "» не номер, записанный как в списках (44-12-34): не внесён");
        }
        std::printf("Внесено в список «Не звонить» (кроме тех, что там уже были): %zu.\n",
                    numbers.size() - refused.size());
        return refused.empty() ? kOk : kFailed;
    }
    // Removing reports what the server counted, not how many numbers were typed. Even 0 ends with
    // success.
    const std::int64_t removed = team::removeDoNotCall(supervisor, numbers);
    std::printf("Убрано из списка «Не звонить»: %lld.\n", static_cast<long long>(removed));
    return kOk;
}

// Prints every finding, good or bad, and does not stop at the first bad one; a single wrong one is
// enough for exit code 1.
int check(const std::string& server) {
    team::Connection connection(server, team::administratorTimeouts());
    int status = kOk;
    for (const team::Finding& finding : team::checkSetup(connection)) {
        std::printf("%s %s\n", finding.wrong ? "НЕ ТАК:" : "в порядке:", finding.text.c_str());
        if (finding.wrong) status = kFailed;
    }
    return status;
}

}  // namespace

// Splits the command line, rejects what is wrong in the command itself, finds the server and only
// then runs the command. Each command returns its own exit code; exceptions from them end in the
// one handler at the bottom.
int main(int argc, char** argv) {
    Arguments args;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Recognized anywhere on the line, even after the command's own words. Given twice, the
        // last one counts.
        if (arg == "--server") {
            if (k + 1 >= argc || std::string_view(argv[k + 1]).empty()) {
                return usageError("после --server нужна строка подключения");
            }
            args.server = argv[++k];
        } else if (arg == "--password") {
            args.password = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            // Once two words are collected, unknown dashed words are let through, because sample
            // create and survey rules read their own options from words. So "sample create X
            // --size 5" works, while a dashed word straight after the command is refused. A lone
            // "-" always passes, as it can name the standard input.
            return kOk;
        } else if (arg.size() > 1 && arg[0] == '-' && args.words.size() < 2) {
            return usageError("неизвестный параметр " + arg);
        } else {
            args.words.push_back(arg);
        }
    }
    if (args.words.empty()) return usageError("не указана команда");
    const std::string& command = args.words.front();
    // Checked before the server is looked up, so a misspelled command is reported as such even
    // where no server is set. A new command must be added here and also in the chain of calls
    // below.
    const bool known = command == "setup" || command == "check" || command == "survey" ||
                       command == "sample" || command == "donotcall" ||
                       command == "add-interviewer" || command == "add-supervisor";
    if (!known) return usageError("неизвестная команда " + command);
    if ((command == "setup" || command == "check") && args.words.size() != 1) {
        return usageError(command + " не принимает параметров");
    }
    if (args.password && command != "add-interviewer" && command != "add-supervisor") {
        return usageError("--password только для add-interviewer и add-supervisor");
    }
    const std::string server = serverOf(args);
    if (server.empty()) return usageError("не указан сервер: ни --server, ни [Team] Server");
    try {
        // Runs ahead of every command, so a connection string that is refused, whether typed or
        // taken from Quorlen.ini, ends here before any of them starts.
        team::checkConnectionString(server);
        if (command == "setup") return setup(server);
        if (command == "check") return check(server);
        if (command == "survey") return survey(server, args);
        if (command == "sample") return sampleCommand(server, args);
        if (command == "donotcall") return doNotCall(server, args);
        // Only the two add- commands are left at this point. A command listed in known but not
        // given its own line above would fall through to here and be treated as add-supervisor.
        return addLogin(
            server, args,
            command == "add-interviewer" ? team::Group::Interviewer : team::Group::Supervisor);
    } catch (const std::exception& e) {
        complain(e.what());
        return kFailed;
    }
}
