// The session screen's state over a root state of fakes (its document reading through a counting
// reader), and the plain texts and lists of its chrome.
#include <gtest/gtest.h>

#include "Corvane/Store/SessionActions.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/SessionScreenState.h"
#include "Corvane/Store/SessionScreenText.h"
#include "Support/AppFakes.h"

namespace session_screen_state_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionSummary;
using Action = SessionScreenText::MoreItem::Action;

namespace {

// The services and the window callback built here capture `this`, so the rig has to stay in place
// and outlive the screens it hands out. Tests keep to that by declaring the rig before the screen.
// The counters belong to the rig, so the reads of several screens add up in them.
struct ScreenRig {
    ModelRig rig;
    FakeProvider* reader = nullptr;
    AppModel* model = nullptr;
    int reads = 0;
    int artifactReads = 0;
    std::vector<std::string> windows;

    ScreenRig() {
        reader = &rig.addReader(AgentID::claude);
        model = &rig.make();
    }
    // Builds a screen whose document reads from stubs. Each parse and each artifact read only
    // counts itself and returns an empty result, so a test sees how often the screen asked, not
    // what it got. Passing no dashboard makes a screen without a back bar.
    std::unique_ptr<SessionScreenState> screen(const std::string& id, DashboardState* dashboard = nullptr) {
        SessionDocument::Services reading;
        reading.parse = [this](const SessionSummary&, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            ++reads;
            return ludrel::TranscriptRead{ludrel::Transcript{}, std::nullopt};
        };
        reading.readArtifacts = [this](const SessionSummary&, const ludrel::ProviderContext&) {
            ++artifactReads;
            return ludrel::ArtifactReport::empty();
        };
        reading.digest.build = [](const SessionSummary&, const ludrel::Transcript*, const ludrel::ArtifactReport*, const std::any&) {
            return std::any();
        };
        // Any two digests count as equal here, so a rebuilt digest is never reported as a change
        // to the screen.
        reading.digest.same = [](const std::any&, const std::any&) { return true; };
        reading.digest.readGit = [](const SessionSummary&, const ludrel::Transcript&) { return std::any(); };
        const SessionScreenState::Parts parts{model->feed(), model->operations(), model->appContext()};
        return std::make_unique<SessionScreenState>(parts, id, dashboard, [this](const std::string& w) { windows.push_back(w); },
                                                    std::move(reading));
    }
    // The list replaces everything published before for the agent, so an empty one makes the
    // session disappear. Draining the clock before returning lets a test look at the snapshot
    // straight after the call.
    void publish(std::vector<SessionSummary> sessions) {
        model->feed().publish(AgentID::claude, ludrel::SessionList(sessions));
        rig.clock.drain();
    }
};

// The start time is fixed, so the size is the field tests vary when a summary has to count as
// changed; the same name and size again is a summary without news.
SessionSummary session(const std::string& native, int64_t size = 100) {
    SessionSummary s = makeSession(AgentID::claude, native, 1'750'000'000.0);
    s.sizeBytes = size;
    return s;
}

}  // namespace

// Reads happen only as the clock advances, so every count is checked after a step of 5. The screen
// exists before its session does, which shows that the arrival of the summary starts the load and
// not the construction of the screen.
TEST(SessionScreenState, UnknownSessionLoadsNothingUntilItAppearsThenLoadsOnce) {
    ScreenRig r;
    auto screen = r.screen("claude:later");
    EXPECT_FALSE(screen->snapshot().session);
    r.rig.clock.advance(5);
    EXPECT_EQ(r.reads, 0);

    r.publish({session("later")});
    ASSERT_TRUE(screen->snapshot().session);
    r.rig.clock.advance(5);
    EXPECT_EQ(r.reads, 1);
    // A summary whose shown fields did not change asks for nothing.
    r.publish({session("later")});
    r.rig.clock.advance(5);
    EXPECT_EQ(r.reads, 1);

    // Gone and back: the same document, read again only for what changed.
    r.publish({});
    EXPECT_FALSE(screen->snapshot().session);
    EXPECT_FALSE(screen->document().active());
    // The size differs from the first summary's 100. That difference is what brings the count to
    // 2.
    r.publish({session("later", 200)});
    EXPECT_TRUE(screen->document().active());
    r.rig.clock.advance(5);
    EXPECT_EQ(r.reads, 2);
}

TEST(SessionScreenState, RequestedArtifactsTabReadsArtifactsOnceAndOnlyForThatScreen) {
    ScreenRig r;
    r.publish({session("a")});
    // The request has to be made before the screen is built, because the screen picks its first
    // tab when it is created. It is used up by that screen: the second one, for the same session,
    // opens on Conversation.
    SessionDetailState::requestInitialTab("claude:a", DetailTab::artifacts);
    auto first = r.screen("claude:a");
    r.rig.clock.advance(1);
    EXPECT_EQ(first->snapshot().tab, DetailTab::artifacts);
    EXPECT_EQ(r.artifactReads, 1);
    // Choosing the tab again after a report (an empty one) reads nothing.
    first->selectTab(DetailTab::prompts);
    first->selectTab(DetailTab::artifacts);
    r.rig.clock.advance(1);
    EXPECT_EQ(r.artifactReads, 1);

    // A later screen without a request opens on Conversation and asks for no artifacts; its document
    // reads them by itself once its transcript is in, so the tab then finds them there.
    auto second = r.screen("claude:a");
    EXPECT_EQ(second->snapshot().tab, DetailTab::conversation);
    EXPECT_EQ(r.artifactReads, 1);
    r.rig.clock.advance(1);
    ASSERT_TRUE(second->document().artifacts());
    // The second document has added its own artifact read by now, so the count is taken afresh,
    // and the check below is only that choosing the tab adds none.
    const int read = r.artifactReads;
    second->selectTab(DetailTab::artifacts);
    r.rig.clock.advance(1);
    EXPECT_EQ(r.artifactReads, read);
}

TEST(SessionScreenState, HiddenScreenKeepsOneLoadForWhenItIsShownAgain) {
    ScreenRig r;
    r.publish({session("h")});
    auto screen = r.screen("claude:h");
    r.rig.clock.advance(5);
    ASSERT_EQ(r.reads, 1);
    screen->setActive(false);
    // Each size is new, so each publish is a real change that a visible screen would read. The
    // count must stay at 1 through all three, and showing the screen again must add one read, not
    // three.
    for (int size : {200, 300, 400}) {
        r.publish({session("h", size)});
        r.rig.clock.advance(5);
    }
    EXPECT_EQ(r.reads, 1);
    screen->setActive(true);
    r.rig.clock.advance(5);
    EXPECT_EQ(r.reads, 2);
}

TEST(SessionScreenState, BackBarFollowsTheDashboardPathAndPopsOneElement) {
    ScreenRig r;
    r.publish({session("b")});
    DashboardState& dashboard = r.model->dashboards().of(AgentID::claude);
    // The last element of the path is this session, and the label comes from the one beneath it,
    // or from the agent's name when nothing is beneath. The label is taken from the path as it is
    // now, so the same screen shows another one after the next `setPath`.
    dashboard.setPath({"published-pages", "claude:b"});
    auto screen = r.screen("claude:b", &dashboard);
    ASSERT_TRUE(screen->snapshot().back);
    EXPECT_EQ(*screen->snapshot().back, "Published");
    screen->back();
    EXPECT_EQ(dashboard.path(), std::vector<std::string>{"published-pages"});

    dashboard.setPath({"claude:b"});
    EXPECT_EQ(*screen->snapshot().back, "Claude Code");
    screen->back();
    EXPECT_TRUE(dashboard.path().empty());
    // With the path already empty, going back must change nothing.
    screen->back();
    EXPECT_TRUE(dashboard.path().empty());

    auto window = r.screen("claude:b");
    EXPECT_FALSE(window->snapshot().back);
}

TEST(SessionScreenState, HeaderFactsAndActionsFollowTheStores) {
    ScreenRig r;
    SessionSummary s = session("f");
    // The account becomes part of the id, so it is set before publishing, and the test uses
    // `s.id()` from here on instead of a literal.
    s.setAccount("ab12cd34");
    r.publish({s});
    auto screen = r.screen(s.id());
    EXPECT_TRUE(screen->snapshot().resume);
    EXPECT_EQ(screen->snapshot().terminal, "Terminal");
    r.rig.prefs->setTerminal(TerminalApp::ghostty);
    EXPECT_EQ(screen->snapshot().terminal, "Ghostty");

    EXPECT_FALSE(screen->snapshot().favorite);
    screen->toggleFavorite();
    EXPECT_TRUE(screen->snapshot().favorite);
    screen->toggleFavorite();
    EXPECT_FALSE(screen->snapshot().favorite);
    // Checks the store as well as the snapshot: switching a favourite off must remove its entry.
    EXPECT_TRUE(r.rig.prefs->favorites().empty());

    r.model->feed().store(AgentID::claude).setLive({{s.id(), LiveState::running}});
    EXPECT_EQ(screen->snapshot().live, LiveState::running);

    // The agent's own id, without the account tag the index id carries.
    auto& desk = SessionActions::desktop();
    // `desktop()` gives a reference to functions shared beyond this test, hence the copy that is
    // put back further down. The replacements refer to the local `clip`, so they can't be left in
    // place once the test is over.
    auto saved = desk;
    QString clip;
    desk.setClipboard = [&](const QString& t) { clip = t; };
    desk.clipboardText = [&] { return clip; };
    screen->copySessionID();
    EXPECT_EQ(clip, "f");
    ASSERT_FALSE(r.rig.toasts.empty());
    EXPECT_EQ(r.rig.toasts.back().first, "Session ID copied");
    // A clipboard that keeps nothing is not confirmed.
    const size_t toasts = r.rig.toasts.size();
    // The confirmation depends on reading the clipboard back. Earlier the read returned the copied
    // text and a toast followed; here it returns nothing, so the number of toasts must not grow.
    desk.clipboardText = [] { return QString(); };
    screen->copyText("prompt", QStringLiteral("Prompt copied"));
    EXPECT_EQ(r.rig.toasts.size(), toasts);
    desk = saved;

    screen->openInWindow();
    EXPECT_EQ(r.windows, std::vector<std::string>{s.id()});
}

TEST(SessionScreenState, AccountPillOnlyWhenTheAgentHasSeveralTrackedAccounts) {
    auto account = [](std::string root, std::optional<std::string> email, bool primary) {
        ludrel::AgentAccount a;
        a.agent = AgentID::claude;
        a.root = std::move(root);
        a.email = std::move(email);
        a.isPrimary = primary;
        return a;
    };
    const auto home = account("/h/.claude", std::string("me@home.org"), true);
    const auto work = account("/h/.claude-work", std::nullopt, false);
    const auto other = account("/h/.claude-old", std::nullopt, false);
    struct Case {
        std::vector<ludrel::AgentAccount> tracked;
        std::optional<std::string> tag;  // the session's account; none: the default one
        std::optional<QString> name, tooltip;
    };
    // The pill needs two things: more than one tracked account, and the session's account among
    // them. The name is the part of the e-mail before the @, or else the folder's name without its
    // leading dot. The tooltip always has the folder, after the e-mail if there is one.
    const Case cases[] = {
        {{home}, std::nullopt, std::nullopt, std::nullopt},  // a single account: no pill
        {{home, work}, std::nullopt, "me", "me@home.org \u00B7 /h/.claude"},  // the e-mail's user part
        {{home, work}, work.tag(), "claude-work", "/h/.claude-work"},  // no e-mail: the folder alone
        {{home, work}, other.tag(), std::nullopt, std::nullopt},  // an account no longer tracked
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the accounts and the session of one case out of the next.
        ScreenRig r;
        r.rig.accounts.setFoundForTesting(AgentID::claude, {c.tracked, {}});
        SessionSummary s = session("acc");
        if (c.tag) s.setAccount(*c.tag);
        r.publish({s});
        auto screen = r.screen(s.id());
        const auto& pill = screen->snapshot().account;
        ASSERT_EQ(pill.has_value(), c.name.has_value()) << s.id();
        if (!pill) continue;
        EXPECT_EQ(pill->name, *c.name);
        EXPECT_EQ(pill->tip, *c.tooltip);
        // The color must be the one the account store gives for the session's own account; a
        // session without a tag belongs to the primary one.
        EXPECT_EQ(pill->color, r.rig.accounts.color(s.account() ? work : home));
    }
}

TEST(SessionScreenState, OnlyThePublishingServicesSecurePagesAreOpened) {
    ScreenRig r;
    r.publish({session("l")});
    auto screen = r.screen("claude:l");
    // Each link breaks one of the two conditions, or both. The fourth has the right host but plain
    // http, and the last has https and a familiar path but another host, so checking only the
    // scheme or only the path would let one of them through.
    for (const char* hostile : {"javascript:alert(1)", "file:///etc/passwd", "vscode://open?x=1", "http://claude.ai/x",
                                "https://evil.example/public/artifacts/1"})
        screen->openLink(hostile);
    EXPECT_TRUE(r.rig.opened.empty());
    screen->openLink("https://claude.ai/public/artifacts/0b1c2d3e-0000-4000-8000-000000000001");
    ASSERT_EQ(r.rig.opened.size(), 1u);
    EXPECT_EQ(r.rig.opened[0].scheme(), "https");
}

// ---- texts ----

TEST(SessionScreenText, TabTitlesCountFromTheSummary) {
    SessionSummary s = session("t");
    // The two counting tabs treat nothing differently: prompts show their 0, artifacts show no
    // number at all. The artifact number is the sum of both counts, 1 + 2 = 3, and large numbers
    // are not grouped.
    s.promptCount = 0;
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::prompts, s), "Prompts 0");
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::artifacts, s), "Artifacts");
    s.promptCount = 12345;
    s.artifactCount = 1;
    s.publishedCount = 2;
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::prompts, s), "Prompts 12345");
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::artifacts, s), "Artifacts 3");
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::conversation, s), "Conversation");
    EXPECT_EQ(SessionScreenText::tabTitle(DetailTab::insights, s), "Insights");
}

TEST(SessionScreenText, LiveBadges) {
    using B = SessionScreenText::LiveBadge;
    struct Case {
        LiveState state;
        AgentID agent;
        std::optional<B> badge;
    };
    // The look depends on the agent as well as on the state: a running Claude session gets an
    // empty color and 5, where a running Codex session gets a color of its own and 4. Idle has no
    // badge.
    const Case cases[] = {
        {LiveState::running, AgentID::claude, B{"Working", "", 5}},
        {LiveState::running, AgentID::codex, B{"Working", "#34C759", 4}},
        {LiveState::waiting, AgentID::claude, B{"Waiting on tool", "#34C759", 4}},
        {LiveState::open, AgentID::gemini, B{"Open", "#0A84FF", 4}},
        {LiveState::idle, AgentID::claude, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionScreenText::liveBadge(c.state, c.agent), c.badge) << int(c.state);
}

TEST(SessionScreenText, BackLabels) {
    const std::optional<std::string> name = "Claude Code";
    // Only the element before the last one matters. A session beneath this one still gives the
    // agent's name, as does an empty path, and without a name the agent's id is used.
    EXPECT_EQ(SessionScreenText::backLabel({"published-pages", "claude:x"}, name, AgentID::claude), "Published");
    EXPECT_EQ(SessionScreenText::backLabel({"claude:x"}, name, AgentID::claude), "Claude Code");
    EXPECT_EQ(SessionScreenText::backLabel({"claude:y", "claude:x"}, name, AgentID::claude), "Claude Code");
    EXPECT_EQ(SessionScreenText::backLabel({}, name, AgentID::claude), "Claude Code");
    EXPECT_EQ(SessionScreenText::backLabel({"continue:x"}, std::nullopt, AgentID::continueDev), "continue");
    EXPECT_EQ(SessionScreenText::backTip("Published"), "Back to Published (Ctrl+[)");
}

TEST(SessionScreenText, MoreMenuOverRenameFolderEditorsAndRemoval) {
    // Flattens a menu into one line per item, with "(off)" for disabled ones and " > " before each
    // child, so that order, state and submenus are compared at once.
    auto titles = [](const std::vector<SessionScreenText::MoreItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) {
            std::string t = i.action == Action::separator ? "—" : i.title.toStdString();
            if (!i.enabled) t += " (off)";
            for (const auto& c : i.children) t += " > " + c.title.toStdString();
            out.push_back(t);
        }
        return out;
    };
    SessionSummary s = session("m");
    s.cwd = "/work/project";
    using V = std::vector<std::string>;
    EXPECT_EQ(titles(SessionScreenText::moreItems(s, true, {"Visual Studio Code", "Zed"})),
              (V{"Rename…", "Open in New Window", "Show Project in File Manager", "Show Transcript File",
                 "Open Project In > Visual Studio Code > Zed", "—", "Export as Markdown…", "Copy Session ID"}));
    EXPECT_EQ(titles(SessionScreenText::moreItems(s, false, {})),
              (V{"Open in New Window", "Show Project in File Manager", "Show Transcript File", "—", "Export as Markdown…",
                 "Copy Session ID"}));
    s.cwd.reset();
    s.removedAt = 1'700'000'000.0;
    // Missing things are handled in two ways. Without a folder the project item stays, disabled,
    // while the editor submenu goes away even though an editor was passed. A removed transcript
    // disables showing and exporting it; renaming, opening and copying the id remain.
    EXPECT_EQ(titles(SessionScreenText::moreItems(s, true, {"Zed"})),
              (V{"Rename…", "Open in New Window", "Show Project in File Manager (off)", "Show Transcript File (off)", "—",
                 "Export as Markdown… (off)", "Copy Session ID"}));
    SessionSummary withFolder = session("m");
    withFolder.cwd = "/w";
    // Without Rename the submenu is the fourth item, hence index 3. A child's `editor` is its
    // position in the list of names passed in, so a caller must look it up in that same list.
    const auto open = SessionScreenText::moreItems(withFolder, false, {"Zed", "Cursor"})[3];
    ASSERT_EQ(open.children.size(), 2u);
    EXPECT_EQ(open.children[1].editor, 1u);
}

TEST(SessionScreenText, RemovedTranscriptIsWordedForItsAgent) {
    SessionSummary claude = session("r");
    claude.removedAt = 1'700'000'000.0;
    // Only the beginning and the end of each message are compared. Claude's explains the removal
    // and points to the setting for it; Codex's has neither and must not mention Claude.
    const QString c = SessionScreenText::removedMessage(claude, "Claude Code");
    EXPECT_TRUE(c.startsWith("Claude Code deleted this session's transcript (it removes sessions")) << c.toStdString();
    EXPECT_TRUE(c.endsWith("choose how long Claude Code keeps them in Settings ▸ Agents.")) << c.toStdString();

    SessionSummary codex = makeSession(AgentID::codex, "r", 1'750'000'000.0);
    codex.removedAt = 1'700'000'000.0;
    const QString x = SessionScreenText::removedMessage(codex, "Codex");
    EXPECT_TRUE(x.startsWith("Codex deleted this session's transcript, around")) << x.toStdString();
    EXPECT_TRUE(x.endsWith("Insights still has its numbers.")) << x.toStdString();
    EXPECT_FALSE(x.contains("Claude"));
}

TEST(SessionScreenText, ShownLinesDropControlAndBidiMarks) {
    // Direction marks and the bell character vanish without leaving a gap, so "fix" and "gnp"
    // join, while tabs, line breaks and runs of spaces become one space. With a limit of 10 the
    // ellipsis comes on top, which makes 11 characters.
    EXPECT_EQ(SessionScreenText::displayLine("fix\u202Egnp.exe\u202C  the\tbuild\x07\n now"), "fixgnp.exe the build now");
    EXPECT_EQ(SessionScreenText::displayLine("\u2067isolated\u2069 \u200Fmark"), "isolated mark");
    EXPECT_EQ(SessionScreenText::displayLine(std::string(400, 'x'), 10), QString(10, 'x') + "…");
}

}  // namespace session_screen_state_tests
