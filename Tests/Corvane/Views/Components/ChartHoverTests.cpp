// The chart read-out: bucket snapping, the plot band and the card's placement.
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/StackedBarHover.h"

#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "Ludrel/TestSupport.h"

namespace chart_hover_tests {

using namespace corvane;
using ludrel::testing::ScopedTZ;
using namespace corvane::ChartHoverGeometry;

// Checks the geometry functions on their own, with no widget: where a bucket starts and ends,
// which pointer places count, and on which side of a bar the card goes.
TEST(ChartHover, BucketsBandAndPlacement) {
    ScopedTZ zone("UTC");
    double t = 1'700'000'000 + 1234;  // 2023-11-14 22:33:20 UTC + 20 min 34 s
    // t is 1,700,001,234, which lies 2,034 s into its UTC hour and 81,234 s into its UTC day.
    // Subtracting gives the two starts expected here, and they hold only with the zone pinned
    // above.
    EXPECT_EQ(bucketStart(t, Unit::hour), 1'699'999'200.0);
    EXPECT_EQ(bucketStart(t, Unit::day), 1'699'920'000.0);
    EXPECT_EQ(bucketEnd(1'699'920'000.0, Unit::day), 1'700'006'400.0);
    QRectF plot(40, 20, 400, 200);
    // The band reaches a little above the plot, whose top is 20: y 17 still counts and y 15 does
    // not. On the left there is no such slack at one point outside.
    EXPECT_TRUE(inBand(QPointF(100, 17), plot));   // 3 pt above
    EXPECT_FALSE(inBand(QPointF(100, 15), plot));  // 5 pt above
    EXPECT_FALSE(inBand(QPointF(39, 100), plot));
    EXPECT_EQ(cardLeft(700, plot, 100, 120), 40 + 120 + 10);               // right of the bar
    // The bar edges are relative to the plot. On the right the card would span 450 to 646, past
    // the view's 500, so it ends 10 before the bar instead and starts at 214.
    EXPECT_EQ(cardLeft(500, plot, 380, 400), 40 + 380 - 10 - 196);         // flipped left
    // The right side would need 80 to 276 in a view of 200, and the left side gives 40 + 10 - 10 -
    // 196 = -156, hence the pin.
    EXPECT_EQ(cardLeft(200, plot, 10, 30), 0);                             // no room right: left, pinned at 0
}

TEST(ChartHover, HoverSetsBucketsWithRowsOnly) {
    QWidget view;
    view.resize(600, 300);
    ChartProxy proxy;
    proxy.plotFrame = [] { return std::optional<QRectF>(QRectF(40, 20, 400, 200)); };
    // One day per 40 pt from 2023-11-10.
    const double start = 1'699'574'400;
    // The proxy's x counts from the plot's left edge, so a pointer at view x 50 asks for x 10, a
    // quarter of the first day.
    proxy.dateAt = [start](double x) { return std::optional<double>(start + x / 40 * 86400); };
    proxy.position = [start](double d) { return std::optional<double>((d - start) / 86400 * 40); };
    std::vector<std::optional<double>> reported;
    StackedBarHover hover(&view, proxy, Unit::day,
                          [start](double bucket) {
                              // The first day has two rows, the second none and the others one, so
                              // moving along the bars changes the card's size and also hides it.
                              std::vector<ChartHoverRow> rows;
                              if (bucket != start + 86400) rows.push_back({"Claude Code", Qt::red, 3});
                              if (bucket == start) rows.push_back({"Codex", Qt::green, 4});
                              return rows;
                          },
                          [](double v) { return QString::number(v); }, [&](std::optional<double> b) { reported.push_back(b); });
    ScopedTZ zone("UTC");
    hover.pointer(QPointF(50, 100));
    hover.pointer(QPointF(70, 100));  // same bar: nothing new
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(*reported[0], start);
    ChartHoverCard* card = hover.card();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->rows().size(), 2u);
    const int twoRows = card->height();
    // View x 100 is plot x 60, or 1.5 days: the second bucket, which has no rows.
    hover.pointer(QPointF(100, 100));  // an empty bucket: no card
    EXPECT_FALSE(hover.hoveredBucket());
    EXPECT_TRUE(card->isHidden());
    hover.pointer(QPointF(130, 100));
    EXPECT_EQ(hover.hoveredBucket(), start + 2 * 86400);
    // The same card, filled with the new bucket's rows and sized to them, moved to its bar.
    ASSERT_EQ(hover.card(), card);
    EXPECT_FALSE(card->isHidden());
    ASSERT_EQ(card->rows().size(), 1u);
    EXPECT_EQ(card->rows()[0].name, "Claude Code");
    EXPECT_EQ(card->title(), title(start + 2 * 86400, Unit::day));
    EXPECT_LT(card->height(), twoRows);
    // The third day's bar spans 80 to 120 in the plot, so cardLeft gives 40 + 120 + 10 = 170 and
    // the widget itself sits at 156.
    EXPECT_EQ(card->x(), int(cardLeft(600, QRectF(40, 20, 400, 200), 80, 120)) - 14);
    hover.pointer(std::nullopt);
    EXPECT_FALSE(hover.hoveredBucket());
    EXPECT_TRUE(card->isHidden());
    // One report per change: the first day, none, the third day, none. The second move within the
    // first bar added nothing.
    EXPECT_EQ(reported.size(), 4u);
}

TEST(ChartHover, ACardTallerThanItsChartLiesInTheWindowAndStaysInIt) {
    // A day of a dozen agents under a short chart near the window's bottom.
    QWidget window;
    window.resize(800, 600);
    auto* view = new QWidget(&window);
    // The view ends at 570 in a window 600 high, so a card taller than the view cannot simply hang
    // below it.
    view->setGeometry(50, 420, 600, 150);
    ChartProxy proxy;
    proxy.plotFrame = [] { return std::optional<QRectF>(QRectF(40, 10, 400, 120)); };
    const double start = 1'699'574'400;
    proxy.dateAt = [start](double x) { return std::optional<double>(start + x / 40 * 86400); };
    proxy.position = [start](double d) { return std::optional<double>((d - start) / 86400 * 40); };
    StackedBarHover hover(view, proxy, Unit::day,
                          [](double) {
                              std::vector<ChartHoverRow> rows;
                              for (int i = 0; i < 12; ++i) rows.push_back({QString("Agent %1").arg(i), Qt::blue, 1.0 + i});
                              return rows;
                          },
                          [](double v) { return QString::number(v); }, {});
    ScopedTZ zone("UTC");
    window.show();
    hover.pointer(QPointF(50, 60));
    ChartHoverCard* card = hover.card();
    ASSERT_NE(card, nullptr);
    // As a child of the window the card is not clipped to the view, and its position is in window
    // coordinates, which is why the view's x is added below.
    EXPECT_EQ(card->parentWidget(), &window);
    EXPECT_GT(card->height(), view->height()) << "all twelve rows and the total, not what the chart has room for";
    EXPECT_GE(card->y(), 0);
    EXPECT_LE(card->geometry().bottom(), window.height());
    EXPECT_EQ(card->x(), view->x() + int(cardLeft(600, QRectF(40, 10, 400, 120), 0, 40)) - 14);
    // Qt hides only a widget's own children with it. The card is the view's sibling, so the hover
    // has to hide it itself.
    view->hide();
    EXPECT_TRUE(card->isHidden()) << "a hidden chart takes its card along";
}

}  // namespace chart_hover_tests
