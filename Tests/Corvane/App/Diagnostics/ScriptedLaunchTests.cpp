// The tovarin executable walking a scripted run over the fixture home, headless, and quitting.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The iterator gives a folder before its contents, so each target folder exists by the time a
    // file is copied into it; QFile::copy makes no folders.
    while (it.hasNext()) {
        const QString path = it.next();
        // With from "/f/app-home", the path "/f/app-home/.codex/a" leaves "/.codex/a", which is
        // appended to the target root.
        const QString target = to + path.mid(from.size());
        if (QFileInfo(path).isDir()) QDir().mkpath(target);
        else QFile::copy(path, target);
    }
}

QByteArray bytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives empty bytes, so the content checks below fail on it
    // instead of needing a check of their own.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ScriptedLaunch, WalksTheStepsCapturesTheWindowAndQuitsLeavingTheSettingsAlone) {
    const QString tovarin = QDir::cleanPath(QStringLiteral(TOVARIN_ARTIFACTS) + "/../tovarin");
    ASSERT_TRUE(QFileInfo::exists(tovarin)) << "build the tovarin target";
    QTemporaryDir home, shots;
    copyTree(QStringLiteral(TOVARIN_FIXTURES) + "/app-home", home.path());
    QDir().mkpath(home.filePath("run"));
    // A runtime directory is expected to be open to its owner alone, mode 0700.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString settings = home.filePath(".config/Tovarin/Tovarin.ini");
    QDir().mkpath(QFileInfo(settings).path());
    {
        // The inner block closes the file, so its bytes are on disk before the executable starts.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nonboarded=false\n");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these unset, the folders fall back to places under HOME, which is the temporary copy; a
    // developer's own values would lead the run to real data.
    for (const char* k : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "CODEX_HOME", "CORVANE_HANGS"}) env.remove(k);
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    // Colons in a step become dashes in its image name: agent:codex:list is saved as
    // agent-codex-list.png.
    env.insert("CORVANE_SHOTS", "overview,agent:codex:list,wait:100,usage,dumpviews,parseall");
    env.insert("CORVANE_SHOTS_DIR", shots.filePath("out"));
    env.insert("CORVANE_SHOTS_QUIT", "1");
    env.insert("CORVANE_SHOTS_SKIP_ONBOARDING", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tovarin, {});
    ASSERT_TRUE(p.waitForFinished(90000)) << "the run did not quit";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("settings changes are not saved")) << err.toStdString();

    const QString out = shots.filePath("out");
    for (const char* name : {"overview.png", "agent-codex-list.png", "usage.png"}) {
        const QImage image(out + "/" + name);
        ASSERT_FALSE(image.isNull()) << name;
        // The window is 1320 by 860 in logical pixels, and the image may be scaled: 2640 wide
        // gives a ratio of 2 and an expected height of 1720.
        const double ratio = image.width() / 1320.0;
        EXPECT_GE(ratio, 1.0) << name;
        EXPECT_EQ(image.height(), qRound(860 * ratio)) << name;
    }
    // A wait is a step without a picture.
    EXPECT_FALSE(QFileInfo::exists(out + "/wait-100.png"));
    EXPECT_TRUE(bytes(out + "/views.txt").startsWith("WINDOW RootView ")) << bytes(out + "/views.txt").left(200).toStdString();
    // The parse benchmark's line for the home's one session: read whole, then resumed to the same items.
    const QByteArray log = bytes(out + "/log.txt");
    EXPECT_TRUE(log.startsWith("codex ")) << log.toStdString();
    EXPECT_TRUE(log.contains("same=yes  [file]")) << log.toStdString();
    // Compared byte for byte, so a rewritten layout or an added key fails too, as would onboarding
    // being marked done by the switch that skips it.
    EXPECT_EQ(bytes(settings), "[General]\nonboarded=false\n");
}
