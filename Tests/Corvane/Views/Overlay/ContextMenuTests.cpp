/*
 * Right clicks are sent through nested widgets and the menu that opens is read back, to check
 * which target answers and what silences it. The fixture's card and row supply their entries
 * through callbacks, so a test changes a list and clicks again. The open menu, the overlays and
 * the palette probe are shared by the whole process, so each has to be put back before the next
 * test. The copy entries, the dropdown picker and the favorite star are checked through their own
 * state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTest>
#include <QTextEdit>

#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Overlay/FavoriteStar.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"

namespace context_menu_tests {

using namespace corvane;

namespace {
// Handling one event can post another, so a few passes are made.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The row lies inside the card, so a click on it can reach both. The window owns the two as its
// children.
struct ContextMenuTest : ::testing::Test {
    QWidget window;
    QWidget* card = nullptr;
    QWidget* row = nullptr;
    std::vector<PopupItem> cardItems{PopupItem::make("Card action", [] {})};
    std::vector<PopupItem> rowItems{PopupItem::make("Row action", [] {})};
    void SetUp() override {
        window.resize(500, 400);
        card = new QWidget(&window);
        card->setGeometry(20, 20, 300, 200);
        row = new QWidget(card);
        row->setGeometry(10, 10, 200, 40);
        // The callback returns the list as it stands when called, so later changes to cardItems or
        // rowItems need no new attach.
        ContextMenus::attach(card, [this] { return cardItems; });
        ContextMenus::attach(row, [this] { return rowItems; });
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // An open menu would still be the current one in the next test.
        if (MenuPanel* p = PopupMenu::current()) p->dismiss(false);
        OverlayCenter::main().dismissAll();
        settle();
    }
    // Qt routes a right click to the innermost widget; it travels up while ignored.
    QString rightClick(QWidget* target, QPoint pos) {
        // Without this, a click that opens nothing would report the previous menu's title.
        if (MenuPanel* p = PopupMenu::current()) p->dismiss(false);
        const QPoint global = target->mapToGlobal(pos);
        for (QWidget* w = target; w; w = w->parentWidget()) {
            // The global point stays fixed while the local one is worked out again for each
            // ancestor.
            QContextMenuEvent e(QContextMenuEvent::Mouse, w->mapFromGlobal(global), global);
            // A new event counts as accepted, so it is ignored first; otherwise the loop would
            // stop at a widget that did nothing.
            e.ignore();
            QApplication::sendEvent(w, &e);
            if (e.isAccepted()) break;
        }
        MenuPanel* p = PopupMenu::current();
        // The first entry's title tells which target answered; an empty string means no menu
        // opened.
        return p ? p->model().rows()[0].item.title : QString();
    }
};
}  // namespace

TEST_F(ContextMenuTest, InnermostLiveTargetWinsAndInertOnesPassTheClickOn) {
    EXPECT_EQ(rightClick(row, {5, 5}), "Row action");
    // This point lies right of and below the row, on the bare card.
    EXPECT_EQ(rightClick(card, {250, 150}), "Card action");

    // A suspended (or hidden-screen) row lets the enclosing card take the click.
    ContextMenus::setSuspended(row, true);
    EXPECT_EQ(rightClick(row, {5, 5}), "Card action");
    ContextMenus::setSuspended(row, false);
    ScreenActivity& activity = ScreenActivity::of("context-menu-test");
    ScreenActivity::attach(row, &activity);
    activity.setActive(false);
    EXPECT_EQ(rightClick(row, {5, 5}), "Card action");
    // The row is live again, so the next check depends on its empty list alone.
    activity.setActive(true);

    // A live target without entries opens nothing, and does not fall back to the card.
    rowItems.clear();
    EXPECT_EQ(rightClick(row, {5, 5}), "");

    // Modal overlays, a popover or the palette close every target.
    rowItems = {PopupItem::make("Row action", [] {})};
    OverlayCenter::main().showPopover(QRectF(), nullptr, [] { return new QWidget(); });
    EXPECT_EQ(rightClick(row, {5, 5}), "");
    OverlayCenter::main().dismissAll();
    bool palette = true;
    ContextMenus::setPaletteOpenProbe([&] { return palette; });
    EXPECT_EQ(rightClick(row, {5, 5}), "");
    // The probe refers to a local variable, so it is removed before that goes out of scope.
    ContextMenus::setPaletteOpenProbe({});
}

TEST_F(ContextMenuTest, CopyItemsOfferTheSelectionFirst) {
    auto* text = new QTextEdit(&window);
    text->setPlainText("hello world");
    text->show();
    // copyItems is handed no widget, so the text edit is given the focus before it is called.
    text->setFocus();
    settle();
    auto items = ContextMenus::copyItems("Copy Reply", "whole reply");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Copy Reply");
    QTextCursor c = text->textCursor();
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    // textCursor() returns a copy; the selection of "hello" takes effect once it is set back.
    text->setTextCursor(c);
    items = ContextMenus::copyItems("Copy Reply", "whole reply");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Copy Selection");
    // The second entry still copies the whole reply, though a selection exists.
    items[1].action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "whole reply");
}

TEST_F(ContextMenuTest, DropdownPickerChecksTheCurrentValueAndWritesTheChoice) {
    int value = 2;
    int writes = 0;
    // The picker reads and writes through the two callbacks, so changing value directly is seen at
    // the next call.
    DropdownPicker<int> picker([&] { return value; }, [&](const int& v) { value = v; ++writes; },
                               {{1, "One"}, {2, "Two"}, {2, "Also two"}}, std::nullopt, &window);
    // Two choices hold the value 2; the title comes from the first.
    EXPECT_EQ(picker.currentTitle(), "Two");
    auto items = picker.items();
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    EXPECT_TRUE(items[2].checked);  // equal values are both checked
    items[1].action();
    EXPECT_EQ(writes, 1);  // choosing the current value still writes
    // 9 matches no choice: the title is empty and nothing is checked.
    value = 9;
    EXPECT_EQ(picker.currentTitle(), "");
    for (const auto& i : picker.items()) EXPECT_FALSE(i.checked);
    picker.setGeometry(10, 300, picker.sizeHint().width(), 32);
    picker.show();
    picker.click();
    ASSERT_NE(PopupMenu::current(), nullptr);
    // The menu may be wider than the picker but not narrower. It is left open for TearDown to
    // close.
    EXPECT_GE(PopupMenu::current()->width(), picker.width());
}

// The star is visible when it is shown or on, so a favorite stays in view after setShown(false).
// The tip names what a click would do, not the present state.
TEST(FavoriteStarTest, VisibilityAndTip) {
    FavoriteStar star(12);
    EXPECT_EQ(star.sizeHint(), QSize(18, 18));
    EXPECT_EQ(star.targetOpacity(), 0.0);
    EXPECT_EQ(star.tipText(), "Add to Favorites");
    star.setShown(true);
    EXPECT_EQ(star.targetOpacity(), 1.0);
    star.setShown(false);
    star.setOn(true);
    EXPECT_EQ(star.targetOpacity(), 1.0);
    EXPECT_EQ(star.tipText(), "Remove from Favorites");
    EXPECT_EQ(star.accessibleName(), "Remove from Favorites");
}

}  // namespace context_menu_tests
