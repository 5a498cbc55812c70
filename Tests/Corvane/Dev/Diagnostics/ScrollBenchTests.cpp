// The synthetic scroll benchmark's target, its frame statistics and the zoom sweep's frame line.
#include <gtest/gtest.h>

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "Corvane/Dev/Diagnostics/ScrollBench.h"
#include "Support/FileText.h"

namespace scroll_bench_tests {

using namespace corvane;

using corvane::testing::fileText;

TEST(ScrollBench, ReportTakesPercentilesByIndexAndCountsHitchesOver25) {
    // 240 frames whose times name their sorted place: p50, p95 and p99 are at 120, 228 and 237. The
    // extra hundredth keeps every figure off a rounding boundary.
    std::vector<double> times;
    for (int i = 239; i >= 0; --i) times.push_back(i / 10.0 + 0.01);
    const QString line = ScrollBench::report("scroll:codex", times, 8640, 12000);
    EXPECT_EQ(line.toStdString(),
              "scroll:codex  frames 240  avg 12.0 ms  p50 12.0  p95 22.8  p99 23.7  max 23.9  hitches(>25ms) 0  "
              "scrolled 8640 px of 12000");

    EXPECT_TRUE(ScrollBench::report("x", {25.0, 25.1, 16.0}, 0, 0).contains("hitches(>25ms) 1"));
    // One frame is every figure.
    EXPECT_TRUE(ScrollBench::report("x", {17.3}, 36, 0).contains("avg 17.3 ms  p50 17.3  p95 17.3  p99 17.3  max 17.3"));
}

TEST(ScrollBench, ZoomFramesLineCountsFramesOver16) {
    EXPECT_EQ(zoomFramesLine("zoomsteps:2", {4.0, 16.0, 16.5, 30.0}).toStdString(),
              "zoomsteps:2  frames 4  avg 16.6 ms  p50 16.5  max 30.0  over16ms 2");
}

TEST(ScrollBench, DrivesTheTallestVisibleAreaAndAppendsALine) {
    QTemporaryDir dir;
    QWidget window;
    window.resize(400, 400);
    auto* layout = new QVBoxLayout(&window);
    auto makeArea = [&](int contentHeight) {
        auto* area = new QScrollArea;
        auto* content = new QWidget;
        content->setFixedSize(300, contentHeight);
        area->setWidget(content);
        layout->addWidget(area);
        return area;
    };
    QScrollArea* shorter = makeArea(900);
    QScrollArea* tallest = makeArea(2000);
    QScrollArea* hidden = makeArea(5000);
    hidden->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(ScrollBench::target(&window), tallest);

    bool done = false;
    double now = 0;
    // Each frame reads the clock once: 20 ms a frame, whatever the machine does.
    ScrollBench::run(&window, 10, 36, "bench", dir.path(), [&] { done = true; }, [&] { return (now += 0.020) - 0.020; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    const QString total = QString::number(ScrollBench::contentHeight(*tallest), 'f', 0);
    EXPECT_EQ(fileText(dir.filePath("scroll.txt")).toStdString(),
              ("bench  frames 10  avg 20.0 ms  p50 20.0  p95 20.0  p99 20.0  max 20.0  hitches(>25ms) 0  scrolled 360 px of " +
               total + "\n")
                  .toStdString());
    EXPECT_EQ(tallest->verticalScrollBar()->value(), 360);
    EXPECT_EQ(shorter->verticalScrollBar()->value(), 0);

    // A second run adds its line after the first.
    done = false;
    ScrollBench::run(&window, 1, -36, "again", dir.path(), [&] { done = true; }, [&] { return (now += 0.020) - 0.020; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(fileText(dir.filePath("scroll.txt")).count('\n'), 2);
}

TEST(ScrollBench, NothingToScrollWritesNothing) {
    QTemporaryDir dir;
    QWidget window;
    window.resize(300, 300);
    window.show();
    bool done = false;
    ScrollBench::run(&window, 10, 36, "bench", dir.path(), [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(QFile::exists(dir.filePath("scroll.txt")));
}

}  // namespace scroll_bench_tests
