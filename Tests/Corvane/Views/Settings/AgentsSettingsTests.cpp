// The Agents section over the real root state with a temporary home holding two Claude Code folders:
// agent switches that write "disabledAgents" and detect once, the account menus' enablement by
// position, the live-limits switch, and the three editors (trimming, "~/", a file or a FIFO where a
// folder belongs, an empty draft) with the sentence each gives.
#include "Corvane/Store/AgentsSettingsState.h"
#include "Corvane/Views/Settings/AgentsSettingsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Support/AppFakes.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Settings/EditorSheet.h"
#include "Corvane/Store/LimitsSettingsState.h"
#include "Corvane/Views/Settings/LimitsSettingsView.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "RealFilesFolder.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"

namespace agents_settings_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

// Brings up the app model over a temporary home, then puts the Agents state and view on top,
// joined as the last test joins its own: each change in the state refreshes the view. Member order
// matters. Members are destroyed in reverse, so the view goes before the state it refers to, and
// both go before the rig that made the model. `model` is a plain pointer to what `rig.make()`
// returned and owns nothing.
struct AgentsRig {
    corvane::testing::ModelRig rig;
    AppModel* model;
    std::unique_ptr<AgentsSettingsState> state;
    std::unique_ptr<AgentsSettingsView> view;
    std::string home;

    // `extra` more Claude Code folders beside the two.
    explicit AgentsRig(int extra = 0) {
        // The folders exist before the model starts, so its first discovery can already find them.
        // A folder made later, as some tests do, comes in through the add-folder editor instead.
        QDir(rig.dir.path()).mkpath(".claude/projects");
        QDir(rig.dir.path()).mkpath(".claude-work/projects");
        // Numbers are padded to three digits: with `extra` at 98 the folders run from .claude-000
        // to .claude-097, beside .claude and .claude-work.
        for (int i = 0; i < extra; ++i) QDir(rig.dir.path()).mkpath(QString(".claude-%1/projects").arg(i, 3, 10, QChar('0')));
        home = rig.dir.path().toStdString();
        rig.addReader(AgentID::claude);
        // Codex gets a reader that reports it as not installed, while Gemini gets no reader at
        // all. The tests expect "Not detected" for both.
        rig.addReader(AgentID::codex, /*installed*/ false);
        model = &rig.make();
        model->start();
        // Lets the work queued by start() finish before the state is built, so a test can read a
        // filled snapshot right after the constructor.
        rig.clock.drain();
        state = std::make_unique<AgentsSettingsState>(model->appContext(), model->feed());
        view = std::make_unique<AgentsSettingsView>(*state);
        // Without this connection the view would keep the rows it was built with. Since a change
        // can rebuild them, a test looks a row up again through row() after changing something.
        QObject::connect(state.get(), &AgentsSettingsState::changed, view.get(), &AgentsSettingsView::refresh);
        view->resize(700, 1400);
        view->show();
    }
    // The overlay center is shared by the whole process and outlives the rig. Closing its sheets
    // here, before the members are destroyed, keeps an editor opened by this view from outliving
    // it or showing up in the next test, even when an ASSERT ended the test early.
    ~AgentsRig() { OverlayCenter::main().dismissAll(); }

    // The pointer leads into the state's current snapshot, so it is good only until the next
    // change; the tests ask again after each step that alters the accounts. Null means the agent
    // has no section.
    const AgentsSettingsModel::AccountsSection* section(AgentID agent) const {
        for (const auto& s : state->snapshot().accounts)
            if (s.agent == agent) return &s;
        return nullptr;
    }
    // The row of that name on screen (rows of an earlier build wait hidden for their deletion).
    QWidget* row(const QString& name) const {
        for (QWidget* w : view->findChildren<QWidget*>(name))
            if (w->isVisibleTo(view.get())) return w;
        return nullptr;
    }
    // Null means either that no sheet is open or that the open one isn't an editor. The tests use
    // it as the sign that an editor has closed.
    EditorSheet* sheet() const {
        const auto& s = OverlayCenter::main().sheet();
        return s ? qobject_cast<EditorSheet*>(s->content.data()) : nullptr;
    }
    // Types `text` into the open editor and presses its primary button.
    void commit(const QString& text) {
        // A failed ASSERT returns from this helper only, and the calling test runs on. Tests that
        // go on to use the sheet after a refused text therefore check sheet() themselves.
        ASSERT_NE(sheet(), nullptr);
        sheet()->field()->setText(text);
        // The sheet is looked up again for each step, not kept, because a successful commit closes
        // it.
        sheet()->commit();
    }
};

}  // namespace

TEST(AgentsSettings, SwitchesWriteDisabledAgentsAndDetectOnce) {
    AgentsRig g;
    EXPECT_EQ(g.view->statusOf(AgentID::claude), "Installed");
    EXPECT_EQ(g.view->statusOf(AgentID::codex), "Not detected");
    EXPECT_EQ(g.view->statusOf(AgentID::gemini), "Not detected") << "every agent has a row";
    // The spy starts after the rig has already run its first detection, so the counts below hold
    // only what the test itself sets off.
    QSignalSpy detected(&g.model->feed(), &SessionFeed::detectionReloaded);
    QWidget* row = g.row("agent:claude");
    ASSERT_NE(row, nullptr);
    row->findChild<Switch*>()->click();
    // The click stores the preference, and the detection that follows runs on the rig's clock. The
    // count is read after the drain, when a second, unwanted detection would have shown up as
    // well.
    g.rig.clock.drain();
    // The stored set names the agents that are off, so turning Claude Code off adds it to a set
    // that was empty.
    EXPECT_EQ(g.rig.prefs->disabledAgents(), Preferences::AgentSet{AgentID::claude});
    EXPECT_EQ(detected.count(), 1);
    const auto& installed = g.model->feed().installedAgents();
    EXPECT_EQ(std::count(installed.begin(), installed.end(), AgentID::claude), 0) << "no tab once off";
    ASSERT_NE(g.section(AgentID::claude), nullptr) << "its tracked accounts keep the section";

    auto* redetect = g.view->findChild<QAbstractButton*>("redetect");
    ASSERT_NE(redetect, nullptr);
    redetect->click();
    g.rig.clock.drain();
    // The spy adds up over the whole test: one signal from the switch and one from this button
    // make two.
    EXPECT_EQ(detected.count(), 2);
}

TEST(AgentsSettings, AccountMenusByPositionAndKind) {
    AgentsRig g;
    const auto* claude = g.section(AgentID::claude);
    ASSERT_NE(claude, nullptr);
    ASSERT_EQ(claude->rows.size(), 2u) << "~/.claude and ~/.claude-work";
    EXPECT_TRUE(claude->footer);
    EXPECT_TRUE(claude->rows[0].signInHint) << "no login in a bare folder";
    ASSERT_NE(g.section(AgentID::codex), nullptr) << "its default folder is tracked, installed or not";
    EXPECT_EQ(g.section(AgentID::codex)->hint, "Folders like ~/.codex-work (CODEX_HOME) are found on their own.");

    // Writes a menu as one line, with "+" for an enabled action and "-" for a disabled one.
    // Entries of other kinds are left out here but still count in the menu's own indexes: Color is
    // at 1 and Move up at 3, so one skipped entry lies between them, and Stop tracking is at 6
    // although it is the fifth action.
    auto enabled = [&](const AgentsSettingsModel::AccountRow& row) {
        QStringList out;
        for (const PopupItem& item : g.view->accountMenu(row))
            if (item.kind == PopupItem::Kind::action) out << item.title + (item.isEnabled ? "+" : "-");
        return out.join(" ");
    };
    // The first row can't go up and the last can't go down. With two rows, each shows one of these
    // limits.
    EXPECT_EQ(enabled(claude->rows[0]), "Rename…+ Color+ Move up- Move down+ Stop tracking+");
    EXPECT_EQ(enabled(claude->rows[1]), "Rename…+ Color+ Move up+ Move down- Stop tracking+");
    std::vector<PopupItem> menu = g.view->accountMenu(claude->rows[1]);
    ASSERT_EQ(menu[1].children.size(), 8u);
    EXPECT_EQ(menu[1].children[0].title, "Blue");

    // Moving the second up reorders the rows at once.
    const std::string second = claude->rows[1].id;
    // The id above is a copied string because this action changes the rows, after which `claude`
    // may lead into a replaced snapshot. The check that follows doesn't drain the clock, so the
    // reordering must not wait for a new discovery.
    menu[3].action();
    EXPECT_EQ(g.section(AgentID::claude)->rows[0].id, second);

    // Stop tracking one: the other is alone, and its menu says so.
    g.view->accountMenu(g.section(AgentID::claude)->rows[0])[6].action();
    // After the move .claude-work stands first, so row 0 is the one that was untracked and .claude
    // is the one left. The section is fetched anew before it is read.
    g.rig.clock.drain();
    claude = g.section(AgentID::claude);
    ASSERT_EQ(claude->rows.size(), 1u);
    ASSERT_EQ(claude->untracked.size(), 1u);
    EXPECT_EQ(claude->untracked[0].name, "claude-work");
    // A single row is first and last at once, so neither move is possible, and the last tracked
    // account can't be untracked either.
    EXPECT_EQ(enabled(claude->rows[0]), "Rename…+ Color+ Move up- Move down- Stop tracking-");
    // The footer was there with two tracked rows and goes with the second, even though an
    // untracked folder is still listed.
    EXPECT_FALSE(claude->footer);

    // A folder added by hand can be removed; a found one cannot.
    QDir(QString::fromStdString(g.home)).mkpath("elsewhere/claude");
    g.view->addFolder(AgentID::claude);
    // The draft goes through three steps before it is stored: the spaces and the line break are
    // trimmed, "~" becomes the home folder and the closing slash is dropped. The preference at the
    // end of the test therefore holds the home path followed by "/elsewhere/claude".
    g.commit(" ~/elsewhere/claude/ \n");
    EXPECT_EQ(g.sheet(), nullptr) << "added: the sheet closes";
    g.rig.clock.drain();
    claude = g.section(AgentID::claude);
    ASSERT_EQ(claude->rows.size(), 2u);
    int removable = 0;
    for (const auto& r : claude->rows) {
        const auto menuOf = g.view->accountMenu(r);
        const bool hasRemove = menuOf.back().title == "Remove folder";
        EXPECT_EQ(hasRemove, r.removable);
        // Adds the flag as 0 or 1. The two rows are .claude, found on its own, and the folder
        // added by hand, so the sum must be 1.
        removable += r.removable;
    }
    EXPECT_EQ(removable, 1);
    EXPECT_EQ(g.rig.prefs->accountFolders().at("claude"), std::vector<std::string>{g.home + "/elsewhere/claude"});
}

TEST(AgentsSettings, AHundredAccountFolders) {
    AgentsRig g(98);
    const auto* claude = g.section(AgentID::claude);
    ASSERT_NE(claude, nullptr);
    // The 98 extra folders and the two standard ones make 100. Tracked and untracked are added
    // together because the test doesn't fix how many of them start out tracked.
    ASSERT_EQ(claude->rows.size() + claude->untracked.size(), 100u);
    // The last check needs at least two rows: with one, Move up would be disabled and the expected
    // line would differ.
    ASSERT_GE(claude->rows.size(), 2u);
    int shown = 0;
    // Each comparison adds 1 when a visible row carries that account's id in its object name, so a
    // row that is missing or hidden makes the sum fall short.
    for (const auto& row : claude->rows) shown += g.row(QString::fromStdString("account:" + row.id)) != nullptr;
    EXPECT_EQ(shown, int(claude->rows.size())) << "a row for every tracked folder";
    auto enabled = [&](const AgentsSettingsModel::AccountRow& row) {
        QStringList out;
        for (const PopupItem& item : g.view->accountMenu(row))
            if (item.kind == PopupItem::Kind::action) out << item.title + (item.isEnabled ? "+" : "-");
        return out.join(" ");
    };
    EXPECT_EQ(enabled(claude->rows.back()), "Rename…+ Color+ Move up+ Move down- Stop tracking+");
}

// Adding a folder and then untracking another before the discoveries end: the older discovery, which
// read the settings before the untracking, ends last and must not track that folder again.
TEST(AgentsSettings, AStaleDiscoveryThatEndsLastDoesNotWin) {
    AgentsRig g;
    QDir(QString::fromStdString(g.home)).mkpath("extra/projects");
    const std::string work = ludrel::AgentAccount{AgentID::claude, g.home + "/.claude-work"}.id();
    const std::string extra = ludrel::AgentAccount{AgentID::claude, g.home + "/extra"}.id();
    auto tracked = [&] {
        std::vector<std::string> ids;
        for (const auto& r : g.section(AgentID::claude)->rows) ids.push_back(r.id);
        return ids;
    };
    const auto before = tracked();
    // Without this check the test could pass for the wrong reason: a folder that was never tracked
    // would also be absent at the end.
    ASSERT_EQ(std::count(before.begin(), before.end(), work), 1);

    // From here background work is kept back, and drain() runs only the rest. Both changes can
    // then start their discoveries while neither ends.
    g.rig.clock.holdBackground = true;
    g.view->addFolder(AgentID::claude);
    g.commit("~/extra");
    g.rig.clock.drain();
    g.state->stopTracking(work);
    g.rig.clock.drain();
    // One discovery comes from adding the folder and one from the untracking. With fewer than two
    // held there would be no order to reverse, and the test would prove nothing.
    ASSERT_GE(g.rig.clock.heldBackground(), 2u);
    // The discovery begun after the untracking ends first, and the one begun before it ends last.
    g.rig.clock.releaseBackgroundNewestFirst();
    g.rig.clock.drain();

    const auto ids = tracked();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), work), 0) << "untracked stays untracked";
    // The added folder must survive as well, and exactly once: dropping the older result must not
    // lose it, and two discoveries must not list it twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), extra), 1);
}

TEST(AgentsSettings, LiveLimitsSwitchPerAccount) {
    AgentsRig g;
    const auto* claude = g.section(AgentID::claude);
    ASSERT_NE(claude, nullptr);
    const std::string id = claude->rows[0].id;
    QWidget* row = g.row(QString::fromStdString("account:" + id));
    ASSERT_NE(row, nullptr);
    auto* live = row->findChild<Switch*>("liveLimits");
    ASSERT_NE(live, nullptr);
    live->click();
    // Stored are the accounts that are switched off, so turning one off adds its id; an account on
    // its default leaves nothing in the settings.
    EXPECT_EQ(g.rig.prefs->remoteLimitsOffAccounts(), Preferences::TextSet{id});
    // Turning live limits off as a whole disables the account's switch but doesn't rewrite its
    // stored choice. The row is looked up again because the view may have rebuilt it.
    g.rig.prefs->setRemoteLimits(false);
    row = g.row(QString::fromStdString("account:" + id));
    ASSERT_NE(row, nullptr);
    live = row->findChild<Switch*>("liveLimits");
    EXPECT_FALSE(live->isEnabled());
    EXPECT_FALSE(live->isChecked()) << "the stored choice still shows";
}

TEST(AgentsSettings, EditorsTrimAndCheckWhatTheyStore) {
    AgentsRig g;
    // The data folder: trimmed of spaces and line breaks, "~" kept; empty removes it.
    g.view->editPath(AgentID::gemini);
    ASSERT_NE(g.sheet(), nullptr);
    EXPECT_EQ(g.sheet()->field()->text(), "");
    g.commit("  ~/gemini-data\n");
    // This editor stores "~" as typed, unlike the add-folder editor, which stores the full path.
    EXPECT_EQ(g.rig.prefs->pathOverrides().at(AgentID::gemini), "~/gemini-data");
    EXPECT_TRUE(g.view->customPathShown(AgentID::gemini));
    g.view->editPath(AgentID::gemini);
    EXPECT_EQ(g.sheet()->field()->text(), "~/gemini-data") << "opens on the stored text";
    g.commit(" \t ");
    // A draft of spaces and a tab trims to nothing, and that removes the entry instead of storing
    // an empty path.
    EXPECT_FALSE(g.rig.prefs->pathOverrides().contains(AgentID::gemini));
    EXPECT_FALSE(g.view->customPathShown(AgentID::gemini));

    // An added folder must be a folder: a file or a FIFO gives the sentence and the sheet stays.
    const QString h = QString::fromStdString(g.home);
    QFile file(h + "/a-file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A FIFO exists at its path but is not a folder, so a check for mere existence would let it
    // through. Opening one to read can also block until something writes to it.
    ASSERT_EQ(mkfifo((h + "/a-fifo").toLocal8Bit().constData(), 0600), 0);
    g.view->addFolder(AgentID::claude);
    // The sheet stays open through the whole loop, so each path replaces the last draft and the
    // last sentence. The sentence quotes the path as typed, with "~" not expanded.
    for (const char* path : {"~/a-file", "~/a-fifo", "~/missing"}) {
        g.commit(path);
        ASSERT_NE(g.sheet(), nullptr) << path;
        EXPECT_EQ(g.sheet()->message(), QString("There's no folder at %1.").arg(path));
    }
    // Blank means something else here than in the other two editors: there it removes the stored
    // value, here there is nothing to remove.
    g.commit("   ");
    ASSERT_NE(g.sheet(), nullptr) << "a blank draft does nothing";
    EXPECT_EQ(g.sheet()->message(), "There's no folder at ~/missing.") << "the last sentence stays";
    EXPECT_FALSE(g.rig.prefs->accountFolders().contains("claude"));
    // The refused folder's sheet is still open. It has to go first, so that sheet() below can only
    // mean the name editor.
    OverlayCenter::main().dismissAll();

    // The name: trimmed; blank removes it, and the default name comes back.
    const std::string id = g.section(AgentID::claude)->rows[0].id;
    const QString fallback = g.state->defaultName(id);
    g.view->renameAccount(id);
    // The field holds the stored name only. An account on its default name opens with an empty
    // field, not with the default filled in.
    EXPECT_EQ(g.sheet()->field()->text(), "");
    g.commit("  Work \n");
    EXPECT_EQ(g.section(AgentID::claude)->rows[0].name, "Work");
    g.view->renameAccount(id);
    EXPECT_EQ(g.sheet()->field()->text(), "Work");
    g.commit("  ");
    // The default was read before the first rename, so this compares with the name as it was and
    // not with one derived from "Work".
    EXPECT_EQ(g.section(AgentID::claude)->rows[0].name, fallback);
}

TEST(SettingsScreenshots, AgentsTab) {
    AgentsRig g;
    // Gives Gemini a data folder of its own, so the picture also covers a row with a custom path.
    g.rig.prefs->setPathOverrides({{AgentID::gemini, "~/gemini-data"}});
    g.view->resize(700, 1500);
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        // Handling one event can post others, such as a layout after a style change, so the queue
        // is run a few times before the picture is taken.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(g.view.get()), "settings",
                                             QString("agents-") + (a == Appearance::dark ? "dark" : "light"),
                                             a == Appearance::light ? corvane::testing::ShotDetail::full
                                                                    : corvane::testing::ShotDetail::thumbnail));
    }
}

// The three editors as they open: the data folder with its text, the account's name, and an added
// folder refused with its sentence.
TEST(SettingsScreenshots, EditorSheets) {
    AgentsRig g;
    const std::string id = g.section(AgentID::claude)->rows[0].id;
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        const QString tag = a == Appearance::dark ? "dark" : "light";
        const auto detail = a == Appearance::light ? corvane::testing::ShotDetail::full : corvane::testing::ShotDetail::thumbnail;
        // Each entry pairs the start of a baseline's name with the steps that open its sheet. The
        // steps run later, in the loop, so each sheet is opened under the appearance just applied;
        // "editor-path-" and "light" give "editor-path-light".
        const std::pair<const char*, std::function<void()>> sheets[] = {
            {"editor-path-", [&] {
                 g.view->editPath(AgentID::gemini);
                 g.sheet()->field()->setText("~/gemini-data");
             }},
            {"editor-name-", [&] { g.view->renameAccount(id); }},
            {"editor-folder-", [&] {
                 g.view->addFolder(AgentID::claude);
                 g.commit("~/missing");
             }},
        };
        for (const auto& [name, open] : sheets) {
            open();
            ASSERT_NE(g.sheet(), nullptr) << name;
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(g.sheet()), "settings", name + tag, detail));
            // Each sheet is closed before the next opens, so the following picture can't show the
            // one before it.
            OverlayCenter::main().dismissAll();
        }
    }
}

// The Agents and Usage & Limits tabs over the homes the real Claude Code and Codex wrote: both found
// by their own readers, Claude Code's folder without a login.
TEST(SettingsScreenshots, AgentsAndLimitsOverTheRealHomes) {
    TOVARIN_NEEDS_REALFILES();
    namespace fs = std::filesystem;
    corvane::testing::ModelRig rig;
    // Both homes are copied into the same folder, which makes one home with two agents in it.
    // Whatever the model writes lands in the copy.
    for (const char* agent : {"claude", "codex"})
        corvane::testing::copyHome(fs::path(TOVARIN_REALFILES) / agent / "long" / "home", rig.dir.path().toStdString());
    // The clock is set to one day, 86400 seconds, after the fixed time that goes with these files.
    // Ages shown on screen then come out the same on each run.
    rig.clock.wall = corvane::testing::kRealFilesTime + 86400;
    // These are the providers from the registry, in place of the readers the other tests set up by
    // hand, so detection works on the copied files themselves.
    rig.realReaders = {ludrel::ProviderRegistry::provider(AgentID::claude), ludrel::ProviderRegistry::provider(AgentID::codex)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();

    AgentsSettingsState agents(model.appContext(), model.feed());
    AgentsSettingsView agentsView(agents);
    QObject::connect(&agents, &AgentsSettingsState::changed, &agentsView, &AgentsSettingsView::refresh);
    agentsView.resize(700, 1500);
    agentsView.show();
    // Asks only that each agent was found, not for one exact status text.
    for (AgentID a : {AgentID::claude, AgentID::codex}) EXPECT_NE(agentsView.statusOf(a), "Not detected") << ludrel::rawValue(a);
    const AgentsSettingsModel::AccountsSection* claude = nullptr;
    for (const auto& s : agents.snapshot().accounts)
        if (s.agent == AgentID::claude) claude = &s;
    ASSERT_NE(claude, nullptr);
    ASSERT_FALSE(claude->rows.empty());
    EXPECT_TRUE(claude->rows[0].signInHint) << "the real runs left no login behind";

    LimitsSettingsState limits(model.appContext());
    LimitsSettingsView limitsView(limits);
    QObject::connect(&limits, &LimitsSettingsState::changed, &limitsView, &LimitsSettingsView::refresh);
    limitsView.resize(700, 700);
    limitsView.show();
    // Both views stay open, so one change of appearance serves two pictures, and both are compared
    // as thumbnails in light and in dark.
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QString tag = a == Appearance::dark ? "dark" : "light";
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&agentsView), "settings",
                                                      "real-agents-" + tag, corvane::testing::ShotDetail::thumbnail));
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(&limitsView), "settings",
                                                      "real-limits-" + tag, corvane::testing::ShotDetail::thumbnail));
    }
}

}  // namespace agents_settings_tests
