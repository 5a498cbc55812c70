// The maker's card: the product mark's loop while the card is seen, the maker's mark played once on a
// click or the accessibility action and never restarted, the still icon and no play under less motion;
// and the two painted marks, frame by frame, against their baselines.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include "Corvane/Store/AppVersion.h"
#include "CorvaneTheme/MarkMotion.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Support/ThemedShot.h"

namespace sidebar_app_card_tests {

using namespace corvane;

namespace {

QImage frame(const std::function<void(QPainter&, const QRectF&)>& paint, int side = 96) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p, QRectF(0, 0, side, side));
    return image;
}

// The frames side by side on the appearance's background.
QImage strip(const std::vector<QImage>& frames, Appearance appearance) {
    const int side = frames.empty() ? 0 : frames.front().width();
    QImage out(int(frames.size()) * (side + 8) + 8, side + 16, QImage::Format_ARGB32_Premultiplied);
    out.fill(appearance == Appearance::dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF5, 0xF4, 0xF0));
    QPainter p(&out);
    for (size_t i = 0; i < frames.size(); ++i) p.drawImage(QPoint(8 + int(i) * (side + 8), 8), frames[i]);
    return out;
}

}  // namespace

TEST(MarkMotion, TheLoopIsSeamlessAndTheMakersPlayEndsEmpty) {
    auto product = [](double t) { return frame([t](QPainter& p, const QRectF& r) { MarkMotion::paintProduct(p, r, t); }); };
    EXPECT_EQ(product(0), product(MarkMotion::productLoop)) << "the last frame is the first";
    EXPECT_EQ(product(0.9), product(0.9 + 2 * MarkMotion::productLoop));
    EXPECT_NE(product(0.2), product(2.5)) << "the rows come in";
    auto maker = [](double t, Appearance a) {
        return frame([t, a](QPainter& p, const QRectF& r) { MarkMotion::paintMaker(p, r, t, a); });
    };
    QImage empty(96, 96, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(maker(0, Appearance::light), empty) << "nothing drawn yet";
    EXPECT_EQ(maker(MarkMotion::makerLength, Appearance::light), empty) << "faded out at its end";
    EXPECT_NE(maker(0.6, Appearance::light), maker(0.6, Appearance::dark)) << "ink by appearance";

    for (Appearance a : {Appearance::light, Appearance::dark}) {
        std::vector<QImage> frames;
        for (double t : {0.0, 0.7, 1.3, 1.9, 2.6, 4.2}) frames.push_back(product(t));
        for (double t : {0.3, 0.6, 0.95, 1.25, 1.6}) frames.push_back(maker(t, a));
        const bool dark = a == Appearance::dark;
        EXPECT_TRUE(corvane::testing::matchesBaseline(strip(frames, a), "shell", dark ? "marks-dark" : "marks-light",
                                                      dark ? corvane::testing::ShotDetail::thumbnail
                                                           : corvane::testing::ShotDetail::full));
    }
}

TEST(SidebarAppCard, PlaysTheMakersMarkOnceThenTheLoopReturns) {
    SidebarAppCard card;
    card.resize(220, 54);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.looping(); }, 5000)) << "the loop runs while the card is seen";

    // The pointing hand over the maker's name only, the card's own cursor again once the pointer leaves it.
    QTest::mouseMove(&card, QPoint(80, 24));
    EXPECT_EQ(card.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&card, QPoint(200, 46));
    EXPECT_EQ(card.cursor().shape(), Qt::ArrowCursor);

    // A click on the maker's name plays the mark; a second click during the play changes nothing.
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(80, 24));
    ASSERT_TRUE(card.playingMark());
    EXPECT_EQ(card.markPlay()->state(), QAbstractAnimation::Running);
    card.markPlay()->setCurrentTime(900);
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(80, 24));
    EXPECT_EQ(card.markPlay()->currentTime(), 900) << "never restarted";
    // A click beside the name plays nothing.
    card.markPlay()->setCurrentTime(card.markPlay()->duration());
    EXPECT_FALSE(card.playingMark()) << "its end returns the loop";
    EXPECT_EQ(card.crossFade()->direction(), QAbstractAnimation::Backward);
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(200, 46));
    EXPECT_FALSE(card.playingMark());

    // The accessibility action plays it again, from its start.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), SidebarAppCard::accessibilityText(appVersion()));
    EXPECT_EQ(face->childCount(), 0);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_EQ(face->actionInterface()->actionNames(), QStringList{"Play the Quenmoor animation"});
    face->actionInterface()->doAction("Play the Quenmoor animation");
    EXPECT_TRUE(card.playingMark());
    EXPECT_LT(card.markPlay()->currentTime(), 200);
    card.markPlay()->setCurrentTime(card.markPlay()->duration());

    // Less motion: the still icon, and neither a click nor the action plays anything.
    ReduceMotion::setEnabled(true);
    EXPECT_FALSE(card.looping());
    QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(80, 24));
    face->actionInterface()->doAction("Play the Quenmoor animation");
    EXPECT_FALSE(card.playingMark());
    ReduceMotion::setEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.looping(); }, 5000));
}

// The card half-way through the maker's mark, in both appearances (the dark mark in light ink).
TEST(SidebarAppCard, ShotWhileTheMakersMarkPlays) {
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        SidebarAppCard card;
        corvane::testing::showThemed(card, Themes::corv(), a, QSize(220, 54));
        card.playMark();
        ASSERT_TRUE(card.playingMark());
        card.markPlay()->pause();
        card.markPlay()->setCurrentTime(700);
        card.crossFade()->pause();
        card.crossFade()->setCurrentTime(card.crossFade()->duration());
        corvane::testing::expectThemedShot(card, "shell", "app-card-playing", a, corvane::testing::ShotDetail::full);
    }
}

}  // namespace sidebar_app_card_tests
