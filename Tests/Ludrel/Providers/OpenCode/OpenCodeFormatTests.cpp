/*
 * Checks the steps that turn stored OpenCode data into a session summary, mostly without a
 * database. First come the rules for tokens, paths, titles and patches, then the reading of JSON
 * into message and part rows, then the summary builder on rows made by hand, and last the store
 * that keeps sessions as JSON files. The builder tests share small helpers that fill in only the
 * fields a case needs, while the file store works on a temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeLegacyStore.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"
#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/TestSupport.h"

namespace open_code_format_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// Dereferences the result at once, so the text has to be a valid JSON object.
JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

}  // namespace

TEST(OpenCodeFormat, TokenRule) {
    struct Case {
        const char* json;
        std::optional<TokenUsage> want;
    };
    // The expected values run input, output, cache read, cache write, reasoning. Output includes
    // reasoning, so 5 + 3 gives 8, and reasoning alone gives an output of 2. One usable count is
    // enough for a result, with the bad ones at 0; with none there is no usage at all.
    const std::vector<Case> cases = {
        {R"({"input":10,"output":5,"reasoning":3,"cache":{"read":100,"write":7}})", TokenUsage{10, 8, 100, 7, 3}},
        // A negative count, a text or a fraction is no count.
        {R"({"input":-4,"output":"12"})", std::nullopt},
        {R"({"input":30,"output":12.5})", TokenUsage{30, 0, 0, 0, 0}},
        {R"({})", std::nullopt},
        {R"({"cache":{}})", std::nullopt},
        {R"({"reasoning":2})", TokenUsage{0, 2, 0, 0, 2}},
        {R"({"cache":{"read":5}})", TokenUsage{0, 0, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        const JSONObject o = obj(c.json);
        EXPECT_EQ(OpenCodeFormat::tokens(&o), c.want) << c.json;
    }
}

TEST(OpenCodeFormat, PathsTitlesPatchesAndPrompts) {
    const std::string home = PathDisplay::home();
    // An absolute path is trimmed but keeps its dots, while a relative one is joined to the base
    // and cleaned up: src/../lib/x.c in /w/p becomes /w/p/lib/x.c, and too many dots stop at the
    // root. An empty path stays empty, but one of blanks gives the base. Only a tilde alone or
    // before a slash means the home directory, so ~bob/x is left as it is.
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> paths = {
        {" /a/../b ", "/w", "/a/../b"},
        {"src/../lib/x.c", "/w/p", "/w/p/lib/x.c"},
        {"rel/x", std::nullopt, "rel/x"},
        {"", "/", ""},
        {"~", "/w", home},
        {"~/notes.txt", std::nullopt, home + "/notes.txt"},
        {"~bob/x", "/w", "~bob/x"},
        {"  ", "/w/./p/", "/w/p"},
        {"../../../x", "/w", "/x"},
    };
    for (const auto& [path, base, want] : paths) EXPECT_EQ(OpenCodeFormat::resolve(path, base), want) << path;

    // Milliseconds are optional, but the time has to be complete and end the title, so that a
    // title a user has extended is not taken for a default.
    EXPECT_TRUE(OpenCodeFormat::isDefaultTitle("New session - 2025-01-02T03:04:05.678Z"));
    EXPECT_TRUE(OpenCodeFormat::isDefaultTitle("Child session - 2025-01-02T03:04:05Z"));
    EXPECT_FALSE(OpenCodeFormat::isDefaultTitle("New session - 2025-01-02T03:04:05Z tail"));
    EXPECT_FALSE(OpenCodeFormat::isDefaultTitle("New session - 2025-01-02"));

    // A move yields both names, the old one and the new one. Blanks around a name are cut, those
    // inside it stay.
    EXPECT_EQ(OpenCodeFormat::patchTextFiles("*** Begin Patch\n*** Update File: a.c\n*** Move to: b.c\n@@\n-x\n+y\n"
                                             "*** Add File:  c d.txt \n+z\n*** End Patch"),
              (std::vector<std::string>{"a.c", "b.c", "c d.txt"}));

    const std::vector<std::pair<std::string, std::string>> prompts = {
        {"\"Create hello.txt now\"", "Create hello.txt now"},
        {"\"one\"", "\"one\""},                      // no space: may be what the user typed
        {"\"say \"hi\" please\"", "\"say \"hi\" please\""},  // another quote inside
        {"plain words", "plain words"},
    };
    for (const auto& [in, want] : prompts) EXPECT_EQ(OpenCodeFormat::promptText(in), want) << in;

    // A worktree of / says nothing about the project, so the directory takes its place.
    OCSession s;
    s.worktree = "/";
    s.directory = "/w";
    EXPECT_EQ(OpenCodeFormat::diffBase(s), "/w");
}

TEST(OpenCodeFormat, ClassificationMemoEmptiesWhenFull) {
    const ArtifactKind kind = OpenCodeFormat::classify("/home/dev/shop/src/a.c");
    EXPECT_EQ(OpenCodeFormat::classify("/home/dev/shop/src/a.c"), kind);
    // The memo outlives a single test, so the loop starts from the current count. With n entries
    // it adds limit + 1 - n new paths and ends one above the limit. The next new path then empties
    // the memo and is stored as its only entry.
    for (size_t i = OpenCodeFormat::memoCount(); i <= OpenCodeFormat::memoLimit; ++i)
        OpenCodeFormat::classify("/memo/" + std::to_string(i));
    EXPECT_GT(OpenCodeFormat::memoCount(), OpenCodeFormat::memoLimit);
    OpenCodeFormat::classify("/memo/one-more");
    EXPECT_EQ(OpenCodeFormat::memoCount(), 1u);
}

TEST(OpenCodeRecords, RowsFromStoredJSON) {
    const OCMessage m(obj(R"({"id":"m1","role":"assistant","model":{"providerID":"p","id":"x"},"mode":"build",)"
                          R"("error":{"type":7,"name":3},"summary":true,"cost":"0.5"})"),
                      std::nullopt, 10);
    EXPECT_EQ(m.model, "x");
    EXPECT_EQ(m.provider, "p");
    EXPECT_EQ(m.agent, "build");
    // The error's name is a number and not text, so a general word stands in and the message still
    // counts as failed.
    EXPECT_EQ(m.error, "Error");
    EXPECT_TRUE(m.isSummary);
    // A cost written as text is read as a number, unlike a token count, where text is no count.
    EXPECT_EQ(m.cost, 0.5);
    const OCMessage u(obj(R"({"role":"user","tokens":{"input":5},"cost":1,)"
                          R"("summary":{"diffs":[{"file":"a"},{"file":""},{}]}})"),
                      std::nullopt, 0);
    // Tokens and a cost on a user message are ignored, and its summary is an object with diffs
    // rather than the flag a reply has.
    EXPECT_EQ(u.tokens, std::nullopt);
    EXPECT_EQ(u.cost, std::nullopt);
    EXPECT_EQ(u.diffFiles, std::vector<std::string>{"a"});

    const OCPart patch(obj(R"({"id":"p","type":"tool","tool":"apply_patch","state":{"status":"completed",)"
                           R"("metadata":{"files":[{"movePath":"","filePath":"a"},{"movePath":"c","filePath":"b"},{}]}}})"),
                       "m", std::nullopt, 0);
    // An empty movePath falls back to filePath, which gives a; a filled one wins over it, which
    // gives c and not b. The entry with neither is skipped.
    EXPECT_EQ(patch.patchFiles, (std::vector<std::string>{"a", "c"}));
    const OCPart text(obj(R"({"type":"text","text":"hi","synthetic":1})"), "m", std::nullopt, 0);
    EXPECT_TRUE(text.synthetic);
    const OCPart snap(obj(R"({"type":"patch","files":["x","",3]})"), "m", std::nullopt, 0);
    EXPECT_EQ(snap.snapshotFiles, std::vector<std::string>{"x"});
}

// ---------------------------------------------------------------- builder

namespace {

// Seconds, as the rows hold them, while the summary's activeMs is in milliseconds.
constexpr double T = 1700000000;

OCMessage message(std::string id, std::string role, std::optional<double> created,
                  std::optional<TokenUsage> tokens = std::nullopt, std::optional<double> completed = std::nullopt) {
    OCMessage m;
    m.id = std::move(id);
    m.role = std::move(role);
    m.created = created;
    m.completed = completed;
    m.tokens = tokens;
    m.model = "claude-sonnet-4-5";
    return m;
}

OCPart part(std::string message, std::string id, std::string type) {
    OCPart p;
    p.messageID = std::move(message);
    p.id = std::move(id);
    p.type = std::move(type);
    return p;
}

OCPart text(std::string message, std::string id, std::string t) {
    OCPart p = part(std::move(message), std::move(id), "text");
    p.text = std::move(t);
    return p;
}

OCPart step(std::string message, std::string id, TokenUsage u, std::optional<double> created = std::nullopt) {
    OCPart p = part(std::move(message), std::move(id), "step-finish");
    p.stepTokens = u;
    p.created = created;
    return p;
}

std::optional<SessionSummary> build(const std::vector<OCMessage>& ms, const std::vector<OCPart>& ps,
                                    std::optional<std::string> title = "Work") {
    OCSession s;
    s.id = "ses_1";
    s.title = std::move(title);
    s.directory = "/home/dev/shop";
    return OpenCodeSummaryBuilder::build(s, ms, ps, StorageRef::file("/x"), 0, std::nullopt);
}

}  // namespace

TEST(OpenCodeSummaryBuilder, TitlesAndPrompts) {
    // With no messages, a default or blank title leaves nothing to show and there is no summary; a
    // real title alone is enough for one.
    EXPECT_FALSE(build({}, {}, "New session - 2025-01-02T03:04:05Z"));
    EXPECT_FALSE(build({}, {}, "   "));
    EXPECT_TRUE(build({}, {}, "Real title"));

    auto s = build({message("m1", "user", T), message("m2", "user", T + 1), message("m3", "user", T + 2)},
                   {text("m1", "p1", "  \"Fix the cart\"  "), part("m2", "p2", "compaction"), text("m2", "p3", "hidden"),
                    [] {
                        OCPart p = part("m3", "p4", "file");
                        p.mime = "image/png";
                        return p;
                    }()},
                   "New session - 2025-01-02T03:04:05Z");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->promptCount, 2) << "the compaction message is no prompt; the image alone is";
    EXPECT_EQ(s->firstPrompt, "Fix the cart");
    EXPECT_EQ(s->lastPrompt, "Fix the cart");
    EXPECT_FALSE(s->generatedTitle);
    EXPECT_EQ(s->title, "Fix the cart");
    // The stored default title gives way to the first prompt for display but can still be
    // searched, in lower case.
    EXPECT_NE(s->searchText->find("new session"), std::string::npos);
}

TEST(OpenCodeSummaryBuilder, TokenRuleCases) {
    const TokenUsage stepUsage{40, 10, 5, 0, 0};
    struct Case {
        const char* name;
        std::vector<OCMessage> messages;
        std::vector<OCPart> parts;
        TokenUsage tokens;
        int64_t requests;
    };
    // Several steps add up and replace the message's own tokens: 3 x 40 = 120 in, 3 x 10 = 30 out
    // and 3 x 5 = 15 cached, not the 1000 on the message, and each step is a request. A reply with
    // no usage makes no request, but its model is still listed.
    const std::vector<Case> cases = {
        // Zero counts at message level still mid-stream: the step holds the real usage.
        {"zero message tokens, one step", {message("a", "assistant", T, TokenUsage{})}, {step("a", "s", stepUsage)},
         stepUsage, 1},
        {"no message tokens, one step", {message("a", "assistant", T)}, {step("a", "s", stepUsage)}, stepUsage, 1},
        {"message tokens win over one step", {message("a", "assistant", T, TokenUsage{99, 1, 0, 0, 0})},
         {step("a", "s", stepUsage)}, TokenUsage{99, 1, 0, 0, 0}, 1},
        {"three steps", {message("a", "assistant", T, TokenUsage{1000, 0, 0, 0, 0})},
         {step("a", "s1", stepUsage, T + 1), step("a", "s2", stepUsage), step("a", "s3", stepUsage, T + 3)},
         TokenUsage{120, 30, 15, 0, 0}, 3},
        {"nothing at all", {message("a", "assistant", T)}, {}, TokenUsage{}, 0},
    };
    for (const Case& c : cases) {
        auto s = build(c.messages, c.parts);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->tokens, c.tokens) << c.name;
        EXPECT_EQ(s->requests, c.requests) << c.name;
        EXPECT_EQ(s->models.count("claude-sonnet-4-5"), 1u) << c.name;
    }
    // Zero tokens with a cost still make a request. A cost that is not a number must not reach the
    // sum, as it would turn the whole total into one.
    OCMessage costly = message("a", "assistant", T, TokenUsage{});
    costly.cost = 0.25;
    auto s = build({costly}, {});
    EXPECT_EQ(s->requests, 1);
    EXPECT_EQ(s->recordedCost, 0.25);
    costly.cost = std::nan("");
    EXPECT_EQ(build({costly}, {})->recordedCost, std::nullopt);
}

TEST(OpenCodeSummaryBuilder, SpansFilesAndLiveFlags) {
    auto s = build({message("u", "user", T), message("a", "assistant", T + 300, TokenUsage{1, 1, 0, 0, 0}, T + 3600),
                    message("b", "assistant", T + 4000, std::nullopt, T + 4010)},
                   {text("u", "p0", "Go"), text("a", "p1", "Done"),
                    [] {
                        OCPart p = part("a", "p2", "tool");
                        p.tool = "Write";  // not a write tool: the test is case-sensitive
                        p.status = "completed";
                        p.filePath = "a.txt";
                        return p;
                    }(),
                    [] {
                        OCPart p = part("a", "p3", "tool");
                        p.tool = "WebFetch";
                        p.status = "completed";
                        return p;
                    }(),
                    [] {
                        OCPart p = part("b", "p4", "tool");
                        p.tool = "apply_patch";
                        p.status = "running";
                        p.patchFiles = {"b.txt"};
                        return p;
                    }(),
                    text("b", "p5", "patching"), text("orphan", "p6", "ignored entirely")});
    ASSERT_TRUE(s);
    // The first reply runs from T + 300 to T + 3600 but is counted only up to T + 2100, which is
    // 1800 s after its start. The second adds its 10 s from T + 4000 on.
    EXPECT_EQ(s->activeMs, (2100 + 10) * 1000) << "10:00 to 10:35, then the second reply alone";
    // Neither file counts: Write is not the name of a write tool, and the patch to b.txt is still
    // running.
    EXPECT_EQ(s->artifactCount, 0);
    EXPECT_EQ(s->webFetches, 1);
    EXPECT_EQ(s->toolCounts.at("Write"), 1);
    EXPECT_TRUE(s->pendingToolCall);
    // The text after the running tool does not end the turn, as the call is still open.
    EXPECT_FALSE(s->endedOnAssistant);
}

// ---------------------------------------------------------------- legacy store

TEST(OpenCodeLegacyStore, KeysFollowTheLoadedIdAndPartFiles) {
    TempDir dir;
    const std::string storage = dir.path() + "/storage";
    // The id inside the file differs from the file's name, and the messages lie under ses_2.
    // Looking them up by the file name would find none.
    const std::string file = dir.file("storage/session/p1/ses_1.json", R"({"id":"ses_2","title":"Moved"})");
    dir.file("storage/session/.cache/ses_x.json", R"({"id":"ses_x"})");
    dir.file("storage/message/ses_2/msg_a.json", R"({"role":"user","time":{"created":5}})");
    dir.file("storage/part/msg_a/prt_b.json", R"({"type":"text","text":"second"})");
    dir.file("storage/part/msg_a/prt_a.json", R"({"type":"text","text":"first","id":null})");
    dir.file("storage/part/msg_a/prt_c.txt", "ignored");
    EXPECT_EQ(OpenCodeLegacyStore::sessionFiles(storage), std::vector<std::string>{file});

    const auto key = OpenCodeLegacyStore::fingerprint(file);
    auto loaded = OpenCodeLegacyStore::load(file);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->entries.size(), 1u);
    // The message's JSON has no id, so the file name supplies it.
    EXPECT_EQ(loaded->entries[0].info.str("id"), "msg_a");
    ASSERT_EQ(loaded->entries[0].parts.size(), 2u);
    // Parts come in the order of their file names, so prt_a is first although it was written
    // second. An id that is there but null is kept as null; only a missing one is filled in from
    // the file name, as for prt_b.
    EXPECT_TRUE(loaded->entries[0].parts[0].find("id")->isNull());
    EXPECT_EQ(loaded->entries[0].parts[1].str("id"), "prt_b");

    // A part that streams in changes the key.
    dir.file("storage/part/msg_a/prt_d.json", R"({"type":"text","text":"third"})");
    EXPECT_NE(OpenCodeLegacyStore::fingerprint(file), key);

    const CachedSource parsed = OpenCodeLegacyStore::parse(file, "k");
    ASSERT_EQ(parsed.summaries->size(), 1u);
    EXPECT_EQ(parsed.summaries->front().nativeID(), "ses_2");
    EXPECT_EQ(parsed.summaries->front().firstPrompt, "first\nsecond\nthird");

    // Without an id the file gives no session, but the result still carries the key it was parsed
    // under.
    const std::string broken = dir.file("storage/session/p1/ses_3.json", R"({"title":"no id"})");
    const CachedSource none = OpenCodeLegacyStore::parse(broken, "k2");
    EXPECT_TRUE(none.summaries->empty());
    EXPECT_EQ(none.fingerprint, "k2");
}

}  // namespace open_code_format_tests
