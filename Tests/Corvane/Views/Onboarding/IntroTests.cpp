// The welcome step's brand pieces: the wipe's mask (its stops, and the pixels it leaves), the title's
// sequence in time and when it plays at all, and the mark's light, which runs only while seen.
#include "Corvane/Views/Onboarding/IntroMark.h"
#include "Corvane/Views/Onboarding/IntroTitle.h"
#include "Corvane/Views/Onboarding/WipeReveal.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <optional>
#include <tuple>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Support/ShotBaseline.h"

namespace intro_tests {

using namespace corvane;

// The four rows fit a front at 1.25 times p with a soft band of 0.25 behind it, both held between
// 0 and 1: 0.5 gives 0.625 and 0.375, 0.8 gives 1 and 0.75. At 0 the clear stop sits just above
// the solid one, so the two stay apart even when nothing shows.
TEST(WipeReveal, SoftEdgeTravelsLeftToRight) {
    struct Case {
        double p, solidTo, clearFrom, opacity;
    };
    for (const Case& c : {Case{0, 0, 0.0001, 0}, Case{0.5, 0.375, 0.625, 0.8}, Case{0.8, 0.75, 1, 1}, Case{1, 1, 1, 1}}) {
        const WipeReveal w = WipeReveal::at(c.p);
        EXPECT_NEAR(w.solidTo, c.solidTo, 1e-9) << c.p;
        EXPECT_NEAR(w.clearFrom, c.clearFrom, 1e-9) << c.p;
        EXPECT_NEAR(w.opacity, c.opacity, 1e-9) << c.p;
    }

    // At one half, a solid block shows whole left of 37.5 % of its width (at 0.8 opacity), fades to
    // 62.5 % and is gone beyond.
    QImage image(200, 10, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before any alpha is read from it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        WipeReveal::paint(p, QRectF(0, 0, 200, 10), 0.5, [](QPainter& q) { q.fillRect(QRectF(0, 0, 200, 10), Qt::black); });
    }
    // On 200 pixels the stops fall at x = 75 and x = 125; the black is opaque, so any alpha below
    // 255 comes from the wipe.
    auto alpha = [&](int x) { return qAlpha(image.pixel(x, 5)); };
    // 0.8 of 255 is 204.
    EXPECT_NEAR(alpha(10), 204, 3);
    EXPECT_NEAR(alpha(70), 204, 3);
    // Midway through the band a straight fade would leave about 102; the wide bounds leave the
    // curve's shape open.
    EXPECT_GT(alpha(100), 40);
    EXPECT_LT(alpha(100), 164);
    EXPECT_EQ(alpha(130), 0);
    EXPECT_EQ(alpha(190), 0);
}

// The name runs from 0.35 s to 1.25 s and the byline from 4.6 s to 5.4 s. Both ends of each run
// are checked exactly, the middle just as being under way.
TEST(IntroTitle, SequenceInTime) {
    const struct {
        double seconds;
        double name, byline;  // -1: strictly between 0 and 1
    } cases[] = {{0, 0, 0}, {0.35, 0, 0}, {0.8, -1, 0}, {1.25, 1, 0}, {4.6, 1, 0}, {5.0, 1, -1}, {5.4, 1, 1}, {60, 1, 1}};
    for (const auto& c : cases) {
        const IntroTitle::Frame f = IntroTitle::at(c.seconds);
        for (const auto& [got, want, what] : {std::tuple{f.name, c.name, "name"}, std::tuple{f.byline, c.byline, "byline"}}) {
            if (want < 0) {
                EXPECT_GT(got, 0) << what << " at " << c.seconds;
                EXPECT_LT(got, 1) << what << " at " << c.seconds;
            } else {
                EXPECT_NEAR(got, want, 1e-9) << what << " at " << c.seconds;
            }
        }
    }
    // Ease-out: past half way at half the time.
    EXPECT_GT(IntroTitle::at(IntroTitle::nameDelay + IntroTitle::nameDuration / 2).name, 0.5);
}

// The byline names the maker in Martian Mono Medium, bundled with the app, not in the code face.
TEST(IntroTitle, TheBylineIsSetInMartianMono) {
    // The family can be looked up only once the bundled fonts are registered.
    Fonts::loadBundled();
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Martian Mono Medium")));
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        IntroTitle title(false);
        setAppearanceOverride(&title, appearance);
        title.resize(title.sizeHint());
        QImage shot(title.size(), QImage::Format_RGB32);
        // DrawChildren alone leaves out the window background, so the theme's own is painted
        // first.
        shot.fill(themeOf(&title).bg.in(appearance));
        title.render(&shot, {}, {}, QWidget::DrawChildren);
        const bool dark = appearance == Appearance::dark;
        EXPECT_TRUE(corvane::testing::matchesBaseline(shot, "onboarding", dark ? "intro-title-dark" : "intro-title-light"));
    }
}

// The played flag belongs to the process, so it is cleared at both ends to keep this test
// independent of the others.
TEST(IntroTitle, PlaysOncePerProcessAndOnlyWithMotion) {
    IntroTitle::setPlayed(false);
    IntroTitle scripted(/*animate*/ false);
    scripted.show();
    EXPECT_FALSE(scripted.playing());
    EXPECT_EQ(scripted.frame(), (IntroTitle::Frame{1, 1})) << "a scripted run shows it complete";
    // A run without animation does not use up the one play.
    EXPECT_FALSE(IntroTitle::played());

    ReduceMotion::setEnabled(true);
    IntroTitle still(true);
    still.show();
    EXPECT_FALSE(still.playing());
    EXPECT_EQ(still.frame(), (IntroTitle::Frame{1, 1})) << "less motion: complete at once";
    ReduceMotion::setEnabled(false);

    // That this one plays also shows that the still title above left the play unused.
    IntroTitle first(true);
    EXPECT_EQ(first.frame(), (IntroTitle::Frame{1, 1})) << "nothing plays before it is seen";
    first.show();
    EXPECT_TRUE(first.playing());
    EXPECT_EQ(first.frame().byline, 0);
    // The flag is set when playing starts, not when it ends, so a second title stays still even
    // while the first is running.
    EXPECT_TRUE(IntroTitle::played());

    IntroTitle again(true);
    again.show();
    EXPECT_FALSE(again.playing()) << "once per process";
    EXPECT_EQ(again.frame(), (IntroTitle::Frame{1, 1}));

    first.hide();
    EXPECT_FALSE(first.playing());
    EXPECT_EQ(first.frame(), (IntroTitle::Frame{1, 1})) << "hidden early, it jumps to the end";
    IntroTitle::setPlayed(false);
}

TEST(IntroMark, MovesOnlyWhileSeen) {
    IntroMark scripted(64, /*animate*/ false);
    IntroMark mark(64, true);
    EXPECT_FALSE(mark.animating()) << "not before it is shown";
    scripted.show();
    mark.show();
    // The light may start some time after show(), hence the wait; stopping is checked without one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark.animating(); }, 5000));
    // Checked after the wait, so the scripted mark has had as long to start as the other.
    EXPECT_FALSE(scripted.animating()) << "a scripted run shows the icon alone";
    ReduceMotion::setEnabled(true);
    EXPECT_FALSE(mark.animating()) << "less motion stops it";
    ReduceMotion::setEnabled(false);
    // Motion comes back by itself once allowed, without a second show().
    EXPECT_TRUE(QTest::qWaitFor([&] { return mark.animating(); }, 5000));
    mark.hide();
    EXPECT_FALSE(mark.animating());
}

}  // namespace intro_tests
