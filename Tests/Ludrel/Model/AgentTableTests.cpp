// The agent table: every agent has a complete row, and the core's lookups answer from it.
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ludrel;

namespace {

// Fifteen six-digit hex colours, "/", then at least one gradient stop.
bool isPalette(const std::string& text) {
    // Words are split at any whitespace, so the spacing or line breaks of a palette do not matter.
    std::istringstream in(text);
    std::string word;
    int roles = 0, stops = 0;
    bool slash = false;
    while (in >> word) {
        // Only the first slash switches from roles to stops. A second one falls through to the
        // length check and fails there, being one character long.
        if (word == "/" && !slash) {
            slash = true;
            continue;
        }
        // Six characters exactly, so a colour with a leading "#" is refused.
        if (word.size() != 6) return false;
        for (char c : word)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // The conditional yields the counter itself, not a copy, so the increment reaches
        // whichever one applies.
        ++(slash ? stops : roles);
    }
    // A palette without a slash fails even with fifteen valid colours, because its stops stay at
    // 0.
    return roles == 15 && stops > 0;
}

std::string text(AgentID a) { return std::string(rawValue(a)); }

}  // namespace

TEST(AgentTable, EveryAgentHasACompleteRow) {
    ASSERT_EQ(defaultDescriptors().size(), agentCount);
    // Collects the ranks of probed agents only. Inserting a rank twice reports false, so two
    // agents can't compete for the same place in the order of trial.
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
        // A row without a logo must leave the scale at its default; a scale set there would have
        // nothing to act on.
        if (t.look.logo.empty()) EXPECT_EQ(t.look.logoScale, AgentLook{}.logoScale);
        else EXPECT_GT(t.look.logoScale, 0);
        if (t.process.probed()) EXPECT_TRUE(ranks.insert(t.process.rank).second) << "rank " << t.process.rank;
        // Generic names mark some of the executable names as ambiguous, so each must also appear
        // in the full list.
        for (const std::string& name : t.process.genericNames)
            EXPECT_NE(std::find(t.process.exeNames.begin(), t.process.exeNames.end(), name), t.process.exeNames.end());
        if (t.folder) EXPECT_FALSE(t.folder->folder.empty());
        // An agent with accounts needs at least one sign by which its folders are known: a marker
        // directory, a marker file or a login file.
        if (t.hasAccounts())
            EXPECT_FALSE(t.folder->markerDirs.empty() && t.folder->markerFiles.empty() && !t.folder->loginFile);
        // Consent and per-model windows are facts of a vendor's endpoint.
        if (t.limitsNeedConsent() || t.weeklyPerModel) EXPECT_TRUE(t.remoteLimits());
        if (t.summary) {
            EXPECT_FALSE(t.summary->binary.empty());
            EXPECT_FALSE(t.summary->plan.empty());
            // The count compares whole arguments, so the placeholder must stand alone as one
            // argument. Embedded in a longer one, such as "--ask={prompt}", it would count as 0.
            EXPECT_EQ(std::count(t.summary->arguments.begin(), t.summary->arguments.end(), "{prompt}"), 1);
        }
    }
}

TEST(AgentTable, TheProbeTellsEachAgentByTheNamesInItsRow) {
    const auto& matchers = ProcessProbe::matchers();
    // Starting at 0 with a strict comparison requires each rank to be at least 1 and above the one
    // before it. Order matters because a process could fit more than one row.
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
            // The arguments are supplied through a callable. "chat" is there for names that are
            // generic: the name alone would not identify the agent, as the last check of this test
            // shows.
            EXPECT_EQ(ProcessProbe::classify(facts, [&] { return std::vector<std::string>{name, "chat"}; }), a)
                << name;
        }
        // What the agent runs under an interpreter tells it too.
        if (!row.argFragments.empty()) {
            ProcessProbe::Facts facts{"node", "/usr/bin/node", {}};
            // Neither the executable nor its path says anything about the agent here; only the
            // fragment inside the script's path does.
            const std::vector<std::string> args{"node", "/opt/x/" + row.argFragments.front() + "/y.js"};
            EXPECT_EQ(ProcessProbe::classify(facts, [&] { return args; }), a) << row.argFragments.front();
        }
    }
    // The rising ranks rule out an agent matched twice, so a different count means that a matcher
    // is absent or belongs to a row that is not probed.
    EXPECT_EQ(matchers.size(), probed);
    // A generic name alone is no agent's.
    ProcessProbe::Facts q{"q", "/usr/bin/q", {}};
    EXPECT_FALSE(ProcessProbe::classify(q, [] { return std::vector<std::string>{"q", "translate"}; }));
}

TEST(AgentTable, AccountDiscoveryFindsThePrimaryFolderFromTheRow) {
    std::vector<AgentID> withAccounts;
    for (AgentID a : allAgentIDs())
        if (agentTraits(a).hasAccounts()) withAccounts.push_back(a);
    // Compares order as well as content: the agents must come in the order of the identifiers.
    EXPECT_EQ(AccountDiscovery::agents(), withAccounts);
    // Pins the agents that have accounts. Another one also needs an entry in the map of readers
    // below, where at() throws for an unknown agent.
    EXPECT_EQ(withAccounts, (std::vector<AgentID>{AgentID::claude, AgentID::codex}));

    ludrel::testing::TempDir home;
    for (AgentID a : withAccounts) {
        SCOPED_TRACE(text(a));
        const AgentFolder& folder = *agentTraits(a).folder;
        ProviderContext ctx;
        ctx.home = home.path();
        // Captures the context by reference, so each later change to its variables or overrides is
        // seen by the next call. The primary folder is the first one tracked.
        auto primary = [&] {
            const auto found = AccountDiscovery::discover(a, ctx, {}, {});
            return found.tracked.empty() ? std::string() : found.tracked.front().root;
        };
        // The reader reads the folder discovery calls primary, whatever names it.
        const std::map<AgentID, const AgentRoots*> readers = {{AgentID::claude, &ClaudeProvider::agentRoots()},
                                                              {AgentID::codex, &CodexProvider::agentRoots()}};
        auto sameAsReader = [&] { EXPECT_EQ(AccountDiscovery::primaryRoot(a, ctx), readers.at(a)->primary(ctx)); };
        // Nothing has been created in this home, so the primary folder is reported even when it
        // does not exist on disk.
        EXPECT_EQ(primary(), home.path() + "/" + folder.folder);
        sameAsReader();
        // The variable names it, with "~" read as the context's home.
        ctx.env[folder.envVar] = "~/elsewhere/";
        // The trailing slash is dropped as well, so the root compares equal to a path built
        // without one.
        EXPECT_EQ(primary(), home.path() + "/elsewhere");
        sameAsReader();
        // The user's folder choice wins over both.
        ctx.overrides[a] = home.path() + "/chosen";
        // The variable is still set at this point, which is what proves that the override takes
        // precedence over it.
        EXPECT_EQ(primary(), home.path() + "/chosen");
        sameAsReader();
    }
    // An agent without accounts yields an empty list, not an error.
    EXPECT_TRUE(AccountDiscovery::discover(AgentID::gemini, ProviderContext{}, {}, {}).tracked.empty());
    EXPECT_EQ(AccountDiscovery::primaryRoot(AgentID::opencode, ProviderContext{}), "") << "a folder but no accounts";
}

// A folder of the home named like the agent's is a configuration folder by any one of its row's
// markers and by nothing else; the login in each is read by the row's reader.
TEST(AgentTable, ConfigurationFoldersAreToldByTheRowsMarkers) {
    // A login file's content together with the email and plan that discovery should read from it.
    // An absent email means that the login carries none, as with a plain API key.
    struct Login {
        AgentID agent;
        std::string file;  // under the folder
        std::string text;
        std::optional<std::string> email, plan;
    };
    const std::vector<Login> logins = {
        {AgentID::claude, ".claude.json",
         R"({"oauthAccount":{"emailAddress":"c@x.org","organizationType":"claude_pro"}})", "c@x.org", "Pro"},
        {AgentID::codex, "auth.json", R"({"OPENAI_API_KEY":"sk-test"})", std::nullopt, "API key"},
    };
    for (AgentID a : AccountDiscovery::agents()) {
        SCOPED_TRACE(text(a));
        const AgentFolder& folder = *agentTraits(a).folder;
        // A new home for each agent keeps one agent's folders out of the next one's results.
        ludrel::testing::TempDir home;
        ProviderContext ctx;
        ctx.home = home.path();
        const std::string prefix = home.path() + "/" + folder.folder;
        // The primary folder is expected first even though this test never creates it.
        std::vector<std::string> expected = {prefix};
        int n = 0;
        // Each call gives a new name ("-1", "-2" and so on), so the result must be kept in a
        // variable if it is used twice. Folders that should be refused take numbers too.
        auto candidate = [&] { return prefix + "-" + std::to_string(++n); };
        for (const std::string& dir : folder.markerDirs) {
            const std::string path = candidate();
            std::filesystem::create_directories(path + "/" + dir);
            EXPECT_TRUE(AccountDiscovery::looksLikeConfig(a, path, ctx)) << dir;
            expected.push_back(path);
            // The same name as a plain file marks nothing.
            const std::string file = candidate();
            // file() takes a path relative to the temporary home, so the home's path and the slash
            // after it are cut off. This puts a file where a directory is required.
            home.file(file.substr(home.path().size() + 1) + "/" + dir, "{}");
            EXPECT_FALSE(AccountDiscovery::looksLikeConfig(a, file, ctx)) << dir << " as a file";
        }
        for (const std::string& name : folder.markerFiles) {
            const std::string path = candidate();
            home.file(path.substr(home.path().size() + 1) + "/" + name, "{}");
            EXPECT_TRUE(AccountDiscovery::looksLikeConfig(a, path, ctx)) << name;
            expected.push_back(path);
        }
        if (folder.loginFile) {
            const std::string path = candidate();
            std::filesystem::create_directories(path);
            // Where the login file lies is computed by the row from the folder and the home, so it
            // is asked for here instead of being assumed to sit inside the folder.
            home.file(folder.loginFile(path, home.path()).substr(home.path().size() + 1), "{}");
            EXPECT_TRUE(AccountDiscovery::looksLikeConfig(a, path, ctx)) << "login file";
            expected.push_back(path);
        }
        const std::string empty = candidate();
        std::filesystem::create_directories(empty);
        EXPECT_FALSE(AccountDiscovery::looksLikeConfig(a, empty, ctx));
        // Another agent's markers do not count.
        for (AgentID other : AccountDiscovery::agents())
            if (other != a)
                for (const std::string& dir : agentTraits(other).folder->markerDirs)
                    if (std::find(folder.markerDirs.begin(), folder.markerDirs.end(), dir) == folder.markerDirs.end()) {
                        // Markers that both agents share are skipped, since they would rightly
                        // count. The others pile up in the same folder, which must stay
                        // unrecognised after each one.
                        std::filesystem::create_directories(empty + "/" + dir);
                        EXPECT_FALSE(AccountDiscovery::looksLikeConfig(a, empty, ctx)) << text(other) << " " << dir;
                    }

        std::vector<std::string> found;
        for (const AgentAccount& account : AccountDiscovery::discover(a, ctx, {}, {}).tracked) found.push_back(account.root);
        // The primary folder keeps its place at the front and the rest are compared in string
        // order, which is not creation order once there are ten candidates: "-10" comes before
        // "-2". The comparison also shows that none of the refused folders was tracked.
        std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(found, expected);

        for (const Login& login : logins) {
            if (login.agent != a) continue;
            const std::string path = prefix + "-login";
            home.file(folder.folder + "-login/" + login.file, login.text);
            // The folder is passed in explicitly and expected last. Its name also sorts after the
            // numbered candidates, because letters follow digits.
            const auto accounts = AccountDiscovery::discover(a, ctx, {path}, {}).tracked;
            // Stops the test here when nothing was found, as front() and back() are undefined on
            // an empty vector.
            ASSERT_FALSE(accounts.empty());
            EXPECT_EQ(accounts.back().root, path);
            EXPECT_TRUE(accounts.back().signedIn);
            EXPECT_EQ(accounts.back().email, login.email);
            EXPECT_EQ(accounts.back().plan, login.plan);
            EXPECT_FALSE(accounts.front().signedIn) << "the primary folder has no login";
        }
    }
}

TEST(AgentTable, SignInHintsNameTheFolderWhereTheRowSaysSo) {
    // Each occurrence of the placeholder is replaced, not just the first.
    EXPECT_EQ(SignInHints::atFolder("run `X={folder} x` in {folder}", "~/.x"), "run `X=~/.x x` in ~/.x");
    // An opening brace without the exact placeholder is ordinary text and comes back unchanged.
    EXPECT_EQ(SignInHints::atFolder("no folder {here", "~/.x"), "no folder {here");
    // A row that tells another account's folder tells the primary one's too, and names the folder.
    for (AgentID id : allAgentIDs()) {
        const SignInHints& hints = agentTraits(id).signIn;
        if (!hints.signInAt.empty()) EXPECT_FALSE(hints.signIn.empty()) << id;
        if (!hints.expiredAt.empty()) EXPECT_FALSE(hints.expired.empty()) << id;
        // A text for another folder that lacked the placeholder would come out the same for each
        // account and not say which one to sign in to. Empty texts are exempt, since the row then
        // gives no such hint.
        for (const std::string* at : {&hints.signInAt, &hints.expiredAt})
            if (!at->empty()) EXPECT_NE(at->find("{folder}"), std::string::npos) << id;
        // A login kept per folder has no meaning in a row that names no folder.
        if (hints.loginPerFolder) EXPECT_TRUE(agentTraits(id).folder) << id;
    }
}
