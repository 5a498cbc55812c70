// The main window end to end over a fake root state: the sidebar lists the detected agents, a click
// moves the pill and then the selection, screens are kept, the toolbar search follows the selection,
// keys reach the right layer. Screenshots of each screen go to TOVARIN_ARTIFACTS for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Views/Components/Toaster.h"
#include "Support/AppFakes.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Corvane/Views/Shell/ToolbarSearch.h"
#include "Corvane/Views/Shell/CircleButton.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Shell/WhatsNew.h"

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents();
}

void shot(QWidget* w, const QString& name) {
    const QString dir = QStringLiteral(TOVARIN_ARTIFACTS) + "/shell";
    QDir().mkpath(dir);
    settle();
    w->grab().save(dir + "/" + name + ".png");
}

struct MainWindowTest : ::testing::Test {
    ModelRig rig;
    AppModel* model = nullptr;
    RootView* window = nullptr;

    void SetUp() override {
        Toaster::shared().dismiss();  // a toast of an earlier test would sit in the screenshots
        const double t = rig.clock.wall;
        auto& claude = rig.addReader(AgentID::claude);
        for (int i = 0; i < 40; ++i) claude.sessions.push_back(makeSession(AgentID::claude, "c" + std::to_string(i), t - i * 3600));
        auto& codex = rig.addReader(AgentID::codex);
        for (int i = 0; i < 5; ++i) codex.sessions.push_back(makeSession(AgentID::codex, "x" + std::to_string(i), t - 90000 - i));
        rig.addReader(AgentID::gemini);
        rig.addReader(AgentID::aider, false);
        model = &rig.make();
        model->prefs().setOnboarded(true);
        model->start();
        rig.clock.advance(2);
        window = makeMainWindow(*model);
        window->resize(1360, 860);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
    }
    void TearDown() override {
        OverlayCenter::main().dismissAll();
        if (MenuPanel* p = PopupMenu::current()) p->dismiss(false);
        delete window;
        settle();
    }
    void click(const SidebarItem& item) {
        SidebarRow* row = window->sidebar()->row(item);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, row->height() / 2));
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key(k), m);
        settle();
    }
};

}  // namespace

TEST_F(MainWindowTest, SidebarListsDetectedAgentsAndAClickMovesThePillThenTheSelection) {
    ASSERT_TRUE(model->detected());
    SidebarView* sidebar = window->sidebar();
    EXPECT_NE(sidebar->row(SidebarItem::agent(AgentID::claude)), nullptr);
    EXPECT_NE(sidebar->row(SidebarItem::agent(AgentID::codex)), nullptr);
    EXPECT_NE(sidebar->row(SidebarItem::agent(AgentID::gemini)), nullptr);
    EXPECT_EQ(sidebar->row(SidebarItem::agent(AgentID::aider)), nullptr);  // not installed
    EXPECT_FALSE(sidebar->emptyNote()->isVisible());
    EXPECT_GE(sidebar->width(), 210);
    EXPECT_LE(sidebar->width(), 300);
    EXPECT_TRUE(sidebar->pill()->shown() == SidebarItem::overview());
    shot(window, "01-overview");

    click(SidebarItem::usage());
    // The sidebar answers at once; the model follows one turn later.
    EXPECT_TRUE(sidebar->pending() == SidebarItem::usage());
    EXPECT_TRUE(model->selection() == SidebarItem::overview());
    EXPECT_TRUE(sidebar->pill()->sliding());
    settle();
    EXPECT_TRUE(model->selection() == SidebarItem::usage());
    EXPECT_FALSE(sidebar->pending());
    QTest::qWait(400);
    const QRectF pill = sidebar->pill()->pillRect();
    EXPECT_EQ(pill, *sidebar->rowRect(SidebarItem::usage()));
    shot(window, "02-usage");

    // Clicking the shown row writes nothing.
    click(SidebarItem::usage());
    EXPECT_FALSE(sidebar->pending());

    click(SidebarItem::agent(AgentID::claude));
    settle();
    QTest::qWait(400);
    EXPECT_TRUE(model->selection() == SidebarItem::agent(AgentID::claude));
    shot(window, "03-claude");

    click(SidebarItem::settings());
    settle();
    QTest::qWait(400);
    EXPECT_EQ(sidebar->pill()->pillRect(), *sidebar->rowRect(SidebarItem::settings()));
    shot(window, "04-settings");

    // Every screen visited is kept alive, the shown one active.
    KeptScreens* kept = window->detail()->kept();
    EXPECT_EQ(kept->model().kept().size(), 4u);
    EXPECT_NE(kept->screen(SidebarItem::agent(AgentID::claude)), nullptr);
    EXPECT_TRUE(kept->screen(SidebarItem::settings())->isVisible());
    EXPECT_FALSE(kept->screen(SidebarItem::agent(AgentID::claude))->isVisible());
}

TEST_F(MainWindowTest, ToolbarSearchFiltersOnAgentScreensAndOpensThePaletteElsewhere) {
    ToolbarSearch* search = window->toolbar()->search();
    EXPECT_FALSE(search->isAgentField());
    EXPECT_EQ(search->hint()->text(), "Ctrl+K");
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, QPoint(400, 18));  // the margin
    EXPECT_TRUE(model->paletteOpen());
    settle();
    shot(window, "05-palette");
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->paletteOpen());

    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(model->paletteOpen());
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(model->paletteOpen());

    click(SidebarItem::agent(AgentID::codex));
    settle();
    ASSERT_TRUE(search->isAgentField());
    EXPECT_EQ(search->hint()->text(), "Ctrl+F");
    key(Qt::Key_F, Qt::ControlModifier);
    settle();
    rig.clock.drain();
    settle();
    EXPECT_TRUE(search->field()->hasFocus());
    QTest::keyClicks(search->field(), "x3");
    EXPECT_EQ(model->dashboard(AgentID::codex).search(), "x3");
    shot(window, "06-codex-search");
    // Escape clears first, then leaves the field.
    QTest::keyClick(search->field(), Qt::Key_Escape);
    EXPECT_EQ(model->dashboard(AgentID::codex).search(), "");
    EXPECT_TRUE(search->field()->hasFocus());
    QTest::keyClick(search->field(), Qt::Key_Escape);
    EXPECT_FALSE(search->field()->hasFocus());
    // Each agent keeps its own text.
    model->dashboard(AgentID::codex).setSearch("kept");
    click(SidebarItem::agent(AgentID::claude));
    settle();
    EXPECT_EQ(search->field()->text(), "");
    click(SidebarItem::agent(AgentID::codex));
    settle();
    EXPECT_EQ(search->field()->text(), "kept");
}

TEST_F(MainWindowTest, ModalDialogDimsTheToolbarAndEscapeGoesToTheTopLayer) {
    RootToolbar* bar = window->toolbar();
    EXPECT_TRUE(bar->refreshButton()->isEnabled());
    OverlayCenter::main().showPopover(QRectF(300, 60, 40, 20), nullptr, [] {
        auto* w = new QWidget();
        w->setMinimumSize(220, 90);
        return w;
    });
    settle();
    EXPECT_TRUE(bar->search()->isEnabled());  // a popover alone does not dim
    OverlayCenter::main().confirm("Delete 2 sessions?", QStringLiteral("They move to the trash."), QStringLiteral("trash"),
                                  "Delete", true, "Cancel", nullptr, [] {});
    settle();
    EXPECT_FALSE(OverlayCenter::main().popover());  // the dialog closed it
    EXPECT_FALSE(bar->refreshButton()->isEnabled());
    EXPECT_FALSE(bar->search()->isEnabled());
    EXPECT_FALSE(bar->themeButton()->isEnabled());
    QTest::qWait(350);
    shot(window, "07-dialog");
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(model->paletteOpen());  // nothing while modal
    key(Qt::Key_Escape);
    EXPECT_FALSE(OverlayCenter::main().dialog());
    EXPECT_TRUE(bar->refreshButton()->isEnabled());
}

TEST_F(MainWindowTest, AgentRowMenuAppearanceCycleSidebarToggleAndWhatsNew) {
    SidebarRow* row = window->sidebar()->row(SidebarItem::agent(AgentID::claude));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(40, 18), row->mapToGlobal(QPoint(40, 18)));
    QApplication::sendEvent(row, &menu);
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->model().rows()[0].item.title, "Refresh");
    panel->model().setHighlighted(0);
    panel->update();
    settle();
    QTest::qWait(200);
    {
        const QString dir = QStringLiteral(TOVARIN_ARTIFACTS) + "/shell";
        QDir().mkpath(dir);
        panel->grab().save(dir + "/08-agent-menu.png");
    }
    panel->dismiss(false);

    // The palette open: right clicks open nothing.
    model->setPaletteOpen(true);
    QApplication::sendEvent(row, &menu);
    EXPECT_EQ(PopupMenu::current(), nullptr);
    model->setPaletteOpen(false);

    CircleButton* theme = window->toolbar()->themeButton();
    EXPECT_EQ(model->prefs().appearance(), AppearanceMode::system);
    theme->click();
    EXPECT_EQ(model->prefs().appearance(), AppearanceMode::light);
    EXPECT_EQ(appearanceHelp(model->prefs().appearance()), "Light theme · click for Dark");
    theme->click();
    EXPECT_EQ(model->prefs().appearance(), AppearanceMode::dark);
    settle();
    shot(window, "09-overview-dark");
    theme->click();
    EXPECT_EQ(model->prefs().appearance(), AppearanceMode::system);

    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(window->sidebarCollapsed());
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(window->sidebarCollapsed());

    WhatsNew::Banner banner{"0.2.0", std::string("0.1.0"), std::vector<WhatsNew::Entry>{}};
    window->whatsNewHost()->setBanner(banner);
    EXPECT_EQ(window->whatsNewHost()->card(), nullptr);  // no entries: no card
    banner.entries = std::vector<WhatsNew::Entry>{
        {"0.2.0", std::nullopt, "Faster lists", {{"new", "Sessions scroll smoothly in the thousands."},
                                                  {"fixed", "Tooltips never stay after the pointer left."},
                                                  {"New", "A capitalised kind reads as Improved."}}}};
    window->whatsNewHost()->setBanner(banner);
    ASSERT_NE(window->whatsNewHost()->card(), nullptr);
    settle();
    const QRect card = window->whatsNewHost()->card()->geometry();
    EXPECT_EQ(card.width(), 380);
    EXPECT_EQ(window->centralWidget()->width() - card.right() - 1, 20);
    shot(window, "10-whats-new");
    EXPECT_EQ(WhatsNew::kindLook("New", Appearance::light).word, "Improved");
}
