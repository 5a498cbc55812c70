/*
 * Runs a lazily measured list against an in-memory row source and checks what it measures, where
 * it scrolls and which widgets it builds. Tests fill Rows with heights and hand it to the list.
 * Later edits change the heights first and notify the list afterwards, since the list reads counts
 * and heights back through the delegate. The anchor checks compare a row's top with the scroll
 * offset before and after an edit, so they don't depend on estimates for unmeasured rows. The
 * height tree is tested on its own.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QScrollBar>

#include "Corvane/Views/List/LazyList.h"

namespace lazy_list_tests {

using corvane::HeightTree;
using corvane::LazyList;
using corvane::LazyListDelegate;

namespace {

// Items with given heights; counts measure calls per item.
struct Rows : LazyListDelegate {
    std::vector<double> heights;
    std::vector<int> measured;
    bool widgets = false;
    int created = 0;
    int count() const override { return int(heights.size()); }
    double measure(int index, double) override {
        // Resizing keeps the counts already taken and adds zeros for new rows. Counts go by the
        // index at the time of the call, so they don't follow a row that an insertion shifts.
        measured.resize(heights.size());
        ++measured[size_t(index)];
        return heights[size_t(index)];
    }
    bool usesWidgets() const override { return widgets; }
    QWidget* createWidget(QWidget* parent) override {
        ++created;
        return new QLabel(parent);
    }
    // The cast holds because createWidget makes nothing but QLabels. The index as text shows which
    // row a recycled label is bound to.
    void bindWidget(QWidget* w, int index) override { static_cast<QLabel*>(w)->setText(QString::number(index)); }
};

// Uneven heights from 20 to 109, repeating every 90 items: 20, 57, 94, 41 and so on. They differ
// from the fixture's estimate of 50, so measuring a row usually shifts what lies below it.
std::vector<double> mixed(int n) {
    std::vector<double> h;
    for (int i = 0; i < n; ++i) h.push_back(20 + (i * 37) % 90);
    return h;
}

// The list keeps a pointer to rows, so rows is declared first and outlives it: members are
// destroyed in reverse order. With no overscan, only the 300 pixel viewport decides what is
// measured.
struct ListFixture : ::testing::Test {
    Rows rows;
    LazyList list;
    void SetUp() override {
        list.resize(400, 300);
        list.show();
        list.setEstimatedHeight(50);
        list.setOverscan(0);
    }
};

}  // namespace

// Item i owns the offsets from prefix(i) up to but not including prefix(i + 1), so 9.9 is in item
// 0 and 10 in item 1. Offsets outside the content clamp to the first or last item. Shrinking item
// 1 from 20 to 5 moves the start of item 2 from 30 to 15.
TEST(HeightTreeTest, PrefixFindAndUpdate) {
    HeightTree t;
    t.reset({10, 20, 30, 40});
    EXPECT_DOUBLE_EQ(t.prefix(0), 0);
    EXPECT_DOUBLE_EQ(t.prefix(3), 60);
    EXPECT_DOUBLE_EQ(t.total(), 100);
    EXPECT_EQ(t.find(-5), 0);
    EXPECT_EQ(t.find(9.9), 0);
    EXPECT_EQ(t.find(10), 1);
    EXPECT_EQ(t.find(59), 2);
    EXPECT_EQ(t.find(1000), 3);
    t.set(1, 5);
    EXPECT_DOUBLE_EQ(t.prefix(2), 15);
    EXPECT_EQ(t.find(14), 1);
    EXPECT_EQ(t.find(15), 2);
}

TEST_F(ListFixture, MeasuresOnlyNearTheViewportAndCachesHeights) {
    rows.heights = mixed(10000);
    list.setDelegate(&rows);
    // No row is lower than 20, so about 15 can fill the 300 pixels. The bound leaves some slack
    // but fails if the list measures far beyond the view.
    EXPECT_LT(list.measuredCount(), 30);
    const int calls = list.measureCalls();
    list.viewport()->update();
    list.setScrollOffset(list.scrollOffset());  // nothing new near the view: nothing measured again
    EXPECT_EQ(list.measureCalls(), calls);
    list.setScrollOffset(5000);
    EXPECT_LT(list.measuredCount(), 60);
    for (int m : rows.measured) EXPECT_LE(m, 1);
}

TEST_F(ListFixture, ContentHeightBecomesExactOnceMeasured) {
    rows.heights = {10, 20, 30};
    list.setSpacing(4);
    list.setMargins(QMargins(0, 6, 0, 8));
    list.setDelegate(&rows);
    EXPECT_DOUBLE_EQ(list.contentHeight(), 6 + 10 + 4 + 20 + 4 + 30 + 8);
    EXPECT_EQ(list.itemRect(2), QRectF(0, 6 + 14 + 24, 400, 30));
    // Item 0 covers y 6 to 16 and item 1 starts at 20, so y 18 hits neither and y 21 hits item 1.
    EXPECT_EQ(list.indexAt(QPoint(5, 6 + 12)), -1);  // in the spacing
    EXPECT_EQ(list.indexAt(QPoint(5, 6 + 15)), 1);
}

TEST_F(ListFixture, AnchorHoldsWhenItemsAboveChangeHeight) {
    rows.heights = mixed(2000);
    list.setDelegate(&rows);
    list.scrollToCenter(1000);
    const int first = list.visibleIndexes().front();
    const double topGap = list.itemRect(first).top() - list.scrollOffset();
    rows.heights[10] += 500;
    rows.heights[20] = 3;
    // The arguments are a first index and a count: 11 items from 10 reach index 20, the second row
    // changed.
    list.itemsChanged(10, 11);
    EXPECT_EQ(list.visibleIndexes().front(), first);
    EXPECT_NEAR(list.itemRect(first).top() - list.scrollOffset(), topGap, 0.5);
}

TEST_F(ListFixture, AnchorHoldsWhenItemsAreInsertedOrRemovedAbove) {
    rows.heights = mixed(500);
    list.setDelegate(&rows);
    list.setScrollOffset(4000);
    const int first = list.visibleIndexes().front();
    const double gap = list.itemRect(first).top() - list.scrollOffset();

    rows.heights.insert(rows.heights.begin(), {70, 80, 90});
    list.insertItems(0, 3);
    EXPECT_EQ(list.visibleIndexes().front(), first + 3);
    EXPECT_NEAR(list.itemRect(first + 3).top() - list.scrollOffset(), gap, 0.5);

    rows.heights.erase(rows.heights.begin() + 5, rows.heights.begin() + 15);
    list.removeItems(5, 10);
    // Rows 5 to 14 go, all above the view, so the first visible index drops by the full 10.
    EXPECT_EQ(list.visibleIndexes().front(), first + 3 - 10);
    EXPECT_NEAR(list.itemRect(first - 7).top() - list.scrollOffset(), gap, 0.5);
}

// At its very top, its top margin showing, the list stays there whatever comes in, above or at the
// end (a transcript growing while it is read from its start).
TEST_F(ListFixture, AListAtItsTopShowsItemsInsertedAtTheTop) {
    for (int margin : {0, 12}) {
        SCOPED_TRACE(margin);
        list.setMargins(QMargins(0, margin, 0, 18));
        rows.heights = mixed(50);
        // Heights were replaced without an item notification, so on the second pass this call,
        // with the same pointer, is what hands the list its new rows.
        list.setDelegate(&rows);
        ASSERT_EQ(list.scrollOffset(), 0);
        rows.heights.insert(rows.heights.begin(), 33);
        list.insertItems(0, 1);
        EXPECT_EQ(list.scrollOffset(), 0);
        EXPECT_EQ(list.visibleIndexes().front(), 0);
        rows.heights.push_back(44);
        list.insertItems(int(rows.heights.size()) - 1, 1);
        EXPECT_EQ(list.scrollOffset(), 0);
        EXPECT_EQ(list.itemRect(0).top(), margin) << "the first row below the margin, the margin on view";
        EXPECT_EQ(list.verticalScrollBar()->value(), 0);
    }
}

TEST_F(ListFixture, PinnedToBottomFollowsAppendsAndLetsGoWhenScrolledUp) {
    list.setStickToBottom(true);
    rows.heights = mixed(300);
    list.setDelegate(&rows);
    list.scrollToBottom();
    EXPECT_TRUE(list.pinnedToBottom());
    for (int k = 0; k < 20; ++k) {
        rows.heights.push_back(40 + k * 3);
        list.insertItems(int(rows.heights.size()) - 1, 1);
        // Checked after each append, since a list that caught up only at the end would pass a
        // single final check.
        EXPECT_DOUBLE_EQ(list.scrollOffset(), list.contentHeight() - list.viewport()->height());
    }
    EXPECT_EQ(list.visibleIndexes().back(), int(rows.heights.size()) - 1);
    // The last item grows while pinned (a streaming reply): still at the bottom.
    rows.heights.back() += 400;
    list.itemsChanged(int(rows.heights.size()) - 1, 1);
    EXPECT_DOUBLE_EQ(list.scrollOffset(), list.contentHeight() - list.viewport()->height());

    // Leaving the bottom ends the pinning, so the next append must not move the offset.
    list.setScrollOffset(list.scrollOffset() - 500);
    EXPECT_FALSE(list.pinnedToBottom());
    const double before = list.scrollOffset();
    rows.heights.push_back(60);
    list.insertItems(int(rows.heights.size()) - 1, 1);
    EXPECT_NEAR(list.scrollOffset(), before, 0.5);
}

TEST_F(ListFixture, ScrollToCenterPutsTheItemMidViewport) {
    rows.heights = mixed(3000);
    list.setDelegate(&rows);
    list.scrollToCenter(1500);
    const QRectF r = list.itemRect(1500);
    EXPECT_NEAR(r.center().y() - list.scrollOffset(), list.viewport()->height() / 2.0, 1.0);
    // Near the end the view stops at the bottom instead.
    list.scrollToCenter(2999);
    EXPECT_DOUBLE_EQ(list.scrollOffset(), list.contentHeight() - list.viewport()->height());
    // The scroll bar holds whole numbers while the offset is a double, hence the rounding.
    EXPECT_EQ(list.verticalScrollBar()->value(), int(std::lround(list.scrollOffset())));
}

TEST_F(ListFixture, GridLinesTakeTheTallestItemAndColumnsFitTheWidth) {
    rows.heights = {10, 50, 20, 30, 5};
    list.setColumns(0);
    list.setMinColumnWidth(120);
    list.setColumnSpacing(10);
    list.setDelegate(&rows);
    EXPECT_EQ(list.columns(), 3);  // (400 + 10) / 130
    EXPECT_NEAR(list.columnWidth(), (400 - 20) / 3.0, 1e-9);
    // Three columns give the lines {10, 50, 20} and {30, 5}, whose tallest items are 50 and 30.
    EXPECT_DOUBLE_EQ(list.contentHeight(), 50 + 30);
    EXPECT_EQ(list.itemRect(4).topLeft(), QPointF(list.columnWidth() + 10, 50));
    // Item 4 is only 5 high, so y 55 is already at its own bottom edge but still inside its line,
    // which runs from 50 to 80.
    EXPECT_EQ(list.indexAt(QPoint(int(list.columnWidth() + 15), 55)), 4);
    list.resize(200, 300);
    // (200 + 10) / 130 rounds down to one column, so every item is its own line and the heights
    // simply add up.
    EXPECT_EQ(list.columns(), 1);
    EXPECT_DOUBLE_EQ(list.contentHeight(), 10 + 50 + 20 + 30 + 5);
}

TEST_F(ListFixture, WidgetModeBuildsOnlyVisibleRowsAndRecyclesThem) {
    rows.widgets = true;
    rows.heights = std::vector<double>(5000, 30);
    list.setEstimatedHeight(30);
    list.setDelegate(&rows);
    EXPECT_EQ(rows.created, 10);  // 300 / 30
    list.setScrollOffset(60000);
    // Ten rows are on view again, so the labels from the top must be rebound. Without recycling
    // this would be 20.
    EXPECT_LE(rows.created, 12);
    auto* label = qobject_cast<QLabel*>(list.widgetFor(2000));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "2000");
    // Every row is 30 high, as estimated, so offset 60000 is exactly the top of row 2000.
    EXPECT_EQ(label->geometry().top(), 0);
    EXPECT_EQ(list.widgetFor(0), nullptr);
}

namespace {

// Draws the viewport as a frame would, then runs what waited for it.
void drawFrame(LazyList& list) {
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    list.viewport()->render(&frame);
    QCoreApplication::processEvents();
}

}  // namespace

// A hidden list measures nothing; a shown one measures and builds its viewport, and the overscan only
// once the frame is drawn.

TEST(LazyListOverscan, FollowsTheFrameAndWaitsWhileHidden) {
    // The fixture shows its list at once, so this test builds its own to set the delegate while
    // the list is still hidden.
    Rows rows;
    rows.widgets = true;
    rows.heights = std::vector<double>(1000, 30);
    LazyList list;
    list.resize(400, 300);
    list.setEstimatedHeight(30);
    list.setOverscan(150);
    list.setDelegate(&rows);
    EXPECT_EQ(list.measuredCount(), 0);
    EXPECT_EQ(rows.created, 0);

    list.show();
    EXPECT_EQ(list.measuredCount(), 10);  // 300 / 30
    EXPECT_EQ(rows.created, 10);
    drawFrame(list);
    EXPECT_EQ(list.measuredCount(), 15);  // and 150 below
    EXPECT_EQ(rows.created, 15);

    list.setScrollOffset(15000);
    // Rows 500 to 509 are new, on top of the 15 measured before.
    EXPECT_EQ(list.measuredCount(), 25);
    EXPECT_TRUE(list.widgetFor(500));
    EXPECT_FALSE(list.widgetFor(495));
    drawFrame(list);
    // The overscan now reaches both ways: 495 to 499 above and 510 to 514 below, ten more rows.
    EXPECT_EQ(list.measuredCount(), 35);
    EXPECT_TRUE(list.widgetFor(495));
    EXPECT_TRUE(list.widgetFor(514));
    for (int m : rows.measured) EXPECT_LE(m, 1);
}

}  // namespace lazy_list_tests
