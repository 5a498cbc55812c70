// The tovarin executable started headless over a fixture home, and links handed from a second launch.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#include <QLocalSocket>

#include "Corvane/App/CorvaneApp.h"
#include "Corvane/App/SingleInstance.h"
#include "CorvaneTheme/AppIcon.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Support/LaunchHome.h"

namespace app_launch_tests {

namespace {

using corvane::testing::launchEnvironment;
using corvane::testing::tovarinPath;

void makeHome(const QTemporaryDir& dir) { corvane::testing::copyFixtureHome(dir.path(), "app-home"); }

// A file of the index, in the home's data folder.
QString indexFile(const char* name) {
    return QString(".local/share/Tovarin/Index/v%1/%2").arg(ludrel::SessionIndex::formatVersion).arg(name);
}

QString runOnce(const QString& home, int expectedExit = 0) {
    QProcess p;
    p.setProcessEnvironment(launchEnvironment(home));
    p.start(tovarinPath(), {"--quit-after-scan"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), expectedExit) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(AppLaunch, HeadlessStartShowsCachedThenScannedSessionsAndSavesTheIndex) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir dir;
    makeHome(dir);

    const QString first = runOnce(dir.path());
    EXPECT_TRUE(first.contains("1 sessions shown")) << first.toStdString();
    EXPECT_TRUE(first.contains("index saved")) << first.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(indexFile("codex.plist"))));

    // The second start shows the session from the index before any scan; the scan finds it again.
    const QString second = runOnce(dir.path());
    EXPECT_TRUE(second.contains("1 sessions shown")) << second.toStdString();
    EXPECT_TRUE(second.contains("index saved")) << second.toStdString();
    // A headless check leaves the desktop alone.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".local/share/applications/tovarin.desktop")));
}

TEST(AppLaunch, HeadlessStartFailsWhenTheIndexCannotBeSaved) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir dir;
    makeHome(dir);
    // A plain file where the index folder goes: no save can work, even for root.
    QDir().mkpath(dir.filePath(".local/share/Tovarin"));
    QFile blocker(dir.filePath(".local/share/Tovarin/Index"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString out = runOnce(dir.path(), 1);
    EXPECT_TRUE(out.contains("1 sessions shown")) << out.toStdString();
}

TEST(AppLaunch, TerminationSignalsQuitThroughThePathThatSavesTheIndex) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QTemporaryDir dir;
        makeHome(dir);
        QProcess p;
        p.setProcessEnvironment(launchEnvironment(dir.path()));
        p.start(tovarinPath(), {"--report"});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray out;
        QDeadlineTimer deadline(60000);
        while (!out.contains("first scans done") && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("first scans done")) << out.toStdString();
        // The scan's changes are only in memory: the index's own save comes 30 s after a change.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(indexFile("codex.plist"))));
        const QString socket = dir.filePath("run/tovarin-" + QString::number(::getuid()) + ".socket");
        EXPECT_TRUE(QFileInfo::exists(socket));

        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000)) << "signal " << signal;
        out += p.readAllStandardOutput();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(p.exitCode(), 0) << "signal " << signal;
        EXPECT_TRUE(out.contains("index saved")) << out.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(indexFile("codex.plist")))) << "signal " << signal;
        EXPECT_FALSE(QFileInfo::exists(socket)) << "signal " << signal;
    }
}

TEST(AppLaunch, SecondLaunchHandsItsLinkToTheRunningInstance) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tovarin-test.socket");
    corvane::SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    QSignalSpy urls(&first, &corvane::SingleInstance::urlReceived);
    QSignalSpy shows(&first, &corvane::SingleInstance::activationRequested);

    corvane::SingleInstance second(path);
    // The client blocks while the server waits for the event loop, so it runs on its own thread.
    std::atomic<bool> forwarded{false};
    std::thread client([&] {
        corvane::SingleInstance again(path);
        forwarded = again.forward({"tovarin://usage", "https://elsewhere.example/x"});
    });
    QTRY_VERIFY_WITH_TIMEOUT(forwarded.load(), 5000);
    client.join();
    QTRY_COMPARE_WITH_TIMEOUT(urls.count(), 1, 5000);
    EXPECT_EQ(urls.at(0).at(0).toUrl().toString(), "tovarin://usage");
    EXPECT_EQ(shows.count(), 1);  // the foreign link only brings the window forward

    // A socket left behind by a dead instance is taken over.
    QTemporaryDir other;
    const QString stale = other.filePath("stale.socket");
    QFile(stale).open(QIODevice::WriteOnly);
    corvane::SingleInstance taker(stale);
    EXPECT_TRUE(taker.listen());
}

// A peer that connects and sends nothing, or half a line and then nothing, is dropped after the
// quiet spell; one that goes on writing is heard.
TEST(AppLaunch, AConnectionThatSendsNothingIsDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tovarin-idle.socket");
    corvane::SingleInstance server(path, nullptr, 50);
    ASSERT_TRUE(server.listen());
    QSignalSpy urls(&server, &corvane::SingleInstance::urlReceived);
    for (const QByteArray& said : {QByteArray(), QByteArray("tovarin://us")}) {
        QLocalSocket peer;
        peer.connectToServer(path);
        ASSERT_TRUE(peer.waitForConnected(5000));
        if (!said.isEmpty()) peer.write(said);
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
    }
    EXPECT_EQ(urls.count(), 0);

    // The default is a few seconds, not forever.
    EXPECT_GT(corvane::SingleInstance::defaultIdleTimeoutMs, 0);
    EXPECT_LE(corvane::SingleInstance::defaultIdleTimeoutMs, 10000);
}

// A peer that sends a byte now and then, never quiet for the idle spell, is dropped at the end of the
// connection's lifetime all the same.
TEST(AppLaunch, AConnectionThatTricklesIsDroppedAtItsLifetime) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tovarin-trickle.socket");
    corvane::SingleInstance server(path, nullptr, 200, 400);
    ASSERT_TRUE(server.listen());
    QSignalSpy urls(&server, &corvane::SingleInstance::urlReceived);
    QLocalSocket peer;
    peer.connectToServer(path);
    ASSERT_TRUE(peer.waitForConnected(5000));
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &peer, [&peer] { peer.write("t"); });
    trickle.start(50);
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 5000);
    EXPECT_EQ(urls.count(), 0);
    EXPECT_LE(corvane::SingleInstance::defaultLifetimeMs, 30000);
}

namespace {
// Sets an environment variable for a scope and puts the old value back.
struct ScopedEnv {
    QByteArray name, old;
    bool had;
    ScopedEnv(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n)) {
        qputenv(n, value);
    }
    ~ScopedEnv() {
        if (had) qputenv(name.constData(), old);
        else qunsetenv(name.constData());
    }
};
}  // namespace

TEST(AppLaunch, TheSocketLivesOnlyInAFolderOfThisUserAlone) {
    QTemporaryDir home;
    ScopedEnv data("XDG_DATA_HOME", home.filePath("data").toUtf8());
    QTemporaryDir runtime;
    const QString own = runtime.filePath("own"), shared = runtime.filePath("shared");
    QDir().mkpath(own);
    QDir().mkpath(shared);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    {
        ScopedEnv env("XDG_RUNTIME_DIR", own.toUtf8());
        EXPECT_EQ(QFileInfo(corvane::SingleInstance::socketPath()).path(), own);
    }
    for (const QString& unsafe : {shared, runtime.filePath("missing"), QStringLiteral("relative/run")}) {
        ScopedEnv env("XDG_RUNTIME_DIR", unsafe.toUtf8());
        const QString path = corvane::SingleInstance::socketPath();
        EXPECT_EQ(QFileInfo(path).path(), home.filePath("data/Tovarin/run")) << unsafe.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(AppLaunch, LinksAreHandedOnlyToAListenerOfThisUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QByteArray path = QFile::encodeName(dir.filePath("tovarin.socket"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user listens at the path and takes one connection.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 1) != 0) ::_exit(3);
        (void)!::write(ready[1], "x", 1);
        const int c = ::accept(s, nullptr, nullptr);
        char buffer[256];
        const ssize_t n = c >= 0 ? ::read(c, buffer, sizeof buffer) : -1;
        ::_exit(n > 0 ? 1 : 0);  // 1: it was told something
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    corvane::SingleInstance launch(QFile::decodeName(path));
    EXPECT_FALSE(launch.forward({"tovarin://usage"}));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's listener received the link";
}

TEST(AppLaunch, TheTraysSymbolicPicturesGoIntoTheThemeOnceEach) {
    QTemporaryDir dir;
    const QString icons = dir.filePath("icons");
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    ASSERT_TRUE(corvane::CorvaneApp::installTrayIcon(icons, "tovarin-tray-ab12-symbolic", svg));
    QFile f(icons + "/hicolor/scalable/status/tovarin-tray-ab12-symbolic.svg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), svg);
    EXPECT_FALSE(corvane::CorvaneApp::installTrayIcon(icons, "tovarin-tray-ab12-symbolic", svg)) << "there already";
    EXPECT_FALSE(corvane::CorvaneApp::installTrayIcon(icons, "../apps/x", svg)) << "a name is no path";
    EXPECT_FALSE(QFileInfo::exists(icons + "/hicolor/scalable/apps/x.svg"));
}

TEST(AppLaunch, TheIconIsInstalledIntoTheThemeOnceAndDraws) {
    QTemporaryDir dir;
    const QString icons = dir.filePath("icons");
    ASSERT_TRUE(corvane::CorvaneApp::installThemeIcon(icons));
    // The name the desktop entry's Icon= key asks the theme for.
    QFile f(icons + "/hicolor/scalable/apps/tovarin.svg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), corvane::AppIcon::svg());
    EXPECT_TRUE(QSvgRenderer(corvane::AppIcon::svg()).isValid());
    EXPECT_FALSE(corvane::CorvaneApp::installThemeIcon(icons));

    // Drawn at the device pixels asked for: a tile with transparent rounded corners.
    const QImage image = corvane::AppIcon::pixmap(32, 2).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(32, 40)), 255);
    EXPECT_EQ(corvane::AppIcon::icon().pixmap(48).size(), QSize(48, 48));
}

TEST(AppLaunch, DesktopEntryIsInstalledOnceWithAQuotedExec) {
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    ASSERT_TRUE(corvane::CorvaneApp::installDesktopEntry(apps, "/opt/My Apps/tovarin"));
    QFile f(apps + "/tovarin.desktop");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/My Apps/tovarin\" %u"));
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tovarin;"));
    EXPECT_TRUE(text.contains("\nIcon=tovarin\n"));
    EXPECT_FALSE(corvane::CorvaneApp::installDesktopEntry(apps, "/other"));

    // The Exec line as the Desktop Entry rules read it back: quoting, escapes inside quotes, the string
    // escape of backslashes over that, and %% for a literal %.
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/tovarin", "Exec=/usr/bin/tovarin %u\n"},
        {"/opt/100%/tovarin", "Exec=/opt/100%%/tovarin %u\n"},
        {"/opt/a$b/tovarin", "Exec=\"/opt/a\\\\$b/tovarin\" %u\n"},
        {"/opt/back\\slash/tovarin", "Exec=\"/opt/back\\\\\\\\slash/tovarin\" %u\n"},
        {"/opt/say \"hi\"/tovarin", "Exec=\"/opt/say \\\\\"hi\\\\\"/tovarin\" %u\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(corvane::CorvaneApp::installDesktopEntry(folder.path(), QString::fromUtf8(c.path))) << c.path;
        QFile entry(folder.filePath("tovarin.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(entry.readAll());
        EXPECT_TRUE(written.contains(QString::fromUtf8(c.exec))) << c.path << "\n" << written.toStdString();
        EXPECT_EQ(written.count("Exec="), 1);
    }
    QTemporaryDir refused;
    EXPECT_FALSE(corvane::CorvaneApp::installDesktopEntry(refused.path(), "/opt/x\nExec=/bin/evil/tovarin"));
    EXPECT_FALSE(QFileInfo::exists(refused.filePath("tovarin.desktop")));
}

}  // namespace app_launch_tests
