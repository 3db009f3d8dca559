#include <exception>

#include <QIcon>

#include "QuorlenApplication.h"
#include "ui/common/ErrorDisplay.h"
#include "ui/help/HelpViewer.h"
#include "ui/main/TelUnit.h"

int main(int argc, char* argv[]) {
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
