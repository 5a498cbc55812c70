/*
 * Checks how one stored Augment session becomes events, usage totals, file operations and a resume
 * command. The `session` text below feeds both the direct load in the first test and the folder
 * scan in the third, so changing it shifts the expectations of both. The file-operation test skips
 * documents and passes tool arguments straight to the rules, while the last test brings its own
 * document, whose exchanges carry usage and no text.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "Ludrel/Providers/Kit/TesselDetailCheck.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"

namespace augment_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid JSON object.
JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

// Packs the edge cases into four exchanges: a prompt held in nodes beside an empty
// request_message, calls with good and unreadable input_json, a failure reported one exchange
// later, an exchange not completed, and one that is a number instead of an object.
const char* session = R"({
  "sessionId": "S1", "created": "2025-01-01T10:00:00Z", "modified": "2025-01-01T11:00:00Z",
  "agentState": {"modelId": " m1 "}, "cwd": "/c", "workspaceRoot": "/w",
  "chatHistory": [
    {"completed": true, "finishedAt": "2025-01-01T10:01:00Z", "exchange": {
      "request_message": "", "request_nodes": [{"text_node": {"content": "first"}}, {"text_node": {"content": "second"}}],
      "response_nodes": [{"content": "Hel"}, {"content": "lo"},
        {"tool_use": {"tool_name": "save-file", "tool_use_id": "a", "input_json": "{\"path\":\"x\",\"file_content\":\"A\",\"content\":\"B\"}", "input": {"path": "ignored"}}},
        {"tool_use": {"tool_name": "str-replace-editor", "tool_use_id": "b", "input_json": "not json", "input": {"path": "y", "old_str_1": "o1", "old_str": "o", "new_str": "n"}}},
        {"tool_use": {"tool_name": "remove-files", "tool_use_id": "c", "input": {"file_paths": ["r1", "r2", "r3"]}}},
        {"token_usage": {"input_tokens": 10, "output_tokens": 2, "cache_read_input_tokens": 1, "cache_creation_input_tokens": 3}},
        {"token_usage": {"input_tokens": 0, "output_tokens": 0}}]}},
    {"completed": true, "exchange": {"model_id": "m2",
      "request_nodes": [{"tool_result_node": {"tool_use_id": "b", "content": "failed", "is_error": true}},
                        {"tool_result_node": {"tool_use_id": "unknown", "content": "x"}}],
      "response_nodes": [{"tool_use": {"tool_name": "view", "tool_use_id": "d", "input": {"path": "v"}}},
                         {"tool_use": {"tool_name": "apply_patch", "tool_use_id": "e", "input_json": "{\"input\": \"*** Begin Patch\\n*** Add File: p.txt\\n+P\\n*** Update File: q.txt\\n@@\\n-a\\n+b\\n*** End Patch\\n\"}"}},
                         {"token_usage": {"input_tokens": 5, "output_tokens": 1}}]}},
    {"completed": false, "exchange": {"request_message": "  ", "response_text": "unfinished",
      "response_nodes": [{"token_usage": {"input_tokens": 99}}]}},
    {"exchange": 5}
  ]})";

TEST(AugmentSession, LoadRules) {
    TempDir dir;
    const std::string path = dir.file("abc.json", session);
    auto s = AugmentProvider::load(path);
    ASSERT_TRUE(s);
    ludrel::testing::expectSummaryDetail(s->events, AugmentProvider::load(path, TesselDetail::summary)->events);
    EXPECT_EQ(s->id, "S1");
    // workspaceRoot wins over cwd; the document gives "/w" and "/c".
    EXPECT_EQ(s->cwd, "/w");
    EXPECT_EQ(s->model, "m1");
    using K = TesselEvent::Kind;
    std::vector<K> kinds;
    for (const auto& e : s->events) kinds.push_back(e.kind);
    // The five tools are three calls of the first exchange and two of the second. Tool results, a
    // prompt of blanks and the numeric exchange add no event, while the unfinished reply still
    // gives the last assistant event.
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::assistant, K::tool, K::tool, K::tool, K::tool, K::tool, K::assistant}));
    EXPECT_EQ(s->events[0].text, "first");
    // Reply pieces are joined without a separator, "Hel" + "lo", even though the prompt above
    // takes just the first of its two text nodes.
    EXPECT_EQ(s->events[1].text, "Hello");
    EXPECT_EQ(s->events[1].tokens, (TokenUsage{10, 2, 1, 3, 0}));
    // Readable input_json is preferred to input, whose path is "ignored", and file_content is
    // preferred to content.
    EXPECT_EQ(s->events[2].file->content, "A");
    // The error arrives in the second exchange and is matched to this call by the id "b". A failed
    // call changed nothing on disk, so it carries no file even though its input names "y".
    EXPECT_EQ(s->events[3].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(s->events[3].file);
    ASSERT_TRUE(s->events[4].file);
    EXPECT_EQ(s->events[4].moreFiles.size(), 2u);  // every removed path
    // "r1" is the event's own file, so moreFiles holds r2 and r3; relative paths are resolved
    // against the session's folder.
    EXPECT_EQ(s->events[4].moreFiles[1].path, "/w/r3");
    EXPECT_EQ(s->events[5].tokens, (TokenUsage{5, 1, 0, 0, 0}));  // no reply text: the first tool call carries them
    EXPECT_EQ(s->events[6].file->op, TesselFileOp::Op::write);
    ASSERT_EQ(s->events[6].moreFiles.size(), 1u);
    EXPECT_EQ(s->events[6].moreFiles[0].op, TesselFileOp::Op::patch);
    // The unfinished exchange, with its 99 input tokens, is not counted as a request. The first
    // exchange names no model and takes the session's "m1"; the second has its own "m2".
    EXPECT_EQ(s->usage.requests(), 2);
    EXPECT_EQ(s->usage.models(), (std::map<std::string, int64_t>{{"m1", 1}, {"m2", 1}}));
    // Without a sessionId the id comes from the file name, less its extension.
    EXPECT_EQ(AugmentProvider::load(dir.file("plain.json", "{}"))->id, "plain");
    EXPECT_FALSE(AugmentProvider::load(dir.file("bad.json", "{\"chatHistory\": [")));
}

TEST(AugmentSession, FileRules) {
    auto ops = [](const char* name, const char* args) { return AugmentProvider::fileOps(name, obj(args), std::string("/w")); };
    // The command decides before the tool's name does: an editor called with "view" reads.
    EXPECT_EQ(ops("str-replace-editor", R"({"path":"a","command":"view"})").at(0).op, TesselFileOp::Op::read);
    // The numbered key wins where both are given, so "x" is the old text and "y" is dropped.
    EXPECT_EQ(ops("str-replace-editor", R"({"path":"a","old_str_1":"x","old_str":"y","new_str_1":"z"})").at(0).hunks,
              (std::vector<EditPair>{{"x", "z"}}));
    // Removal takes its paths from file_paths; a lone path gives no operation.
    EXPECT_TRUE(ops("remove-files", R"({"path":"a"})").empty());
    EXPECT_TRUE(ops("launch-process", R"({"path":"a"})").empty());
    EXPECT_EQ(ops("apply_patch", R"({"input":"*** Begin Patch\n*** Delete File: d\n*** End Patch"})").at(0).path, "/w/d");
}

TEST(AugmentProvider, SummaryUsesTheSessionsOwnUsage) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    dir.file("home/.augment/sessions/abc.json", session);
    // Same sessionId as abc.json, yet the scan below must give a single summary.
    dir.file("home/.augment/sessions/notes.JSON", session);
    dir.file("home/.augment/sessions/empty.json", R"({"chatHistory":[{"exchange":{}}]})");
    AugmentProvider p;
    EXPECT_TRUE(p.detect(ctx).isInstalled);
    const ScanOutput out = p.scan(ctx, {});
    EXPECT_EQ(out.sources.size(), 2u);
    const auto sessions = out.summaries();
    ASSERT_EQ(sessions.size(), 1u);
    const SessionSummary& s = sessions[0];
    EXPECT_EQ(s.requests, 2);
    // Sums of the two completed exchanges: 10 + 5 input and 2 + 1 output.
    EXPECT_EQ(s.tokens, (TokenUsage{15, 3, 1, 3, 0}));
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.createdAt, *DateParse::iso(std::string_view("2025-01-01T10:00:00Z")));
    EXPECT_EQ(s.updatedAt, *DateParse::iso(std::string_view("2025-01-01T11:00:00Z")));
    EXPECT_EQ(p.resumeCommand(s), "cd /w && auggie --resume S1");
    SessionSummary spaced(AgentID::augment, "a b", StorageRef::file("/x"));
    // No cwd, so no cd; the space in the id forces quotes.
    EXPECT_EQ(p.resumeCommand(spaced), "auggie --resume 'a b'");
    const ArtifactReport report = p.artifacts(s, ctx);
    std::set<std::string> paths;
    for (const auto& a : report.artifacts) paths.insert(a.path);
    // "y" belongs to the failed edit and must stay out, while r3 shows that the further files of
    // one call are reported too.
    EXPECT_TRUE(paths.count("/w/x") && paths.count("/w/r3") && paths.count("/w/p.txt") && !paths.count("/w/y"));
    SessionSummary gone(AgentID::augment, "g", StorageRef::file(dir.path() + "/gone.json"));
    // A log that has gone is an error, not an empty report.
    EXPECT_THROW(p.artifacts(gone, ctx), ProviderError);
}

// Auggie keeps the usage of exchanges whose prompt and reply text it did not keep (a request sent
// for the agent itself, a reply of tool calls only that were dropped): each is still a billed call.
TEST(AugmentProvider, ExchangesWithUsageAloneStillCount) {
    TempDir dir;
    const std::string path = dir.file("bare.json", R"({
  "sessionId": "bare-1", "created": "2025-02-01T09:00:00.000Z", "modified": "2025-02-01T09:05:00.000Z",
  "agentState": {"modelId": "claude-sonnet-4-5"},
  "chatHistory": [
    {"completed": true, "sequenceId": 1, "finishedAt": "2025-02-01T09:01:00.000Z", "exchange": {"request_message": "", "request_id": "r1",
      "response_text": "", "response_nodes": [{"id": 0, "type": 10, "token_usage": {"input_tokens": 1200, "output_tokens": 30,
        "cache_read_input_tokens": 500, "cache_creation_input_tokens": 0}}]}},
    {"completed": true, "sequenceId": 2, "finishedAt": "2025-02-01T09:02:00.000Z", "exchange": {"request_id": "r2",
      "response_nodes": [{"id": 0, "type": 10, "token_usage": {"input_tokens": 630, "output_tokens": 12}}]}}
  ]})");
    const std::optional<SessionSummary> s = AugmentProvider::summary(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->requests, 2);
    // 1200 + 630 input and 30 + 12 output; the cache reads come from the first exchange alone.
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 1830, .output = 42, .cacheRead = 500}));
    // Requests and prompts are counted apart: an empty or absent request_message is no prompt.
    EXPECT_EQ(s->promptCount, 0);
    EXPECT_EQ(s->models.count("claude-sonnet-4-5"), 1u);
}

}  // namespace

}  // namespace augment_tests
