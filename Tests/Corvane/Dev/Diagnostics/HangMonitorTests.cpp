// The hang detector's passes, stalls and report, and the main thread's stacks sampled during stalls.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/HangMonitor.h"
#include "Corvane/Dev/Diagnostics/StackSampler.h"
#include "Support/FileText.h"
#include "Support/HangDetectorOn.h"

namespace hang_monitor_tests {

using namespace corvane;
using corvane::testing::HangDetectorOn;

// Named in the sampled stacks: not inlined, and exported by the test executable.
extern "C" __attribute__((noinline)) void busy_marker(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
    }
}

#if defined(__x86_64__)
// A leaf as libc's system-call wrappers are: no frame record and no unwind information, so the unwinder
// stops in it and the walk falls back to frame pointers. Exported, so that samples name it.
extern "C" long leaf_tgkill(long process, long thread, long signal);
asm(R"(
    .pushsection .text
    .globl leaf_tgkill
    .type leaf_tgkill, @function
leaf_tgkill:
    movl $234, %eax
    syscall
    ret
    .size leaf_tgkill, .-leaf_tgkill
    .popsection
)");

// Stops the sampled (this) thread inside the leaf.
extern "C" __attribute__((noinline)) bool raise_from_leaf(pthread_t thread, int signal) {
    if (!pthread_equal(thread, pthread_self())) return false;
    return leaf_tgkill(getpid(), gettid(), signal) == 0;
}
#endif

using corvane::testing::fileText;

namespace {

__attribute__((noinline)) int deep(int depth, std::chrono::steady_clock::time_point until) {
    volatile int pad[8] = {depth};
    if (depth > 0) return deep(depth - 1, until) + pad[0];
    while (std::chrono::steady_clock::now() < until) {
    }
    return 0;
}

}  // namespace

TEST(HangMonitor, ThresholdReadsOnlyAWholeNumber) {
    EXPECT_EQ(HangMonitor::thresholdFrom(nullptr), 30);
    EXPECT_EQ(HangMonitor::thresholdFrom("12.5"), 12.5);
    EXPECT_EQ(HangMonitor::thresholdFrom(" 50"), 30);
    EXPECT_EQ(HangMonitor::thresholdFrom("50ms"), 30);
}

TEST(HangMonitor, StallsAreFiledUnderTheirStepWithNotesAndCounts) {
    HangDetectorOn on;
    HangMonitor monitor(30);
    DebugSnapshots::setStepName("scroll:codex");

    monitor.passEnded(0.5);  // no pass began: nothing
    monitor.passBegan(1.0);
    for (int i = 0; i < 3; ++i) HangDetector::count("SidebarView.body");
    for (int i = 0; i < 5; ++i) HangDetector::count("SessionCard.body");
    HangDetector::passNotes().push_back("recompute 3.2ms");
    monitor.passEnded(1.0301);
    monitor.passBegan(2.0);
    HangDetector::count("SessionCard.body");
    monitor.passEnded(2.030);  // 30.0 ms is no stall
    DebugSnapshots::setStepName("usage");
    monitor.passBegan(3.0);
    monitor.passEnded(3.0502);
    // A long pass while the run captures its windows is the capture's.
    DebugSnapshots::setCapturing(true);
    monitor.passBegan(4.0);
    monitor.passEnded(5.0);
    DebugSnapshots::setCapturing(false);

    const QString report = monitor.report();
    const QStringList lines = report.split('\n');
    ASSERT_GE(lines.size(), 4) << report.toStdString();
    EXPECT_TRUE(lines[0].startsWith("== stalls over 30 ms")) << report.toStdString();
    EXPECT_EQ(lines[1].toStdString(), QString::asprintf("%-34s %4d  %8.0f ms  %7.0f ms", "usage", 1, 50.2, 50.2).toStdString());
    EXPECT_EQ(lines[2].toStdString(), QString::asprintf("%-34s %4d  %8.0f ms  %7.0f ms", "scroll:codex", 1, 30.1, 30.1).toStdString());
    EXPECT_TRUE(report.contains("\n== view evaluations\n6\tscroll:codex · SessionCard.body\n3\tscroll:codex · SidebarView.body\n"))
        << report.toStdString();
    EXPECT_TRUE(report.endsWith("\n== all\n"
                                "    30.1 ms  scroll:codex  [recompute 3.2ms]  {SessionCard.body×5 SidebarView.body×3}\n"
                                "    50.2 ms  usage  []  {}\n"))
        << report.toStdString();
}

TEST(HangMonitor, FlushWritesNothingBeforeStartAndNoStacksWithoutThem) {
    QTemporaryDir dir;
    HangDetectorOn on;
    HangMonitor idle;
    idle.flush();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    HangMonitor monitor;
    monitor.start(dir.filePath("hangs.txt"));
    monitor.flush();
    const QString report = fileText(dir.filePath("hangs.txt"));
    EXPECT_TRUE(report.startsWith("== stalls over 30 ms"));
    EXPECT_TRUE(report.endsWith("\n== all\n\n")) << report.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("hangs.txt.stacks")));
}

TEST(HangMonitor, ABusyTimerIsAStallOfItsStepWithItsStack) {
    QTemporaryDir dir;
    HangDetectorOn on;
    HangMonitor monitor(30);
    monitor.start(dir.filePath("hangs.txt"), 5.0);
    StackSampler::shared().drain();
    DebugSnapshots::setStepName("busy");
    QTimer::singleShot(0, [] { busy_marker(100); });
    // A real event loop: it waits between passes (QTest's waits poll and sleep, so no pass would end).
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    monitor.flush();

    const QString report = fileText(dir.filePath("hangs.txt"));
    const qsizetype at = report.indexOf(QRegularExpression(R"(\n +\d+\.\d ms  busy  \[)"));
    ASSERT_GE(at, 0) << report.toStdString();
    // The summary follows its stall line, its frames ordered by how many samples hold them; busy_marker
    // is in most samples, but one taken as the pass ends, after it has returned, puts it below the
    // frames every sample holds, so the whole summary is searched.
    const QStringList after = report.mid(at + 1).split('\n');
    ASSERT_GE(after.size(), 2) << report.toStdString();
    QRegularExpression marker(R"(^ {6}(\d+)/(\d+) .*busy_marker)");
    bool found = false;
    for (int i = 1; i < after.size() && after[i].startsWith("      "); ++i)
        if (auto m = marker.match(after[i]); m.hasMatch()) {
            found = true;
            EXPECT_GE(m.captured(1).toInt() * 2, m.captured(2).toInt()) << report.toStdString();
        }
    EXPECT_TRUE(found) << report.toStdString();
    const QString stacks = fileText(dir.filePath("hangs.txt.stacks"));
    EXPECT_TRUE(stacks.contains("|busy\t")) << stacks.toStdString();
    EXPECT_TRUE(stacks.contains("busy_marker")) << stacks.toStdString();
}

// Samples taken in the middle of a deep recursion, again and again, read only the thread's own stack.
TEST(HangMonitor, AThousandSampledStallsOfADeepRecursion) {
    HangDetectorOn on;
    StackSampler& sampler = StackSampler::shared();
    sampler.start(5.0);
    sampler.drain();
    size_t sampled = 0;
    for (int i = 0; i < 1000; ++i) {
        sampler.passStart = StackSampler::now();
        deep(2000 + i % 7, std::chrono::steady_clock::now() + std::chrono::milliseconds(7));
        sampler.passStart = 0;
        for (const auto& sample : sampler.drain()) {
            ++sampled;
            EXPECT_LE(sample.size(), size_t(StackSampler::maxFrames));
        }
    }
    EXPECT_GT(sampled, 0u);
}

TEST(StackSampler, SummaryCountsFramesOncePerSampleAndCutsLongNames) {
    EXPECT_EQ(StackSampler::summaryOfNames({}, 14), "");
    const QString longName = "app`" + QString(200, QLatin1Char('n'));
    std::vector<std::vector<QString>> samples = {
        {"app`leafA", "app`recurse", "app`recurse", "libQt6Core.so.6`QEventLoop::exec(QFlags<QEventLoop::ProcessEventsFlag>)"},
        {"app`leafA", "app`recurse", "libglib-2.0.so.0`g_main_context_dispatch"},
        {"libc.so.6`__libc_start_call_main"},  // only the run loop: a leaf count, nothing else
        {longName, "app`recurse"},
    };
    const QStringList lines = StackSampler::summaryOfNames(samples, 14).split('\n');
    EXPECT_EQ(lines, QStringList({
                         "      3/4 app`recurse",
                         "      2/4 app`leafA",
                         "      1/4 " + longName.left(150),
                         "      leaf 2 app`leafA",
                         "      leaf 1 " + longName.left(150),
                         "      leaf 1 libc.so.6`__libc_start_call_main",
                     }));

    // The top of each kind: 14 inclusive lines, 5 leaf lines.
    std::vector<std::vector<QString>> many;
    for (int i = 0; i < 20; ++i) many.push_back({QStringLiteral("app`f%1").arg(i)});
    const QStringList capped = StackSampler::summaryOfNames(many, 14).split('\n');
    EXPECT_EQ(capped.size(), 19);
}

TEST(StackSampler, TheFramesThatHoldTheRunLoopAreLeftOut) {
    // A stall's samples under a test's event loop, as the sampler names them: below the loop's dispatch
    // lie the test harness and libc's start, some of them unnamed; one sample is taken after the busy
    // function has returned.
    std::vector<QString> base = {"libglib-2.0.so.0`g_main_context_dispatch", "libglib-2.0.so.0`?",
                                 "libglib-2.0.so.0`g_main_context_iteration",
                                 "libQt6Core.so.6`QEventDispatcherGlib::processEvents(QFlags<QEventLoop::ProcessEventsFlag>)",
                                 "libQt6Core.so.6`QEventLoop::exec(QFlags<QEventLoop::ProcessEventsFlag>)",
                                 "app`Suite_Test::TestBody()"};
    for (int i = 0; i < 10; ++i) base.push_back(QStringLiteral("app`testing::Run%1()").arg(i));
    base.insert(base.end(), {"app`main", "libc.so.6`?", "libc.so.6`__libc_start_main", "app`_start"});
    std::vector<std::vector<QString>> samples;
    for (int i = 0; i < 9; ++i) samples.push_back({"linux-vdso.so.1`clock_gettime", "app`busy_marker", "app`?", "libQt6Core.so.6`?"});
    samples.push_back({"libQt6Core.so.6`QMetaCallEvent::~QMetaCallEvent()", "libQt6Core.so.6`?"});
    for (auto& sample : samples) sample.insert(sample.end(), base.begin(), base.end());

    EXPECT_EQ(StackSampler::summaryOfNames(samples, 14).toStdString(),
              "      10/10 libQt6Core.so.6`?\n"
              "      9/10 linux-vdso.so.1`clock_gettime\n"
              "      9/10 app`busy_marker\n"
              "      9/10 app`?\n"
              "      1/10 libQt6Core.so.6`QMetaCallEvent::~QMetaCallEvent()\n"
              "      leaf 9 linux-vdso.so.1`clock_gettime\n"
              "      leaf 1 libQt6Core.so.6`QMetaCallEvent::~QMetaCallEvent()");
}

// Samples taken synchronously on this (the sampled) thread, from where the test stops it.
TEST(StackSampler, ASampleInALeafWithoutAFrameRecordHoldsItsCaller) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the leaf is written for x86-64";
#else
    StackSampler& sampler = StackSampler::shared();
    sampler.start(5.0);
    const double pass = StackSampler::now();
    sampler.passStart = pass;
    StackSampler::Sample sample;
    const bool taken = sampler.capture(sample, pass, raise_from_leaf);
    sampler.passStart = 0;
    ASSERT_TRUE(taken);
    ASSERT_GE(sample.size(), 2u);
    EXPECT_TRUE(sampler.symbol(sample[0]).endsWith("`leaf_tgkill")) << sampler.symbol(sample[0]).toStdString();
    EXPECT_TRUE(sampler.symbol(sample[1]).endsWith("`raise_from_leaf")) << sampler.symbol(sample[1]).toStdString();
#endif
}

TEST(StackSampler, ASampleIsOnlyOfThePassItWasAskedFor) {
    StackSampler& sampler = StackSampler::shared();
    sampler.start(5.0);
    const double pass = StackSampler::now();
    const auto raise = [](pthread_t thread, int signal) { return pthread_kill(thread, signal) == 0; };
    StackSampler::Sample sample;
    sampler.passStart = pass;
    EXPECT_TRUE(sampler.capture(sample, pass, raise));
    EXPECT_FALSE(sample.empty());

    // The pass ends, or the next one begins, between the request and the thread's stop.
    const StackSampler::Deliver late[] = {
        [](pthread_t thread, int signal) {
            StackSampler::shared().passStart = 0;
            return pthread_kill(thread, signal) == 0;
        },
        [](pthread_t thread, int signal) {
            StackSampler::shared().passStart = StackSampler::shared().passStart + 1;
            return pthread_kill(thread, signal) == 0;
        },
    };
    for (const StackSampler::Deliver deliver : late) {
        sampler.passStart = pass;
        EXPECT_FALSE(sampler.capture(sample, pass, deliver));
    }
    sampler.passStart = 0;
}

TEST(StackSampler, NamesComeFromTheLoaderOrAreUnknown) {
    StackSampler& sampler = StackSampler::shared();
    EXPECT_TRUE(sampler.symbol(reinterpret_cast<uintptr_t>(&busy_marker)).endsWith("`busy_marker"));
    EXPECT_EQ(sampler.symbol(16), "?");
    EXPECT_EQ(sampler.symbol(16), "?");
}

}  // namespace hang_monitor_tests
