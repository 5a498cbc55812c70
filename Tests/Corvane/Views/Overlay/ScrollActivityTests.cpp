// The one wheel monitor: wheel events pass on to their target, and while the last one is fresh the
// hover highlights, the chart read-outs and the state's deferred updates all hold still.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Support/AppFakes.h"
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/StackedBarHover.h"

namespace scroll_activity_tests {

using namespace corvane;

namespace {
class WheelTarget final : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        e->accept();
    }
};

void sendWheel(QWidget* to) {
    QWheelEvent wheel(QPointF(5, 5), to->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &wheel);
}

void sendMove(QWidget* to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), to->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(to, &move);
}
}  // namespace

TEST(ScrollActivity, AWheelEventKeepsHoverChartsAndDeferredWorkQuietUntilItIsOld) {
    std::function<double()>& clock = ScrollActivity::clock();
    const std::function<double()> real = clock;
    // A time long past on the real clock, so that later tests do not find a scroll going on.
    double now = 1.0;
    clock = [&] { return now; };
    ScrollActivity::install();

    WheelTarget target;
    sendWheel(&target);
    EXPECT_EQ(target.wheels, 1);  // never swallowed
    EXPECT_DOUBLE_EQ(ScrollActivity::lastScroll(), 1.0);
    EXPECT_TRUE(ScrollActivity::isScrolling());

    QWidget row;
    bool lit = false;
    ScrollActivity::hoverHighlight(&row, [&](bool on) { lit = on; });
    sendMove(&row);
    EXPECT_FALSE(lit);  // the row slid under a resting pointer

    QWidget chart;
    chart.resize(600, 300);
    ChartProxy proxy;
    proxy.plotFrame = [] { return std::optional<QRectF>(QRectF(40, 20, 400, 200)); };
    proxy.dateAt = [](double x) { return std::optional<double>(1'699'574'400 + x / 40 * 86400); };
    proxy.position = [](double d) { return std::optional<double>((d - 1'699'574'400) / 86400 * 40); };
    StackedBarHover hover(&chart, proxy, ChartHoverGeometry::Unit::day,
                          [](double) { return std::vector<ChartHoverRow>{{"Codex", Qt::green, 4}}; },
                          [](double v) { return QString::number(v); }, nullptr);
    hover.pointer(QPointF(50, 100));
    EXPECT_FALSE(hover.hoveredBucket());

    corvane::testing::FakeScheduler scheduler;
    ScrollDeferral deferral(scheduler, ScrollActivity::isScrolling);  // the application asks the monitor
    int runs = 0;
    deferral.afterScroll("live", [&] { ++runs; });
    EXPECT_EQ(runs, 0);

    now += 0.17;
    EXPECT_TRUE(ScrollActivity::isScrolling());
    now += 0.02;  // 0.19 s after the wheel event
    EXPECT_FALSE(ScrollActivity::isScrolling());
    sendMove(&row);
    EXPECT_TRUE(lit);
    hover.pointer(QPointF(50, 100));
    EXPECT_TRUE(hover.hoveredBucket());
    scheduler.advance(ScrollDeferral::settle);
    EXPECT_EQ(runs, 1);

    clock = real;
}

}  // namespace scroll_activity_tests
