/*
 * Checks how a snapshot is narrowed to chosen agents or accounts and how the selection ids behind
 * that are read. One shared snapshot with two accounts for each of two agents is passed through
 * `showing`, and each resulting list is compared in content and order. The remaining tests cover
 * the empty selection, malformed ids and the placeholder, which must follow the time it is given.
 */
#include "CorvWidgetsUI/WidgetSamples/WidgetSamples.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <gtest/gtest.h>

namespace corvwidgets::widget_selection_tests {
namespace {

using WS = WidgetSnapshot;

// Keeps the order, so the comparisons below check the sequence as well as the members.
std::vector<std::string> ids(const std::vector<WS::Agent>& agents) {
    std::vector<std::string> out;
    for (const auto& a : agents) out.push_back(a.id);
    return out;
}
template <class T>
std::vector<std::string> idsOf(const std::optional<std::vector<T>>& items) {
    std::vector<std::string> out;
    if (items)
        for (const auto& item : *items) out.push_back(item.id);
    return out;
}

// The primary account's record has the bare agent id, and a second account adds a tilde and a
// suffix. Tiles exist per agent, not per account. Choices are given for just two ids, so other
// selections have to fall back on a name read from the id.
WS twoAccounts() {
    WS s{.generatedAt = 1};
    s.agents = {WS::Agent{.id = "claude", .name = "Claude", .agent = "claude", .account = "Work"},
                WS::Agent{.id = "codex", .name = "Codex", .agent = "codex"},
                WS::Agent{.id = "claude~1a2b3c4d", .name = "Claude", .agent = "claude", .account = "Home"},
                WS::Agent{.id = "codex~99aa00bb", .name = "Codex", .agent = "codex", .account = "Side"}};
    s.working = {WS::Session{.id = "w1", .agent = "claude"},  // no account: the primary one
                 WS::Session{.id = "w2", .agent = "codex", .account = "codex~99aa00bb"},
                 WS::Session{.id = "w3", .agent = "codex", .account = "codex"}};
    s.today = WS::Totals{.tokens = 9};
    s.tiles = std::vector<WS::Tile>{WS::Tile{.id = "claude"}, WS::Tile{.id = "codex"}};
    s.recent = std::vector<WS::Card>{WS::Card{.id = "r1", .agent = "codex", .account = "codex~99aa00bb"},
                                     WS::Card{.id = "r2", .agent = "claude"}};
    s.choices = std::vector<WS::Choice>{
        {"agent:claude", "Claude Code", "claude", true, WidgetSamples::pal("claude")},
        {"account:codex~99aa00bb", "Codex · Side", "codex", true, WidgetSamples::pal("codex")}};
    return s;
}

TEST(WidgetSelection, NarrowsEachListInSelectionOrder) {
    const WS s = twoAccounts();
    struct Case {
        std::vector<std::string> selection;
        std::vector<std::string> agents, working, tiles, recent, names;
        std::optional<std::string> focusAgent;
        bool focusPalette;
    };
    // Agents and tiles follow the selection, while sessions and cards keep the snapshot's order:
    // selecting "account:codex" before "agent:claude" puts codex first among the agents, yet the
    // sessions stay w1, w3. A record matched twice appears once. The focus names an agent when the
    // whole selection belongs to one, and its palette comes from the first selected id's choice,
    // so that last case has none although its second id has a choice.
    const Case cases[] = {
        {{"agent:claude"}, {"claude", "claude~1a2b3c4d"}, {"w1"}, {"claude"}, {"r2"}, {"Claude Code"}, "claude", true},
        {{"account:codex~99aa00bb", "agent:codex"},
         {"codex~99aa00bb", "codex"}, {"w2", "w3"}, {"codex"}, {"r1"}, {"Codex · Side", "codex"}, "codex", true},
        {{"agent:claude", "agent:codex"},
         {"claude", "claude~1a2b3c4d", "codex", "codex~99aa00bb"}, {"w1", "w2", "w3"}, {"claude", "codex"},
         {"r1", "r2"}, {"Claude Code", "codex"}, std::nullopt, true},
        {{"account:claude"}, {"claude"}, {"w1"}, {"claude"}, {"r2"}, {"claude"}, "claude", false},
        {{"team:claude"}, {}, {}, {}, {}, {"team:claude"}, std::nullopt, false},
        {{"account:~"}, {}, {}, {}, {}, {"account:~"}, std::nullopt, false},
        {{"account:codex", "agent:claude"}, {"codex", "claude", "claude~1a2b3c4d"}, {"w1", "w3"},
         {"codex", "claude"}, {"r2"}, {"codex", "Claude Code"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        std::string what = c.selection.front();
        WS n = s.showing(c.selection);
        EXPECT_EQ(ids(n.agents), c.agents) << what;
        std::vector<std::string> working;
        for (const auto& w : n.working) working.push_back(w.id);
        EXPECT_EQ(working, c.working) << what;
        EXPECT_EQ(idsOf(n.tiles), c.tiles) << what;
        EXPECT_EQ(idsOf(n.recent), c.recent) << what;
        // The source has totals, so their absence shows that narrowing removed them.
        EXPECT_FALSE(n.today) << what;
        ASSERT_TRUE(n.focus) << what;
        EXPECT_EQ(n.focus->names, c.names) << what;
        EXPECT_EQ(n.focus->agent, c.focusAgent) << what;
        EXPECT_EQ(n.focus->palette.has_value(), c.focusPalette) << what;
        // The choices are not narrowed, so the other agents can still be picked.
        EXPECT_EQ(n.choices, s.choices) << what;
    }
}

TEST(WidgetSelection, EmptySelectionAndAbsentListsStayAsTheyWere) {
    const WS s = twoAccounts();
    // The whole snapshot is equal, so the totals remain and no focus is added.
    EXPECT_EQ(s.showing({}), s);

    WS bare{.generatedAt = 2};
    WS n = bare.showing({"agent:claude"});
    // A list that was absent stays absent and does not turn into an empty one.
    EXPECT_FALSE(n.tiles);
    EXPECT_FALSE(n.recent);
    EXPECT_TRUE(n.working.empty());
}

TEST(WidgetSelection, ReadsOneSelectionId) {
    // An agent id with nothing after the prefix reads as an empty name, while an account id with
    // no usable part, or a prefix in another case, reads as none. Leading tildes are skipped, so
    // "~~codex~12" gives "codex".
    EXPECT_EQ(WS::agentOf("agent:"), "");
    EXPECT_EQ(WS::agentOf("account:~~codex~12"), "codex");
    EXPECT_EQ(WS::agentOf("account:~"), std::nullopt);
    EXPECT_EQ(WS::agentOf("Agent:claude"), std::nullopt);
    // With no agent to read, the id itself serves as the name.
    EXPECT_EQ(WS::fallbackName("account:~"), "account:~");
    EXPECT_EQ(WS::fallbackName("account:claude~1a2b3c4d"), "claude");
    EXPECT_TRUE(WS::matches("account:claude~1", "claude", "claude~1"));
    // An account selection compares the full account id, so the primary account does not take in a
    // second one of the same agent.
    EXPECT_FALSE(WS::matches("account:claude", "claude", "claude~1"));
}

TEST(WidgetSelection, PlaceholderIsMadeForTheTimeAsked) {
    WS p = WS::placeholder(1000);
    ASSERT_EQ(p.agents.size(), 1u);
    ASSERT_EQ(p.agents[0].windows.size(), 2u);
    EXPECT_EQ(p.agents[0].windows[0].percent, 42);
    EXPECT_EQ(p.agents[0].windows[1].percent, 67);
    EXPECT_TRUE(p.working.empty());
    EXPECT_EQ(p.today->tokens, 386000000);
    EXPECT_EQ(p.tiles->size(), 6u);
    // A host that lives for days asks again and gets reset times ahead of its own time.
    WS later = WS::placeholder(1000 + 86400 * 3);
    // The first window resets 8100 seconds after the time asked, here at 268300, so a placeholder
    // made once and kept would fail.
    EXPECT_EQ(*later.agents[0].windows[0].resetsAt, 1000 + 86400 * 3 + 8100);
}

}  // namespace
}  // namespace corvwidgets::widget_selection_tests
