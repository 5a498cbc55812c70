// GoogleTest entry for the application tests: one QApplication for the whole run, offscreen unless the
// environment chose a platform (xvfb-run for the few tests that need a real window).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <ctime>
#include <unistd.h>

#include "Support/TestIsolation.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Shots and formatted numbers and times show days, hours and separators, so every run reads them in
    // one zone and one locale.
    qputenv("TZ", "UTC");
    ::tzset();
    qputenv("LC_ALL", "C.UTF-8");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        QString dir = QDir::tempPath() + "/tovarin-test-runtime-" + QString::number(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
    }
    QApplication app(argc, argv);
    // A caret that blinks is drawn or not depending on how long the event loop took to reach a shot, so
    // under load a shot with a focused field could differ by its caret alone: keep the caret always on.
    QApplication::setCursorFlashTime(0);
    ::testing::InitGoogleTest(&argc, argv);
    corvane::testing::isolateEveryTest();
    return RUN_ALL_TESTS();
}
