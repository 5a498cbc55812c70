// The tovarin executable walking a scripted run over the fixture home, headless, and quitting.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include "Support/LaunchHome.h"

namespace scripted_launch_tests {

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file, so a missing
// output shows up as a failed content check.
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Launch {
    // Stays -1 for whatever is not a normal exit: no executable, a run past its time, a crash.
    // Tests that want 0 then print err.
    int exitCode = -1;
    QString err;
};

// Runs the executable over `home` with the steps, the shots folder and the quit at the end, headless.
Launch runScripted(const QTemporaryDir& home, const QString& steps, const QString& out,
                   const std::vector<std::pair<QString, QString>>& more = {}) {
    // Checked before the start, so that a target not yet built gives its own message and not that
    // of a run that hangs.
    const QString tovarin = corvane::testing::tovarinPath();
    if (!QFileInfo::exists(tovarin)) return {-1, "build the tovarin target"};
    QProcessEnvironment env = corvane::testing::launchEnvironment(home.path());
    env.insert("CORVANE_SHOTS", steps);
    env.insert("CORVANE_SHOTS_DIR", out);
    env.insert("CORVANE_SHOTS_QUIT", "1");
    env.insert("CORVANE_SHOTS_SKIP_ONBOARDING", "1");
    // Inserted last, so a pair in `more` replaces a variable of the same name set above.
    for (const auto& [name, value] : more) env.insert(name, value);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tovarin, {});
    // After ninety seconds the process is killed. The second wait lets it end before p is
    // destroyed, since a QProcess must not go while its child runs. waitForFinished is also false
    // when the process failed to start, so that case gets the same message.
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
        return {-1, "the run did not quit"};
    }
    // The exit code means nothing after a crash, so a crash is turned into -1. The error output
    // gathers in p during the wait and is read whole here.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// A Claude Code project of `count` short sessions of the last hours: a list far taller than the window.
void writeClaudeSessions(const QString& home, int count) {
    // The folder is named after the sessions' working directory with its slashes as dashes:
    // /home/dev/proj gives -home-dev-proj.
    const QString dir = home + "/.claude/projects/-home-dev-proj";
    QDir().mkpath(dir);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Session i lies 600 * (i + 1) seconds back: the first ten minutes ago, the eightieth
        // 48000 seconds, or 13 hours 20 minutes.
        const QString at = now.addSecs(-600 * (i + 1)).toString(Qt::ISODateWithMs);
        QFile f(dir + "/" + id + ".jsonl");
        // A failed assertion returns from this helper alone. The calling test goes on, with fewer
        // sessions than it asked for.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The start shared by both records, ending in a comma. Its id is filled in here, before
        // the joining, so the %1 and %2 of the two tails take their own values.
        const QString head = QStringLiteral(R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/home/dev/proj","sessionId":"%1","version":"2.0.14","gitBranch":"main",)").arg(id);
        f.write((head + QStringLiteral(R"("type":"user","message":{"role":"user","content":"Task %1: tidy the parser"},"uuid":"u%1","timestamp":"%2"})").arg(i).arg(at) + "\n").toUtf8());
        f.write((head + QStringLiteral(R"("type":"assistant","message":{"id":"m%1","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{"type":"text","text":"Done."}],"usage":{"input_tokens":10,"output_tokens":5}},"uuid":"a%1","timestamp":"%2"})").arg(i).arg(at) + "\n").toUtf8());
    }
}

}  // namespace

TEST(ScriptedLaunch, ARealScrollStepDrivesTheSessionListAndGoesOnWithoutACapture) {
    QTemporaryDir home, shots;
    // Eighty sessions give the list something to scroll; a list that fits its window would report
    // a distance of 0 and fail the last check.
    writeClaudeSessions(home.path(), 80);
    const QString out = shots.filePath("out");
    const Launch run = runScripted(home, "agent:claude:list,realscroll:t:2", out);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // Named after the step's label, as the line in realscroll.txt is.
    EXPECT_TRUE(QFileInfo::exists(out + "/t.started"));
    EXPECT_FALSE(QFileInfo::exists(out + "/realscroll-t-2.png"));
    EXPECT_FALSE(QFileInfo::exists(out + "/t.layout.txt"));
    const QString text = QString::fromUtf8(bytes(out + "/realscroll.txt"));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // One step leaves one line, so a second line would mean that the scroll ran twice.
    ASSERT_EQ(lines.size(), 1) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith("t  ")) << text.toStdString();
    EXPECT_TRUE(lines[0].contains("main busy")) << text.toStdString();
    // The sign is let through because the direction does not matter here, just that the list
    // moved.
    const auto scrolled = QRegularExpression(R"(scrolled (-?\d+) pt)").match(lines[0]);
    ASSERT_TRUE(scrolled.hasMatch()) << text.toStdString();
    EXPECT_NE(scrolled.captured(1).toInt(), 0) << text.toStdString();
}

TEST(ScriptedLaunch, WalksTheStepsCapturesTheWindowAndQuitsLeavingTheSettingsAlone) {
    QTemporaryDir home, shots;
    corvane::testing::copyFixtureHome(home.path(), "app-home");
    const QString settings = home.filePath(".config/Tovarin/Tovarin.ini");
    QDir().mkpath(QFileInfo(settings).path());
    {
        // The inner block closes the file before the launch, so the process finds the text written
        // out.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nonboarded=false\n");
    }

    const Launch run = runScripted(home, "overview,agent:codex:list,wait:100,usage,dumpviews,parseall", shots.filePath("out"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Said once, though a first start over a home without an index restarts itself in place.
    EXPECT_EQ(run.err.count("settings changes are not saved"), 1) << run.err.toStdString();

    const QString out = shots.filePath("out");
    for (const char* name : {"overview.png", "agent-codex-list.png", "usage.png"}) {
        const QImage image(out + "/" + name);
        ASSERT_FALSE(image.isNull()) << name;
        // Pictures are in device pixels and the window is 1320 by 860 points. At a ratio of 2 the
        // picture is 2640 wide and must be 1720 high.
        const double ratio = image.width() / 1320.0;
        EXPECT_GE(ratio, 1.0) << name;
        EXPECT_EQ(image.height(), qRound(860 * ratio)) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(out + "/wait-100.png"));
    EXPECT_TRUE(bytes(out + "/views.txt").startsWith("WINDOW corvane::RootView ")) << bytes(out + "/views.txt").left(200).toStdString();
    // The parse benchmark's line for the home's one session: read whole, then resumed to the same items.
    const QByteArray log = bytes(out + "/log.txt");
    EXPECT_TRUE(log.startsWith("codex ")) << log.toStdString();
    EXPECT_TRUE(log.contains("same=yes  [file]")) << log.toStdString();
    // Compared byte for byte, so even a rewrite with the same values in another layout fails.
    EXPECT_EQ(bytes(settings), "[General]\nonboarded=false\n");
}

// The hang monitor over the executable itself: the stacks of its launch's stalls name the
// application's own functions, as the loader finds them exported, not "tovarin`?".
TEST(ScriptedLaunch, HangStacksNameTheApplicationsOwnFunctions) {
    QTemporaryDir home, shots;
    corvane::testing::copyFixtureHome(home.path(), "app-home");
    const QString out = shots.filePath("out"), report = shots.filePath("hangs.txt");
    // At 5 ms ordinary work of building the window counts as a stall, so the test needs no
    // artificial hang.
    const Launch run = runScripted(home, "overview,usage,overview", out,
                                   {{"CORVANE_HANGS", report}, {"CORVANE_HANG_MS", "5"}, {"CORVANE_HANG_STACKS", "1"},
                                    {"CORVANE_SHOTS_NOCAPTURE", "1"}});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The stacks go to a second file beside the report, with .stacks added to its name.
    const QString stacks = QString::fromUtf8(bytes(report + ".stacks"));
    ASSERT_FALSE(stacks.isEmpty()) << "the launch builds its window in passes over 5 ms";
    EXPECT_TRUE(stacks.contains(QStringLiteral("tovarin`corvane::"))) << stacks.left(2000).toStdString();
    EXPECT_TRUE(QString::fromUtf8(bytes(report)).contains(QStringLiteral("tovarin`corvane::")));
}

}  // namespace scripted_launch_tests
