// Tovarin: the sessions of the AI coding agents on this machine, in one window.
//
//   tovarin [tovarin://...]      start, or hand the link to the running instance
//   tovarin --quit-after-scan    start, show the cached sessions, scan once, save the index, quit
//   tovarin --report             also print when the first scans ended and whether the quit saved the index
#include <QApplication>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "Ludrel/Index/ColdStart.h"
#include "Ludrel/Index/FormerIdentity.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/App/CorvaneApp.h"
#include "Corvane/App/DevTools.h"
#include "Corvane/App/IndexWarmUp.h"
#include "Corvane/App/QuitSignals.h"
#include "Corvane/App/SingleInstance.h"
#include "Corvane/App/TovarinApplication.h"
#include "Corvane/Store/AppVersion.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AppIcon.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Shell/RootView.h"

namespace {
bool quitsAfterScan(const QStringList& args) { return args.contains(QStringLiteral("--quit-after-scan")); }

QStringList linksIn(const QStringList& args) {
    QStringList links;
    for (const QString& arg : args)
        if (arg.startsWith("tovarin:")) links << arg;
    return links;
}
}  // namespace

int main(int argc, char** argv) {
    if (!corvane::scriptedRun()) ludrel::FormerIdentity::carryOver();
    // Before any thread starts: a first start, with no saved index, sets the allocator up for the
    // whole first scan.
    ludrel::ColdStart::prepare(ludrel::ColdStart::isCold(ludrel::SessionIndex::defaultDirectory()));
    corvane::DevTools::sayAtStart(corvane::Switches::current());

    // A running instance takes the links before anything else is started: handing them over needs
    // neither the toolkit nor the index. The toolkit's own options are read again below from what
    // it leaves of the arguments.
    QStringList given;
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    const QString socket = corvane::SingleInstance::socketPath();
    if (!quitsAfterScan(given) && corvane::SingleInstance(socket).forward(linksIn(given))) return 0;

    // The cached sessions are what the first screen shows: their reading starts here, beside the
    // toolkit's start, rather than once the application's state exists.
    auto index = std::make_shared<ludrel::SessionIndex>();
    std::jthread readCached;
    {
        // Read-only (a scripted instance never writes its file), and here: the first Qt object
        // made decides which thread Qt takes for the main one.
        const corvane::Preferences settings(corvane::Preferences::userFilePath(), true);
        readCached = std::jthread([index, disabled = settings.disabledAgents(), overrides = settings.pathOverrides()] {
            corvane::IndexWarmUp::run(*index, disabled, overrides);
        });
    }
    // The built-in price table and the readers were a good part of making the application's state;
    // made here, the state is ready that much sooner. Both are function-local statics, so whoever
    // asks first waits for the other. After the carrying-over, which may bring the refreshed price
    // file along. Both threads are joined when main returns.
    std::jthread warm([] {
        ludrel::PricingTable::shared();
        ludrel::ProviderRegistry::all();
    });

    corvane::TovarinApplication app(argc, argv);
    QApplication::setApplicationName("Tovarin");
    QApplication::setApplicationVersion(corvane::appVersion());
    QApplication::setOrganizationName("Tovarin");
    QApplication::setDesktopFileName("tovarin");
    QApplication::setWindowIcon(corvane::AppIcon::icon());
    // The bundled faces and the symbol table are read beside the building of the window, which waits
    // for the faces at its first text only.
    std::jthread faces([] {
        corvane::Fonts::loadBundled();
        corvane::Symbols::has("");
    });
    // A signal to end ends through the quit path that saves the index.
    corvane::QuitSignals::install(&app);

    corvane::CorvaneApp::Options options;
    options.index = index;
    const QStringList args = app.arguments().mid(1);
    if (quitsAfterScan(args)) {
        options.quitAfterScan = true;
        options.touchDesktop = false;
        options.report = true;
    }
    if (args.contains(QStringLiteral("--report"))) options.report = true;
    const QStringList links = linksIn(args);
    corvane::SingleInstance instance(socket);
    if (!options.quitAfterScan) instance.listen();

    corvane::CorvaneApp corvane(app, options);
    QObject::connect(&instance, &corvane::SingleInstance::urlReceived, &corvane, &corvane::CorvaneApp::handleURL);
    QObject::connect(&instance, &corvane::SingleInstance::activationRequested, &corvane, [&corvane] {
        auto* w = corvane.showMain();
        w->raise();
        w->activateWindow();
    });
    corvane.launch();
    for (const QString& link : links) corvane.handleURL(QUrl(link));
    const int status = app.exec();
    // Workers the quit did not wait for still use the state and the index: the process ends here,
    // without destroying them or joining the threads above.
    if (!corvane.finish()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
