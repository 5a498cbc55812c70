/*
 * These tests check how an agent's data folder is chosen and how its program is found on disk.
 * Most build a ProviderContext by hand, with its own home, environment and overrides, so the
 * result depends on those values and not on the user's account. Where real files matter, they are
 * made in temporary folders or in the test program's own home. SystemFolders is state shared by
 * the whole process, so a test that replaces it has to put the earlier value back before it ends.
 */
#include "Ludrel/Providers/Kit/AgentRoots.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/SystemFolders.h"
#include "Support/PretendMachine.h"

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// The variable and the default folder come from the agent's row (CODEX_HOME, ".codex").
const AgentRoots& sample() {
    // watchPaths lists the first group of folders and then the second, so "state" comes last
    // there.
    static const AgentRoots roots(AgentID::codex, {"sessions", "archived"}, {"state"});
    return roots;
}

}  // namespace

// One context is built up step by step and nothing is cleared, so each new setting has to win over
// those already present.
TEST(AgentRoots, OverrideThenVariableThenDefaultWithTheContextsHome) {
    ProviderContext ctx;
    ctx.home = "/home/other";
    EXPECT_EQ(sample().configured(ctx), "/home/other/.codex");
    ctx.env["CODEX_HOME"] = " \n";  // blank: ignored
    EXPECT_EQ(sample().configured(ctx), "/home/other/.codex");
    // The value is trimmed before "~" is expanded: "  ~/alt \n" becomes "~/alt", then
    // "/home/other/alt".
    ctx.env["CODEX_HOME"] = "  ~/alt \n";
    EXPECT_EQ(sample().configured(ctx), "/home/other/alt");
    ctx.overrides[AgentID::codex] = "~";
    EXPECT_EQ(sample().configured(ctx), "/home/other");
    ctx.overrides[AgentID::codex] = "/data/s/";
    // configured keeps the trailing slash, while primary and roots drop it, so the joined watch
    // paths have a single slash.
    EXPECT_EQ(sample().configured(ctx), "/data/s/");
    EXPECT_EQ(sample().primary(ctx), "/data/s");
    EXPECT_EQ(sample().roots(ctx), std::vector<std::string>{"/data/s"});
    EXPECT_EQ(sample().watchPaths(ctx),
              (std::vector<std::string>{"/data/s/sessions", "/data/s/archived", "/data/s/state"}));
    // An explicit list of roots replaces the override, which is still set here.
    ctx.roots[AgentID::codex] = {"/a", "/b"};
    EXPECT_EQ(sample().roots(ctx), (std::vector<std::string>{"/a", "/b"}));
}

TEST(AgentRoots, DefaultUnderTheDataFolderForXDGAgents) {
    static const AgentRoots xdg(AgentID::opencode, {});
    ProviderContext ctx;
    ctx.home = "/home/other";
    EXPECT_EQ(xdg.primary(ctx), "/home/other/.local/share/opencode");
    EXPECT_FALSE(xdg.isOverridden(ctx));
    // The variable replaces "~/.local/share" and the agent's folder name is still added. An
    // override, below, is the whole path and gets no such suffix.
    ctx.env["XDG_DATA_HOME"] = "/data";
    EXPECT_EQ(xdg.primary(ctx), "/data/opencode");
    ctx.overrides[AgentID::opencode] = "~/mine/";
    EXPECT_EQ(xdg.primary(ctx), "/home/other/mine");
    EXPECT_TRUE(xdg.isOverridden(ctx));
    // Overrides are kept per agent: this context holds one for opencode, which codex must not pick
    // up.
    EXPECT_FALSE(sample().isOverridden(ctx));
}

TEST(AgentRoots, DetectsExistingDataFoldersAndTheProgram) {
    TempDir home;
    ProviderContext ctx;
    ctx.home = home.path();
    EXPECT_FALSE(sample().detect(ctx, "sample").isInstalled);
    EXPECT_THROW(AgentRoots(AgentID::gemini, {}), std::logic_error) << "a row without a folder";

    // One of the two data folders is enough to count as installed, and dataPaths names just the
    // one that exists.
    home.folder(".codex/archived");
    AgentInstallation found = sample().detect(ctx, "sample");
    EXPECT_TRUE(found.isInstalled);
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{home.path() + "/.codex/archived"});
    EXPECT_EQ(found.binaryPath, std::nullopt);

    TempDir bin;
    bin.folder("a/sample");  // a folder named like the program is not it
    bin.file("b/sample", "#!/bin/sh\n");
    ProviderContext binOnly;
    // This home is never created, so isInstalled can come from the program alone.
    binOnly.home = bin.path() + "/empty-home";
    // The relative entry, the empty one and "a" must give no match. The last entry ends in a
    // slash, yet the found path has just one before "sample".
    binOnly.env["PATH"] = "relative/bin::" + bin.path() + "/a:" + bin.path() + "/b/";
    AgentInstallation onlyBinary = sample().detect(binOnly, "sample");
    EXPECT_TRUE(onlyBinary.isInstalled);
    EXPECT_TRUE(onlyBinary.dataPaths.empty());
    EXPECT_EQ(onlyBinary.binaryPath, std::optional<std::string>(bin.path() + "/b/sample"));
}

TEST(FindBinary, InstallerFoldersFirstThenPathEachOnce) {
    ProviderContext ctx;
    ctx.home = "/h";
    // "/opt/x/" loses its slash, "rel" is skipped as relative, and "/h/.local/bin" is already
    // listed among the home's folders.
    ctx.env["PATH"] = "/usr/bin:/opt/x/:rel:/h/.local/bin";
    // The machine's own program folders, which every test program otherwise pretends away.
    const SystemFolders pretended = SystemFolders::current();
    SystemFolders::replace(SystemFolders::machine());
    EXPECT_EQ(binaryCandidates(ctx, "tool", {"/h/.tool/local"}),
              (std::vector<std::string>{"/h/.tool/local/tool", "/h/.local/bin/tool", "/h/.npm-global/bin/tool",
                                        "/h/.bun/bin/tool", "/usr/local/bin/tool", "/usr/bin/tool",
                                        "/home/linuxbrew/.linuxbrew/bin/tool", "/opt/x/tool"}));
    // With the pretended folders back, "/usr/bin" comes from PATH alone and still precedes
    // "/opt/x".
    SystemFolders::replace(pretended);
    EXPECT_EQ(binaryCandidates(ctx, "tool"),
              (std::vector<std::string>{"/h/.local/bin/tool", "/h/.npm-global/bin/tool", "/h/.bun/bin/tool",
                                        "/usr/bin/tool", "/opt/x/tool"}));
}

// A test program's machine has nothing installed but the tools the tests run, whatever this machine
// holds: neither PATH nor the program folders offer a terminal, an editor or an agent's program, until
// a test installs one.
TEST(FindBinary, TestProgramsPretendAMachineWithNothingInstalled) {
    const ProviderContext ctx = ProviderContext::current();
    EXPECT_TRUE(SystemFolders::current().programs.empty());
    EXPECT_EQ(ctx.env.at("PATH"), tovarin::testing::toolsFolder());
    for (const char* program : {"x-terminal-emulator", "xterm", "code", "claude", "codex", "gemini", "cursor-agent"})
        EXPECT_EQ(findBinary(ctx, program), std::nullopt) << program;
    // Finding sh shows that the search itself works, so the empty results above mean something.
    EXPECT_TRUE(findBinary(ctx, "sh")) << "the tests' own tools stay";
    // The home is the program's own, so a tool the user keeps in ~/.local/bin is not seen either.
    if (const char* user = std::getenv("TOVARIN_TEST_USER_HOME")) EXPECT_NE(ctx.home, user);
    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
    {
        const std::string bin = ctx.home + "/.local/bin";
        std::filesystem::create_directories(bin);
        const std::string tool = bin + "/codex";
        std::ofstream(tool) << "#!/bin/sh\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        EXPECT_EQ(findBinary(ctx, "codex"), tool) << "the home's folders are still searched";
        // The home outlives this block, so a codex left here would be found by later lookups.
        std::filesystem::remove(tool);
    }
    {
        tovarin::testing::Installed installed({"claude", "x-terminal-emulator"});
        // A new context is taken after the install, and another after the block, so each lookup
        // sees the environment of its moment.
        const ProviderContext now = ProviderContext::current();
        EXPECT_EQ(findBinary(now, "claude"), installed.path("claude"));
        EXPECT_EQ(findBinary(now, "x-terminal-emulator"), installed.path("x-terminal-emulator"));
    }
    EXPECT_EQ(findBinary(ProviderContext::current(), "claude"), std::nullopt);
}

// Readers that keep their own folder rules expand "~" in the user's folder and the agent's variable
// with the context's home too, never the process's.
TEST(AgentRoots, OtherFolderRulesExpandWithTheContextsHome) {
    ProviderContext ctx;
    ctx.home = "/home/other";
    ctx.overrides[AgentID::amp] = "~/threads";
    EXPECT_EQ(WholeFileSession::folder(ctx, AgentID::amp, "threads", "/fallback"), "/home/other/threads");
    // ".gemini" is added below the variable's folder but not below an override, which wins
    // although the variable stays set.
    ctx.env["GEMINI_CLI_HOME"] = "~/g";
    EXPECT_EQ(GeminiProvider::root(ctx), "/home/other/g/.gemini");
    ctx.overrides[AgentID::gemini] = "~/mine";
    EXPECT_EQ(GeminiProvider::root(ctx), "/home/other/mine");
}
