// Quitting with Ctrl+Q while the tray item is shown: the real executable on an X server and a private
// session bus of their own (the CTest entry "QuitWithTrayItem.UnderXvfb" starts them), its item
// registered with a fake watcher that reads it as a desktop's host does, or docked in a fake X11 tray.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <functional>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Ludrel/Index/SessionIndex.h"
#include "Support/FakeStatusWatcher.h"
#include "Support/FakeXEmbedTray.h"
#include "Support/LaunchHome.h"
#include "Support/OtherWindowKeys.h"

namespace quit_tests {

using namespace corvane::testing;

namespace {

bool onPrivateBus() {
    return !qEnvironmentVariableIsEmpty("TOVARIN_PRIVATE_BUS") && QGuiApplication::platformName() == QLatin1String("xcb");
}

// Reads the process's output into `out` until it holds `marker` or 60 s passed.
bool readUntil(QProcess& p, QByteArray& out, const char* marker) {
    QDeadlineTimer deadline(60000);
    while (!out.contains(marker) && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    return out.contains(marker);
}

// Starts the application, waits until `itemShown` says its tray item is there, types Ctrl+Q into its
// window (or into the window `into` opens from it and returns) and checks that the process ends with
// status 0, the index saved.
void quitsWithTheItemShown(const std::function<bool()>& itemShown,
                           const std::function<uint32_t(const QProcess& app, uint32_t window)>& into = {}) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir home;
    copyFixtureHome(home.path(), "app-home");
    QProcessEnvironment env = launchEnvironment(home.path());
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(tovarinPath(), {"--report"});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(readUntil(app, out, "first scans done")) << out.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(itemShown, 20000)) << "the item is shown";
    uint32_t window = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = mappedWindowOf(app.processId())) != 0; }, 20000));
    if (into) ASSERT_NE(window = into(app, window), 0u);
    ASSERT_TRUE(focusWindow(window));
    QTest::qWait(300);  // the application hears of its focus

    QElapsedTimer quit;
    quit.start();
    ASSERT_TRUE(sendControlKey(window, 'q'));
    ASSERT_TRUE(app.waitForFinished(20000)) << "Ctrl+Q quits";
    const qint64 ms = quit.elapsed();
    out += app.readAllStandardOutput();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("index saved")) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(
        home.filePath(QString(".local/share/Tovarin/Index/v%1/codex.plist").arg(ludrel::SessionIndex::formatVersion))));
    // For the record of a run by hand; the figure's target lives in bench_app_quit.
    std::printf("Ctrl+Q to the end of the process: %lld ms\n", (long long)ms);
}

}  // namespace

TEST(QuitWithTrayItem, CtrlQWithTheItemShownSavesTheIndexAndEndsTheProcess) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    FakeStatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    quitsWithTheItemShown([&] { return !watcher.senders().isEmpty(); });
}

// The panel a click on the item opens takes the keyboard (it is a popup): the key goes to it.
TEST(QuitWithTrayItem, CtrlQInTheOpenTrayPanelQuitsAsFromTheWindow) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    FakeStatusWatcher watcher;
    ASSERT_TRUE(watcher.start());
    quitsWithTheItemShown([&] { return !watcher.senders().isEmpty(); }, [&](const QProcess& app, uint32_t main) {
        // The host's click on the item, as a desktop's tray sends it.
        QDBusMessage click = QDBusMessage::createMethodCall(watcher.senders().front(), QStringLiteral("/StatusNotifierItem"),
                                                            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        click << 600 << 10;
        uint32_t panel = 0;
        if (!QDBusConnection::sessionBus().send(click)) return panel;
        QTest::qWaitFor(
            [&] {
                for (uint32_t w : mappedWindowsOf(app.processId()))
                    if (w != main) panel = w;
                return panel != 0;
            },
            20000);
        return panel;
    });
}

TEST(QuitWithTrayItem, CtrlQWithTheIconInAnX11TraySavesTheIndexAndEndsTheProcess) {
    if (!onPrivateBus()) GTEST_SKIP() << "runs on an X server and a session bus of its own, which its CTest entry starts";
    FakeXEmbedTray tray;
    ASSERT_TRUE(tray.start());
    quitsWithTheItemShown([&] { return !tray.requests().empty() && tray.holds(tray.requests().back()); });
}

}  // namespace quit_tests
