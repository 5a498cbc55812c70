// The Kimi reader over small homes in Kimi's two layouts: where sessions are found and what lies
// beside them, the incremental scan of event logs, and the commands that resume a session.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kimi/KimiDiscovery.h"
#include "Ludrel/Providers/Kimi/KimiProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/WatchedStats.h"
#include "Ludrel/Providers/RescanChanges.h"

namespace kimi_provider_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

std::string legacy(const std::string& type, const std::string& payload, int t = 100) {
    return R"({"timestamp":)" + std::to_string(t) + R"(,"message":{"type":")" + type + R"(","payload":)" + payload + "}}\n";
}

// The lines of an older-form session whose write call arrives in pieces.
std::vector<std::string> wireLines() {
    return {legacy("TurnBegin", R"({"user_input":"make notes"})", 100),
            legacy("StepBegin", "{}", 101),
            legacy("ToolCall", R"({"id":"c1","function":{"name":"WriteFile","arguments":"{\"pa"}})", 102),
            legacy("ToolCallPart", R"({"arguments_part":"th\":\"notes.md\","})", 102),
            legacy("ToolCallPart", R"({"arguments_part":"\"content\":\"x\"}"})", 102),
            legacy("ToolResult", R"({"tool_call_id":"c1","return_value":{"is_error":false}})", 103),
            legacy("StatusUpdate", R"({"token_usage":{"input_other":5,"output":1}})", 104),
            legacy("StepBegin", "{}", 105),
            legacy("ContentPart", R"({"type":"text","text":"Written."})", 106),
            legacy("StatusUpdate", R"({"token_usage":{"input_other":6,"output":2}})", 107),
            legacy("TurnEnd", "{}", 108)};
}

std::string joined(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += lines[i];
    return out;
}

std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const auto& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

// Comparable content of a summary.
std::string shown(const SessionSummary& s) {
    return s.nativeID() + "|" + s.title + "|" + std::to_string(s.promptCount) + "|" + std::to_string(s.messageCount) + "|" +
           std::to_string(s.toolCallCount) + "|" + std::to_string(s.artifactCount) + "|" + std::to_string(s.tokens.total()) +
           "|" + std::to_string(s.activeMs) + "|" + (s.pendingToolCall ? "p" : "-") + (s.endedOnAssistant ? "e" : "-") + "|" +
           std::to_string(s.createdAt.value_or(-1)) + "|" + std::to_string(s.updatedAt.value_or(-1));
}

struct Home {
    TempDir dir;
    ProviderContext ctx;
    Home() { ctx.home = dir.folder("home"); }
    std::string share() const { return ctx.home + "/.kimi"; }
};

}  // namespace

TEST(KimiDiscovery, ShareFolderAndDetection) {
    Home h;
    EXPECT_EQ(KimiDiscovery::shareDir(h.ctx), h.ctx.home + "/.kimi");
    h.ctx.env["KIMI_SHARE_DIR"] = "  ~/kimi-data \t";
    EXPECT_EQ(KimiDiscovery::shareDir(h.ctx), h.ctx.home + "/kimi-data");
    h.ctx.overrides[AgentID::kimi] = "/elsewhere";
    EXPECT_EQ(KimiDiscovery::shareDir(h.ctx), "/elsewhere");
    EXPECT_EQ(KimiDiscovery::codeDir(h.ctx), h.ctx.home + "/.kimi-code");

    const KimiProvider kimi;
    h.ctx.env["PATH"] = h.dir.folder("bin");
    EXPECT_FALSE(kimi.detect(h.ctx).isInstalled);
    h.dir.folder("home/.kimi-code/sessions");
    AgentInstallation code = kimi.detect(h.ctx);
    EXPECT_TRUE(code.isInstalled);
    EXPECT_EQ(code.dataPaths, std::vector<std::string>{h.ctx.home + "/.kimi-code/sessions"});
    EXPECT_FALSE(code.binaryPath);
    EXPECT_EQ(kimi.watchPaths(h.ctx), (std::vector<std::string>{"/elsewhere/sessions", h.ctx.home + "/.kimi-code/sessions"}));
}

TEST(KimiDiscovery, WorkFoldersAndDefaultModel) {
    EXPECT_EQ(KimiDiscovery::workDirName("/home/u/proj", "local"), Md5::hex("/home/u/proj"));
    EXPECT_EQ(KimiDiscovery::workDirName("/srv/app", "ssh"), "ssh_" + Md5::hex("/srv/app"));
    Home h;
    h.dir.file("home/.kimi/kimi.json",
               R"({"work_dirs":[{"path":"/home/u/proj"},{"path":"/srv/app","kaos":"ssh"},{"path":""},{"path":"/x","kaos":5},"junk"]})");
    const auto dirs = KimiDiscovery::workDirs(h.share());
    EXPECT_EQ(dirs, (std::map<std::string, std::string>{{Md5::hex("/home/u/proj"), "/home/u/proj"},
                                                        {"ssh_" + Md5::hex("/srv/app"), "/srv/app"},
                                                        {Md5::hex("/x"), "/x"}}));
    h.dir.file("home/.kimi/kimi.json", "{not json");
    EXPECT_TRUE(KimiDiscovery::workDirs(h.share()).empty());

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"default_model = \"fast\"\n[models.\"fast\"]\nmodel = \"kimi-k2-turbo\"\n", "kimi-k2-turbo"},
        {"default_model = 'fast'\n[models.fast]\nmodel=\"k2t\"\n", "k2t"},
        {"default_model = \"kimi-k2\"  # the quick one\n", "kimi-k2"},
        {"default_model = kimi-k2 # unquoted\n", "kimi-k2"},
        {"default_model = \"a#b\"\n", "a#b"},
        {"[other]\ndefault_model = \"late\"\n", std::nullopt},
        {"# default_model = \"commented\"\nother = 1\n", std::nullopt},
        {"default_model = \"  \"\n", std::nullopt},
        {"default_model\n", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(KimiDiscovery::defaultModel(text), want) << text;
}

TEST(KimiDiscovery, EnumeratesBothLayouts) {
    Home h;
    const std::string wd = "home/.kimi/sessions/" + Md5::hex("/p") + "/";
    h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
    h.dir.file("home/.kimi/config.toml", "default_model = \"k2\"\n");
    h.dir.file(wd + "s1/wire.jsonl", "{}\n");
    h.dir.file(wd + "s1/context.jsonl", "{}\n");
    h.dir.file(wd + "s1/subagents/coder/context.jsonl", "{}\n");
    h.dir.file(wd + "s1/subagents/coder/meta.json", R"({"launch_spec":{"effective_model":"k2-mini"}})");
    h.dir.file(wd + "s1/subagents/plain/wire.jsonl", "{}\n");
    h.dir.file(wd + "s1.jsonl", "{}\n");      // shadowed by the folder s1
    h.dir.file(wd + "solo.jsonl", "{}\n");    // a single-file session
    h.dir.file(wd + "s2/wire.jsonl", "");     // empty event log: the message log stands in
    h.dir.file(wd + "s2/context.jsonl", "{}\n");
    h.dir.file(wd + "s3/wire.jsonl", "");     // nothing to read; its sub-agent still counts
    h.dir.file(wd + "s3/subagents/sub/wire.jsonl", "{}\n");
    h.dir.file(wd + ".hidden/wire.jsonl", "{}\n");
    h.dir.file("home/.kimi/sessions/unknown/s4/wire.jsonl", "{}\n");
    h.dir.file("home/.kimi-code/sessions/g/s/agents/main/wire.jsonl", "");
    h.dir.file("home/.kimi-code/sessions/g/s/agents/a2/wire.jsonl", "{}\n");

    std::map<std::string, KimiDiscovery::Source> byID;
    std::vector<std::string> order;
    for (auto& s : KimiDiscovery::sources(h.ctx)) {
        order.push_back(s.nativeID);
        byID.emplace(s.nativeID, s);
    }
    EXPECT_EQ(byID.size(), order.size());
    EXPECT_EQ(byID.size(), 9u);
    EXPECT_EQ(order.back().substr(0, 1), "s");  // Kimi Code comes last
    const auto& s1 = byID.at("s1");
    EXPECT_TRUE(s1.isWire);
    EXPECT_EQ(s1.cwd, "/p");
    EXPECT_EQ(s1.model, "k2");
    EXPECT_EQ(byID.at("s1/coder").model, "k2-mini");
    EXPECT_FALSE(byID.at("s1/coder").isWire);
    EXPECT_EQ(byID.at("s1/coder").parentID, "s1");
    EXPECT_EQ(byID.at("s1/plain").model, "k2");
    EXPECT_EQ(byID.at("solo").sessionDir, h.dir.path() + "/" + wd.substr(0, wd.size() - 1));
    EXPECT_FALSE(byID.at("s2").isWire);
    EXPECT_FALSE(byID.count("s3"));
    EXPECT_EQ(byID.at("s3/sub").parentID, "s3");
    EXPECT_FALSE(byID.at("s4").cwd);
    EXPECT_TRUE(byID.at("s").isKimiCode);  // an empty event log still gives a Kimi Code source
    EXPECT_FALSE(byID.at("s").parentID);
    EXPECT_EQ(byID.at("s/a2").parentID, "s");
    EXPECT_FALSE(byID.at("s/a2").model);

    // The rebuilt source of a record.
    SessionSummary rec(AgentID::kimi, "s2", StorageRef::file(byID.at("s2").path));
    rec.models = {{"m", 3}};
    const auto again = KimiDiscovery::source(rec);
    EXPECT_FALSE(again.isWire);
    EXPECT_EQ(again.sessionDir, byID.at("s2").sessionDir);
    EXPECT_EQ(again.model, "m");
}

TEST(KimiDiscovery, SideInfo) {
    TempDir dir;
    KimiDiscovery::Source src{dir.path() + "/wire.jsonl", dir.path(), "s", std::nullopt, std::nullopt, true, false, std::nullopt};
    struct Case {
        std::string state;
        std::optional<std::string> custom, generated;
        bool archived;
    } cases[] = {
        {R"({"title":"Untitled"})", std::nullopt, std::nullopt, false},
        {R"({"title":"Fix","title_generate_attempts":2})", std::nullopt, "Fix", false},
        {R"({"title":"Fix","title_generate_attempts":"0","archived":1})", "Fix", std::nullopt, true},
        {R"({"custom_title":"Mine","title":"Gen"})", "Mine", std::nullopt, false},
        {"not json", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        dir.file("state.json", c.state);
        const auto info = KimiDiscovery::sideInfo(src);
        EXPECT_EQ(info.customTitle, c.custom) << c.state;
        EXPECT_EQ(info.generatedTitle, c.generated) << c.state;
        EXPECT_EQ(info.archived, c.archived) << c.state;
    }
    // metadata.json stands in for a state.json that is not an object.
    dir.file("metadata.json", R"({"custom_title":"Meta"})");
    EXPECT_EQ(KimiDiscovery::sideInfo(src).customTitle, "Meta");
    // A sub-agent's meta.json gives its kind, status and description.
    src.parentID = "p";
    dir.file("meta.json", R"({"subagent_type":"coder","status":"completed","description":"Write tests"})");
    const auto sub = KimiDiscovery::sideInfo(src);
    EXPECT_EQ(sub.generatedTitle, "Write tests");
    EXPECT_EQ(sub.extras, (std::map<std::string, std::string>{{"Status", "completed"}, {"Subagent", "coder"}}));
}

// Status lines whose counts are none of them counts are skipped, and the read says so once, in
// one sentence naming the log; a read of appended lines speaks of those alone, an unchanged
// rescan of none.
TEST(KimiProvider, RecordsWithoutCountsAreSaidOnce) {
    Home h;
    const std::string dirPath = "home/.kimi/sessions/" + Md5::hex("/p") + "/s1/";
    h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
    const std::string bad = legacy("StatusUpdate", R"({"token_usage":{"input_other":"7777","output":-3,"input_cache_read":1.5}})", 105);
    const std::string log = h.dir.file(dirPath + "wire.jsonl", legacy("TurnBegin", R"({"user_input":"go"})", 100) + bad +
                                                                   legacy("StatusUpdate", R"({"token_usage":{"input_other":5,"output":1}})", 106) +
                                                                   legacy("StatusUpdate", R"({"token_usage":{"output":1e30}})", 107));
    const KimiProvider kimi;
    const ScanOutput first = kimi.scan(h.ctx, {});
    EXPECT_EQ(first.summaries().at(0).tokens, (TokenUsage{.input = 5, .output = 1}));
    EXPECT_EQ(first.errors, std::vector<std::string>{"2 usage records without a whole token count skipped in the Kimi log " +
                                                      PathDisplay::abbreviate(log) + "."});
    std::ofstream(log, std::ios::app) << bad;
    EXPECT_EQ(kimi.scan(h.ctx, cacheOf(first)).errors,
              std::vector<std::string>{"1 usage record without a whole token count skipped in the Kimi log " + PathDisplay::abbreviate(log) + "."});
    const ScanOutput again = kimi.scan(h.ctx, {});
    EXPECT_EQ(kimi.scan(h.ctx, cacheOf(again)).errors, std::vector<std::string>{});
}

// A Kimi Code sub-agent's wire that repeats its main agent's usage record (the same model, time and
// counts) counts it once, in the main agent's session; a status update copied into another
// session's wire (the same message id, model, time and counts) counts once, in the session that
// began first, of two that began together the one whose folder sorts first, wherever the copy's
// folder sorts. So again when a log grows and the other is reused unread.
TEST(KimiProvider, ACallTwoLogsHoldCountsOnce) {
    Home h;
    h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
    const std::string agents = "home/.kimi-code/sessions/g/s/agents/";
    const std::string prompt = R"({"time":1734000000010,"type":"turn.prompt","input":"go"})" "\n";
    const std::string record = R"({"time":1734000001300,"type":"usage.record","model":"kimi-k2","usage":{"inputOther":900,"output":70}})" "\n";
    h.dir.file(agents + "main/wire.jsonl", prompt + record);
    const std::string sub = h.dir.file(agents + "a2/wire.jsonl", prompt + record +
        R"({"time":1734000002000,"type":"usage.record","model":"kimi-k2","usage":{"inputOther":40,"output":4}})" "\n");
    const std::string wd = "home/.kimi/sessions/" + Md5::hex("/p") + "/";
    const std::string status = legacy("StatusUpdate", R"({"token_usage":{"input_other":1200,"output":40,"input_cache_read":300},"message_id":"m-1"})", 104);
    h.dir.file(wd + "s-a/wire.jsonl", legacy("TurnBegin", R"({"user_input":"go"})", 100) + status);
    h.dir.file(wd + "s-b/wire.jsonl", legacy("TurnBegin", R"({"user_input":"go on"})", 100) + status +
                                          legacy("StatusUpdate", R"({"token_usage":{"input_other":60,"output":6},"message_id":"m-2"})", 300));
    h.dir.file(wd + "s-0/wire.jsonl", status + legacy("TurnBegin", R"({"user_input":"carry on"})", 200) +
                                          legacy("StatusUpdate", R"({"token_usage":{"input_other":70,"output":7},"message_id":"m-3"})", 201));
    auto counted = [](const ScanOutput& out) {
        std::map<std::string, std::pair<TokenUsage, int64_t>> by;
        for (const SessionSummary& s : out.summaries()) by[s.nativeID()] = {s.tokens, s.requests};
        return by;
    };
    const std::map<std::string, std::pair<TokenUsage, int64_t>> expected = {
        {"s", {{.input = 900, .output = 70}, 1}},
        {"s/a2", {{.input = 40, .output = 4}, 1}},
        {"s-a", {{.input = 1200, .output = 40, .cacheRead = 300}, 1}},
        {"s-b", {{.input = 60, .output = 6}, 1}},
        {"s-0", {{.input = 70, .output = 7}, 1}},
    };
    const KimiProvider kimi;
    const ScanOutput first = kimi.scan(h.ctx, {});
    EXPECT_EQ(counted(first), expected);
    std::ofstream(sub, std::ios::app) << prompt;
    const ScanOutput grown = kimi.scan(h.ctx, cacheOf(first));
    EXPECT_EQ(counted(grown), expected);

    // The main agent's wire unreadable for a while (a folder in its place) is kept as it was, with
    // its call: the sub-agent's copy of it stays uncounted.
    const std::string mainWire = h.dir.path() + "/" + agents + "main/wire.jsonl";
    std::filesystem::rename(mainWire, mainWire + ".aside");
    std::filesystem::create_directory(mainWire);
    const ScanOutput hostile = kimi.scan(h.ctx, cacheOf(grown));
    EXPECT_EQ(counted(hostile), expected);
    EXPECT_FALSE(hostile.errors.empty());
}

TEST(KimiProvider, ScanResumesOnlyOnGrowth) {
    Home h;
    const std::vector<std::string> lines = wireLines();
    const std::string dirPath = "home/.kimi/sessions/" + Md5::hex("/p") + "/s1/";
    h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
    const std::string log = h.dir.file(dirPath + "wire.jsonl", "");
    const KimiProvider kimi;

    // For every line boundary k: a scan of the first k lines, then of the whole (through the kept
    // sources), equals one scan of the whole; so does a boundary inside a line, and the piece of
    // the call cut there is counted once.
    std::ofstream(log, std::ios::trunc) << joined(lines, 0, lines.size());
    const std::string whole = shown(kimi.scan(h.ctx, {}).summaries().at(0));
    EXPECT_EQ(whole, "s1|make notes|1|2|1|1|14|8000|-e|100.000000|108.000000");
    const std::string all = joined(lines, 0, lines.size());
    for (size_t k = 1; k < lines.size(); ++k) {
        const size_t boundary = joined(lines, 0, k).size();
        for (size_t cut : {boundary, boundary - 7}) {
            std::ofstream(log, std::ios::trunc) << all.substr(0, cut);
            const ScanOutput first = kimi.scan(h.ctx, {});
            std::ofstream(log, std::ios::app) << all.substr(cut);
            const int64_t before = KimiBuilder::linesRead();
            const ScanOutput second = kimi.scan(h.ctx, cacheOf(first));
            ASSERT_EQ(second.summaries().size(), 1u) << k;
            EXPECT_EQ(shown(second.summaries()[0]), whole) << "cut at " << cut;
            // Only the lines after the stored offset are read.
            const size_t done = cut == boundary ? k : k - 1;
            EXPECT_EQ(KimiBuilder::linesRead() - before, static_cast<int64_t>(lines.size() - done)) << "cut at " << cut;
        }
    }

    // A new title alone re-summarises from the stored builder: no line is read again.
    const ScanOutput base = kimi.scan(h.ctx, {});
    h.dir.file(dirPath + "state.json", R"({"custom_title":"Renamed"})");
    const int64_t before = KimiBuilder::linesRead();
    const SessionSummary renamed = KimiProvider::parse(KimiDiscovery::sources(h.ctx).at(0),
                                                       *KimiDiscovery::fingerprint(KimiDiscovery::sources(h.ctx).at(0)),
                                                       &base.sources.at(0))
                                       .source->summaries.at(0);
    EXPECT_EQ(KimiBuilder::linesRead(), before);
    EXPECT_EQ(renamed.title, "Renamed");
    const ScanOutput titled = kimi.scan(h.ctx, cacheOf(base));
    EXPECT_EQ(titled.summaries().at(0).title, "Renamed");

    // A rewrite before the stored offset is read whole.
    std::string rewritten = all;
    rewritten.replace(rewritten.find("make notes"), 10, "make NOTES");
    std::ofstream(log, std::ios::trunc) << rewritten;
    const int64_t beforeRewrite = KimiBuilder::linesRead();
    const SessionSummary fresh = KimiProvider::parse(KimiDiscovery::sources(h.ctx).at(0), "x", &titled.sources.at(0))
                                     .source->summaries.at(0);
    EXPECT_EQ(KimiBuilder::linesRead() - beforeRewrite, static_cast<int64_t>(lines.size()));
    EXPECT_EQ(fresh.firstPrompt, "make NOTES");
}

// The listing examines its folders in chunks on several threads and stamps each source from the
// stats it took (a side file a session lacks is known absent from its folder's listing): among many
// sessions of both layouts, a rescan reads exactly the ones added or changed, a side file or a
// sub-agent that appears included, and drops the removed one.
TEST(KimiProvider, RescanAmongManySessionsSeesEachChange) {
    Home h;
    const std::string wd = "home/.kimi/sessions/" + Md5::hex("/p") + "/";
    const std::string log = joined(wireLines(), 0, wireLines().size());
    h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
    for (int i = 0; i < 40; ++i) {
        h.dir.file(wd + "s" + std::to_string(i) + "/wire.jsonl", log);
        if (i % 3 == 0) h.dir.file(wd + "s" + std::to_string(i) + "/state.json", R"({"title":"T)" + std::to_string(i) + "\"}");
    }
    h.dir.file(wd + "solo.jsonl", R"({"role":"user","content":"hello"})" "\n");
    h.dir.file(wd + "s1/subagents/coder/wire.jsonl", log);
    for (int i = 0; i < 30; ++i) h.dir.file("home/.kimi-code/sessions/g/c" + std::to_string(i) + "/agents/main/wire.jsonl", log);
    const KimiProvider kimi;

    // The stamps the listing took are those of each source's own stats.
    std::vector<std::optional<std::string>> stamps;
    const std::vector<KimiDiscovery::Source> found = KimiDiscovery::sources(h.ctx, &stamps);
    ASSERT_EQ(found.size(), 72u);
    ASSERT_EQ(stamps.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(stamps[i], KimiDiscovery::fingerprint(found[i])) << found[i].path;

    const ScanOutput first = kimi.scan(h.ctx, {});
    ASSERT_EQ(first.sources.size(), 72u);
    const ScanOutput same = kimi.scan(h.ctx, cacheOf(first));
    EXPECT_EQ(same.parsedCount, 0);
    EXPECT_EQ(same.sources.size(), 72u);

    std::ofstream(h.dir.path() + "/" + wd + "s5/wire.jsonl", std::ios::app) << legacy("StepBegin", "{}", 200);
    h.dir.file(wd + "s7/state.json", R"({"custom_title":"Named"})");
    h.dir.file(wd + "s9/subagents/helper/wire.jsonl", log);
    h.dir.file(wd + "s40/wire.jsonl", log);
    h.dir.file("home/.kimi-code/sessions/g/c30/agents/main/wire.jsonl", log);
    std::filesystem::remove_all(h.dir.path() + "/home/.kimi-code/sessions/g/c3");
    const ScanOutput next = kimi.scan(h.ctx, cacheOf(first));
    EXPECT_EQ(next.parsedCount, 5);
    EXPECT_EQ(next.sources.size(), 74u);
    std::set<std::string> ids;
    for (const SessionSummary& s : next.summaries()) {
        ids.insert(s.nativeID());
        if (s.nativeID() == "s7") EXPECT_EQ(s.title, "Named");
    }
    for (const char* id : {"s9/helper", "s40", "c30", "s1/coder"}) EXPECT_TRUE(ids.count(id)) << id;
    EXPECT_FALSE(ids.count("c3"));
}

// A sub-agent's usage without a model of its own is counted under the model its description
// chose: a rescan after that choice changed counts the lines already read as a first scan does,
// whether the log grew with it or not.
TEST(KimiProvider, AModelChosenSinceTheLastReadCountsAsInAFirstScan) {
    const std::vector<std::string> lines = wireLines();
    const std::string wd = "home/.kimi/sessions/" + Md5::hex("/p") + "/";
    const std::string sub = wd + "s1/subagents/coder/";
    auto meta = [](const char* model) { return std::string(R"({"launch_spec":{"effective_model":")") + model + R"("}})"; };
    struct Case {
        const char* what;
        const char* before;  // the model described before the first scan, if any
        size_t readFirst;  // the lines of the log the first scan reads
    };
    for (const Case& c : {Case{"described after its first lines", nullptr, 7}, Case{"described anew", "k2-mini", lines.size()}}) {
        SCOPED_TRACE(c.what);
        Home h;
        h.dir.file("home/.kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
        h.dir.file(wd + "s1/wire.jsonl", joined(lines, 0, lines.size()));
        h.dir.file(sub + "wire.jsonl", joined(lines, 0, c.readFirst));
        if (c.before) h.dir.file(sub + "meta.json", meta(c.before));
        const KimiProvider kimi;
        const ScanOutput first = kimi.scan(h.ctx, {});
        h.dir.file(sub + "meta.json", meta("k2-max"));
        h.dir.file(sub + "wire.jsonl", joined(lines, 0, lines.size()));
        const ScanOutput next = kimi.scan(h.ctx, cacheOf(first));
        const ScanOutput fresh = kimi.scan(h.ctx, {});
        auto coder = [](const ScanOutput& out) -> std::optional<SessionSummary> {
            for (const SessionSummary& s : out.summaries())
                if (s.nativeID() == "s1/coder") return s;
            return std::nullopt;
        };
        const auto a = coder(next), b = coder(fresh);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(next.parsedCount, 1);
        EXPECT_EQ(shown(*a), shown(*b));
        ASSERT_EQ(a->models.size(), 1u);
        EXPECT_EQ(a->models.begin()->first, Interned("k2-max"));
        EXPECT_EQ(a->models.begin()->second, b->models.begin()->second);
        EXPECT_EQ(a->tokens.total(), 14);
    }
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to an event or message log, a side file, a sub-agent, a Kimi Code agent, or a folder
// they lie in, is seen by the next rescan, which then lists what a first scan lists, with the stamps
// fingerprint() takes by the logs' whole paths. Run with the stats kept and with every watch refused.
TEST(KimiProvider, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused([](WatchedStats& stats) {
        Home h;
        const std::string wd = ".kimi/sessions/" + Md5::hex("/p") + "/", code = ".kimi-code/sessions/g/";
        const std::string log = joined(wireLines(), 0, wireLines().size());
        const std::string more = legacy("StepBegin", "{}", 200);
        const std::string message = R"({"role":"user","content":"hello"})" "\n";
        ludrel::testing::FileChanges files(h.ctx.home);
        auto made = [&](const std::string& name, const std::string& content) { h.dir.file("home/" + name, content); };
        made(".kimi/kimi.json", R"({"work_dirs":[{"path":"/p"}]})");
        made(wd + "s1/wire.jsonl", log);
        made(wd + "s1/state.json", R"({"title":"One"})");
        made(wd + "s1/subagents/coder/wire.jsonl", log);
        made(wd + "s1/subagents/coder/meta.json", R"({"launch_spec":{"effective_model":"k2-mini"}})");
        made(wd + "s2/wire.jsonl", "");  // empty: its message log stands in
        made(wd + "s2/context.jsonl", message);
        made(wd + "solo.jsonl", message);
        made(code + "c1/agents/main/wire.jsonl", log);
        made(code + "c1/agents/helper/wire.jsonl", log);

        const KimiProvider kimi(stats);
        auto wholePathStamp = [](const std::string& key) {
            return KimiDiscovery::fingerprint(KimiDiscovery::Source{.path = key, .sessionDir = key.substr(0, key.rfind('/'))}).value();
        };
        const ScanOutput first = kimi.scan(h.ctx, {});
        EXPECT_EQ(first.sources.size(), 6u);
        EXPECT_TRUE(first.errors.empty());
        const std::vector<ludrel::testing::RescanChange> changes{
            {"nothing", [] {}, 0},
            {"an event log grows", [&] { files.append(wd + "s1/wire.jsonl", more); }, 1},
            {"an event log is rewritten in place at its size", [&] { files.inPlace(wd + "s1/wire.jsonl", log); }, 1},
            {"an event log is replaced by a rename", [&] { files.replaced(wd + "s1/wire.jsonl", log + more); }, 1},
            {"a title is rewritten", [&] { files.inPlace(wd + "s1/state.json", R"({"title":"Uno"})"); }, 1},
            {"a state file goes, and the session is read again", [&] { files.removed(wd + "s1/state.json"); }, 1},
            {"a metadata file comes", [&] { made(wd + "s1/metadata.json", R"({"custom_title":"Named"})"); }, 1},
            {"a message log grows", [&] { files.append(wd + "s2/context.jsonl", message); }, 1},
            {"an empty event log fills, in place of the message log", [&] { files.append(wd + "s2/wire.jsonl", log); }, 1},
            {"a single-file log grows", [&] { files.append(wd + "solo.jsonl", message); }, 1},
            {"a side file comes beside single-file logs", [&] { made(wd + "state.json", R"({"title":"Work"})"); }, 1},
            {"a sub-agent's log grows", [&] { files.append(wd + "s1/subagents/coder/wire.jsonl", more); }, 1},
            {"a sub-agent's description is rewritten",
             [&] { files.inPlace(wd + "s1/subagents/coder/meta.json", R"({"launch_spec":{"effective_model":"k2-mini"},"description":"Tests"})"); },
             1},
            {"a sub-agent comes", [&] { made(wd + "s2/subagents/plain/wire.jsonl", log); }, 1},
            {"a session comes", [&] { made(wd + "s3/wire.jsonl", log); }, 1},
            {"a Kimi Code agent's log grows", [&] { files.append(code + "c1/agents/helper/wire.jsonl", more); }, 1},
            {"a Kimi Code agent comes", [&] { made(code + "c1/agents/other/wire.jsonl", log); }, 1},
            {"a Kimi Code session comes", [&] { made(code + "c2/agents/main/wire.jsonl", log); }, 1},
            {"a session folder is replaced", [&] { files.folderReplaced(wd + "s1", "wire.jsonl", log); }, 2},
            {"an agents folder is replaced", [&] { files.folderReplaced(code + "c1/agents", "main/wire.jsonl", log); }, 3},
            {"a work folder is replaced", [&] { files.folderReplaced(wd.substr(0, wd.size() - 1), "solo.jsonl", message); }, 6},
            {"a sub-agent goes", [&] { files.removed(wd + "s1/subagents/coder"); }, 0},
            {"a session goes", [&] { files.removed(wd + "s3"); }, 0},
            {"a Kimi Code agent goes", [&] { files.removed(code + "c1/agents/other"); }, 0},
            {"a Kimi Code session goes", [&] { files.removed(code + "c2"); }, 0},
            {"a work folder goes", [&] { files.removed(wd.substr(0, wd.size() - 1)); }, 0},
        };
        const ScanOutput last = ludrel::testing::expectEveryChangeSeen(kimi, h.ctx, first, changes, wholePathStamp);
        EXPECT_EQ(last.sources.size(), 2u);  // the Kimi Code session's main agent and its helper
    });
}

TEST(KimiProvider, MessageLogsAndUnreadableLogs) {
    Home h;
    const std::string dirPath = "home/.kimi/sessions/wd/";
    const std::string only = h.dir.file(dirPath + "tools.jsonl", R"({"role":"tool","tool_call_id":"x"})"
                                                                 "\n");
    const std::string chat = h.dir.file(dirPath + "chat.jsonl", R"({"role":"user","content":"hello there"})"
                                                                "\n");
    const KimiProvider kimi;
    ScanOutput out = kimi.scan(h.ctx, {});
    ASSERT_EQ(out.sources.size(), 2u);
    ASSERT_EQ(out.summaries().size(), 1u);
    const SessionSummary s = out.summaries()[0];
    EXPECT_EQ(s.nativeID(), "chat");
    EXPECT_FALSE(kimi.artifacts(s, h.ctx).artifacts.size());
    EXPECT_EQ(kimi.transcript(s, h.ctx).items.size(), 1u);

    // The files a message log's tool calls wrote are listed, as its summary counts them.
    h.dir.file(dirPath + "writer.jsonl",
               R"({"role":"user","content":"write it"})" "\n"
               R"({"role":"assistant","content":"","tool_calls":[{"id":"c1","function":{"name":"WriteFile","arguments":"{\"path\":\"/w/a.txt\",\"content\":\"x\"}"}}]})" "\n"
               R"({"role":"tool","tool_call_id":"c1","content":"ok"})" "\n");
    const ScanOutput withWriter = kimi.scan(h.ctx, {});
    const auto summaries = withWriter.summaries();
    const auto writer = std::find_if(summaries.begin(), summaries.end(), [](const SessionSummary& x) { return x.nativeID() == "writer"; });
    ASSERT_NE(writer, summaries.end());
    EXPECT_EQ(writer->artifactCount, 1);
    const ArtifactReport written = kimi.artifacts(*writer, h.ctx);
    ASSERT_EQ(written.artifacts.size(), 1u);
    EXPECT_EQ(written.artifacts[0].path, "/w/a.txt");

    // A log that cannot be read (here a FIFO in its place) keeps what the index had and says so,
    // rather than storing "no session" until it changes.
    const auto src = KimiDiscovery::sources(h.ctx);
    std::filesystem::remove(chat);
    ASSERT_EQ(::mkfifo(chat.c_str(), 0600), 0);
    for (const auto& one : src)
        if (one.path == chat) {
            auto outcome = KimiProvider::parse(one, "changed", nullptr);
            EXPECT_FALSE(outcome.source);
            ASSERT_TRUE(outcome.failure);
            EXPECT_NE(outcome.failure->find("the Kimi log"), std::string::npos) << *outcome.failure;
        }
    (void)only;
}

TEST(KimiProvider, ResumeCommands) {
    const KimiProvider kimi;
    const std::string home = PathDisplay::home();
    struct Case {
        std::string id, path;
        std::optional<std::string> parent, cwd, want;
    } cases[] = {
        {"abc-1", home + "/.kimi/sessions/wd/abc-1/wire.jsonl", {}, "/Users/me/my app",
         "cd '/Users/me/my app' && kimi --session abc-1"},
        {"it's", home + "/.kimi/sessions/wd/it's/context.jsonl", {}, {}, "kimi --session 'it'\"'\"'s'"},
        // A moved share folder adds no variable: the user's own environment names it.
        {"solo", "/data/kimi/sessions/wd/solo.jsonl", {}, "/w", "cd /w && kimi --session solo"},
        {"s/sub", home + "/.kimi/sessions/wd/s/subagents/sub/wire.jsonl", "s", "/w", std::nullopt},
        {"s", home + "/.kimi-code/sessions/g/s/agents/main/wire.jsonl", {}, {}, std::nullopt},
        // An identifier that could pass for an option is the option's value after "=".
        {"-rf", home + "/.kimi/sessions/wd/-rf/wire.jsonl", {}, {}, "kimi --session=-rf"},
        {"-x y", home + "/.kimi/sessions/wd/-x y/wire.jsonl", {}, {}, "kimi --session='-x y'"},
    };
    for (const Case& c : cases) {
        SessionSummary s(AgentID::kimi, c.id, StorageRef::file(c.path));
        s.parentID = c.parent;
        s.cwd = c.cwd;
        EXPECT_EQ(kimi.resumeCommand(s), c.want) << c.path;
    }
}

}  // namespace kimi_provider_tests
