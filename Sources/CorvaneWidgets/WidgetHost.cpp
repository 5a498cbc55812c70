/*
 * Keeps three things in step: the placed widgets in config_, one window for each that can be
 * drawn, and the last snapshot read. A file change, the bus call and the 900 s timer lead to
 * readNow(), which replaces snapshot_ and restarts that timer; present() then gives each window
 * its data and arms the next minute's redraw. Windows and gallery report user actions as signals,
 * and those that change a widget update config_ and end in save(), which also brings the autostart
 * entry in line. start() comes first: it claims the bus name before any file is read.
 */
#include "CorvaneWidgets/WidgetHost.h"

#include "CorvaneTheme/DesktopEntry.h"
#include "CorvaneTheme/DesktopScheme.h"
#include "CorvaneWidgets/AgentChoices.h"
#include "CorvaneWidgets/EditWidgetDialog.h"
#include "CorvaneWidgets/WidgetGallery.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "CorvaneWidgets/WidgetWindow.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace corvwidgets::host {

// Fills in what the caller left out of Options, so the other methods call the clock, opener and
// prefersDark without testing them. An empty `executable` stays empty here and is resolved in
// syncAutostart().
WidgetHost::WidgetHost(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    if (options_.snapshotPath.empty()) options_.snapshotPath = WidgetStore::snapshotPath();
    if (options_.autostartPath.empty()) options_.autostartPath = defaultAutostartPath();
    if (!options_.clock) options_.clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; };
    if (!options_.opener) options_.opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!options_.prefersDark) options_.prefersDark = [] { return corvane::systemPrefersDark(); };
    // Both timers are single-shot and armed again by the work they start: readNow() sets the
    // reload, present() the next minute. A read or redraw for another reason thus moves the
    // deadline instead of adding a second one.
    reloadTimer_.setSingleShot(true);
    connect(&reloadTimer_, &QTimer::timeout, this, &WidgetHost::reload);
    minuteTimer_.setSingleShot(true);
    connect(&minuteTimer_, &QTimer::timeout, this, &WidgetHost::tick);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &WidgetHost::scheduleRead);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &WidgetHost::scheduleRead);
}

WidgetHost::~WidgetHost() {
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected()) {
        bus.unregisterObject(kBusPath);
        bus.unregisterService(kBusService);
    }
    // The gallery is made without a parent, so nothing else in the host deletes it; the pointer is
    // null when it was never opened.
    delete gallery_.data();
}

std::string WidgetHost::defaultAutostartPath() {
    return ludrel::AppIdentity::configBase() + "/autostart/tovarin-widgets.desktop";
}

// Blocks for up to 5 s on the running host's answer. No session bus, no registered service, an
// error or a timeout all give false, so true means that the other host did answer.
bool WidgetHost::handOff() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kBusService)) return false;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, "ShowGallery"), QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool WidgetHost::start() {
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected()) {
        // Claimed before anything is loaded or written, so a second host gives up here without
        // touching the first one's files. Without a session bus the host runs all the same, only
        // unreachable for ReloadAllTimelines and ShowGallery.
        if (!bus.registerService(kBusService)) return false;
        bus.registerObject(kBusPath, this, QDBusConnection::ExportScriptableSlots);
    }
    auto loaded = WidgetConfig::load(options_.configPath);
    if (loaded.aside) qWarning("widgets: %s was not readable and is kept as %s", options_.configPath.c_str(), loaded.aside->c_str());
    // When the load reports the file as unreadable, save() leaves it alone for this whole run, so
    // the config in memory does not replace what is on disk.
    configWritable_ = !loaded.unreadable;
    config_ = std::move(loaded.config);
    watch();
    readNow();
    // Widgets of a kind that cannot be drawn get no window but stay in config_, so a later save
    // still writes them. show() is qualified because WidgetWindow has a show() of its own that
    // takes the data and hides QWidget's.
    for (const auto& w : config_.widgets)
        if (hasViewFor(w.kind)) makeWindow(w)->QWidget::show();
    // readNow() has presented already, but before there were windows; this call gives them their
    // first data.
    present();
    syncAutostart();
    if (windows_.empty()) ShowGallery();
    return true;
}

bool WidgetHost::hasViewFor(const std::string& kind) { return widgetKind(kind) && hasView(kind); }

void WidgetHost::watch() {
    // The folder (a replaced file is a new entry) and, until it exists, its parent.
    const QFileInfo file(QString::fromStdString(options_.snapshotPath));
    const QString dir = file.absolutePath();
    // The paths are set anew each time: a watch on a file ends when that file is replaced, and the
    // folder may have come into being since the last call. The lists are tested first because
    // removePaths() warns about an empty one.
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (QFileInfo(dir).isDir()) watcher_.addPath(dir);
    else if (QFileInfo(QFileInfo(dir).absolutePath()).isDir()) watcher_.addPath(QFileInfo(dir).absolutePath());
    // The folder's watch reports entries that come and go; a file rewritten in place needs a watch
    // of its own.
    if (file.exists()) watcher_.addPath(file.absoluteFilePath());
}

// What identifies one version of the file: a replaced file is another inode, a rewritten one another
// time or size. Empty when there is no file.
static QString fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Inode 12, changed at 100 s and 5 ns, 900 bytes long, gives "12:100.5:900".
    return QStringLiteral("%1:%2.%3:%4")
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(qlonglong(st.st_size));
}

void WidgetHost::scheduleRead() {
    // A change after a quiet spell is read as soon as the event loop is free: no delay of our own. A
    // writer that replaces the file again and again is read at most once per gap, the last time after
    // its last change, so a burst costs a few reads and the widgets still end on the newest file.
    if (readPending_) return;
    readPending_ = true;
    // With the 250 ms gap, a change 100 ms after the last read waits 150 ms and one after 400 ms
    // waits 0. Before any read the full gap counts as passed.
    const qint64 since = lastRead_.isValid() ? lastRead_.elapsed() : kReadGapMs;
    QTimer::singleShot(int(std::max<qint64>(0, kReadGapMs - since)), this, [this] {
        // Cleared and watched again before the stamp is compared, so a change that comes in from
        // here on schedules a read of its own.
        readPending_ = false;
        watch();
        // The folder's watch also fires for other files in it, and one replacement can fire
        // several times; an unchanged stamp costs no read.
        if (fileStamp(options_.snapshotPath) != stamp_) readNow();
    });
}

void WidgetHost::readNow() {
    lastRead_.start();
    // Taken before the file is read. If the file is replaced in between, the stored stamp is the
    // older one, and the next notice sees a difference and reads again; the other order could miss
    // that version.
    stamp_ = fileStamp(options_.snapshotPath);
    snapshot_ = WidgetStore::readFile(options_.snapshotPath);
    ++reads_;
    // Only reloadAt is used here, so one entry is enough. Every read restarts the timer with about
    // 900,000 ms, whatever led to it.
    const Timeline timeline = entries(snapshot_, WidgetSnapshot::CardsShown::recent, false, now());
    reloadTimer_.start(int((timeline.reloadAt - now()) * 1000));
    present();
    Q_EMIT snapshotRead();
}

// Unlike scheduleRead(), this reads at once, with neither the gap nor the stamp compared.
void WidgetHost::reload() {
    watch();
    readNow();
}

void WidgetHost::ReloadAllTimelines() { reload(); }

void WidgetHost::tick() { present(); }

bool WidgetHost::wantsDark() const {
    // The app's own choice, when it made one, else the desktop's: the widgets look like its windows.
    if (snapshot_ && snapshot_->appearance) return *snapshot_->appearance == "dark";
    return options_.prefersDark();
}

double WidgetHost::now() const { return options_.clock(); }

void WidgetHost::present() {
    const double t = now();
    // The old value is kept to notice a switch: opening the gallery rebuilds all its previews, so
    // that is done only when it is visible and the appearance changed.
    const bool wasDark = std::exchange(dark_, wantsDark());
    if (gallery_ && gallery_->isVisible() && wasDark != dark_) gallery_->open(snapshot_, dark_);
    for (auto& w : windows_) {
        const WidgetInstance& i = w->instance();
        // A copy for each window, since showing() narrows it to the agents chosen for that widget
        // while snapshot_ must stay whole for the others. Kinds without a choice of agents get it
        // unnarrowed.
        std::optional<WidgetSnapshot> shown = snapshot_;
        const WidgetKind* kind = widgetKind(i.kind);
        if (shown && kind && kind->query != AgentQuery::none) shown = shown->showing(i.selection);
        w->show(shown, t, dark_);
    }
    // The next repaint on the next minute, when the clock's seconds turn over.
    const double next = 60 - std::fmod(t, 60);
    minuteTimer_.start(int(std::clamp(next, 1.0, 60.0) * 1000));
}

// The host keeps ownership; a pointer from here or from window() is good only until that widget is
// removed.
std::vector<WidgetWindow*> WidgetHost::windows() const {
    std::vector<WidgetWindow*> out;
    for (const auto& w : windows_) out.push_back(w.get());
    return out;
}

WidgetGallery* WidgetHost::gallery() const { return gallery_.data(); }

WidgetWindow* WidgetHost::window(const std::string& id) const {
    for (const auto& w : windows_)
        if (w->instance().id == id) return w.get();
    return nullptr;
}

WidgetWindow* WidgetHost::makeWindow(const WidgetInstance& instance) {
    auto made = std::make_unique<WidgetWindow>(instance);
    // A screen that is gone: the widget moves onto the primary one.
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == QString::fromStdString(instance.screen)) screen = s;
    // Also covers a screen that still exists but no longer contains the saved place. The window
    // moves only if its corner is off the primary screen too, and the new place is not written to
    // config_: the saved one stays until the user drags the widget.
    if (!screen || !screen->geometry().intersects(made->geometry())) {
        if (QScreen* primary = QGuiApplication::primaryScreen(); primary && !primary->geometry().contains(made->pos()))
            made->move(primary->availableGeometry().topLeft() + QPoint(24, 24));
    }
    connect(made.get(), &WidgetWindow::openRequested, this, [this](const QString& url) { options_.opener(QUrl(url)); });
    connect(made.get(), &WidgetWindow::moved, this, [this](const QString& id, QPoint at) {
        for (auto& w : config_.widgets)
            if (w.id == id.toStdString()) {
                w.x = at.x(), w.y = at.y();
                // The screen's name is stored with the position, as makeWindow() looks the screen
                // up by name at the next start.
                if (auto* win = window(w.id); win && win->screen()) w.screen = win->screen()->name().toStdString();
            }
        save();
    });
    connect(made.get(), &WidgetWindow::editRequested, this, [this](const QString& id) { edit(id.toStdString()); });
    connect(made.get(), &WidgetWindow::resizeRequested, this,
            [this](const QString& id, int family) { resize(id.toStdString(), WidgetFamily(family)); });
    connect(made.get(), &WidgetWindow::galleryRequested, this, &WidgetHost::ShowGallery);
    connect(made.get(), &WidgetWindow::removeRequested, this, [this](const QString& id) {
        // After the menu has closed: the window that asked is deleted.
        QTimer::singleShot(0, this, [this, id] { remove(id.toStdString()); });
    });
    // The vector owns the window from here. The raw pointer stays good when the vector grows,
    // because only the unique_ptr is moved.
    windows_.push_back(std::move(made));
    return windows_.back().get();
}

void WidgetHost::add(const std::string& kind, WidgetFamily family) {
    const WidgetKind* k = widgetKind(kind);
    // An unknown kind, a size the kind lacks or a kind without a view is ignored without a
    // message.
    if (!k || !k->supports(family) || !hasView(kind)) return;
    WidgetInstance w;
    w.id = config_.newId();
    w.kind = kind;
    w.size = family;
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // Offsets new widgets so that they don't cover each other: with no window open the step is 0,
    // with one 28, with seven 196, and with eight it is 0 again.
    const int step = int(windows_.size() % 8) * 28;
    w.x = area.left() + 24 + step;
    w.y = area.top() + 24 + step;
    if (QGuiApplication::primaryScreen()) w.screen = QGuiApplication::primaryScreen()->name().toStdString();
    config_.widgets.push_back(w);
    makeWindow(w)->QWidget::show();
    save();
    present();
}

// The id must not refer to a string inside either list, since both are changed while it is
// compared. Saving after the last widget is gone also deletes the autostart entry, and the host
// then finishes unless the gallery is open.
void WidgetHost::remove(const std::string& id) {
    std::erase_if(config_.widgets, [&](const WidgetInstance& w) { return w.id == id; });
    std::erase_if(windows_, [&](const std::unique_ptr<WidgetWindow>& w) { return w->instance().id == id; });
    save();
    quitWhenIdle();
}

// A size the kind doesn't support leaves the widget as it was. The window holds its own copy of
// the instance, so it is handed the changed one.
void WidgetHost::resize(const std::string& id, WidgetFamily family) {
    for (auto& w : config_.widgets)
        if (w.id == id && widgetKind(w.kind) && widgetKind(w.kind)->supports(family)) {
            w.size = family;
            if (auto* win = window(id)) win->setInstance(w);
        }
    save();
    present();
}

void WidgetHost::configure(const std::string& id, std::vector<std::string> selection, WidgetSnapshot::CardsShown shown) {
    for (auto& w : config_.widgets)
        if (w.id == id) {
            // Moved into the match, so ids have to be unique within the config.
            w.selection = std::move(selection);
            w.shown = shown;
            if (auto* win = window(id)) win->setInstance(w);
        }
    save();
    present();
}

void WidgetHost::edit(const std::string& id) {
    const WidgetWindow* win = window(id);
    if (!win) return;
    // A copy, because exec() below runs an event loop in which the window can be removed.
    // configure() looks the id up again and finds nothing in that case.
    const WidgetInstance instance = win->instance();
    const WidgetKind* kind = widgetKind(instance.kind);
    if (!kind || kind->query == AgentQuery::none) return;
    // The agents offered now, then those chosen earlier that the snapshot no longer offers.
    auto offered = AgentChoices::suggested(kind->query, snapshot_);
    for (const auto& chosen : AgentChoices::entities(instance.selection, snapshot_))
        if (std::none_of(offered.begin(), offered.end(), [&](const AgentEntity& e) { return e.id == chosen.id; }))
            offered.push_back(chosen);
    EditWidgetDialog dialog(*kind, offered, instance.selection, instance.shown, dark_);
    if (dialog.exec() == QDialog::Accepted) configure(id, dialog.selection(), dialog.shown());
}

void WidgetHost::ShowGallery() {
    if (!gallery_) {
        gallery_ = new WidgetGallery(options_.clock);
        connect(gallery_, &WidgetGallery::addRequested, this,
                [this](const QString& kind, int family) { add(kind.toStdString(), WidgetFamily(family)); });
        connect(gallery_, &WidgetGallery::closed, this, &WidgetHost::quitWhenIdle);
    }
    // Stored here as well, so that the next present() sees no switch and doesn't open the gallery
    // a second time.
    dark_ = wantsDark();
    gallery_->open(snapshot_, dark_);  // in the placed widgets' appearance
}

void WidgetHost::quitWhenIdle() {
    if (windows_.empty() && (!gallery_ || !gallery_->isVisible())) Q_EMIT finished();
}

void WidgetHost::save() {
    if (configWritable_) {
        if (std::error_code ec = config_.save(options_.configPath))
            qWarning("widgets: could not save %s: %s", options_.configPath.c_str(), ec.message().c_str());
    }
    syncAutostart();
}

// Follows config_.widgets, not the open windows: any placed widget, even one that can't be drawn,
// keeps the entry, and none removes it.
void WidgetHost::syncAutostart() {
    std::error_code ec;
    if (config_.widgets.empty()) {
        std::filesystem::remove(options_.autostartPath, ec);
        return;
    }
    const QString program = options_.executable.isEmpty() ? QCoreApplication::applicationFilePath() : options_.executable;
    const auto exec = corvane::desktopExecArgument(program);
    // Without a usable Exec value, an entry already on disk is left as it is.
    if (!exec) return;
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Tovarin Widgets\n"
                              "Comment=Tovarin's widgets on the desktop\nExec=" +
                              exec->toStdString() + "\nIcon=tovarin\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    // The error is not looked at here: if the folder can't be made, the write below fails and is
    // logged.
    std::filesystem::create_directories(std::filesystem::path(options_.autostartPath).parent_path(), ec);
    if (std::error_code wrote = ludrel::FS::writeAtomically(options_.autostartPath, entry, 0644u))
        qWarning("widgets: could not write %s: %s", options_.autostartPath.c_str(), wrote.message().c_str());
}

}  // namespace corvwidgets::host
