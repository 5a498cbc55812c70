// The toast model: hide delays by grapheme count, one toast at a time, timers restarted by a newer toast,
// and an action's own toast surviving the dismissal.
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/Components/ToastOverlay.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace toaster_tests {

using namespace corvane;

TEST(Toaster, HideDelayByUserPerceivedCharacters) {
    EXPECT_DOUBLE_EQ(Toaster::hideDelay("", false), 3.5);
    EXPECT_DOUBLE_EQ(Toaster::hideDelay(QString(25, 'x'), false), 3.5);
    EXPECT_DOUBLE_EQ(Toaster::hideDelay(QString(25, 'x'), true), 6.0);
    EXPECT_NEAR(Toaster::hideDelay(QString(30, 'x'), false), 3.8, 1e-9);
    EXPECT_NEAR(Toaster::hideDelay(QString(67, 'x'), true), 6.02, 1e-9);
    EXPECT_DOUBLE_EQ(Toaster::hideDelay(QString(200, 'x'), false), 9.0);
    EXPECT_DOUBLE_EQ(Toaster::hideDelay(QString(200, 'x'), true), 9.0);
    // A family emoji of seven code points (eleven UTF-16 units) is one character.
    QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    QString message;
    for (int i = 0; i < 30; ++i) message += family;
    EXPECT_NEAR(Toaster::hideDelay(message, false), 3.8, 1e-9);
}

TEST(Toaster, NewerToastReplacesAndRestartsTheTimer) {
    Toaster t;
    t.show("Copied");
    ASSERT_TRUE(t.message());
    EXPECT_EQ(t.hideTimer()->interval(), 3500);
    QTest::qWait(60);
    t.show(QString(100, 'y'), Toaster::Kind::warning);
    EXPECT_EQ(*t.message(), QString(100, 'y'));
    EXPECT_EQ(t.hideTimer()->interval(), 8000);
    EXPECT_GT(t.hideTimer()->remainingTime(), 7900);  // counted from the second show, not the first
    t.show(QString(100, 'y'), Toaster::Kind::warning);  // the same message restarts it too
    EXPECT_GT(t.hideTimer()->remainingTime(), 7950);
}

TEST(Toaster, HidesByItselfAndKeepsTheKind) {
    Toaster t;
    t.show("Failed", Toaster::Kind::error);
    t.hideTimer()->setInterval(10);  // shorten the wait, not the rule
    t.hideTimer()->start();
    (void)QTest::qWaitFor([&] { return !t.message(); }, 2000);
    EXPECT_FALSE(t.message());
    EXPECT_FALSE(t.action());
    EXPECT_EQ(t.kind(), Toaster::Kind::error);
}

TEST(Toaster, ActionDismissesBeforeItRuns) {
    Toaster t;
    bool ran = false;
    t.show("Moved to Trash", Toaster::Kind::success, Toaster::Action{"Undo", [&] {
                ran = true;
                t.show("Restored");
            }});
    EXPECT_EQ(t.hideTimer()->interval(), 6000);
    t.runAction();
    EXPECT_TRUE(ran);
    ASSERT_TRUE(t.message());
    EXPECT_EQ(*t.message(), "Restored");
    EXPECT_TRUE(t.hideTimer()->isActive());
    t.dismiss();
    EXPECT_FALSE(t.message());
    EXPECT_FALSE(t.hideTimer()->isActive());
}

TEST(Toaster, OverlayTakesClicksOnlyWithAnAction) {
    Toaster t;
    QWidget host;
    host.resize(800, 400);
    ToastOverlay overlay(t, &host);
    host.show();
    t.show("Copied");
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    t.show("Deleted", Toaster::Kind::success, Toaster::Action{"Undo", [] {}});
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    (void)QTest::qWaitFor([&] { return overlay.presence() >= 1; }, 2000);
    QRect cap = overlay.capsuleGeometry();
    EXPECT_LE(cap.width(), 560);
    EXPECT_EQ(cap.top(), 12);
    EXPECT_NEAR(cap.center().x(), 400, 1);
    host.resize(300, 400);
    EXPECT_LE(overlay.capsuleGeometry().width(), 300 - 48);
}

}  // namespace toaster_tests
