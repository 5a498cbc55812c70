/*
 * Checks the Kiro readers and provider against files made in temporary folders, from single tool
 * calls up to repeated scans. The first tests turn tool arguments, IDE logs and flat logs into
 * file operations, events and summaries, and compare the light reading with the full one. The
 * later ones drive the provider, handing the sources of one scan to the next as its cache, because
 * what is read again depends on what was remembered. The rescan test applies its changes one after
 * another to the same folder, so their order matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <tuple>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kiro/KiroIDE.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/WatchedStats.h"

namespace kiro_tests {

using namespace ludrel;
using namespace ludrel::testing;
using Op = TesselFileOp::Op;

namespace {

// Text that does not parse to an object makes value() throw, so a typing mistake in a test cannot
// pass as empty arguments.
JSONObject doc(std::string_view json) { return JSONText::parseObject(json).value(); }

}  // namespace

TEST(KiroCLI, ToolOperations) {
    // An empty op means that the call yields no file operation; path, content and hunks are then
    // not compared.
    struct Case {
        std::string tool, args;
        std::optional<Op> op;
        std::string path;
        std::optional<std::string> content;
        std::vector<EditPair> hunks;
    };
    const std::optional<std::string> cwd = "/w";
    // Relative paths join the working directory, so "src/a.ts" becomes "/w/src/a.ts", while
    // absolute ones stay. A path of the wrong type is passed over for the next spelling: file_path
    // 3 gives way to filePath "/b". The command matches in any letter case, and an append is an
    // edit whose old text is empty. A shell call gives no operation even when it carries a path.
    const std::vector<Case> cases{
        {"fs_read", R"({"operations": [{"mode": "Line", "path": "src/a.ts"}]})", Op::read, "/w/src/a.ts", {}, {}},
        {"readMultipleFiles", R"({"paths": ["x", 3]})", std::nullopt, "", {}, {}},
        {"readFile", R"({"file_path": 3, "filePath": "/b"})", Op::read, "/b", {}, {}},
        {"fs_write", R"({"command": "create", "path": "n.md", "file_text": "hi"})", Op::write, "/w/n.md", "hi", {}},
        {"fs_write", R"({"command": "Str_Replace", "path": "a", "old_str": "x", "new_str": "y"})", Op::edit, "/w/a", {}, {{"x", "y"}}},
        {"fs_write", R"({"command": "append", "path": "a", "content": "tail"})", Op::edit, "/w/a", {}, {{"", "tail"}}},
        {"fsAppend", R"({"path": "a", "new_str": "n"})", Op::edit, "/w/a", {}, {{"", "n"}}},
        {"strReplace", R"({"path": "/a", "oldStr": "o", "newStr": "n"})", Op::edit, "/a", {}, {{"o", "n"}}},
        {"fsWrite", R"({"path": "/a", "text": "t"})", Op::write, "/a", "t", {}},
        {"deleteFile", R"({"targetFile": "/a"})", Op::delete_, "/a", {}, {}},
        {"delete", R"({})", std::nullopt, "", {}, {}},
        {"execute_bash", R"({"command": "ls", "path": "/a"})", std::nullopt, "", {}, {}},
    };
    for (const Case& c : cases) {
        const auto op = KiroCLI::fileOp(c.tool, doc(c.args), cwd);
        // Fatal, as the fields behind both optionals are read further down.
        ASSERT_EQ(op.has_value(), c.op.has_value()) << c.tool << " " << c.args;
        // Read as a view, the same; for a summary, the same kind and path without the texts.
        const JSONView view = *JSONLine::parseNested(c.args);
        const auto viewed = KiroCLI::fileOp(c.tool, view, cwd);
        const auto light = KiroCLI::fileOp(c.tool, view, cwd, TesselDetail::summary);
        ASSERT_EQ(viewed.has_value(), op.has_value()) << c.args;
        ASSERT_EQ(light.has_value(), op.has_value()) << c.args;
        // The presence checks above are all that applies to a call without an operation; going on
        // would dereference empty optionals.
        if (!op) continue;
        EXPECT_EQ(std::tie(viewed->op, viewed->path, viewed->content, viewed->hunks), std::tie(op->op, op->path, op->content, op->hunks)) << c.args;
        EXPECT_EQ(std::tie(light->op, light->path), std::tie(op->op, op->path)) << c.args;
        EXPECT_EQ(op->op, *c.op) << c.args;
        EXPECT_EQ(op->path, c.path) << c.args;
        EXPECT_EQ(op->content, c.content) << c.args;
        EXPECT_EQ(op->hunks, c.hunks) << c.args;
    }

    // For fs_write the "command" is a kind of edit and is renamed "mode"; for shell_write it is
    // the shell text itself and keeps its name.
    EXPECT_EQ(KiroCLI::summaryArgs("fs_write", doc(R"({"command": "create", "path": "a"})")), doc(R"({"mode": "create", "path": "a"})"));
    EXPECT_EQ(KiroCLI::summaryArgs("shell_write", doc(R"({"command": "ls"})")), doc(R"({"command": "ls"})"));
    // The path is lifted from the first operation that has it as a string: the number 1 and the
    // bare "s" are passed over, and "p" is taken.
    EXPECT_EQ(KiroCLI::summaryArgs("fs_read", doc(R"({"operations": [{"path": 1}, "s", {"path": "p"}]})")).str("path"), "p");

    const std::optional<JSONValue> content =
        JSONText::parse(R"([{"Text": "a"}, {"Json": {"k": 1}}, "c", {"kind": "json"}, {"kind": "text"}, {"kind": "x", "text": "d"}, 5])");
    // The parts are joined by line breaks. Of the two objects that have a kind but no payload, one
    // leaves an empty line and the other nothing; the number 5 is dropped.
    EXPECT_EQ(KiroCLI::resultText(&*content), "a\n" + JSONText::pretty(JSONValue(JSONObject{{"k", 1}})) + "\nc\n\nd");
    const JSONValue object(JSONObject{{"Text", "a"}});
    // A lone object is not a list of parts, so its "Text" is not read; a null pointer is accepted
    // and also gives an empty text.
    EXPECT_EQ(KiroCLI::resultText(&object), "");
    EXPECT_EQ(KiroCLI::resultText(nullptr), "");
}

TEST(KiroIDE, StreamedRepliesToolCallsAndCredits) {
    TempDir dir;
    // The records cover a reply streamed in pieces, a call reported several times under one id,
    // arguments given as JSON text, a call without an id and a broken line. The last record has no
    // line break after it.
    const std::string log = dir.file("g/s9/messages.jsonl",
        R"({"timestamp": "2025-06-05T14:00:00Z", "payload": {"type": "turn_start"}}
{"timestamp": "2025-06-05T14:00:01Z", "payload": {"type": "user", "content": " Plan the export "}}
{"timestamp": "2025-06-05T14:00:05Z", "payload": {"type": "assistant", "content": "Hel"}}
{"timestamp": "2025-06-05T14:00:06Z", "payload": {"type": "assistant", "content": "..."}}
{"timestamp": "2025-06-05T14:00:07Z", "payload": {"type": "assistant", "content": "Hello world"}}
{"payload": {"type": "assistant", "content": "Other"}}
{"timestamp": "2025-06-05T14:00:10Z", "payload": {"type": "tool_call", "toolName": "fsWrite", "toolCallId": "t1", "args": {"path": "a.md", "text": "x"}}}
{"payload": {"type": "tool_call", "toolCallId": "t1", "status": "running"}}
{"payload": {"type": "tool_call", "toolCallId": "t1", "status": "error"}}
{"payload": {"type": "tool_result", "toolCallId": "t1", "content": "denied", "success": false}}
{"payload": {"type": "tool_call", "toolName": "readFile", "toolCallId": "t2", "args": "{\"path\": \"b.md\"}"}}
{"payload": {"type": "tool_result", "toolCallId": "t2", "content": {"n": 1}, "success": false}}
{"payload": {"type": "tool_call", "toolName": "grep"}}
{bad line
{"payload": {"type": "usage_summary", "promptTurnSummaries": [{"usage": 1.5, "unit": "credit"}, {"usage": "2", "unitPlural": "credits"}], "requestIds": [1, 2, 3]}}
{"timestamp": "2025-06-05T14:00:30Z", "payload": {"type": "turn_start"}})");
    const KiroIDE::Parsed p = KiroIDE::parse(log, std::string("/w"), std::string("m"));
    // The user's message, two replies and three calls. Turn starts, usage, tool results and the
    // broken line add no event of their own.
    ASSERT_EQ(p.events.size(), 6u);
    // "Hel", "..." and "Hello world" are one reply, which ends up with the full text and the time
    // of its last piece, 14:00:07. "Other" does not continue that text, so it starts a new event.
    EXPECT_EQ(p.events[1].text, "Hello world");
    EXPECT_EQ(p.events[1].at, 1749132007.0);
    EXPECT_EQ(p.events[2].text, "Other");
    // Three tool_call records and a result share the id t1 and merge into this one event.
    EXPECT_EQ(p.events[3].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(p.events[3].file);  // the failed write wrote nothing
    // The arguments came as a JSON string and are parsed all the same. This call failed too, but a
    // read keeps its file where a failed write loses it.
    EXPECT_EQ(p.events[4].file->op, Op::read);
    EXPECT_EQ(p.events[4].file->path, "/w/b.md");
    EXPECT_EQ(p.events[5].toolStatus, TesselEvent::ToolStatus::done);  // no id: never waits
    // 1.5 and the text "2" add up to 3.5, so numbers written as strings count. The unit is the
    // plural that the second entry brings.
    EXPECT_EQ(p.credits, 3.5);
    EXPECT_EQ(p.creditUnit, "credits");
    // The length of requestIds, not the sum of its numbers, which would be 6.
    EXPECT_EQ(p.requests, 3);
    // The log ends with a turn_start that nothing follows.
    EXPECT_TRUE(p.lastTurnOpen);

    // A mode is shown as stored, capitalised word by word whatever its case.
    dir.file("g/s9/session.json", R"({"title": "Export plan", "workspacePaths": [], "rootPaths": ["/w"], "agentMode": "vibe MODE"})");
    const auto s = KiroIDE::summary(log, dir.path() + "/g/s9/session.json");
    ASSERT_TRUE(s);
    // The metadata holds no id, so the session goes by the name of the log's folder.
    EXPECT_EQ(s->nativeID(), "s9");
    EXPECT_EQ(s->title, "Export plan");
    EXPECT_EQ(*s->cwd, "/w");
    EXPECT_EQ(*s->source, "IDE");
    EXPECT_EQ(s->requests, 3);
    EXPECT_EQ(s->extras.at("Credits"), "3.50 credits");
    EXPECT_EQ(s->extras.at("Mode"), "Vibe Mode");
    // No call in the log still waits for a result; the turn left open at the end is what makes the
    // session pending.
    EXPECT_TRUE(s->pendingToolCall);
    EXPECT_FALSE(s->endedOnAssistant);

    // A log in which nobody said anything gives no summary, rather than an empty session.
    const std::string empty = dir.file("g/s8/messages.jsonl", R"({"payload": {"type": "turn_start"}})");
    EXPECT_FALSE(KiroIDE::summary(empty, dir.path() + "/g/s8/session.json"));
}

TEST(KiroCLI, FlatSessions) {
    TempDir dir;
    // The first timestamp stands beside "data" and the second inside it; both places are read.
    const std::string log = dir.file("cli/x.jsonl",
        R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "a"}, {"kind": "text", "data": "b"}]}, "timestamp": 1749030000}
{"kind": "AssistantMessage", "data": {"timestamp": 1749030010, "content": [{"kind": "toolUse", "data": {"toolUseId": "u1", "name": "fs_write", "input": {"command": "create", "path": "/p", "file_text": "t"}}}]}}
{"kind": "ToolResults", "data": {"content": [{"kind": "toolResult", "data": {"toolUseId": "u1", "status": "ERROR", "content": "no"}}]}}
{"kind": "Prompt", "data": {"content": [{"kind": "image", "data": {}}]}})");
    const std::vector<TesselEvent> events = KiroCLI::flatEvents(log, std::nullopt);
    // Two prompts and one call: the ToolResults record is folded into the call with the same
    // toolUseId instead of becoming an event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "a\nb");
    EXPECT_EQ(events[0].at, 1749030000.0);
    // The status is matched whatever its letter case: "ERROR" here, "Error" in the test of the two
    // readings.
    EXPECT_EQ(events[1].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(events[1].file);
    // Flat logs go through the same renaming of "command" to "mode" as stored conversations.
    EXPECT_EQ(events[1].toolArgs.str("mode"), "create");
    EXPECT_EQ(events[2].images, 1);  // the unterminated last line counts

    // Credits are 1.5 plus the text "2", so 3.50; " 9", with its leading space, does not count as
    // a number. Requests are 2 plus the text "3", so 5. Unlike in the IDE log, the unit of the
    // first entry stays, hence "credit".
    dir.file("cli/x.json", R"({"session_id": "x1", "cwd": "/w", "session_state": {"conversation_metadata": {"user_turn_metadatas": [
        {"model": "m1", "total_request_count": 2, "metering_usage": [{"value": 1.5, "unit": "credit"}]},
        {"model": "m1", "total_request_count": "3", "metering_usage": [{"value": "2", "unitPlural": "credits"}, {"value": " 9"}]}]}}})");
    const auto s = KiroCLI::flatSummary(log, dir.path() + "/cli/x.json");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nativeID(), "x1");
    EXPECT_EQ(*s->source, "CLI");
    EXPECT_EQ(s->extras.at("Credits"), "3.50 credit");
    // Counts the turns that used the model, not its requests.
    EXPECT_EQ(s->models.at("m1"), 2);
    EXPECT_EQ(s->requests, 5);
    // The second prompt holds nothing but an image and still counts.
    EXPECT_EQ(s->promptCount, 2);

    // Without a metadata file the log alone gives the session: its id is the file name without the
    // extension, and credits are absent rather than zero.
    const auto bare = KiroCLI::flatSummary(log, dir.path() + "/cli/none.json");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->nativeID(), "x");
    EXPECT_FALSE(bare->extras.count("Credits"));
}

// The scan's reading, which leaves out tool inputs, results and written texts, gives the summary
// the full reading gives: calls with object, JSON-text, unreadable and missing inputs, results as
// texts and lists, a failed edit, a call without an id, a byte that is not UTF-8, a line that is no
// JSON and one left unfinished.
TEST(KiroCLI, FlatSummaryOfTheScansReadingIsTheFullReadings) {
    TempDir dir;
    // The odd byte stands in a literal of its own for two reasons: raw strings do not read
    // escapes, and joined to the "e" after it the escape would take that letter as a further hex
    // digit.
    const std::string log = dir.file("cli/y.jsonl", std::string(R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "Plan the export"}]}, "timestamp": "2025-06-04T09:40:00Z"}
{"kind": "AssistantMessage", "data": {"timestamp": "2025-06-04T09:40:05Z", "content": [{"kind": "text", "data": " On it "}, {"kind": "toolUse", "data": {"toolUseId": "u1", "name": "fs_read", "input": {"operations": [{"mode": "Line", "path": "src/a.ts"}]}}}, {"kind": "toolUse", "data": {"toolUseId": "u2", "name": "fs_write", "input": "{\"command\": \"str_replace\", \"path\": \"b.ts\", \"old_str\": \"x\", \"new_str\": \"y\"}"}}, {"kind": "toolUse", "data": {"name": "execute_bash", "input": {"command": "npm test"}}}, {"kind": "toolUse", "data": {"toolUseId": "u4", "name": "fs_write", "input": "not json"}}, {"kind": "toolUse", "data": {"toolUseId": "u5", "input": [1, 2]}}]}}
{"kind": "ToolResults", "data": {"content": [{"kind": "toolResult", "data": {"toolUseId": "u1", "status": "Success", "content": [{"Text": "export {}"}, {"Json": {"n": 1}}]}}, {"kind": "toolResult", "data": {"toolUseId": "u2", "status": "Error", "content": "no match"}}, {"kind": "toolResult", "data": {"toolUseId": "u9"}}]}}
{"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "caf)") + "\xff" + R"(e"}, {"kind": "image", "data": 1}]}}
not json at all
{"kind": "AssistantMessage", "data": {"content": [{"kind": "toolUse", "data": {"toolUseId": "u6", "name": "fs_write", "input": {"command": "create", "path": "/w/c.md", "file_text": "body"}}}]}})");
    const std::string meta = dir.file("cli/y.json", R"({"session_id": "y1", "cwd": "/w", "title": "Export"})");
    // Called without a detail argument, this is the light reading that the scan uses; the call
    // below asks for the full one.
    const auto light = KiroCLI::flatSummary(log, meta);
    const auto full = KiroCLI::flatSummary(log, meta, TesselDetail::full);
    ASSERT_TRUE(light);
    ASSERT_TRUE(full);
    // Compares whole summaries, so a field that just one of the two readings fills in fails the
    // test.
    EXPECT_EQ(*light, *full);
    // u1, u2, the call without an id, u4, u5 and u6. The result for u9 has no call and adds none.
    EXPECT_EQ(light->toolCallCount, 6);
    EXPECT_EQ(light->promptCount, 2);
    // u4, u5 and u6 have no result; the last of them stands on the line without a line break.
    EXPECT_TRUE(light->pendingToolCall);
}

TEST(KiroProvider, RootsRulesAndCommands) {
    TempDir home;
    ProviderContext ctx = homeContext(home.path());
    // Databases: the override (a file, or a folder's data.sqlite3), then the data home's two, each
    // only when it is there and listed once, under the first label met.
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Neither default database exists yet, and paths that are not there are not listed.
    EXPECT_EQ(KiroProvider::databases(ctx), Entries{});
    const std::string cliDB = home.file(".local/share/kiro-cli/data.sqlite3");
    const std::string qDB = home.file(".local/share/amazon-q/data.sqlite3");
    const std::string own = home.file("db/mine.sqlite3");
    EXPECT_EQ(KiroProvider::databases(ctx), (Entries{{cliDB, "CLI"}, {qDB, "Amazon Q"}}));
    ctx.overrides[AgentID::kiro] = "~/db/mine.sqlite3";
    // The override comes first and is labelled "CLI"; the defaults stay listed after it.
    EXPECT_EQ(KiroProvider::databases(ctx), (Entries{{own, "CLI"}, {cliDB, "CLI"}, {qDB, "Amazon Q"}}));
    ctx.overrides[AgentID::kiro] = "~/.local/share/amazon-q";
    // The folder stands for its data.sqlite3, which is also the second default. It is listed once,
    // keeping the label "CLI" of the override that was met first.
    EXPECT_EQ(KiroProvider::databases(ctx), (Entries{{qDB, "CLI"}, {cliDB, "CLI"}}));
    ctx.overrides[AgentID::kiro] = "~/nothing";
    // An override that points nowhere drops out without hiding the defaults.
    EXPECT_EQ(KiroProvider::databases(ctx), (Entries{{cliDB, "CLI"}, {qDB, "Amazon Q"}}));
    // sessionsRoot reads the same override, so it is cleared before the environment variable is
    // tried alone.
    ctx.overrides.erase(AgentID::kiro);

    EXPECT_EQ(KiroProvider::sessionsRoot(ctx), home.path() + "/.kiro/sessions");
    // A variable of nothing but spaces counts as unset.
    ctx.env["KIRO_SESSIONS_DIR"] = "  ";
    EXPECT_EQ(KiroProvider::sessionsRoot(ctx), home.path() + "/.kiro/sessions");
    ctx.env["KIRO_SESSIONS_DIR"] = "~/elsewhere";
    EXPECT_EQ(KiroProvider::sessionsRoot(ctx), home.path() + "/elsewhere");
    ctx.overrides[AgentID::kiro] = "~/mine";
    home.folder("mine");
    EXPECT_EQ(KiroProvider::sessionsRoot(ctx), home.path() + "/elsewhere");  // not named "sessions"
    ctx.overrides[AgentID::kiro] = "~/k/sessions";
    home.folder("k/sessions");
    // The variable is still set to "~/elsewhere" here, so an override whose folder is named
    // "sessions" takes precedence over it.
    EXPECT_EQ(KiroProvider::sessionsRoot(ctx), home.path() + "/k/sessions");

    // One rule decides how a log is read and which metadata file joins its change key.
    struct Case {
        std::string log, meta;
        bool ide;
    };
    // A "messages.jsonl" is an IDE log with "session.json" beside it, unless its folder is named
    // "cli". Any other name, and that exception, is a flat log whose metadata file has the same
    // name ending in ".json".
    for (const Case& c : std::vector<Case>{{"/r/cli/a.jsonl", "/r/cli/a.json", false},
                                           {"/r/cli/messages.jsonl", "/r/cli/messages.json", false},
                                           {"/r/messages.jsonl", "/r/session.json", true},
                                           {"/r/g/s/messages.jsonl", "/r/g/s/session.json", true},
                                           {"/r/b.jsonl", "/r/b.json", false}}) {
        EXPECT_EQ(KiroProvider::isIDELog(c.log), c.ide) << c.log;
        EXPECT_EQ(KiroProvider::metaPath(c.log), c.meta) << c.log;
    }

    KiroProvider kiro;
    SessionSummary cli(AgentID::kiro, "ab'c", StorageRef::file("/r/cli/x.jsonl"));
    cli.source = "CLI";
    cli.cwd = "/a b";
    // Inside single quotes a quote cannot be escaped: the string is closed, a quote in double
    // quotes is added, and the string is opened again. The folder is quoted for its space.
    EXPECT_EQ(kiro.resumeCommand(cli), "cd '/a b' && kiro-cli chat --resume-id 'ab'\"'\"'c'");
    EXPECT_FALSE(kiro.openURL(cli));
    // An id that starts with a dash would be taken by the command as an option, so no command is
    // offered.
    SessionSummary option(AgentID::kiro, "-rf", StorageRef::file("/r/cli/x.jsonl"));
    option.source = "CLI";
    EXPECT_FALSE(kiro.resumeCommand(option));
    SessionSummary ide(AgentID::kiro, "s", StorageRef::file("/r/g/s/messages.jsonl"));
    ide.source = "IDE";
    ide.cwd = "/my app";
    EXPECT_FALSE(kiro.resumeCommand(ide));
    // The space is percent-encoded and the slash kept; the leading slash merges with the one after
    // "file".
    EXPECT_EQ(kiro.openURL(ide), "kiro://file/my%20app");
    // The link needs an absolute folder, and a path with a tilde is not one.
    ide.cwd = "~/x";
    EXPECT_FALSE(kiro.openURL(ide));
    try {
        // No file exists at this path, so loading has to throw; ADD_FAILURE catches a return
        // without an exception.
        kiro.transcript(ide, ctx);
        ADD_FAILURE();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Session file is gone.");
    }
}

// The rescan decides what changed by its own stats, by names in folders held open, kept while
// inotify reports nothing in their folders: each change a user or the tool makes to a log or its
// metadata file is seen by the next rescan, which then lists what a first scan lists, and the stamps
// are those of the logs' and metadata files' whole paths. Logs in the "cli" folder, in the root (a
// "messages.jsonl" there reads as an IDE log beside its "session.json") and in IDE session folders
// (one named "cli" reads as a flat log). Run with stats kept (wherever the kernel gives the process
// inotify, on whatever file system the test's folder lies on) and with every stat taken.
namespace {

// Takes the stats as a parameter so that the same changes run once with stats kept and once
// without; the folder and the provider are new in each run.
void everyChangeIsSeenByTheNextRescan(WatchedStats& stats) {
    TempDir home;
    const std::string root = home.folder(".kiro/sessions");
    // The closing line break matters: logs grow by appending such a line, and without it two
    // records would run together.
    auto flat = [](std::string_view said) {
        return R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": ")" + std::string(said) + "\"}]}}\n";
    };
    auto ide = [](std::string_view said) { return R"({"payload": {"type": "user", "content": ")" + std::string(said) + "\"}}\n"; };
    auto meta = [](std::string_view title) { return R"({"title": ")" + std::string(title) + R"(", "cwd": "/w"})"; };
    home.file(".kiro/sessions/cli/a.jsonl", flat("first a"));
    home.file(".kiro/sessions/cli/a.json", meta("A"));
    home.file(".kiro/sessions/cli/b.jsonl", flat("first b"));
    home.file(".kiro/sessions/cli/messages.jsonl", flat("flat messages"));
    home.file(".kiro/sessions/old.jsonl", flat("old layout"));
    home.file(".kiro/sessions/messages.jsonl", ide("ide at the root"));
    home.file(".kiro/sessions/g/s1/messages.jsonl", ide("ide one"));
    home.file(".kiro/sessions/g/s1/session.json", R"({"title": "S1"})");
    home.file(".kiro/sessions/g/cli/messages.jsonl", flat("flat in a group"));
    home.folder(".kiro/sessions/g/empty");
    home.file(".kiro/sessions/g/s2/messages.jsonl", ide("ide two"));
    home.file(".kiro/sessions/g/s2/session.json", R"({"title": "S2"})");
    // Enough flat logs for the examination to split them among several chunks.
    for (int i = 0; i < 70; ++i) home.file(".kiro/sessions/cli/many" + std::to_string(i) + ".jsonl", flat("one of many"));

    KiroProvider kiro(stats);
    const ProviderContext ctx = homeContext(home.path());
    // The stamp a source should carry: the log's fingerprint, "#", then that of its metadata file,
    // or "-" where there is none. A metadata file that comes, goes or changes therefore changes
    // the stamp of an untouched log.
    auto wholePathStamp = [](const std::string& log) {
        return FileScanner::fingerprint(log).value() + "#" + FileScanner::fingerprint(KiroProvider::metaPath(log)).value_or("-");
    };
    ludrel::testing::FileChanges files(root);
    // Changes that leave the size and the modification time as they were: only the status-change
    // time (a rewrite in place) or the inode and that time (a copy put in its place) tell them.
    auto sameSizeAndTime = [&](const std::string& name, std::string_view content, bool copy) {
        const std::string path = files.path(name);
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // The new content must have the old length, otherwise the size would give the change away
        // and the case would prove nothing.
        ASSERT_EQ(static_cast<size_t>(before.st_size), content.size());
        const std::string written = copy ? path + ".new" : path;
        // Access and modification times can be set back through utimensat; the status-change time
        // cannot, and setting the others moves it.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        struct stat after;
        // A clock coarser than the writes could give the status-change time back: written again
        // until it moves.
        do {
            // The temporary stream is closed at the end of this statement, so the content is on
            // file before the times are set back. Closing it later would move the modification
            // time again.
            std::ofstream(written, std::ios::binary | std::ios::trunc) << content;
            ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
            ASSERT_EQ(::stat(written.c_str(), &after), 0);
        } while (!copy && after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
        // The copy has an inode of its own, which already tells it apart, so its loop runs once
        // without waiting for the clock.
        if (copy) ASSERT_EQ(::rename(written.c_str(), path.c_str()), 0);
    };
    const ScanOutput first = kiro.scan(ctx, {});
    // In "cli" lie a, b, messages and the 70 of the loop, 73 in all; the root has two logs, and
    // the group has s1, cli and s2. The folder "empty" has no log and adds none.
    EXPECT_EQ(first.sources.size(), 78u);
    EXPECT_TRUE(first.errors.empty());
    // Negative, so that it cannot be mistaken for a real number of logs; it is turned into a count
    // where the changes are checked.
    constexpr int64_t kEveryFlatLog = -1;  // every log in the "cli" folder, each a new file
    auto flatLogs = [&] {
        // The empty braces become a default-built directory_iterator, which is the end of a
        // listing.
        return std::count_if(std::filesystem::directory_iterator(root + "/cli"), {},
                             [](const auto& e) { return e.path().extension() == ".jsonl"; });
    };
    // Each entry names a change, makes it, and gives the number of logs that the next rescan
    // should read again. The changes build on each other: b.jsonl goes from "first b" to "frist b"
    // to "fisrt b", all of one length, and a.json is rewritten and replaced before it is removed.
    // Entries that move or add a file must stay behind those that need the earlier state. A log
    // that goes costs no reading, hence 0.
    const std::vector<ludrel::testing::RescanChange> changes{
        {"nothing", [] {}, 0},
        {"a flat log grows", [&] { files.append("cli/a.jsonl", flat("second a")); }, 1},
        {"a flat log is rewritten in place at its size", [&] { files.inPlace("cli/b.jsonl", flat("frist b")); }, 1},
        {"a metadata file is rewritten in place", [&] { files.inPlace("cli/a.json", meta("B")); }, 1},
        {"a flat log is rewritten in place with its size and time kept",
         [&] { sameSizeAndTime("cli/b.jsonl", flat("fisrt b"), false); }, 1},
        {"a metadata file is replaced by a copy of its size and time", [&] { sameSizeAndTime("cli/a.json", meta("C"), true); }, 1},
        {"one of many flat logs grows", [&] { files.append("cli/many42.jsonl", flat("more of many")); }, 1},
        {"a metadata file comes", [&] { home.file(".kiro/sessions/cli/b.json", meta("Bee")); }, 1},
        {"a metadata file goes", [&] { files.removed("cli/a.json"); }, 1},
        {"a flat log is replaced", [&] { files.replaced("cli/messages.jsonl", flat("flat again")); }, 1},
        {"a log of the old layout grows", [&] { files.append("old.jsonl", flat("more")); }, 1},
        {"the root's messages log grows", [&] { files.append("messages.jsonl", ide("more at the root")); }, 1},
        {"the root's messages log gets its session file", [&] { home.file(".kiro/sessions/session.json", R"({"title": "Root"})"); }, 1},
        {"an IDE log grows", [&] { files.append("g/s1/messages.jsonl", ide("ide two")); }, 1},
        {"an IDE session file is rewritten in place", [&] { files.inPlace("g/s1/session.json", R"({"title": "S2"})"); }, 1},
        {"an IDE log is rewritten in place with its size and time kept",
         [&] { sameSizeAndTime("g/s2/messages.jsonl", ide("edi two"), false); }, 1},
        {"an IDE session file is replaced by a copy of its size and time",
         [&] { sameSizeAndTime("g/s2/session.json", R"({"title": "S3"})", true); }, 1},
        {"an IDE session folder is replaced", [&] { files.folderReplaced("g/s2", "messages.jsonl", ide("ide three")); }, 1},
        {"the flat logs' folder is replaced", [&] { files.folderReplaced("cli", "many7.jsonl", flat("seven of many")); }, kEveryFlatLog},
        {"a log of the old layout is replaced by a rename", [&] { files.replaced("old.jsonl", flat("older layout")); }, 1},
        {"a group's flat log gets its metadata", [&] { home.file(".kiro/sessions/g/cli/messages.json", meta("G")); }, 1},
        {"an IDE session gets its log", [&] { home.file(".kiro/sessions/g/empty/messages.jsonl", ide("late")); }, 1},
        {"a flat log comes", [&] { home.file(".kiro/sessions/cli/c.jsonl", flat("new c")); }, 1},
        {"a flat log goes", [&] { files.removed("cli/b.jsonl"); }, 0},
        {"an IDE log goes", [&] { files.removed("g/s1/messages.jsonl"); }, 0},
    };
    // Replaces the marker by the number of flat logs on disk at the time of asking, since entries
    // before it may have changed the folder.
    ludrel::testing::expectEveryChangeSeen(kiro, ctx, first, changes, wholePathStamp, [&](const ludrel::testing::RescanChange& change) {
        return change.parsed == kEveryFlatLog ? flatLogs() : change.parsed;
    });
}

}  // namespace

TEST(KiroProvider, EveryChangeIsSeenByTheNextRescan) {
    WatchedStats::System kept = WatchedStats::kernel();
    // Answers yes for whatever folder is asked about, so the test does not depend on the file
    // system that holds the temporary folder.
    kept.reportsChanges = [](const char*) { return true; };
    WatchedStats::System taken = kept;
    // Copied from the first system and then given an open that fails with -1, as when no inotify
    // descriptor can be had; there is then nothing to keep stats by.
    taken.open = [] { return -1; };
    for (auto& [what, system] : {std::pair("stats kept", kept), std::pair("every stat taken", taken)}) {
        SCOPED_TRACE(what);
        // A new object for each run, so no stat kept in the first can answer for the second.
        WatchedStats stats(system);
        everyChangeIsSeenByTheNextRescan(stats);
    }
}

TEST(KiroProvider, UnreadableLogIsTriedAgain) {
    TempDir home;
    // A FIFO named like a log cannot be read: no session is remembered for it.
    const std::string log = home.folder(".kiro/sessions/cli") + "/a.jsonl";
    // Opening a FIFO for reading normally blocks until somebody writes, so the scan must report it
    // as an error instead of waiting on it.
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
    KiroProvider kiro;
    const ProviderContext ctx = homeContext(home.path());
    const ScanOutput first = kiro.scan(ctx, {});
    EXPECT_TRUE(first.sources.empty());
    EXPECT_EQ(first.errors.size(), 1u);
    ::unlink(log.c_str());
    // Written under the same name, now as a regular file with one prompt.
    home.file(".kiro/sessions/cli/a.jsonl", R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "hi"}]}})" "\n");
    std::map<std::string, CachedSource> cache;
    // Nothing was listed, so the cache handed on is empty: the failure must not be remembered as a
    // session that is merely unchanged.
    for (const CachedSource& s : first.sources) cache.emplace(s.key, s);
    const ScanOutput second = kiro.scan(ctx, cache);
    ASSERT_EQ(second.sources.size(), 1u);
    EXPECT_EQ(second.sources[0].summaries->size(), 1u);
}

// A flat log's metadata file, rewritten after each turn, caught half written or as zeros, or with a
// folder in its place beside an unchanged log keeps the session of the last read (its identifier,
// requests and credits come from that file alone) and names the file; once it reads again, or once
// the log grows, the session is read as the files now are.
TEST(KiroProvider, UnsoundMetadataBesideAnUnchangedLogKeepsTheLastRead) {
    const std::string meta = R"({"session_id": "x1", "session_state": {"conversation_metadata": {"user_turn_metadatas": [
        {"model": "m1", "total_request_count": 5, "metering_usage": [{"value": 1.5, "unit": "credit"}]}]}}})";
    // Ends with a line break, so appending the same text again gives a valid log with two prompts.
    const std::string turn = R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "hi"}]}, "timestamp": 1749030000}
{"kind": "AssistantMessage", "data": {"timestamp": 1749030010, "content": [{"kind": "text", "data": "hello"}]}}
)";
    // make receives the files when it is called, because each case works in a new folder.
    struct Case {
        const char* what;
        std::function<void(FileChanges&)> make;
    };
    // The block of zeros has the length of the full file, so its size alone does not show that it
    // is unsound. An empty file and a folder have no JSON to parse at all.
    const std::vector<Case> cases{
        {"half written", [&](FileChanges& f) { f.inPlace("x.json", meta.substr(0, meta.size() / 2)); }},
        {"emptied for its rewrite", [&](FileChanges& f) { f.inPlace("x.json", ""); }},
        {"zeros", [&](FileChanges& f) { f.inPlace("x.json", std::string(meta.size(), '\0')); }},
        {"a folder in its place", [&](FileChanges& f) {
             f.removed("x.json");
             std::filesystem::create_directory(f.path("x.json"));
         }},
    };
    // The provider and the lambda below outlive a single case while the context does not; the
    // pointer is set anew in each round before the first scan.
    const ProviderContext* context = nullptr;
    KiroProvider kiro;
    auto scan = [&](const std::map<std::string, CachedSource>& cache, std::map<std::string, CachedSource>& next) {
        ScanOutput out = kiro.scan(*context, cache);
        next.clear();
        // The sources are copied, not moved, because the output is returned to the caller as well.
        for (const CachedSource& s : out.sources) next.emplace(s.key, s);
        return out;
    };
    // Returns a reference into the scan's output, so the output must outlive its use. With no
    // source, at(0) throws instead of reading past the end.
    auto only = [](const ScanOutput& out) -> const SessionSummary& {
        EXPECT_EQ(out.sources.size(), 1u);
        EXPECT_EQ(out.sources.at(0).summaries->size(), 1u);
        return out.sources.at(0).summaries->at(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const ProviderContext ctx = homeContext(home.path());
        context = &ctx;
        const std::string cli = home.folder(".kiro/sessions/cli");
        home.file(".kiro/sessions/cli/x.jsonl", turn);
        home.file(".kiro/sessions/cli/x.json", meta);
        FileChanges files(cli);
        std::map<std::string, CachedSource> cache, next;
        ASSERT_EQ(only(scan({}, cache)).requests, 5);

        c.make(files);
        // The second pass starts from the cache that the first one left, so the kept session must
        // itself be remembered, and the file named again, for as long as the metadata stays
        // unsound.
        for (int pass = 0; pass < 2; ++pass) {
            const ScanOutput kept = scan(cache, next);
            const SessionSummary& s = only(kept);
            EXPECT_EQ(s.nativeID(), "x1");
            EXPECT_EQ(s.requests, 5);
            // A missing entry compares as an empty text, which fails the check plainly instead of
            // throwing.
            EXPECT_EQ(s.extras.count("Credits") ? s.extras.at("Credits") : "", "1.50 credit");
            ASSERT_EQ(kept.errors.size(), 1u);
            EXPECT_NE(kept.errors[0].find("x.json"), std::string::npos) << kept.errors[0];
            cache = next;
        }

        // The file written whole again, a turn later: read as it now is.
        if (std::filesystem::is_directory(files.path("x.json"))) std::filesystem::remove(files.path("x.json"));
        std::string later = meta;
        // 24 is the length of the text searched for, up to and including its 5. The replacement is
        // just as long, so the file differs from the first one in a single digit.
        later.replace(later.find("\"total_request_count\": 5"), 24, "\"total_request_count\": 7");
        home.file(".kiro/sessions/cli/x.json", later);
        const ScanOutput back = scan(cache, next);
        EXPECT_EQ(only(back).requests, 7);
        // The error belongs to the scan that met the unsound file and must not stay once the file
        // reads again.
        EXPECT_TRUE(back.errors.empty());

        // A grown log beside a metadata file that does not read is read with the file as it is.
        cache = next;
        // The metadata is emptied as in the second case, but this time the log changes with it.
        files.inPlace("x.json", "");
        files.append("x.jsonl", turn);
        const ScanOutput grown = scan(cache, next);
        // The remembered "x1" is given up: the log has moved on, so the session is read without
        // metadata and goes by its file name.
        EXPECT_EQ(only(grown).nativeID(), "x");
        EXPECT_EQ(only(grown).promptCount, 2);
    }
}

}  // namespace kiro_tests
