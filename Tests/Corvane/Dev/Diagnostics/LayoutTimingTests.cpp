// Layout timing: which deliveries are timed, nested labels, the label rule and the report's top 25.
#include <gtest/gtest.h>

#include <QEvent>
#include <QScrollArea>
#include <QWidget>

#include "Corvane/Dev/Diagnostics/LayoutTiming.h"
#include "Corvane/Probe/DevProbe.h"

namespace layout_timing_tests {

using namespace corvane;

// The class list and the collected times are static state, so the test installs its own list and
// clears the times first, then clears them again at the end to leave an empty report.
TEST(LayoutTiming, TimesLayoutEventsOfMatchingClassesAndMarksNestedOnes) {
    LayoutTiming::install({"QScrollArea"});
    LayoutTiming::clear();
    QScrollArea outer;
    QWidget plain;
    QEvent layout(QEvent::LayoutRequest), paint(QEvent::Paint);

    EXPECT_TRUE(LayoutTiming::times(&outer, &layout));
    EXPECT_FALSE(LayoutTiming::times(&outer, &paint));
    EXPECT_FALSE(LayoutTiming::times(&plain, &layout));

    int delivered = 0;
    // An outer layout that lays out another timed widget inside it, the outer one handed over by the
    // application's event delivery, as the installed timing asks.
    const EventTiming::Delivery timed = EventTiming::delivery();
    ASSERT_TRUE(timed);
    timed(&outer, &layout, [&] {
        ++delivered;
        // Both inner calls run while the outer delivery is still open. The scroll area's is
        // recorded under the nested label, while the plain widget's is handed on without a record,
        // so three deliveries leave two report lines.
        LayoutTiming::deliver(&outer, &layout, [&] { return ++delivered > 0; });
        LayoutTiming::deliver(&plain, &layout, [&] { return ++delivered > 0; });
        return true;
    });
    EXPECT_EQ(delivered, 3);
    const QString report = LayoutTiming::report();
    const QStringList lines = report.split('\n');
    ASSERT_EQ(lines.size(), 2) << report.toStdString();
    EXPECT_TRUE(lines[0].endsWith("     1×  QScrollArea")) << report.toStdString();
    EXPECT_TRUE(lines[1].endsWith("     1×  QScrollArea (nested)")) << report.toStdString();
    LayoutTiming::clear();
    EXPECT_EQ(LayoutTiming::report(), "");
}

TEST(LayoutTiming, LabelsAreShortenedAndTheReportKeepsTheCostliest25) {
    const QString tail(200, QLatin1Char('x'));
    // Of the 200 x's only the last 90 follow the ellipsis.
    EXPECT_EQ(LayoutTiming::label("Host<ModifiedContent<" + tail), "Host<…" + QString(90, QLatin1Char('x')));
    // The 151 characters are cut to 140 from the front, so the closing B stays.
    EXPECT_EQ(LayoutTiming::label(QString(150, QLatin1Char('a')) + "B").size(), 140);
    EXPECT_TRUE(LayoutTiming::label(QString(150, QLatin1Char('a')) + "B").endsWith("aB"));

    LayoutTiming::clear();
    // Each name costs its own number in ms, and View30's second record makes it 30.5 ms over 2
    // deliveries. Twenty-five lines from View30 down end at View6, so View1 to View5 drop out.
    for (int i = 1; i <= 30; ++i) LayoutTiming::add(QStringLiteral("View%1").arg(i), i);
    LayoutTiming::add("View30", 0.5);
    const QStringList lines = LayoutTiming::report().split('\n');
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.front().toStdString(), "    30.5 ms      2×  View30");
    EXPECT_EQ(lines.back().toStdString(), "     6.0 ms      1×  View6");
    LayoutTiming::clear();
}

}  // namespace layout_timing_tests
