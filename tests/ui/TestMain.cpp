#include <gtest/gtest.h>

#include <QCoreApplication>

#include "QuorlenApplication.h"

int main(int argc, char** argv) {
    // The windows are exercised without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    app::QuorlenApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorlen"));
    app::installRussianTranslation(application);
    return RUN_ALL_TESTS();
}
