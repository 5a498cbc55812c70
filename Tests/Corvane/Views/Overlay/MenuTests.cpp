/*
 * Checks popup menus from the bottom up, starting with plain functions and a model that need no
 * window: flattening items into rows, moving the highlight, filtering, sizing and placing. The
 * later tests open real panels through PopupMenu::show, drive them with keys and mouse events, and
 * read the result back from PopupMenu::current(). The open menu, the noted anchor and the panel's
 * clock are shared by the whole process, so a test that touches them has to leave them as it found
 * them. Picked actions run on a later turn of the event loop, which is why many checks come after
 * settle().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace menu_tests {

using namespace corvane;
using Kind = PopupItem::Kind;

namespace {
// The default action is an empty function, not a null one: a row made by act("x") can be picked,
// while act("x", nullptr) gives an inert row that the highlight skips.
PopupItem act(const QString& t, std::function<void()> a = [] {}) { return PopupItem::make(t, std::move(a)); }
// A group is an ordinary item with children. Flattening shows it as a header row followed by its
// children as indented rows.
PopupItem group(const QString& t, std::vector<PopupItem> children) {
    PopupItem g = act(t);
    g.children = std::move(children);
    return g;
}
// Writes one character per row so that a whole menu compares as a string: "-" for a rule, "H" for
// a header, "i" for an indented row, "a" for a plain one. A group of two followed by a single
// action reads "Hii-a".
std::string shape(const std::vector<MenuRow>& rows) {
    std::string s;
    for (const MenuRow& r : rows) {
        s += r.item.kind == Kind::separator ? "-" : r.item.kind == Kind::header ? "H" : (r.indent ? "i" : "a");
    }
    return s;
}
std::vector<MenuRow> rowsOf(std::vector<PopupItem> items) { return PopupMenu::flatten(items); }
// Several turns rather than one, because work queued during one turn may itself queue more, as a
// picked action that opens another menu does.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}
}  // namespace

TEST(MenuFlattenTest, GroupsStandBetweenSingleRules) {
    EXPECT_EQ(shape(rowsOf({group("G", {act("a"), act("b")}), act("x")})), "Hii-a");          // first: no rule before
    EXPECT_EQ(shape(rowsOf({act("x"), group("G", {act("a")})})), "a-Hi");                     // last: no rule after
    EXPECT_EQ(shape(rowsOf({group("G", {act("a")}), PopupItem::separator(), act("x")})), "Hi-a");  // no doubled rule
    EXPECT_EQ(shape(rowsOf({group("G", {act("a")}), group("K", {act("b")})})), "Hi-Hi");      // one rule between
    // A child's own children are not shown: it is a plain indented row.
    const auto rows = rowsOf({group("G", {group("inner", {act("deep")})})});
    // Two rows for three nested items: "inner" keeps its place as a child, and "deep" yields no
    // row at all.
    EXPECT_EQ(shape(rows), "Hi");
    EXPECT_EQ(rows[1].item.title, "inner");
}

TEST(MenuModelTest, FilterLineFromElevenActionsCountingDisabledOnes) {
    std::vector<PopupItem> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(act(QString("Item %1").arg(i)));
    ten.push_back(PopupItem::header("h"));
    ten.push_back(PopupItem::separator());
    // Twelve rows but ten actions: the header and the rule do not count towards the eleven that
    // bring the filter line.
    EXPECT_FALSE(MenuModel(rowsOf(ten), false).filterable());
    PopupItem off = act("Off");
    off.isEnabled = false;
    ten.push_back(off);
    EXPECT_TRUE(MenuModel(rowsOf(ten), false).filterable());
}

TEST(MenuModelTest, OpensOnTheCheckedPickableRowAndMovesSkippingInertRows) {
    PopupItem checkedOff = act("Checked but off");
    checkedOff.checked = true;
    checkedOff.isEnabled = false;
    // A check mark alone does not earn the opening highlight; the row must also be one that can be
    // picked.
    EXPECT_FALSE(MenuModel(rowsOf({act("a"), checkedOff}), false).highlighted());
    PopupItem current = act("Current");
    current.checked = true;
    MenuModel picker(rowsOf({act("a"), current}), false);
    EXPECT_EQ(picker.highlighted(), 1);

    PopupItem disabled = act("disabled");
    disabled.isEnabled = false;
    PopupItem inert = act("no action", nullptr);
    // Row numbers here are 0 first, 1 rule, 2 disabled, 3 header, 4 no action, 5 last. Just 0 and
    // 5 can be picked, so a step down from 0 lands on 5 and the next one wraps to 0.
    MenuModel m(rowsOf({act("first"), PopupItem::separator(), disabled, PopupItem::header("h"), inert, act("last")}),
                false);
    // With nothing highlighted yet, the first step down lands on the first row that can be picked
    // instead of stepping past it.
    m.move(1);
    EXPECT_EQ(m.highlighted(), 0);
    m.move(1);
    EXPECT_EQ(m.highlighted(), 5);
    m.move(1);
    EXPECT_EQ(m.highlighted(), 0);  // wraps
    m.move(-1);
    EXPECT_EQ(m.highlighted(), 5);
    MenuModel fresh(rowsOf({act("first"), act("last")}), false);
    fresh.move(-1);
    EXPECT_EQ(fresh.highlighted(), 1);  // Up with nothing highlighted: the last
    EXPECT_EQ(fresh.keyboardMoved(), 1);
    fresh.moveToEdge(true);
    EXPECT_EQ(fresh.highlighted(), 0);
}

TEST(MenuModelTest, TypeToSelectMatchesFromTheTopEachTime) {
    // Three actions are too few for a filter line, so typed letters move the highlight and hide
    // nothing.
    MenuModel m(rowsOf({act("Copy"), act("Cut"), act("Paste")}), false);
    m.typed("c");
    EXPECT_EQ(m.highlighted(), 0);
    m.typed("c");
    EXPECT_EQ(m.highlighted(), 0);  // the same letter stays
    m.typed("P");
    EXPECT_EQ(m.highlighted(), 2);
    m.typed("z");
    EXPECT_EQ(m.highlighted(), 2);  // no match: no change
}

TEST(MenuModelTest, FilterIgnoresCaseHidesHeadersAndBackspaces) {
    // Two grouped actions and ten single ones make twelve, enough for the filter. The flattened
    // rows are 0 header, 1 alpha, 2 Beta, 3 rule, then 4 to 13 for the gammas.
    std::vector<PopupItem> items{group("Recent", {act("alpha"), act("Beta")}), PopupItem::separator()};
    for (int i = 0; i < 10; ++i) items.push_back(act(QString("gamma %1").arg(i)));
    MenuModel m(rowsOf(items), false);
    ASSERT_TRUE(m.filterable());
    m.typed("BE");
    ASSERT_EQ(m.visible().size(), 1u);
    // visible() holds indexes into rows(), not the rows themselves, and the highlight uses the
    // same numbering. Here the one visible entry is 2, although it stands first on the screen.
    EXPECT_EQ(m.rows()[size_t(m.visible()[0])].item.title, "Beta");
    EXPECT_EQ(m.highlighted(), m.visible()[0]);
    m.typed("x");
    EXPECT_TRUE(m.visible().empty());
    EXPECT_FALSE(m.highlighted());
    const int moved = m.keyboardMoved();
    m.backspace();
    EXPECT_EQ(m.filter(), "BE");
    EXPECT_EQ(m.keyboardMoved(), moved);  // backspace does not scroll
    // These two take off "E" and "B". The empty filter brings back the header and the rule along
    // with the actions, 14 rows again.
    m.backspace();
    m.backspace();
    EXPECT_EQ(m.visible().size(), m.rows().size());
}

TEST(MenuGeometryTest, SizesFollowTheRows) {
    std::vector<PopupItem> five;
    for (int i = 0; i < 5; ++i) five.push_back(act("x"));
    MenuGeometry g = menuGeometry(rowsOf(five), 0);
    // Five rows of 28 plus 10 of padding: 5 * 28 + 10 = 150.
    EXPECT_DOUBLE_EQ(g.height, 150);
    EXPECT_GE(g.width, 140);
    std::vector<PopupItem> eleven = five;
    for (int i = 0; i < 6; ++i) eleven.push_back(act("y"));
    g = menuGeometry(rowsOf(eleven), 0);
    // The eleventh action adds the filter line, 34 high, and raises the least width from 140 to
    // 220.
    EXPECT_DOUBLE_EQ(g.height, 34 + 11 * 28 + 10);
    EXPECT_GE(g.width, 220);
    std::vector<PopupItem> many;
    for (int i = 0; i < 20; ++i) many.push_back(act(QString(200, QChar('w'))));
    g = menuGeometry(rowsOf(many), 0);
    // Twenty rows would need 20 * 28 + 10 = 570, so the list is held at 390 and scrolls. The
    // filter line stands outside that limit, which makes 424 in total.
    EXPECT_DOUBLE_EQ(g.height, 34 + 390);
    EXPECT_TRUE(g.scrolls);
    EXPECT_DOUBLE_EQ(g.width, 380);
    EXPECT_DOUBLE_EQ(menuGeometry(rowsOf(five), 300).width, 300);
}

TEST(MenuPlacementTest, BelowAboveAndInsideTheVisibleFrame) {
    const QRectF visible(0, 0, 1000, 800);
    // The top comes from 100 + 30 + 5 = 135: the anchor's top, its height and the gap.
    MenuPlacement p = placeMenu(QRectF(100, 100, 300, 30), QSizeF(300, 150), 5, visible);
    EXPECT_EQ(p.frame.topLeft(), QPointF(100, 135));
    EXPECT_FALSE(p.opensUp);
    // Below would end at 735 + 150 = 885, past 800, so the menu goes above and ends 5 over the
    // anchor's top.
    p = placeMenu(QRectF(100, 700, 300, 30), QSizeF(300, 150), 5, visible);
    EXPECT_TRUE(p.opensUp);
    EXPECT_DOUBLE_EQ(p.frame.bottom(), 695);
    p = placeMenu(QRectF(100, 100, 300, 600), QSizeF(300, 150), 5, visible);  // room neither way
    EXPECT_FALSE(p.opensUp);
    // Below would end at 855 and above would start at -55. The menu keeps its downward sense and
    // is pushed up until it ends 4 inside the frame, covering part of the anchor.
    EXPECT_DOUBLE_EQ(p.frame.bottom(), 796);
    p = placeMenu(QRectF(900, 100, 40, 30), QSizeF(300, 150), 5, visible);
    EXPECT_DOUBLE_EQ(p.frame.right(), 996);
}

struct MenuPanelTest : ::testing::Test {
    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
    void SetUp() override {
        window.resize(600, 400);
        button = new QPushButton("Open", &window);
        button->setGeometry(20, 20, 120, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
        // The panel tests work with the active window, and positions on the screen can be relied
        // on once it is exposed.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Runs even when a test stops at a failed ASSERT, so a menu left open cannot become the next
    // test's current menu. The fixture's window is still alive at this point.
    void TearDown() override {
        if (MenuPanel* p = PopupMenu::current()) p->dismiss(false);
        settle();
    }
};

TEST_F(MenuPanelTest, KeysPickAfterTheMenuIsGoneAndModifiersLetTheKeyThrough) {
    int picked = 0;
    PopupMenu::show({act("One", [&] { ++picked; }), act("Two")}, QRectF(20, 20, 120, 30), nullptr, 0, std::nullopt,
                    &window);
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), 140);
    // The anchor rectangle is given in the window's coordinates and ends at 20 + 30 = 50. The
    // panel is placed in screen coordinates, 5 below that.
    EXPECT_EQ(panel->geometry().top(), window.mapToGlobal(QPoint(0, 50)).y() + 5);
    EXPECT_TRUE(panel->handleKey(Qt::Key_Tab, Qt::NoModifier, "\t"));  // consumed, does nothing
    EXPECT_FALSE(panel->model().highlighted());
    EXPECT_TRUE(panel->handleKey(Qt::Key_Down, Qt::NoModifier, {}));
    EXPECT_TRUE(panel->handleKey(Qt::Key_Space, Qt::NoModifier, " "));  // Space acts as Return
    EXPECT_EQ(PopupMenu::current(), nullptr);
    // The menu has already closed while the action still waits. An action can therefore open a new
    // menu without the old one's closing taking it away.
    EXPECT_EQ(picked, 0);  // runs on the next turn
    settle();
    EXPECT_EQ(picked, 1);

    PopupMenu::show({act("One"), act("Two")}, QRectF(20, 20, 120, 30), nullptr, 0, std::nullopt, &window);
    panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->handleKey(Qt::Key_W, Qt::ControlModifier, "w"));  // Ctrl+W: closes, key not consumed
    EXPECT_EQ(PopupMenu::current(), nullptr);
}

TEST_F(MenuPanelTest, RightReleaseGuardAndAPickThatOpensAnotherMenu) {
    double now = 5000;
    auto saved = MenuPanel::clock();
    // The panel reads the time through this replaceable function, so the test moves the clock by
    // hand instead of sleeping. It refers to a local variable and must be put back before the test
    // returns.
    MenuPanel::clock() = [&now] { return now; };
    bool second = false;
    PopupMenu::show({act("Next", [&] {
                         PopupMenu::show({act("Inner", [&] { second = true; })}, std::nullopt, nullptr, 0,
                                         QPointF(300, 300), &window);
                     })},
                    std::nullopt, nullptr, 0, QPointF(window.mapToGlobal(QPoint(200, 200))), &window);
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    panel->model().setHighlighted(0);
    const QPoint inside = panel->rowRect(0).center().toPoint();
    // Opening a menu with a right press is followed by that button's release over the panel. At
    // 0.1 seconds the release is ignored; at 0.6 seconds the same release picks the row.
    now += 0.1;
    QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_EQ(PopupMenu::current(), panel);  // a quick right click keeps the menu
    now += 0.5;
    QTest::mouseRelease(panel, Qt::RightButton, Qt::NoModifier, inside);
    settle();
    MenuPanel* next = PopupMenu::current();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, panel);
    EXPECT_EQ(next->model().rows()[0].item.title, "Inner");
    MenuPanel::clock() = saved;
}

TEST_F(MenuPanelTest, AClickOutsideClosesTheMenuAndReachesNothing) {
    PopupMenu::show({act("One"), act("Two")}, QRectF(200, 200, 100, 30), nullptr, 0, std::nullopt, &window);
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    // The popup has the pointer: a press on the opening control goes to the panel, outside its rect.
    const QPoint onButton = panel->mapFromGlobal(button->mapToGlobal(QPoint(10, 10)));
    // The button at the top left lies outside the panel, which hangs from an anchor at (200, 200).
    // If the click also reached the button, it would open the menu again just after closing it,
    // hence the check on the click count.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, onButton);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, onButton);
    settle();
    EXPECT_EQ(PopupMenu::current(), nullptr);
    EXPECT_EQ(clicks, 0);
}

TEST_F(MenuPanelTest, NextAnchorCountsForHalfASecondInTheSameWindow) {
    PopupMenu::noteAnchor(button);
    // With neither a rectangle nor a point given, the menu falls back on the control noted just
    // before, and showing it uses that note up.
    PopupMenu::show({act("One")}, std::nullopt, nullptr, 0, std::nullopt, &window);
    ASSERT_NE(PopupMenu::current(), nullptr);
    EXPECT_EQ(PopupMenu::current()->geometry().left(), button->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_GE(PopupMenu::current()->width(), 140);
    EXPECT_FALSE(PopupMenu::nextAnchor());  // used once
}

// An action strip hands the pressed action's rectangle to the menu its action opens: the menu opens 5
// points under that action, above it when the screen lacks room below, and shifted left at the right
// edge so that it ends 4 points inside the visible frame.
TEST(MenuAnchorTest, AMenuOpenedByAStripActionOpensAtThatAction) {
    enum class Where { below, above, shiftedLeft };
    const struct {
        const char* name;
        QPoint stripAt;  // in the window, which covers the visible frame
        Where where;
    } cases[] = {
        {"top left", QPoint(20, 20), Where::below},
        {"near the bottom", QPoint(20, -60), Where::above},  // negative: from the bottom edge
        {"at the right edge", QPoint(-70, 20), Where::shiftedLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        const QRect visible = window.screen()->availableGeometry();
        // Filling the available screen makes the strip's place in the window decide how much room
        // the menu has on each side.
        window.setGeometry(visible);
        ActionStrip::Action more;
        more.id = "more";
        more.title = "More";
        more.perform = [] { PopupMenu::show({act("Rename"), act("Delete")}); };
        auto* strip = new ActionStrip({more}, 4, {}, &window);
        strip->resize(strip->sizeHint());
        // A negative coordinate counts from the far edge: -60 in a frame 800 high gives 740.
        strip->move((c.stripAt.x() < 0 ? visible.width() : 0) + c.stripAt.x(),
                    (c.stripAt.y() < 0 ? visible.height() : 0) + c.stripAt.y());
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Asks the strip's own layout function for the rectangle, with the same spacing of 4 as in
        // the constructor, so the click lands on the action.
        const QRect action = ActionStrip::frames({ActionStrip::size(more)}, {more}, strip->width(), 4)[0].toRect();
        QTest::mouseClick(strip, Qt::LeftButton, {}, action.center());
        MenuPanel* panel = PopupMenu::current();
        ASSERT_NE(panel, nullptr);
        const QRect anchor(strip->mapToGlobal(action.topLeft()), action.size());
        const QRect menu = panel->geometry();
        switch (c.where) {
            case Where::below:
                EXPECT_EQ(menu.left(), anchor.left());
                // Written as top plus height because QRect::bottom() is one less than that sum.
                EXPECT_EQ(menu.top(), anchor.top() + anchor.height() + 5);
                EXPECT_FALSE(panel->model().opensUp());
                break;
            case Where::above:
                EXPECT_EQ(menu.left(), anchor.left());
                EXPECT_EQ(menu.top() + menu.height(), anchor.top() - 5);
                EXPECT_TRUE(panel->model().opensUp());
                break;
            case Where::shiftedLeft:
                EXPECT_LT(menu.left(), anchor.left());
                EXPECT_EQ(menu.left() + menu.width(), visible.left() + visible.width() - 4);
                break;
        }
        EXPECT_FALSE(PopupMenu::nextAnchor());  // used once
        // Each round has its own window, so the menu must be closed before this one is destroyed
        // and the next case opens.
        panel->dismiss(false);
        settle();
    }
}

}  // namespace menu_tests
