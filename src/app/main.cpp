#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QIcon>

#include "QuorlenApplication.h"
#include "team/TeamClient.h"
#include "ui/common/BackgroundJob.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/help/HelpViewer.h"
#include "ui/main/TelUnit.h"

namespace {

int run(int argc, char* argv[]) {
    app::QuorlenApplication application(argc, argv);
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
        application.exec();
    } catch (const std::exception& error) {
        ui::showError(QString::fromStdString(error.what()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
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
