/*
 * Checks the session summary from two sides: its stored form, and the values it derives from its
 * fields. The stored-form tests start from filled(), which sets every optional key listed here,
 * and from a bare summary, then compare what comes back through property list, JSON and direct
 * record routes. Damaged variants show which keys are required and that one bad record in a list
 * leaves the others readable. The remaining tests build small summaries and check id, title,
 * project root, time span, usage sums and term matching, mostly through tables of inputs and
 * results. Titles are worked out by resolveTitle, so it has to run after the title fields are set.
 */
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/SessionMatch.h"

#include "Ludrel/Util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace session_summary_tests {

using namespace ludrel;

namespace {
constexpr double kTen = 1714557600;  // 2024-05-01T10:00:00Z

// These 27 keys are written even for a bare summary, and decoding throws when one of them is
// absent.
const std::set<std::string> kRequired = {
    "agent",          "nativeID",      "title",        "titleSource",     "isProgrammatic", "activeMs",
    "promptCount",    "messageCount",  "toolCallCount", "toolErrorCount", "artifactCount",  "agentOwnFileCount",
    "publishedCount", "toolCounts",    "models",        "tokens",         "requests",       "usage",
    "activity",       "webSearches",   "webFetches",    "sizeBytes",      "pendingToolCall", "endedOnAssistant",
    "searchText",     "storage",       "extras"};
// These 21 keys appear only when their field is set. A new optional field should be added both
// here and in filled(): if filled() leaves it unset, no key is written and the comparison of key
// sets cannot notice it.
const std::set<std::string> kOptional = {
    "account", "customTitle", "generatedTitle", "firstPrompt", "lastPrompt",  "cwd",         "gitBranch", "gitRepo",
    "source",  "parentID",    "copyOf",         "createdAt",   "updatedAt",   "published",   "publishedFormat", "recordedCost",
    "agentVersion", "removedAt", "agentStatus", "archived", "managed"};

std::set<std::string> keysOf(const Coded& c) {
    std::set<std::string> keys;
    for (const auto& [k, v] : *c.dict()) keys.insert(k);
    return keys;
}
Coded without(Coded c, const std::string& key) {
    std::erase_if(std::get<CodedDict>(c.value), [&](const auto& e) { return e.first == key; });
    return c;
}
Coded with(Coded c, const std::string& key, Coded value) {
    for (auto& [k, v] : std::get<CodedDict>(c.value))
        if (k == key) v = std::move(value);
    return c;
}

// Gives each optional field a value, so that losing any one key in storage makes the decoded
// summary unequal to this one. Two calls build equal summaries, which lets tests compare against a
// fresh one.
SessionSummary filled() {
    SessionSummary s(AgentID::continueDev, "parent/agent-77", {StorageRef::Kind::directory, "/h/.x/s1", {"/h/.x/s1.meta"}, "k"});
    s.setAccount("1a2b3c4d");
    s.customTitle = "Named";
    s.generatedTitle = "Generated";
    s.firstPrompt = "first";
    s.lastPrompt = "last";
    s.cwd = "/home/me/app";
    s.gitBranch = "main";
    s.gitRepo = "git@example.net:me/app.git";
    s.source = "cli";
    s.isProgrammatic = true;
    s.parentID = "parent";
    s.copyOf = "parent/agent";
    // The fractions .125 and .5 are exact in binary, so a round trip can be checked with plain
    // equality.
    s.createdAt = kTen + 0.125;
    s.updatedAt = kTen + 3600.5;
    s.activeMs = 1234;
    s.promptCount = 2;
    s.messageCount = 9;
    s.toolCallCount = 4;
    s.toolErrorCount = 1;
    s.artifactCount = 3;
    s.agentOwnFileCount = 1;
    s.publishedCount = 1;
    s.published = std::vector<PublishedPage>{{"https://example.net/p", "T", "a1", kTen, kTen + 5, "u", true, "i", "k"}};
    s.publishedFormat = 2;
    s.toolCounts = {{"Bash", 3}, {"Edit", 1}};
    s.models = {{"opus", 2}};
    s.tokens = {10, 20, 30, 40, 5};
    s.requests = 2;
    s.recordedCost = 0.42;
    s.usage = {{1905064, "opus", {10, 20, 30, 40, 5}, 2, 0.42}};
    s.activity = {{1905064, 600, 2}};
    s.agentVersion = "1.2.3";
    s.webSearches = 1;
    s.webFetches = 2;
    s.sizeBytes = 4096;
    s.pendingToolCall = true;
    s.endedOnAssistant = true;
    s.searchText = "first last naïve";
    s.agentStatus = "running";
    s.archived = true;
    s.managed = true;
    s.extras = {{"continue", "1.2.3"}};
    s.removedAt = kTen + 7200;
    // Comes after customTitle is set, since the title is derived from it: here "Named", with
    // custom as its source.
    s.resolveTitle();
    return s;
}
}  // namespace

TEST(SessionSummaryStoredForm, RoundTripsFullAndBare) {
    const SessionSummary full = filled();
    const SessionSummary bare(AgentID::codex, "abc", StorageRef::file("/h/.codex/s.jsonl"));
    for (const SessionSummary& s : {full, bare}) {
        const Coded c = encodeRecord(s);
        const SessionSummary viaPlist = decodeRecord<SessionSummary>(Plist::fromBinary(Plist::toBinary(c)));
        const SessionSummary viaJSON = decodeRecord<SessionSummary>(CodedJSON::fromJSON(CodedJSON::toJSON(c)));
        // Goes from record to bytes and back without the test handling a Coded value, so this
        // route has to agree with the one through encodeRecord.
        const SessionSummary inPlace = Plist::readRecord<SessionSummary>(Plist::recordToBinary(s));
        EXPECT_EQ(viaPlist, s);
        EXPECT_EQ(viaJSON, s);
        EXPECT_EQ(inPlace, s);
        // The id is made again from the stored fields, not stored itself.
        EXPECT_EQ(inPlace.id(), s.id());
        // Both outputs are parsed before they are compared, so the two writers must agree on
        // content but may lay out their bytes differently.
        EXPECT_EQ(Plist::fromBinary(Plist::recordToBinary(s)), Plist::fromBinary(Plist::toBinary(c)));
        EXPECT_EQ(std::hash<SessionSummary>()(viaPlist), std::hash<SessionSummary>()(s));
    }
    std::set<std::string> all = kRequired;
    all.insert(kOptional.begin(), kOptional.end());
    // 27 required and 21 optional keys give 48 only if the two sets share no key.
    EXPECT_EQ(all.size(), 48u);
    EXPECT_EQ(keysOf(encodeRecord(full)), all);
    // Absent optionals leave no key; empty maps, lists and texts are still written.
    const Coded bareCoded = encodeRecord(bare);
    // Set equality works both ways: a bare summary may neither drop a required key nor write an
    // optional one.
    EXPECT_EQ(keysOf(bareCoded), kRequired);
    EXPECT_TRUE(bareCoded.find("toolCounts")->dict()->empty());
    EXPECT_TRUE(bareCoded.find("usage")->array()->empty());
    EXPECT_EQ(*bareCoded.find("agent"), Coded(std::string("codex")));
    // The stored text is the agent's raw value, which differs from the enumerator name
    // continueDev.
    EXPECT_EQ(*encodeRecord(full).find("agent"), Coded(std::string("continue")));
    // Interned texts and flat maps keep the stored form of strings and dictionaries.
    EXPECT_EQ(*encodeRecord(full).find("cwd"), Coded(std::string("/home/me/app")));
    EXPECT_EQ(*encodeRecord(full).find("toolCounts"), Coded(CodedDict{{"Bash", Coded(int64_t(3))}, {"Edit", Coded(int64_t(1))}}));
    EXPECT_EQ(*encodeRecord(full).find("extras"), Coded(CodedDict{{"continue", Coded(std::string("1.2.3"))}}));
}

TEST(SessionSummaryStoredForm, ReadingIsStrict) {
    const Coded full = encodeRecord(filled());
    for (const std::string& key : kRequired)
        EXPECT_THROW(decodeRecord<SessionSummary>(without(full, key)), CodingError) << key;
    // Each optional key may be missing, but its absence has to show. If filled() left that field
    // unset, or equality ignored it, the decoded summary would equal filled() and this check would
    // fail.
    for (const std::string& key : kOptional) {
        const SessionSummary s = decodeRecord<SessionSummary>(without(full, key));
        EXPECT_NE(s, filled()) << key;
    }
    EXPECT_EQ(decodeRecord<SessionSummary>(without(full, "cwd")).cwd, std::nullopt);

    Coded extra = full;
    // A key that the reader does not know is ignored. Appending puts it at the end, so the
    // dictionary is sorted again before decoding.
    std::get<CodedDict>(extra.value).emplace_back("aNewField", Coded(int64_t(1)));
    sortCodedDict(std::get<CodedDict>(extra.value));
    EXPECT_EQ(decodeRecord<SessionSummary>(extra), filled());

    const Coded storage = *full.find("storage");
    // One value is wrong per case while the other keys stay valid. Texts must match exactly, so
    // the enumerator name "continueDev" is refused where "continue" is read; the text "2" is not
    // converted to a number; and faults inside storage, tokens or a usage entry fail the whole
    // summary.
    const std::pair<const char*, Coded> bad[] = {
        {"agent", Coded(std::string("Claude"))},
        {"agent", Coded(std::string("continueDev"))},
        {"titleSource", Coded(std::string("Custom"))},
        {"storage", with(storage, "kind", Coded(std::string("folder")))},
        {"tokens", without(*full.find("tokens"), "reasoning")},
        {"promptCount", Coded(std::string("2"))},
        {"usage", Coded(CodedArray{Coded(CodedDict{})})},
    };
    for (const auto& [key, value] : bad)
        EXPECT_THROW(decodeRecord<SessionSummary>(with(full, key, value)), CodingError) << key;
}

TEST(SessionSummaryStoredForm, OneDamagedRecordDoesNotCostTheOthers) {
    const SessionSummary a = filled();
    const SessionSummary b(AgentID::gemini, "g1", StorageRef::file("/g1.json"));
    // Two good records surround one without a required key and one that is not a dictionary, so
    // the reader has to carry on after each failure and still reach the last record.
    const Coded list = CodedArray{encodeRecord(a), without(encodeRecord(a), "searchText"), Coded(int64_t(3)),
                                  encodeRecord(b)};
    std::vector<std::string> errors;
    // The survivors keep their order, and each skipped element adds one message: four in, two
    // back, two errors.
    const auto back = decodeEach<SessionSummary>(Plist::fromBinary(Plist::toBinary(list)), &errors);
    EXPECT_EQ(back, (std::vector<SessionSummary>{a, b}));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("searchText"), std::string::npos);
    // Tolerance applies to the elements only. A top-level value that is no list still throws.
    EXPECT_THROW(decodeEach<SessionSummary>(encodeRecord(b)), CodingError);
}

// A call ledger is stored as the calls it holds when written: every kind of call (timed or not, with a
// cost, premium requests, a copy, counts that take the most bytes), and again after it changed, by
// itself or in a copy of the summary that shared its calls.
TEST(SessionSummaryStoredForm, ACallLedgerStoresTheCallsItHoldsWhenWritten) {
    SessionSummary s(AgentID::claude, "c1", StorageRef::file("/c1.jsonl"));
    // The ledger is optional and starts out absent, so it has to be created before calls can be
    // added.
    s.calls.emplace();
    s.calls->add(CallLedger::keyOf("m1|r1"), kTen, "claude-opus", TokenUsage{10, 20, 30, 40, 5}, 0.25);
    s.calls->add(CallLedger::keyOf("m2|r2"), std::nullopt, "claude-haiku", TokenUsage{1, 2, 0, 0, 0}, std::nullopt, true, 1.5);
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // The largest 64-bit count, a negative count, a key of 0 and an empty model name must all come
    // back unchanged.
    s.calls->add(0, kTen + 1, "", TokenUsage{most, -1, 0, most, 0});
    // Encodes afresh on each use, so it shows what the summary holds at that moment. The result is
    // returned by value and outlives the temporary summary it was read from.
    auto stored = [](const SessionSummary& x) {
        return decodeRecord<SessionSummary>(Plist::fromBinary(Plist::toBinary(encodeRecord(x)))).calls->calls();
    };
    EXPECT_EQ(stored(s), s.calls->calls());

    const SessionSummary before = s;  // shares the calls
    // Adding to one summary must leave the copy alone: s now stores four calls while before still
    // stores three.
    s.calls->add(CallLedger::keyOf("m3|r3"), kTen + 2, "claude-opus", TokenUsage{7, 0, 0, 0, 0});
    EXPECT_EQ(stored(s).size(), 4u);
    EXPECT_EQ(stored(before), before.calls->calls());
    EXPECT_EQ(stored(before).size(), 3u);
    // s has already been written with four calls, so bytes kept from that write would be out of
    // date here; the fifth call has to appear.
    s.calls->add(CallLedger::keyOf("m4|r4"), kTen + 3, "claude-sonnet", TokenUsage{8, 0, 0, 0, 0});
    EXPECT_EQ(stored(s), s.calls->calls());
    EXPECT_EQ(stored(s).size(), 5u);
}

// The id is the agent's raw value, a colon and the native id, followed by "~" and the account when
// one is set. Each setter has to bring it up to date, whatever the order of the calls.
TEST(SessionSummary, IdentityAndParent) {
    SessionSummary s(AgentID::codex, "abc", StorageRef::file("/x"));
    EXPECT_EQ(s.id(), "codex:abc");
    EXPECT_EQ(s.parentSessionID(), std::nullopt);
    s.setAccount("1a2b3c4d");
    EXPECT_EQ(s.id(), "codex:abc~1a2b3c4d");
    // An empty account is still an account: the "~" stays with nothing after it. Only nullopt
    // removes it.
    s.setAccount("");
    EXPECT_EQ(s.id(), "codex:abc~");
    s.setNativeID("def");
    s.setAgent(AgentID::kilo);
    EXPECT_EQ(s.id(), "kilo:def~");
    s.setAccount(std::nullopt);
    EXPECT_EQ(s.id(), "kilo:def");
    EXPECT_EQ(SessionSummary().id(), "claude:");

    SessionSummary c(AgentID::claude, "child", StorageRef::file("/x"));
    c.parentID = "p1";
    // The parent's id is built with the child's own agent and account, so p1 gains the same
    // "~1a2b3c4d" suffix as soon as the child gets an account.
    EXPECT_EQ(c.parentSessionID(), "claude:p1");
    c.setAccount("1a2b3c4d");
    EXPECT_EQ(c.parentSessionID(), "claude:p1~1a2b3c4d");
    EXPECT_EQ(SessionSummary(AgentID::continueDev, "n", StorageRef::file("/x")).id(), "continue:n");
}

TEST(SessionSummary, SpanMs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A span of 1.5 seconds gives 1500, and 0.4 ms gives 0. A missing time, a reversed pair or a
    // NaN also gives 0, and spans too large for 64 bits stop at the maximum instead of overflowing
    // in the conversion.
    struct Case {
        std::optional<double> created, updated;
        int64_t ms;
    } cases[] = {
        {kTen, kTen + 1.5, 1500},
        {kTen + 1.5, kTen, 0},
        {kTen, kTen + 0.0004, 0},
        {std::nullopt, kTen, 0},
        {kTen, std::nullopt, 0},
        {kTen, nan, 0},
        {-1e300, 1e300, std::numeric_limits<int64_t>::max()},
        {0, std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        SessionSummary s(AgentID::claude, "x", StorageRef::file("/x"));
        s.createdAt = c.created;
        s.updatedAt = c.updated;
        EXPECT_EQ(s.spanMs(), c.ms) << c.created.value_or(-1) << " " << c.updated.value_or(-1);
    }
}

TEST(SessionSummary, ProjectRootAndName) {
    // The root is the folder before a worktree marker, with trailing slashes dropped. A marker
    // needs something after it, so a path that ends in /.worktrees is kept whole. With two markers
    // the cut is at .claude/worktrees, leaving /a/.worktrees/b. An empty folder has no root,
    // whereas /.worktrees/x has a root that is an empty text; both show a dash as the name.
    struct Case {
        std::optional<std::string> cwd;
        std::optional<std::string> root;
        std::string name;
    } cases[] = {
        {"/Users/me/app/.claude/worktrees/fix-1", "/Users/me/app", "app"},
        {"/Users/me/app/", "/Users/me/app", "app"},
        {"/", "/", "/"},
        {"///", "/", "/"},
        {"/Users/me/app/.worktrees", "/Users/me/app/.worktrees", ".worktrees"},
        {"/a/.worktrees/b/.claude/worktrees/c", "/a/.worktrees/b", "b"},
        {"/Users/me/app/.codex/worktrees/x/y", "/Users/me/app", "app"},
        {"/Users/me/app/.cursor/worktrees/x", "/Users/me/app", "app"},
        {"/.worktrees/x", "", "\u2014"},
        {"relative", "relative", "relative"},
        {"", std::nullopt, "\u2014"},
        {std::nullopt, std::nullopt, "\u2014"},
    };
    for (const auto& c : cases) {
        SessionSummary s(AgentID::claude, "x", StorageRef::file("/x"));
        s.cwd = c.cwd;
        EXPECT_EQ(s.projectRoot(), c.root) << c.cwd.value_or("<none>");
        EXPECT_EQ(s.projectName(), c.name) << c.cwd.value_or("<none>");
    }
}

TEST(SessionSummary, CwdShortUsesTheHomeFolder) {
    SessionSummary s(AgentID::claude, "x", StorageRef::file("/x"));
    EXPECT_EQ(s.cwdShort(), "");
    // Builds the path from the actual home folder, so the test does not depend on who runs it.
    s.cwd = PathDisplay::home() + "/proj";
    EXPECT_EQ(s.cwdShort(), "~/proj");
    s.cwd = "/opt/elsewhere";
    EXPECT_EQ(s.cwdShort(), "/opt/elsewhere");
}

TEST(SessionSummary, ResolveTitle) {
    // Sources are tried in the order custom, generated, prompt, fallback, and one that is blank
    // after trimming is passed over. Line breaks become spaces, and a prompt of 200 letters is cut
    // to 160 plus an ellipsis. The fallback takes the last non-empty part of the native id, at
    // most eight characters: "parent/agent-77" gives "agent-77" and "a/b/" gives "b". With slashes
    // alone, the whole id is used.
    struct Case {
        std::string nativeID;
        std::optional<std::string> custom, generated, prompt;
        std::string title;
        TitleSource source;
    } cases[] = {
        {"id", "  Mine  ", "Gen", "p", "Mine", TitleSource::custom},
        {"id", "   ", "Fix login", "p", "Fix login", TitleSource::generated},
        {"id", std::nullopt, "\n", "line one\nline two", "line one line two", TitleSource::prompt},
        {"id", std::nullopt, std::nullopt, std::string(200, 'a'), std::string(160, 'a') + "\u2026", TitleSource::prompt},
        {"1234567890abcdef", std::nullopt, std::nullopt, " ", "Session 12345678", TitleSource::fallback},
        {"parent/agent-77", std::nullopt, std::nullopt, std::nullopt, "Session agent-77", TitleSource::fallback},
        {"a/b/", std::nullopt, std::nullopt, std::nullopt, "Session b", TitleSource::fallback},
        {"///", std::nullopt, std::nullopt, std::nullopt, "Session ///", TitleSource::fallback},
        {"", std::nullopt, std::nullopt, std::nullopt, "Session ", TitleSource::fallback},
        // Eight characters, not eight bytes: accented letters and an emoji family stay whole.
        {"e\u0301e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467abcdefgh", std::nullopt, std::nullopt, std::nullopt,
         "Session e\u0301e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467abcde", TitleSource::fallback},
    };
    for (const auto& c : cases) {
        SessionSummary s(AgentID::claude, c.nativeID, StorageRef::file("/x"));
        s.customTitle = c.custom;
        s.generatedTitle = c.generated;
        s.firstPrompt = c.prompt;
        s.resolveTitle();
        EXPECT_EQ(s.title, c.title) << c.nativeID;
        EXPECT_EQ(s.titleSource, c.source) << c.nativeID;
    }
}

TEST(SessionSummary, ConstructionDefaultsAndEmptiness) {
    SessionSummary s(AgentID::gemini, "n-1", StorageRef::file("/x"));
    // A new summary shows its bare native id. The form "Session n-1" would appear only after
    // resolveTitle.
    EXPECT_EQ(s.title, "n-1");
    EXPECT_EQ(s.titleSource, TitleSource::fallback);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.hasCustomTitle());
    EXPECT_FALSE(s.isRemoved());
    EXPECT_TRUE(s.tokens.isZero());
    s.customTitle = "Renamed";
    s.resolveTitle();
    EXPECT_TRUE(s.hasCustomTitle());
    // There are still no messages, so a custom title alone is enough to make a session count as
    // not empty.
    EXPECT_FALSE(s.isEmpty());

    SessionSummary m(AgentID::gemini, "n-2", StorageRef::file("/x"));
    m.messageCount = 1;
    EXPECT_FALSE(m.isEmpty());
    m.removedAt = kTen;
    EXPECT_TRUE(m.isRemoved());

    SessionSummary a = filled(), b = filled();
    // The search text is changed through edit(), and equality has to notice a difference in this
    // field alone.
    b.searchText.edit() += "x";
    EXPECT_NE(a, b);
}

TEST(SessionSummary, PrimaryModel) {
    SessionSummary s(AgentID::claude, "x", StorageRef::file("/x"));
    EXPECT_EQ(s.primaryModel(), std::nullopt);
    s.models = {{"a", 3}, {"b", 5}};
    EXPECT_EQ(s.primaryModel(), "b");
    // Three models tie at 4 and the alphabetically first one wins. It is written in the middle, so
    // taking the first or last entry as listed would not pass.
    s.models = {{"zeta", 4}, {"alpha", 4}, {"mid", 4}, {"low", 1}};
    EXPECT_EQ(s.primaryModel(), "alpha");
}

TEST(SessionSummary, UsageAndActivitySince) {
    SessionSummary s(AgentID::claude, "x", StorageRef::file("/x"));
    const int32_t ten = Slot::of(kTen);
    // Three neighbouring slots: one before kTen, the one that holds it and the one after. Their
    // counts of 1, 10 and 100 make it visible in a sum which slots were included.
    s.usage = {{ten - 1, "m", {1, 0, 0, 0, 0}, 1, std::nullopt},
               {ten, "m", {10, 1, 0, 0, 2}, 1, std::nullopt},
               {ten + 1, "n", {100, 0, 0, 0, 0}, 1, std::nullopt}};
    s.activity = {{ten - 1, 900, 0}, {ten, 300, 1}, {ten + 1, 60, 0}};
    // Seven minutes past kTen still falls in its slot, and a slot that has begun counts whole.
    // That gives 10 + 100 = 110 input tokens across both models, and 300 + 60 = 360 active
    // seconds.
    EXPECT_EQ(s.tokensSince(kTen + 7 * 60), (TokenUsage{110, 1, 0, 0, 2}));
    EXPECT_EQ(s.activeSecondsSince(kTen + 7 * 60), 360);
    EXPECT_EQ(s.tokensSince(kTen + 3600), TokenUsage::zero);
    EXPECT_EQ(s.activeSecondsSince(kTen + 3600), 0);
    EXPECT_EQ(s.activeSecondsSince(0), 1260);
}

TEST(SessionSummary, MatchesEveryTermInItsTextOrShortFields) {
    SessionSummary s(AgentID::claude, "ID-One", StorageRef::file("/logs/x.jsonl"));
    s.customTitle = "Ärger MIT Straße";
    // Puts the custom title into title, which the matching below looks at.
    s.resolveTitle();
    s.cwd = "/Work/App";
    s.gitBranch = "Feature/X";
    s.searchText = "fixed the flaky retry";
    // All terms must be found, though each may be in a different field, and an empty list matches
    // everything. Terms are given in lower case while the fields keep capitals. "app feature"
    // would match if folder and branch were simply joined with a space.
    const struct {
        std::vector<std::string> terms;
        bool matches;
    } cases[] = {
        {{}, true},
        {{"flaky", "retry"}, true},
        {{"ärger", "straße"}, true},        // the title, lower-cased here
        {{"/work/app", "feature/x"}, true},  // folder and branch
        {{"id-one", "flaky"}, true},         // native id and text together
        {{"flaky", "missing"}, false},
        {{"app feature"}, false},  // a term never spans two fields
    };
    for (const auto& c : cases) EXPECT_EQ(sessionMatches(s, c.terms), c.matches) << ::testing::PrintToString(c.terms);
}

}  // namespace session_summary_tests
