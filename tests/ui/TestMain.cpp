#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "QuorlenApplication.h"

int main(int argc, char** argv) {
    // The windows are exercised without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Tests run side by side, a process each: Qt's own settings (the file dialogs' last
    // folder) go to a folder of this process, neither the user's nor another test's.
    const QTemporaryDir configHome;
    if (!configHome.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    app::QuorlenApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorlen"));
    app::installRussianTranslation(application);
    return RUN_ALL_TESTS();
}
