// The per-agent store and the dashboard's filters and orders.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Support/AppFakes.h"

namespace agent_store_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {
// Sessions run in this folder are the app's own summary runs, which the lists must not show.
AgentStore::PrepareOptions options() {
    AgentStore::PrepareOptions o;
    o.ownFolders = {"/home/u/.local/share/Tovarin"};
    return o;
}
template <class List>
std::vector<std::string> nativeIDs(const List& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.nativeID());
    return out;
}
// The list of a dashboard holds pointers where a stored list gives the sessions themselves.
// Overload resolution prefers this plain function to the template for that type, so both can be
// compared in the same way.
std::vector<std::string> nativeIDs(const std::vector<SessionRef>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s->nativeID());
    return out;
}
}  // namespace

TEST(AgentStorePrepare, SortsStablyDropsOwnSessionsAndCounts) {
    auto a = makeSession(AgentID::claude, "a", 100);
    a.cwd = "/w/app/";
    a.source = "cli";
    auto b = makeSession(AgentID::claude, "b", 200);
    // A worktree inside /w/app, which must count as that project and not as a second one.
    b.cwd = "/w/app/.claude/worktrees/x";
    b.customTitle = "Named";
    b.resolveTitle();
    auto c = makeSession(AgentID::claude, "c", std::nullopt);
    auto d = makeSession(AgentID::claude, "d", 100);  // same time as a: keeps its place after it
    d.isProgrammatic = true;
    d.source = "exec";
    d.cwd = "/w/Zeta";
    auto empty = makeSession(AgentID::claude, "e", 50, 0);
    empty.source = "cli";
    // The session has no messages but did use tokens, so it separates what counts towards the
    // lists from what counts towards the totals.
    empty.tokens.input = 7;
    empty.cwd = "/w/empty";
    auto own = makeSession(AgentID::claude, "own", 300);
    // Lies below the app's own folder and not in it directly, so the match has to cover
    // subfolders. The next session has no such folder and is recognised by how its first prompt
    // begins.
    own.cwd = "/home/u/.local/share/Tovarin/AI";
    auto marked = makeSession(AgentID::claude, "m", 300);
    marked.firstPrompt = "[Tovarin summary request]\nSummarise";

    auto p = AgentStore::prepare({c, a, b, d, empty, own, marked}, {}, options());
    // Newest first: b at 200, a and d tied at 100 in the order given, e at 50 and c without a time
    // last. The two own sessions have the newest time and would lead the list if they were not
    // dropped.
    EXPECT_EQ(nativeIDs(p.sessions), (std::vector<std::string>{"b", "a", "d", "e", "c"}));
    // a, b and c. d is programmatic and e is empty, and neither counts as interactive although
    // both stay in the list.
    EXPECT_EQ(p.stats.interactive, 3);
    EXPECT_EQ(p.stats.named, 1);
    EXPECT_EQ(p.stats.programmatic, 1);
    EXPECT_EQ(p.stats.projects, 1);  // /w/app twice (worktree cut)
    // /w/app and d's /w/Zeta. The empty session's folder is in neither count, although its tokens
    // are in the total below.
    EXPECT_EQ(p.stats.projectsAll, 2);
    EXPECT_EQ(p.stats.tokensAll.input, 7);
    EXPECT_EQ(p.projectRootsAll, (std::vector<std::string>{"/w/app", "/w/Zeta"}));
    EXPECT_EQ(p.sources, (std::vector<std::string>{"cli", "exec"}));
    EXPECT_EQ(p.programmaticSources, std::set<std::string>{"exec"});
    EXPECT_EQ(p.meta.at("claude:b").projectRoot, std::optional<std::string>("/w/app"));
    // A session that cannot be priced has no cost at all, which is different from a cost of 0.
    EXPECT_FALSE(p.meta.at("claude:c").cost.has_value());
    EXPECT_TRUE(p.meta.at("claude:c").costEstimated);
}

// The order is applied in place; over many ties and missing times it must equal a stable sort.
TEST(AgentStorePrepare, OrderEqualsAStableSortNewestFirst) {
    std::vector<SessionSummary> list;
    for (int i = 0; i < 300; ++i) {
        // 28 of the 300 sessions have no time, and the other 272 share nine values from 1000 to
        // 1008. Nearly every comparison that matters is therefore a tie, where an unstable order
        // would show.
        const std::optional<double> t = i % 11 == 0 ? std::nullopt : std::optional<double>(1000 + (i * 37) % 9);
        list.push_back(makeSession(AgentID::claude, "s" + std::to_string(i), t));
    }
    auto expected = list;
    std::stable_sort(expected.begin(), expected.end(), [](const SessionSummary& a, const SessionSummary& b) {
        // A missing time is treated as older than any real one.
        return a.updatedAt.value_or(-1e300) > b.updatedAt.value_or(-1e300);
    });
    auto p = AgentStore::prepare(list, {}, options());
    EXPECT_EQ(nativeIDs(p.sessions), nativeIDs(expected));
    // The index must follow the sessions as they are moved into place, or lookups by id would give
    // a different session.
    for (size_t i = 0; i < p.sessions.size(); ++i) EXPECT_EQ(p.indexByID.at(p.sessions[i].id()), i);

    // Already in order: nothing moves.
    auto again = AgentStore::prepare(expected, {}, options());
    EXPECT_EQ(nativeIDs(again.sessions), nativeIDs(expected));
}

// What the previous list derived is taken over: for the very same summary without hashing it again,
// for an equal copy through an equal hash; a changed session is derived afresh.
TEST(AgentStorePrepare, MetaIsReusedOnlyForAnUnchangedSession) {
    auto a = makeSession(AgentID::claude, "a", 100);
    a.cwd = "/w/app";
    // The list shares its sessions, so preparing it twice sees the same objects. The copy further
    // down holds an equal session in an object of its own, which is how the two ways of reuse are
    // told apart.
    const ludrel::SessionList same{a};
    auto first = AgentStore::prepare(same, {}, options());
    // A value that could not be derived from /w/app, so finding it in a later list proves that it
    // was taken over.
    first.meta["claude:a"].projectRoot = "kept";
    auto second = AgentStore::prepare(same, &first, options());
    EXPECT_EQ(second.meta.at("claude:a").projectRoot, std::optional<std::string>("kept"));
    EXPECT_EQ(second.signature, first.signature);
    EXPECT_EQ(second.sessions.ref(0), same.ref(0));  // shared, not copied
    const ludrel::SessionList copy{a};
    EXPECT_EQ(AgentStore::prepare(copy, &first, options()).meta.at("claude:a").projectRoot, std::optional<std::string>("kept"));

    // The same object keeps the hash it had; a copy is hashed, and a hash that differs derives again.
    first.hashes[0] ^= 1;
    // The altered hash comes back unchanged, so the object was recognised without being hashed.
    EXPECT_EQ(AgentStore::prepare(same, &first, options()).hashes[0], first.hashes[0]);
    // The copy's true hash no longer matches the altered one, so the planted value is dropped and
    // the folder is derived again.
    EXPECT_EQ(AgentStore::prepare(copy, &first, options()).meta.at("claude:a").projectRoot, std::optional<std::string>("/w/app"));

    a.cwd = "/w/other";
    auto third = AgentStore::prepare({a}, &first, options());
    EXPECT_EQ(third.meta.at("claude:a").projectRoot, std::optional<std::string>("/w/other"));
    EXPECT_NE(third.signature, second.signature);
}

// The first screen's list holds the whole list in order with its counts, but prices only the first
// rows and hashes nothing; nothing is taken over from it, and the full list of the same sessions
// replaces it in the store.
TEST(AgentStorePrepare, FirstScreenListPricesItsRowsAndGivesWayToTheFullList) {
    std::vector<SessionSummary> list;
    for (int i = 0; i < 5; ++i) {
        // Times rise with the number and so do the costs, from 1 to 5, so the newest session s4 is
        // also the dearest.
        auto s = makeSession(AgentID::claude, "s" + std::to_string(i), 100 + i);
        s.cwd = "/w/p" + std::to_string(i % 2);
        s.recordedCost = 1.0 + i;
        list.push_back(s);
    }
    const ludrel::SessionList shared(list);
    auto quick = AgentStore::prepareFirstScreen(shared, options(), 2);
    auto full = AgentStore::prepare(shared, nullptr, options());
    EXPECT_FALSE(quick.complete);
    EXPECT_TRUE(full.complete);
    EXPECT_EQ(nativeIDs(quick.sessions), nativeIDs(full.sessions));
    EXPECT_EQ(quick.stats.interactive, full.stats.interactive);
    EXPECT_EQ(quick.stats.projects, 2);
    EXPECT_EQ(quick.projectRoots, full.projectRoots);
    EXPECT_TRUE(quick.hashes.empty());
    // Newest first: s4 and s3 are the priced rows.
    EXPECT_EQ(quick.meta.at("claude:s4").cost, std::optional<double>(5.0));
    EXPECT_EQ(quick.meta.at("claude:s3").cost, std::optional<double>(4.0));
    // s2 is the third row, past the two that are priced. Its project is still filled in, because
    // the counts and filters need the project of every row.
    EXPECT_FALSE(quick.meta.at("claude:s2").cost.has_value());
    EXPECT_EQ(quick.meta.at("claude:s2").projectRoot, std::optional<std::string>("/w/p0"));
    // 5 + 4 for the two priced rows, against 1 + 2 + 3 + 4 + 5 in the full list.
    EXPECT_DOUBLE_EQ(quick.stats.cost, 9.0);
    EXPECT_DOUBLE_EQ(full.stats.cost, 15.0);
    // The store skips a list whose signature it already has, so the two must differ for the full
    // list to replace the quick one.
    EXPECT_NE(quick.signature, full.signature);

    // A preparation over the first screen's list prices every session itself.
    quick.meta["claude:s4"].cost = 99;
    // The planted 99 is not taken over and the price is worked out again. The signature also
    // equals that of a list prepared from nothing, so no trace of the quick list remains.
    auto after = AgentStore::prepare(shared, &quick, options());
    EXPECT_TRUE(after.complete);
    EXPECT_EQ(after.meta.at("claude:s4").cost, std::optional<double>(5.0));
    EXPECT_EQ(after.signature, full.signature);

    AgentStore store(AgentID::claude);
    QSignalSpy meta(&store, &AgentStore::metaChanged);
    // Prepared anew, since the quick list above now holds the planted cost.
    EXPECT_TRUE(store.apply(AgentStore::prepareFirstScreen(shared, options(), 2), 1000));
    EXPECT_DOUBLE_EQ(store.stats().cost, 9.0);
    // The full list is moved into the store, so it must not be read after this line.
    EXPECT_TRUE(store.apply(std::move(full), 1000));
    EXPECT_DOUBLE_EQ(store.stats().cost, 15.0);
    EXPECT_EQ(store.meta().at("claude:s2").cost, std::optional<double>(3.0));
    EXPECT_EQ(meta.count(), 2);
    EXPECT_TRUE(store.listed()->complete);
}

TEST(AgentStore, ApplyNotifiesOnlyOnChange) {
    AgentStore store(AgentID::claude);
    QSignalSpy version(&store, &AgentStore::versionChanged);
    QSignalSpy stats(&store, &AgentStore::statsChanged);
    // The first apply counts as a change even when there is nothing in the list, which tells an
    // empty store from one not yet filled. The figures stay the same, so no stats signal goes out.
    EXPECT_TRUE(store.apply(AgentStore::prepare({}, {}, options()), 1000));  // an empty list installs
    EXPECT_EQ(store.version(), 1);
    EXPECT_FALSE(store.apply(AgentStore::prepare({}, {}, options()), 1000));
    EXPECT_EQ(version.count(), 1);
    EXPECT_EQ(stats.count(), 0);
    auto a = makeSession(AgentID::claude, "a", 100);
    EXPECT_TRUE(store.apply(AgentStore::prepare({a}, {}, options()), 1000));
    EXPECT_EQ(store.version(), 2);
    ASSERT_NE(store.session("claude:a"), nullptr);
    EXPECT_EQ(store.session("claude:x"), nullptr);

    store.patch("claude:nobody", [](SessionSummary& s) { s.title = "x"; }, 1000);
    EXPECT_EQ(store.version(), 2);
    // The project is derived again from the new folder as part of the patch, and not left until
    // the next full preparation.
    store.patch("claude:a", [](SessionSummary& s) { s.cwd = "/moved"; }, 1000);
    EXPECT_EQ(store.version(), 3);
    EXPECT_EQ(store.meta().at("claude:a").projectRoot, std::optional<std::string>("/moved"));
    store.remove({"claude:none"}, 1000);
    EXPECT_EQ(store.version(), 3);
    store.remove({"claude:a"}, 1000);
    EXPECT_EQ(store.version(), 4);
    EXPECT_TRUE(store.sessions().empty());
}

TEST(AgentStore, WindowsCountTheSlotHoldingTheCutWhole) {
    const double now = 1'750'000'000;
    // The slot that holds the moment exactly 24 hours ago. It counts whole, and the slot before it
    // does not count at all.
    const int32_t s24 = ludrel::Slot::of(now - 86400);
    auto a = makeSession(AgentID::claude, "a", now);
    // 10 tokens just before the cut and 1 in the slot that holds it, so the day has 1 and the week
    // 11.
    a.usage = {{s24 - 1, "m", {10, 0, 0, 0, 0}, 1, {}}, {s24, "m", {1, 0, 0, 0, 0}, 1, {}}};
    a.activity = {{s24, 60, 0}, {s24 - 1, 900, 0}};
    auto w = AgentStore::windows({a}, now);
    EXPECT_EQ(w.t24.input, 1);
    EXPECT_EQ(w.t7.input, 11);
    // The 60 recorded in the cut's slot comes out as 60000, a thousand times as much. The 900 from
    // the slot before is left out.
    EXPECT_EQ(w.a24, 60000);
}

TEST(AgentStore, SetLiveCountsWorkingSessions) {
    AgentStore store(AgentID::claude);
    QSignalSpy count(&store, &AgentStore::workingCountChanged);
    QSignalSpy sig(&store, &AgentStore::workingSignatureChanged);
    store.setLive({{"claude:a", ludrel::LiveState::running}, {"claude:b", ludrel::LiveState::open}});
    EXPECT_EQ(store.workingCount(), 1);
    const auto signature = store.workingSignature();
    EXPECT_NE(signature, 0u);
    // Going from running to waiting keeps the session among the working ones, so neither the count
    // nor the signature changes and each signal has been sent once.
    store.setLive({{"claude:a", ludrel::LiveState::waiting}, {"claude:b", ludrel::LiveState::open}});
    EXPECT_EQ(store.workingSignature(), signature);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(sig.count(), 1);
}

// ---- dashboard ----

class Dashboard : public ::testing::Test {
protected:
    // Five sessions that differ in what the filters and orders look at: "three" is programmatic
    // and belongs to another account, "four" has no messages, and "five" has no last activity.
    // "alpha" and "Alpha" differ in case to test how projects are ordered.
    void SetUp() override {
        prefs = std::make_unique<Preferences>(dir.filePath("s.ini"), false);
        dash = std::make_unique<DashboardState>(*prefs);
        auto one = makeSession(AgentID::claude, "one", 500, 3);
        one.cwd = "/w/beta";
        one.title = "Fix Login flow";
        one.createdAt = 100;
        auto two = makeSession(AgentID::claude, "two", 400, 5);
        two.cwd = "/w/alpha";
        two.customTitle = "Named one";
        two.resolveTitle();
        two.createdAt = std::nullopt;
        two.recordedCost = 2.5;
        auto three = makeSession(AgentID::claude, "three", 300, 3);
        three.cwd = "/w/Alpha";
        three.source = "exec";
        three.isProgrammatic = true;
        // The account becomes part of the id, so this session is "claude:three~ab12" from here on.
        three.setAccount("ab12");
        auto four = makeSession(AgentID::claude, "four", 200, 0);  // empty
        auto five = makeSession(AgentID::claude, "five", std::nullopt, 1);
        five.cwd = "/w/alpha";
        five.tokens.output = 99;
        five.source = "cli";
        store.apply(AgentStore::prepare({one, two, three, four, five}, {}, options()), 1000);
    }
    std::vector<std::string> shown() { return nativeIDs(dash->visible()); }
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<DashboardState> dash;
    AgentStore store{AgentID::claude};
};

TEST_F(Dashboard, FiltersInOrderAndTotalCountsBeforeNarrowing) {
    dash->recompute(store);
    EXPECT_EQ(shown(), (std::vector<std::string>{"one", "two", "five"}));
    EXPECT_EQ(dash->total(), 3);
    dash->setNamedOnly(true);
    dash->recompute(store);
    EXPECT_EQ(shown(), std::vector<std::string>{"two"});
    // The total is taken before the named filter narrows the list, so it stays at 3 with one
    // session shown.
    EXPECT_EQ(dash->total(), 3);
    dash->setNamedOnly(false);
    // Matches "Fix Login flow": letter case, the order of the words and the spaces around them
    // make no difference.
    dash->setSearch("  LOGIN   fix\t");
    dash->recompute(store);
    EXPECT_EQ(shown(), std::vector<std::string>{"one"});
    dash->setSearch("");
    // The one session of account ab12 is programmatic, so without this the account filter would
    // show nothing.
    dash->setIncludeProgrammatic(true, store);
    dash->setAccount("claude~ab12");
    dash->recompute(store);
    EXPECT_EQ(shown(), std::vector<std::string>{"three"});
    // The bare agent name stands for the sessions with no account of their own, not for all of the
    // agent's sessions.
    dash->setAccount("claude");
    dash->recompute(store);
    EXPECT_EQ(shown(), (std::vector<std::string>{"one", "two", "five"}));

    // The empty session is listed while it has a live state.
    store.setLive({{"claude:four", ludrel::LiveState::open}});
    dash->setAccount(std::nullopt);
    dash->recompute(store);
    // Programmatic sessions are still switched on, so "three" counts as well as the empty session,
    // which is now open.
    EXPECT_EQ(dash->total(), 5);
}

TEST_F(Dashboard, RecomputeSkipsUnchangedInputs) {
    dash->recompute(store);
    QSignalSpy visible(dash.get(), &DashboardState::visibleChanged);
    dash->recompute(store);
    EXPECT_EQ(visible.count(), 0);
    // The key differs from the last one, so the list is worked out again, but it comes out the
    // same.
    dash->setSearch(" ");  // different inputs, same list: no notification either
    dash->recompute(store);
    EXPECT_EQ(visible.count(), 0);
    EXPECT_TRUE(dash->lastKey().has_value());
}

TEST_F(Dashboard, EightOrders) {
    dash->setIncludeProgrammatic(true, store);
    // Ties keep the store's order, newest first: by prompts, "one" and "three" have 3 each and
    // stay in that order behind the 5 of "two". By project, the two spellings of alpha sort as
    // one, so "three" stands between "two" and "five".
    const std::vector<std::pair<SessionSort, std::vector<std::string>>> table{
        {SessionSort::lastActivity, {"one", "two", "three", "five"}},
        {SessionSort::oldest, {"two", "five", "one", "three"}},  // no creation time first, in store order
        {SessionSort::duration, {"one", "three", "two", "five"}},
        {SessionSort::prompts, {"two", "one", "three", "five"}},
        {SessionSort::tokens, {"five", "one", "two", "three"}},
        {SessionSort::cost, {"two", "one", "three", "five"}},
        {SessionSort::named, {"two", "one", "three", "five"}},
        {SessionSort::project, {"two", "three", "five", "one"}},
    };
    for (const auto& [sort, order] : table) {
        dash->setSort(sort);
        dash->recompute(store);
        EXPECT_EQ(shown(), order) << rawValue(sort);
    }
    store.setLive({{"claude:three~ab12", ludrel::LiveState::running}});
    dash->setSort(SessionSort::lastActivity);
    dash->recompute(store);
    // The running session leads although its activity, 300, is older than that of the next two.
    // The live state is looked up by the full id, account included.
    EXPECT_EQ(shown(), (std::vector<std::string>{"three", "one", "two", "five"}));
    EXPECT_EQ(sessionSortFromRaw("Most tokens"), SessionSort::tokens);
    // The saved name has to match exactly, letter case included.
    EXPECT_FALSE(sessionSortFromRaw("most tokens"));
}

TEST_F(Dashboard, SelectAllAndProgrammaticSwitch) {
    dash->recompute(store);
    dash->setSelected({"claude:hidden"});
    dash->toggleSelectAll();
    // The three visible sessions are added to the hidden one, which stays selected.
    EXPECT_EQ(dash->selected().size(), 4u);
    // With all the visible sessions selected the same call takes just those away, so a selection
    // hidden by a filter survives.
    dash->toggleSelectAll();
    EXPECT_EQ(dash->selected(), std::set<std::string>{"claude:hidden"});

    dash->pickSource("exec", store);
    // "exec" comes from a programmatic session, so picking it switches those on. Otherwise the
    // filter would give an empty list.
    EXPECT_TRUE(dash->includeProgrammatic());
    dash->pickSource(std::nullopt, store);
    EXPECT_TRUE(dash->includeProgrammatic());
    dash->pickSource("exec", store);
    dash->setProject("/w/Alpha");
    // Both filters fit nothing but the programmatic session, "/w/Alpha" by its exact spelling.
    // They are cleared together with the switch so that the list is not left empty.
    dash->setIncludeProgrammatic(false, store);
    EXPECT_EQ(dash->source(), std::nullopt);
    EXPECT_EQ(dash->project(), std::nullopt);
}

}  // namespace agent_store_tests
