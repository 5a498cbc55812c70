// The main window end to end over a fake root state: the sidebar lists the detected agents, a click
// moves the pill and then the selection, screens are kept, the toolbar search follows the selection,
// keys reach the right layer. Screenshots of each screen go to TOVARIN_ARTIFACTS for review and are
// compared with their baselines (Support/ShotBaseline.h); the dark overview, the light one's twin, as a
// thumbnail.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "Corvane/App/AppCommands.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/AppVersion.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Views/Session/SessionScreenView.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Components/FocusRing.h"
#include "Corvane/Views/Components/OpenExternal.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Overlay/WindowShape.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Corvane/Views/Shell/SidebarFooter.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Support/AppFakes.h"
#include "Support/MainWindowRig.h"
#include "Support/ShotBaseline.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "CorvaneTheme/Motion.h"
#include <QVariantAnimation>
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/PaletteHost.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Corvane/Views/Shell/ToolbarSearch.h"
#include "Corvane/Views/Shell/CircleButton.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Shell/WhatsNew.h"
#include "Corvane/Views/Agent/ScanProblemLine.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Shell/SettledColumn.h"

namespace main_window_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents();
}

void shot(QWidget* w, const QString& name) {
    settle();
    EXPECT_TRUE(matchesBaseline(stillShot(w), "shell", name,
                                name.endsWith("-dark") ? ShotDetail::thumbnail : ShotDetail::full));
}

struct MainWindowTest : ::testing::Test {
    ModelRig rig;
    AppModel* model = nullptr;
    RootView* window = nullptr;

    void SetUp() override {
        const double t = rig.clock.wall;
        auto& claude = rig.addReader(AgentID::claude);
        for (int i = 0; i < 40; ++i) claude.sessions.push_back(makeSession(AgentID::claude, "c" + std::to_string(i), t - i * 3600));
        auto& codex = rig.addReader(AgentID::codex);
        for (int i = 0; i < 5; ++i) codex.sessions.push_back(makeSession(AgentID::codex, "x" + std::to_string(i), t - 90000 - i));
        rig.addReader(AgentID::gemini);
        rig.addReader(AgentID::aider, false);
        ASSERT_NE(window = openMainWindow(rig), nullptr);
        model = &window->model();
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
    ASSERT_TRUE(model->feed().detected());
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
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::overview());
    EXPECT_TRUE(sidebar->pill()->sliding());
    settle();
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::usage());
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
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::agent(AgentID::claude));
    shot(window, "03-claude");

    click(SidebarItem::settings());
    settle();
    QTest::qWait(400);
    EXPECT_EQ(sidebar->pill()->pillRect(), *sidebar->rowRect(SidebarItem::settings()));
    shot(window, "04-settings");

    // Every screen visited is kept alive, the shown one active. A slow run may also have reached the
    // prewarm of the most recent agents (1.5 s after detection), which keeps its screens too.
    KeptScreens* kept = window->detail()->kept();
    EXPECT_GE(kept->model().kept().size(), 4u);
    for (const SidebarItem& item : {SidebarItem::overview(), SidebarItem::usage(), SidebarItem::agent(AgentID::claude),
                                    SidebarItem::settings()})
        EXPECT_NE(kept->screen(item), nullptr);
    EXPECT_TRUE(kept->screen(SidebarItem::settings())->isVisible());
    EXPECT_FALSE(kept->screen(SidebarItem::agent(AgentID::claude))->isVisible());
}

// Qt's stock bar (grey track, arrow buttons) never stands beside the themed ones: every bar of every
// screen, an opened transcript and the settings included, draws with the themed scroller.
TEST_F(MainWindowTest, EveryScrollBarOfEveryScreenIsThemed) {
    auto stock = [&](const char* where) {
        for (QScrollBar* bar : window->findChildren<QScrollBar*>())
            EXPECT_NE(themedScrollerOf(bar), nullptr)
                << where << ": " << (bar->parentWidget() && bar->parentWidget()->parentWidget()
                                         ? bar->parentWidget()->parentWidget()->metaObject()->className()
                                         : "?");
    };
    for (const SidebarItem& item : {SidebarItem::overview(), SidebarItem::usage(), SidebarItem::agent(AgentID::claude),
                                    SidebarItem::agent(AgentID::codex), SidebarItem::settings()}) {
        model->navigation().setSelection(item);
        settle();
        stock(item.isAgent() ? "an agent" : "a screen");
    }
    model->navigation().setSelection(SidebarItem::agent(AgentID::claude));
    model->dashboards().of(AgentID::claude).setPath({"claude:c0"});
    settle();
    stock("a transcript");
    model->dashboards().of(AgentID::claude).setPath({});
}

TEST_F(MainWindowTest, ToolbarSearchFiltersOnAgentScreensAndOpensThePaletteElsewhere) {
    ToolbarSearch* search = window->toolbar()->search();
    EXPECT_FALSE(search->isAgentField());
    EXPECT_EQ(search->hint()->text(), "Ctrl+K");
    QTest::mouseClick(search, Qt::LeftButton, Qt::NoModifier, QPoint(400, 18));  // the margin
    EXPECT_TRUE(model->navigation().paletteOpen());
    settle();
    shot(window, "05-palette");
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->navigation().paletteOpen());

    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(model->navigation().paletteOpen());
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(model->navigation().paletteOpen());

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
    EXPECT_EQ(model->dashboards().of(AgentID::codex).search(), "x3");
    shot(window, "06-codex-search");
    // Escape clears first, then leaves the field.
    QTest::keyClick(search->field(), Qt::Key_Escape);
    EXPECT_EQ(model->dashboards().of(AgentID::codex).search(), "");
    EXPECT_TRUE(search->field()->hasFocus());
    QTest::keyClick(search->field(), Qt::Key_Escape);
    EXPECT_FALSE(search->field()->hasFocus());
    // Each agent keeps its own text.
    model->dashboards().of(AgentID::codex).setSearch("kept");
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
    shot(window, "07-dialog");  // the dialog's fade-in finished by the still shot
    key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(model->navigation().paletteOpen());  // nothing while modal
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
    shot(panel, "08-agent-menu");
    panel->dismiss(false);

    // The palette open: right clicks open nothing.
    model->navigation().setPaletteOpen(true);
    QApplication::sendEvent(row, &menu);
    EXPECT_EQ(PopupMenu::current(), nullptr);
    model->navigation().setPaletteOpen(false);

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
    // The detail column lays its screens out at a new width only once it has stopped changing; on a busy
    // machine the wait begun by the first toggle can end before the second, so wait for the last one.
    const auto* column = window->findChild<SettledColumn*>();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->state().settled == column->state().target; }, 5000));

    WhatsNew::Banner banner{"0.2.0", std::string("0.1.0"), std::vector<WhatsNew::Entry>{}};
    window->whatsNewHost()->setBanner(banner);
    EXPECT_EQ(window->whatsNewHost()->card(), nullptr);  // no entries: no card
    banner.entries = std::vector<WhatsNew::Entry>{
        {"0.2.0", std::nullopt, "Faster lists", {{"new", "Sessions scroll smoothly in the thousands."},
                                                  {"fixed", "Tooltips never stay after the pointer left."},
                                                  {"New", "A capitalised kind reads as Improved."}}}};
    window->whatsNewHost()->setBanner(banner);
    ASSERT_NE(window->whatsNewHost()->card(), nullptr);
    // It rises from the window's bottom edge on the spring.
    const CardMotion* rising = CardMotion::of(window->whatsNewHost()->card());
    ASSERT_NE(rising, nullptr);
    EXPECT_GT(rising->from().dy, window->whatsNewHost()->card()->height());
    EXPECT_EQ(rising->animation()->duration(), Motion::spring().durationMs());
    settle();
    const QRect card = window->whatsNewHost()->card()->geometry();
    EXPECT_EQ(card.width(), 380);
    EXPECT_EQ(window->centralWidget()->width() - card.right() - 1, 20);
    shot(window, "10-whats-new");
    EXPECT_EQ(WhatsNew::kindLook("New", Appearance::light).word, "Improved");
}

// A cold first scan shows how far it has come: the agent's row counts its files before the spinner, the
// footer sums them up, and the open dashboard says "n of m files" under its reading state; all of it goes
// once the agent's sessions arrive.
TEST(MainWindowFirstScan, TheSidebarAndTheDashboardShowFilesReadOfTheTotal) {
    ModelRig rig;
    auto& codex = rig.addReader(AgentID::codex);
    codex.sessions.push_back(makeSession(AgentID::codex, "x0", rig.clock.wall - 60));
    codex.filesFound = 830;
    codex.filesRead = 412;
    AppModel& model = rig.make();
    model.prefs().setOnboarded(true);
    model.navigation().setSelection(SidebarItem::agent(AgentID::codex));
    RootView* window = makeMainWindow(model);
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QString footer, reading;
    std::optional<ludrel::ScanProgress::Count> counted;
    codex.whileScanning = [&] {
        rig.clock.advance(SessionFeed::progressPeriod);
        settle();
        const auto it = model.feed().scanProgress().find(AgentID::codex);
        if (counted || it == model.feed().scanProgress().end()) return;  // a later rescan counts nothing
        counted = it->second;
        footer = window->sidebar()->footer()->statusText();
        if (auto* line = window->findChild<QLabel*>("scanProgress"); line && line->isVisible()) reading = line->text();
    };
    model.start();
    rig.clock.advance(2);
    settle();
    ASSERT_TRUE(counted.has_value());
    EXPECT_EQ(*counted, (ludrel::ScanProgress::Count{412, 830}));
    EXPECT_EQ(footer, "Indexing 412 of 830 files…");
    EXPECT_EQ(reading, "412 of 830 files");
    EXPECT_TRUE(model.feed().scanProgress().empty());
    auto* line = window->findChild<QLabel*>("scanProgress");  // gone, or on its way out
    EXPECT_TRUE(!line || !line->isVisible());
    EXPECT_NE(window->sidebar()->footer()->statusText(), footer);
    delete window;
    settle();
}

namespace {
int visibleMainWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<RootView*>(w) && w->isVisible();
    return n;
}

QImage grabOf(QWidget* w) {
    settle();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

TEST_F(MainWindowTest, TheClockTickMovesTheShownScreensClock) {
    ScreenActivity& shown = screenActivity(model->navigation().selection());
    ScreenActivity& hidden = screenActivity(SidebarItem::usage());
    ASSERT_TRUE(shown.isActive());
    hidden.setActive(false);
    const double hiddenBefore = hidden.now();
    rig.clock.advance(AppModel::clockPeriod + 1);
    settle();
    EXPECT_EQ(shown.now(), model->feed().now());
    EXPECT_EQ(ScreenActivity::clock(), model->feed().now());
    EXPECT_EQ(hidden.now(), hiddenBefore);  // hidden screens do not re-render on ticks
    hidden.setActive(true);
}

TEST_F(MainWindowTest, CtrlEnterInThePaletteOpensTheSessionInASecondMainWindow) {
    ASSERT_EQ(visibleMainWindows(), 1);
    model->navigation().setPaletteOpen(true);
    settle();
    CommandPalette* palette = window->paletteHost()->palette();
    ASSERT_NE(palette, nullptr);
    QWidget* field = palette->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(model->navigation().paletteOpen());
    EXPECT_EQ(visibleMainWindows(), 2);
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::agent(AgentID::claude));

    // Both windows follow the one root state: a search or a screen pushed in one shows in the other's
    // toolbar as well.
    RootView* second = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<RootView*>(w); r && r != window) second = r;
    ASSERT_NE(second, nullptr);
    DashboardState& claude = model->dashboards().of(AgentID::claude);
    claude.setPath({});
    settle();
    claude.setSearch("c1");
    settle();
    for (RootView* w : {window, second}) {
        EXPECT_EQ(w->toolbar()->search()->field()->text(), "c1");
        EXPECT_FALSE(w->toolbar()->liteButton()->isHidden());
    }
    claude.setPath({"claude:c1"});
    settle();
    for (RootView* w : {window, second}) EXPECT_TRUE(w->toolbar()->liteButton()->isHidden());
    claude.setPath({});
    claude.setSearch("");

    second->close();  // deletes itself
    settle();
    EXPECT_EQ(visibleMainWindows(), 1);
}

// The palette opens a session on its conversation, also when that session's screen is already on view
// and was left on another tab.
TEST_F(MainWindowTest, ThePaletteOpensTheConversationOfASessionLeftOnAnotherTab) {
    // The session screen's view (no meta-object of its own) is its state's parent.
    auto shownScreen = [this]() -> std::pair<SessionScreenState*, SessionScreenView*> {
        auto* state = window->findChild<SessionScreenState*>();
        return {state, state ? static_cast<SessionScreenView*>(state->parent()) : nullptr};
    };
    model->openSession("claude:c0");
    settle();
    auto [state, screen] = shownScreen();
    ASSERT_NE(state, nullptr);
    state->selectTab(DetailTab::prompts);
    settle();
    ASSERT_EQ(screen->shownTab(), DetailTab::prompts);

    model->navigation().setPaletteOpen(true);
    settle();
    CommandPalette* palette = window->paletteHost()->palette();
    ASSERT_NE(palette, nullptr);
    ASSERT_FALSE(palette->results().empty());
    ASSERT_EQ(palette->results().front().id(), "claude:c0");  // the most recent, highlighted
    QTest::keyClick(palette->field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->navigation().paletteOpen());
    EXPECT_EQ(shownScreen().second, screen);  // the same screen, kept
    EXPECT_EQ(screen->shownTab(), DetailTab::conversation);
    EXPECT_EQ(SessionDetailState::takeInitialTab("claude:c0"), std::nullopt);  // taken, not left for later

    // A session not on view opens on its conversation through the request it finds.
    model->dashboards().of(AgentID::claude).setPath({});
    settle();
    model->navigation().setPaletteOpen(true);
    settle();
    palette = window->paletteHost()->palette();
    ASSERT_NE(palette, nullptr);
    palette->field()->setText("c3");
    palette->search();
    ASSERT_FALSE(palette->results().empty());
    ASSERT_EQ(palette->results().front().id(), "claude:c3");
    palette->open(false);
    settle();
    screen = shownScreen().second;
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->shownTab(), DetailTab::conversation);
    EXPECT_EQ(SessionDetailState::takeInitialTab("claude:c3"), std::nullopt);
}

// Pixels of `image` inside `area` that `pick` accepts.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& pick) {
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (pick(image.pixelColor(x, y))) ++n;
    return n;
}

// A data folder that turns unreadable while the app runs: the agent stays, its row gains a warning mark
// with the sentence as its tip, and its dashboard says the sentence above the filters; once readable
// again, both go.
TEST_F(MainWindowTest, AnAgentWhoseDataCannotBeReadSaysSoOnItsRowAndItsDashboard) {
    const std::string sentence = "Could not read ~/.gemini (Permission denied); its sessions are kept as they were.";
    FakeProvider& gemini = *rig.readers[2];
    ASSERT_EQ(gemini.id(), AgentID::gemini);
    SidebarView* sidebar = window->sidebar();
    const QColor warning = Themes::of(AgentID::gemini).warning.in(appearanceOf(sidebar));
    auto warningPixels = [&](AgentID agent) {
        SidebarRow* row = sidebar->row(SidebarItem::agent(agent));
        if (!row) return -1;
        const QImage image = row->grab().toImage();
        return countPixels(image, image.rect(), [&](QColor c) { return c == warning; });
    };
    auto redetect = [&] {
        model->feed().reloadDetection();
        rig.clock.advance(2);
        settle();
    };
    auto shownProblems = [&]() -> QString {
        for (QWidget* w : window->findChildren<QWidget*>("scanProblems"))
            if (auto* line = dynamic_cast<ScanProblemLine*>(w); line && line->isVisible()) return line->text();
        return {};
    };
    EXPECT_EQ(warningPixels(AgentID::gemini), 0);

    gemini.unreadable = sentence;
    redetect();
    SidebarRow* row = sidebar->row(SidebarItem::agent(AgentID::gemini));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->unreadable(), QString::fromStdString(sentence));
    EXPECT_EQ(row->accessibleDescription(), QString::fromStdString(sentence));  // its tip
    EXPECT_GT(warningPixels(AgentID::gemini), 0);
    EXPECT_EQ(warningPixels(AgentID::codex), 0);
    click(SidebarItem::agent(AgentID::gemini));
    settle();
    EXPECT_EQ(shownProblems(), QString::fromStdString(sentence));

    gemini.unreadable.reset();
    redetect();
    EXPECT_FALSE(row->unreadable());
    EXPECT_TRUE(row->accessibleDescription().isEmpty());
    EXPECT_EQ(warningPixels(AgentID::gemini), 0);
    EXPECT_TRUE(shownProblems().isEmpty());
}

TEST_F(MainWindowTest, ASelectedRowKeepsItsIndexingSpinnerAndAWorkingClaudeRowItsSpark) {
    // Gemini has no session yet: while its first read runs the row shows the indexing spinner.
    rig.clock.holdBackground = true;
    model->feed().rescan(AgentID::gemini);
    settle();
    SidebarRow* gemini = window->sidebar()->row(SidebarItem::agent(AgentID::gemini));
    ASSERT_NE(gemini, nullptr);
    const Spinner* spinner = gemini->findChild<Spinner*>();
    ASSERT_NE(spinner, nullptr);
    // The pill lies over a selected row and draws the row's label again in its ink: the spinner too.
    auto label = [](const SidebarRow& row, std::optional<QColor> ink) {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        row.paintLabel(p, QRectF(row.rect()), ink);
        return image;
    };
    const QImage inked = label(*gemini, QColor(Qt::white));
    EXPECT_GT(countPixels(inked, spinner->geometry(), [](QColor c) { return c.alpha() > 60; }), 0);
    rig.clock.holdBackground = false;
    rig.clock.releaseBackground();

    // A working Claude Code session: the row's end shows the spark, never the green dot of other agents.
    model->feed().store(AgentID::claude).setLive({{"claude:c0", ludrel::LiveState::running}});
    settle();
    SidebarRow* claude = window->sidebar()->row(SidebarItem::agent(AgentID::claude));
    ASSERT_NE(claude, nullptr);
    for (std::optional<QColor> ink : {std::optional<QColor>(), std::optional<QColor>(Qt::white)}) {
        const QImage image = label(*claude, ink);
        const QRect end(claude->width() - 44, 0, 44, claude->height());
        EXPECT_GT(countPixels(image, end, [](QColor c) { return c.alpha() > 60; }), 0);
        EXPECT_EQ(countPixels(image, end,
                              [](QColor c) { return c.alpha() > 60 && c.green() > c.red() + 60 && c.green() > c.blue() + 40; }),
                  0);
    }
}

TEST_F(MainWindowTest, ThemeChangesRepaintTheHeadingAndThePlaceholder) {
    auto heading = [](RootView* w) { return w->sidebar()->findChild<QLabel*>("AgentsHeader"); };
    auto searchField = [](RootView* w) { return w->toolbar()->search()->findChild<QLineEdit*>(); };
    auto fresh = [this] {
        RootView* w = makeMainWindow(*model);
        w->resize(window->size());
        w->show();
        return w;
    };
    // Dark, then System: the heading looks as in a window that started under System.
    model->prefs().setAppearance(AppearanceMode::dark);
    settle();
    model->prefs().setAppearance(AppearanceMode::system);
    const QImage afterSwitch = grabOf(heading(window));
    RootView* other = fresh();
    EXPECT_EQ(afterSwitch, grabOf(heading(other)));
    delete other;

    // Light, then Dark on an agent screen: the search field's placeholder follows.
    model->navigation().setSelection(SidebarItem::agent(AgentID::codex));
    model->prefs().setAppearance(AppearanceMode::light);
    settle();
    model->prefs().setAppearance(AppearanceMode::dark);
    const QImage darkField = grabOf(searchField(window));
    other = fresh();
    EXPECT_EQ(darkField, grabOf(searchField(other)));
    delete other;
    model->prefs().setAppearance(AppearanceMode::system);
    settle();
}

TEST_F(MainWindowTest, TabReachesRowsAndToolbarButtonsWithARingAndArrowsMoveTheSelection) {
    model->navigation().setSelection(SidebarItem::agent(AgentID::claude));
    settle();
    window->toolbar()->search()->focusField();
    settle();
    bool row = false, button = false;
    for (int i = 0; i < 60 && !(row && button); ++i) {  // a card's buttons are on the way
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        const bool isRow = qobject_cast<SidebarRow*>(f) != nullptr, isButton = qobject_cast<CircleButton*>(f) != nullptr;
        row = row || isRow;
        button = button || isButton;
        if (isRow || isButton) {
            ASSERT_NE(FocusRing::shown(), nullptr) << "no ring around " << f->objectName().toStdString();
            EXPECT_EQ(FocusRing::shown()->target(), f);
            EXPECT_TRUE(FocusRing::shown()->geometry().contains(f->geometry()));
        }
    }
    EXPECT_TRUE(row);
    EXPECT_TRUE(button);

    SidebarRow* claude = window->sidebar()->row(SidebarItem::agent(AgentID::claude));
    claude->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::agent(AgentID::codex));
    EXPECT_EQ(QApplication::focusWidget(), window->sidebar()->row(SidebarItem::agent(AgentID::codex)));
    key(Qt::Key_Home);
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::overview());
    key(Qt::Key_End);
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::settings());
    key(Qt::Key_Up);
    EXPECT_FALSE(model->navigation().selection() == SidebarItem::settings());
}

TEST_F(MainWindowTest, SearchFieldRightClickOpensTheAppsOwnEditMenu) {
    model->navigation().setSelection(SidebarItem::agent(AgentID::claude));
    settle();
    QLineEdit* field = window->toolbar()->search()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText("hello");
    field->selectAll();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), field->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(field, &menu);
    settle();
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr);
    QStringList titles;
    for (const MenuRow& r : panel->model().rows()) titles << r.item.title;
    EXPECT_TRUE(titles.contains("Copy"));
    EXPECT_TRUE(titles.contains("Select All"));
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QMenu*>(w), nullptr);
    panel->dismiss(false);
    field->clear();
}

TEST_F(MainWindowTest, MenuCommandsCloseThePaletteBeforeTheyAct) {
    auto* commands = new AppCommands(model->navigation(), model->feed(), model->appContext(), *window, {});
    model->navigation().setPaletteOpen(true);
    settle();
    QAction* codex = nullptr;
    for (QAction* a : commands->goMenu()->actions())
        if (a->text() == "Codex") codex = a;
    ASSERT_NE(codex, nullptr);
    codex->trigger();
    settle();
    EXPECT_FALSE(model->navigation().paletteOpen());
    EXPECT_TRUE(model->navigation().selection() == SidebarItem::agent(AgentID::codex));
}

// A menu is opaque in either appearance (the theme's elevated colour alone is translucent, and the light
// one let the screen behind show through), and where nothing composites it is a square painted edge to
// edge: a clear rounded corner would show black there.
TEST_F(MainWindowTest, MenusAreOpaqueAndSquareWhenNothingComposites) {
    const std::vector<PopupItem> items{PopupItem::make("One", [] {}), PopupItem::make("Two", [] {})};
    for (Appearance look : {Appearance::light, Appearance::dark}) {
        setAppearanceOverride(window, look);
        for (bool composited : {false, true}) {
            WindowShape::setCompositingForTesting(composited);
            PopupMenu::show(items, QRectF(20, 20, 80, 20), nullptr, 0, std::nullopt, window);
            QTest::qWait(250);  // past the opening animation
            MenuPanel* panel = PopupMenu::current();
            ASSERT_NE(panel, nullptr);
            const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            const auto where = std::string(look == Appearance::light ? "light" : "dark") + (composited ? "" : ", no compositor");
            EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255) << where;
            EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 1)), 255) << where;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)) == 255, !composited) << where;
            EXPECT_TRUE(panel->mask().isEmpty());
            panel->dismiss(false);
            settle();
        }
    }
    WindowShape::setCompositingForTesting(std::nullopt);
    setAppearanceOverride(window, std::nullopt);
}

TEST_F(MainWindowTest, TheCardShowsTheProjectVersionAndLinksThatNothingOpensSaySo) {
    const QString version = appVersion();
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(version).hasMatch()) << version.toStdString();
    auto* card = window->sidebar()->findChild<SidebarAppCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->accessibleName().contains("version " + version)) << card->accessibleName().toStdString();

    std::vector<QUrl> asked;
    setExternalOpener([&asked](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    const std::vector<PopupItem> items = agentRowMenu(model->feed(), AgentID::codex);
    auto site = std::find_if(items.begin(), items.end(), [](const PopupItem& i) { return i.title == "Open Website"; });
    ASSERT_NE(site, items.end());
    ASSERT_TRUE(site->icon);
    EXPECT_TRUE(Symbols::has(site->icon->toStdString()));
    site->action();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE((*rig.toaster).message());
    EXPECT_TRUE((*rig.toaster).message()->startsWith("Couldn’t open ")) << (*rig.toaster).message()->toStdString();
    setExternalOpener({});
    (*rig.toaster).dismiss();
}

}  // namespace main_window_tests
