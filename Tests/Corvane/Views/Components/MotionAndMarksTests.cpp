// Animations run only while somebody can see them; springs settle; bars, backdrops and line icons keep
// their geometry rules.
#include "Corvane/Views/Components/ClaudeMascot.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/Backdrop.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/IndeterminateBar.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/LucideIcon.h"
#include "CorvaneTheme/Motion.h"
#include "CorvaneTheme/Switches.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace motion_and_marks_tests {

using namespace corvane;
using ludrel::LiveState;

namespace {

// A backdrop of the corv theme filling `window`, shown at `size`.
WindowBackdrop* showBackdrop(QWidget& window, QSize size) {
    // The backdrop is sized by hand because no layout does it here. The wait for exposure gives up
    // after 1 s and its result is dropped, so the caller gets the backdrop either way.
    window.resize(size);
    // The window is the parent and deletes the backdrop, so callers use the returned pointer only
    // while their window is in scope.
    auto* backdrop = new WindowBackdrop(Themes::corv(), &window);
    backdrop->resize(size);
    window.show();
    (void)QTest::qWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 1000);
    return backdrop;
}

}  // namespace

TEST(Motion, SpringsSettleAtOne) {
    // Two ends are checked: the physical value at the spring's own duration may still be 0.0011
    // off, but the easing curve must land on 1, or an animation would stop beside its target.
    for (const Spring* s : {&Motion::snappy(), &Motion::smooth(), &Motion::spring()}) {
        // value() takes seconds while durationMs() is in milliseconds, hence the division.
        EXPECT_NEAR(s->value(s->durationMs() / 1000.0), 1.0, 0.0011);
        EXPECT_NEAR(s->curve().valueForProgress(1.0), 1.0, 1e-9);
        EXPECT_GT(s->durationMs(), 200);
    }
    // Critically damped: never past the target; the snappy spring overshoots a little.
    double peakSmooth = 0, peakSnappy = 0;
    // Samples the first second in steps of 5 ms, fine enough to catch the highest point of each
    // spring.
    for (double t = 0; t < 1; t += 0.005) {
        peakSmooth = std::max(peakSmooth, Motion::smooth().value(t));
        peakSnappy = std::max(peakSnappy, Motion::snappy().value(t));
    }
    EXPECT_LE(peakSmooth, 1.0 + 1e-9);
    EXPECT_GT(peakSnappy, 1.0);
}

// One window holds four kinds of moving widget. The waits look at the dot only; the others are
// then checked with no wait of their own, so all must start and stop together with it.
TEST(Animations, StopWhenTheWindowIsHiddenOrMinimisedOrTheScreenIsAway) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* dot = new LiveDot(LiveState::running, 8);
    auto* spark = new ClaudeSpark(16);
    auto* mascot = new ClaudeMascot(48);
    auto* sweep = new IndeterminateBar(4);
    // The layout already belongs to the window, so adding a widget makes the window its parent and
    // owner.
    layout->addWidget(dot);
    layout->addWidget(spark);
    layout->addWidget(mascot);
    layout->addWidget(sweep);
    // The count is shared by all sparks of the process, so the checks compare with this starting
    // value and not with zero.
    int runningBefore = ClaudeSpark::running();
    EXPECT_FALSE(dot->pulsing());  // never shown yet
    EXPECT_FALSE(spark->animating());
    window.show();
    (void)QTest::qWaitFor([&] { return dot->pulsing(); }, 2000);
    EXPECT_TRUE(dot->pulsing());
    EXPECT_TRUE(spark->animating());
    EXPECT_TRUE(mascot->animating());
    EXPECT_TRUE(sweep->sweeping());
    EXPECT_EQ(ClaudeSpark::running(), runningBefore + 1);
    EXPECT_DOUBLE_EQ(dot->pulsePeriod(), 1.3);

    // Hiding takes effect within the call, so the checks follow with no wait. Minimising below
    // goes through the window system and has to be waited for.
    window.hide();
    EXPECT_FALSE(dot->pulsing());
    EXPECT_FALSE(spark->animating());
    EXPECT_FALSE(mascot->animating());
    EXPECT_EQ(mascot->frame(), 0);  // a stopped mark shows its first frame
    EXPECT_FALSE(sweep->sweeping());
    EXPECT_EQ(ClaudeSpark::running(), runningBefore);

    window.show();
    (void)QTest::qWaitFor([&] { return dot->pulsing(); }, 2000);
    window.showMinimized();
    (void)QTest::qWaitFor([&] { return !dot->pulsing(); }, 2000);
    EXPECT_FALSE(dot->pulsing());
    EXPECT_FALSE(spark->animating());
    window.showNormal();
    (void)QTest::qWaitFor([&] { return dot->pulsing(); }, 2000);
    EXPECT_TRUE(dot->pulsing());

    // The window stays shown here; only its screen is reported as away. Both directions must act
    // at once, since no events are processed between the calls and the checks.
    ScreenVisibility::setActive(&window, false);
    EXPECT_FALSE(dot->pulsing());
    EXPECT_FALSE(mascot->animating());
    ScreenVisibility::setActive(&window, true);
    EXPECT_TRUE(dot->pulsing());

    // The setting is not tied to this window, so it is put back before the test ends; left on, it
    // would stop animations in later tests too.
    ReduceMotion::setEnabled(true);
    EXPECT_FALSE(spark->animating());
    ReduceMotion::setEnabled(false);
    EXPECT_TRUE(spark->animating());

    // A spark freed while playing leaves the count.
    delete spark;
    // Deleting a child also takes it out of its parent and layout, so the window does not delete
    // the spark a second time.
    EXPECT_EQ(ClaudeSpark::running(), runningBefore);
}

TEST(LiveDot, StateTable) {
    EXPECT_EQ(LiveDotLook::color(LiveState::running), QColor(0x34, 0xC7, 0x59));
    EXPECT_EQ(LiveDotLook::color(LiveState::waiting), QColor(0xFF, 0xB0, 0x20));
    EXPECT_EQ(LiveDotLook::color(LiveState::open), QColor(0x0A, 0x84, 0xFF));
    // Idle still has a text but a fully transparent colour, so nothing of the dot is seen.
    EXPECT_EQ(LiveDotLook::color(LiveState::idle).alpha(), 0);
    EXPECT_EQ(LiveDotLook::text(LiveState::idle), "Idle");
    EXPECT_FALSE(LiveDotLook::pulses(LiveState::open));

    QWidget window;
    // Without an agent the widget is a plain dot; the second one, given claude, can turn into a
    // spark when its state is running.
    auto* dot = new LiveDot(LiveState::running, 8, std::nullopt, &window);
    auto* claude = new LiveDot(LiveState::waiting, 8, ludrel::AgentID::claude, &window);
    window.show();
    (void)QTest::qWaitFor([&] { return dot->pulsing(); }, 2000);
    dot->setState(LiveState::waiting);
    // The period follows the state on a live widget: 1.3 for running, 2.2 for waiting.
    EXPECT_DOUBLE_EQ(dot->pulsePeriod(), 2.2);
    dot->setState(LiveState::open);
    EXPECT_FALSE(dot->pulsing());
    EXPECT_FALSE(claude->showsSpark());  // waiting Claude Code: the amber dot
    claude->setState(LiveState::running);
    EXPECT_TRUE(claude->showsSpark());
    // The spark needs more room than the dot: 8 * 2.6 = 20.8, rounded up to 21 so that it is not
    // cut.
    EXPECT_EQ(claude->width(), int(std::ceil(8 * 2.6)));
    // The widget was built as waiting, so these texts show that setState renews the accessible
    // name and description along with the look.
    EXPECT_EQ(claude->accessibleName(), QString::fromUtf8("Working \u2014 writing right now"));
    EXPECT_EQ(claude->accessibleDescription(), QString::fromUtf8("Working \u2014 writing right now"));
}

TEST(Bars, UsageThresholdsFillAndMarker) {
    using UsageBarLook::Fill;
    // The limits belong to the higher level: 75 is already a warning and 90 already danger. Values
    // over 100 stay danger.
    EXPECT_EQ(UsageBarLook::fill(74.9), Fill::gradient);
    EXPECT_EQ(UsageBarLook::fill(75), Fill::warning);
    EXPECT_EQ(UsageBarLook::fill(89.9), Fill::warning);
    EXPECT_EQ(UsageBarLook::fill(90), Fill::danger);
    EXPECT_EQ(UsageBarLook::fill(130), Fill::danger);
    EXPECT_EQ(UsageBarLook::fraction(130), 1.0);
    EXPECT_EQ(UsageBarLook::fraction(-4), 0.0);
    // NaN fails every comparison, so an ordinary clamp would let it through; it has to be caught
    // on its own.
    EXPECT_EQ(UsageBarLook::fraction(std::nan("")), 0.0);  // no NaN geometry
    EXPECT_TRUE(ProgressFill::rect(0, 100, 6).isEmpty());
    // 0.01 of 200 is 2, narrower than the height of 6. The fill keeps its 6 by 6 shape and is
    // moved left by 4, so its right edge still lies at 2.
    EXPECT_EQ(ProgressFill::rect(0.01, 200, 6), QRectF(-4, 0, 6, 6));  // a 2 pt sliver of a full dot
    EXPECT_EQ(ProgressFill::rect(0.5, 200, 6), QRectF(0, 0, 100, 6));
    // The marker is held 2 away from both ends of the 100 wide bar: 0 gives 2, and 150 gives 100 -
    // 2 = 98.
    EXPECT_EQ(UsageBarLook::markerX(0.0, 100, 2), 2.0);
    EXPECT_EQ(UsageBarLook::markerX(150.0, 100, 2), 98.0);
    // With no value, or NaN, there is no marker at all, which differs from a marker at the start.
    EXPECT_FALSE(UsageBarLook::markerX(std::nullopt, 100, 2));
    EXPECT_FALSE(UsageBarLook::markerX(std::nan(""), 100, 2));
    // Taking 2 from both sides of 3 would leave -1; the width stops at 0.
    EXPECT_EQ(ProgressTrack::innerWidth(3, 2), 0);
    EXPECT_EQ(ProgressTrack::trackColor(Appearance::dark), QColor::fromRgbF(1, 1, 1, 0.10f));
    // At phase 0 the segment ends where the track begins, and at phase 1 it begins where the track
    // ends. It is out of sight at both, so the sweep can start over without a jump.
    EXPECT_EQ(IndeterminateBar::segment(100, 4, 0).right(), 0);
    EXPECT_EQ(IndeterminateBar::segment(100, 4, 1).left(), 100);
}

TEST(Backdrop, TexturesPaletteAndCrossFade) {
    EXPECT_EQ(ThemedBackdrop::scanlines(100, 4).size(), 1u);
    EXPECT_TRUE(ThemedBackdrop::scanlines(100, 0).empty());
    auto dots = ThemedBackdrop::dots(28, 100);
    ASSERT_FALSE(dots.empty());
    // The first two dots start at 9 and 27, a step of 18. A width of only 9 therefore has no room
    // for the first one.
    EXPECT_EQ(dots[0].left(), 9);
    EXPECT_EQ(dots[1].left(), 27);
    EXPECT_TRUE(ThemedBackdrop::dots(9, 100).empty());
    EXPECT_TRUE(ThemedBackdrop::dots(100, 15).empty());  // band 9
    int vertical = 0;
    // A line is vertical when both ends share an x; the comparison adds 1 or 0 to the count.
    for (const QLineF& l : ThemedBackdrop::gridLines(28, 100)) vertical += l.x1() == l.x2();
    EXPECT_EQ(vertical, 1);

    PaletteSpec palette = Themes::corv().darkSpec;
    // With a single gradient colour, slots 0 and 2 both take it and slot 1 falls back to the
    // theme's second accent.
    palette.gradient = {"#112233"};
    AgentTheme one("one", FontDesign::standard, "cube", AgentTheme::Backdrop::plain, palette, palette);
    auto pal = ThemedBackdrop::palette(one);
    EXPECT_EQ(pal[0].dark, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(pal[1], one.accent2);
    EXPECT_EQ(pal[2].dark, QColor(0x11, 0x22, 0x33));

    QWidget window;
    WindowBackdrop* backdrop = showBackdrop(window, QSize(200, 120));
    backdrop->setTheme(Themes::corv());
    EXPECT_EQ(backdrop->layers().size(), 1u);  // same id: no fade
    // Themes set in quick succession stack up: each new id adds a layer while the earlier ones are
    // still fading, 1, 2, then 3. When the fades end, only the newest is left.
    backdrop->setTheme(Themes::of(ludrel::AgentID::codex));
    EXPECT_EQ(backdrop->layers().size(), 2u);
    backdrop->setTheme(Themes::of(ludrel::AgentID::claude));
    EXPECT_EQ(backdrop->layers().size(), 3u);
    (void)QTest::qWaitFor([&] { return backdrop->layers().size() == 1; }, 3000);
    ASSERT_EQ(backdrop->layers().size(), 1u);
    EXPECT_EQ(backdrop->layers()[0].theme->id, "claude");
    // Hidden: a new theme shows at once.
    window.hide();
    backdrop->setTheme(Themes::of(ludrel::AgentID::gemini));
    EXPECT_EQ(backdrop->layers().size(), 1u);
}

// The picture is the same whoever draws it (a worker begun at the resize, or the paint itself) and
// whatever memory it is drawn into (reserved ahead, too small to use, or none).
TEST(WindowBackdrop, PictureMatchesTheThemePaintedDirectly) {
    const AgentTheme& theme = Themes::of(ludrel::AgentID::codex);
    const QSize size(230, 140);
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        ThemedBackdrop::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), theme, Appearance::dark);
    }
    // The three cases are no reservation (a default QSize is empty), one larger than the 230 by
    // 140 picture, and one too small for it.
    for (const QSize reserved : {QSize(), QSize(400, 300), QSize(100, 100)}) {
        SCOPED_TRACE(reserved.width());
        QWidget window;
        window.resize(size);
        // Set before the backdrop exists, so that whatever it draws, early or late, uses the dark
        // look of the expected picture.
        setAppearanceOverride(&window, Appearance::dark);
        auto* backdrop = new WindowBackdrop(theme, &window);
        // Reserving comes before the resize, because the resize may already begin drawing on a
        // worker.
        if (!reserved.isEmpty()) backdrop->reserve(reserved);
        backdrop->resize(size);
        QImage shot(size, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // Empty flags leave out the window background and the children, so the shot holds only
        // what the backdrop paints itself.
        backdrop->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(shot, expected);
    }
}

// Drawn in bands on the workers, a fade's layers have the pixels of one painter's, for the whole window
// and for a region.
TEST(WindowBackdrop, ALayersFadeDrawnInBandsHasThePixelsOfOnePainter) {
    QWidget window;
    WindowBackdrop* backdrop = showBackdrop(window, QSize(300, 420));
    backdrop->setTheme(Themes::of(ludrel::AgentID::codex));
    // Mid-fade: the new layer over the old at a partial opacity (nothing moves it while the shots are taken).
    ASSERT_TRUE(QTest::qWaitFor([&] { return backdrop->layers().size() == 2 && backdrop->layers().back().opacity > 0; }, 1000));
    // Takes one shot with bands on or off. The switches are shared state, so the old ones are
    // restored before returning and the next shot starts from the same settings.
    const auto drawn = [&](const QRegion& region, bool bands) {
        const Switches before = Switches::current();
        Switches switches = before;
        switches.noBands = !bands;
        Switches::setCurrent(switches);
        QImage shot(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        backdrop->render(&shot, QPoint(), region, QWidget::RenderFlags());
        Switches::setCurrent(before);
        return shot;
    };
    // An empty region means the whole widget; the second one starts and ends inside the window, so
    // its edges cut through the picture.
    for (const QRegion& region : {QRegion(), QRegion(10, 33, 250, 301)}) EXPECT_TRUE(drawn(region, true) == drawn(region, false));
}

TEST(LucideShape, TokensAndPaths) {
    using LucideShape::Token;
    auto nums = [](const QString& s) {
        std::vector<double> out;
        for (const Token& t : LucideShape::tokenize(s))
            if (!t.isCommand) out.push_back(t.number);
        return out;
    };
    // A sign or a second decimal point starts a new number without a separator. Leading zeros do
    // not: "001" is the one number 1, not three.
    EXPECT_EQ(nums("1-2"), (std::vector<double>{1, -2}));
    EXPECT_EQ(nums("1e-2"), (std::vector<double>{0.01}));
    EXPECT_EQ(nums(".5.5"), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(nums("0 0 1"), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(nums("001"), (std::vector<double>{1}));
    // Only a small e is an exponent. The capital gives three tokens: the number 1, the command E
    // and the number 2.
    auto e = LucideShape::tokenize("1E2");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(e[1].isCommand);
    QPainterPath p = LucideShape::build("M1 2 3 4");
    // A further pair after M is a line to that point, and after m it is relative: 1 + 2 = 3.
    EXPECT_EQ(p.elementAt(1).x, 3);
    EXPECT_EQ(LucideShape::build("m1 1 2 2").elementAt(1).y, 3);
    QPainterPath box = LucideShape::build("M2 2h3v4z");
    // From (2,2), h3 leads to (5,2) and v4 to (5,6), which is element 2.
    EXPECT_EQ(QPointF(box.elementAt(2)), QPointF(5, 6));
    // Arcs: radius 0 is a line; a quarter turn is one cubic, a half turn two.
    EXPECT_EQ(LucideShape::build("M0 0 A0 0 0 0 1 10 0").elementCount(), 2);
    // The move is one element and QPainterPath stores each cubic as three, so the counts are 1 + 3
    // and 1 + 6.
    EXPECT_EQ(LucideShape::build("M0 0 A10 10 0 0 1 10 10").elementCount(), 1 + 3);
    EXPECT_EQ(LucideShape::build("M0 0 A5 5 0 0 1 10 0").elementCount(), 1 + 6);
    // Too small a radius is enlarged: still a half circle.
    EXPECT_EQ(LucideShape::build("M0 0 A1 1 0 0 1 10 0").elementCount(), 1 + 6);
    // Unsupported commands skip their numbers without hanging.
    EXPECT_EQ(LucideShape::build("M0 0 C1 1 2 2 3 3 L5 5").elementCount(), 2);
    // A command at the end with no numbers; the check is simply that the call returns.
    LucideShape::build("M0 0 Q");
    // Another test may have built the star already, so at most one new build is allowed rather
    // than exactly one.
    size_t builds = LucideShape::buildCount();
    LucideShape::path(LucideIcon::star, QRectF(0, 0, 12, 12), false);
    LucideShape::path(LucideIcon::star, QRectF(0, 0, 24, 24), false);
    EXPECT_LE(LucideShape::buildCount(), builds + 1);  // parsed once across sizes
    EXPECT_TRUE(LucideShape::path({"M0 0 L5 5"}, QRectF(0, 0, 24, 24), true).isEmpty());
}

}  // namespace motion_and_marks_tests
