#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Copilot/CopilotJBBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotJetBrains.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Support/FolderState.h"

namespace copilot_jet_brains_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

using Kind = TranscriptItem::Kind;

// One record as the JetBrains agent writes it.
std::string rec(std::string_view type, std::string_view data, std::string_view ts = "2026-03-01T10:00:00Z") {
    std::string line = R"({"type":")" + std::string(type) + R"(","data":)" + std::string(data);
    if (!ts.empty()) line += R"(,"timestamp":")" + std::string(ts) + "\"";
    return line + "}\n";
}

void append(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::app | std::ios::binary) << text; }

struct Home {
    TempDir dir;
    ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    std::string jb = dir.path() + "/.copilot/jb";
    std::string partition(const std::string& conv, int n, std::string_view content) const {
        return dir.file(".copilot/jb/" + conv + "/partition-" + std::to_string(n) + ".jsonl", content);
    }
    // The command line's session "shared", one prompt "from the CLI", with the editors' settings
    // looked for in the home's own ".config".
    void withCLISession() {
        ctx.env["XDG_CONFIG_HOME"] = dir.path() + "/.config";
        dir.file(".copilot/session-state/shared/events.jsonl",
                 R"({"type":"session.start","data":{"sessionId":"shared","context":{"cwd":"/w"}},"timestamp":"2026-01-01T10:00:00Z"})"
                 "\n"
                 R"({"type":"user.message","data":{"content":"from the CLI"},"timestamp":"2026-01-01T10:00:01Z"})"
                 "\n");
    }
};

std::map<std::string, SessionSummary> byID(const ScanOutput& out) {
    std::map<std::string, SessionSummary> m;
    for (const SessionSummary& s : out.summaries()) EXPECT_TRUE(m.emplace(s.nativeID(), s).second) << s.nativeID();
    return m;
}

SessionSummary conversation(const std::string& dir) {
    SessionSummary s(AgentID::copilot, "c", StorageRef{});
    s.storage.kind = StorageRef::Kind::directory;
    s.storage.path = dir;
    return s;
}

}  // namespace

TEST(CopilotJetBrains, PartitionsInNumberOrderAndTheChangeKey) {
    TempDir dir;
    for (const char* name : {"partition-10.jsonl", "partition-2.jsonl", "partition-1.jsonl", "partition-x.jsonl", "partition-.jsonl",
                             "partition-3.json", "notes.jsonl"})
        dir.file(std::string("c/") + name, "{}\n");
    std::vector<std::string> names;
    for (const std::string& p : CopilotJetBrains::partitions(dir.path() + "/c")) names.push_back(p.substr(p.rfind('/') + 1));
    // Names without a number sort as 0, in the listing's order.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"partition-1.jsonl", "partition-2.jsonl", "partition-10.jsonl"}));
    EXPECT_TRUE(std::is_permutation(names.begin(), names.begin() + 2,
                                    std::vector<std::string>{"partition-x.jsonl", "partition-.jsonl"}.begin()));

    const auto before = CopilotJetBrains::changeKey(dir.path() + "/c");
    ASSERT_TRUE(before);
    EXPECT_NE(before->find("partition-1.jsonl:3|"), std::string::npos) << *before;
    append(dir.path() + "/c/partition-2.jsonl", "{}\n");
    EXPECT_NE(CopilotJetBrains::changeKey(dir.path() + "/c"), before);
    dir.folder("empty");
    EXPECT_EQ(CopilotJetBrains::changeKey(dir.path() + "/empty"), std::nullopt);
}

TEST(CopilotJetBrains, SummaryOfAConversation) {
    Home home;
    const std::string dir = home.jb + "/abc";
    home.partition("abc", 1,
                   rec("partition.created", R"({"conversationId":"conv-7","source":"new"})") +
                       rec("user.message", R"({"content":"  Fix the parser  "})", "2026-03-01T10:00:00Z") +
                       rec("assistant.turn_start", "{}", "2026-03-01T10:00:01Z") +
                       rec("tool.execution_start",
                           R"({"toolCallId":"t1","toolName":"create_file","arguments":{"filePath":"/w/app/src/a.cpp","content":"x"}})",
                           "2026-03-01T10:00:02Z") +
                       rec("tool.execution_complete", R"({"toolCallId":"t1"})", "2026-03-01T10:00:03Z") +
                       rec("tool.execution_start", R"({"toolCallId":"t2","toolName":"insert_edit_into_file","arguments":"{\"filePath\":\"/w/app/src/b.cpp\"}"})") +
                       rec("tool.execution_complete", R"({"toolCallId":"t2","success":false})") +
                       rec("tool.execution_start", R"({"toolCallId":"t3","toolName":"fetch_webpage","arguments":{}})") +
                       rec("tool.execution_complete", R"({"toolCallId":"t3","success":1})") +
                       rec("assistant.message", R"({"content":"Done."})", "2026-03-01T10:00:10Z") +
                       rec("assistant.turn_end", "{}", "2026-03-01T10:00:11Z") +
                       rec("user.message", R"({"content":"Now the tests"})", "2026-03-01T10:00:50Z") + "not json\n");
    // A new partition repeats the last prompt; after an answer the same text counts again.
    home.partition("abc", 2,
                   rec("partition.created", R"({"conversationId":"","source":"compression"})", "2026-03-01T10:01:00Z") +
                       rec("user.message", R"({"content":"Now the tests"})", "2026-03-01T10:01:00Z") +
                       rec("assistant.message", R"({"content":"   ","text":"ignored"})", "2026-03-01T10:01:01Z") +
                       rec("user.message", R"({"content":"Now the tests"})", "2026-03-01T10:02:00Z") +
                       rec("assistant.turn_start", "{}", "2026-03-01T10:02:00Z") +
                       rec("tool.execution_start", R"({"toolCallId":"t4","toolName":"read_file","arguments":{"filePath":"/w/app/test/c.cpp"}})",
                           "2026-03-01T10:02:30Z"));

    const auto parsed = CopilotJetBrains::parse(dir, "key", home.dir.path());
    ASSERT_TRUE(parsed.source);
    ASSERT_EQ(parsed.source->summaries->size(), 1u);
    const SessionSummary& s = parsed.source->summaries->front();
    EXPECT_EQ(s.nativeID(), "conv-7");
    ASSERT_TRUE(s.source);
    EXPECT_EQ(*s.source, "JetBrains");
    EXPECT_EQ(s.promptCount, 3);
    EXPECT_EQ(s.firstPrompt, "Fix the parser");
    EXPECT_EQ(s.lastPrompt, "Now the tests");
    EXPECT_EQ(s.messageCount, 2);
    EXPECT_EQ(s.toolCallCount, 4);
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_EQ(s.webFetches, 1);
    EXPECT_EQ(s.artifactCount, 1);  // the failed edit wrote nothing
    EXPECT_TRUE(s.pendingToolCall);
    EXPECT_FALSE(s.endedOnAssistant);
    ASSERT_TRUE(s.cwd);
    EXPECT_EQ(*s.cwd, "/w/app");
    // 10 s of the closed turn and the open one up to the last record (30 s).
    EXPECT_EQ(s.activeMs, 40000);
    EXPECT_EQ(s.createdAt, 1772359200.0);
    EXPECT_EQ(s.extras.at("Compressions"), "1");
    EXPECT_EQ(s.extras.at("Token data"), "Not recorded by the JetBrains agent log");
    EXPECT_TRUE(s.tokens == TokenUsage{});
    EXPECT_EQ(s.storage.kind, StorageRef::Kind::directory);
    EXPECT_EQ(s.storage.related, CopilotJetBrains::partitions(dir));
    EXPECT_EQ(s.title, "Fix the parser");
}

TEST(CopilotJetBrains, TimesFromThePartitionsAndNothingToShow) {
    TempDir dir;
    const std::string p = dir.file("jb/a/partition-1.jsonl", rec("user.message", R"({"content":"hello there"})", ""));
    const struct timespec times[2] = {{1770000000, 0}, {1770000000, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    const auto parsed = CopilotJetBrains::parse(dir.path() + "/jb/a", "k", dir.path());
    ASSERT_TRUE(parsed.source);
    ASSERT_EQ(parsed.source->summaries->size(), 1u);
    EXPECT_EQ(parsed.source->summaries->front().createdAt, 1770000000.0);
    EXPECT_EQ(parsed.source->summaries->front().updatedAt, 1770000000.0);
    EXPECT_EQ(parsed.source->summaries->front().nativeID(), "a");

    // Only turn markers: a source (not read again until it changes) without a session.
    dir.file("jb/b/partition-1.jsonl", rec("assistant.turn_start", "{}") + rec("assistant.turn_end", "{}"));
    const auto empty = CopilotJetBrains::parse(dir.path() + "/jb/b", "k", dir.path());
    ASSERT_TRUE(empty.source);
    EXPECT_TRUE(empty.source->summaries->empty());
}

TEST(CopilotJetBrains, ProjectFolderFromTouchedPaths) {
    TempDir dir;
    const std::string home = dir.path() + "/ann";
    const std::string a = home + "/src/app/lib/a.txt", b = home + "/src/app/test/b.txt";
    EXPECT_EQ(CopilotJetBrains::inferProject({a, b}, home), home + "/src/app");
    dir.folder("ann/src/.git");
    EXPECT_EQ(CopilotJetBrains::inferProject({a, b}, home), home + "/src");
    dir.folder("ann/src/app/.git");
    EXPECT_EQ(CopilotJetBrains::inferProject({a, b, "relative/c.txt"}, home), home + "/src/app");

    const struct {
        std::vector<std::string> paths;
        const char* home;
    } none[] = {
        {{"/home/ann/a.txt", "/home/ann/b.txt"}, "/home/ann"},  // the home folder itself
        {{"/srv/x/a.txt", "/home/ann/b.txt"}, "/home/ann"},     // nothing in common
        {{"/home/ann/a.txt", "/home/bob/b.txt"}, "/home/ann"},  // "/home"
        {{"/Users/ann/a.txt", "/Users/bob/b.txt"}, "/Users/ann"},
        {{"/a.txt"}, "/home/ann"},
        {{}, "/home/ann"},
    };
    for (const auto& c : none) EXPECT_EQ(CopilotJetBrains::inferProject(c.paths, c.home), std::nullopt) << c.paths.front();
}

TEST(CopilotJetBrains, ScanReusesSkipsExcludedAndKeepsASourceItCannotRead) {
    Home home;
    home.partition("one", 1, rec("user.message", R"({"content":"first conversation"})"));
    home.partition("cli-1", 1, rec("partition.created", R"({"conversationId":"other"})") + rec("user.message", R"({"content":"also in the CLI"})"));
    home.dir.folder(".copilot/jb/.hidden");
    home.partition(".hidden", 1, rec("user.message", R"({"content":"hidden"})"));

    const ScanOutput first = CopilotJetBrains::scan(home.ctx, {}, {"cli-1"});
    auto found = byID(first);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.count("one"));

    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : first.sources) cache.emplace(s.key, s);
    const ScanOutput again = CopilotJetBrains::scan(home.ctx, cache, {"cli-1"});
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(again.reusedCount, 1);

    // A partition added that cannot be read as a file keeps what the last scan read, with a sentence.
    const std::string fifo = home.jb + "/one/partition-2.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ScanOutput blocked = CopilotJetBrains::scan(home.ctx, cache, {"cli-1"});
    EXPECT_EQ(byID(blocked).at("one").firstPrompt, "first conversation");
    EXPECT_FALSE(blocked.errors.empty());
    std::filesystem::remove(fifo);

    append(home.jb + "/one/partition-1.jsonl", rec("user.message", R"({"content":"second prompt"})"));
    const ScanOutput grown = CopilotJetBrains::scan(home.ctx, cache, {"cli-1"});
    EXPECT_EQ(grown.parsedCount, 1);
    EXPECT_EQ(byID(grown).at("one").promptCount, 2);
}

TEST(CopilotJetBrains, TranscriptRows) {
    TempDir dir;
    const std::string conv = dir.path() + "/jb/c";
    dir.file("jb/c/partition-1.jsonl",
             rec("partition.created", R"({"source":"compression","summary":"  We fixed the parser.  "})") +
                 rec("partition.created", R"({"source":"compression","summary":"   "})") +
                 rec("user.message", R"({"content":"Fix it"})") +
                 rec("assistant.message", R"({"thinking":{"text":" Look first. "},"content":"On it."})") +
                 rec("assistant.message", R"({"content":"","text":"not shown"})") +
                 rec("tool.execution_start", R"({"toolCallId":"t1","toolName":"run_in_terminal","arguments":{"command":"make"}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"t1","result":{"result":[{"value":"a"},{"value":""},7,{"value":"b"}]}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"t2","success":false,"result":{"error":"denied"}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"t3","result":{"error":"soft"}})") +
                 rec("assistant.turn_end", R"({"turnStatus":"cancelled"})") + rec("assistant.turn_end", R"({"status":"error"})") +
                 rec("assistant.turn_end", R"({"status":"done","turnStatus":"error"})") + R"({"data":{"content":"no type"}})" + "\n");
    // The next partition repeats the prompt shown last; after an answer it shows again.
    dir.file("jb/c/partition-2.jsonl", rec("user.message", R"({"content":"Again"})") + rec("user.message", R"({"content":"Again"})") +
                                           rec("assistant.message", R"({"content":"ok"})") + rec("user.message", R"({"content":"Again"})"));

    const Transcript t = CopilotJetBrains::transcript(conversation(conv));
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::system, "Conversation compressed \u2014 summary carried forward:\n\nWe fixed the parser."},
        {Kind::system, "Conversation compressed"},
        {Kind::user, "Fix it"},
        {Kind::thinking, "Look first."},
        {Kind::assistant, "On it."},
        {Kind::toolCall, ""},
        {Kind::toolResult, "a\n\nb"},
        {Kind::toolResult, "denied"},
        {Kind::toolResult, "soft"},
        {Kind::system, "Cancelled"},
        {Kind::system, "Turn failed"},
        {Kind::user, "Again"},
        {Kind::assistant, "ok"},
        {Kind::user, "Again"},
    };
    ASSERT_EQ(t.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.items[i].kind, expected[i].first) << i;
        EXPECT_EQ(t.items[i].text, expected[i].second) << i;
        EXPECT_EQ(t.items[i].id, int64_t(i));
    }
    EXPECT_EQ(t.items[5].toolName, "run_in_terminal");
    EXPECT_EQ(t.items[5].toolCallID, "t1");
    EXPECT_NE(t.items[5].toolInput->find("\"command\": \"make\""), std::string::npos) << *t.items[5].toolInput;
    EXPECT_EQ(t.items[6].toolCallID, "t1");
    EXPECT_FALSE(t.items[6].isError);
    EXPECT_TRUE(t.items[7].isError);
    EXPECT_FALSE(t.items[8].isError);
    EXPECT_TRUE(t.items[10].isError);
    EXPECT_EQ(t.notes, std::vector<std::string>{"JetBrains agent logs record no model or token usage."});

    // A folder that went away: the note alone.
    const Transcript gone = CopilotJetBrains::transcript(conversation(dir.path() + "/jb/gone"));
    EXPECT_TRUE(gone.items.empty());
    EXPECT_EQ(gone.notes.size(), 1u);
}

TEST(CopilotJetBrains, WrittenFilesOnlyFromCallsThatCompleted) {
    TempDir dir;
    // A folder outside the temporary ones, which count as scratch.
    const std::string w = "/srv/tovarin-test-app";
    dir.file("jb/c/partition-1.jsonl",
             rec("tool.execution_start", R"({"toolCallId":"ok","toolName":"create_file","arguments":{"filePath":")" + w +
                                             R"(/done.txt","content":"hi\n"}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"ok","success":true})") +
                 rec("tool.execution_start", R"({"toolCallId":"bad","toolName":"create_file","arguments":{"filePath":")" + w +
                                             R"(/failed.txt","content":"x"}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"bad","success":false})") +
                 rec("tool.execution_start", R"({"toolCallId":"open","toolName":"create_file","arguments":{"filePath":")" + w +
                                             R"(/interrupted.txt","content":"x"}})") +
                 rec("tool.execution_complete", R"({"toolCallId":"never-started"})"));
    SessionSummary s = conversation(dir.path() + "/jb/c");
    s.cwd = w;
    const ArtifactReport report = CopilotJetBrains::artifacts(s);
    ASSERT_EQ(report.artifacts.size(), 1u);
    EXPECT_EQ(report.artifacts[0].path, w + "/done.txt");
    EXPECT_TRUE(report.artifacts[0].created);
}

TEST(CopilotProvider, JetBrainsConversationsJoinTheOtherSources) {
    Home home;
    home.withCLISession();
    home.partition("shared", 1, rec("user.message", R"({"content":"from JetBrains"})"));
    home.partition("jb-1", 1, rec("user.message", R"({"content":"only in JetBrains"})"));
    const CopilotProvider p;
    const auto found = byID(p.scan(home.ctx, {}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at("shared").firstPrompt, "from the CLI");
    const SessionSummary& jb = found.at("jb-1");
    EXPECT_TRUE(CopilotJetBrains::isJetBrainsSession(jb));
    EXPECT_EQ(p.transcript(jb, home.ctx).prompts().at(0).text, "only in JetBrains");
    EXPECT_EQ(p.transcriptResuming(jb, home.ctx, std::nullopt).transcript.items.size(), 1u);
    EXPECT_EQ(p.resumeCommand(jb), std::nullopt);
    EXPECT_EQ(p.openURL(jb), std::nullopt);
    const AgentCapabilities caps = p.sessionCapabilities(jb);
    EXPECT_FALSE(caps.contains(AgentCapabilities::rename));
    EXPECT_FALSE(caps.contains(AgentCapabilities::delete_));
    EXPECT_THROW(p.rename(jb, "new name", home.ctx), ProviderError);
    EXPECT_THROW(p.delete_(jb, home.ctx), ProviderError);

    const AgentInstallation a = p.detect(home.ctx);
    EXPECT_EQ(a.note, "CLI · JetBrains");
    EXPECT_EQ(a.dataPaths.back(), home.jb);
    const std::vector<std::string> watched = p.watchPaths(home.ctx);
    EXPECT_EQ(watched, (std::vector<std::string>{home.dir.path() + "/.copilot/session-state", home.jb}));
}

// An id the command line or VS Code serves is listed once, from the first of them, on a first scan
// and on a rescan alike; the VS Code chat is written as the editor keeps it.
TEST(CopilotProvider, AnIdOfEverySourceIsListedOnce) {
    Home home;
    home.withCLISession();
    home.dir.file(".config/Code/User/globalStorage/github.copilot-chat/x", "");
    for (const std::string id : {"shared", "editor"})
        home.dir.file(".config/Code/User/workspaceStorage/ab12/chatSessions/" + id + ".json",
                      R"({"requests":[{"requestId":"r","message":{"text":"from VS Code","parts":[]},"response":[{"value":"Done."}],"timestamp":1765000000000}]})");
    for (const std::string id : {"shared", "editor", "jb-1"})
        home.partition(id, 1, rec("user.message", R"({"content":"from JetBrains"})"));
    const CopilotProvider p;
    std::map<std::string, CachedSource> cache;
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan == 0 ? "first scan" : "rescan");
        const ScanOutput out = p.scan(home.ctx, cache);
        const auto found = byID(out);
        std::map<std::string, std::string> prompts;
        for (const auto& [id, s] : found) prompts[id] = s.firstPrompt.value_or("");
        EXPECT_EQ(prompts, (std::map<std::string, std::string>{{"shared", "from the CLI"}, {"editor", "from VS Code"}, {"jb-1", "from JetBrains"}}));
        cache.clear();
        for (const CachedSource& source : out.sources) cache.emplace(source.key, source);
    }
}

TEST(CopilotProvider, JetBrainsPluginWithoutConversations) {
    TempDir dir;
    ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    ctx.env["XDG_CONFIG_HOME"] = dir.path() + "/.config";
    dir.folder(".config/github-copilot/intellij");
    const AgentInstallation a = CopilotProvider().detect(ctx);
    EXPECT_EQ(a.note, "JetBrains");
    EXPECT_TRUE(a.dataPaths.empty());
    EXPECT_FALSE(a.isInstalled);
}

namespace {

// Every entry under the folder with its bytes and modification time, but SQLite's shared-memory
// index and the folders' own times, which a rename's new file and a deletion move.
ludrel::testing::FolderState snapshot(const std::string& root) {
    return ludrel::testing::folderState(root, {.contents = true, .folderTimes = false, .skip = ludrel::testing::sqliteSharedMemory});
}

// Everything the app asks of the reader without the user asking for a change.
void readEverything(const CopilotProvider& p, const ProviderContext& ctx) {
    const ScanOutput out = p.scan(ctx, {});
    EXPECT_FALSE(out.summaries().empty());
    for (const SessionSummary& s : out.summaries()) {
        EXPECT_NO_THROW(p.transcript(s, ctx)) << s.nativeID();
        EXPECT_NO_THROW(p.artifacts(s, ctx)) << s.nativeID();
    }
    p.liveStates(out.summaries(), ctx, ProcessSnapshot{});
    p.localLimits(ctx);
    p.detect(ctx);
    p.watchPaths(ctx);
}

}  // namespace

TEST(CopilotProvider, ReadingChangesNoByteOfTheAgentsFiles) {
    Home home;
    home.ctx.env["XDG_CONFIG_HOME"] = home.dir.path() + "/.config";
    home.dir.file(".copilot/session-state/s1/events.jsonl",
                  R"({"type":"session.start","data":{"sessionId":"s1","context":{"cwd":"/w"}},"timestamp":"2026-01-01T10:00:00Z"})"
                  "\n"
                  R"({"type":"user.message","data":{"content":"hello"},"timestamp":"2026-01-01T10:00:01Z"})");
    home.dir.file(".copilot/session-state/s1/workspace.yaml", "id: s1\ncwd: /w\n");
    home.dir.file(".copilot/session-state/s1/inuse.999999999.lock", "");
    home.dir.file(".copilot/session-state/flat.jsonl", R"({"type":"user.message","data":{"content":"flat"}})" "\n");
    home.partition("c", 1, rec("user.message", R"({"content":"in the IDE"})"));
    home.dir.file(".config/Code/User/globalStorage/github.copilot-chat/x", "");
    home.dir.file(".config/Code/User/workspaceStorage/ab/chatSessions/v.json",
                  R"({"requests":[{"requestId":"r","message":{"text":"in VS Code"},"response":[],"timestamp":1765000000000}]})");
    const auto before = snapshot(home.dir.path());
    readEverything(CopilotProvider(), home.ctx);
    EXPECT_EQ(snapshot(home.dir.path()), before);
}

TEST(CopilotProvider, OnARealHomeOnlyRenameAndDeleteWriteAndOnlyTheirTarget) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("copilot", "long");
    TempDir trash;
    ludrel::testing::ScopedEnv data("XDG_DATA_HOME", trash.path());
    const CopilotProvider p;
    auto before = snapshot(real.home());
    readEverything(p, real.context());
    EXPECT_EQ(snapshot(real.home()), before);

    const SessionSummary s = p.scan(real.context(), {}).summaries().at(0);
    const std::string folder = s.storage.path.substr(0, s.storage.path.size() - 13);
    p.rename(s, "Greeting files", real.context());
    auto after = snapshot(real.home());
    EXPECT_NE(after.at(folder + "/workspace.yaml").contentHash, before.at(folder + "/workspace.yaml").contentHash);
    after.erase(folder + "/workspace.yaml");
    before.erase(folder + "/workspace.yaml");
    EXPECT_EQ(after, before);

    p.delete_(s, real.context());
    std::erase_if(before, [&](const auto& e) { return e.first == folder || e.first.starts_with(folder + "/"); });
    EXPECT_EQ(snapshot(real.home()), before);
}

}  // namespace copilot_jet_brains_tests
