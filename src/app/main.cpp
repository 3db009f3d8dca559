#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QIcon>
#include <QTimer>

#include "CommandLine.h"
#include "QuorlenApplication.h"
#include "TerminationSignals.h"
#include "team/TeamClient.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/help/HelpViewer.h"
#include "ui/main/FileCommands.h"
#include "ui/main/TelUnit.h"

namespace {

void writeText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int run(int argc, char* argv[]) {
    app::QuorlenApplication application(argc, argv);
    const app::CommandLine command = app::readCommandLine(argc, argv);
    if (command.action == app::CommandLine::Action::Refuse) {
        writeText(stderr, QStringLiteral("quorlen: %1\n").arg(command.problem) + app::usageText());
        return 2;
    }
    try {
        QCoreApplication::setApplicationName(QStringLiteral("Quorlen"));
        QGuiApplication::setDesktopFileName(QStringLiteral("quorlen"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/quorlen.png")));
        app::installRussianTranslation(application);
        ui::HelpViewer::setHelpFile(
            QStringLiteral("D:\\Projects\\Products\\Quorlen\\QRLNHELP.HLP"));
        ui::HelpViewer::setGuide(ui::HelpViewer::builtInGuide());
        ui::TMainForm mainForm;
        mainForm.show();
        // Shutdown or a kill ends the program as closing its window does, keeping every list
        // and the blacklist; what a box would have said goes to the standard error.
        const app::TerminationSignals termination;
        QObject::connect(&termination, &app::TerminationSignals::endRequested, &mainForm, [&] {
            mainForm.endUnattended([](const QString& text) {
                writeText(stderr, QStringLiteral("quorlen: %1\n").arg(text));
            });
        });
        // The lists a file manager or the shell named open once the window is up, so that a
        // list that cannot be read is reported over it.
        QTimer::singleShot(0, &mainForm, [&mainForm, files = command.files] {
            for (const QString& path : files) mainForm.fileCommands().openFile(path);
        });
        application.exec();
    } catch (const std::exception& error) {
        ui::showError(ui::errorText(error));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version answer before Qt looks for a display, so that they work without
    // one; the files are read once Qt has taken out its own options.
    const app::CommandLine early = app::readCommandLine(argc, argv);
    if (early.action == app::CommandLine::Action::ShowHelp) {
        writeText(stdout, app::usageText());
        return 0;
    }
    if (early.action == app::CommandLine::Action::ShowVersion) {
        writeText(stdout, app::versionText());
        return 0;
    }
    const int code = run(argc, argv);
    // The windows never wait for their background work, so some of it may still be running:
    // a call to a server that does not answer runs out its own time limits. It must not meet
    // the static destructors of the libraries it uses (Qt's, the TLS library under libpq),
    // so the program then leaves without them. Nothing is lost: the blacklist and the lists
    // are saved by now, the team's work is in its journal, which an abandoned worker no longer
    // touches, and a file a job was still writing is replaced only once it is whole.
    if (ui::BackgroundJob::runningWorkers() > 0 || team::TeamClient::runningWorkers() > 0) {
        std::fflush(nullptr);
        std::quick_exit(code);
    }
    return code;
}
