// The Qwen Code reader over small chat logs in Qwen Code's own record shapes: the summary builder's
// rules, where logs lie, the incremental scan, transcripts, written files, live state, rename and
// delete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Qwen/QwenBuilder.h"
#include "Ludrel/Providers/Qwen/QwenProvider.h"
#include "Ludrel/Providers/Qwen/QwenReader.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace qwen_reader_tests {

using namespace ludrel;
using ludrel::testing::ScopedEnv;
using ludrel::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Thirty-two hex digits, the shape of a chat log's name. Tests make sibling ids by replacing the
// last one or two characters, which keeps the length.
const std::string sid = "0123456789abcdef0123456789abcdef";

// Builds one log line without its newline, so callers decide whether a record is finished. `rest`
// is raw JSON spliced in after a comma and nothing is escaped, so texts passed to these helpers
// must hold no quotes or backslashes. The default times of the helpers run from 10:00 to 10:03 in
// the order prompt, call, result, reply.
std::string rec(const std::string& uuid, const std::string& type, const std::string& rest, const std::string& time = "10:00:00") {
    return R"({"uuid":")" + uuid + R"(","sessionId":")" + sid + R"(","timestamp":"2026-01-01T)" + time + R"(.000Z","type":")" + type +
           R"(","cwd":"/w","version":"0.24.4")" + (rest.empty() ? "" : "," + rest) + "}";
}
std::string prompt(const std::string& uuid, const std::string& text, const std::string& time = "10:00:00") {
    return rec(uuid, "user", R"("provenance":"real_user","message":{"role":"user","parts":[{"text":")" + text + R"("}]})", time);
}
// The total of 120 is 100 prompt plus 20 candidate tokens: the 40 cached ones lie inside the
// prompt count and the 5 thinking ones inside the candidates. The file path is relative, so a
// reader needs a working folder to resolve it.
std::string call(const std::string& uuid, const std::string& id, const std::string& name, const std::string& time = "10:01:00") {
    return rec(uuid, "assistant",
               R"("model":"qm","message":{"role":"model","parts":[{"functionCall":{"id":")" + id + R"(","name":")" + name +
                   R"(","args":{"file_path":"a.txt","content":"x"}}}]},"usageMetadata":{"promptTokenCount":100,"candidatesTokenCount":20,"thoughtsTokenCount":5,"totalTokenCount":120,"cachedContentTokenCount":40})",
               time);
}
// The output text is "ok" whatever the status, so only `status` can tell a reader that a call
// failed.
std::string result(const std::string& uuid, const std::string& id, const std::string& status, const std::string& time = "10:02:00") {
    return rec(uuid, "tool_result",
               R"("message":{"role":"user","parts":[{"functionResponse":{"id":")" + id + R"(","name":"write_file","response":{"output":"ok"}}}]},"toolCallResult":{"callId":")" +
                   id + R"(","status":")" + status + R"("})",
               time);
}
// Carries a thought and a text part but no usage data, so it adds a message without adding tokens
// or a request.
std::string reply(const std::string& uuid, const std::string& text, const std::string& time = "10:03:00") {
    return rec(uuid, "assistant", R"("model":"qm","message":{"role":"model","parts":[{"text":"t","thought":true},{"text":")" + text + R"("}]})",
               time);
}
std::string system(const std::string& uuid, const std::string& subtype, const std::string& payload) {
    return rec(uuid, "system", R"("subtype":")" + subtype + R"(","systemPayload":)" + payload);
}

// Feeds the lines to a fresh builder in order. The result is empty when the lines make no session.
// The path matters as well as the records, because the builder takes a subagent's id and parent
// from it.
std::optional<SessionSummary> fold(const std::vector<std::string>& lines, const std::string& path = "/q/projects/p/chats/" + sid + ".jsonl") {
    QwenBuilder b(path, false);
    for (const auto& l : lines) b.ingest(l);
    return b.summary(10, 5.0);
}

TEST(QwenBuilder, FoldsAChat) {
    auto s = fold({prompt("u1", "Write a file"), call("u2", "c1", "write_file"), result("u3", "c1", "success"), reply("u4", "Done"),
                   reply("u4", "Done"),  // a repeated uuid counts once
                   system("u5", "custom_title", R"({"customTitle":" Mine ","titleSource":"manual"})"),
                   system("u6", "session_source", R"({"sourceType":"sdk","sourceId":"x1"})"), system("u7", "rewind", "{}"),
                   R"({"uuid":"u8","type":"user","forkedFrom":{"sessionId":"old"},"message":{"parts":[{"text":"copied"}]}})", "garbage"});
    // Stops here on an empty result, since the lines below dereference it. The "garbage" line must
    // be skipped without spoiling the rest.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nativeID(), sid);
    // The record with `forkedFrom` is also of type user, but it was copied from another session,
    // so it counts as inherited and not as a prompt.
    EXPECT_EQ(s->promptCount, 1);
    EXPECT_EQ(s->firstPrompt, "Write a file");
    // Only the reply with text is a message. The record that holds just a tool call is counted
    // under tool calls, and the second u4 is dropped.
    EXPECT_EQ(s->messageCount, 1);
    EXPECT_EQ(s->toolCallCount, 1);
    EXPECT_EQ(s->artifactCount, 1);
    EXPECT_EQ(s->requests, 1);
    // From the single call: 100 prompt tokens less 40 cached leaves 60 input, then 20 output, 40
    // cached and 5 thinking.
    EXPECT_EQ(s->tokens, (TokenUsage{60, 20, 40, 0, 5}));  // input without the cached, thinking inside the output
    // The title, source and rewind records come after the reply and must not change who spoke
    // last.
    EXPECT_TRUE(s->endedOnAssistant);
    EXPECT_EQ(s->title, "Mine");
    EXPECT_TRUE(s->isProgrammatic);
    EXPECT_EQ(s->source, "Sdk");
    EXPECT_EQ(s->extras.at("Created by"), "sdk (x1)");
    EXPECT_EQ(s->extras.at("Rewinds"), "1");
    EXPECT_EQ(s->extras.at("Branched from"), "old");
    EXPECT_EQ(s->extras.at("Inherited records"), "1");
    EXPECT_EQ(s->agentVersion, "0.24.4");
    // 10:00:00 to 10:03:00 is 180 seconds.
    EXPECT_EQ(s->activeMs, 180000);  // prompt to the last reply
}

TEST(QwenBuilder, Rules) {
    // Injected text and other people's records are no prompts; a launch prompt stands in as the first.
    auto injected = fold({prompt("u1", "<system-reminder>x"),
                          rec("u2", "user", R"("provenance":"system","message":{"parts":[{"text":"hi"}]})"),
                          rec("u3", "user", R"("subtype":"agent_launch_prompt","message":{"parts":[{"text":"Find flaky tests"}]})")});
    ASSERT_TRUE(injected);
    // The prompt count stays at 0 even though a launch prompt supplies the first prompt's text.
    EXPECT_EQ(injected->promptCount, 0);
    EXPECT_EQ(injected->firstPrompt, "Find flaky tests");
    // A failed write counts an error and no file; a write never answered still counts its file.
    auto failed = fold({prompt("u1", "go"), call("u2", "c1", "write_file"), result("u3", "c1", "error")});
    EXPECT_EQ(failed->artifactCount, 0);
    EXPECT_EQ(failed->toolErrorCount, 1);
    auto open = fold({prompt("u1", "go"), call("u2", "c1", "write_file")});
    EXPECT_EQ(open->artifactCount, 1);
    // No result names c1, so the call stays pending until a later record answers it.
    EXPECT_TRUE(open->pendingToolCall);
    // An automatic title alone makes no session; the subagent's place names it.
    EXPECT_FALSE(fold({system("u1", "custom_title", R"({"customTitle":"Auto","titleSource":"auto"})")}));
    auto sub = fold({prompt("u1", "go")}, "/q/projects/p/subagents/abc/agent-1.jsonl");
    // The records carry `sid` as their session id, yet the path wins for a subagent: folder "abc"
    // is the parent, and folder plus file name is the id.
    EXPECT_EQ(sub->nativeID(), "abc/agent-1");
    EXPECT_EQ(sub->parentID, "abc");
    EXPECT_EQ(sub->source, "Subagent");
    // A record of a managed run marks the session as one the agent alone renames.
    EXPECT_TRUE(fold({prompt("u1", "go"), system("u2", "managed_session_start", "{}")})->isManaged());
    EXPECT_FALSE(fold({prompt("u1", "go")})->isManaged());
    // One prompt adds at most half an hour of active time.
    auto longTurn = fold({prompt("u1", "go", "10:00:00"), reply("u2", "a", "10:05:00"), result("u3", "c", "success", "10:40:00")});
    // The records span 40 minutes, from 10:00 to 10:40, and are cut to 30, which is 1800000 ms.
    EXPECT_EQ(longTurn->activeMs, 1800000);
}

// A temporary home whose chats folder exists before any log is written, with a context pointing at
// it, so that no test reads the user's own sessions.
struct Home {
    TempDir dir;
    ProviderContext ctx;
    std::string chats;
    Home() {
        ctx.home = dir.folder("home");
        chats = dir.folder("home/.qwen/projects/-w/chats");
    }
};

TEST(QwenProvider, FindsTheLayoutsAndReadsOnlyWhatWasAppended) {
    Home h;
    // The call record has no newline after it, as when a log is read while it is being written.
    // The append further down begins with that missing newline.
    const std::string log = h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".jsonl", prompt("u1", "Write a file") + "\n" + call("u2", "c1", "write_file"));
    // Its record holds a valid session id, but the file name does not have that shape, so the scan
    // must pass it over.
    h.dir.file("home/.qwen/projects/-w/chats/notes.jsonl", prompt("x", "not a session id") + "\n");
    h.dir.file("home/.qwen/projects/-w/chats/archive/" + sid.substr(0, 31) + "0.jsonl",
               R"({"type":"user","message":{"parts":[{"text":"archived"}]}})" "\n");  // named by its file
    h.dir.file("home/.qwen/projects/-w/subagents/" + sid + "/agent-1.jsonl", prompt("s1", "sub") + "\n");
    // The description lies in a file beside the subagent's log, so a title can change while the
    // log does not.
    const std::string meta = h.dir.file("home/.qwen/projects/-w/subagents/" + sid + "/agent-1.meta.json", R"({"description":"Find flaky tests"})");
    h.dir.file("home/.qwen/tmp/proj/chats/session-2025-01-01T10-00-abcd1234.json",
               R"({"sessionId":"legacy1","messages":[{"id":"m","type":"user","content":"old layout"}]})");
    const QwenProvider qwen;
    EXPECT_TRUE(qwen.detect(h.ctx).isInstalled);
    EXPECT_EQ(qwen.watchPaths(h.ctx).size(), 2u);

    ScanOutput first = qwen.scan(h.ctx, {});
    std::map<std::string, SessionSummary> byID;
    for (const auto& s : first.summaries()) byID.emplace(s.nativeID(), s);
    // The chat, the archived chat, the subagent and the legacy session; notes.jsonl is left out.
    ASSERT_EQ(byID.size(), 4u);
    EXPECT_EQ(byID.at(sid).toolCallCount, 1);  // from the unfinished last line
    EXPECT_TRUE(byID.at(sid.substr(0, 31) + "0").isArchived());
    EXPECT_FALSE(byID.at(sid).isArchived());
    EXPECT_EQ(byID.at(sid + "/agent-1").title, "Subagent · Find flaky tests");
    EXPECT_EQ(byID.at("legacy1").agent(), AgentID::qwen);
    EXPECT_TRUE(QwenProvider::isLegacy(byID.at("legacy1"), h.ctx));
    // The command names the data folder because the test's home is not the default one. Archived
    // chats and subagents get no command at all.
    EXPECT_EQ(qwen.resumeCommand(byID.at(sid)), "cd /w && QWEN_HOME=" + ShellQuote::quote(h.ctx.home + "/.qwen") + " qwen --resume " + sid);
    EXPECT_EQ(qwen.resumeCommand(byID.at(sid.substr(0, 31) + "0")), std::nullopt);
    EXPECT_EQ(qwen.resumeCommand(byID.at(sid + "/agent-1")), std::nullopt);

    // The leading newline finishes the call record, then its result follows. A resumed read must
    // neither lose that call nor count it again.
    std::ofstream(log, std::ios::app) << "\n" << result("u3", "c1", "success") << "\n";
    std::ofstream(meta) << R"({"description":"Other"})";
    // The second scan gets the first one's sources under their own keys, which lets it skip
    // unchanged logs and continue the grown one.
    std::map<std::string, CachedSource> cache;
    for (const auto& s : first.sources) cache.emplace(s.key, s);
    ScanOutput second = qwen.scan(h.ctx, cache);
    EXPECT_EQ(second.parsedCount, 2);  // the grown chat, and the subagent whose description changed
    for (const auto& s : second.summaries()) {
        if (s.nativeID() == sid) {
            // Still one call, although the first scan had already counted it from the unfinished
            // line. Its result has now arrived, so it is no longer pending.
            EXPECT_EQ(s.toolCallCount, 1);
            EXPECT_EQ(s.artifactCount, 1);
            EXPECT_FALSE(s.pendingToolCall);
        }
        if (s.nativeID() == sid + "/agent-1") {
            EXPECT_EQ(s.title, "Subagent · Other");
        }
    }
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a chat log, an archived one, a subagent's log or its description, or to a folder
// they lie in, is seen by the next rescan, which then lists what a first scan lists, with the stamps
// of the logs' whole paths. Run with the stats kept (wherever the kernel gives the process inotify,
// on whatever file system the test's folder lies on) and with every watch refused, where each stat
// is taken.
namespace {

// Lists six logs once, then applies a series of changes and rescans after each. The provider gets
// its stats from the caller, so the same steps run in both modes. Each call builds its own home
// and provider, and nothing read in one run can help the other.
void qwenEveryChangeIsSeenByTheNextRescan(WatchedStats& stats) {
    TempDir home;
    const std::string projects = home.folder(".qwen/projects");
    // Keeps the first 30 characters of `sid` and adds two digits, so ids stay 32 long for any n up
    // to 99.
    auto id = [](int n) { return sid.substr(0, 30) + (n < 10 ? "0" : "") + std::to_string(n); };
    // The uuid is made from the text, so a line appended with new words is a new record and is not
    // dropped as a repeat.
    auto line = [](std::string_view said) { return prompt("u" + std::string(said), std::string(said)) + "\n"; };
    auto meta = [](std::string_view description) { return R"({"description":")" + std::string(description) + "\"}"; };
    home.file(".qwen/projects/-w/chats/" + id(1) + ".jsonl", line("one"));
    home.file(".qwen/projects/-w/chats/" + id(2) + ".jsonl", line("two"));
    home.file(".qwen/projects/-w/chats/archive/" + id(3) + ".jsonl", line("archived"));
    home.file(".qwen/projects/-w/subagents/" + id(1) + "/agent-1.jsonl", line("sub"));
    home.file(".qwen/projects/-w/subagents/" + id(1) + "/agent-1.meta.json", meta("Find flaky tests"));
    // Has no description at first, so that one can be added later as a change of its own.
    home.file(".qwen/projects/-w/subagents/" + id(1) + "/agent-2.jsonl", line("sub two"));
    home.file(".qwen/projects/-v/chats/" + id(4) + ".jsonl", line("elsewhere"));

    const QwenProvider qwen(stats);
    const ProviderContext ctx = ludrel::testing::homeContext(home.path());
    // Works out the expected stamp from the paths alone, independent of any kept stats. A
    // subagent's stamp is its log's fingerprint, followed by "|" and the description's when that
    // file exists. Cutting the 6 characters of ".jsonl" turns agent-1.jsonl into
    // agent-1.meta.json.
    auto wholePathStamp = [](const std::string& log) {
        std::string stamp = FileScanner::fingerprint(log).value();
        if (log.find("/subagents/") != std::string::npos)
            if (auto side = FileScanner::fingerprint(log.substr(0, log.size() - 6) + ".meta.json")) stamp += "|" + *side;
        return stamp;
    };
    // Paths given to this helper are relative to the projects folder, while those given to
    // `home.file` start at the home.
    ludrel::testing::FileChanges files(projects);
    const std::string w = "-w/", sub = "-w/subagents/" + id(1) + "/";

    ScanOutput first = qwen.scan(ctx, {});
    EXPECT_EQ(first.sources.size(), 6u);
    EXPECT_TRUE(first.errors.empty());
    // The changes build on each other, so their order matters. The number is how many logs a
    // change makes the rescan read: 0 when a log goes, but 1 when a description goes, because its
    // log stays and gets a new stamp. Replacing project -v gives 3, as it holds a chat, an
    // archived log and a subagent's log by then; its chats folder alone gives 2. "owt" has the
    // length of "two", so the file's size cannot reveal that rewrite.
    const std::vector<ludrel::testing::RescanChange> changes{
        {"nothing", [] {}, 0},
        {"a chat log grows", [&] { files.append(w + "chats/" + id(1) + ".jsonl", line("more")); }, 1},
        {"a chat log is rewritten in place at its size", [&] { files.inPlace(w + "chats/" + id(2) + ".jsonl", line("owt")); }, 1},
        {"a chat log is replaced by a rename", [&] { files.replaced(w + "chats/" + id(1) + ".jsonl", line("another one")); }, 1},
        {"an archived log grows", [&] { files.append(w + "chats/archive/" + id(3) + ".jsonl", line("again")); }, 1},
        {"a subagent's log grows", [&] { files.append(sub + "agent-1.jsonl", line("sub more")); }, 1},
        {"a subagent's description is rewritten", [&] { files.inPlace(sub + "agent-1.meta.json", meta("Find slow tests")); }, 1},
        {"a subagent gets its description", [&] { home.file(".qwen/projects/" + sub + "agent-2.meta.json", meta("Two")); }, 1},
        {"a subagent's description goes", [&] { files.removed(sub + "agent-1.meta.json"); }, 1},
        {"a chat log comes", [&] { home.file(".qwen/projects/-w/chats/" + id(5) + ".jsonl", line("five")); }, 1},
        {"an archive comes", [&] { home.file(".qwen/projects/-v/chats/archive/" + id(6) + ".jsonl", line("six")); }, 1},
        {"a subagents' folder comes", [&] { home.file(".qwen/projects/-v/subagents/" + id(4) + "/agent-1.jsonl", line("v sub")); }, 1},
        {"a project is replaced", [&] { files.folderReplaced("-v", "chats/" + id(4) + ".jsonl", line("replaced")); }, 3},
        {"a chats folder is replaced", [&] { files.folderReplaced("-v/chats", id(4) + ".jsonl", line("again")); }, 2},
        {"a chat log goes", [&] { files.removed(w + "chats/" + id(2) + ".jsonl"); }, 0},
        {"an archive goes", [&] { files.removed("-v/chats/archive"); }, 0},
        {"a subagents' folder goes", [&] { files.removed(sub.substr(0, sub.size() - 1)); }, 0},
        {"a project goes", [&] { files.removed("-v"); }, 0},
    };
    const ScanOutput last = ludrel::testing::expectEveryChangeSeen(qwen, ctx, first, changes, wholePathStamp);
    // Chats 1 and 5 and archived log 3 remain: chat 2, both subagents and all of project -v were
    // removed.
    EXPECT_EQ(last.sources.size(), 3u);  // the two chat logs left and the archived one
}

}  // namespace

TEST(QwenProvider, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused(qwenEveryChangeIsSeenByTheNextRescan);
}

TEST(QwenReader, TranscriptArtifactsAndAnchors) {
    TempDir dir;
    // Mixes what a reader must pass over (a line that is not JSON, a copied record, a repeated
    // call) with two calls, one that succeeds and one that fails.
    const std::string log = dir.file(
        "c.jsonl", std::string("not json\n") +
                       R"({"uuid":"f1","type":"user","forkedFrom":{"sessionId":"abc"},"message":{"parts":[{"text":"copied"}]}})" + "\n" +
                       prompt("u1", "Write a file") + "\n" + call("u2", "c1", "write_file") + "\n" + call("u2", "c1", "write_file") + "\n" +
                       result("u3", "c1", "success") + "\n" + reply("u4", "Done") + "\n" + call("u5", "c2", "write_file") + "\n" +
                       result("u6", "c2", "error") + "\n" + system("u7", "custom_title", R"({"customTitle":"T"})") + "\n" +
                       rec("u8", "user", R"("subtype":"agent_launch_prompt","message":{"parts":[{"text":"Task text"}]})") + "\n");
    using K = TranscriptItem::Kind;
    const Transcript t = QwenReader::transcript(log, std::nullopt).transcript;
    std::vector<std::pair<K, std::string>> items;
    for (const auto& i : t.items) items.emplace_back(i.kind, i.text);
    const std::vector<std::pair<K, std::string>> want = {
        {K::system, "Branched from session abc — 1 copied records are hidden."},
        {K::user, "Write a file"}, {K::toolCall, ""}, {K::toolResult, "ok"}, {K::thinking, "t"}, {K::assistant, "Done"},
        {K::toolCall, ""}, {K::toolResult, "ok"}, {K::system, "Titled “T”"}, {K::system, "Task:\n\nTask text"}};
    // The list is compared whole, so an extra item fails as surely as a missing one. The copied
    // record is replaced by one notice, the repeated u2 adds nothing, and the single reply record
    // yields two items, its thought and its text.
    EXPECT_EQ(items, want);
    EXPECT_EQ(t.items[2].tokens, (TokenUsage{60, 20, 40, 0, 5}));
    // Item 7 is the result of c2. Its text is "ok" like the other one, so the error mark can come
    // only from its status.
    EXPECT_TRUE(t.items[7].isError);

    const ArtifactReport report = QwenReader::artifacts(log, "/w");
    // Both calls name a.txt and only the first succeeded, so one file is listed, its relative path
    // joined to the given folder.
    ASSERT_EQ(report.artifacts.size(), 1u);
    EXPECT_EQ(report.artifacts[0].path, "/w/a.txt");

    const auto anchors = QwenReader::anchors(log);
    // The uuid of the final record, to which a newly appended record can be chained.
    EXPECT_EQ(anchors.last, "u8");
    EXPECT_EQ(anchors.cwd, std::nullopt);  // the first object is the copied record, without one
}

// Naming a session writes a title record stamped with the moment of the rename, often long after the
// session ran: the session keeps its own times, span and activity, read anew or resumed.
TEST(QwenProvider, RenamingIsNotActivity) {
    Home h;
    h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".jsonl",
               prompt("u1", "Say hi", "10:00:00") + "\n" + reply("u2", "Hi", "10:00:14") + "\n");
    const QwenProvider qwen;
    const ScanOutput first = qwen.scan(h.ctx, {});
    ASSERT_EQ(first.summaries().size(), 1u);
    const SessionSummary before = first.summaries().front();
    // The two records are 14 seconds apart. A rename counted as activity would stretch this to the
    // moment the test runs.
    EXPECT_EQ(before.spanMs(), 14000);

    qwen.rename(before, "Greeting", h.ctx);
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& source : first.sources) cache.emplace(source.key, source);
    // An empty cache makes the scan read the log from its start. The other cache dates from before
    // the rename, so the scan resumes from that state and sees the title record as new. Both must
    // give the same session.
    for (const auto& [read, known] : {std::pair{"anew", std::map<std::string, CachedSource>{}}, std::pair{"resumed", cache}}) {
        SCOPED_TRACE(read);
        const std::vector<SessionSummary> after = qwen.scan(h.ctx, known).summaries();
        ASSERT_EQ(after.size(), 1u);
        const SessionSummary& s = after.front();
        EXPECT_EQ(s.title, "Greeting");
        EXPECT_EQ(s.createdAt, before.createdAt);
        EXPECT_EQ(s.updatedAt, before.updatedAt);
        EXPECT_EQ(s.spanMs(), 14000);
        EXPECT_EQ(s.activeMs, before.activeMs);
        EXPECT_EQ(s.activity, before.activity);
    }
}

TEST(QwenProvider, RenameDeleteAndLiveState) {
    Home h;
    const std::string log = h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".jsonl", prompt("u1", "go") + "\n");
    h.dir.file("home/.qwen/projects/-w/subagents/" + sid + "/agent-1.jsonl", prompt("s1", "sub") + "\n");
    const QwenProvider qwen;
    auto sessions = qwen.scan(h.ctx, {}).summaries();
    // Only the subagent has a parent, which is how the two sessions are told apart.
    SessionSummary s = *std::find_if(sessions.begin(), sessions.end(), [](const auto& x) { return !x.parentID; });
    SessionSummary sub = *std::find_if(sessions.begin(), sessions.end(), [](const auto& x) { return x.parentID.has_value(); });

    // The rename appends to the log, so an unchanged file time shows that the time was put back
    // afterwards.
    const auto before = fs::last_write_time(log);
    qwen.rename(s, "  New name ", h.ctx);
    EXPECT_EQ(fs::last_write_time(log), before);
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const JSONObject record = *JSONText::parseObject(last);
    // The title record names the prompt's uuid as its parent, so it continues the chain from the
    // last record. It also repeats the session's folder and holds the name with its outer spaces
    // trimmed.
    EXPECT_EQ(record.strView("parentUuid"), std::optional<std::string_view>("u1"));
    EXPECT_EQ(record.strView("cwd"), std::optional<std::string_view>("/w"));
    EXPECT_EQ(record.dict("systemPayload")->strView("customTitle"), std::optional<std::string_view>("New name"));
    EXPECT_EQ(qwen.scan(h.ctx, {}).summaries().size(), 2u);
    for (const auto& x : qwen.scan(h.ctx, {}).summaries())
        if (!x.parentID) {
            EXPECT_EQ(x.title, "New name");
        }
    // A name of spaces alone is empty after trimming and is refused. A subagent cannot be renamed
    // at all.
    EXPECT_THROW(qwen.rename(s, " ", h.ctx), ProviderError);
    EXPECT_THROW(qwen.rename(sub, "x", h.ctx), ProviderError);
    // What the program does follows the stored facts, not the captions shown beside them.
    SessionSummary managed = s;
    // With the captions cleared, only the stored flag is left to refuse the rename.
    managed.managed = true;
    managed.extras.clear();
    EXPECT_THROW(qwen.rename(managed, "x", h.ctx), ProviderError);
    // The reverse case: captions without the stored facts change nothing, so the command is still
    // given until `archived` itself is set.
    SessionSummary captioned = s;
    captioned.extras["Managed"] = "yes";
    captioned.extras["Archived"] = "yes";
    EXPECT_NE(qwen.resumeCommand(captioned), std::nullopt);
    captioned.archived = true;
    EXPECT_EQ(qwen.resumeCommand(captioned), std::nullopt);

    // A runtime record naming a live process opens the session; one naming another session does not.
    h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".runtime.json", R"({"pid":")" + std::to_string(::getpid()) + R"("})");
    ProviderContext later = h.ctx;
    // With the clock far ahead and no processes in the snapshot, only the runtime record can make
    // the session open.
    later.now = 4e9;
    EXPECT_EQ(qwen.liveStates({s}, later, ProcessSnapshot::empty()).at(s.id()), LiveState::open);
    // Process 1 exists as well, so it is the differing session id that rules this record out.
    h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".runtime.json", R"({"pid":1,"session_id":"other"})");
    EXPECT_EQ(qwen.liveStates({s}, later, ProcessSnapshot::empty()).count(s.id()), 0u);

    // Set before deleting, so that whatever the delete moves into the data folder stays within the
    // test's own directory.
    ScopedEnv data("XDG_DATA_HOME", h.dir.folder("data"));
    qwen.delete_(s, h.ctx);
    EXPECT_FALSE(fs::exists(log));
    // The subagents' folder goes together with the chat it belongs to. With the log gone, a second
    // delete throws instead of passing silently.
    EXPECT_FALSE(fs::exists(h.ctx.home + "/.qwen/projects/-w/subagents/" + sid));
    EXPECT_THROW(qwen.delete_(s, h.ctx), ProviderError);
}

// A title record must never land inside a record Qwen Code is still writing.
TEST(QwenProvider, RenameWaitsForTheLastRecordToEnd) {
    Home h;
    const std::string log = h.dir.file("home/.qwen/projects/-w/chats/" + sid + ".jsonl", prompt("u1", "go") + "\n");
    const QwenProvider qwen;
    const SessionSummary s = qwen.scan(h.ctx, {}).summaries().at(0);
    // The second record stops inside the word "assistant" and has no newline. Appending a title
    // now would join two records into one unreadable line.
    const std::string unfinished = prompt("u1", "go") + "\n" + R"({"uuid":"u2","type":"assist)";
    std::ofstream(log, std::ios::trunc) << unfinished;
    try {
        qwen.rename(s, "Name", h.ctx);
        // Reached only when the rename does not throw, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "renamed a log with an unfinished record";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::refused);
        EXPECT_STREQ(e.what(), "Session is busy; try again when it is idle.");
    }
    std::string text;
    // The read reports success as false here. The log must hold exactly the bytes it had before,
    // so a refused rename writes nothing.
    ASSERT_FALSE(FS::readWhole(log, text));
    EXPECT_EQ(text, unfinished);

    // Completes the word and ends the line, after which the same summary, taken before these
    // changes, can be renamed.
    std::ofstream(log, std::ios::app) << R"(ant"})" << "\n";
    qwen.rename(s, "Name", h.ctx);
    for (const auto& x : qwen.scan(h.ctx, {}).summaries()) EXPECT_EQ(x.title, "Name");
}

// The id a chat's records carry is outside text: it names the subagents' folder to move only when it
// is shaped as Qwen Code's own ids, and the project is the one the log lies in, read from the path's end.
TEST(QwenProvider, DeleteMovesOnlyTheChatsOwnSubagents) {
    // The first two ids would lead out of the subagents' folder if joined to its path: ".." to the
    // project itself and "../x" to its folder x. The third is well formed.
    for (const std::string& id : {std::string(".."), std::string("../x"), sid}) {
        SCOPED_TRACE(id);
        TempDir dir;
        ProviderContext ctx;
        ctx.home = dir.folder("chats/home");  // a home whose own path holds "/chats/"
        const std::string project = ctx.home + "/.qwen/projects/-w";
        const std::string log = dir.file("chats/home/.qwen/projects/-w/chats/" + sid + ".jsonl",
                                         R"({"uuid":"u1","sessionId":")" + id +
                                             R"(","type":"user","message":{"role":"user","parts":[{"text":"go"}]}})" "\n");
        dir.file("chats/home/.qwen/projects/-w/subagents/" + sid + "/agent-1.jsonl", prompt("s1", "sub") + "\n");
        // Files that must survive. One lies in a subagents' folder of the same id outside the
        // project; the other two lie where "../x" and ".." would lead.
        const std::string traps[] = {dir.file("chats/subagents/" + sid + "/keep"), dir.file("chats/home/.qwen/projects/-w/x/keep"),
                                     dir.file("chats/home/.qwen/projects/-w/keep")};
        const QwenProvider qwen;
        std::vector<SessionSummary> sessions = qwen.scan(ctx, {}).summaries();
        const auto chat = std::find_if(sessions.begin(), sessions.end(), [](const auto& x) { return !x.parentID; });
        ASSERT_NE(chat, sessions.end());
        // The scan keeps the id just as the record gives it, so the delete below really receives
        // the odd ones.
        EXPECT_EQ(chat->nativeID(), id);

        ScopedEnv data("XDG_DATA_HOME", dir.folder("data"));
        qwen.delete_(*chat, ctx);
        EXPECT_FALSE(fs::exists(log));
        // Holds for all three ids. For the first two, the chat's record does not name this folder,
        // but the log's file name does.
        EXPECT_FALSE(fs::exists(project + "/subagents/" + sid));
        for (const std::string& trap : traps) EXPECT_TRUE(fs::exists(trap)) << trap;
    }
}

// The command is built without a context, so the data folder has to be read back from the log's
// path. It is named only when it differs from the default, and quoted when it holds a space.
TEST(QwenProvider, ResumeCommandNamesTheDataFolder) {
    const std::string defaultRoot = PathDisplay::home() + "/.qwen";
    const struct {
        std::string root, id;
        std::optional<std::string> command;
    } cases[] = {
        {defaultRoot, sid, "cd /w && qwen --resume " + sid},
        {"/data/my qwen", sid, "cd /w && QWEN_HOME='/data/my qwen' qwen --resume " + sid},
        {defaultRoot, "-" + sid.substr(1), std::nullopt},  // would be read as an option
    };
    const QwenProvider qwen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root + " " + c.id);
        // The log keeps its usual name in each case, so only the session id decides whether the
        // third one is refused.
        SessionSummary s(AgentID::qwen, c.id, StorageRef::file(c.root + "/projects/-w/chats/" + sid + ".jsonl"));
        s.cwd = "/w";
        EXPECT_EQ(qwen.resumeCommand(s), c.command);
    }
}

}  // namespace

}  // namespace qwen_reader_tests
