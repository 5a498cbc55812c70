#include "Ludrel/Index/ColdStart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

// Huge pages only for a first scan that asks for them; the pad for any start; nothing over the user's own tunables,
// which stay as they were, and no setting left in the environment for the programs started later.
TEST(ColdStart, TheSettingFollowsTheStartAndTheUsersTunables) {
    struct Case {
        bool cold;
        std::optional<std::string> tunables;
        std::optional<std::string> huge;
        ColdStart::Setting expected;
    };
    const std::vector<Case> cases = {
        {true, std::nullopt, std::nullopt, ColdStart::Setting::padded},
        {false, std::nullopt, std::nullopt, ColdStart::Setting::padded},
        {true, std::nullopt, "0", ColdStart::Setting::padded},
        {true, std::nullopt, "yes", ColdStart::Setting::padded},
        {true, std::nullopt, "1", ColdStart::Setting::hugePages},
        {false, std::nullopt, "1", ColdStart::Setting::padded},
        {true, "glibc.rtld.nns=2", "1", ColdStart::Setting::hugePages},
        {true, "glibc.malloc.arena_max=2", "1", ColdStart::Setting::untouched},
        {true, "glibc.malloc.arena_max=2", std::nullopt, ColdStart::Setting::untouched},
        {false, "glibc.rtld.nns=2:glibc.malloc.hugetlb=0", std::nullopt, ColdStart::Setting::untouched},
    };
    for (const Case& c : cases) {
        ScopedEnv tunables("GLIBC_TUNABLES", c.tunables);
        ScopedEnv huge("TOVARIN_COLD_START_HUGE_PAGES", c.huge);
        EXPECT_EQ(ColdStart::settingFor(c.cold), c.expected) << c.cold << " " << c.tunables.value_or("-") << " " << c.huge.value_or("-");
        EXPECT_EQ(std::getenv("GLIBC_TUNABLES") ? std::optional<std::string>(std::getenv("GLIBC_TUNABLES")) : std::nullopt, c.tunables);
    }
}
