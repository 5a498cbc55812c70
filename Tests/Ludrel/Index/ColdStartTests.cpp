#include "Ludrel/Index/ColdStart.h"

#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/TestSupport.h"

using namespace ludrel;
using ludrel::testing::ScopedEnv;
using ludrel::testing::TempDir;

TEST(ColdStart, ColdOnlyWithoutAnyAgentsSavedIndex) {
    TempDir dir;
    EXPECT_TRUE(ColdStart::isCold(dir.path() + "/missing"));
    EXPECT_TRUE(ColdStart::isCold(dir.path()));
    std::ofstream(dir.path() + "/notes.plist") << "x";
    std::ofstream(dir.path() + "/claude.plist.tmp") << "x";
    EXPECT_TRUE(ColdStart::isCold(dir.path()));
    std::ofstream(dir.path() + "/" + SessionIndex::fileName(AgentID::codex)) << "";
    EXPECT_FALSE(ColdStart::isCold(dir.path()));
}

// An index file reached through a link counts as the file would; a link to nothing does not.
TEST(ColdStart, LinksCountOnlyWhenTheyLeadToAFile) {
    TempDir dir;
    const std::string name = SessionIndex::fileName(AgentID::claude);
    std::filesystem::create_symlink(dir.path() + "/gone", dir.path() + "/" + name);
    EXPECT_TRUE(ColdStart::isCold(dir.path()));
    std::ofstream(dir.path() + "/gone") << "";
    EXPECT_FALSE(ColdStart::isCold(dir.path()));
}

// The restarted half of the exchange: the restart's mark is consumed and the tunables go back to what
// they were before it, so nothing started from the program inherits them; the process is named
// after its program again, not "exe" after /proc/self/exe.
TEST(ColdStart, TheRestartedProcessPutsTheEnvironmentBack) {
    char own[16] = {};
    ASSERT_EQ(::prctl(PR_GET_NAME, own, 0, 0, 0), 0);
    char arg0[] = "/opt/tovarin/bin/tovarin";
    char* argv[] = {arg0, nullptr};
    struct Case {
        const char* mark;
        std::optional<std::string> tunables;
    };
    for (const Case& c : {Case{"set:glibc.rtld.nns=2", "glibc.rtld.nns=2"}, Case{"set:", ""}, Case{"unset", std::nullopt}}) {
        ScopedEnv mark("TOVARIN_COLD_START_PREVIOUS_TUNABLES", std::string(c.mark));
        ScopedEnv tunables("GLIBC_TUNABLES", std::string(ColdStart::kTunables));
        ColdStart::prepare(argv, true);
        EXPECT_TRUE(ColdStart::restarted());
        EXPECT_EQ(std::getenv("TOVARIN_COLD_START_PREVIOUS_TUNABLES"), nullptr) << c.mark;
        const char* now = std::getenv("GLIBC_TUNABLES");
        EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.tunables) << c.mark;
        char name[16] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        EXPECT_STREQ(name, "tovarin") << c.mark;
    }
    ::prctl(PR_SET_NAME, own, 0, 0, 0);
}

// No restart is asked for (which would exec this test binary again): a warm start, the user's own
// allocator settings, or the switch turned off all return with the environment as it was.
TEST(ColdStart, NoRestartWhenWarmOrTheUserSetTheAllocator) {
    char arg0[] = "ludrel_tests";
    char* argv[] = {arg0, nullptr};
    ScopedEnv mark("TOVARIN_COLD_START_PREVIOUS_TUNABLES", std::nullopt);
    {
        ScopedEnv tunables("GLIBC_TUNABLES", std::nullopt);
        ColdStart::prepare(argv, false);
        EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
    }
    {
        ScopedEnv tunables("GLIBC_TUNABLES", std::string("glibc.malloc.arena_max=2"));
        ColdStart::prepare(argv, true);
        EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.arena_max=2");
    }
    {
        ScopedEnv tunables("GLIBC_TUNABLES", std::nullopt);
        ScopedEnv off("TOVARIN_COLD_START_RESTART", std::string("0"));
        ColdStart::prepare(argv, true);
        EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
    }
    EXPECT_EQ(std::getenv("TOVARIN_COLD_START_PREVIOUS_TUNABLES"), nullptr);
}
