#include "Ludrel/Providers/Aider/AiderDiscovery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Ludrel/TestSupport.h"

using namespace ludrel;
using namespace ludrel::AiderDiscovery;
using ludrel::testing::homeContext;
using ludrel::testing::TempDir;

namespace {

std::string logIn(const TempDir& home, const std::string& folder) {
    return home.file(folder + "/.aider.chat.history.md", "# aider chat started at 2025-03-14 09:26:53\n");
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(AiderDiscoveryTests, ConfiguredPaths) {
    struct Case {
        const char* text;
        std::optional<std::string> chat;
        std::optional<std::string> input;
    };
    TempDir home;
    const std::vector<Case> cases = {
        {"  chat-history-file:   \"/logs/chat.md\"  # mine\ninput-history-file: '~/in.txt'\n", "/logs/chat.md",
         home.path() + "/in.txt"},
        {"chat-history-file: relative/chat.md\n", std::nullopt, std::nullopt},
        {"chat-history-file: \"\"\nchat-history-file: /second.md\n", std::nullopt, std::nullopt},  // first line counts
        {"chat-history-filename: /x.md\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        home.file(".aider.conf.yml", c.text);
        const Configured got = configuredPaths(homeContext(home.path()));
        EXPECT_EQ(got.chat, c.chat) << c.text;
        EXPECT_EQ(got.input, c.input) << c.text;
    }
    TempDir empty;
    EXPECT_FALSE(configuredPaths(homeContext(empty.path())).chat);
}

TEST(AiderDiscoveryTests, RootsAreDevelopmentFoldersThenHome) {
    TempDir home;
    EXPECT_EQ(roots(home.path()), std::vector<std::string>{home.path()});
    home.folder("projects");
    home.folder("Code");
    home.folder("elsewhere");
    std::filesystem::create_directory_symlink(home.path() + "/elsewhere", home.path() + "/src");
    EXPECT_EQ(roots(home.path()),
              (std::vector<std::string>{home.path() + "/projects", home.path() + "/Code", home.path()}));
}

TEST(AiderDiscoveryTests, WalkDepthSkipsLinksAndOddNames) {
    TempDir home;
    const std::string atFour = logIn(home, "projects/a/b/c/d");
    logIn(home, "projects/a/b/c/d/e");  // depth 5 below the root
    const std::string inHome = home.file(".aider.chat.history.md", "x");
    logIn(home, "projects/node_modules/p");
    logIn(home, "projects/Build/p");
    logIn(home, "projects/Tool.app/p");
    logIn(home, "Downloads/p");
    const std::string deeperDownloads = logIn(home, "stuff/Downloads");
    const std::string odd = logIn(home, std::string("stuff/caf\xE9"));  // Latin-1 name, not UTF-8
    // Symbolic links are never followed: a link to a folder, a linked log, and a loop.
    std::filesystem::create_directory_symlink(home.path() + "/projects", home.path() + "/stuff/again");
    std::filesystem::create_symlink(atFour, home.path() + "/stuff/loop-target");
    home.folder("stuff/linked");
    std::filesystem::create_symlink(atFour, home.path() + "/stuff/linked/.aider.chat.history.md");
    std::filesystem::create_directory_symlink(home.path() + "/stuff", home.path() + "/stuff/self");

    const auto found = walk(roots(home.path()), home.path());
    EXPECT_EQ(sorted(found), sorted({atFour, inHome, deeperDownloads, odd}));
    EXPECT_EQ(std::count(found.begin(), found.end(), atFour), 1);  // the root is walked once
    EXPECT_EQ(found.front(), atFour);                                // roots before the home folder
    EXPECT_EQ(::access(odd.c_str(), F_OK), 0);
}

TEST(AiderDiscoveryTests, WalkStopsAtItsBudgets) {
    TempDir home;
    for (int i = 0; i < 40; ++i) logIn(home, "f" + std::to_string(i));
    WalkLimits few;
    few.maxFolders = 11;  // the home folder and ten below it
    EXPECT_EQ(walk({home.path()}, home.path(), few).size(), 10u);

    // The clock is read at the start and every 32 folders: two seconds later at the first look,
    // the walk ends before the 32nd folder, having read the home folder and 30 below it.
    double now = 0;
    WalkLimits slow;
    slow.clock = [&] { return now += 2.0; };
    slow.maxSeconds = 1.5;
    EXPECT_EQ(walk({home.path()}, home.path(), slow).size(), 30u);
    slow.maxSeconds = 1e9;
    EXPECT_EQ(walk({home.path()}, home.path(), slow).size(), 40u);
}

TEST(AiderDiscoveryTests, FilesOrderFilterAndMemo) {
    TempDir home;
    const std::string walked = logIn(home, "projects/a");
    const std::string named = home.file("notes/chat.md", "x");
    std::filesystem::create_symlink(named, home.path() + "/notes/link.md");
    auto ctx = homeContext(home.path(), 1000);
    EXPECT_FALSE(cached(ctx));
    EXPECT_EQ(files(ctx, {home.path() + "/gone.md", walked}, {named, walked, home.path() + "/notes/link.md"}, {}),
              (std::vector<std::string>{named, walked}));
    EXPECT_EQ(cached(ctx), (std::vector<std::string>{named, walked}));

    const std::string later = logIn(home, "projects/b");
    ctx.now = 1299;  // within five minutes of the walk: the memo serves
    EXPECT_EQ(files(ctx, {}, {}, {}), (std::vector<std::string>{named, walked}));
    ctx.now = 1300;  // five minutes after the walk, not after the last use
    EXPECT_EQ(sorted(files(ctx, {}, {}, {})), sorted({walked, later}));
    ctx.now = 1200;  // a clock that went back walks again
    std::filesystem::remove(later);
    EXPECT_EQ(files(ctx, {}, {}, {}), std::vector<std::string>{walked});

    // Another value of the variable is another memo.
    ctx.env["AIDER_CHAT_HISTORY_FILE"] = "/x";
    EXPECT_FALSE(cached(ctx));
}
