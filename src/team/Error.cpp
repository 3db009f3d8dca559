/*
 * Turns a failure libpq reported into a team::Error: a Problem the caller can act on and a Russian
 * sentence for the user. connectionFailure() looks for an SQLSTATE inside the message itself and
 * goes by libpq's English phrases when it finds none it handles; statementFailure() is handed the
 * SQLSTATE and reads the message only when that is empty. Both end in a general answer, so an
 * unfamiliar failure still yields an Error. The helpers tidy libpq's text, which the answers
 * outside the QR codes quote in brackets after the program's own words.
 */
#include "Error.h"

#include <cctype>

namespace team {

namespace {

// The search is case-sensitive, which is why connectionFailure() tests for both "SSL" and "ssl".
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// libpq's text without the lines verbose errors add for developers ("LOCATION: …").
std::string cleaned(const std::string& message) {
    // The kept lines are joined by spaces, so that the whole fits inside one pair of brackets:
    // "a\nLOCATION: x\nb\n" becomes "a b".
    std::string text;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        // A last line without its newline runs to the end of the message; start then passes size()
        // and the loop ends.
        if (end == std::string::npos) end = message.size();
        const std::string line = message.substr(start, end - start);
        if (!line.starts_with("LOCATION:")) {
            if (!text.empty()) text += ' ';
            text += line;
        }
        start = end + 1;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The result brings its own leading space, as callers append it straight after a full stop. A
// message with nothing left after cleaning adds nothing, rather than empty brackets.
std::string detail(const std::string& message) {
    const std::string text = cleaned(message);
    return text.empty() ? std::string() : " (" + text + ")";
}

// The SQLSTATE a verbose server error carries after its severity: "FATAL:  28P01: …".
std::string sqlStateIn(const std::string& message) {
    // The two spaces belong to the pattern. In "FATAL:  28P01: …" the prefix is 8 characters long,
    // so the code takes positions 8 to 12 and its colon stands at 13. For each severity just the
    // first place it occurs is examined.
    for (const char* severity : {"FATAL:  ", "ERROR:  ", "PANIC:  "}) {
        const std::size_t at = message.find(severity);
        if (at == std::string::npos) continue;
        const std::size_t code = at + std::char_traits<char>::length(severity);
        // The length test comes first because it guards the index after it. A message that is not
        // verbose, such as "FATAL:  password …", has no colon at that place and is passed over.
        if (message.size() < code + 6 || message[code + 5] != ':') continue;
        bool valid = true;
        for (std::size_t i = code; i < code + 5; ++i) {
            // Bytes of a UTF-8 message may be negative as plain char, and the <cctype> functions
            // are undefined for such values.
            const unsigned char c = static_cast<unsigned char>(message[i]);
            valid = valid && (std::isdigit(c) || std::isupper(c));
        }
        if (valid) return message.substr(code, 5);
    }
    // An empty state matches none of the comparisons in connectionFailure(), which then goes by
    // the phrases.
    return {};
}

// Shared by the program's own QR007 refusal and by the states for a missing table, function or
// schema.
const char* const kNotSetUp =
    "На сервере команды нет таблиц этой версии программы: администратор базы должен "
    "подготовить её командой quorlen-team setup.";

}  // namespace

Error connectionFailure(const std::string& m) {
    const std::string state = sqlStateIn(m);
    if (state == "28P01" || state == "28000") {
        return Error(Problem::Authentication,
                     "Сервер команды не принял вход: неверное имя пользователя или пароль в "
                     "~/.pgpass, или этому пользователю не разрешено входить с этой машины." +
                         detail(m));
    }
    if (state == "3D000") {
        return Error(Problem::NoDatabase,
                     "На сервере команды нет указанной базы данных. Проверьте её имя в строке "
                     "подключения." +
                         detail(m));
    }
    // While connecting, this state means the login may not enter the database. statementFailure()
    // meets the same state for a single action and so gives other advice.
    if (state == "42501") {
        return Error(Problem::Permission,
                     "Этому пользователю не разрешено подключаться к базе команды: администратор "
                     "добавляет интервьюеров командой quorlen-team add-interviewer." +
                         detail(m));
    }
    // Too many connections, a server starting up or shutting down, and the connection exceptions
    // of class 08 may all pass by themselves, so they become a Problem that transient() reports as
    // worth another attempt.
    if (state == "53300" || state == "57P03" || state.starts_with("08")) {
        return Error(Problem::Unreachable,
                     "Сервер команды сейчас не принимает подключений." + detail(m));
    }
    // The rest comes from libpq itself, in English under the C locale the connecting thread
    // keeps for its messages.
    if (has(m, "password authentication failed") || has(m, "no password supplied") ||
        has(m, "authentication failed") || has(m, "no pg_hba.conf entry") || has(m, "SCRAM")) {
        return Error(Problem::Authentication,
                     "Сервер команды не принял вход: проверьте имя пользователя и пароль в "
                     "~/.pgpass." +
                         detail(m));
    }
    // Tested after the login phrases: a "no pg_hba.conf entry" message may itself mention SSL, and
    // would be taken for an encryption failure if this came first.
    if (has(m, "SSL") || has(m, "ssl") || has(m, "GSSAPI") || has(m, "certificate")) {
        return Error(Problem::Tls,
                     "Не удалось договориться с сервером команды о шифровании: сервер не "
                     "поддерживает его, требует его, или его сертификат не подтверждён. "
                     "Проверьте sslmode и sslrootcert в строке подключения." +
                         detail(m));
    }
    if (has(m, "timeout expired") || has(m, "timed out")) {
        return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
    }
    // These phrases are libpq's complaints about the connection string itself. Trying again cannot
    // help, so they must be caught before the final answer, which is transient.
    if (has(m, "invalid connection option") || has(m, "missing \"=\"") || has(m, "invalid URI") ||
        has(m, "unterminated quoted string") || has(m, "invalid integer value") ||
        has(m, "invalid sslmode value")) {
        return Error(Problem::BadSettings,
                     "Строка подключения к серверу команды записана с ошибкой." + detail(m));
    }
    // What no test recognised, a refused connection or an unknown host among them, counts as no
    // connection, and so as transient.
    return Error(
        Problem::Unreachable,
        "Нет связи с сервером команды: сервер недоступен по указанному адресу." + detail(m));
}

Error statementFailure(const std::string& state, const std::string& m, const std::string& value) {
    // Without an SQLSTATE there is no answer from the server to classify, so the text alone
    // separates a timeout from a broken connection. "не ответил" is the wording this program uses
    // for its own timeouts. Both results are transient.
    if (state.empty()) {
        if (has(m, "timeout") || has(m, "не ответил"))
            return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
        return Error(Problem::Unreachable, "Связь с сервером команды прервалась." + detail(m));
    }
    // The program's own refusals: the server names the value, the texts are the program's.
    if (state == "QR001") {
        // For the QR codes value is the server's primary message, set into the sentence as it
        // stands. The server therefore has to raise them with the bare value as the message, here
        // the survey's name, and libpq's text is not quoted.
        return Error(Problem::UnknownSurvey,
                     "Опроса «" + value +
                         "» нет на сервере команды. Проверьте его название в настройках: "
                         "опросы добавляет руководитель (quorlen-team survey add).");
    }
    if (state == "QR002") {
        return Error(Problem::Server, "Опрос «" + value +
                                          "» закрыт руководителем: новых номеров в нём не "
                                          "выдают.");
    }
    if (state == "QR003") {
        return Error(Problem::Server,
                     "Сервер команды не принял номера списка: номер другой станции, записанный "
                     "не так, как их пишет программа, повторённый, или номеров больше, чем "
                     "бывает в списке (" +
                         value + ").");
    }
    if (state == "QR004") {
        return Error(Problem::Server,
                     "У вас уже " + value +
                         " несохранённых списков в этом опросе: сохраните их, прежде чем брать "
                         "новый.");
    }
    if (state == "QR005") {
        return Error(Problem::Server,
                     "Сервер команды не принимает столько строк за раз (" + value + ").");
    }
    if (state == "QR006") {
        return Error(Problem::Server,
                     "Сервер команды не принял слишком длинный текст (" + value + ").");
    }
    if (state == "QR007") return Error(Problem::NotSetUp, kNotSetUp);
    if (state == "QR008") {
        return Error(Problem::Server,
                     "Сервер команды не принял результаты списка: номер списка, место номера "
                     "в нём или время попытки записаны не так, как их пишет программа (" +
                         value + ").");
    }
    if (state == "QR009") {
        return Error(Problem::Server,
                     "Сервер команды не принял срок, на который закрепляются номера (" + value +
                         " мин.): нужно от 1 до 1440 минут.");
    }
    if (state == "QR020") {
        return Error(Problem::NoSamplePlan,
                     "У опроса «" + value +
                         "» нет выборки на сервере команды: её составляет руководитель "
                         "(«Опрос → Выборка опроса…» или quorlen-team sample create).");
    }
    if (state == "QR021") {
        return Error(Problem::Server,
                     "Из выборки опроса уже выпущено частей: " + value +
                         ". Новая выборка заменила бы ту, чьи номера уже раздаются; заменить её "
                         "можно только явно (quorlen-team sample create … --replace).");
    }
    if (state == "QR023") {
        // The server sends the word "all" when the whole sample is given out, and otherwise the
        // number of parts released: "3" is shown as three released parts whose numbers have run
        // out.
        return Error(Problem::SampleGivenOut,
                     value == "all"
                         ? std::string("Все номера выборки опроса розданы.")
                         : "Номера выпущенных частей выборки опроса (выпущено: " + value +
                               ") кончились: следующую часть выпускает "
                               "руководитель опроса.");
    }
    if (state == "QR024") {
        return Error(Problem::Server,
                     "Сервер команды не принял выборку: она не сходится с планом (" + value + ").");
    }
    if (state == "QR025") {
        return Error(Problem::SampleGivenOut,
                     "Все части выборки опроса (" + value + ") уже выпущены.");
    }
    // The state of a cancelled statement, which is also how the server reports that its own
    // statement timeout ran out.
    if (state == "57014") {
        return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
    }
    // The 57P states tell of a server shutting down, crashed or not yet accepting work, so the
    // session is lost just as with class 08.
    if (state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03") {
        return Error(Problem::Unreachable, "Связь с сервером команды прервалась." + detail(m));
    }
    // A lock another session holds, a deadlock or a serialization failure: the same call a
    // moment later goes through.
    if (state == "40P01" || state == "40001" || state == "55P03") {
        // transient() does not cover Conflict: a caller that wants to repeat the call has to test
        // for this Problem itself.
        return Error(Problem::Conflict,
                     "Сервер команды прервал действие из-за встречного; повторите." + detail(m));
    }
    if (state == "42501") {
        return Error(
            Problem::Permission,
            "Серверу команды не хватает прав пользователя для этого действия." + detail(m));
    }
    // A table or function of the program missing: the database was not set up for it.
    if (state == "42P01" || state == "42883" || state == "3F000") {
        // Unlike for QR007, libpq's text is added, because it names the table, function or schema
        // that is missing.
        return Error(Problem::NotSetUp, kNotSetUp + detail(m));
    }
    if (state == "3D000") {
        return Error(Problem::NoDatabase,
                     "На сервере команды нет указанной базы данных." + detail(m));
    }
    if (state.starts_with("28")) {
        return Error(Problem::Authentication, "Сервер команды не принял вход." + detail(m));
    }
    // Any other state is a refusal that is not transient; libpq's text is then the one clue to its
    // cause.
    return Error(Problem::Server, "Сервер команды отказал в действии." + detail(m));
}

}  // namespace team
