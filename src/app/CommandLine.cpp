#include "CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "ui/common/NativePath.h"

namespace app {

namespace {

// The file manager and the shell hand over names as the file system holds them, not
// always UTF-8, so the bytes are kept; a relative name is the current folder's.
QString absoluteListPath(std::string_view bytes) {
    std::filesystem::path path{std::string(bytes)};
    if (path.is_relative()) {
        std::string folder(4096, '\0');
        while (::getcwd(folder.data(), folder.size()) == nullptr && errno == ERANGE) {
            folder.resize(folder.size() * 2);
        }
        folder.resize(folder.find('\0'));
        // Without a current folder the name is left as it is and opened as given.
        if (!folder.empty()) path = std::filesystem::path(folder) / path;
    }
    return ui::decodePath(path.lexically_normal().native());
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    bool options = true;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (options && (argument == "--help" || argument == "-h")) {
            return {CommandLine::Action::ShowHelp, {}, {}};
        }
        if (options && argument == "--version") return {CommandLine::Action::ShowVersion, {}, {}};
        if (options && argument == "--") {
            options = false;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            line.action = CommandLine::Action::Refuse;
            line.problem = QStringLiteral("неизвестный параметр %1")
                               .arg(ui::displayPath(ui::decodePath(argument)));
        } else if (!argument.empty()) {
            line.files << absoluteListPath(argument);
        }
    }
    return line;
}

QString usageText() {
    return QStringLiteral(
        "Использование: quorlen [ПАРАМЕТР_QT...] [--] [СПИСОК.tel...]\n"
        "Случайные номера телефонов для телефонных опросов. Названные списки открываются\n"
        "при запуске, каждый в своём окне, как командой «Открыть».\n"
        "  --help, -h  показать эту справку\n"
        "  --version   показать версию\n"
        "  --          дальше только имена файлов, даже начинающиеся с «-»\n"
        "Принимаются и стандартные параметры Qt: -platform, -style, -reverse и другие.\n");
}

QString versionText() { return QStringLiteral("quorlen " QUORLEN_VERSION "\n"); }

}  // namespace app
