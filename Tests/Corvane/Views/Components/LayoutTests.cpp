// Geometry shared by layout, drawing and hit-testing: the flow row, the filter bar, the chip strip's
// wrapping and the action strip's fitting, with its hit-test margins.
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/FilterBarLayout.h"
#include "Corvane/Views/Components/FlowLayout.h"
#include "Corvane/Views/Components/FlowRow.h"
#include "Corvane/Views/Components/StripKit.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace layout_tests {

using namespace corvane;

namespace {
std::vector<QSizeF> sizes(std::initializer_list<QSizeF> s) { return s; }
constexpr double inf = std::numeric_limits<double>::infinity();
// A wrapping row's children offered a width (none: no particular width), and the size it reports.
struct MeasureCase {
    const char* what;
    std::vector<QSizeF> sizes;
    std::optional<double> width;
    QSizeF expected;
};
}  // namespace

TEST(FlowLayout, MeasuresByTheWrappingRule) {
    const std::vector<MeasureCase> cases = {
        {"no children", {}, 100.0, {0, 0}},
        {"no children, open width", {}, std::nullopt, {0, 0}},
        {"open width: one line, spacing between neighbours only", {{40, 20}, {40, 30}, {40, 20}}, std::nullopt, {136, 30}},
        {"exact fit stays on one line", {{40, 20}, {40, 20}}, 88.0, {88, 20}},
        {"one point less wraps", {{40, 20}, {40, 20}}, 87.0, {40, 48}},
        {"width 0: a line per child, width clamped", {{40, 20}, {40, 20}, {40, 20}}, 0.0, {0, 76}},
        {"a child wider than the limit: own line, width clamped", {{150, 30}, {20, 10}}, 100.0, {100, 48}},
        {"20 and 30 tall on one line make a 30 line", {{40, 20}, {40, 30}, {90, 10}}, 100.0, {90, 48}},
        {"a zero-width first child leaves a gap", {{0, 10}, {40, 10}}, 100.0, {48, 10}},
    };
    for (const MeasureCase& c : cases) EXPECT_EQ(FlowLayout::measure(c.sizes, c.width, 8), c.expected) << c.what;
}

TEST(FlowLayout, PlacesTopAlignedLeftToRight) {
    // Children 20 and 30 tall share their top; the next line starts 30 + spacing below.
    auto placed = FlowLayout::place(sizes({{40, 20}, {40, 30}, {90, 10}}), QRectF(10, 5, 100, 100), 8);
    EXPECT_EQ(placed[0], QRectF(10, 5, 40, 20));
    EXPECT_EQ(placed[1], QRectF(58, 5, 40, 30));
    EXPECT_EQ(placed[2], QRectF(10, 43, 90, 10));
    // A child wider than the bounds still takes the first line, at its full width.
    auto wide = FlowLayout::place(sizes({{150, 30}, {20, 10}}), QRectF(0, 0, 100, 100), 8);
    EXPECT_EQ(wide[0], QRectF(0, 0, 150, 30));
    EXPECT_EQ(wide[1].topLeft(), QPointF(0, 38));
    EXPECT_TRUE(FlowLayout::place({}, QRectF(0, 0, 100, 100), 8).empty());
}

TEST(FlowLayout, LayoutMeasuresOncePerChangeOfItsChildren) {
    QWidget host;
    auto* row = new FlowLayout(6, &host);
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(40, 20);
        row->addWidget(w);
    }
    EXPECT_EQ(row->heightForWidth(100), 46);
    EXPECT_EQ(row->heightForWidth(200), 20);
    EXPECT_EQ(row->sizeHint(), QSize(132, 20));
    row->setGeometry(QRect(0, 0, 100, 46));
    EXPECT_EQ(row->itemAt(2)->geometry(), QRect(0, 26, 40, 20));
    EXPECT_EQ(row->measureCount(), 1);
    auto* late = new QWidget;
    late->setFixedSize(30, 10);
    row->addWidget(late);
    row->setGeometry(QRect(0, 0, 100, 46));
    EXPECT_EQ(row->itemAt(3)->geometry(), QRect(46, 26, 30, 10));
    EXPECT_EQ(row->measureCount(), 2);
}

// The tray panel's chips sit 14 points in from the card's sides with 12 under them: the row's margins
// lie around its lines and count in its size.
TEST(FlowLayout, KeepsItsMarginsAroundTheLines) {
    QWidget host;
    auto* row = new FlowLayout(6, &host);
    row->setContentsMargins(14, 0, 14, 12);
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(40, 20);
        row->addWidget(w);
    }
    EXPECT_EQ(row->heightForWidth(128), 46 + 12) << "two lines within 100 points";
    EXPECT_EQ(row->heightForWidth(228), 20 + 12);
    EXPECT_EQ(row->sizeHint(), QSize(132 + 28, 20 + 12));
    row->setGeometry(QRect(0, 0, 128, 58));
    EXPECT_EQ(row->itemAt(0)->geometry(), QRect(14, 0, 40, 20));
    EXPECT_EQ(row->itemAt(2)->geometry(), QRect(14, 26, 40, 20));
}

TEST(FlowRow, MeasuresWithItsTwoSpacingsAndTakesTheWidthOffered) {
    const std::vector<MeasureCase> cases = {
        {"two share a line, the third wraps 20 + 4 below", {{40, 20}, {40, 20}, {40, 20}}, 100.0, {100, 44}},
        {"a child wider than the row: the row keeps the width offered", {{150, 30}}, 100.0, {100, 30}},
        {"no width offered: one line, as wide as it", {{40, 20}, {40, 30}, {40, 20}}, std::nullopt, {132, 30}},
        {"width 0: a line per child, reported 0 wide", {{40, 20}, {40, 20}, {40, 20}}, 0.0, {0, 68}},
        {"no children", {}, 100.0, {100, 0}},
        {"no children, no width", {}, std::nullopt, {0, 0}},
        {"a zero-width first child leaves no gap", {{0, 10}, {50, 10}, {50, 10}}, 106.0, {106, 10}},
    };
    for (const MeasureCase& c : cases) EXPECT_EQ(FlowRow::measure(c.sizes, c.width, 6, 4), c.expected) << c.what;
}

TEST(FlowRow, CentresChildrenInTheirLineAndLetsAWideOneStickOut) {
    auto placed = FlowRow::place(sizes({{40, 20}, {40, 10}, {40, 20}}), QRectF(10, 5, 100, 100), 6, 4);
    EXPECT_EQ(placed[0], QRectF(10, 5, 40, 20));
    EXPECT_EQ(placed[1], QRectF(56, 10, 40, 10)) << "5 below the line's top";
    EXPECT_EQ(placed[2], QRectF(10, 29, 40, 20)) << "a second line at the left edge, 20 + 4 down";
    auto wide = FlowRow::place(sizes({{150, 30}, {20, 10}}), QRectF(0, 0, 100, 100), 6, 4);
    EXPECT_EQ(wide[0], QRectF(0, 0, 150, 30));
    EXPECT_EQ(wide[1], QRectF(0, 34, 20, 10)) << "the next child goes below the wide one";
    EXPECT_TRUE(FlowRow::place({}, QRectF(0, 0, 100, 100), 6, 4).empty());
}

// As a layout: hidden children take no room, a wrapping label offered less than its ideal width grows
// taller, and the margins lie around the lines.
TEST(FlowRow, LayoutSkipsHiddenChildrenAndShrinksWhatCanWrap) {
    QWidget host;
    auto* row = new FlowRow(6, 4, &host);
    row->setContentsMargins(14, 0, 14, 12);
    auto* hidden = new QWidget;
    hidden->setFixedSize(40, 20);
    row->addWidget(hidden);
    hidden->hide();
    auto* a = new QWidget;
    a->setFixedSize(40, 20);
    row->addWidget(a);
    auto* b = new QWidget;
    b->setFixedSize(40, 10);
    row->addWidget(b);
    EXPECT_EQ(row->sizeHint(), QSize(86 + 28, 20 + 12));
    EXPECT_EQ(row->heightForWidth(128), 20 + 12);
    EXPECT_EQ(row->heightForWidth(100), 20 + 4 + 10 + 12);
    row->setGeometry(QRect(0, 0, 128, 32));
    EXPECT_EQ(a->geometry(), QRect(14, 0, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(60, 5, 40, 10));

    auto* label = new QLabel(QStringLiteral("a sentence long enough to wrap onto more than one line"));
    label->setWordWrap(true);
    row->addWidget(label);
    const int wide = label->sizeHint().width();
    const int narrow = wide / 2;
    row->setGeometry(QRect(0, 0, narrow + 28, row->heightForWidth(narrow + 28)));
    EXPECT_EQ(label->width(), narrow);
    EXPECT_GT(label->height(), label->sizeHint().height());
}

TEST(ChipStrip, WrapsSharesTopsAndBounds) {
    auto rects = WrapGeometry::wrap(sizes({{40, 20}, {40, 20}, {40, 20}}), 100, 6, 6);
    EXPECT_EQ(rects[1].left(), 46);
    EXPECT_EQ(rects[2], QRectF(0, 26, 40, 20));
    EXPECT_EQ(WrapGeometry::bounds(rects), QSizeF(86, 46));
    EXPECT_EQ(WrapGeometry::bounds(WrapGeometry::wrap(sizes({{40, 20}, {40, 20}, {40, 20}}), inf, 6, 6)), QSizeF(132, 20));
    EXPECT_EQ(WrapGeometry::bounds(WrapGeometry::wrap(sizes({{40, 20}, {40, 20}}), std::nan(""), 6, 6)).width(), 86);
    auto tops = WrapGeometry::wrap(sizes({{40, 10}, {40, 30}, {40, 10}}), 90, 6, 6);
    EXPECT_EQ(tops[0].top(), tops[1].top());
    EXPECT_EQ(tops[2].top(), 36);
    EXPECT_EQ(WrapGeometry::bounds({}), QSizeF(0, 0));
    EXPECT_EQ(WrapGeometry::bounds({QRectF(0, 0, 10, 10), QRectF(20, 5, 10, 10)}), QSizeF(30, 15));
}

TEST(ChipStrip, HoverHitsChipsNotGaps) {
    std::vector<ChipStrip::Item> items(3);
    items[0].text = "alpha";
    items[1].text = "beta";
    items[1].help = QString("Beta's help");
    items[2].text = "gamma";
    ChipStrip strip(items, 6, 6);
    strip.resize(400, 40);
    auto rects = strip.layout(400);
    EXPECT_EQ(strip.hit(rects[1].center()), 1);
    EXPECT_EQ(strip.hit(QPointF(rects[0].right() + 3, rects[0].center().y())), std::nullopt);  // the 6 pt gap
    // Unknown symbols keep their room: 9.5 pt rounded up.
    EXPECT_EQ(Metrics::symbolWidth("no.such.symbol", 9.5, Weight::semibold), 10);
    EXPECT_TRUE(Ink::symbol("no.such.symbol", 9.5, Weight::semibold, 2).isNull());
    EXPECT_EQ(strip.accessibleName(), "alpha, beta, gamma");
    // Each chip has its own tip: hovering one hands its help to the app's tooltips.
    strip.show();
    QTest::mouseMove(&strip, rects[1].center().toPoint());
    EXPECT_EQ(strip.hovered(), 1);
    EXPECT_EQ(strip.accessibleDescription(), "Beta's help");
    QTest::mouseMove(&strip, QPoint(int(rects[0].right() + 3), int(rects[0].center().y())));
    EXPECT_EQ(strip.hovered(), std::nullopt);
    EXPECT_EQ(strip.accessibleDescription(), "");
}

TEST(StripKit, CachesEmptyWholeAtTheirLimits) {
    for (int i = 0; Metrics::widthCount() <= 20000; ++i) Metrics::width(QString("w%1").arg(i), 11, Weight::medium, false);
    size_t before = Metrics::widthCount();
    Metrics::width("w0", 11, Weight::medium, false);  // a hit never empties
    EXPECT_EQ(Metrics::widthCount(), before);
    Metrics::width("brand new text", 11, Weight::medium, false);
    EXPECT_EQ(Metrics::widthCount(), 1u);
    for (int i = 0; Ink::lineCount() <= 6000; ++i) Ink::line(QString("l%1").arg(i), 11, Weight::medium, false, Qt::black);
    Ink::line("another line", 11, Weight::medium, false, Qt::black);
    EXPECT_EQ(Ink::lineCount(), 1u);
    Ink::line("another line", 11, Weight::medium, false, Qt::white);  // another colour, another line
    EXPECT_EQ(Ink::lineCount(), 2u);
}

namespace {
ActionStrip::Action act(std::string id, bool trailing = false, ActionStrip::Kind kind = ActionStrip::Kind::quiet,
                        bool enabled = true) {
    ActionStrip::Action a;
    a.id = id;
    a.title = QString::fromStdString(id);
    a.trailing = trailing;
    a.style.kind = kind;
    a.style.badge = Qt::red;
    a.enabled = enabled;
    return a;
}
}  // namespace

TEST(ActionStrip, FitsLeadingRowsAndTheTrailingGroup) {
    std::vector<ActionStrip::Action> three = {act("a"), act("b"), act("c")};
    auto f = ActionStrip::frames(sizes({{80, 20}, {90, 20}, {40, 20}}), three, 200, 4);
    EXPECT_EQ(f[1].left(), 84);
    EXPECT_EQ(f[2].topLeft(), QPointF(0, 26));
    std::vector<ActionStrip::Action> lt = {act("a"), act("t", true)};
    auto fit = ActionStrip::frames(sizes({{60, 20}, {30, 16}}), lt, 100, 4);
    EXPECT_EQ(fit[1].topLeft(), QPointF(70, 2));
    auto moved = ActionStrip::frames(sizes({{60, 20}, {30, 16}}), lt, 95, 4);
    EXPECT_EQ(moved[1].topLeft(), QPointF(65, 26));
    std::vector<ActionStrip::Action> onlyTrailing = {act("x", true), act("y", true)};
    auto t = ActionStrip::frames(sizes({{20, 10}, {30, 10}}), onlyTrailing, 100, 4);
    EXPECT_EQ(t[0].topLeft(), QPointF(46, 0));
    EXPECT_EQ(t[1].topLeft(), QPointF(70, 0));
    auto unbounded = ActionStrip::frames(sizes({{50, 20}, {20, 20}}), lt, inf, 4);
    EXPECT_EQ(WrapGeometry::bounds(unbounded).width(), 78);
    // Not a number: the trailing group takes a row of its own.
    EXPECT_EQ(ActionStrip::frames(sizes({{60, 20}, {30, 16}}), lt, std::nan(""), 4)[1].top(), 26);
}

TEST(ActionStrip, HitTestingPrefersTheActionUnderThePointer) {
    int ran = 0, missed = 0;
    std::vector<ActionStrip::Action> actions = {act("badge", false, ActionStrip::Kind::badge), act("open"),
                                                act("off", false, ActionStrip::Kind::quiet, false)};
    actions[1].perform = [&] { ++ran; };
    ActionStrip strip(actions, 0, [&] { ++missed; });
    strip.resize(strip.sizeHint());
    auto f = ActionStrip::frames({ActionStrip::size(actions[0]), ActionStrip::size(actions[1]), ActionStrip::size(actions[2])},
                                 actions, strip.width(), 0);
    EXPECT_EQ(strip.hit(f[1].center()), 1);
    EXPECT_EQ(strip.hit(f[0].center()), std::nullopt);  // a badge is never hit
    EXPECT_EQ(strip.hit(f[2].center()), std::nullopt);  // nor a disabled action
    // With spacing 0 the badge's grown rectangle covers the first 2 pt of "open": the click still
    // belongs to the enabled action under the pointer.
    EXPECT_EQ(strip.hit(QPointF(f[1].left() + 1, f[1].center().y())), 1);
    // 2 pt beside the badge on its far side: a miss.
    EXPECT_EQ(strip.hit(QPointF(f[0].left() - 1, f[0].center().y())), std::nullopt);
    // Above the enabled action, inside its 3 pt margin.
    EXPECT_EQ(strip.hit(QPointF(f[1].center().x(), f[1].top() - 2)), 1);

    strip.show();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, f[1].center().toPoint());
    EXPECT_EQ(ran, 1);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, f[0].center().toPoint());
    EXPECT_EQ(missed, 1);
    // Pressed on an action, released on another: nothing runs and it is no miss.
    QTest::mousePress(&strip, Qt::LeftButton, {}, f[1].center().toPoint());
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, f[0].center().toPoint());
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(strip.accessibleName(), "badge, open, off");
}

// What a screen reader is handed: one element without children, labelled by every title (empty ones
// kept), offering the interactive actions by id under their title, help or id, and running them.
TEST(ActionStrip, AssistiveTechnologyListsAndPerformsTheInteractiveActions) {
    std::vector<std::string> ran;
    auto runs = [&](ActionStrip::Action a) {
        a.perform = [&ran, id = a.id] { ran.push_back(id); };
        return a;
    };
    ActionStrip::Action more = runs(act("more", true));
    more.title.clear();
    more.icon = std::string("ellipsis");
    more.help = QStringLiteral("More actions");
    ActionStrip::Action info = runs(act("info"));
    info.title.clear();
    info.icon = std::string("info.circle");
    ActionStrip strip({runs(act("Open")), more, runs(act("Delete", true, ActionStrip::Kind::danger, false)), info,
                       runs(act("tag", false, ActionStrip::Kind::badge))});
    strip.resize(strip.sizeHint());

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Open, , Delete, , tag");
    EXPECT_EQ(face->childCount(), 0);
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{"Open", "more", "info"}));  // not the disabled one, nor the badge
    EXPECT_EQ(actions->localizedActionName("Open"), "Open");
    EXPECT_EQ(actions->localizedActionName("more"), "More actions");
    EXPECT_EQ(actions->localizedActionName("info"), "info");
    actions->doAction("more");
    actions->doAction("Delete");  // disabled: not offered, does nothing
    actions->doAction("tag");
    actions->doAction("Open");
    EXPECT_EQ(ran, (std::vector<std::string>{"more", "Open"}));
}

TEST(ActionStrip, IconOnlyActionWithUnknownSymbolKeepsItsRoom) {
    ActionStrip::Action a = act("more");
    a.title.clear();
    a.icon = std::string("no.such.symbol");
    EXPECT_EQ(ActionStrip::size(a).width(), 14 + 9);
}

TEST(FilterBarGeometryTest, TheTrailingGroupStaysRightOnTheLastLineWhenItFits) {
    using FilterBarGeometry::place;
    const QSizeF a(100, 32), g(80, 32);
    struct Case {
        std::optional<double> width;
        std::vector<QPointF> at;  // every item's top-left: leading, then trailing
    };
    const std::vector<Case> cases{
        {400, {{0, 0}, {108, 0}, {320, 0}}},           // fits after the leading items
        {372, {{0, 0}, {108, 0}, {292, 0}}},           // exact: 208 + 16 + 80 = 304 <= 372
        {300, {{0, 0}, {108, 0}, {220, 42}}},          // too tight: its own line
        {150, {{0, 0}, {0, 42}, {70, 84}}},            // leading wraps, then the group
        {std::nullopt, {{0, 0}, {108, 0}, {224, 0}}},  // no width: one line, two spacings before the group
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto rects = place({a, a}, {g}, cases[i].width, 8, 10);
        ASSERT_EQ(rects.size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(rects[k].topLeft(), cases[i].at[k]) << i << " item " << k;
    }
    EXPECT_EQ(place({}, {QSizeF(500, 32)}, 300.0, 8, 10)[0].left(), -200);  // wider than the bar
    EXPECT_TRUE(place({}, {}, 300.0, 8, 10).empty());
}

TEST(FilterBarLayout, PlacesShownChildrenAndKeepsTheTrailingOneRight) {
    QWidget bar;
    auto* layout = new FilterBarLayout(8, 10, &bar);
    layout->setContentsMargins(22, 8, 22, 8);
    auto sized = [&](int w) {
        auto* c = new QWidget(&bar);
        c->setFixedSize(w, 32);
        return c;
    };
    QWidget* a = sized(100);
    QWidget* hidden = sized(50);
    QWidget* b = sized(100);
    QWidget* note = sized(80);
    layout->addWidget(a);
    layout->addWidget(hidden);
    layout->addWidget(b);
    layout->addTrailingWidget(note);
    hidden->hide();
    EXPECT_EQ(layout->heightForWidth(444), 48);   // one line: 208 + 16 + 80 fits in 400
    EXPECT_EQ(layout->heightForWidth(344), 90);   // the note takes a line of its own
    bar.resize(444, layout->heightForWidth(444));
    bar.show();
    layout->activate();
    EXPECT_EQ(a->geometry(), QRect(22, 8, 100, 32));
    EXPECT_EQ(b->geometry(), QRect(130, 8, 100, 32));  // the hidden child leaves no gap
    EXPECT_EQ(note->geometry(), QRect(342, 8, 80, 32));
    EXPECT_EQ(layout->sizeHint(), QSize(22 + 224 + 80 + 22, 48));
}

}  // namespace layout_tests
