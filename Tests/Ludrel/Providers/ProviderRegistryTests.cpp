/*
 * Checks the registry's list of agent readers, and the resume commands and data folders of the
 * Cline, Roo and Kilo readers. The list is compared by position with the default descriptors and
 * agent ids, then requested by eight threads at once in a fresh process. The later tests need no
 * agent installed: they build summaries and contexts by hand and compare the text that comes back.
 * One of them hands the formatted command to a real shell.
 */
#include "Ludrel/Providers/ProviderRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <thread>

#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/Roo/RooProvider.h"

using namespace ludrel;

TEST(ProviderRegistryTests, OneReaderPerAgentInOrder) {
    const auto& all = ProviderRegistry::all();
    // Asserted before the loop, since each index below is also used on the descriptor and id
    // lists.
    ASSERT_EQ(all.size(), 26u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->descriptor(), defaultDescriptors()[i]) << i;
        // Compares pointers: a lookup by id must return the list's own reader, not a second
        // instance.
        EXPECT_EQ(ProviderRegistry::provider(allAgentIDs()[i]), all[i].get());
        // A reader that cannot find its agent yet still answers every operation without failing.
        ProviderContext ctx;
        ctx.home = "/nonexistent-home";
        EXPECT_FALSE(all[i]->detect(ctx).isInstalled) << i;
        EXPECT_TRUE(all[i]->scan(ctx, {}).sources.empty()) << i;
    }
    auto ids = ProviderRegistry::ids();
    EXPECT_TRUE(std::equal(ids.begin(), ids.end(), allAgentIDs().begin(), allAgentIDs().end()));
    EXPECT_EQ(ProviderRegistry::provider(AgentID::continueDev)->descriptor().name, "Continue");

    auto* roo = dynamic_cast<const RooProvider*>(ProviderRegistry::provider(AgentID::roo));
    ASSERT_TRUE(roo);
    EXPECT_EQ(roo->engine().variant().settingsPrefix, "roo-cline");
    EXPECT_EQ(roo->engine().variant().agent, AgentID::roo);
    auto* kilo = dynamic_cast<const KiloProvider*>(ProviderRegistry::provider(AgentID::kilo));
    ASSERT_TRUE(kilo);
    EXPECT_EQ(kilo->engine().variant().binaries, (std::vector<std::string>{"kilo", "kilocode"}));
    auto* cline = dynamic_cast<const ClineProvider*>(ProviderRegistry::provider(AgentID::cline));
    ASSERT_TRUE(cline);
    EXPECT_EQ(cline->engine().variant().extensionIDs.size(), 1u);
    EXPECT_TRUE(cline->engine().variant().extensionIDs[0].ends_with(".claude-dev"));
}

TEST(ProviderRegistryTests, FirstUseFromEightThreadsGivesOneList) {
    // Run in a fresh process, so that this really is the registry's first use.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child process, so its verdict can come back only as the exit code: 0
    // when all eight threads saw one list of 26 and the same non-null reader.
    EXPECT_EXIT(
        {
            std::latch start(8);
            const void* lists[8] = {};
            const AgentProvider* firsts[8] = {};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    // Holds each thread until the eighth arrives, so that the first calls to all()
                    // compete. Each thread then writes only its own slot, and the slots are read
                    // after the joins.
                    start.arrive_and_wait();
                    lists[i] = &ProviderRegistry::all();
                    firsts[i] = ProviderRegistry::provider(AgentID::antigravity);
                });
            for (auto& t : threads) t.join();
            bool same = true;
            for (int i = 1; i < 8; ++i) same = same && lists[i] == lists[0] && firsts[i] == firsts[0];
            std::_Exit(same && firsts[0] && ProviderRegistry::all().size() == 26 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag is global to the test program, so later death tests get back the earlier style.
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(ProviderRegistryTests, RooResumeQuotesTheSessionID) {
    const auto* roo = ProviderRegistry::provider(AgentID::roo);
    // A task found under the command-line tool's root (its storage key says so).
    SessionSummary task(AgentID::roo, "'; rm -rf ~", StorageRef{StorageRef::Kind::directory, "/t", {}, "cli"});
    task.source = "CLI";
    task.cwd = "/home/me/my proj";
    // The identifier begins with a quote, so it is written as three joined pieces: '' (empty), "'"
    // (the quote itself) and '; rm -rf ~' (the rest as plain text). The folder is quoted because
    // of its space.
    EXPECT_EQ(roo->resumeCommand(task), "cd '/home/me/my proj' && roo --session-id ''\"'\"'; rm -rf ~'");

    task.setNativeID("42");
    task.cwd = "/Users/me/proj";
    EXPECT_EQ(roo->resumeCommand(task), "cd /Users/me/proj && roo --session-id 42");
    task.cwd.reset();
    EXPECT_EQ(roo->resumeCommand(task), "roo --session-id 42");

    // Only top-level tasks of the command-line tool can be resumed, and only Roo has a template.
    auto sub = task;
    sub.parentID = "41";
    EXPECT_FALSE(roo->resumeCommand(sub));
    auto editor = task;
    editor.source = "VS Code";
    editor.storage.key.reset();
    EXPECT_FALSE(roo->resumeCommand(editor));
    auto file = task;
    file.storage.kind = StorageRef::Kind::file;
    EXPECT_FALSE(roo->resumeCommand(file));
    auto asKilo = task;
    asKilo.setAgent(AgentID::kilo);
    EXPECT_FALSE(ProviderRegistry::provider(AgentID::kilo)->resumeCommand(asKilo));
    EXPECT_FALSE(ProviderRegistry::provider(AgentID::cline)->resumeCommand(asKilo));
}

TEST(ProviderRegistryTests, ResumeTemplateSurvivesAShell) {
    // What the shell receives is exactly the identifier, whatever it holds.
    const std::string hostile[] = {"'; rm -rf ~", "$(touch /tmp/x)", "a b\"c`d`\\", "%@", "-n", ""};
    for (const auto& id : hostile) {
        // The quoted identifier takes the place of %@. The identifier "%@" shows that inserted
        // text is not expanded a second time.
        std::string cmd = ClineStores::formatResume("printf '[%s]' %@", id);
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string out;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        EXPECT_EQ(pclose(pipe), 0) << cmd;
        EXPECT_EQ(out, "[" + id + "]") << cmd;
    }
}

TEST(ProviderRegistryTests, ClineDataDir) {
    // CLINE_DATA_DIR wins and is used as the data folder itself, while CLINE_DIR gets "/data"
    // appended. Values are trimmed, and a blank one counts as unset. A lone "~" or a leading "~/"
    // becomes the context's home, but "~other" stays as written.
    struct Case {
        std::map<std::string, std::string> env;
        std::string dir;
    } cases[] = {
        {{}, "/home/u/.cline/data"},
        {{{"CLINE_DATA_DIR", " /srv/cline \n"}}, "/srv/cline"},
        {{{"CLINE_DATA_DIR", "~"}}, "/home/u"},
        {{{"CLINE_DATA_DIR", "~/d"}, {"CLINE_DIR", "/ignored"}}, "/home/u/d"},
        {{{"CLINE_DATA_DIR", "   "}, {"CLINE_DIR", "~/.c"}}, "/home/u/.c/data"},
        {{{"CLINE_DIR", "/opt/cline"}}, "/opt/cline/data"},
        {{{"CLINE_DIR", "~other/x"}}, "~other/x/data"},
    };
    for (const auto& c : cases) {
        ProviderContext ctx;
        ctx.home = "/home/u";
        ctx.env = c.env;
        EXPECT_EQ(ClineStores::clineDataDir(ctx), c.dir);
        if (c.env.empty()) {
            EXPECT_EQ(ClineStores::cline().cliRoots(ctx), (std::vector<std::string>{c.dir}));
        }
    }
    ProviderContext ctx;
    ctx.home = "/home/u";
    EXPECT_EQ(ClineStores::roo().cliRoots(ctx), (std::vector<std::string>{"/home/u/.vscode-mock/global-storage"}));
    EXPECT_EQ(ClineStores::kilo().cliRoots(ctx), (std::vector<std::string>{"/home/u/.kilocode/cli/global"}));
}
