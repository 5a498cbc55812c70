/*
 * Checks the application's fixed names and the folders it derives from HOME and the XDG variables.
 * The folder tests set the environment through ScopedEnv objects first and then ask AppIdentity,
 * whose answers must follow the values set at that moment, since one process goes through several
 * of them. Expected paths are built under a temporary root that the fixture makes before each test
 * and deletes after it.
 */
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Index/FormerIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include "Ludrel/TestSupport.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

using ludrel::testing::ScopedEnv;

class AppIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ludrel-ident-XXXXXX";
        // mkdtemp replaces the X's in place, so tmpl must be a writable array, and root takes the
        // name only once the folder exists.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(AppIdentityTest, Constants) {
    EXPECT_EQ(AppIdentity::name, "Tovarin");
    EXPECT_EQ(AppIdentity::supportDirName, "Tovarin");
    EXPECT_EQ(AppIdentity::urlScheme, "tovarin");
    EXPECT_NE(AppIdentity::bundleID.find('.'), std::string_view::npos);
    const std::string& site = AppIdentity::website();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(site.rfind("https://", 0), 0u);
    EXPECT_EQ(site.find('/', 8), std::string::npos) << "scheme and host only";
    EXPECT_EQ(&site, &AppIdentity::website()) << "made once";
}

TEST_F(AppIdentityTest, SupportFoldersFollowXDG) {
    ScopedEnv home("HOME", (root / "home").string());
    {
        ScopedEnv xdg("XDG_DATA_HOME", (root / "data").string() + "/");
        // The slash that ends the variable's value is dropped from the result.
        EXPECT_EQ(AppIdentity::supportBase(), (root / "data").string());
        std::string dir = AppIdentity::supportDirectory();
        EXPECT_EQ(dir, (root / "data" / "Tovarin").string());
        EXPECT_TRUE(fs::is_directory(dir)) << "made, with its parents, by the access";
        // Removed while running: the next access makes it again.
        fs::remove_all(dir);
        EXPECT_EQ(AppIdentity::supportDirectory(), dir);
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_EQ(FormerIdentity::supportDirectory(), (root / "data" / "Corvane").string());
        // The former folder's path has been asked for by now, and unlike the current one, asking
        // must not create it.
        EXPECT_FALSE(fs::exists(FormerIdentity::supportDirectory())) << "nothing created";
    }
    // Unset, empty, blank or relative values are ignored in favour of ~/.local/share.
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("  "), std::optional<std::string>("rel/data")}) {
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(AppIdentity::supportBase(), (root / "home" / ".local" / "share").string()) << value.value_or("(unset)");
    }
}

// The application's other folders come from here too, with the same rule: a relative, empty or blank
// value is ignored.
TEST_F(AppIdentityTest, ConfigRuntimeAndDataFoldersFollowXDG) {
    ScopedEnv home("HOME", (root / "home").string());
    ScopedEnv data("XDG_DATA_HOME", (root / "data").string());
    struct Case {
        std::optional<std::string> config, runtime, dirs;
        std::string wantConfig, wantRuntime;
        std::vector<std::string> wantDirs;
    };
    const std::string r = root.string();
    // The first row drops trailing slashes and, from the list, the relative and empty entries. The
    // others fall back to defaults, except the runtime folder, which has none and comes back
    // empty. The data home leads the list in every row.
    const std::vector<Case> cases = {
        {r + "/conf/", r + "/run/", "/opt/share:rel/share::/usr/share/",
         r + "/conf", r + "/run", {r + "/data", "/opt/share", "/usr/share"}},
        {std::nullopt, std::nullopt, std::nullopt, r + "/home/.config", "", {r + "/data", "/usr/local/share", "/usr/share"}},
        {"rel/conf", "rel/run", "  ", r + "/home/.config", "", {r + "/data", "/usr/local/share", "/usr/share"}},
    };
    for (const Case& c : cases) {
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv dirs("XDG_DATA_DIRS", c.dirs);
        EXPECT_EQ(AppIdentity::configBase(), c.wantConfig);
        EXPECT_EQ(AppIdentity::runtimeDirectory(), c.wantRuntime);
        EXPECT_EQ(AppIdentity::dataDirectories(), c.wantDirs);
    }
}

TEST_F(AppIdentityTest, AFileInTheWayIsNotAnError) {
    ScopedEnv xdg("XDG_DATA_HOME", root.string());
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // folder is asked for.
    std::ofstream(root / "Tovarin") << "not a folder";
    EXPECT_EQ(AppIdentity::supportDirectory(), (root / "Tovarin").string());
    // The path is still returned, but the file holding that name is neither replaced nor removed.
    EXPECT_TRUE(fs::is_regular_file(root / "Tovarin"));
}

}  // namespace
