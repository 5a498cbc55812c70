// Tovarin: the sessions of the AI coding agents on this machine, in one window.
//
//   tovarin [tovarin://...]      start, or hand the link to the running instance
//   tovarin --quit-after-scan    start, show the cached sessions, scan once, save the index, quit
//   tovarin --report             also print when the first scans ended and whether the quit saved the index
#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <thread>

#include "Ludrel/Index/FormerIdentity.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/App/CorvaneApp.h"
#include "Corvane/App/QuitSignals.h"
#include "Corvane/App/SingleInstance.h"
#include "Corvane/Store/AppVersion.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Views/Shell/RootView.h"

int main(int argc, char** argv) {
    if (!corvane::scriptedRun()) ludrel::FormerIdentity::carryOver();
    // The built-in price table and the readers were a good part of making the application's state,
    // and the cached sessions are read only once that state exists: made here, beside the toolkit's
    // own start, the reading starts that much sooner. Both are function-local statics, so whoever
    // asks first waits for the other; the thread is joined when main returns. After the carrying-over,
    // which may bring the refreshed price file along.
    std::jthread warm([] {
        ludrel::PricingTable::shared();
        ludrel::ProviderRegistry::all();
    });

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tovarin");
    QApplication::setApplicationVersion(corvane::appVersion());
    QApplication::setOrganizationName("Tovarin");
    QApplication::setDesktopFileName("tovarin");
    // A signal to end ends through the quit path that saves the index.
    corvane::QuitSignals::install(&app);

    corvane::CorvaneApp::Options options;
    QStringList links;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == "--quit-after-scan") {
            options.quitAfterScan = true;
            options.touchDesktop = false;
            options.report = true;
        } else if (arg == "--report") {
            options.report = true;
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
