// What the widget bridge puts into a snapshot: limit rows, live sessions, choices, the insight lists
// and the palettes, over a root state of fake readers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "Corvane/Store/UsageState.h"
#include "Corvane/Store/WidgetBridge.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Support/AppFakes.h"
#include "Support/HomeCopy.h"

namespace corvane::testing::widget_bridge_builder_tests {
namespace {

using ludrel::AgentID;
using ludrel::LiveState;
using WS = corvwidgets::WidgetSnapshot;

// Makes a remote reading taken at `now` that resets an hour later. `kind` serves as both the
// identifier and the label, so a test needs to name a window only once.
ludrel::LimitWindow window(AgentID agent, const std::string& kind, double percent, double now) {
    return ludrel::LimitWindow(agent, kind, kind, percent, std::nullopt, std::nullopt, std::nullopt, now + 3600, 300,
                               ludrel::LimitWindow::Source::remote, now, std::nullopt, std::nullopt);
}

// Keeps the items' order, so comparing the result with a list of ids checks the sorting and the
// cut as well as membership.
template <class T>
std::vector<std::string> ids(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

// Owns a root state with three readers: Claude, Codex and Qwen. The raw pointers refer to objects
// created through `rig` and are of use only while it lives. `model` stays null until `start()`, so
// `live()`, `parts()` and `build()` must come after it, while a test's sessions go into the
// readers before it.
struct BuilderRig {
    ModelRig rig;
    FakeProvider* claude = nullptr;
    FakeProvider* codex = nullptr;
    AppModel* model = nullptr;
    // Codex is the one agent here with two accounts. They are only described at this point; the
    // account list learns of them in `start()`.
    ludrel::AgentAccount codexPrimary, codexWork;

    BuilderRig() {
        claude = &rig.addReader(AgentID::claude);
        codex = &rig.addReader(AgentID::codex);
        rig.addReader(AgentID::qwen);
        codexPrimary.agent = codexWork.agent = AgentID::codex;
        codexPrimary.root = "/h/.codex";
        codexPrimary.isPrimary = true;
        codexWork.root = "/h/.codex-work";
    }
    // The model is created only here, so a test can first change the readers and the clock. The
    // short advance lets the work queued by the start run before the accounts are set.
    void start() {
        model = &rig.make();
        model->start();
        rig.clock.advance(0.01);
        // After start's own discovery, which finds nothing in the rig's home.
        rig.accounts.setFoundForTesting(AgentID::codex, {{codexPrimary, codexWork}, {}});
    }
    // Replaces the live states of both agents: leaving out `x` clears those of Codex. The tracker
    // is refreshed by hand and the clock drained, so the new states are in place when the next
    // snapshot is built.
    void live(std::map<std::string, LiveState> c, std::map<std::string, LiveState> x = {}) {
        claude->live = std::move(c);
        codex->live = std::move(x);
        model->liveTracker().refresh();
        rig.clock.drain();
    }
    WidgetBridge::Parts parts() {
        return {model->feed(), model->liveTracker(), model->menuBar(), model->operations(), model->analytics(),
                model->appContext()};
    }
    // With `refresh` the build also asks for fresh insight figures, which arrive only once the
    // clock moves on. A failed build is recorded by EXPECT, since ASSERT cannot be used in a
    // function that returns a value, and an empty snapshot then lets the test go on.
    WS build(bool refresh = false) {
        auto s = WidgetBridge::snapshot(parts(), refresh);
        EXPECT_TRUE(s);
        return s ? *s : WS{};
    }
};

// Three rows compete for the order: the pinned Codex, Claude with windows, and a second Codex
// account that has only an error. The last one falls behind Claude although its agent is pinned,
// because a row with windows goes before a note.
TEST(WidgetBridgeBuilder, LimitRowsPinnedFirstWithWindowsBeforeNotes) {
    BuilderRig r;
    r.start();
    const double t = r.rig.clock.wall;
    // A reference to the model's own map, so what is stored here is what the later build reads.
    auto& snapshots = r.model->limits().snapshots;
    ludrel::LimitsSnapshot claude;
    claude.agent = AgentID::claude;
    // Six windows at 0, 10, 20, 30, 40 and 50 percent, two more than a row may hold.
    for (int i = 0; i < 6; ++i) claude.windows.push_back(window(AgentID::claude, "w" + std::to_string(i), 10 * i, t));
    claude.plan = "Max";
    claude.remoteAt = t - 900;
    // The stale mark is what makes the row carry `remoteAt` as its time; the next test has a
    // `remoteAt` without it and expects no time.
    claude.stale = true;
    snapshots["claude"] = claude;
    ludrel::LimitsSnapshot codex;
    codex.agent = AgentID::codex;
    codex.windows = {window(AgentID::codex, "five_hour", 30, t)};
    snapshots["codex"] = codex;
    ludrel::LimitsSnapshot work;
    work.agent = AgentID::codex;
    work.error = "Signed out";
    // The key decides the row: "codex" is the agent's first account, while any further account is
    // filed under its own id.
    snapshots[r.codexWork.id()] = work;
    r.rig.prefs->setMenuBarAgent(AgentID::codex);
    // Two spaces for a name, which must count as unset and give way to the default name.
    r.rig.prefs->setAccountNames({{r.rig.accounts.key(r.codexWork), "  "}});

    WS s = r.build();
    EXPECT_EQ(ids(s.agents), (std::vector<std::string>{"codex", "claude", r.codexWork.id()}));
    const WS::Agent& codexRow = s.agents[0];
    EXPECT_EQ(codexRow.name, "Codex");
    EXPECT_TRUE(codexRow.account) << "an agent of two accounts shows the account";
    // The account colours as the widgets' file spells them.
    const std::map<AccountColor, std::string> hex = {
        {AccountColor::blue, "#0A84FF"},   {AccountColor::purple, "#BF5AF2"}, {AccountColor::pink, "#FF375F"},
        {AccountColor::orange, "#FF9F0A"}, {AccountColor::yellow, "#FFD60A"}, {AccountColor::green, "#30D158"},
        {AccountColor::teal, "#40C8E0"},   {AccountColor::graphite, "#8E8E93"}};
    // The colour is looked up from the account's current choice rather than written out, so the
    // test holds whichever colours the accounts were given.
    EXPECT_EQ(codexRow.accountColor, hex.at(r.rig.accounts.colorChoice(r.codexPrimary)));
    EXPECT_EQ(s.agents[2].accountColor, hex.at(r.rig.accounts.colorChoice(r.codexWork)));
    EXPECT_NE(codexRow.accountColor, s.agents[2].accountColor) << "two accounts, two colours";
    EXPECT_EQ(codexRow.working, 0);
    const WS::Agent& claudeRow = s.agents[1];
    // Of the six windows, four are kept.
    EXPECT_EQ(claudeRow.windows.size(), 4u);
    EXPECT_EQ(claudeRow.asOf, t - 900) << "stale figures carry their time";
    EXPECT_EQ(claudeRow.plan, "Max");
    EXPECT_FALSE(claudeRow.account);
    const WS::Agent& note = s.agents[2];
    EXPECT_TRUE(note.windows.empty());
    EXPECT_EQ(note.note, "Signed out");
    EXPECT_EQ(note.account, r.rig.accounts.defaultName(r.codexWork)) << "a blank name is no name";
    EXPECT_FALSE(note.asOf);

    // Choices: every installed agent, its accounts when it has several; limits only where they are read.
    ASSERT_TRUE(s.choices);
    // The accounts follow directly after their agent and before the next one. Claude and Qwen have
    // one account each at most, so they get no account entries.
    EXPECT_EQ(ids(*s.choices), (std::vector<std::string>{"agent:claude", "agent:codex", "account:codex",
                                                         "account:" + r.codexWork.id(), "agent:qwen"}));
    EXPECT_TRUE(s.choices->at(0).limits);
    EXPECT_FALSE(s.choices->at(4).limits);
    // `rfind` with position 0 matches only at the start, so this is a prefix check: the agent's
    // name comes first, then the account's.
    EXPECT_EQ(s.choices->at(3).name.rfind("Codex · ", 0), 0u);

    // A target with neither windows nor an error gets no row.
    EXPECT_FALSE(WidgetBridge::limitsShown({}, std::nullopt));
    // Neither no reading at all nor a reading without windows and error is enough for a row.
    EXPECT_FALSE(WidgetBridge::limitsShown({}, ludrel::LimitsSnapshot{}));
}

// Covers the two sides of naming and order: a row filed under an account id still reads as the
// plain agent when that is the agent's only account, and a pinned account goes ahead of its
// agent's first one.
TEST(WidgetBridgeBuilder, PinnedAccountFirstAndALoneAccountRowReadsAsItsAgent) {
    BuilderRig r;
    r.start();
    ludrel::AgentAccount claudeWork;  // Claude Code's one tracked account, not the primary one
    claudeWork.agent = AgentID::claude;
    claudeWork.root = "/h/.claude-work";
    r.rig.accounts.setFoundForTesting(AgentID::claude, {{claudeWork}, {}});
    const double t = r.rig.clock.wall;
    // A fresh reading: it has a remote time but no stale mark.
    auto reading = [&](AgentID agent, double percent) {
        ludrel::LimitsSnapshot s;
        s.agent = agent;
        s.windows = {window(agent, "five_hour", percent, t)};
        s.remoteAt = t;
        return s;
    };
    auto& snapshots = r.model->limits().snapshots;
    snapshots["codex"] = reading(AgentID::codex, 10);
    snapshots[r.codexWork.id()] = reading(AgentID::codex, 20);
    snapshots[claudeWork.id()] = reading(AgentID::claude, 30);

    r.rig.prefs->setMenuBarAgent(AgentID::qwen);  // first in the order, but no limits are read for it
    WS s = r.build();
    // The pinned agent has no row to lead with, so the rest stand in their usual order, Claude
    // before Codex and the first Codex account before the second.
    EXPECT_EQ(ids(s.agents), (std::vector<std::string>{claudeWork.id(), "codex", r.codexWork.id()}));
    const WS::Agent& lone = s.agents[0];
    EXPECT_EQ(lone.name, r.claude->descriptor().name) << "one account: the agent's full name";
    EXPECT_FALSE(lone.account);
    EXPECT_FALSE(lone.accountColor);
    EXPECT_FALSE(lone.asOf) << "fresh figures carry no time";

    // The menu bar follows Codex's second account: its row leads, then the agent's first, then the rest.
    r.rig.prefs->setMenuBarAgent(AgentID::codex);
    // Maps an agent to the account the menu bar follows. It takes effect for Codex here because
    // Codex is also the pinned agent.
    r.rig.prefs->setMenuBarAccounts({{"codex", r.codexWork.id()}});
    s = r.build();
    EXPECT_EQ(ids(s.agents), (std::vector<std::string>{r.codexWork.id(), "codex", claudeWork.id()}));
}

// Nine live Claude sessions, updated from t - 10 to t - 90, meet a cap of eight, so c8 drops out.
// The Codex session has its own allowance and does not push out a Claude one, which gives nine in
// all.
TEST(WidgetBridgeBuilder, LiveSessionsNewestEightPerAgent) {
    BuilderRig r;
    const double t = r.rig.clock.wall;
    std::map<std::string, LiveState> claudeLive;
    for (int i = 0; i < 9; ++i) {
        r.claude->sessions.push_back(makeSession(AgentID::claude, "c" + std::to_string(i), t - 10 * (i + 1)));
        claudeLive["claude:c" + std::to_string(i)] = i == 0 ? LiveState::waiting : LiveState::running;
    }
    // At t - 45 it falls between c3 (t - 40) and c4 (t - 50), which shows that the agents are
    // merged by time and not listed one after the other.
    auto titled = makeSession(AgentID::codex, "x", t - 45);
    // A line break, a run of spaces and 120 more letters: once the white space is collapsed the
    // text has 134 characters, well over the 80 that are kept, so it must end in an ellipsis.
    titled.firstPrompt = "Fix\nthe   build " + std::string(120, 'z');
    // The title is worked out from the prompt, so this must follow the line that sets it.
    titled.resolveTitle();
    r.codex->sessions = {titled};
    r.start();
    r.live(claudeLive, {{"codex:x", LiveState::open}});

    WS s = r.build();
    ASSERT_EQ(s.working.size(), 9u);
    EXPECT_EQ(ids(s.working), (std::vector<std::string>{"claude:c0", "claude:c1", "claude:c2", "claude:c3",
                                                        "codex:x", "claude:c4", "claude:c5", "claude:c6", "claude:c7"}));
    EXPECT_EQ(s.working[0].state, WS::Session::State::waiting);
    EXPECT_EQ(s.working[0].account, "claude");
    const WS::Session& x = s.working[4];
    EXPECT_EQ(x.state, WS::Session::State::open);
    EXPECT_EQ(x.title, ludrel::TextClean::oneLine("Fix the build " + std::string(120, 'z'), 80));
    EXPECT_EQ(x.title.find('\n'), std::string::npos);
    EXPECT_TRUE(x.title.ends_with("…"));
}

// Ten agents with six live sessions each make 60, and 12 must go. Six is below the cap of eight
// per agent, so only the overall limit can be what removes them.
TEST(WidgetBridgeBuilder, LiveSessionsAreCutToTheNewestFortyEight) {
    ModelRig rig;
    const double t = rig.clock.wall;
    const AgentID agents[] = {AgentID::claude, AgentID::codex,  AgentID::gemini, AgentID::qwen,  AgentID::copilot,
                              AgentID::cursor, AgentID::opencode, AgentID::crush, AgentID::aider, AgentID::goose};
    std::vector<std::pair<double, std::string>> byTime;
    int n = 0;
    for (AgentID agent : agents) {
        // All readers have to be added before `rig.make()` builds the model over them.
        FakeProvider& reader = rig.addReader(agent);
        for (int i = 0; i < 6; ++i, ++n) {
            // Agents interleave in time: the cut is by time across agents, not agent by agent.
            const double updated = t - 10 - double((n * 7) % 60) * 10;
            auto session = makeSession(agent, "s" + std::to_string(i), updated);
            reader.live[session.id()] = LiveState::running;
            // The id is noted before the session is moved into the reader on the next line.
            byTime.emplace_back(updated, session.id());
            reader.sessions.push_back(std::move(session));
        }
    }
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    model.liveTracker().refresh();
    rig.clock.drain();
    const WidgetBridge::Parts parts{model.feed(),       model.liveTracker(), model.menuBar(),
                                    model.operations(), model.analytics(),   model.appContext()};
    auto s = WidgetBridge::snapshot(parts, false);
    ASSERT_TRUE(s);
    // Sorts by time, newest first. Since 7 and 60 share no factor, `n * 7 % 60` takes each value
    // from 0 to 59 once, so no two times are equal and the ids never decide the order.
    std::sort(byTime.begin(), byTime.end(), std::greater<>());
    std::vector<std::string> newest;
    for (int i = 0; i < 48; ++i) newest.push_back(byTime[size_t(i)].second);
    EXPECT_EQ(ids(s->working), newest);
}

// The cards are the agent's four newest sessions followed by favourites. Of the 26 favourites the
// first 24 are considered, s1 and s5 to s27. As s1 already has a card, 23 are added, which makes
// 27 cards. s4 gets none, being neither among the four nor a favourite.
TEST(WidgetBridgeBuilder, CardsTakeAFavouriteOnceAndOnlyTheFirstTwentyFour) {
    BuilderRig r;
    const double t = r.rig.clock.wall;
    for (int i = 0; i < 30; ++i) r.claude->sessions.push_back(makeSession(AgentID::claude, "s" + std::to_string(i), t - 10 * (i + 1)));
    r.start();
    r.live({{"claude:s0", LiveState::idle}, {"claude:s2", LiveState::running}});
    std::set<std::string> favourites = {"claude:s1"};  // already among the agent's newest four
    // The set sorts its ids as text, with s10 before s5, while the cards are expected by age, so
    // the bridge cannot simply walk the set.
    for (int i = 5; i < 30; ++i) favourites.insert("claude:s" + std::to_string(i));
    r.rig.prefs->setFavorites(favourites);

    WS s = r.build();
    std::vector<std::string> expected = {"claude:s0", "claude:s1", "claude:s2", "claude:s3"};
    for (int i = 5; i < 28; ++i) expected.push_back("claude:s" + std::to_string(i));  // 23 more: 24 considered
    EXPECT_EQ(ids(*s.recent), expected);
    EXPECT_TRUE(s.recent->at(1).favorite);
    EXPECT_FALSE(s.recent->at(0).state) << "an idle session has no state on its card";
    EXPECT_EQ(s.recent->at(2).state, WS::Session::State::running);
    EXPECT_FALSE(s.recent->at(3).state) << "nor one without a live entry";
}

// Builds twice on purpose: the first call asks for the figures, the advance lets them be computed,
// and the second call reads them.
TEST(WidgetBridgeBuilder, CostsShownCountAnIdleAgentAsNothingAndTodayLeavesReasoningOut) {
    BuilderRig r;
    const double t = r.rig.clock.wall;
    auto today = makeSession(AgentID::claude, "today", t - 60);
    ludrel::UsageBucket bucket;
    bucket.slot = ludrel::Slot::of(t - 600);
    bucket.model = "claude-sonnet-4-5";
    // The first four add up to 100 + 20 + 300 + 4 = 424. The last, 50, is the reasoning, and
    // counting it would give 474.
    bucket.tokens = {100, 20, 300, 4, 50};
    bucket.requests = 1;
    today.usage = {bucket};
    // The session's total matches its only bucket, so the card, the tile and the day must all come
    // to 424.
    today.tokens = bucket.tokens;
    today.activity = {ludrel::ActivitySlot{bucket.slot, 120, 1}};
    r.claude->sessions = {today};
    r.start();
    r.build(true);
    r.rig.clock.advance(5);
    WS s = r.build(false);
    ASSERT_TRUE(s.today && s.tiles);
    EXPECT_EQ(s.today->tokens, 424) << "input, output and both caches; reasoning is not added";
    EXPECT_TRUE(s.today->cost);
    const WS::Tile& qwen = s.tiles->at(2);
    // Checked with ASSERT because the lines below mean nothing if the position holds another
    // agent.
    ASSERT_EQ(qwen.id, "qwen");
    EXPECT_EQ(qwen.tokens7d, 0);
    // An absent optional never equals 0.0, so this fails both for a missing cost and for a wrong
    // one.
    EXPECT_EQ(qwen.cost7d, 0.0) << "costs shown: an agent without a week's figures costs 0, not nothing";
    EXPECT_EQ(s.tiles->at(0).tokens7d, 424);
    ASSERT_EQ(s.recent->size(), 1u);
    EXPECT_EQ(s.recent->at(0).tokens, 424);
}

// Walks through three stages: before any figure exists, after the scans are in, and after the
// figures are in. A list that is not yet known is absent, while one that is known to have no
// entries is present and empty.
TEST(WidgetBridgeBuilder, InsightListsWaitForTheCachesAndHideCosts) {
    BuilderRig r;
    const double t = r.rig.clock.wall;
    auto programmatic = makeSession(AgentID::claude, "auto", t - 10);
    programmatic.isProgrammatic = true;
    // No messages and no title of its own: it gets no card and is not counted, yet its time still
    // serves as the agent's latest.
    auto empty = makeSession(AgentID::claude, "empty", t - 20, 0);
    empty.messageCount = 0;
    // Also without messages, but the title given to it is enough to qualify it as a session with
    // content.
    auto named = makeSession(AgentID::claude, "named", t - 30, 0);
    named.messageCount = 0;
    named.customTitle = "Release notes";
    named.resolveTitle();
    // Three models, so the card names one and adds " +2" for the others.
    auto models = makeSession(AgentID::claude, "models", t - 40);
    models.models = {{ludrel::Interned("claude-opus-4-1"), 5}, {ludrel::Interned("claude-haiku-4-5"), 3},
                     {ludrel::Interned("claude-sonnet-4-5"), 1}};
    r.claude->sessions = {programmatic, empty, named, models, makeSession(AgentID::claude, "a", t - 50),
                          makeSession(AgentID::claude, "b", t - 60), makeSession(AgentID::claude, "c", t - 70)};
    // The agents detected, their scans and every figure still to come.
    r.rig.clock.holdBackground = true;
    // Background work is held at this point, so the start finds the agents but their sessions stay
    // unread until the release below.
    r.start();
    r.rig.prefs->setFavorites({"claude:auto"});
    r.rig.prefs->setShowCost(false);
    WS early = r.build(true);
    EXPECT_FALSE(early.tiles) << "no overview computed yet";
    EXPECT_FALSE(early.projects);
    EXPECT_FALSE(early.year);
    EXPECT_FALSE(early.hours);
    ASSERT_TRUE(early.recent);
    EXPECT_TRUE(early.recent->empty());
    ASSERT_TRUE(early.published);
    EXPECT_TRUE(early.corv);
    r.rig.clock.holdBackground = false;
    // Clearing the flag comes first, so that work queued from here on runs as usual; this call
    // then lets go of what was held.
    r.rig.clock.releaseBackground();

    WS first = r.build(false);

    // Four qualifying sessions of the agent, then the favourite even though a program started it.
    EXPECT_EQ(ids(*first.recent), (std::vector<std::string>{"claude:named", "claude:models", "claude:a", "claude:b",
                                                            "claude:auto"}));
    EXPECT_TRUE(first.recent->at(0).named);
    EXPECT_TRUE(first.recent->at(4).favorite);
    ASSERT_TRUE(first.recent->at(1).model);
    EXPECT_TRUE(first.recent->at(1).model->ends_with(" +2")) << *first.recent->at(1).model;
    EXPECT_EQ(first.recent->at(0).account, "claude");
    // Claude has just one account here, so its name would tell the reader nothing and is left out.
    EXPECT_FALSE(first.recent->at(0).accountName);

    r.build(true);
    r.rig.clock.advance(5);
    WS later = r.build(false);
    ASSERT_TRUE(later.tiles);
    EXPECT_EQ(ids(*later.tiles), (std::vector<std::string>{"claude", "codex", "qwen"}));
    // With costs hidden the value is absent even for agents without use, unlike the 0 they show
    // when costs are on.
    for (const auto& tile : *later.tiles) EXPECT_FALSE(tile.cost7d) << tile.id;
    // These are named, models, a, b and c. The programmatic and the empty session are left out.
    EXPECT_EQ(later.tiles->at(0).sessions, 5) << "the sessions with content no program started";
    EXPECT_EQ(later.tiles->at(0).last, t - 20) << "the newest session no program started";
    ASSERT_TRUE(later.hours);
    EXPECT_EQ(later.hours->size(), 7u);
    EXPECT_EQ(later.hours->at(0).size(), 24u);
    for (const auto& card : *later.recent) EXPECT_FALSE(card.cost) << card.id;
    // The day's totals may be absent here, so the cost is checked only when they are there.
    if (later.today) {
        EXPECT_FALSE(later.today->cost);
    }
}

// Fifteen pages are cut to twelve. p3 leads with 5000, then come p14 (1014) down to p4 (1004), and
// p0, p1 and p2 drop out.
TEST(WidgetBridgeBuilder, PublishedPagesNewestTwelveOnlyWithClaude) {
    BuilderRig r;
    r.start();
    PublishedPages::Store store;
    for (int i = 0; i < 15; ++i) {
        PublishedPages::Entry e;
        e.url = "https://claude.ai/public/artifacts/p" + std::to_string(i);
        // p3 alone has no last time, so it must be sorted by its first one.
        e.lastAt = i == 3 ? std::nullopt : std::optional<double>(1000 + i);
        e.firstAt = i == 3 ? std::optional<double>(5000) : std::nullopt;
        // The next lines set up each source of a title: p14 has its own, which is put on one line,
        // p13 borrows its session's, and p12 has neither and gets the fixed text.
        if (i == 14) e.title = "Line one\nline two";
        if (i == 13) e.sessionTitle = "From the session";
        // An unknown icon word must lead to the globe and not be passed on as a symbol.
        e.icon = i == 12 ? std::optional<std::string>("no-such-word") : std::nullopt;
        store.pages[e.url] = e;
    }
    r.rig.pages.setStore(store);
    WS s = r.build();
    ASSERT_TRUE(s.published);
    ASSERT_EQ(s.published->size(), 12u);
    EXPECT_EQ(s.published->at(0).url, "https://claude.ai/public/artifacts/p3") << "first published, no later time";
    EXPECT_EQ(s.published->at(1).title, "Line one line two");
    EXPECT_EQ(s.published->at(2).title, "From the session");
    EXPECT_EQ(s.published->at(3).title, "Untitled page");
    EXPECT_EQ(s.published->at(3).symbol, "globe");
}

// The store holds a page, but Codex is the only agent, so the list is present and empty. The same
// parts are used before and after the start, which shows that only the model's progress turns no
// snapshot into one.
TEST(WidgetBridgeBuilder, NoPagesWithoutClaudeAndNothingBeforeDetection) {
    ModelRig rig;
    rig.addReader(AgentID::codex);
    AppModel& model = rig.make();
    WidgetBridge::Parts parts{model.feed(), model.liveTracker(), model.menuBar(), model.operations(), model.analytics(),
                              model.appContext()};
    EXPECT_FALSE(WidgetBridge::snapshot(parts, true)) << "not detected yet";
    PublishedPages::Store store;
    store.pages["https://claude.ai/public/artifacts/x"] = PublishedPages::Entry{.url = "https://claude.ai/public/artifacts/x"};
    rig.pages.setStore(store);
    model.start();
    rig.clock.advance(0.01);
    auto s = WidgetBridge::snapshot(parts, false);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->published);
    EXPECT_TRUE(s->published->empty());
    EXPECT_TRUE(s->agents.empty());
}

// The sessions an agent's reader finds in its fixture home.
std::vector<ludrel::SessionSummary> fixtureSessions(AgentID agent, const std::string& home) {
    // The scan works on a copy that is deleted when the function returns, so the fixtures stay
    // untouched and the summaries must be complete by then.
    QTemporaryDir copy;
    copyHome(std::string(TOVARIN_FIXTURES) + "/" + home, copy.path().toStdString());
    ludrel::ProviderContext ctx;
    ctx.home = copy.path().toStdString();
    // A fixed time keeps the scan's result the same on whichever day the test runs.
    ctx.now = kRealFilesTime;
    return ludrel::ProviderRegistry::provider(agent)->scan(ctx, {}).summaries();
}

// Compares the widget's year and hours with what the usage screen computes from the same model, so
// the two cannot drift apart. Real fixture sessions are used so that the grids have something in
// them.
TEST(WidgetBridgeBuilder, YearAndHoursAreTheUsageScreensHeatGridAndPunchCard) {
    ModelRig rig;
    double newest = 0;
    for (auto [agent, home] : {std::pair{AgentID::claude, "claude/home"}, std::pair{AgentID::codex, "codex/home"}}) {
        auto sessions = fixtureSessions(agent, home);
        ASSERT_FALSE(sessions.empty()) << home;
        // A session without a time counts as 0 and cannot move the newest one.
        for (const auto& s : sessions) newest = std::max(newest, s.updatedAt.value_or(0));
        rig.addReader(agent).sessions = std::move(sessions);
    }
    // An hour after the newest session, so the fixtures stay within the year however old their
    // dates are. It is set before the model is built and started.
    rig.clock.wall = newest + 3600;
    AppModel& model = rig.make();
    // A fixed offset of five hours behind UTC makes days and hours independent of the machine's
    // zone. It is set before the start, so the figures are grouped by it from the beginning.
    model.analytics().setCalendar(ludrel::Calendar::fixed(-5 * 3600));
    model.start();
    rig.clock.drain();
    const WidgetBridge::Parts parts{model.feed(),      model.liveTracker(), model.menuBar(),
                                    model.operations(), model.analytics(),  model.appContext()};
    // Only the request for figures matters here; the snapshot itself is dropped.
    WidgetBridge::snapshot(parts, true);
    UsageState usage(model.analytics(), model.feed());  // the screen's own period, as a user first sees it
    rig.clock.advance(3);
    rig.clock.drain();
    auto s = WidgetBridge::snapshot(parts, false);
    ASSERT_TRUE(s);
    // Stops the test while the screen is still loading, before the lines below reach into `shown`.
    ASSERT_FALSE(usage.snapshot().loading);
    const auto& heat = usage.snapshot().shown->heat;
    const auto& punch = usage.snapshot().shown->punch;

    ASSERT_TRUE(s->year);
    EXPECT_GT(heat.activeDays, 0) << "the fixtures were used within the year";
    EXPECT_GT(heat.hours, 0);
    EXPECT_EQ(s->year->start, heat.start);
    EXPECT_EQ(s->year->activeDays, heat.activeDays);
    EXPECT_EQ(s->year->hours, heat.hours);
    // The heat grid may run on past today, but the year stops there: with a `todayIndex` of 3 it
    // has four values. The comparison that follows therefore covers just that leading part of the
    // grid.
    ASSERT_EQ(s->year->values.size(), size_t(heat.todayIndex + 1)) << "the year ends today";
    EXPECT_TRUE(std::equal(s->year->values.begin(), s->year->values.end(), heat.values.begin()));

    ASSERT_TRUE(s->hours);
    ASSERT_EQ(s->hours->size(), 7u);
    // Two empty cards would also be equal, so the prompts are summed to prove that there was
    // something to compare.
    int64_t prompts = 0;
    for (size_t day = 0; day < 7; ++day) {
        // Checked before the comparison, since `std::equal` takes the second range to be as long
        // as the first and would otherwise read past its end.
        ASSERT_EQ(s->hours->at(day).size(), 24u);
        EXPECT_TRUE(std::equal(punch[day].begin(), punch[day].end(), s->hours->at(day).begin())) << day;
        for (int64_t v : punch[day]) prompts += v;
    }
    EXPECT_GT(prompts, 0) << "a punch card of the fixtures' prompts, not an empty one";
}

// The brand is the dark accent, except for "#ECECF1" and "#FFFFFF", which give way to the first
// colour of the dark gradient if it has one. The light side never supplies the brand.
TEST(WidgetBridgePalette, BrandFollowsTheDarkAccentUnlessItIsWhite) {
    auto paletteOf = [](std::string accent, std::vector<std::string> gradient) {
        PaletteSpec p{};
        // The remaining colours are all plain black, so a result that took one of them would stand
        // out.
        p.bg = p.surface = p.elevated = p.inset = p.border = p.borderStrong = p.text = p.text2 = p.muted = "#000000";
        p.accent2 = p.onAccent = p.success = p.warning = p.danger = "#000000";
        p.accent = std::move(accent);
        p.gradient = std::move(gradient);
        return p;
    };
    struct Case {
        std::string darkAccent;
        std::vector<std::string> darkGradient;
        std::string brand;
    };
    // The cases in turn: the first of two gradient colours wins, an empty gradient leaves the
    // accent in place, and white yields to a single colour. Lowercase "#ffffff" stays, as the
    // match is on the exact spelling, and a coloured accent ignores its gradient.
    for (const auto& c : {Case{"#ECECF1", {"#111111", "#222222"}, "#111111"}, Case{"#ECECF1", {}, "#ECECF1"},
                          Case{"#FFFFFF", {"#333333"}, "#333333"}, Case{"#ffffff", {"#333333"}, "#ffffff"},
                          Case{"#D97757", {"#444444"}, "#D97757"}}) {
        AgentTheme theme("t", FontDesign::standard, "circle", AgentTheme::Backdrop::plain, paletteOf("#0000FF", {"#AAAAAA"}),
                         paletteOf(c.darkAccent, c.darkGradient));
        WS::Palette p = WidgetBridge::palette(theme);
        EXPECT_EQ(p.brand, c.brand) << c.darkAccent;
        EXPECT_EQ(p.light, std::vector<std::string>{"#AAAAAA"});
        EXPECT_EQ(p.dark, c.darkGradient);
        // Light first, then dark, both unchanged: the exception for white touches the brand alone.
        EXPECT_EQ(p.accent, (std::vector<std::string>{"#0000FF", c.darkAccent}));
    }
}

}  // namespace
}  // namespace corvane::testing::widget_bridge_builder_tests
