#include "Error.h"

namespace team {

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string detail(const std::string& message) {
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? std::string() : " (" + text + ")";
}

}  // namespace

Error connectionFailure(const std::string& m) {
    // libpq reports connection failures only as text; the server's part of it is English
    // unless the cluster was set up otherwise, and libpq's own is English under the C locale
    // the program keeps for LC_MESSAGES.
    if (has(m, "password authentication failed") || has(m, "no password supplied") ||
        has(m, "authentication failed") || has(m, "no pg_hba.conf entry") || has(m, "role \"") ||
        has(m, "SCRAM")) {
        return Error(Problem::Authentication,
                     "Сервер команды не принял вход: проверьте имя пользователя и пароль в "
                     "~/.pgpass." +
                         detail(m));
    }
    if (has(m, "SSL") || has(m, "ssl") || has(m, "GSSAPI") || has(m, "certificate")) {
        return Error(Problem::Tls,
                     "Не удалось договориться с сервером команды о шифровании: сервер не "
                     "поддерживает его или требует его. Проверьте sslmode в строке "
                     "подключения." +
                         detail(m));
    }
    if (has(m, "database \"") && has(m, "does not exist")) {
        return Error(Problem::NoDatabase,
                     "На сервере команды нет указанной базы данных. Проверьте её имя в строке "
                     "подключения." +
                         detail(m));
    }
    if (has(m, "timeout expired") || has(m, "timed out")) {
        return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
    }
    if (has(m, "invalid connection option") || has(m, "missing \"=\"") || has(m, "invalid URI") ||
        has(m, "unterminated quoted string") || has(m, "invalid integer value") ||
        has(m, "invalid sslmode value")) {
        return Error(Problem::BadSettings,
                     "Строка подключения к серверу команды записана с ошибкой." + detail(m));
    }
    return Error(
        Problem::Unreachable,
        "Нет связи с сервером команды: сервер недоступен по указанному адресу." + detail(m));
}

Error statementFailure(const std::string& state, const std::string& m) {
    if (state.empty()) {
        if (has(m, "timeout") || has(m, "не ответил"))
            return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
        return Error(Problem::Unreachable, "Связь с сервером команды прервалась." + detail(m));
    }
    if (state == "57014") {
        return Error(Problem::Timeout, "Сервер команды не ответил вовремя." + detail(m));
    }
    if (state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03") {
        return Error(Problem::Unreachable, "Связь с сервером команды прервалась." + detail(m));
    }
    if (state == "40P01" || state == "40001" || state == "23505") {
        return Error(Problem::Conflict,
                     "Сервер команды прервал действие из-за встречного; повторите." + detail(m));
    }
    if (state == "42501") {
        return Error(
            Problem::Permission,
            "Серверу команды не хватает прав пользователя для этого действия." + detail(m));
    }
    if (state == "3D000") {
        return Error(Problem::NoDatabase,
                     "На сервере команды нет указанной базы данных." + detail(m));
    }
    if (state.starts_with("28")) {
        return Error(Problem::Authentication, "Сервер команды не принял вход." + detail(m));
    }
    return Error(Problem::Server, "Сервер команды отказал в действии." + detail(m));
}

}  // namespace team
