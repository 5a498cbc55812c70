// The widget host as a user meets it, in a private home on its own X display and session bus (its
// CTest entry starts Xvfb and dbus-run-session for it): placed widgets with their window flags,
// X11 states and sizes, a replaced, reloaded and deleted snapshot, a click on a working row, a second
// start, the autostart entry, and a writer that replaces the file a hundred times a second.
#include "CorvaneWidgets/WidgetGallery.h"
#include "CorvaneWidgets/WidgetHost.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "CorvaneWidgets/WidgetWindow.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Ludrel/Util/FS.h"
#include "Support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>

#ifdef TOVARIN_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace widget_host_under_x_tests {

using namespace corvwidgets;
using namespace corvwidgets::host;

namespace {

using testing_support::waitFor;

struct PrivateHome {
    QTemporaryDir dir;
    std::vector<std::pair<const char*, QByteArray>> saved;
    PrivateHome() {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/.local/share").toUtf8());
        std::filesystem::create_directories(WidgetStore::directory());
    }
    ~PrivateHome() {
        for (const auto& [name, value] : saved) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }
};

WidgetSnapshot sample(double generatedAt) {
    WidgetSnapshot s = WidgetSnapshot::placeholder(generatedAt);
    s.generatedAt = generatedAt;
    s.working = {{.id = "rollout 7#b", .agent = "codex", .title = "Profile the scan", .project = "ludrel",
                  .state = WidgetSnapshot::Session::State::running, .since = generatedAt - 300}};
    // The newest session is not a favourite, so the newest and the favourite cards begin apart.
    if (s.recent && !s.recent->empty()) {
        const std::string newest = s.cards(WidgetSnapshot::CardsShown::recent).front().id;
        for (auto& card : *s.recent) card.favorite = card.id != newest;
    }
    return s;
}

void writeSnapshot(const WidgetSnapshot& s) {
    ASSERT_FALSE(ludrel::FS::writeAtomically(WidgetStore::snapshotPath(), *WidgetStore::encode(s), 0600u));
}

#ifdef TOVARIN_HAVE_XCB
// A window's _NET_WM_STATE atoms by name, and its _NET_WM_DESKTOP (none when unset), as X holds them.
struct XStates {
    std::set<std::string> states;
    std::optional<uint32_t> desktop;
};

XStates xStatesOf(QWidget& window) {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    const auto id = xcb_window_t(window.winId());
    XStates out;
    if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr)) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            if (auto* n = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr)) {
                out.states.emplace(xcb_get_atom_name_name(n), size_t(xcb_get_atom_name_name_length(n)));
                free(n);
            }
        free(r);
    }
    if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr)) {
        if (xcb_get_property_value_length(r) == 4) out.desktop = *static_cast<const uint32_t*>(xcb_get_property_value(r));
        free(r);
    }
    return out;
}
#endif

// This process's resident memory in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST(WidgetHostUnderX, PlacedWidgetsFollowTheSnapshotAndOpenLinks) {
    if (!qEnvironmentVariableIsSet("TOVARIN_PRIVATE_BUS") || QApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs on its own X display and session bus (the WidgetHostUnderX CTest entry)";
    PrivateHome home;
    const double now = 1'718'454'600;
    writeSnapshot(sample(now));
    // Every kind the host draws, in each of its sizes; the working widget's large one is "w-working-large".
    WidgetConfig placed;
    int n = 0;
    for (const WidgetKind& kind : widgetKinds()) {
        if (!hasView(kind.kind)) continue;
        for (WidgetFamily f : kind.sizes) {
            placed.widgets.push_back({"w-" + std::string(kind.kind) + "-" + std::string(familyName(f)), std::string(kind.kind), f, "",
                                      10 * n, 10 * n, {}, {}});
            ++n;
        }
    }
    ASSERT_GE(placed.widgets.size(), 6u);
    // A sessions widget that shows the favourites (the others show the newest).
    const bool sessionsDrawn = hasView("sessions");
    if (sessionsDrawn)
        placed.widgets.push_back({"w-sessions-favorites", "sessions", WidgetFamily::small, "", 600, 600, {},
                                  WidgetSnapshot::CardsShown::favorites});
    ASSERT_FALSE(placed.save(WidgetConfig::path()));

    std::vector<QUrl> opened;
    WidgetHost host({.configPath = WidgetConfig::path(), .clock = [now] { return now; },
                     .opener = [&](const QUrl& url) { opened.push_back(url); }, .prefersDark = [] { return false; }});
    ASSERT_TRUE(host.start());
    ASSERT_EQ(host.windows().size(), placed.widgets.size());
    for (WidgetWindow* w : host.windows()) {
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowStaysOnBottomHint) << w->instance().id;
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE((flags & Qt::WindowType_Mask) == Qt::Tool);  // out of the taskbar
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(QSizeF(w->size()), familySize(w->instance().size));
        EXPECT_TRUE(waitFor([w] { return w->isVisible(); }));
#ifdef TOVARIN_HAVE_XCB
        // On every workspace, out of the taskbar and pager, and still below other windows.
        const XStates x = xStatesOf(*w);
        for (const char* state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_BELOW"})
            EXPECT_TRUE(x.states.contains(state)) << w->instance().id << " lacks " << state;
        EXPECT_EQ(x.desktop, 0xFFFFFFFFu) << w->instance().id;
#endif
    }
    EXPECT_TRUE(std::filesystem::exists(WidgetHost::defaultAutostartPath()));

    // Each sessions widget draws the cards it was set to: a small one is its first card.
    if (sessionsDrawn) {
        const WidgetSnapshot& shown = *host.snapshot();
        using Shown = WidgetSnapshot::CardsShown;
        ASSERT_FALSE(shown.cards(Shown::favorites).empty());
        ASSERT_NE(shown.cards(Shown::favorites).front().id, shown.cards(Shown::recent).front().id);
        for (auto [id, cards] : {std::pair{"w-sessions-favorites", Shown::favorites}, std::pair{"w-sessions-small", Shown::recent}}) {
            WidgetWindow* w = host.window(id);
            ASSERT_NE(w, nullptr) << id;
            w->grab();  // drawn now, whether or not X has exposed it yet
            EXPECT_EQ(w->linkAt({85, 85}), DeepLink::session(shown.cards(cards).front().id)) << id;
        }
    }

    // A replaced file is read without being asked.
    const int before = host.reads();
    writeSnapshot(sample(now + 5));
    EXPECT_TRUE(waitFor([&] { return host.snapshot() && host.snapshot()->generatedAt == now + 5; }));
    for (WidgetWindow* w : host.windows()) EXPECT_EQ(w->shownSnapshot()->generatedAt, now + 5) << w->instance().id;
    EXPECT_GT(host.reads(), before);

    // The app set to Dark: its widgets and gallery are drawn dark though the desktop is light; set back
    // to follow the desktop, they are light again.
    WidgetSnapshot darkApp = sample(now + 6);
    darkApp.appearance = "dark";
    writeSnapshot(darkApp);
    EXPECT_TRUE(waitFor([&] { return host.snapshot() && host.snapshot()->generatedAt == now + 6; }));
    for (WidgetWindow* w : host.windows()) EXPECT_TRUE(w->drawnDark()) << w->instance().id;
    host.ShowGallery();
    ASSERT_NE(host.gallery(), nullptr);
    EXPECT_TRUE(host.gallery()->drawnDark());
    writeSnapshot(sample(now + 7));
    EXPECT_TRUE(waitFor([&] { return host.snapshot() && host.snapshot()->generatedAt == now + 7; }));
    for (WidgetWindow* w : host.windows()) EXPECT_FALSE(w->drawnDark()) << w->instance().id;
    EXPECT_FALSE(host.gallery()->drawnDark());
    host.gallery()->hide();

    // The app's reload call, from another connection on the bus.
    QDBusConnection probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "widget-probe");
    const int beforeCall = host.reads();
    const QDBusMessage reply = probe.call(
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, "ReloadAllTimelines"), QDBus::BlockWithGui, 20000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_GT(host.reads(), beforeCall);

    // A click on the working widget's row opens its session.
    WidgetWindow* working = host.window("w-working-large");
    ASSERT_NE(working, nullptr);
    QApplication::processEvents();
    working->repaint();
    QPointF row;
    for (int y = 0; y < working->height() && row.isNull(); y += 2)
        if (working->linkAt({100, double(y)}).startsWith("tovarin://session/")) row = {100, double(y)};
    ASSERT_FALSE(row.isNull());
    QMouseEvent press(QEvent::MouseButtonPress, row, working->mapToGlobal(row), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, row, working->mapToGlobal(row), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(working, &press);
    QApplication::sendEvent(working, &release);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "tovarin://session/rollout%207%23b");

    // A deleted file: every widget falls back to its empty state.
    std::filesystem::remove(WidgetStore::snapshotPath());
    EXPECT_TRUE(waitFor([&] { return !host.snapshot().has_value(); }));
    EXPECT_FALSE(host.windows()[0]->shownSnapshot().has_value());

    // A second start hands over to this host, which opens its gallery.
    QProcess second;
    second.start(QStringLiteral(TOVARIN_WIDGETS_HOST), {});
    EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return host.gallery() && host.gallery()->isVisible(); }));
    EXPECT_TRUE(host.gallery()->showsSamples());  // no file now: the sample data

    // Removing the last widget removes the autostart entry.
    bool finished = false;
    QObject::connect(&host, &WidgetHost::finished, [&] { finished = true; });
    for (const auto& w : placed.widgets) host.remove(w.id);
    EXPECT_FALSE(std::filesystem::exists(WidgetHost::defaultAutostartPath()));
    EXPECT_TRUE(WidgetConfig::load(WidgetConfig::path()).config.widgets.empty());
    host.gallery()->close();
    EXPECT_TRUE(finished);
}

TEST(WidgetHostUnderX, AFileReplacedAHundredTimesASecondIsReadAFewTimes) {
    if (!qEnvironmentVariableIsSet("TOVARIN_PRIVATE_BUS") || QApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs on its own X display and session bus (the WidgetHostUnderX CTest entry)";
    PrivateHome home;
    const double now = 1'718'454'600;
    writeSnapshot(sample(now));
    WidgetConfig placed;
    placed.widgets.push_back({"w1", "working", WidgetFamily::large, "", 40, 40, {}, {}});
    placed.widgets.push_back({"w2", "limits", WidgetFamily::extraLarge, "", 40, 440, {}, {}});
    ASSERT_FALSE(placed.save(WidgetConfig::path()));
    WidgetHost host({.configPath = WidgetConfig::path(), .clock = [now] { return now; }, .opener = [](const QUrl&) {},
                     .prefersDark = [] { return false; }});
    ASSERT_TRUE(host.start());
    ASSERT_TRUE(waitFor([&] { return host.window("w1")->isVisible(); }));
    QApplication::processEvents();

    // Another process's writer: a new file every 10 ms, each renamed over the last.
    constexpr int kReplacements = 300;
    const long memoryBefore = residentBytes();
    const int readsBefore = host.reads();
    std::atomic<bool> written{false};
    std::atomic<int> failures{0};
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&] {
        for (int i = 1; i <= kReplacements; ++i) {
            if (ludrel::FS::writeAtomically(WidgetStore::snapshotPath(), *WidgetStore::encode(sample(now + i)), 0600u)) ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        written = true;
    });
    const bool finished = waitFor([&] { return written.load(); }, 300000);
    writer.join();
    ASSERT_TRUE(finished);
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(failures.load(), 0);

    // The widgets end on the newest file, and the burst cost at most one read per gap (and one at each
    // end), whatever the speed of the machine.
    EXPECT_TRUE(waitFor([&] { return host.snapshot() && host.snapshot()->generatedAt == now + kReplacements; }));
    EXPECT_EQ(host.window("w1")->shownSnapshot()->generatedAt, now + kReplacements);
    const int reads = host.reads() - readsBefore;
    EXPECT_LE(reads, elapsed / WidgetHost::kReadGapMs + 2) << "in " << elapsed << " ms";
    EXPECT_LT(reads, kReplacements);
    // Nothing is kept per read.
    EXPECT_LT(residentBytes() - memoryBefore, 32L << 20);
}

}  // namespace widget_host_under_x_tests
