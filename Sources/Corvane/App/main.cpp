// Tovarin: the sessions of the AI coding agents on this machine, in one window.
//
//   tovarin [tovarin://...]      start, or hand the link to the running instance
//   tovarin --quit-after-scan    start, show the cached sessions, scan once, save the index, quit
#include <QApplication>
#include <QStringList>
#include <QUrl>

#include "Corvane/App/CorvaneApp.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/App/SessionListWindow.h"
#include "Corvane/App/SingleInstance.h"
#include "Ludrel/Index/FormerIdentity.h"
#include "Corvane/Store/Preferences.h"

int main(int argc, char** argv) {
    if (!corvane::scriptedRun()) ludrel::FormerIdentity::carryOver();

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tovarin");
    QApplication::setOrganizationName("Tovarin");
    QApplication::setDesktopFileName("tovarin");

    corvane::CorvaneApp::Options options;
    QStringList links;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == "--quit-after-scan") {
            options.quitAfterScan = true;
            options.touchDesktop = false;
        } else if (arg.startsWith("tovarin:")) {
            links << arg;
        }
    }

    corvane::SingleInstance instance(corvane::SingleInstance::socketPath());
    if (!options.quitAfterScan) {
        if (instance.forward(links)) return 0;
        instance.listen();
    }

    corvane::CorvaneApp corvane(app, options);
    QObject::connect(&instance, &corvane::SingleInstance::urlReceived, &corvane, &corvane::CorvaneApp::handleURL);
    QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &corvane, [&corvane] {
        auto* w = corvane.showMain();
        w->raise();
        w->activateWindow();
    });
    corvane.launch();
    for (const QString& link : links) corvane.handleURL(QUrl(link));
    return app.exec();
}
