// The widget tests' entry: a GUI application for the views drawn offscreen, where they are built.
#include <gtest/gtest.h>

#ifdef TOVARIN_WIDGET_VIEWS
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef TOVARIN_WIDGET_VIEWS
    QGuiApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
