// The tovarin executable started headless over a fixture home, and links handed from a second launch.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "Corvane/App/CorvaneApp.h"
#include "Corvane/App/SingleInstance.h"

namespace {

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

QString tovarinPath() { return QDir::cleanPath(QStringLiteral(TOVARIN_ARTIFACTS) + "/../tovarin"); }

QString runOnce(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    for (const char* k : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "CODEX_HOME", "CORVANE_SHOTS"}) env.remove(k);
    p.setProcessEnvironment(env);
    p.start(tovarinPath(), {"--quit-after-scan"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(AppLaunch, HeadlessStartShowsCachedThenScannedSessionsAndSavesTheIndex) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir dir;
    copyTree(QStringLiteral(TOVARIN_FIXTURES) + "/app-home", dir.path());
    QDir().mkpath(dir.filePath("run"));
    QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString first = runOnce(dir.path());
    EXPECT_TRUE(first.contains("1 sessions shown")) << first.toStdString();
    EXPECT_TRUE(first.contains("index saved")) << first.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(".local/share/Tovarin/Index/v6/codex.plist")));

    // The second start shows the session from the index before any scan; the scan finds it again.
    const QString second = runOnce(dir.path());
    EXPECT_TRUE(second.contains("1 sessions shown")) << second.toStdString();
    EXPECT_TRUE(second.contains("index saved")) << second.toStdString();
    // A headless check leaves the desktop alone.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".local/share/applications/tovarin.desktop")));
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

TEST(AppLaunch, DesktopEntryIsInstalledOnceWithAQuotedExec) {
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    ASSERT_TRUE(corvane::CorvaneApp::installDesktopEntry(apps, "/opt/My Apps/tovarin"));
    QFile f(apps + "/tovarin.desktop");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/My Apps/tovarin\" %u"));
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/tovarin;"));
    EXPECT_FALSE(corvane::CorvaneApp::installDesktopEntry(apps, "/other"));
}
