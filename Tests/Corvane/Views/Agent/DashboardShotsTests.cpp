// Screenshots of the dashboard for review, light and dark, into TOVARIN_ARTIFACTS/dashboard: the grid
// of full and lite cards (idle, running, waiting, removed, user-named, selected), the list, the hero
// with limit bars and with the call-out, the rename form, the card's, resume and row menus open, the
// published pages (empty, grouped, the add-link form), and the dashboards of the agents' real homes through
// the window's own store and filters, with their scripted sessions shown by "Include SDK & subagents".
// Each shot is checked to hold more than one colour, so a screen that paints nothing fails, and is
// compared with its baseline (Support/ShotBaseline.h): the light shots of the made-up states and the
// open menus at full detail, the dark twins and the real homes as thumbnails (coarse for the real
// homes' dark twins).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <set>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/DashboardFilterBar.h"
#include "Corvane/Store/PublishedPagesState.h"
#include "Corvane/Views/Agent/AddLinkCard.h"
#include "Corvane/Views/Agent/PublishedPagesPage.h"
#include "Corvane/Store/RenameNotice.h"
#include "Corvane/Views/Components/RenamePopover.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "FakeDashboardModel.h"
#include "Support/AppFakes.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"
#include "RealFilesFolder.h"

namespace dashboard_shots_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

// A real home's dark dashboard repeats its light one's layout, whose thumbnail is kept.
ShotDetail detailFor(const QString& name) {
    // The name alone decides, so every shot's name has to end in "-light" or "-dark".
    // "grid-full-light" is kept in full, "grid-full-dark" and "real-codex-light" as thumbnails,
    // and "real-codex-dark" as coarse.
    const bool light = name.endsWith("-light");
    if (name.startsWith("real-")) return light ? ShotDetail::thumbnail : ShotDetail::coarse;
    return light ? ShotDetail::full : ShotDetail::thumbnail;
}

// Checks and compares one shot. A fatal failure in here leaves only this function; the calling
// test goes on to its next shot.
void shot(QWidget* w, const QString& name) {
    // Several passes, so that layout and repaint events posted by earlier ones are handled before
    // the picture is taken.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const QImage image = stillShot(w);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Every third pixel in both directions is compared with the one at (5, 5), and the search ends
    // at the first that differs. A screen filled with a single colour never differs.
    bool painted = false;
    for (int y = 0; y < image.height() && !painted; y += 3)
        for (int x = 0; x < image.width() && !painted; x += 3) painted = image.pixel(x, y) != image.pixel(5, 5);
    EXPECT_TRUE(painted) << name.toStdString();
    EXPECT_TRUE(matchesBaseline(image, "dashboard", name, detailFor(name)));
}

// The view with the menu that `items` opens at `at` (view coordinates) drawn over it. The view itself
// is in other shots: the baseline holds the menu and a margin around it.
void menuShot(QWidget& view, const std::vector<PopupItem>& items, QPoint at, const QString& name) {
    // A menu left from an earlier shot is closed first, so that current() below can only be the
    // one opened here.
    if (MenuPanel* open = PopupMenu::current()) open->dismiss(false);
    ASSERT_TRUE(ContextMenus::openAt(&view, items, &Themes::of(AgentID::claude), view.mapToGlobal(at))) << name.toStdString();
    MenuPanel* panel = PopupMenu::current();
    ASSERT_NE(panel, nullptr) << name.toStdString();
    const QImage menu = stillShot(panel);  // past its fade-in
    QImage image = stillShot(&view);
    // The corner is read back from the panel instead of being taken as `at`, so the picture stays
    // true wherever the menu was placed.
    const QPoint corner = view.mapFromGlobal(panel->mapToGlobal(QPoint(0, 0)));
    QPainter p(&image);
    p.drawImage(corner, menu);
    // The painter has to let go of the image before it is read for the comparison.
    p.end();
    panel->dismiss(false);
    // The margin is 16 pixels on each side, cut off at the image's edge. A menu of 200 by 300 at
    // (10, 100) gives an area from (0, 84) that is 226 wide and 332 high.
    const QRect area = QRect(corner, panel->size()).adjusted(-16, -16, 16, 16) & image.rect();
    EXPECT_TRUE(matchesBaseline(image, "dashboard", name, ShotDetail::full, area));
}

// The published-pages screen over a record, without the root state.
class ShotPages final : public PublishedPagesModel {
public:
    PublishedPages pages;
    Snapshot snap;
    // The snapshot is not kept in step with the record by itself: after `pages` changes, this must
    // run before the screen is refreshed.
    void rebuild() {
        snap.agentName = "Claude Code";
        // Counts every page in the record, while the blocks below hold only what the query lets
        // through.
        snap.pageCount = int64_t(pages.store().pages.size());
        // Account ids that begin with "0b1c" get a colour and others none, so both ways of drawing
        // an account can appear in a shot.
        snap.blocks = PublishedPagesState::blocks(pages.groups(snap.query), pages.store(), [](const std::string& uuid) {
            return uuid.starts_with("0b1c") ? std::optional<QColor>(QColor("#D97757")) : std::nullopt;
        });
    }
    const Snapshot& snapshot() const override { return snap; }
    // Rebuilds at once, so the next snapshot already matches the query.
    void setQuery(const QString& q) override {
        snap.query = q;
        rebuild();
    }
    // A single session counts as found, so pages that name another one are drawn as having none to
    // show.
    bool sessionFound(const std::string& id) const override { return id == "claude:s1"; }
    // The commands do nothing, since the shots only paint the screen.
    void back() override {}
    void open(const PublishedPages::Entry&) override {}
    void openSite() override {}
    void copyLink(const PublishedPages::Entry&, bool) override {}
    void showSession(const PublishedPages::Entry&) override {}
    void remove(const PublishedPages::Entry&) override {}
    std::vector<std::pair<std::string, std::string>> knownAccounts() const override { return pages.knownAccounts(); }
    std::string preselectedAccount() const override { return {}; }
    QString clipboardLink() const override { return "https://claude.ai/public/artifacts/from-the-clipboard"; }
    // Answers before it returns, so nothing is left pending when a shot ends.
    void addLink(const AddForm&, AddDone done) override { done(std::nullopt); }
};

// Fills the model with eight sessions that between them cover the states a card can be drawn in.
// The position in the list matters, since live state, favourite and selection are given by index
// below.
void fill(FakeDashboardModel& model) {
    // A fixed present. Every time below is an offset from it, so ages and countdowns read the same
    // on each run and the baselines hold.
    const double now = 2'000'000'000;
    model.snap.agent = AgentID::claude;
    model.snap.name = "Claude Code";
    model.snap.vendor = "Anthropic";
    model.snap.tagline = "Agentic coding in the terminal";
    model.snap.data.now = now;
    std::vector<ludrel::SessionSummary> list;
    AgentStore::MetaMap meta;
    for (int i = 0; i < 8; ++i) {
        // Each session is 4000 seconds older than the one before, so the list is newest first.
        auto s = makeSession(AgentID::claude, "shot-" + std::to_string(i), now - 4000.0 * (i + 1), 3 + i);
        // The remainder spreads the eight sessions over three projects, which is the number given
        // to the statistics below.
        s.cwd = ludrel::PathDisplay::home() + "/src/project-" + std::to_string(i % 3);
        s.gitBranch = i % 2 ? std::optional<std::string>("main") : std::nullopt;
        s.models = {{"claude-sonnet-4-5", 10 + i}, {"claude-haiku-4-5", i}};
        s.tokens.input = 120000 * (i + 1);
        s.tokens.output = 9000 * (i + 1);
        s.activeMs = 600000 * (i + 1);
        s.artifactCount = i % 3;
        // Removed one day before the fixed present.
        if (i == 3) s.removedAt = now - 86400;
        if (i == 4) {
            s.customTitle = "Named by the user";
            // Must follow the assignment, so that the title is worked out with the user's name
            // already in place.
            s.resolveTitle();
        }
        // The 300 letters have no space to break at, which tests the wrapping harder than ordinary
        // words would.
        if (i == 5) s.title = std::string(300, 'w') + " a very long title that wraps over two lines and is cut";
        list.push_back(s);
        meta[s.id()] = SessionMeta{std::nullopt, 0.4 * (i + 1), i % 2 == 0, false};
    }
    model.snap.data.meta = std::make_shared<const AgentStore::MetaMap>(std::move(meta));
    // Only the first three sessions have a live state; the others have no entry and are drawn as
    // idle.
    model.snap.data.live[list[0].id()] = LiveState::running;
    model.snap.data.live[list[1].id()] = LiveState::waiting;
    model.snap.data.live[list[2].id()] = LiveState::open;
    model.snap.data.favorites = {list[1].id()};
    // The totals are written by hand, not summed from the list: the loop's active times add up to
    // 21'600'000 ms, while the hero is given 36'000'000, which is ten hours. Changing the loop
    // does not move them.
    model.snap.data.total = 8;
    model.snap.data.stats.projects = 3;
    model.snap.data.stats.activeAllMs = 36'000'000;
    model.snap.data.stats.tokensAll.input = 4'000'000;
    model.snap.data.stats.cost = 42.5;
    model.snap.data.working = 2;
    model.snap.publishesPages = true;
    model.snap.pageCount = 3;
    model.snap.limits.bars = {{"Session", 62, now + 2 * 3600, 55}, {"Weekly", 91, now + 3 * 86400, 40}};
    model.setSessions(list);
    model.state.setSelected({list[6].id()});
}

}  // namespace

TEST(DashboardShots, GridListHeroFormsInLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString tag = appearance == Appearance::dark ? "dark" : "light";
        Preferences prefs(QString(), true);
        // Built anew for each appearance, so the layout and limits left by the light pass do not
        // carry over into the dark one.
        FakeDashboardModel model(prefs);
        fill(model);
        AgentDashboardView view(model);
        setThemeOverride(&view, &Themes::of(AgentID::claude));
        setAppearanceOverride(&view, appearance);
        view.resize(1200, 1400);
        view.show();
        view.refresh();
        shot(&view, "grid-full-" + tag);
        // The view does not follow the plain fields of the snapshot, so each step changes the
        // model, refreshes and only then takes the shot.
        model.snap.lite = true;
        model.state.setSelecting(true);
        view.refresh();
        shot(&view, "grid-lite-selecting-" + tag);
        // Both are put back before the next shot, which would otherwise show a selecting list of
        // lite cards.
        model.snap.lite = false;
        model.state.setSelecting(false);
        model.state.setLayout(DashboardLayout::list);
        view.refresh();
        shot(&view, "list-" + tag);
        // Emptied first, so the bars are gone and only the call-out is left. The layout is still
        // the list from the step before.
        model.snap.limits = {};
        model.snap.limits.askConsent = true;
        view.refresh();
        shot(&view, "hero-callout-" + tag);

        RenamePopover form(model.sharedShown(4)->customTitle, renameThrough(model, model.sharedShown(4)), {});
        // The form is shown and shot as a widget of its own, so it gets the theme and appearance
        // as well.
        setThemeOverride(&form, &Themes::of(AgentID::claude));
        setAppearanceOverride(&form, appearance);
        form.show();
        shot(&form, "rename-" + tag);
    }
}

TEST(DashboardShots, OpenMenusInLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString tag = appearance == Appearance::dark ? "dark" : "light";
        Preferences prefs(QString(), true);
        FakeDashboardModel model(prefs);
        fill(model);
        model.editorNames = {"Visual Studio Code", "Zed"};
        AgentDashboardView view(model);
        setThemeOverride(&view, &Themes::of(AgentID::claude));
        setAppearanceOverride(&view, appearance);
        view.resize(1200, 1000);
        view.show();
        view.refresh();
        // The cards must have been created and placed before one is asked for by index.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        SessionCard* card = view.cardFor(1);
        ASSERT_NE(card, nullptr);
        // A point inside the card, turned into the view's coordinates, which is what menuShot
        // expects.
        const QPoint corner = card->mapTo(&view, QPoint(40, 60));
        menuShot(view, card->contextItems(), corner, "menu-card-" + tag);
        SessionCardValue value;
        // The same index as the card above, so the card's menu and the resume menu belong to one
        // session.
        value.session = model.sharedShown(1);
        value.now = model.snap.data.now;
        menuShot(view, SessionCardActions(model, value, {}).resumeMenu(), corner, "menu-resume-" + tag);
        // The card's menus are done by now, and the card is not used after this: the refresh
        // replaces the grid with the list.
        model.state.setLayout(DashboardLayout::list);
        view.refresh();
        menuShot(view, SessionCardActions(model, value, {}).rowItems(), QPoint(300, 420), "menu-row-" + tag);
    }
}

TEST(DashboardShots, PublishedPagesInLightAndDark) {
    QFile f(QStringLiteral(TOVARIN_FIXTURES) + "/published-pages/published-pages.json");
    // Read and decoded once for both appearances; without the fixture there is nothing to group,
    // so the test stops.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const PublishedPages::Store store = PublishedPages::decode(f.readAll().toStdString());
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QString tag = appearance == Appearance::dark ? "dark" : "light";
        ShotPages model;
        // The record is still empty here, but rebuild() is needed all the same to give the
        // snapshot its agent name.
        model.rebuild();
        PublishedPagesPage page(model);
        setThemeOverride(&page, &Themes::of(AgentID::claude));
        setAppearanceOverride(&page, appearance);
        page.resize(1000, 900);
        page.show();
        shot(&page, "pages-empty-" + tag);
        // The order matters: the record, then the snapshot made from it, then the page that draws
        // the snapshot. Leaving out either of the later steps would shoot the empty page again.
        model.pages.setStore(store);
        model.rebuild();
        page.refresh();
        shot(&page, "pages-grouped-" + tag);

        AddLinkCard form(model, &page, {});
        setThemeOverride(&form, &Themes::of(AgentID::claude));
        setAppearanceOverride(&form, appearance);
        // The account is looked up by its data, not by its label or position. If it were missing,
        // findData would give -1 and the picker would show no choice.
        form.accountPicker()->setCurrentIndex(form.accountPicker()->findData("other"));
        form.show();
        shot(&form, "add-link-" + tag);
    }
}

// Each agent's dashboard over the sessions its own reader finds in the agent's real home.
TEST(DashboardShots, RealHomesInLightAndDark) {
    TOVARIN_NEEDS_REALFILES();
    namespace fs = std::filesystem;
    const fs::path root(TOVARIN_REALFILES);
    ASSERT_TRUE(fs::exists(root)) << root;
    int shots = 0, scriptedShots = 0;
    std::set<std::string> shown;
    for (const auto& agentDir : fs::directory_iterator(root)) {
        if (!agentDir.is_directory()) continue;
        std::string raw = agentDir.path().filename().string();
        // This folder's name differs from the agent's raw value. The mapped name is used from here
        // on, in the shots' names too.
        if (raw == "auggie") raw = "augment";
        const auto agent = ludrel::agentIDFromRaw(raw);
        const ludrel::AgentProvider* reader = agent ? ludrel::ProviderRegistry::provider(*agent) : nullptr;
        // A folder that names no known agent, or one without a reader, is passed over.
        if (!reader) continue;
        std::vector<ludrel::SessionSummary> sessions;
        // The sessions of all of an agent's runs go into one list, so one dashboard shows them
        // together.
        for (const auto& run : fs::directory_iterator(agentDir.path())) {
            if (!fs::exists(run.path() / "home")) continue;
            // The reader works on a copy, which is deleted at the end of each round, so the kept
            // files stay as they are.
            QTemporaryDir home;
            copyHome(run.path() / "home", home.path().toStdString());
            ludrel::ProviderContext ctx;
            ctx.home = home.path().toStdString();
            // One day after the recorded runs instead of the real time, so ages in the shots do
            // not grow.
            ctx.now = kRealFilesTime + 86400;
            for (auto& s : reader->scan(ctx, {}).summaries()) sessions.push_back(std::move(s));
        }
        // A home its reader finds nothing in gets no shot (the readers' own tests speak for them).
        if (sessions.empty()) continue;
        shown.insert(raw);
        const auto scripted = std::count_if(sessions.begin(), sessions.end(), [](const auto& s) { return s.isProgrammatic; });
        // These two must hold scripted sessions, or the second half of the loop would be skipped
        // for them without notice.
        if (raw == "claude" || raw == "codex") EXPECT_GT(scripted, 0) << raw << ": no scripted (-p, exec) session";
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QString tag = appearance == Appearance::dark ? "dark" : "light";
            // The window's own path: the agent's store, the dashboard's state and its filters.
            ModelRig rig;
            rig.clock.wall = kRealFilesTime + 86400;  // a day after the runs
            rig.addReader(*agent);
            rig.make();
            AgentStore& store = rig.model->feed().store(*agent);
            store.apply(AgentStore::prepare(sessions, {}, store.options(rig.clock.wall)), rig.clock.wall);
            DashboardScreenState state(rig.dashboardParts(), rig.model->dashboards().of(*agent), *agent);
            AgentDashboardView view(state);
            // Carries the click on the filter below through to the view. Without it the state
            // would change and the second shot would still show the first list.
            QObject::connect(&state, &DashboardScreenState::changed, &view, &AgentDashboardView::refresh);
            setThemeOverride(&view, &Themes::of(*agent));
            setAppearanceOverride(&view, appearance);
            view.resize(1100, 800);
            view.show();
            view.refresh();
            // Scripted sessions are hidden at first. With five sessions of which two are scripted,
            // three are visible here and all five after the click.
            EXPECT_EQ(state.snapshot().data.visible.size(), sessions.size() - size_t(scripted)) << raw;
            shot(&view, QString::fromStdString("real-" + raw + "-") + tag);
            ++shots;
            if (scripted == 0) continue;
            // The control is found by its label, so rewording the label in the filter bar means
            // changing it here.
            auto* box = qobject_cast<QAbstractButton*>(view.filterBar()->control("Include SDK & subagents"));
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            EXPECT_EQ(state.snapshot().data.visible.size(), sessions.size()) << raw;
            shot(&view, QString::fromStdString("real-" + raw + "-scripted-") + tag);
            ++shots;
            // The comparison adds 1 in the light pass and 0 in the dark, so this counts agents
            // with scripted sessions, not shots.
            scriptedShots += appearance == Appearance::light;
        }
    }
    // Two shots for each agent and two more for each with scripted sessions: three agents, two of
    // them with scripted ones, make 6 + 4 = 10.
    EXPECT_EQ(shots, 2 * int(shown.size()) + 2 * scriptedShots);
    // With no homes at all the sum above would hold as 0 = 0, so these two agents are required by
    // name.
    EXPECT_TRUE(shown.count("claude") && shown.count("codex")) << shown.size();
}

}  // namespace dashboard_shots_tests
