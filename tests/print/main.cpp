#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    // Discovery runs the binary outside ctest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The printed form needs fonts and paint devices, never a widget.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
