#pragma once
// The desktop application around the root state: the launch sequence, the main window,
// links of the tovarin: scheme from the desktop or a second launch, the last-window rule, and the
// quit path that saves the session index and waits for nothing past its bound.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "Corvane/App/ApplicationContext.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/ScrollDeferral.h"

class QApplication;

namespace corvane {

class MenuBarLiveSource;
class RootView;
class StatusItemController;
class TrayBackend;

class CorvaneApp final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Quit once the first scan of every installed agent was published (headless checks).
        bool quitAfterScan = false;
        // Leave the user's desktop alone (no desktop entry installed).
        bool touchDesktop = true;
        // Print to standard output when the first scans ended and whether quitting saved the index.
        bool report = false;
        // The session index, when it was made (and its reading begun) before the application;
        // none: the application makes its own.
        std::shared_ptr<ludrel::SessionIndex> index;
    };

    // A user's quit waits this long at most, from its start, for the index's save and the workers
    // (a scan stops at its next file; what it read and could not save in time is read again at the
    // next start). A quit after the scripted scan waits for its save up to 2 seconds, since it is
    // there to save it.
    static constexpr std::chrono::milliseconds quitBound{400};

    CorvaneApp(QApplication& app, Options options);
    // Waits for the workers without a bound when `finish` did not run first.
    ~CorvaneApp() override;

    // After the event loop: closes the windows and waits, up to the quit's bound, for the workers
    // and the index's saves. False when some still run: they reach into the state, so the caller
    // ends the process without destroying it (the index's files stay whole).
    bool finish();

    AppModel& model() { return *model_; }
    void launch();
    void handleURL(const QUrl& url);
    RootView* showMain();
    // The tray item; none before `launch`.
    StatusItemController* statusItem() { return statusItem_.get(); }

    // Writes the x-scheme-handler desktop entry into the user's applications folder when it is
    // not there yet, its Exec key quoted by the Desktop Entry rules; returns whether it wrote one. A
    // program path with a line break gets no entry.
    static bool installDesktopEntry(const QString& applicationsFolder, const QString& executable);
    // Writes the application's icon into the hicolor theme under `iconsFolder` (the user's
    // ".local/share/icons") when it is not there yet, so the entry's Icon=tovarin finds it; returns
    // whether it wrote one.
    static bool installThemeIcon(const QString& iconsFolder);
    // Writes a symbolic picture of the tray item into the hicolor theme's status icons under
    // `iconsFolder` when it is not there yet, so a tray host that draws symbolic icons in its own
    // colours finds the item's icon by `name`; returns whether it wrote one.
    static bool installTrayIcon(const QString& iconsFolder, const QString& name, const QByteArray& svg);

private:
    void updateLastWindowRule();
    void startStatusItem();
    void quitting();

    QApplication& app_;
    Options options_;
    std::unique_ptr<QtScheduler> scheduler_;
    std::unique_ptr<ScrollDeferral> scroll_;
    std::unique_ptr<ApplicationContext> services_;
    std::unique_ptr<AppModel> model_;
    QPointer<RootView> main_;
    std::unique_ptr<TrayBackend> tray_;
    std::unique_ptr<MenuBarLiveSource> menuBarSource_;
    std::unique_ptr<StatusItemController> statusItem_;
    bool trayDark_ = false;
    bool launched_ = false;
    double startedAt_ = 0;
    double firstPaintAt_ = -1;
    double firstPaintClock_ = -1;  // CLOCK_MONOTONIC seconds at the first paint
    bool flushed_ = false;
    bool finished_ = false;
    // When the quit stops waiting; none (the latest time) before a quit.
    std::chrono::steady_clock::time_point quitDeadline_ = std::chrono::steady_clock::time_point::max();
    bool savedAtQuit_ = true;
    bool applyUpdateOnQuit_ = true;
    std::unique_ptr<QObject> diagnostics_;  // the scripted run and its work, joined before the state goes
};

}  // namespace corvane
