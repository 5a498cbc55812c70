#include "Ludrel/Model/ClaudeLogin.h"

#include <gtest/gtest.h>

#include "Ludrel/Model/ClaudeLogin.h"
#include "Ludrel/TestSupport.h"

using namespace ludrel;
using Status = ClaudeLogin::StoreAnswer::Status;

namespace {

// Files, a secret store and a clock, all scripted; records what was asked.
struct Fakes {
    std::string home = "/h";
    std::map<std::string, std::string> files;
    std::map<std::string, ClaudeLogin::StoreAnswer> store;
    std::optional<ClaudeLogin::StoreAnswer> storeDefault;
    std::vector<std::string> storeAsked;
    int fileReads = 0;
    double now = 1'700'000'000;
    bool consent = true, allowed = true;

    ClaudeLogin::Access access() {
        ClaudeLogin::Access a;
        a.home = home;
        a.readFile = [this](const std::string& p) -> std::optional<std::string> {
            ++fileReads;
            auto it = files.find(p);
            return it == files.end() ? std::nullopt : std::optional(it->second);
        };
        a.secretStore = [this](const std::string& service) {
            storeAsked.push_back(service);
            auto it = store.find(service);
            if (it != store.end()) return it->second;
            return storeDefault.value_or(ClaudeLogin::StoreAnswer{});
        };
        a.consent = consent;
        a.storeAllowed = allowed;
        a.now = [this] { return now; };
        return a;
    }
};

std::string credentials(std::string token, std::string extra = "") {
    return R"({"claudeAiOauth": {"accessToken": ")" + token + "\"" + extra + "}}";
}

std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const LimitsFailure& failure) {
        return failure.message + " [" + std::to_string(int(failure.retryAfter.value_or(-1))) +
               (failure.retryOnUnlock ? " unlock" : "") + "]";
    }
    return "no failure";
}

}  // namespace

TEST(ClaudeLogin, FileWinsAndIsReadOnlyWithConsent) {
    Fakes f;
    f.files["/h/.claude/.credentials.json"] = credentials("file-token", R"(, "subscriptionType": "max")");
    f.store["Claude Code-credentials"] = {credentials("store-token"), Status::found};
    auto login = ClaudeLogin::read("/h/.claude", f.access(), {});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, "file-token");
    EXPECT_EQ(login->plan, std::optional<std::string>("Max"));
    EXPECT_FALSE(login->service);
    EXPECT_TRUE(f.storeAsked.empty());

    f.files["/h/.claude/.credentials.json"] = "{broken";
    EXPECT_FALSE(ClaudeLogin::read("/h/.claude", f.access(), {}));
    EXPECT_TRUE(f.storeAsked.empty()) << "a credentials file that exists ends the search";

    f.consent = false;
    f.fileReads = 0;
    EXPECT_EQ(message([&] { ClaudeLogin::read("/h/.claude", f.access(), {}); }),
              "Allow Tovarin to read Claude Code's login (its credentials file or the Secret Service keyring) in "
              "Settings ▸ Usage & Limits to show Claude's live limits. [3600]");
    EXPECT_EQ(f.fileReads, 0) << "nothing is read before the user agrees";
}

TEST(ClaudeLogin, StoreStatuses) {
    struct Case {
        std::string folder;
        ClaudeLogin::StoreAnswer answer;
        std::string want;
    };
    const Case cases[] = {
        {"/h/.claude", {{}, Status::notFound},
         "Claude Code isn't signed in on this computer (no credentials file or keyring item) — run `claude` and log "
         "in. [900]"},
        {"/h/.claude-work", {{}, Status::notFound},
         "No login in ~/.claude-work yet (no credentials file or keyring item) — run `CLAUDE_CONFIG_DIR=~/.claude-work "
         "claude` and log in. [900]"},
        {"/h/.claude", {{}, Status::locked},
         "Your keyring was locked, so the Secret Service couldn't hand over Claude Code's login. Trying again once "
         "it's unlocked. [300 unlock]"},
        {"/h/.claude", {{}, Status::declined},
         "Access to Claude Code's login in the keyring was declined. Choose Try again, then allow it when the Secret "
         "Service asks. [3600]"},
        {"/h/.claude", {{}, Status::timedOut},
         "The Secret Service didn't answer in time with Claude Code's login; trying again later. [300]"},
        {"/h/.claude", {{}, Status::failed, -25291},
         "Couldn't read Claude Code's login from the Secret Service (-25291). [1800]"},
    };
    for (const auto& c : cases) {
        Fakes f;
        f.storeDefault = c.answer;
        EXPECT_EQ(message([&] { ClaudeLogin::read(c.folder, f.access(), {}); }), c.want);
    }
    Fakes f;
    f.allowed = false;
    EXPECT_EQ(message([&] { ClaudeLogin::read("/h/.claude", f.access(), {}); }),
              "Test run: Claude Code's login isn't read. [3600]");
    EXPECT_FALSE(ClaudeLogin::read("/h/.claude", f.access(), {"x"})) << "a later search just ends";
}

TEST(ClaudeLogin, StoreNamesInOrderAndExpiry) {
    Fakes f;
    f.store["Claude Code-credentials"] = {{}, Status::notFound};
    const auto names = ClaudeKeychainName::candidates("/h/.claude", "/h");
    ASSERT_GE(names.size(), 2u);
    f.store[names[1]] = {credentials("second", R"(, "expiresAt": 1700000000000)"), Status::found};
    auto login = ClaudeLogin::read("/h/.claude", f.access(), {});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, "second");
    EXPECT_EQ(login->service, names[1]);
    EXPECT_EQ(login->expires, f.now) << "an expiry equal to now is still valid";

    // The same instant in every unit the agents write, and one millisecond before it.
    for (std::string expiry : {"1700000000", "1700000000000", "1700000000000000", "1700000000000000000",
                               "\"2023-11-14T22:13:20Z\""}) {
        f.files["/h/.claude/.credentials.json"] = credentials("t", ", \"expiresAt\": " + expiry);
        EXPECT_TRUE(ClaudeLogin::read("/h/.claude", f.access(), {})) << expiry;
    }
    f.files["/h/.claude/.credentials.json"] = credentials("t", R"(, "expiresAt": 1699999999999)");
    EXPECT_EQ(message([&] { ClaudeLogin::read("/h/.claude", f.access(), {}); }),
              "Claude login expired — run `claude` once to refresh it. [600]");
    f.files["/h/.claude-2/.credentials.json"] = credentials("t", R"(, "expiresAt": 1699999999999)");
    EXPECT_EQ(message([&] { ClaudeLogin::read("/h/.claude-2", f.access(), {}); }),
              "Claude login expired — run `CLAUDE_CONFIG_DIR=~/.claude-2 claude` once to refresh it. [600]");
}

TEST(ClaudeLogin, ResolveKeepsOnlyALoginThatFits) {
    ludrel::testing::TempDir dir;
    Fakes f;
    f.home = dir.path();
    const std::string folder = dir.path() + "/.claude-work";
    dir.file(".claude-work/.claude.json", R"({"oauthAccount": {"accountUuid": "right", "emailAddress": "r@x"}})");
    f.files[folder + "/.credentials.json"] = credentials("wrong-token");
    const auto names = ClaudeKeychainName::candidates(folder, f.home);
    f.store[names[0]] = {credentials("right-token", R"(, "subscriptionType": "team")"), Status::found};
    auto owner = [](const std::string& token) -> std::optional<ClaudeLogin::Owner> {
        ClaudeLogin::Owner o;
        o.account = token == "right-token" ? "right" : "other";
        o.email = token == "right-token" ? "r@x" : "o@x";
        return o;
    };
    auto login = ClaudeLogin::resolve(folder, f.access(), owner);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, "right-token");
    EXPECT_FALSE(ClaudeLogin::shown(*login, folder, f.home)) << "the list already shows the right owner";

    // No stored login fits: no login at all rather than another account's limits.
    f.store.clear();
    EXPECT_FALSE(ClaudeLogin::resolve(folder, f.access(), owner));

    // An owner lookup that fails ends the search with the login found.
    auto failing = [](const std::string&) -> std::optional<ClaudeLogin::Owner> { throw std::runtime_error("net"); };
    login = ClaudeLogin::resolve(folder, f.access(), failing);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, "wrong-token");
    EXPECT_FALSE(login->owner);

    // Without an account file the first login stands, and its owner is shown.
    const std::string bare = dir.path() + "/.claude-bare";
    f.files[bare + "/.credentials.json"] = credentials("right-token", R"(, "subscriptionType": "team")");
    login = ClaudeLogin::resolve(bare, f.access(), [](const std::string&) {
        ClaudeLogin::Owner o;
        o.account = "u";
        o.email = "e@x";
        o.organizationName = "Org";
        return std::optional(o);
    });
    ASSERT_TRUE(login);
    auto shown = ClaudeLogin::shown(*login, bare, f.home);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->email, std::optional<std::string>("e@x"));
    EXPECT_EQ(shown->organization, std::optional<std::string>("Org")) << "kept for the Team plan";
    EXPECT_EQ(shown->accountUUID, std::optional<std::string>("u"));
}

TEST(ClaudeLogin, OwnerFromProfile) {
    auto o = ClaudeLogin::Owner::fromProfile(*JSONText::parseObject(
        R"({"account": {"uuid": "a", "email_address": "x@y"}, "organization": {"uuid": "o", "name": ""}})"));
    EXPECT_EQ(o.account, std::optional<std::string>("a"));
    EXPECT_EQ(o.email, std::optional<std::string>("x@y"));
    EXPECT_EQ(o.organization, std::optional<std::string>("o"));
    EXPECT_FALSE(o.organizationName);
    EXPECT_FALSE(o.matches({std::string("b"), std::nullopt}));
    EXPECT_TRUE(o.matches({std::string("a"), std::string("o")}));
    EXPECT_FALSE(o.matches({std::nullopt, std::string("p")}));
    EXPECT_TRUE(o.matches({}));
}

TEST(ClaudeLoginCache, ReusesWhileMoreThanAMinuteLeft) {
    Fakes f;
    int lookups = 0;
    auto owner = [&](const std::string&) {
        ++lookups;
        return std::optional<ClaudeLogin::Owner>();
    };
    ClaudeLoginCache cache;
    f.files["/h/.claude/.credentials.json"] = credentials("t", ", \"expiresAt\": " + std::to_string(f.now + 61));
    ASSERT_TRUE(cache.login("/h/.claude", std::string("me"), f.access(), owner));
    const int reads = f.fileReads;
    EXPECT_TRUE(cache.login("/h/.claude", std::string("me"), f.access(), owner));
    EXPECT_EQ(f.fileReads, reads) << "61 s left: reused";
    EXPECT_TRUE(cache.login("/h/.claude", std::nullopt, f.access(), owner));
    EXPECT_EQ(f.fileReads, reads) << "a request without a name takes any entry";
    cache.login("/h/.claude", std::string("someone else"), f.access(), owner);
    EXPECT_EQ(f.fileReads, reads + 1) << "another name is read again";
    f.now += 1;  // 60 s left
    cache.login("/h/.claude", std::nullopt, f.access(), owner);
    EXPECT_EQ(f.fileReads, reads + 2);
    cache.clear("/h/.claude");
    cache.login("/h/.claude", std::nullopt, f.access(), owner);
    EXPECT_EQ(f.fileReads, reads + 3);
    EXPECT_GT(lookups, 0);
}
