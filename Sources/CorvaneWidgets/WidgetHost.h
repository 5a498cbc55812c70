#pragma once
// The widget host: one per user. It keeps the placed widgets (widgets.json), one window each, and
// feeds them the snapshot the app writes: read again as soon as the file is replaced (a watch on the
// widgets' folder, since the app's atomic rename makes a new file), when the app calls
// ReloadAllTimelines on the session bus, and at the latest 900 s after the last read. Every minute
// each widget is drawn again with now moving on. A second start hands over to the running host
// (ShowGallery on the bus) and exits. The host quits when no widget is placed and the gallery is
// closed.
//
// What it touches outside itself goes through Options, so tests run it against temporary folders,
// a clock of their own and an opener that records links.

#include "CorvaneWidgets/WidgetConfig.h"
#include "CorvaneWidgets/WidgetTimeline.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvwidgets::host {

class WidgetWindow;
class WidgetGallery;

inline constexpr const char* kBusService = "com.quenmoor.Tovarin.Widgets";
inline constexpr const char* kBusPath = "/com/quenmoor/Tovarin/Widgets";
inline constexpr const char* kBusInterface = "com.quenmoor.Tovarin.Widgets";

class WidgetHost final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quenmoor.Tovarin.Widgets")
public:
    struct Options {
        std::string configPath = WidgetConfig::path();
        std::string snapshotPath;   // default: the store's
        std::string autostartPath;  // default: ~/.config/autostart/tovarin-widgets.desktop
        QString executable;         // written into the autostart entry
        std::function<double()> clock;
        std::function<void(const QUrl&)> opener;  // default: QDesktopServices::openUrl
        std::function<bool()> prefersDark;        // default: the desktop's colour scheme
    };

    explicit WidgetHost(Options options, QObject* parent = nullptr);
    ~WidgetHost() override;

    // A running host took the request to show its gallery: this process should exit.
    static bool handOff();
    // Loads the placed widgets, claims the bus name and shows the windows; the gallery when none is
    // placed. False when another host owns the bus name.
    bool start();

    void reload();
    void tick();

    std::vector<WidgetWindow*> windows() const;
    WidgetWindow* window(const std::string& id) const;
    WidgetGallery* gallery() const;
    const WidgetConfig& config() const { return config_; }
    const std::optional<WidgetSnapshot>& snapshot() const { return snapshot_; }
    // Reads so far (a replaced file read once).
    int reads() const { return reads_; }
    // The least time between two reads that the file's own changes start.
    static constexpr int kReadGapMs = 250;
    static std::string defaultAutostartPath();

    void add(const std::string& kind, WidgetFamily family);
    void remove(const std::string& id);
    void resize(const std::string& id, WidgetFamily family);
    void configure(const std::string& id, std::vector<std::string> selection, WidgetSnapshot::CardsShown shown);

public Q_SLOTS:
    Q_SCRIPTABLE void ReloadAllTimelines();
    Q_SCRIPTABLE void ShowGallery();

Q_SIGNALS:
    void snapshotRead();
    void finished();

private:
    void watch();
    void scheduleRead();
    void readNow();
    void present();
    void save();
    void syncAutostart();
    void edit(const std::string& id);
    void quitWhenIdle();
    WidgetWindow* makeWindow(const WidgetInstance& instance);
    static bool hasViewFor(const std::string& kind);
    double now() const;

    Options options_;
    WidgetConfig config_;
    bool configWritable_ = true;
    std::optional<WidgetSnapshot> snapshot_;
    std::vector<std::unique_ptr<WidgetWindow>> windows_;
    QPointer<WidgetGallery> gallery_;
    QFileSystemWatcher watcher_;
    QTimer reloadTimer_, minuteTimer_;
    bool readPending_ = false;
    QElapsedTimer lastRead_;
    QString stamp_;
    int reads_ = 0;
    bool wantsDark() const;
    bool dark_ = false;
};

}  // namespace corvwidgets::host
