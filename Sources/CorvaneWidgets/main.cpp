// tovarin-widgets: Tovarin's widgets on the desktop. A second start opens the gallery of the running
// host and exits.
#include "CorvaneWidgets/WidgetHost.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovarin-widgets"));
    QApplication::setDesktopFileName(QStringLiteral("tovarin-widgets"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (corvwidgets::host::WidgetHost::handOff()) return 0;
    corvwidgets::host::WidgetHost host({});
    QObject::connect(&host, &corvwidgets::host::WidgetHost::finished, &app, &QApplication::quit);
    if (!host.start()) return corvwidgets::host::WidgetHost::handOff() ? 0 : 1;
    return app.exec();
}
