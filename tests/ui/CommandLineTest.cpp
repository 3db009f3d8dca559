/*
 * Checks how the program's arguments are sorted into lists to open, requests for help or version,
 * and options it refuses. The helper read() builds an argv as a shell would pass it and hands it
 * to app::readCommandLine. The tests then compare the chosen action, and for a normal run the
 * absolute paths in their order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ui/common/NativePath.h"

namespace testing_ui {
namespace {

using app::CommandLine;
using Action = CommandLine::Action;

CommandLine read(const std::vector<std::string>& arguments) {
    // The first entry is the program's own name, which must not be taken for a list. The other
    // pointers are borrowed from the arguments, so those must outlive the call.
    std::vector<const char*> argv{"quorlen"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return app::readCommandLine(static_cast<int>(argv.size()), argv.data());
}

std::string currentFolder() {
    char folder[4096];
    // An empty result stands for failure, and the test that uses it stops there, since its
    // expected paths would be wrong.
    return ::getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

TEST(CommandLineTest, EveryArgumentIsAListToOpenByItsAbsolutePath) {
    const std::string here = currentFolder();
    ASSERT_FALSE(here.empty());
    // These paths are compared as names. "./x/../y.tel" must come out as the current folder plus
    // "/y.tel", with the step into x and back folded away.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> files;
    } cases[] = {
        {"none", {}, {}},
        {"absolute, in order", {"/srv/b.tel", "/srv/a.tel"}, {"/srv/b.tel", "/srv/a.tel"}},
        {"relative to the current folder",
         {"poll.tel", "./x/../y.tel"},
         {here + "/poll.tel", here + "/y.tel"}},
        // A file manager passes the bytes of a name from an old disk as they are.
        {"not UTF-8", {"/mnt/\xcf\xf0.tel"}, {"/mnt/\xcf\xf0.tel"}},
        {"a name with spaces, a lone dash",
         {"/home/u/Опрос 1.tel", "-"},
         {"/home/u/Опрос 1.tel", here + "/-"}},
        {"after --, names that begin with a dash",
         {"--", "-x.tel", "--help"},
         {here + "/-x.tel", here + "/--help"}},
        {"an empty argument names nothing", {""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = read(c.arguments);
        EXPECT_EQ(line.action, Action::Run);
        std::vector<std::string> files;
        // The paths are turned back into bytes for the comparison, so a name that is not valid
        // UTF-8 has to survive the way into a QString and back unchanged.
        for (const QString& file : line.files) files.push_back(ui::encodePath(file));
        EXPECT_EQ(files, c.files);
    }
}

TEST(CommandLineTest, HelpAndVersionAnswerAndAnUnknownOptionIsRefused) {
    // An option counts wherever it stands, so "a.tel -h" shows the help and opens nothing.
    const struct {
        std::vector<std::string> arguments;
        Action action;
    } cases[] = {
        {{"--help"}, Action::ShowHelp},
        {{"a.tel", "-h"}, Action::ShowHelp},
        {{"--version"}, Action::ShowVersion},
        {{"--verbose", "a.tel"}, Action::Refuse},
        {{"-x"}, Action::Refuse},
        // Qt's options are gone once the application object has read them.
        {{"-platform", "offscreen"}, Action::Refuse},
    };
    for (const auto& c : cases) {
        // The first argument labels the case, so a case in this table must have at least one.
        SCOPED_TRACE(c.arguments.front());
        EXPECT_EQ(read(c.arguments).action, c.action);
    }
    const CommandLine refused = read({"--verbose"});
    EXPECT_EQ(refused.problem, QStringLiteral("неизвестный параметр --verbose"));
    EXPECT_TRUE(app::usageText().startsWith(QStringLiteral("Использование: quorlen ")));
    // Only the beginning is compared, so the rest of the version number can change without
    // touching the test.
    EXPECT_TRUE(app::versionText().startsWith(QStringLiteral("quorlen 1.")));
}

}  // namespace
}  // namespace testing_ui
