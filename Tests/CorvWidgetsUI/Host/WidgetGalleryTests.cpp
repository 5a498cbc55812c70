// The "Add Widgets" window: drawn in the app's palette, type and buttons of the placed widgets'
// appearance, and kept on the screen; a placed widget's menu is the app's own.
#include "CorvaneWidgets/EditWidgetDialog.h"
#include "CorvaneWidgets/WidgetGallery.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetWindow.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Support/ShotBaseline.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace widget_gallery_tests {

using corvwidgets::host::WidgetGallery;
using corvwidgets::host::WidgetWindow;

// Opened again while open (the appearance changed), the window shows the new rows alone at once: the
// old ones, deleted later by the event loop, must not paint beside them meanwhile.
TEST(WidgetGallery, TakesTheWidgetsAppearanceTheAppsTypeAndFitsTheScreen) {
    // The callback returns a constant, so nothing the gallery derives from it differs between
    // runs.
    WidgetGallery gallery([] { return 1'750'000'000.0; });
    std::vector<int> shownButtons;
    // The gallery is not closed between the two rounds and no events are processed, so the second
    // open() meets the first one's rows while their deletion may still be pending.
    for (bool dark : {true, false}) {
        gallery.open(std::nullopt, dark);
        int shown = 0;
        // Rows awaiting deletion are still children and would be found here, so visible buttons
        // are counted, not found ones; each adds 1 or 0.
        for (auto* b : gallery.findChildren<corvane::AccentButton*>(QStringLiteral("AddWidget"))) shown += b->isVisible();
        shownButtons.push_back(shown);
        EXPECT_TRUE(gallery.showsSamples());
        EXPECT_EQ(gallery.drawnDark(), dark);
        // Lightness runs from 0 to 255, so the test is which half the ground falls in; comparing
        // with `dark` checks both appearances with one line.
        EXPECT_EQ(gallery.palette().color(QPalette::Window).lightness() < 128, dark)
            << "the window's ground follows the widgets, not the desktop style";
        EXPECT_EQ(gallery.font().family(), corvane::Fonts::font(13).family());
    }
    // Without this, two openings that show no button at all would pass the comparison below as 0
    // == 0.
    ASSERT_GT(shownButtons[0], 0);
    EXPECT_EQ(shownButtons[1], shownButtons[0]) << "the second opening's rows alone";
    // The available geometry leaves out panels and docks, so it can be smaller than the screen.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(gallery.height(), free.height());
    EXPECT_LE(gallery.width(), free.width());
    gallery.close();
}

TEST(WidgetGallery, ShotInTheDarkAppearance) {
    WidgetGallery gallery([] { return 1'750'000'000.0; });
    gallery.open(std::nullopt, true);
    // A fixed size after opening, since open() may fit the window to the screen and the picture
    // must not depend on that.
    gallery.resize(560, 560);
    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&gallery), "widgets", "gallery-dark"));
    gallery.close();
}

TEST(WidgetGallery, ItsButtonsAreTheAppsAndPlaceTheirSize) {
    WidgetGallery gallery([] { return 1'750'000'000.0; });
    gallery.open(std::nullopt, true);
    // findChildren also matches subclasses, so together with the non-empty list below this holds
    // only while AccentButton is not itself a QPushButton.
    EXPECT_TRUE(gallery.findChildren<QPushButton*>().isEmpty()) << "no stock buttons";
    const auto buttons = gallery.findChildren<corvane::AccentButton*>(QStringLiteral("AddWidget"));
    ASSERT_FALSE(buttons.isEmpty());
    std::vector<std::pair<QString, int>> added;
    // Sender and lambda are on one thread, so the signal is delivered inside click() and `added`
    // is complete when it returns. Comparing the whole list also proves that one click asks for
    // one widget.
    QObject::connect(&gallery, &WidgetGallery::addRequested, [&](const QString& kind, int family) { added.emplace_back(kind, family); });
    buttons.front()->click();
    // The first kind, at its first size.
    EXPECT_EQ(added, (std::vector<std::pair<QString, int>>{{"limits", int(corvwidgets::WidgetFamily::small)}}));
    gallery.close();
}

// A right-click on a placed widget opens the app's menu in the widget's appearance; its entries say
// what they do to this widget.
TEST(WidgetWindowMenu, IsTheAppsMenuWithTheSizesAndTheActions) {
    corvwidgets::host::WidgetInstance instance;
    instance.id = "w1";
    instance.kind = "limits";
    instance.size = corvwidgets::WidgetFamily::medium;
    WidgetWindow window(instance);
    window.show(std::nullopt, 1'750'000'000.0, true);
    // The call above is WidgetWindow's own show, which takes what to draw; the qualified name
    // picks QWidget's, which puts the window on the screen.
    window.QWidget::show();
    QApplication::processEvents();

    const auto items = window.menuItems();
    std::vector<QString> titles;
    for (const auto& item : items) titles.push_back(item.title);
    // The empty title takes up index 2, which is why Remove Widget is items[4] below. A new entry
    // shifts the indexes used in the rest of this test.
    EXPECT_EQ(titles, (std::vector<QString>{"Edit Widget\u2026", "Size", "", "Add Widgets\u2026", "Remove Widget"}));
    ASSERT_EQ(items[1].children.size(), 4u);  // the limits widget's four sizes
    // Exactly one size is checked, the instance's own: medium, at index 1.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[1].children[i].checked, i == 1) << i;
    EXPECT_TRUE(items[4].destructive);

    std::vector<QString> told;
    QObject::connect(&window, &WidgetWindow::resizeRequested,
                     [&](const QString& id, int family) { told.push_back(id + " size " + QString::number(family)); });
    QObject::connect(&window, &WidgetWindow::removeRequested, [&](const QString& id) { told.push_back(id + " remove"); });
    // The actions are run straight from the items, with no menu open. Index 2 is large, and each
    // signal must carry the id of this window's instance, "w1", in the order the actions ran.
    items[1].children[2].action();
    items[4].action();
    EXPECT_EQ(told, (std::vector<QString>{"w1 size " + QString::number(int(corvwidgets::WidgetFamily::large)), "w1 remove"}));

    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
    // sendEvent delivers before it returns, so the menu can be asked for at once. The event
    // carries the same point twice, in the window's coordinates and in the screen's.
    QApplication::sendEvent(&window, &click);
    corvane::MenuPanel* menu = corvane::PopupMenu::current();
    ASSERT_NE(menu, nullptr) << "the app's own menu, not a stock one";
    EXPECT_EQ(corvane::appearanceOf(menu), corvane::Appearance::dark);
    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(menu), "widgets", "widget-menu-dark"));
    // The menu goes first and its pending events run while the window still exists, as the window
    // is destroyed at the end of the test.
    menu->dismiss(false);
    QApplication::processEvents();
}

// Edit Widget… is drawn with the app's buttons and its picker opens the app's menu; the choices made
// there are what the dialog hands back.
TEST(EditWidgetDialog, TheAppsButtonsAndPickerChooseTheAgentsTheirOrderAndTheCards) {
    using corvwidgets::host::EditWidgetDialog;
    const corvwidgets::host::WidgetKind* kind = nullptr;
    // There is no break, so the last kind offering the choice of cards is used; the test names
    // none and needs only that one exists.
    for (const auto& k : corvwidgets::host::widgetKinds())
        if (k.offersShown) kind = &k;
    ASSERT_NE(kind, nullptr);
    const std::vector<corvwidgets::host::AgentEntity> offered = {{"claude", "Claude Code"}, {"codex", "Codex"}, {"gemini", "Gemini CLI"}};
    // Three agents are offered but only Codex is chosen, so the list starts as Codex, Claude Code,
    // Gemini CLI: the chosen one ahead of its place in the offer.
    EditWidgetDialog dialog(*kind, offered, {"codex"}, corvwidgets::WidgetSnapshot::CardsShown::recent, true);
    dialog.resize(420, 360);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty() && dialog.findChildren<QComboBox*>().isEmpty())
        << "no stock buttons or combo boxes";
    EXPECT_EQ(dialog.palette().color(QPalette::Window).lightness() < 128, true) << "the widgets' dark appearance";
    ASSERT_EQ(dialog.list()->count(), 3);
    EXPECT_EQ(dialog.list()->item(0)->text(), "Codex") << "the chosen first";

    // Gemini CLI checked and moved up to the top.
    dialog.list()->item(2)->setCheckState(Qt::Checked);
    // The buttons act on the current row, which has to follow the moved item for the second click
    // to count. From row 2 the order goes Codex, Gemini, Claude, then Gemini, Codex, Claude;
    // Claude is unchecked and so missing from the selection.
    dialog.list()->setCurrentRow(2);
    for (auto* b : dialog.findChildren<corvane::AccentButton*>())
        if (b->text() == "Move Up") {
            b->click();
            b->click();
        }
    EXPECT_EQ(dialog.selection(), (std::vector<std::string>{"gemini", "codex"}));

    // An assertion that stops the test, because the picker is dereferenced from here on.
    ASSERT_NE(dialog.showPicker(), nullptr);
    EXPECT_EQ(dialog.showPicker()->currentTitle(), "Newest");
    dialog.showPicker()->click();
    corvane::MenuPanel* menu = corvane::PopupMenu::current();
    ASSERT_NE(menu, nullptr) << "the app's own menu";
    menu->dismiss(false);
    const auto choices = dialog.showPicker()->items();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_TRUE(choices[0].checked);
    // Running the entry's action stands in for picking it in the menu; both the dialog's value and
    // the picker's title must follow.
    choices[1].action();
    EXPECT_EQ(dialog.shown(), corvwidgets::WidgetSnapshot::CardsShown::favorites);
    EXPECT_EQ(dialog.showPicker()->currentTitle(), "Favorites");
    EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&dialog), "widgets", "edit-widget-dark"));
    // The dialog was shown, not run with exec(), so its result is read from result() after the
    // click.
    dialog.findChild<corvane::AccentButton*>("ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QApplication::processEvents();
}

}  // namespace widget_gallery_tests
