/*
 * Checks how agent account folders are found, named and attached to sessions, and how session
 * records outlive their files. The tag and path tests work on plain strings under "/h", while the
 * discovery and deletion tests read real files in a temporary home. A folder's normalised path
 * gives its tag; the tag goes into a secondary account's id and labels the sessions stored under
 * that folder. The last two tests cover the list of transcripts a user deleted and the rule that
 * carries vanished sessions from one scan to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/UserDeletions.h"
#include "Ludrel/Util/Text.h"

namespace accounts_tests {

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

// A temporary home folder that lives as long as the object, so each test using it starts empty and
// leaves no accounts behind for another.
class Home {
public:
    Home() {
        std::string pattern = (fs::temp_directory_path() / "accountsXXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so the pattern must be a mutable
        // string, and it holds the real path only after the call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~Home() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // Creates the parent folders and replaces earlier content. The stream is a temporary, closed
    // at the end of its statement, so the bytes can be read back as soon as this returns.
    void write(const std::string& rel, const std::string& bytes) const {
        fs::create_directories(fs::path(path_ + "/" + rel).parent_path());
        std::ofstream(path_ + "/" + rel, std::ios::binary) << bytes;
    }
    ProviderContext context() const {
        ProviderContext ctx;
        ctx.home = path_;
        return ctx;
    }

private:
    std::string path_;
};

// A source with a single session, whose id is also its title argument's place in the summary;
// tests tell sessions apart by `id` and files by `key`.
CachedSource source(const std::string& key, std::optional<std::string> account, const std::string& id = "s") {
    SessionSummary s(AgentID::claude, id, StorageRef::file(key));
    s.setAccount(std::move(account));
    return CachedSource(key, "fp", {s});
}

}  // namespace

TEST(AccountTag, TagsIdentifiersAndSplitting) {
    // Fixed values, because tags are part of account ids: a change in how they are computed would
    // give existing accounts new ids.
    EXPECT_EQ(AccountTag::of("abc", "/h"), "e25ef552");
    EXPECT_EQ(AccountTag::of("", "/h"), "4fd0bfc1");
    // The path is normalised before it is tagged: "~" becomes the home and the trailing slash
    // goes, so both spellings mean one account.
    EXPECT_EQ(AccountTag::of("~/.codex-2", "/h"), AccountTag::of("/h/.codex-2/", "/h"));
    EXPECT_NE(AccountTag::of("/h/link-to-codex-2", "/h"), AccountTag::of("/h/.codex-2", "/h"));

    // Initialised by position, so reordering the members of AgentAccount changes what these values
    // set.
    AgentAccount primary{AgentID::claude, "/h/.claude", true, {}, {}, {}, {}, false};
    EXPECT_EQ(primary.id(), "claude");
    AgentAccount other = primary;
    other.isPrimary = false;
    other.root = "/h/.claude-work";
    EXPECT_EQ(other.id(), "claude~" + AccountTag::of("/h/.claude-work"));

    using Split = std::optional<std::pair<AgentID, std::optional<std::string>>>;
    // The first "~" after the agent name separates the tag, and later ones belong to it:
    // "claude~a~b" gives "a~b". An empty tag counts as none, a leading "~" is skipped, and an
    // unknown or empty agent name gives no result.
    EXPECT_EQ(AccountTag::split("claude"), Split(std::make_pair(AgentID::claude, std::nullopt)));
    EXPECT_EQ(AccountTag::split("claude~"), Split(std::make_pair(AgentID::claude, std::nullopt)));
    EXPECT_EQ(AccountTag::split("codex~ab12cd34"), Split(std::make_pair(AgentID::codex, std::string("ab12cd34"))));
    EXPECT_EQ(AccountTag::split("claude~a~b"), Split(std::make_pair(AgentID::claude, std::string("a~b"))));
    EXPECT_EQ(AccountTag::split("~claude~x"), Split(std::make_pair(AgentID::claude, std::string("x"))));
    EXPECT_EQ(AccountTag::split("nope~x"), std::nullopt);
    EXPECT_EQ(AccountTag::split(""), std::nullopt);
    EXPECT_EQ(AccountTag::split("~"), std::nullopt);

    AgentAccount::Login none;
    AgentAccount signedIn = other;
    signedIn.email = "a@b";
    signedIn.plan = "Pro";
    signedIn.signedIn = true;
    // A Login that is present but empty clears the email and plan and leaves signedIn alone; an
    // absent Login, below, changes nothing at all.
    AgentAccount cleared = signedIn.applying(none);
    EXPECT_FALSE(cleared.email || cleared.plan);
    EXPECT_TRUE(cleared.signedIn);
    EXPECT_EQ(signedIn.applying(std::nullopt), signedIn);
}

TEST(AccountRoots, NormalisingContainingAndLabelling) {
    // Only "~" alone or before a slash stands for the home, so "~other/x" stays as written.
    // Trailing slashes go, except that "/" remains itself, and a relative path stays relative.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"~", "/h"}, {"~/", "/h"}, {"~/x/", "/h/x"}, {"/a//", "/a"}, {"/", "/"},
        {"", ""},    {"~other/x", "~other/x"},       {"a/b/", "a/b"},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(AccountRoots::standard(in, "/h"), out) << in;

    const std::vector<std::string> roots = {"/h/.claude", "/h/.claude-work"};
    // "/h/.claude" comes first in the list and is also a string prefix of this key, so taking the
    // first textual prefix would pick the wrong account.
    EXPECT_EQ(AccountRoots::root("/h/.claude-work/projects/p/s.jsonl", roots), std::optional<std::string>("/h/.claude-work"));
    EXPECT_EQ(AccountRoots::root("/h/.claude", roots), std::optional<std::string>("/h/.claude"));
    // With nested roots the deepest one wins, whatever its place in the list.
    EXPECT_EQ(AccountRoots::root("/a/b/c", {"/a", "/a/b"}), std::optional<std::string>("/a/b"));
    EXPECT_EQ(AccountRoots::root("/elsewhere", roots), std::nullopt);

    std::vector<CachedSource> sources = {source("/h/.claude/projects/p/a.jsonl", "stale"),
                                         source("/h/.claude-work/projects/p/b.jsonl", std::nullopt),
                                         source("/x/c.jsonl", "old"), CachedSource("/h/.claude-work/empty", "fp", {})};
    // Counts changed labels: "stale" goes because the primary root has none, the second session
    // gains its root's tag, and "old" goes because its file is under no root. The source without
    // sessions adds nothing, hence 3.
    EXPECT_EQ(AccountRoots::tag(sources, roots, "/h/.claude"), 3);
    EXPECT_EQ(sources[0].summaries[0].account(), std::nullopt);
    EXPECT_EQ(sources[1].summaries[0].account(), std::optional<std::string>(AccountTag::of("/h/.claude-work")));
    EXPECT_EQ(sources[2].summaries[0].account(), std::nullopt);
    // The labels already match, so a second pass reports no change.
    EXPECT_EQ(AccountRoots::tag(sources, roots, "/h/.claude"), 0);
    // Only the primary root: every label goes.
    EXPECT_EQ(AccountRoots::tag(sources, {"/h/.claude"}, "/h/.claude"), 1);
    EXPECT_EQ(sources[1].summaries[0].account(), std::nullopt);
    EXPECT_EQ(AccountRoots::tag(sources, {"/h/.claude"}, "/h/.claude"), 0);
}

TEST(AccountDiscovery, ClaudeFoldersOfTheHomeAndAddedOnes) {
    Home home;
    const std::string h = home.path();
    fs::create_directories(h + "/.claude");
    fs::create_directories(h + "/.claude-work/projects");
    // Has neither a projects folder nor a credentials file, and so appears in neither list below.
    fs::create_directories(h + "/.claude-old");
    fs::create_directories(h + "/.claude-b/projects");
    home.write(".claude-a/.credentials.json", "{}");
    // The primary folder's identity is read from the home, beside ".claude"; a secondary folder
    // keeps its own file inside itself, as ".claude-work" does next.
    home.write(".claude.json", R"({"oauthAccount":{"emailAddress":"me@x.org","accountUuid":"u1","organizationType":"claude_max","userRateLimitTier":"default_claude_max_20x"}})");
    home.write(".claude-work/.claude.json", R"({"oauthAccount":{"emailAddress":"w@x.org","organizationType":"claude_team","organizationName":"Team X"}})");
    fs::create_symlink(h + "/.claude-work", h + "/.claude-link");
    fs::create_directories(h + "/extra");

    // The added folders bring in one new account: both spellings of "extra" are the same folder,
    // the link leads to ".claude-work", which is already found, and "missing" does not exist. The
    // last argument moves ".claude-b" to the untracked list.
    AccountDiscovery::Found found = AccountDiscovery::discover(
        AgentID::claude, home.context(), {"~/extra", h + "/extra/", h + "/.claude-link", h + "/missing"}, {h + "/.claude-b"});
    std::vector<std::string> tracked;
    for (const AgentAccount& a : found.tracked) tracked.push_back(a.root);
    // The order matters too: the primary comes first, and the indexes 0 and 2 used below rely on
    // it.
    EXPECT_EQ(tracked, (std::vector<std::string>{h + "/.claude", h + "/.claude-a", h + "/.claude-work", h + "/extra"}));
    ASSERT_EQ(found.untracked.size(), 1u);
    EXPECT_EQ(found.untracked[0].root, h + "/.claude-b");

    const AgentAccount& primary = found.tracked[0];
    EXPECT_TRUE(primary.isPrimary);
    EXPECT_EQ(primary.email, std::optional<std::string>("me@x.org"));
    EXPECT_EQ(primary.plan, std::optional<std::string>("Max 20x"));
    EXPECT_TRUE(primary.signedIn);
    const AgentAccount& work = found.tracked[2];
    EXPECT_FALSE(work.isPrimary);
    EXPECT_EQ(work.organization, std::optional<std::string>("Team X"));
    EXPECT_EQ(work.plan, std::optional<std::string>("Team"));
    // This file names no accountUuid, which leaves the field empty without making the account
    // signed out.
    EXPECT_EQ(work.accountUUID, std::nullopt);
    EXPECT_TRUE(work.signedIn);

    // Half-written: the last good parse answers.
    home.write(".claude.json", R"({"oauthAccount":{"emailAd)");
    // Relies on the discovery above having parsed the whole file in this same process; without
    // that earlier read there would be no "u1" to answer with.
    EXPECT_EQ(ClaudeAccountFile::identity(h + "/.claude", h)->account, std::optional<std::string>("u1"));

    EXPECT_EQ(ClaudeAccountFile::plan("claude_max", std::nullopt), std::optional<std::string>("Max"));
    // The multiplier comes from the end of the tier name: "tier_5x" turns "Max" into "Max 5x".
    // Without a tier the plain name stands, and a free plan has no name.
    EXPECT_EQ(ClaudeAccountFile::plan("claude_max", std::string("tier_5x")), std::optional<std::string>("Max 5x"));
    EXPECT_EQ(ClaudeAccountFile::plan("claude_pro", std::nullopt), std::optional<std::string>("Pro"));
    EXPECT_EQ(ClaudeAccountFile::plan("claude_free", std::nullopt), std::nullopt);
}

TEST(AccountDiscovery, CodexAccountFiles) {
    Home home;
    const std::string h = home.path();
    // Rewrites auth.json and reads it into a fresh AgentAccount, so no field carries over from the
    // previous case.
    auto account = [&](const std::string& auth) {
        home.write(".codex/auth.json", auth);
        AgentAccount a;
        a.agent = AgentID::codex;
        CodexAccountFile::read(h + "/.codex", a);
        return a;
    };
    AgentAccount key = account(R"({"OPENAI_API_KEY":"sk-x"})");
    EXPECT_TRUE(key.signedIn);
    EXPECT_EQ(key.plan, std::optional<std::string>("API key"));
    EXPECT_EQ(key.email, std::nullopt);
    EXPECT_TRUE(account(R"({"tokens":{"access_token":"a"}})").signedIn);
    // {"email":"me@x.org","https://api.openai.com/auth":{"chatgpt_plan_type":"plus","chatgpt_account_id":"acc"}}
    const std::string payload =
        "eyJlbWFpbCI6Im1lQHgub3JnIiwiaHR0cHM6Ly9hcGkub3BlbmFpLmNvbS9hdXRoIjp7ImNoYXRncHRfcGxhbl90eXBlIjoicGx1cyIsImNoYXRncHRfYWNjb3VudF9pZCI6ImFjYyJ9fQ";
    // The claims come from the middle of the token's three dot-separated parts, and the plan
    // "plus" is shown capitalised.
    AgentAccount jwt = account(R"({"tokens":{"id_token":"h.)" + payload + R"(.sig"}})");
    EXPECT_EQ(jwt.email, std::optional<std::string>("me@x.org"));
    EXPECT_EQ(jwt.plan, std::optional<std::string>("Plus"));
    EXPECT_EQ(jwt.accountUUID, std::optional<std::string>("acc"));
    // In a raw literal the \n stays two characters, so it is the JSON parser that puts a line
    // break inside the token. The token yields no email, yet the access token still counts as
    // signed in.
    AgentAccount bad = account(R"({"tokens":{"id_token":"h.e30\n.s","access_token":"a"}})");
    EXPECT_TRUE(bad.signedIn);
    EXPECT_EQ(bad.email, std::nullopt);
    EXPECT_EQ(CodexAccountFile::jwtClaims("onlyone"), std::nullopt);
}

TEST(AccountDiscovery, KeychainServiceNames) {
    const std::vector<std::string> standard = ClaudeKeychainName::candidates("/h/.claude", "/h");
    ASSERT_GE(standard.size(), 2u);
    // The standard folder's first candidate is the bare name; another folder's first candidate
    // ends in a dash and eight characters.
    EXPECT_EQ(standard[0], "Claude Code-credentials");
    const std::vector<std::string> work = ClaudeKeychainName::candidates("/h/.claude-work", "/h");
    EXPECT_EQ(work[0].rfind("Claude Code-credentials-", 0), 0u);
    EXPECT_EQ(work[0].size(), std::string("Claude Code-credentials-").size() + 8);
    // "ba7816bf" begins the SHA-256 of "abc", so the suffix hashes the path as given, without
    // joining it to the home.
    EXPECT_EQ(ClaudeKeychainName::candidates("abc", "/h")[0], "Claude Code-credentials-ba7816bf");
    // A decomposed "é" adds its precomposed form.
    EXPECT_GT(ClaudeKeychainName::candidates("/x/cafe\xcc\x81", "/h").size(),
              ClaudeKeychainName::candidates("/x/caf\xc3\xa9", "/h").size());
}

TEST(UserDeletions, FileRoundTripAndDuplicates) {
    Home home;
    const std::string file = home.path() + "/deleted-transcripts.json";
    // An empty file, broken JSON, an array without strings and an object each read as no
    // deletions.
    for (const std::string& bad : {std::string(""), std::string("{"), std::string("[1,2]"), std::string("{}")}) {
        home.write("deleted-transcripts.json", bad);
        EXPECT_TRUE(UserDeletions(file).paths().empty()) << bad;
    }
    {
        UserDeletions d(file);
        EXPECT_TRUE(d.record("/a/x.jsonl"));
        // Recording a path again succeeds but adds no second entry, as the file's exact bytes show
        // below.
        EXPECT_TRUE(d.record("/a/x.jsonl"));
        EXPECT_TRUE(d.record("/b/y.jsonl"));
        EXPECT_TRUE(d.contains("/a/x.jsonl"));
    }
    std::ifstream in(file);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, R"(["/a/x.jsonl","/b/y.jsonl"])");
    EXPECT_EQ(UserDeletions(file).paths(), (std::set<std::string>{"/a/x.jsonl", "/b/y.jsonl"}));
    // Without a file the deletions are still remembered by the object itself.
    UserDeletions memoryOnly(std::nullopt);
    EXPECT_TRUE(memoryOnly.record("/z"));
    EXPECT_TRUE(memoryOnly.contains("/z"));
}

TEST(RemovedRecords, KeepsVanishedSessionsOfLiveFolders) {
    // Five of the six entries have a reason not to be kept: "moved" turns up under a new key,
    // "here" still exists, "deleted" was removed by the user, "/dead" is not a live folder, and
    // "scanned" is in the set passed in. That leaves "gone".
    std::map<std::string, CachedSource> cache = {
        {"/r/gone.jsonl", source("/r/gone.jsonl", std::nullopt, "gone")},
        {"/r/moved.jsonl", source("/r/moved.jsonl", std::nullopt, "moved")},
        {"/r/here.jsonl", source("/r/here.jsonl", std::nullopt, "here")},
        {"/r/deleted.jsonl", source("/r/deleted.jsonl", std::nullopt, "deleted")},
        {"/dead/x.jsonl", source("/dead/x.jsonl", std::nullopt, "x")},
        {"/r/scanned.jsonl", source("/r/scanned.jsonl", std::nullopt, "scanned")},
    };
    ScanOutput out;
    out.sources.push_back(source("/r/new-place.jsonl", std::nullopt, "moved"));
    auto exists = [](const std::string& k) { return k == "/r/here.jsonl"; };
    auto alive = [](const std::string& k) { return k.rfind("/r/", 0) == 0; };
    auto deleted = [](const std::string& k) { return k == "/r/deleted.jsonl"; };
    EXPECT_EQ(RemovedRecords::keep(out, cache, {"/r/scanned.jsonl"}, 1000, exists, alive, deleted), 1);
    EXPECT_EQ(out.parsedCount, 1);
    ASSERT_EQ(out.sources.size(), 2u);
    EXPECT_EQ(out.sources[1].key, "/r/gone.jsonl");
    EXPECT_EQ(out.sources[1].fingerprint, "removed");
    EXPECT_EQ(out.sources[1].summaries[0].removedAt, 1000);

    // Next scan: carried again with its first time, not counted.
    std::map<std::string, CachedSource> next = {{"/r/gone.jsonl", out.sources[1]}};
    ScanOutput again;
    // The time passed is now 2000, but the record keeps 1000, the time it was first found missing.
    // A return of 0 means nothing newly vanished, not that nothing was kept.
    EXPECT_EQ(RemovedRecords::keep(again, next, {}, 2000, exists, alive, deleted), 0);
    ASSERT_EQ(again.sources.size(), 1u);
    EXPECT_EQ(again.sources[0].summaries[0].removedAt, 1000);
}

}  // namespace accounts_tests
