// The agent table: every agent has a complete row, and the core's lookups answer from it.
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ludrel;

namespace {

// Fifteen six-digit hex colours, "/", then at least one gradient stop.
bool isPalette(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    int roles = 0, stops = 0;
    bool slash = false;
    while (in >> word) {
        if (word == "/" && !slash) {
            slash = true;
            continue;
        }
        if (word.size() != 6) return false;
        for (char c : word)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        ++(slash ? stops : roles);
    }
    return roles == 15 && stops > 0;
}

std::string text(AgentID a) { return std::string(rawValue(a)); }

}  // namespace

TEST(AgentTable, EveryAgentHasACompleteRow) {
    ASSERT_EQ(defaultDescriptors().size(), agentCount);
    std::set<int> ranks;
    for (AgentID a : allAgentIDs()) {
        SCOPED_TRACE(text(a));
        const AgentDescriptor& d = defaultDescriptor(a);
        EXPECT_EQ(d.id, a);
        EXPECT_FALSE(d.name.empty());
        EXPECT_FALSE(d.shortName.empty());
        EXPECT_FALSE(d.vendor.empty());
        EXPECT_FALSE(d.tagline.empty());
        EXPECT_TRUE(d.homepage);
        const AgentTraits& t = agentTraits(a);
        EXPECT_FALSE(t.look.glyph.empty());
        EXPECT_TRUE(isPalette(t.look.light)) << t.look.light;
        EXPECT_TRUE(isPalette(t.look.dark)) << t.look.dark;
        if (t.look.logo.empty()) EXPECT_EQ(t.look.logoScale, AgentLook{}.logoScale);
        else EXPECT_GT(t.look.logoScale, 0);
        if (t.process.probed()) EXPECT_TRUE(ranks.insert(t.process.rank).second) << "rank " << t.process.rank;
        for (const std::string& name : t.process.genericNames)
            EXPECT_NE(std::find(t.process.exeNames.begin(), t.process.exeNames.end(), name), t.process.exeNames.end());
        if (t.accounts) EXPECT_FALSE(t.accounts->folder.empty());
    }
}

TEST(AgentTable, TheProbeTellsEachAgentByTheNamesInItsRow) {
    const auto& matchers = ProcessProbe::matchers();
    int lastRank = 0;
    for (const auto& m : matchers) {
        const ProcessMatch& row = agentTraits(m.agent).process;
        EXPECT_GT(row.rank, lastRank) << text(m.agent) << " tried out of order";
        lastRank = row.rank;
        EXPECT_EQ(m.exeNames, row.exeNames);
        EXPECT_EQ(m.argFragments, row.argFragments);
        EXPECT_EQ(m.pathFragments, row.pathFragments);
    }
    size_t probed = 0;
    for (AgentID a : allAgentIDs()) {
        const ProcessMatch& row = agentTraits(a).process;
        if (!row.probed()) continue;
        ++probed;
        for (const std::string& name : row.exeNames) {
            ProcessProbe::Facts facts{name, "/usr/bin/" + name, {}};
            EXPECT_EQ(ProcessProbe::classify(facts, [&] { return std::vector<std::string>{name, "chat"}; }), a)
                << name;
        }
        // What the agent runs under an interpreter tells it too.
        if (!row.argFragments.empty()) {
            ProcessProbe::Facts facts{"node", "/usr/bin/node", {}};
            const std::vector<std::string> args{"node", "/opt/x/" + row.argFragments.front() + "/y.js"};
            EXPECT_EQ(ProcessProbe::classify(facts, [&] { return args; }), a) << row.argFragments.front();
        }
    }
    EXPECT_EQ(matchers.size(), probed);
    // A generic name alone is no agent's.
    ProcessProbe::Facts q{"q", "/usr/bin/q", {}};
    EXPECT_FALSE(ProcessProbe::classify(q, [] { return std::vector<std::string>{"q", "translate"}; }));
}

TEST(AgentTable, AccountDiscoveryFindsThePrimaryFolderFromTheRow) {
    std::vector<AgentID> withAccounts;
    for (AgentID a : allAgentIDs())
        if (agentTraits(a).accounts) withAccounts.push_back(a);
    EXPECT_EQ(AccountDiscovery::agents(), withAccounts);
    EXPECT_EQ(withAccounts, (std::vector<AgentID>{AgentID::claude, AgentID::codex}));

    ludrel::testing::TempDir home;
    for (AgentID a : withAccounts) {
        SCOPED_TRACE(text(a));
        const AccountHome& accounts = *agentTraits(a).accounts;
        ProviderContext ctx;
        ctx.home = home.path();
        auto primary = [&] {
            const auto found = AccountDiscovery::discover(a, ctx, {}, {});
            return found.tracked.empty() ? std::string() : found.tracked.front().root;
        };
        EXPECT_EQ(primary(), home.path() + "/" + accounts.folder);
        // The variable names it, with "~" read as the context's home.
        ctx.env[accounts.envVar] = "~/elsewhere";
        EXPECT_EQ(primary(), home.path() + "/elsewhere");
        // The user's folder choice wins over both.
        ctx.overrides[a] = home.path() + "/chosen";
        EXPECT_EQ(primary(), home.path() + "/chosen");
    }
    EXPECT_TRUE(AccountDiscovery::discover(AgentID::gemini, ProviderContext{}, {}, {}).tracked.empty());
}
