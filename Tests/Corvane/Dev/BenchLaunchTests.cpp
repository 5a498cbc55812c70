// The tovarin executable started offscreen with a benchmark asked for: it waits, measures the
// fixture home's sessions, writes its report and quits through the ordinary path.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>

#include "Corvane/Dev/Bench/ViewBench.h"
#include "Support/FileText.h"
#include "Support/LaunchHome.h"

namespace bench_launch_tests {

using corvane::testing::fileText;

namespace {

using corvane::testing::tovarinPath;

void makeHome(const QTemporaryDir& dir, const char* fixture) { corvane::testing::copyFixtureHome(dir.path(), fixture); }

// An empty log path leaves CORVANE_BENCH_LOG out instead of setting it to an empty string;
// WithoutAReportPathTheApplicationStaysUp uses this to ask for a benchmark without naming a
// report.
QProcessEnvironment benchEnvironment(const QTemporaryDir& home, const QString& mode, const QString& log) {
    QProcessEnvironment env = corvane::testing::launchEnvironment(home.path());
    env.insert("CORVANE_BENCH", mode);
    if (!log.isEmpty()) env.insert("CORVANE_BENCH_LOG", log);
    return env;
}

struct Outcome {
    int exitCode = -1;
    QString stderrText;
};

// Blocks until the process ends, for up to three minutes. The checks are EXPECT, since ASSERT
// cannot be used in a function that returns a value, so callers get an Outcome even after a
// timeout and still test the exit code themselves. A process still running at the end is killed by
// the QProcess destructor.
Outcome runBench(const QTemporaryDir& home, const QString& mode, const QString& log) {
    QProcess p;
    p.setProcessEnvironment(benchEnvironment(home, mode, log));
    p.start(tovarinPath(), {});
    EXPECT_TRUE(p.waitForFinished(180000)) << mode.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

}  // namespace

TEST(BenchLaunch, TheViewBenchmarkWritesAHeaderAndTwentySixTimedLines) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir home;
    makeHome(home, "claude/home");
    const QString log = home.filePath("report.txt");
    const Outcome run = runBench(home, "claude", log);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    const QString report = fileText(log);
    EXPECT_FALSE(report.endsWith('\n'));
    // A final line feed would give split an empty last element, 28 instead of 27: one header and
    // one line for each of the 26 labels.
    const QStringList lines = report.split('\n');
    ASSERT_EQ(lines.size(), 27) << report.toStdString();
    EXPECT_TRUE(QRegularExpression("^bench claude · ([1-9]|1[0-2]) sessions$").match(lines[0]).hasMatch()) << lines[0].toStdString();
    const QStringList labels = corvane::DebugBench::viewLabels();
    const QRegularExpression figures(R"(^ median +\d+\.\d ms   min +\d+\.\d ms$)");
    for (int i = 0; i < labels.size(); ++i) {
        // The label column is 30 characters wide, counted in QChars, so "×" takes one place
        // although it is two bytes in UTF-8. The figures follow from position 30, starting with
        // the space the pattern expects.
        EXPECT_EQ(lines[i + 1].left(30).trimmed().toStdString(), labels[i].toStdString());
        EXPECT_TRUE(figures.match(lines[i + 1].mid(30)).hasMatch()) << lines[i + 1].toStdString();
    }
}

TEST(BenchLaunch, TheConversationModesMeasureTheSessionAndPictureItsTail) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir home;
    makeHome(home, "bench-conversation/home");
    const QString log = home.filePath("out/report.txt");
    // The folder has to exist before the run, because a report whose folder is missing is silently
    // not written. The repro pictures land in this same folder, beside the report.
    QDir().mkpath(home.filePath("out"));

    Outcome run = runBench(home, "conv:claude", log);
    EXPECT_EQ(run.exitCode, 0);
    QStringList lines = fileText(log).split('\n');
    ASSERT_EQ(lines.size(), 7) << fileText(log).toStdString();
    EXPECT_EQ(lines[0].toStdString(), "conv claude · 10 msgs · 20 rows · code blocks 2");
    const QStringList conv = {"rows ×20", "markdown ×20", "plain Text ×20", "selectable Text ×20", "CodeBlock ×2", "code Text only ×2"};
    for (int i = 0; i < conv.size(); ++i) EXPECT_EQ(lines[i + 1].left(30).trimmed().toStdString(), conv[i].toStdString());

    // Only "login flow" is searched for: the words are lowercased and the field after them is
    // dropped. The report goes to the same path, so this run also has to replace the seven lines
    // of the one before.
    run = runBench(home, "convq:claude:Login Flow:extra", log);
    EXPECT_EQ(run.exitCode, 0);
    lines = fileText(log).split('\n');
    ASSERT_EQ(lines.size(), 6) << fileText(log).toStdString();
    EXPECT_EQ(lines[0].toStdString(), "session Rework the login flow so the session cookie is renewed on every request. items 20 rows 20 shown 20 convItems 24");
    EXPECT_EQ(lines[1].toStdString(), "dup item ids: 0  dup scroll ids: 0  dup row ids(all): 0");
    EXPECT_EQ(lines[3].toStdString(), "longest row: assistant 289 chars, 4 blocks");
    EXPECT_TRUE(QRegularExpression(R"(^anchored=bottom first layout -?\d+ ms$)").match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^anchored=top first layout -?\d+ ms$)").match(lines[5]).hasMatch()) << lines[5].toStdString();
    for (const char* picture : {"out/repro-bottom.png", "out/repro-top.png"}) {
        // A missing or unreadable file loads as a null image of size 0x0, so the size check also
        // proves that the picture was written.
        QImage image(home.filePath(picture));
        EXPECT_EQ(image.size(), QSize(1000, 800)) << picture;
    }
}

TEST(BenchLaunch, AModeNamingNoAgentQuitsWithoutTouchingTheReport) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir home;
    makeHome(home, "claude/home");
    const QString log = home.filePath("report.txt");
    QFile earlier(log);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // Known content makes a truncated or rewritten report visible, which a mere check that the
    // file exists would miss.
    earlier.write("earlier");
    earlier.close();
    const Outcome run = runBench(home, "Claude", log);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.stderrText.contains("names no agent")) << run.stderrText.toStdString();
    EXPECT_EQ(fileText(log), "earlier");
}

TEST(BenchLaunch, WithoutAReportPathTheApplicationStaysUp) {
    ASSERT_TRUE(QFileInfo::exists(tovarinPath())) << "build the tovarin target";
    QTemporaryDir home;
    makeHome(home, "claude/home");
    QProcess p;
    p.setProcessEnvironment(benchEnvironment(home, "claude", {}));
    p.start(tovarinPath(), {"--report"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QDeadlineTimer scanned(90000);
    // Output is gathered in one buffer, so the phrase is found even when it arrives split over two
    // reads. The loop also ends when the process dies, which fails the assertion below at once
    // with the output so far, not after 90 seconds.
    while (!out.contains("first scans done") && !scanned.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("first scans done")) << out.toStdString();
    // Well past the benchmark's wait: still running.
    EXPECT_FALSE(p.waitForFinished(8000));
    ::kill(pid_t(p.processId()), SIGTERM);
    // Unhandled, SIGTERM would end the process by the signal; exit code 0 needs the application to
    // catch it and quit in order.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace bench_launch_tests
