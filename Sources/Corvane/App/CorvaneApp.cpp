#include "Corvane/App/CorvaneApp.h"

#include "CorvaneTheme/DesktopEntry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "Corvane/App/AppCommands.h"
#include "Corvane/App/DesktopMotion.h"
#include "Corvane/App/DevTools.h"
#include "Corvane/App/DesktopTrayBackend.h"
#include "Corvane/App/QuitKey.h"
#include "Corvane/App/StatusItemController.h"
#include "Corvane/App/StatusItemPanel.h"
#include "Corvane/Store/MenuBarLiveSource.h"
#include "Corvane/Store/SettingsChoices.h"
#include "CorvaneTheme/Appearance.h"
#include <QGuiApplication>
#include <QScreen>
#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/QtHttpClient.h"
#include "Corvane/Store/SessionActions.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Views/Shell/UpdateView.h"
#include "Corvane/Store/WidgetBridge.h"
#include "CorvaneTheme/AppIcon.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Ludrel/Util/ChildProcess.h"

// The desktop entry is compiled in from packaging/ through a resource of the static library, which
// must be pulled in by name.
static void loadDesktopResource() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(desktop);
        return true;
    }();
    (void)loaded;
}

namespace corvane {

namespace {
// The system's monotonic clock in seconds, the clock a parent that started this process can read too.
double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

CorvaneApp::CorvaneApp(QApplication& app, Options options) : QObject(&app), app_(app), options_(options) {
    scheduler_ = std::make_unique<QtScheduler>(this);
    startedAt_ = scheduler_->uptime();
    static_assert(ScrollDeferral::settle == ScrollActivity::quietAfter, "held work waits for the monitor's quiet time");
    scroll_ = std::make_unique<ScrollDeferral>(*scheduler_, ScrollActivity::isScrolling);
    services_ = std::make_unique<ApplicationContext>(*scheduler_, *scroll_, options_.index);
    AppContext context = services_->context();
    context.isModal = [] { return OverlayCenter::main().isModal(); };
    context.openExternal = [](const QUrl& url) { openExternal(url); };
    context.showMainWindow = [this] {
        QMainWindow* w = showMain();
        w->raise();
        w->activateWindow();
    };
    model_ = std::make_unique<AppModel>(std::move(context));

    SessionActions::Desktop& desktop = SessionActions::desktop();
    desktop.toast = model_->appContext().toast;
    desktop.toastWithAction = model_->appContext().toastWithAction;
    desktop.after = [this](double seconds, std::function<void()> fn) { scheduler_->after(seconds, std::move(fn)); };
    Preferences* prefs = &services_->prefs();
    desktop.terminal = [prefs] { return prefs->terminal(); };

    connect(&model_->feed(), &SessionFeed::dataVersionChanged, this, [this] {
        if (firstPaintAt_ >= 0) return;
        firstPaintAt_ = scheduler_->uptime();
        firstPaintClock_ = monotonicSeconds();
    });
    connect(&app_, &QCoreApplication::aboutToQuit, this, &CorvaneApp::quitting);
    new QuitKey(app_, [] { QCoreApplication::quit(); });
    // Animations follow the desktop's own setting as well as CORVANE_REDUCE_MOTION.
    followDesktopMotion(*new PortalAnimationSetting(QDBusConnection::sessionBus(), this));
}

void CorvaneApp::startStatusItem() {
    tray_ = std::make_unique<DesktopTrayBackend>();
    menuBarSource_ = std::make_unique<MenuBarLiveSource>(model_->appContext(), model_->menuBar(), model_->liveTracker(),
                                                         model_->feed(), &model_->analytics());
    StatusItemController::Hooks hooks;
    hooks.makePanel = [this]() -> std::unique_ptr<StatusPanelHost> {
        return std::make_unique<StatusItemPanel>(
            *model_, [this] { statusItem_->close(); }, [] { QCoreApplication::quit(); });
    };
    hooks.screens = [] {
        std::vector<MenuBarLabel::ScreenArea> out;
        for (QScreen* screen : QGuiApplication::screens()) out.push_back({screen->geometry(), screen->availableGeometry()});
        return out;
    };
    hooks.dark = [this] { return trayDark_; };
    if (options_.touchDesktop && !services_->prefs().scripted())
        hooks.installSymbolic = [](const QString& name, const QByteArray& svg) {
            installTrayIcon(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/icons", name, svg);
        };
    statusItem_ = std::make_unique<StatusItemController>(services_->prefs(), *scheduler_, *tray_, *menuBarSource_, hooks);
    connect(menuBarSource_.get(), &MenuBarLiveSource::changed, statusItem_.get(), &StatusItemController::sourceChanged);
    connect(statusItem_.get(), &StatusItemController::itemShownChanged, this, [this] {
        if (statusItem_->itemShown()) trayDark_ = systemPrefersDark();
        updateLastWindowRule();
    });
    // The desktop's colour scheme decides the glyph's colours; asked again when the appearance moves.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, [this] {
        if (!statusItem_->itemShown()) return;
        trayDark_ = systemPrefersDark();
        statusItem_->refreshLabel();
    });
    trayDark_ = systemPrefersDark();
    statusItem_->trackVisibility();
}

// The window reads the state and the workers post into it: the window goes first, then the workers
// finish (nothing they post is run any more), and only then the state and its services.
CorvaneApp::~CorvaneApp() { finish(); }

bool CorvaneApp::finish() {
    if (finished_) return true;
    finished_ = true;
    diagnostics_.reset();
    delete main_.data();
    const bool workersEnded = scheduler_->close(quitDeadline_);
    return model_->index().awaitQuitSaves(quitDeadline_) && workersEnded;
}

RootView* CorvaneApp::showMain() {
    if (!main_) {
        main_ = makeMainWindow(*model_);
        main_->setAttribute(Qt::WA_DeleteOnClose);
        AppCommands::Hooks hooks;
        hooks.openMainWindow = [this] { showMain(); };
        hooks.mainWindowVisible = [this] { return main_ && main_->isVisible(); };
        hooks.toggleSidebar = [this] {
            if (main_) main_->toggleSidebar();
        };
        // The window's key router decides whether a find bar or the toolbar search takes it.
        hooks.find = [this] {
            if (main_) main_->find();
        };
        hooks.showUpdateSheet = [this] { UpdateWindow::show(services_->updater(), [this] { showMain(); }); };
        new AppCommands(model_->navigation(), model_->feed(), model_->appContext(), *main_, hooks);
        UpdateWindow::attach(services_->updater(), *main_, [this] { UpdateWindow::show(services_->updater(), [this] { showMain(); }); });
    }
    if (main_->isMinimized()) main_->showNormal();
    main_->show();
    return main_;
}

// The tray item keeps the application alive after its last window closes; without one shown (the
// setting off, or no tray on this desktop) closing the last window quits. When the item goes while
// no window is open (the tray's host went away), the main window comes back, so the application is
// never left running out of reach.
void CorvaneApp::updateLastWindowRule() {
    const bool quitOnLast = !(statusItem_ && statusItem_->keepsAppRunning());
    app_.setQuitOnLastWindowClosed(quitOnLast);
    if (quitOnLast && launched_ && !(main_ && main_->isVisible())) showMain();
}

void CorvaneApp::launch() {
    Preferences& prefs = services_->prefs();
    applyAppearance(prefs.appearance());
    ScrollActivity::install();
    startStatusItem();
    updateLastWindowRule();
    services_->bridge().start({model_->feed(), model_->liveTracker(), model_->menuBar(), model_->operations(),
                               model_->analytics(), model_->appContext()});
    Notifier& notifier = services_->notifier();
    notifier.setOpenSession([this](const QString& id) { model_->openSession(id.toStdString()); });
    notifier.setUp();
    model_->start();
    if (model_->appContext().switches.showOnboarding) model_->navigation().setDebugOnboarding(true);
    services_->updater().didLaunch(10);
    services_->updater().startAutomaticChecks();

    if (options_.touchDesktop && !prefs.scripted()) {
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
        installThemeIcon(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/icons");
        if (installDesktopEntry(apps, QCoreApplication::applicationFilePath())) {
            const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
            if (!xdgMime.isEmpty())
                QProcess::startDetached(xdgMime, {"default", "tovarin.desktop", "x-scheme-handler/tovarin"});
        }
    }

    showMain();
    launched_ = true;
    if (const auto& problem = prefs.fileProblem()) model_->appContext().toast(*problem, ToastKind::warning);

    if (options_.report && !options_.quitAfterScan) {
        connect(model_.get(), &AppModel::bootstrapFinished, this, [] {
            std::printf("tovarin: first scans done\n");
            std::fflush(stdout);
        });
    }
    // The developer's diagnostics, when the environment asks for them. A scripted run quits through
    // the ordinary path (the index is saved) but leaves a staged update for the user's own quit.
    diagnostics_ = DevTools::startDiagnostics(*model_, statusItem_.get(), [this] {
        applyUpdateOnQuit_ = false;
        QCoreApplication::quit();
    });

    if (options_.quitAfterScan) {
        connect(model_.get(), &AppModel::bootstrapFinished, this, [this] {
            // Let the last scan results be prepared and applied, then quit through the normal path.
            auto check = std::make_shared<std::function<void(int)>>();
            *check = [this, check](int rounds) {
                if ((!model_->feed().publishScheduled() && rounds >= 6) || rounds > 200) {
                    size_t sessions = 0;
                    for (auto agent : model_->feed().installedAgents()) sessions += model_->feed().store(agent).sessions().size();
                    // The monotonic clock lets whoever started the process count from its start,
                    // the loading of the libraries included.
                    std::printf("tovarin: %zu agents installed, %zu sessions shown, first paint after %.0f ms "
                                "(monotonic clock %.6f s)\n",
                                model_->feed().installedAgents().size(), sessions,
                                firstPaintAt_ < 0 ? -1.0 : (firstPaintAt_ - startedAt_) * 1000, firstPaintClock_);
                    std::fflush(stdout);
                    // Saved here rather than on the way out, so a failed save makes the exit status.
                    quitting();
                    QCoreApplication::exit(savedAtQuit_ ? 0 : 1);
                    return;
                }
                QTimer::singleShot(50, this, [check, rounds] { (*check)(rounds + 1); });
            };
            (*check)(0);
        });
    }
    DevTools::startBench(*model_);
}

void CorvaneApp::handleURL(const QUrl& url) {
    if (!url.isValid()) return;
    model_->open(url);
}

void CorvaneApp::quitting() {
    if (flushed_) return;
    flushed_ = true;
    QElapsedTimer timer;
    timer.start();
    const auto bound = options_.quitAfterScan ? std::chrono::milliseconds(2000) : quitBound;
    quitDeadline_ = std::chrono::steady_clock::now() + bound;
    // Requests and tools under way end now: the threads they hold are waited for on the way out.
    QtHttpClient::stopAll();
    ludrel::ChildProcess::stopAll();
    const bool saved = model_->flushBeforeQuit(std::chrono::duration<double>(bound).count());
    model_->limits().flush();
    savedAtQuit_ = saved;
    // A benchmark's quit leaves a staged update staged: swapping the program under a measuring run
    // would change what the next run measures.
    // A scripted run's quit leaves it staged too.
    if (applyUpdateOnQuit_ && !model_->appContext().switches.bench) services_->updater().applyOnQuit();
    if (options_.report) {
        std::printf("tovarin: index %s in %lld ms\n", saved ? "saved" : "not saved", (long long)timer.elapsed());
        std::fflush(stdout);
    }
}

bool CorvaneApp::installThemeIcon(const QString& iconsFolder) {
    const QString folder = iconsFolder + "/hicolor/scalable/apps";
    const QString target = folder + "/tovarin.svg";
    if (QFileInfo::exists(target)) return false;
    const QByteArray bytes = AppIcon::svg();
    if (bytes.isEmpty() || !QDir().mkpath(folder)) return false;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

bool CorvaneApp::installTrayIcon(const QString& iconsFolder, const QString& name, const QByteArray& svg) {
    const QString folder = iconsFolder + "/hicolor/scalable/status";
    const QString target = folder + "/" + name + ".svg";
    // The name is the picture's digest: a file of that name holds this picture already.
    if (name.isEmpty() || name.contains('/') || svg.isEmpty() || QFileInfo::exists(target) || !QDir().mkpath(folder))
        return false;
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(svg) == svg.size() && out.commit();
}

bool CorvaneApp::installDesktopEntry(const QString& applicationsFolder, const QString& executable) {
    const QString target = applicationsFolder + "/tovarin.desktop";
    if (QFileInfo::exists(target)) return false;
    // A line break cannot be written in an Exec key at all: no entry rather than one that runs another line.
    const std::optional<QString> exec = desktopExecArgument(executable);
    if (!exec) return false;
    loadDesktopResource();
    QFile templ(":/desktop/tovarin.desktop");
    if (!templ.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(templ.readAll());
    text.replace("Exec=tovarin %u", "Exec=" + *exec + " %u");
    if (!QDir().mkpath(applicationsFolder)) return false;
    QSaveFile out(target);
    const QByteArray bytes = text.toUtf8();
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

}  // namespace corvane
