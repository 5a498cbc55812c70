#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Corvane/Views/Overlay/AppTooltips.h"

namespace tooltip_tests {

using namespace corvane;

namespace {
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Waits for the tip to show, with room for a machine busy with other tests: the delays under test
// are the earliest a tip may show, and whether it showed early is checked apart.
bool showsSoon() {
    return QTest::qWaitFor([] { return Tooltips::visible(); }, 5000);
}
}  // namespace

TEST(TooltipRulesTest, DelayPlacementAndWrap) {
    EXPECT_DOUBLE_EQ(Tooltips::delay(false, std::nullopt), 0.6);
    EXPECT_DOUBLE_EQ(Tooltips::delay(true, std::nullopt), 0.03);
    EXPECT_DOUBLE_EQ(Tooltips::delay(false, 0.2), 0.03);
    EXPECT_DOUBLE_EQ(Tooltips::delay(false, 0.5), 0.6);

    const QRectF v(0, 0, 1000, 800);
    EXPECT_EQ(Tooltips::placement({100, 100}, {80, 20}, v), QPointF(92, 122));
    EXPECT_EQ(Tooltips::placement({100, 790}, {80, 20}, v), QPointF(92, 756));  // above the pointer
    EXPECT_EQ(Tooltips::placement({990, 100}, {80, 20}, v), QPointF(916, 122));  // 4 from the right
    EXPECT_EQ(Tooltips::placement({2, 100}, {80, 20}, v), QPointF(4, 122));

    EXPECT_LE(Tooltips::pillSize("Close").width(), 340);
    const QSizeF wide = Tooltips::pillSize(QString("word ").repeated(60));
    EXPECT_LE(wide.width(), 340 + 15);
    EXPECT_GT(wide.height(), Tooltips::pillSize("Close").height());
    EXPECT_FALSE(Tooltips::isCut(20, 20.5));
    EXPECT_TRUE(Tooltips::isCut(20, 20.6));
}

TEST(TooltipTest, ShowsAfterTheDelayAndNeverStaysAfterThePointerLeft) {
    QWidget window;
    window.resize(300, 200);
    auto* a = new QWidget(&window);
    a->setGeometry(10, 10, 100, 40);
    auto* b = new QWidget(&window);
    b->setGeometry(150, 10, 100, 40);
    Tooltips::attach(a, QStringLiteral("Refresh"));
    Tooltips::attach(b, QStringLiteral("Theme"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The pointer rests where an earlier test left it, maybe over A: put it over neither view, or a
    // synthetic enter when B goes away would ask for A's tip.
    QTest::mouseMove(&window, QPoint(280, 180));

    QTest::qWait(250);  // hovers within 0.18 s of an earlier test's wheel event are ignored
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(a, &enter);
    EXPECT_TRUE(Tooltips::pending());
    EXPECT_FALSE(Tooltips::visible());
    ASSERT_TRUE(showsSoon());
    EXPECT_EQ(Tooltips::current(), "Refresh");

    // B's enter before A's leave: A's leave must not hide B's tip.
    QApplication::sendEvent(b, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(a, &leave);
    EXPECT_EQ(Tooltips::current(), "Theme");
    EXPECT_TRUE(showsSoon());  // warm: 0.03 s
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(Tooltips::visible());
    EXPECT_FALSE(Tooltips::current());

    // A press anywhere hides a shown tip and cancels a pending one.
    QApplication::sendEvent(a, &enter);
    ASSERT_TRUE(showsSoon());
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(280, 180));
    EXPECT_FALSE(Tooltips::visible());
    QApplication::sendEvent(a, &leave);
    QApplication::sendEvent(a, &enter);
    EXPECT_TRUE(Tooltips::pending());
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_FALSE(Tooltips::pending());
    QApplication::sendEvent(a, &leave);

    // A tip whose view goes away while hovered goes with it.
    QApplication::sendEvent(b, &enter);
    ASSERT_TRUE(showsSoon());
    delete b;
    EXPECT_FALSE(Tooltips::visible());
    settle();
}

}  // namespace tooltip_tests
