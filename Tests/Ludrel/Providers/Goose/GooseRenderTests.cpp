/*
 * Tests the two parts that work on Goose messages without the database: rendering them as
 * transcript items, tool descriptions and written files, and reading the older JSONL logs. The
 * render tests turn JSON text into full messages through one helper, so they pass the same parsing
 * step as stored messages before they reach the renderer. The log tests write small files and
 * check which header fields win, which lines are skipped and when a file counts as holding no
 * session. Token rules appear on both sides: counts that are missing or invalid are left out or
 * replaced.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Ludrel/Providers/Goose/GooseLegacy.h"
#include "Ludrel/Providers/Goose/GooseRender.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"

namespace goose_render_tests {

using namespace ludrel;
using namespace ludrel::testing;
using Kind = TranscriptItem::Kind;

namespace {

// The parsed metadata lives only until this function returns, so the pointer serves for the
// duration of the call. Content is parsed without a check; metadata that is not an object is
// passed as null.
GooseStore::FullMessage message(const std::string& role, const std::string& content, const std::string& meta = "{}") {
    std::optional<JSONObject> m = JSONText::parseObject(meta);
    return GooseStore::fullMessage(role, 100.0, JSONText::parse(content), m ? &*m : nullptr);
}

}  // namespace

// Each message covers a different way for elements to become items: joined texts, a text hidden
// from the user, images, tool calls and their results, notices, and elements that give nothing.
// Item indexes below depend on the order of this list.
TEST(GooseRender, TranscriptItemsByElement) {
    const std::vector<GooseStore::FullMessage> messages = {
        message("user", R"([{"type":"text","text":"  Fix it  "},{"type":"text","text":"now"}])"),
        message("user", R"([{"type":"text","text":"hidden context"}])", R"({"userVisible":false})"),
        message("user", R"([{"type":"image","data":"QUJD"}])", R"({"userVisible":false})"),
        message("user", R"([{"type":"image","data":"QUJD","mimeType":"image/jpeg"}])"),
        message("assistant",
                R"([{"type":"toolRequest","id":"c1","toolCall":{"value":{"name":"developer__text_editor","arguments":"{\"command\":\"view\",\"path\":\"/home/me/a.txt\"}"}}},{"type":"text","text":"Looking"}])",
                R"({"usage":{"inputTokens":50,"outputTokens":5,"cacheReadTokens":20},"inference":{"resolvedModel":"","requestedModel":"m2"}})"),
        message("user", R"([{"type":"toolResponse","id":"c1","toolResult":{"status":"error"}},)"
                        R"({"type":"toolResponse","id":"c2","toolResult":{"value":[{"type":"text","text":"one"},{"type":"resource","resource":{"uri":"file:///x"}},{"type":"image"}]}}])"),
        message("assistant", R"([{"type":"redactedThinking"},{"type":"systemNotification","msg":" note "},{"type":"error","kind":"quota"},{"type":"nope"},{"text":"no type"}])",
                R"({"usage":{"inputTokens":1,"outputTokens":1}})"),
        message("assistant", R"([{"type":"toolRequest","id":"c3","toolCall":{"status":"error","value":{"arguments":"[1]"}}}])"),
    };
    const Transcript t = GooseRender::transcript(messages, "session-model");
    // The eight messages give 1, 1, 0, 1, 2, 2, 3 and 1 items. The element of an unknown type and
    // the one with no type add nothing to the seventh.
    ASSERT_EQ(t.items.size(), 11u);
    EXPECT_EQ(t.items[0].kind, Kind::user);
    // Each text is trimmed before the texts of one message are joined with a line break.
    EXPECT_EQ(t.items[0].text, "Fix it\nnow");
    EXPECT_EQ(t.items[1].kind, Kind::system);
    EXPECT_EQ(t.items[1].text, "hidden context");
    // The invisible image-only message gives nothing; the visible one a user item holding it.
    EXPECT_EQ(t.items[2].kind, Kind::user);
    EXPECT_EQ(t.items[2].text, "");
    ASSERT_EQ(t.items[2].images.size(), 1u);
    // The image sits in the message at index 3 but in the item at index 2, so the id follows the
    // items and not the messages.
    EXPECT_EQ(t.items[2].images[0].id, "2-0");
    EXPECT_EQ(t.items[2].images[0].mediaType, "image/jpeg");

    const TranscriptItem& call = t.items[3];
    EXPECT_EQ(call.kind, Kind::toolCall);
    EXPECT_EQ(call.toolName, "developer__text_editor");
    // The resolved model is an empty string, which counts as absent, so the requested one is used.
    EXPECT_EQ(call.model, "m2");
    EXPECT_EQ(call.toolSummary, "Read " + PathDisplay::abbreviate("/home/me/a.txt"));
    EXPECT_NE(call.toolInput->find("\"command\""), std::string::npos);
    // Cached tokens are taken out of the input, 50 - 20 = 30, so that they are not counted twice.
    // The second item carries no tokens for the same reason.
    EXPECT_EQ(call.tokens, (TokenUsage{.input = 30, .output = 5, .cacheRead = 20}));  // on the first item
    EXPECT_EQ(t.items[4].kind, Kind::assistant);
    EXPECT_FALSE(t.items[4].tokens);

    // An error without any value still needs something to show. In the next result the parts that
    // are not text appear as their address or as a placeholder.
    EXPECT_EQ(t.items[5].text, "Tool failed");
    EXPECT_TRUE(t.items[5].isError);
    EXPECT_EQ(t.items[6].text, "one\nfile:///x\n[image]");
    EXPECT_FALSE(t.items[6].isError);

    EXPECT_EQ(t.items[7].text, "(Thinking redacted by the model)");
    EXPECT_FALSE(t.items[7].tokens);  // never a message's first item
    EXPECT_EQ(t.items[8].text, "note");
    EXPECT_EQ(t.items[9].text, "Error: quota");

    // This call has no name, its arguments are an array instead of an object, and its message
    // names no model, so each field shows its fallback.
    EXPECT_EQ(t.items[10].toolName, "tool");
    EXPECT_EQ(t.items[10].text, "Invalid tool call");
    EXPECT_TRUE(t.items[10].isError);
    EXPECT_EQ(t.items[10].model, "session-model");
}

// The verb comes from the editor command, not from the tool name; without a command it is "Edit".
TEST(GooseRender, DescribeEditorCommands) {
    struct Case {
        const char* name;
        const char* args;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"developer__text_editor", R"({"command":"str_replace","path":"/tmp/x"})", "Edit /tmp/x"},
        {"str_replace_editor", R"({"command":"create","path":"/tmp/x"})", "Write /tmp/x"},
        {"text_editor", R"({"command":"undo_edit","path":"/tmp/x"})", "Undo edit /tmp/x"},
        {"text_editor", R"({"path":"/tmp/x"})", "Edit /tmp/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(GooseRender::describe(c.name, *JSONText::parseObject(c.args)), c.want) << c.args;
}

// Requests "a", "d" and "e" have no response and still count, as only a reported failure excludes
// a file. "c" is excluded by an isError of 1, which reads as true, "b" because it is an undo, and
// "u" because a user message holds it. Relative paths are joined to the working directory.
TEST(GooseRender, ArtifactsReplayAssistantRequestsThatDidNotFail) {
    const std::string cwd = "/home/me/proj";
    const std::vector<GooseStore::FullMessage> messages = {
        message("assistant", R"([)"
                             R"({"type":"toolRequest","id":"a","toolCall":{"value":{"name":"developer__text_editor","arguments":{"command":"create","path":"new.txt","file_text":"hello\n"}}}},)"
                             R"({"type":"toolRequest","id":"b","toolCall":{"value":{"name":"developer__text_editor","arguments":{"command":"undo_edit","path":"undo.txt"}}}},)"
                             R"({"type":"toolRequest","id":"c","toolCall":{"value":{"name":"developer__write","arguments":{"path":"failed.txt","content":"x"}}}},)"
                             R"({"type":"toolRequest","id":"d","toolCall":{"value":{"name":"edit","arguments":{"file_path":"e.txt","before":"a","after":"b"}}}},)"
                             R"({"type":"toolRequest","id":"e","toolCall":{"value":{"name":"developer__text_editor","arguments":{"command":"insert","path":"e.txt","new_str":"c"}}}}])"),
        message("user", R"([{"type":"toolResponse","id":"c","toolResult":{"value":{"isError":1}}},)"
                        R"({"type":"toolRequest","id":"u","toolCall":{"value":{"name":"write","arguments":{"path":"user.txt"}}}}])"),
    };
    const ArtifactReport report = GooseRender::artifacts(messages, cwd);
    std::set<std::string> paths;
    for (const Artifact& a : report.artifacts) paths.insert(a.path);
    EXPECT_EQ(paths, (std::set<std::string>{cwd + "/new.txt", cwd + "/e.txt"}));
}

TEST(GooseLegacy, NameDateIsLocalTimeOfTheWholeName) {
    {
        // In a POSIX zone string the sign is reversed, so UTC-2 is two hours ahead of UTC:
        // 03:04:05 local is 01:04:05 UTC, hence the 7200 seconds. The C library rereads TZ on
        // tzset, which is why a second call follows the block.
        ScopedEnv tz("TZ", "UTC-2");
        ::tzset();
        EXPECT_EQ(GooseLegacy::nameDate("20250102_030405"), 1735787045.0 - 7200);
        // One digit short, one character too many, another format, an empty name and a month 13.
        for (const char* bad : {"20250102_03040", "20250102_030405x", "2025-01-02", "", "20251302_030405"})
            EXPECT_FALSE(GooseLegacy::nameDate(bad)) << bad;
    }
    ::tzset();
}

// The first line is the header; "description" serves as the name, and the output total is found
// inside "accumulated_usage". The unreadable second line is skipped without losing the messages
// after it. Times are accepted as milliseconds and as seconds in a string.
TEST(GooseLegacy, LoadsMetadataAndMessages) {
    TempDir dir;
    const std::string path = dir.file(
        "sessions/20250102_030405.jsonl",
        "{\"description\":\"Rename\",\"accumulated_input_tokens\":120,\"accumulated_usage\":{\"output_tokens\":30},"
        "\"model_config\":{\"model_name\":\"gpt-4o\"},\"created_at\":\"2025-01-02T00:00:00Z\"}\n"
        "garbage\n"
        "{\"role\":\"user\",\"created\":1735776000000,\"content\":[{\"type\":\"text\",\"text\":\"Rename it\"}]}\n"
        "{\"role\":\"assistant\",\"created\":\"1735776060\",\"content\":[{\"type\":\"text\",\"text\":\"Done\"}]}");
    auto loaded = GooseLegacy::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->first.id, "20250102_030405");
    EXPECT_EQ(loaded->first.name, "Rename");
    EXPECT_EQ(loaded->first.created, 1735776000.0);
    EXPECT_EQ(loaded->first.accumulated, (TokenUsage{.input = 120, .output = 30}));
    ASSERT_EQ(loaded->second.size(), 2u);  // the last line, without a line break, counts
    EXPECT_EQ(loaded->second[1].created, 1735776060.0);

    const CachedSource source = GooseLegacy::parse(path, "fp");
    ASSERT_EQ(source.summaries->size(), 1u);
    EXPECT_EQ(source.summaries->front().promptCount, 1);
    EXPECT_EQ(source.summaries->front().tokens, (TokenUsage{.input = 120, .output = 30}));

    // A negative, a text or a fraction is no count, as every reader reads one.
    for (const char* header : {"{\"accumulated_input_tokens\":-5}\n", "{\"accumulated_input_tokens\":\"9999\"}\n",
                               "{\"accumulated_output_tokens\":1.5}\n", "{\"name\":\"x\"}\n"})
        EXPECT_FALSE(GooseLegacy::load(dir.file("sessions/none.jsonl", header))->first.accumulated) << header;
    // The session's own counts take over when both running totals are absent or invalid. The total
    // of 912 is already 900 + 12 and is not added.
    for (const char* header : {"{\"input_tokens\":900,\"output_tokens\":12,\"total_tokens\":912}\n",
                               "{\"input_tokens\":900,\"output_tokens\":12,\"accumulated_input_tokens\":-1,"
                               "\"accumulated_output_tokens\":-1}\n",
                               "{\"input_tokens\":900,\"output_tokens\":12,\"accumulated_input_tokens\":\"9999\","
                               "\"accumulated_output_tokens\":1.5}\n"})
        EXPECT_EQ(GooseLegacy::load(dir.file("sessions/plain.jsonl", header))->first.accumulated,
                  (TokenUsage{.input = 900, .output = 12}))
            << header;
    // One running total unset: the session's own count of that kind stands in for it alone.
    const std::string half = dir.file("sessions/half.jsonl",
                                      "{\"input_tokens\":900,\"output_tokens\":12,\"accumulated_input_tokens\":-1,"
                                      "\"accumulated_output_tokens\":40}\n");
    EXPECT_EQ(GooseLegacy::load(half)->first.accumulated, (TokenUsage{.input = 900, .output = 40}));
    const std::string total = dir.file("sessions/total.jsonl", "{\"total_tokens\":912}\n");
    EXPECT_EQ(GooseLegacy::load(total)->first.accumulated, (TokenUsage{.input = 912}));

    // The presence of the key "role" makes the first line a message, even with a null value, and
    // the header on the second line comes too late to count.
    const std::string roleFirst = dir.file("sessions/r.jsonl", "{\"role\":null}\n{\"name\":\"x\"}\n");
    EXPECT_FALSE(GooseLegacy::load(roleFirst));
    EXPECT_TRUE(GooseLegacy::parse(roleFirst, "fp").summaries->empty());
    // A missing file gives an empty result here and not an exception.
    EXPECT_FALSE(GooseLegacy::load(dir.path() + "/sessions/gone.jsonl"));
}

}  // namespace goose_render_tests
