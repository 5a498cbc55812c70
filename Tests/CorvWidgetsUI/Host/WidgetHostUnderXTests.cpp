// The widget host as a user meets it, in a private home on its own X display and session bus (its
// CTest entry runs it under xvfb-run and dbus-run-session): placed widgets with their window flags and
// sizes, a replaced, reloaded and deleted snapshot, a click on a working row, a second start and the
// autostart entry.
#include "CorvaneWidgets/WidgetGallery.h"
#include "CorvaneWidgets/WidgetHost.h"
#include "CorvaneWidgets/WidgetWindow.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Ludrel/Util/FS.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>

using namespace corvwidgets;
using namespace corvwidgets::host;

namespace {

// Runs the event loop until `done` holds, for at most `ms` (generous: the machine may be loaded).
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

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
    return s;
}

void writeSnapshot(const WidgetSnapshot& s) {
    ASSERT_FALSE(ludrel::FS::writeAtomically(WidgetStore::snapshotPath(), *WidgetStore::encode(s), 0600u));
}

}  // namespace

TEST(WidgetHostUnderX, PlacedWidgetsFollowTheSnapshotAndOpenLinks) {
    if (!qEnvironmentVariableIsSet("TOVARIN_PRIVATE_BUS") || QApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs on its own X display and session bus (the WidgetHostUnderX CTest entry)";
    PrivateHome home;
    const double now = 1'718'454'600;
    writeSnapshot(sample(now));
    WidgetConfig placed;
    int n = 0;
    for (WidgetFamily f : allFamilies) placed.widgets.push_back({"w" + std::to_string(++n), "limits", f, "", 10 * n, 10 * n, {}, {}});
    placed.widgets.push_back({"w5", "working", WidgetFamily::medium, "", 400, 40, {}, {}});
    placed.widgets.push_back({"w6", "working", WidgetFamily::large, "", 400, 240, {}, {}});
    ASSERT_FALSE(placed.save(WidgetConfig::path()));

    std::vector<QUrl> opened;
    WidgetHost host({.configPath = WidgetConfig::path(), .clock = [now] { return now; },
                     .opener = [&](const QUrl& url) { opened.push_back(url); }, .prefersDark = [] { return false; }});
    ASSERT_TRUE(host.start());
    ASSERT_EQ(host.windows().size(), 6u);
    for (WidgetWindow* w : host.windows()) {
        const Qt::WindowFlags flags = w->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowStaysOnBottomHint) << w->instance().id;
        EXPECT_TRUE(flags & Qt::FramelessWindowHint);
        EXPECT_TRUE((flags & Qt::WindowType_Mask) == Qt::Tool);  // out of the taskbar
        EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(QSizeF(w->size()), familySize(w->instance().size));
        EXPECT_TRUE(waitFor([w] { return w->isVisible(); }));
    }
    EXPECT_TRUE(std::filesystem::exists(WidgetHost::defaultAutostartPath()));

    // A replaced file is read without being asked.
    const int before = host.reads();
    writeSnapshot(sample(now + 5));
    EXPECT_TRUE(waitFor([&] { return host.snapshot() && host.snapshot()->generatedAt == now + 5; }));
    EXPECT_EQ(host.windows()[0]->shownSnapshot()->generatedAt, now + 5);
    EXPECT_GT(host.reads(), before);

    // The app's reload call, from another connection on the bus.
    QDBusConnection probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "widget-probe");
    const int beforeCall = host.reads();
    const QDBusMessage reply = probe.call(
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, "ReloadAllTimelines"), QDBus::BlockWithGui, 20000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_GT(host.reads(), beforeCall);

    // A click on the working widget's row opens its session.
    WidgetWindow* working = host.window("w6");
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
