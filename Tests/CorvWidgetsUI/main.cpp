// The widget tests' entry: an application for the views drawn offscreen and the widget host's
// windows, where they are built.
#include <gtest/gtest.h>

#ifdef TOVARIN_WIDGET_VIEWS
#include <QApplication>
#include <ctime>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef TOVARIN_WIDGET_VIEWS
    // Offscreen unless the environment chose a platform (test discovery runs without one); shots and
    // times read in one zone and one locale.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    ::tzset();
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
