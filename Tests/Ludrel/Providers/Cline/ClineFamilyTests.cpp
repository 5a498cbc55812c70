/*
 * Checks how the task stores of Cline and Roo are found and read, from the folders on disk to
 * summaries, transcripts, resume commands and live states. The tests follow the path of the data:
 * store roots, then the task folders in them, then the logs, metadata and index entries that make
 * up one session. Tests that read files lay out a small home in a temporary folder, so the
 * relative paths and file names are part of what is tested. File times are often set by hand,
 * because the choice between copies, the reuse of earlier results and the running state depend on
 * them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utime.h>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"
#include "Ludrel/Providers/Cline/ClineIndex.h"
#include "Ludrel/Providers/Cline/ClineTasks.h"
#include "Ludrel/Providers/Roo/RooProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace cline_family_tests {

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::TempDir;

namespace {

// Both are relative to the test's home. The two extension folders have different names, and the
// one Roo store description must find both.
const std::string kRooVS = ".config/Code/User/globalStorage/rooveterinaryinc.roo-cline";
const std::string kRooCursor = ".config/Cursor/User/globalStorage/rooveterinaryinc.roo-code";

// The cast drops any fraction of a second. The result of the call is not checked, so the file must
// exist beforehand.
void setMtime(const std::string& path, double seconds) {
    struct utimbuf t{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ::utime(path.c_str(), &t);
}

std::vector<std::string> sources(const std::vector<ClineStores::Root>& roots) {
    std::vector<std::string> out;
    for (const ClineStores::Root& r : roots) out.push_back(r.source + " " + r.path);
    return out;
}

// A repeated id keeps its first summary, so tests that care about duplicates also need to look at
// the size or the source.
std::map<std::string, SessionSummary> byID(const ScanOutput& out) {
    std::map<std::string, SessionSummary> m;
    for (const SessionSummary& s : out.summaries()) m.emplace(s.nativeID(), s);
    return m;
}

// Returns void because the ASSERT macros need it. A failed one ends this helper, not the test that
// called it.
void sql(const std::string& db, const std::string& statements) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

}  // namespace

TEST(ClineStores, RootsInOrderEachOnce) {
    TempDir dir;
    const std::string& h = dir.path();
    ProviderContext ctx = homeContext(h);
    // The override names the tasks folder itself, while the root is its parent: ~/mine/tasks gives
    // the root mine.
    ctx.overrides[AgentID::roo] = "~/mine/tasks";
    dir.folder("mine/tasks");
    dir.folder(kRooVS + "/state");
    dir.folder(kRooCursor);  // no tasks or state yet: no root
    // The comments and the trailing comma are what editors allow in their settings and strict JSON
    // does not. Trimmed, with the tilde expanded and the last slash dropped, the path equals the
    // override's root, so it must not show up a second time.
    dir.file(".config/Code/User/settings.json", "{\n  // where\n  \"roo-cline.customStoragePath\": \" ~/mine/ \", // the same folder\n}");
    dir.folder(".config/Kiro/User/globalStorage");
    dir.file(".config/Kiro/User/settings.json", R"({"roo-cline.customStoragePath": "~/kiro-tasks"})");
    dir.folder("kiro-tasks/tasks");
    dir.folder(".config/Windsurf/User");  // no globalStorage: its settings are never read
    dir.file(".config/Windsurf/User/settings.json", R"({"roo-cline.customStoragePath": "~/ws"})");
    dir.folder("ws/tasks");
    dir.folder(".vscode-mock/global-storage/tasks");

    const std::vector<ClineStores::Root> roots = ClineStores::roots(ClineStores::roo(), ctx);
    // The override comes first, then the editors, and the command line's store last. The Kiro root
    // is the folder its settings name, not one under its globalStorage.
    EXPECT_EQ(sources(roots), (std::vector<std::string>{"Custom " + h + "/mine", "VS Code " + h + "/" + kRooVS,
                                                        "Kiro " + h + "/kiro-tasks", "CLI " + h + "/.vscode-mock/global-storage"}));
    // The state database lies beside the extension's folder, one level above the tasks' root.
    EXPECT_EQ(roots[1].stateDB, h + "/.config/Code/User/globalStorage/state.vscdb");
    EXPECT_EQ(roots[1].stateKey, "rooveterinaryinc.roo-cline");
    // A custom folder lies outside globalStorage, yet its root still carries the extension's key,
    // by which the editor's state is looked up.
    EXPECT_EQ(roots[2].stateKey, "rooveterinaryinc.roo-cline");
    EXPECT_TRUE(roots[3].isCLI);

    // Cline has no settings prefix: no custom folder from an editor's settings.
    dir.folder(".config/Code/User/globalStorage/saoudrizwan.claude-dev/tasks");
    EXPECT_EQ(sources(ClineStores::roots(ClineStores::cline(), homeContext(h))),
              (std::vector<std::string>{"VS Code " + h + "/.config/Code/User/globalStorage/saoudrizwan.claude-dev"}));

    // A number, a blank text, a list and broken JSON all give no path. The length of the text
    // serves as the file name, so a new case needs a length of its own.
    for (std::string_view bad : {R"({"roo-cline.customStoragePath": 3})", R"({"roo-cline.customStoragePath": "  "})", "[1]", "{"})
        EXPECT_FALSE(ClineStores::customStoragePath(dir.file("s-" + std::to_string(bad.size()) + ".json", bad),
                                                    "roo-cline.customStoragePath", h))
            << bad;
    // A lone tilde is the home folder itself, here with spaces around it to be trimmed.
    EXPECT_EQ(ClineStores::customStoragePath(dir.file("tilde.json", R"({"k": " ~ "})"), "k", h), h);
}

TEST(ClineFamilyEngine, DetectAndWatch) {
    TempDir dir;
    const std::string& h = dir.path();
    const ClineFamilyEngine roo(ClineStores::roo());
    AgentInstallation none = roo.detect(homeContext(h), {});
    EXPECT_FALSE(none.isInstalled);
    EXPECT_FALSE(none.note);
    EXPECT_TRUE(roo.watchPaths(homeContext(h)).empty());

    dir.folder(kRooCursor);  // the extension is there, no task yet
    dir.folder(kRooVS + "/tasks");
    ProviderContext ctx = homeContext(h);
    ctx.overrides[AgentID::roo] = h + "/custom";
    dir.folder("custom/state");
    const AgentInstallation found = roo.detect(ctx, {});
    EXPECT_TRUE(found.isInstalled);
    // The Cursor folder counts here although it holds no tasks yet and would give no root:
    // detection asks for the extension, a scan for its tasks. The custom folder comes last in this
    // list but first among the watched paths.
    EXPECT_EQ(found.dataPaths, (std::vector<std::string>{h + "/" + kRooVS, h + "/" + kRooCursor, h + "/custom"}));
    EXPECT_EQ(found.note, "VS Code · Cursor · Custom");
    // Where a tasks or state folder exists, that one is watched. Cursor has neither, so the
    // extension's own folder is watched, where the first of them will appear.
    EXPECT_EQ(roo.watchPaths(ctx), (std::vector<std::string>{h + "/custom/state", h + "/" + kRooVS + "/tasks", h + "/" + kRooCursor}));
    // The roots exist but hold no task folders, which gives an empty scan.
    EXPECT_TRUE(roo.scanTasks(ctx, {}).sources.empty());

    // Only a program: installed, with no note.
    TempDir bare;
    bare.file(".local/bin/roo", "#!/bin/sh\n");
    // The program makes the agent count as installed, but without a store there is no data path,
    // and so no source to name in the note.
    const AgentInstallation cli = roo.detect(homeContext(bare.path()), {});
    EXPECT_TRUE(cli.isInstalled);
    EXPECT_TRUE(cli.dataPaths.empty());
    EXPECT_FALSE(cli.note);
}

TEST(ClineTasks, DiscoveryKeepsTheNewerCopyAndSkipsExcluded) {
    TempDir dir;
    const std::string& h = dir.path();
    // The same task id lies in two editors' stores. The times set below, not the times inside the
    // logs, decide which copy is kept.
    const std::string a = dir.file(kRooVS + "/tasks/t1/ui_messages.json", R"([{"say": "task", "ts": 1000000, "text": "from VS Code"}])");
    const std::string b = dir.file(kRooCursor + "/tasks/t1/ui_messages.json", R"([{"say": "task", "ts": 2000000, "text": "from Cursor"}])");
    // Two logs in one folder are still one task, and the check below expects the name
    // ui_messages.json to win over the older one.
    dir.file(kRooVS + "/tasks/t2/claude_messages.json", "[]");
    dir.file(kRooVS + "/tasks/t2/ui_messages.json", "[]");
    // This folder and the next three entries must not become tasks: one has metadata but no
    // messages, two have names that start with an underscore or a dot, and the last is a plain
    // file.
    dir.file(kRooVS + "/tasks/only-meta/task_metadata.json", "{}");
    dir.file(kRooVS + "/tasks/_hidden/ui_messages.json", "[]");
    dir.file(kRooVS + "/tasks/.x/ui_messages.json", "[]");
    dir.file(kRooVS + "/tasks/a-file.json", "[]");
    dir.file(kRooVS + "/tasks/gone/api_conversation_history.json", "[]");
    setMtime(a, 1000);
    setMtime(b, 2000);

    auto discovered = [&](const std::set<std::string>& excluding) {
        std::map<std::string, ClineTasks::Ref> m;
        for (ClineTasks::Ref& r : ClineTasks::discover(ClineStores::roo(), homeContext(h), excluding)) m.emplace(r.id, r);
        return m;
    };
    // Excluding "gone" leaves two tasks, t1 and t2.
    std::map<std::string, ClineTasks::Ref> refs = discovered({"gone"});
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs.at("t1").root->source, "Cursor");
    EXPECT_EQ(refs.at("t2").uiName, "ui_messages.json");
    // On a tie the order of the roots decides, and VS Code comes before Cursor.
    setMtime(b, 1000);  // equal times: the first root's copy
    EXPECT_EQ(discovered({}).at("t1").root->source, "VS Code");
    // With nothing excluded, "gone" is back: an API history alone is enough to make a task.
    EXPECT_EQ(discovered({}).size(), 3u);
}

TEST(ClineTasks, ChangeKeyFollowsTheLogTheMetadataAndTheEntry) {
    TempDir dir;
    const std::string log = dir.file(kRooVS + "/tasks/t1/ui_messages.json", R"([{"say": "task", "ts": 1, "text": "x"}])");
    const std::string meta = dir.file(kRooVS + "/tasks/t1/task_metadata.json", R"({"model_usage": []})");
    // The task is discovered afresh for each key, so no listing or index entry from an earlier
    // call can hide a change. Index 0 relies on the home holding one task.
    auto key = [&] { return *ClineTasks::fingerprint(ClineTasks::discover(ClineStores::roo(), homeContext(dir.path()), {}).at(0)); };
    const std::string first = key();
    // The dash stands where the index entry's part would be; this task has no entry yet.
    EXPECT_TRUE(first.ends_with("|-"));
    dir.file(kRooVS + "/tasks/t1/task_metadata.json", R"({"model_usage": [{"ts": 1, "model_id": "m"}]})");
    setMtime(dir.path() + "/" + kRooVS + "/tasks/t1", 5000);
    const std::string second = key();
    EXPECT_NE(second, first);  // rewritten in place, folder time unchanged in effect
    // The index lies one level above the task, so writing it touches neither the task's files nor
    // its folder. The key can change here only because the entry itself is part of it.
    dir.file(kRooVS + "/tasks/_index.json", R"([{"id": "t1", "task": "x", "mode": "code"}])");
    EXPECT_NE(key(), second);
    (void)log;
    (void)meta;
}

// Agents rewrite a task's files in place, which leaves the folder's time where it was: a rescan
// through the kept sources still reads them. The folder's listing stands while its time does, but not
// one taken in the second after it changed, when a file added in the same tick of the clock leaves
// the time unmoved.
TEST(ClineFamilyEngine, RescansSeeFilesRewrittenInPlace) {
    TempDir dir;
    const ClineFamilyEngine engine(ClineStores::roo());
    const ProviderContext ctx = homeContext(dir.path());
    const std::string task = ".vscode-mock/global-storage/tasks/t1";
    const std::string folder = dir.folder(task);
    const std::string log = dir.file(task + "/ui_messages.json", R"([{"say": "task", "ts": 1700000000000, "text": "Fix the lint warnings"}])");
    // Both times are set far in the past, so that the folder's listing may be kept; right after a
    // change it would be read again anyway and the cases below would prove nothing.
    setMtime(log, 1700000000);
    setMtime(folder, 1700000000);
    // Returns the time with its nanoseconds, so that putBack can restore exactly what was there;
    // setMtime works in whole seconds.
    auto folderTime = [&] {
        struct stat st;
        ::stat(folder.c_str(), &st);
        return st.st_mtim;
    };
    auto putBack = [&](const timespec& t) {
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    // Holds what the last scan gave, by source key. rescan replaces the whole map, so each scan
    // starts from the one before it.
    std::map<std::string, CachedSource> cache;
    auto rescan = [&] {
        ScanOutput out = engine.scanTasks(ctx, cache);
        cache.clear();
        for (const CachedSource& s : out.sources) cache.emplace(s.key, s);
        return out;
    };
    EXPECT_EQ(rescan().summaries().at(0).firstPrompt, "Fix the lint warnings");

    timespec kept = folderTime();
    // The new text is as long as the old one, so the size gives nothing away and the log's time
    // must reveal the change.
    dir.file(task + "/ui_messages.json", R"([{"say": "task", "ts": 1700000000000, "text": "Fix the test warnings"}])");
    setMtime(log, 1700000100);  // same size, a later time
    putBack(kept);
    ScanOutput out = rescan();
    EXPECT_EQ(out.parsedCount, 1u);
    EXPECT_EQ(out.summaries().at(0).firstPrompt, "Fix the test warnings");

    // A new file this time: the folder's time moves along with it, so the old listing no longer
    // stands and the metadata is found.
    const std::string meta = dir.file(task + "/task_metadata.json", R"({"environment_history": [{"cline_version": "3.1.0"}]})");
    setMtime(meta, 1700000200);
    setMtime(folder, 1700000200);
    EXPECT_EQ(rescan().summaries().at(0).agentVersion, "3.1.0");
    kept = folderTime();
    // The version keeps its length and the folder its time, so the later time of the metadata file
    // is the one sign of the change.
    dir.file(task + "/task_metadata.json", R"({"environment_history": [{"cline_version": "3.2.0"}]})");
    setMtime(meta, 1700000300);
    putBack(kept);
    EXPECT_EQ(rescan().summaries().at(0).agentVersion, "3.2.0");
    // Nothing was touched since the last scan, so the task is taken from the cache without
    // parsing.
    out = rescan();
    EXPECT_EQ(out.parsedCount, 0u);
    EXPECT_EQ(out.reusedCount, 1u);

    // The folder changed just now: the item file added next with its time unmoved is found.
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // Sets the folder's time to the present, so the next scan takes its listing within the second
    // in which that listing may not be kept.
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), now, 0), 0);
    EXPECT_FALSE(rescan().summaries().at(0).extras.count("Mode"));
    kept = folderTime();
    dir.file(task + "/history_item.json", R"({"id": "t1", "mode": "architect"})");
    // Puts the folder back to the time it had at the last scan, as if the new file had come within
    // the same tick. Had that listing been kept, history_item.json would go unseen.
    putBack(kept);
    out = rescan();
    EXPECT_EQ(out.parsedCount, 1u);
    EXPECT_EQ(out.summaries().at(0).extras.at("Mode"), "architect");
}

// A request whose counts are none of them counts (a text, a negative, a fraction) and that has no
// cost is skipped, and the read says so in one sentence naming the task's log.
TEST(ClineFamilyEngine, RequestsWithoutCountsAreSaidOnce) {
    TempDir dir;
    const ClineFamilyEngine engine(ClineStores::roo());
    // The first request has three unusable values and the second two, but the message counts
    // requests: 2, not 5.
    const std::string log = dir.file(".vscode-mock/global-storage/tasks/t1/ui_messages.json", R"([
        {"type": "say", "say": "task", "ts": 1700000000000, "text": "Fix it"},
        {"type": "say", "say": "api_req_started", "ts": 1700000001000, "text": "{\"tokensIn\":\"7777\",\"tokensOut\":-3,\"cacheReads\":1.5}"},
        {"type": "say", "say": "api_req_started", "ts": 1700000002000, "text": "{\"tokensIn\":-1,\"tokensOut\":\"2\"}"},
        {"type": "say", "say": "api_req_started", "ts": 1700000003000, "text": "{\"tokensIn\":120,\"tokensOut\":30,\"apiProtocol\":\"anthropic\"}"}])");
    const ScanOutput out = engine.scanTasks(homeContext(dir.path()), {});
    // These are the third request's counts alone; nothing from the skipped ones is added, not even
    // the 7777 written as text.
    EXPECT_EQ(out.summaries().at(0).tokens, (TokenUsage{.input = 120, .output = 30}));
    EXPECT_EQ(out.errors, std::vector<std::string>{"2 usage records without a whole token count skipped in the task log " +
                                                    PathDisplay::abbreviate(log) + "."});
}

TEST(ClineTasks, MetadataModelAtAMoment) {
    TempDir dir;
    // The usage entries are out of order, and two are unusable: one has no time, the other is no
    // object. In seconds, model A starts at 1764583200 and B 300 seconds later.
    const ClineTasks::Metadata m = ClineTasks::Metadata::load(dir.file("m.json", R"({"model_usage": [
        {"ts": 1764583500000, "model_id": "B"}, {"ts": 1764583200000, "model_id": "A"}, {"model_id": "C"}, "x"],
        "environment_history": [{"host_name": "Visual Studio Code"}, {"cline_version": "3.1"}]})"));
    const double tenOClock = 1764583200;
    // A model already counts one second before its recorded start: 298.5 falls short of 299 and
    // still gives A, while 299.0 gives B.
    EXPECT_EQ(m.model(tenOClock + 298.5), "A");
    EXPECT_EQ(m.model(tenOClock + 299.0), "B");
    // Before the first recorded model, the earliest one is used, not none.
    EXPECT_EQ(m.model(tenOClock - 3600), "A");
    // Without a moment to look up, the latest model is taken.
    EXPECT_EQ(m.model(std::nullopt), "B");
    // The last environment entry is read by itself: it has a version but no host, and the host of
    // the entry before it is not carried over.
    EXPECT_FALSE(m.hostName);
    EXPECT_EQ(m.version, "3.1");
    EXPECT_FALSE(ClineTasks::Metadata{}.model(tenOClock));
    EXPECT_TRUE(ClineTasks::Metadata::load(dir.path() + "/missing.json").models.empty());
}

TEST(ClineTasks, SourceLabels) {
    const ClineStores::Root cli{"/r", "CLI", std::nullopt, std::nullopt, std::nullopt, true};
    const ClineStores::Root editor{"/e", "Cursor", "cursor", std::nullopt, std::nullopt, false};
    // The host named in the metadata can replace the label of the command line's root, but not an
    // editor's: "Visual Studio Code" gives VS Code under cli and Cursor under editor. Letter case
    // does not matter, and CLion must give JetBrains although its name begins with "cli".
    struct Case {
        std::optional<std::string> host;
        const ClineStores::Root& root;
        std::string want;
    } cases[] = {
        {std::nullopt, cli, "CLI"},
        {"VISUAL STUDIO CODE", cli, "VS Code"},
        {"Visual Studio Code", editor, "Cursor"},
        {"CLion 2025.1", cli, "JetBrains"},
        {"cline-cli", cli, "CLI"},
        {"Eclipse Client", cli, "CLI"},  // "cli" inside a word is not the command line
    };
    cases[5].want = "CLI";
    for (const Case& c : cases) EXPECT_EQ(ClineTasks::sourceLabel(c.host, c.root), c.want) << c.host.value_or("-");
    EXPECT_EQ(ClineTasks::sourceLabel("Eclipse Client", cli), "CLI");  // no other rule: the root's own label
}

TEST(ClineTasks, ParseFallbacksAndEntryTotals) {
    TempDir dir;
    const std::string& h = dir.path();
    const std::string tasks = kRooVS + "/tasks/";
    // An empty log, so what is known of this task comes from its index entry and from its id.
    dir.file(tasks + "1764500000000/ui_messages.json", "[]");
    // An empty log and no index entry: there is nothing to show, so no session comes of it.
    dir.file(tasks + "no-entry/ui_messages.json", "[]");
    // The log is cut short and does not parse, so the API history beside it has to supply the
    // session.
    dir.file(tasks + "broken/ui_messages.json", "[{\"say\": \"task\"");
    dir.file(tasks + "broken/api_conversation_history.json",
             R"([{"role": "user", "ts": 1764500100000, "content": [{"type": "text", "text": "<task>From history</task>"},
                 {"type": "text", "text": "[read_file for 'a'] Result: x"}]},
                 {"role": "assistant", "ts": 1764500101000, "metrics": {"tokens": {"prompt": 1000, "cached": 1200, "completion": 50}},
                  "content": [{"type": "tool_use", "input": {"path": "/w/b.txt"}},
                              {"type": "tool_use", "name": "write_to_file", "input": {"path": "/w/a.txt", "content": "x"}}]}])");
    dir.file(tasks + "_index.json", R"({"entries": [
        {"id": "1764500000000", "task": "<task>Index text</task>", "tokensIn": 1000, "cacheReads": 800, "tokensOut": 200,
         "totalCost": 0.05, "parentTaskId": "p", "number": 4, "isFavorited": 1},
        {"id": "small", "tokensIn": 500, "cacheReads": 800}]})");
    dir.file(tasks + "api-only/api_conversation_history.json",
             R"([{"role": "user", "ts": 1764500200000, "content": "<task>Only the history</task>"},
                 {"role": "assistant", "ts": 1764500201000, "content": [{"type": "text", "text": "Answered."}]}])");
    // A log the extension could not finish writing beside the older log it renamed, no API history.
    dir.file(tasks + "renamed/ui_messages.json", "[{\"say\": ");
    dir.file(tasks + "renamed/claude_messages.json",
             R"([{"say": "task", "ts": 1764500300000, "text": "<task>Older log</task>"}, {"say": "text", "ts": 1764500301000, "text": "Read."}])");
    const std::map<std::string, SessionSummary> got = byID(ClineFamilyEngine(ClineStores::roo()).scanTasks(homeContext(h), {}));
    // The four are the numbered task, "broken", "api-only" and "renamed". "no-entry" has nothing
    // to tell, and "small" has an index entry but no folder.
    ASSERT_EQ(got.size(), 4u);

    ASSERT_TRUE(got.count("renamed"));
    EXPECT_EQ(got.at("renamed").firstPrompt, "Older log");
    const Transcript fromOlderLog = RooProvider().transcript(got.at("renamed"), homeContext(h));
    // The older log is still a UI log, so falling back to it needs no remark; falling back to the
    // API history does, as checked below.
    EXPECT_TRUE(fromOlderLog.notes.empty());
    ASSERT_EQ(fromOlderLog.items.size(), 2u);
    EXPECT_EQ(fromOlderLog.items[1].text, "Read.");

    const Transcript fromHistory = RooProvider().transcript(got.at("api-only"), homeContext(h));
    EXPECT_EQ(fromHistory.notes, (std::vector<std::string>{"Rendered from the API history — the task's UI log is missing."}));
    ASSERT_EQ(fromHistory.items.size(), 2u);
    EXPECT_EQ(fromHistory.items[1].text, "Answered.");

    const SessionSummary& fromIndex = got.at("1764500000000");
    EXPECT_EQ(fromIndex.firstPrompt, "Index text");
    // Neither the log nor the entry gives a time, so it comes from the id, read as milliseconds:
    // 1764500000000 is 1764500000 seconds.
    EXPECT_EQ(fromIndex.createdAt, 1764500000.0);
    // The entry's tokensIn includes what came from the cache: 1000 less 800 leaves 200 of fresh
    // input.
    EXPECT_EQ(fromIndex.tokens.input, 200);
    EXPECT_EQ(fromIndex.tokens.cacheRead, 800);
    EXPECT_EQ(fromIndex.tokens.output, 200);
    EXPECT_EQ(fromIndex.recordedCost, 0.05);
    // The entry has totals but no number of requests, so the count stays 0 beside real token
    // numbers.
    EXPECT_EQ(fromIndex.requests, 0);
    EXPECT_TRUE(fromIndex.isProgrammatic);
    EXPECT_EQ(fromIndex.parentID, "p");
    EXPECT_EQ(fromIndex.extras.at("Task #"), "4");
    EXPECT_EQ(fromIndex.extras.at("Favorite"), "Yes");
    EXPECT_EQ(fromIndex.storage.kind, StorageRef::Kind::directory);

    const SessionSummary& broken = got.at("broken");
    // The task tag is taken off, and the tool result that the same user message carries is not
    // part of the prompt.
    EXPECT_EQ(broken.firstPrompt, "From history");
    // More tokens came from the cache than the prompt is said to hold, 1200 against 1000, so the
    // input stops at 0 instead of going to -200.
    EXPECT_EQ(broken.tokens.input, 0);
    EXPECT_EQ(broken.tokens.cacheRead, 1200);
    EXPECT_EQ(broken.tokens.output, 50);
    // The call without a name is counted as "tool". Its path alone makes no artifact, so the one
    // artifact is the file of write_to_file.
    EXPECT_EQ(broken.toolCounts.at("tool"), 1);
    EXPECT_EQ(broken.artifactCount, 1);
    EXPECT_TRUE(broken.endedOnAssistant);
    // The size covers both files, the unreadable log included, although the content came from the
    // history.
    EXPECT_EQ(broken.sizeBytes, 0 + static_cast<int64_t>(std::string("[{\"say\": \"task\"").size()) +
                                    FileFingerprint::of(h + "/" + tasks + "broken/api_conversation_history.json")->size);
}

TEST(ClineTasks, BuilderPromptsToolsAndPending) {
    TempDir dir;
    const std::string tasks = kRooVS + "/tasks/";
    const std::string long3000(3000, 'p');
    dir.file(tasks + "t/ui_messages.json", R"([
        {"say": "text", "ts": 1000000, "text": "not the prompt"},
        {"say": "task", "ts": 1001000, "text": ")" + long3000 + R"("},
        {"say": "user_feedback", "ts": 1002000, "text": "", "images": ["data:image/png;base64,AA"]},
        {"type": "ask", "ask": "tool", "ts": 1003000, "text": "{\"tool\": \"newFileCreated\", \"path\": \"/w/n.txt\", \"content\": \"x\"}"},
        {"say": "tool", "ts": 1003500, "text": "{\"tool\": \"newFileCreated\", \"path\": \"/w/n.txt\", \"content\": \"x\"}"},
        {"type": "ask", "ask": "browser_action_launch", "text": "http://x"},
        {"say": "browser_action_launch", "text": "http://x"},
        {"type": "ask", "ask": "command", "text": ""},
        {"say": "diff_error", "text": "no match"},
        {"say": "text", "ts": 1004000, "text": "mid", "partial": true},
        {"say": "api_req_failed", "text": "early"},
        {"say": "api_req_started", "ts": 1005000, "text": "{}"},
        {"say": "completion_result", "ts": 1006000, "text": "ok"},
        {"say": "checkpoint_saved", "ts": 1007000, "text": "x"}])");
    const SessionSummary s = byID(ClineFamilyEngine(ClineStores::roo()).scanTasks(homeContext(dir.path()), {})).at("t");
    // The task text and the feedback with nothing but an image make two prompts; the text before
    // the task is none.
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.firstPrompt->size(), 2000u);
    // The feedback has no text, so the last prompt is still the long one. It is cut to 600
    // characters here, and to 2000 as the first prompt.
    EXPECT_EQ(s.lastPrompt->size(), 600u);
    // A tool counts both when it is asked for and when it is said, while the pair of browser
    // launch records counts once. The command with an empty text is not counted.
    EXPECT_EQ(s.toolCounts.at("newFileCreated"), 2);
    EXPECT_EQ(s.toolCounts.at("browser_action"), 1);
    EXPECT_EQ(s.toolCounts.count("execute_command"), 0u);
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_EQ(s.messageCount, 1);
    EXPECT_TRUE(s.pendingToolCall);  // the failure came before the request
    EXPECT_TRUE(s.endedOnAssistant);
    // The checkpoint is no message, but as the last record it still sets the time of the update.
    EXPECT_EQ(s.updatedAt, 1007000.0);  // numbers this small read as seconds
}

TEST(ClineIndex, FilesAndStateDatabase) {
    TempDir dir;
    const ClineStores::Root root{dir.path() + "/r", "VS Code", "vscode", dir.path() + "/state.vscdb", "rooveterinaryinc.roo-cline", false};
    // Entries are merged by id, within this file and with the next one. The entry with a number
    // for an id and the one without any are dropped.
    dir.file("r/tasks/_index.json", R"([{"id": "a", "task": "", "tokensIn": "12", "childIds": ["x"]},
        {"id": "a", "mode": "code"}, {"id": 3}, {"task": "no id"}])");
    dir.file("r/state/taskHistory.json", R"([{"id": "a", "task": "later", "status": "done", "childIds": ["x", "y"], "isFavorited": true},
        {"id": "b", "cwdOnTaskInitialization": "", "workspace": "/w", "tokensIn": 12.9, "totalCost": "0.25"}])");
    const ClineIndex::Map files = *ClineIndex::fileIndex(root);
    ASSERT_EQ(files.size(), 2u);
    // The empty task from the first file stands against "later" from the second, while the mode
    // and the status, which the first entry lacks, are filled in from the others.
    EXPECT_EQ(files.at("a").task, "");
    EXPECT_EQ(files.at("a").mode, "code");
    EXPECT_EQ(files.at("a").tokensIn, std::nullopt);  // a count written as text is no count
    EXPECT_EQ(files.at("a").status, "done");
    // The first entry lists one child and the later file two; the count must be 2.
    EXPECT_EQ(files.at("a").childCount, 2);
    EXPECT_TRUE(files.at("a").favorite);
    // An empty folder counts as missing, so the workspace takes its place.
    EXPECT_EQ(files.at("b").cwd, "/w");
    EXPECT_EQ(files.at("b").tokensIn, std::nullopt);  // nor is a fraction
    // Unlike a token count, a cost written as text is accepted.
    EXPECT_EQ(files.at("b").totalCost, 0.25);

    // Two copies of one entry, so that what is set below is the whole difference between them. The
    // provider and the cache reads are not part of the stamp and leave it equal.
    ClineIndexEntry e1 = files.at("b"), e2 = files.at("b");
    e2.provider = "x";
    e2.cacheReads = 5;
    EXPECT_EQ(e1.stamp(), e2.stamp());
    // The texts differ in character 81, which the stamp does not see; the next pair differs in the
    // first, which it does.
    e1.task = std::string(80, 'a') + "b";
    e2.task = std::string(80, 'a') + "c";
    EXPECT_EQ(e1.stamp(), e2.stamp());
    e2.task = "b" + std::string(80, 'a');
    EXPECT_NE(e1.stamp(), e2.stamp());

    // A missing database gives an empty map, not a missing one; the dereference relies on that.
    EXPECT_TRUE(ClineIndex::globalStateIndex(root, ClineStores::roo())->empty());  // no database
    // The first key differs from the root's stateKey in its letter case and still counts as the
    // store's own. The row with text that is no JSON must not cost the entries of the other two.
    sql(root.stateDB.value(), R"(CREATE TABLE ItemTable (key TEXT, value BLOB);
        INSERT INTO ItemTable VALUES ('RooVeterinaryInc.roo-cline', '{"taskHistory": [{"id": "s", "task": "own", "mode": "ask"}]}');
        INSERT INTO ItemTable VALUES ('rooveterinaryinc.roo-code', '{"taskHistory": [{"id": "s", "task": "other", "number": 9}, {"id": "o", "task": "only here"}]}');
        INSERT INTO ItemTable VALUES ('roovscode.roo-code', 'not json');)");
    const ClineIndex::Map state = *ClineIndex::globalStateIndex(root, ClineStores::roo());
    ASSERT_EQ(state.size(), 2u);
    // Both rows know the task "s", and the one under the root's own key wins; the other row adds
    // what is missing there.
    EXPECT_EQ(state.at("s").task, "own");
    EXPECT_EQ(state.at("o").task, "only here");

    dir.file("not-sqlite.vscdb", "plain text");
    ClineStores::Root bad = root;
    bad.stateDB = dir.path() + "/not-sqlite.vscdb";
    // A file that is no database is treated like a missing one.
    EXPECT_TRUE(ClineIndex::globalStateIndex(bad, ClineStores::roo())->empty());
}

TEST(RooProvider, ResumeLinksAndLiveStates) {
    TempDir dir;
    const std::string& h = dir.path();
    // The working folder appears nowhere but in the text of the request, between the brackets
    // after "Current Working Directory", and both the resume command and the link are built from
    // it.
    dir.file(".vscode-mock/global-storage/tasks/42/ui_messages.json",
             R"([{"say": "task", "ts": 1764500000000, "text": "hi"},
                 {"say": "api_req_started", "text": "{\"request\": \"# Current Working Directory (/home/me/my proj) Files\"}"}])");
    dir.file(".vscode-mock/global-storage/tasks/42/task_metadata.json", R"({"environment_history": [{"host_name": "Visual Studio Code"}]})");
    dir.file(kRooVS + "/tasks/ed/ui_messages.json",
             R"([{"say": "task", "ts": 1764500000000, "text": "hi"},
                 {"say": "api_req_started", "text": "{\"request\": \"# Current Working Directory (/home/me/my proj) Files\"}"}])");
    dir.file(".vscode-mock/global-storage/tasks/cli1/ui_messages.json",
             R"([{"say": "task", "ts": 1764500000000, "text": "hi"},
                 {"say": "api_req_started", "text": "{\"request\": \"# Current Working Directory (/home/me/p) Files\"}"}])");
    const RooProvider roo;
    // The second argument is the context's "now", 30 seconds after the file time that the task
    // "ed" gets further down.
    const ProviderContext ctx = homeContext(h, 1764500030);
    const std::map<std::string, SessionSummary> got = byID(roo.scan(ctx, {}));
    ASSERT_EQ(got.size(), 3u);

    const SessionSummary& cli = got.at("cli1");
    EXPECT_EQ(cli.source, "CLI");
    EXPECT_EQ(cli.extras.at("Store"), PathDisplay::abbreviate(h + "/.vscode-mock/global-storage"));
    EXPECT_EQ(roo.resumeCommand(cli), "cd /home/me/p && roo --session-id cli1");
    EXPECT_FALSE(roo.openURL(cli));

    // A command-line task whose metadata names an editor is shown under it, and still resumes.
    const SessionSummary& fromEditorHost = got.at("42");
    EXPECT_EQ(fromEditorHost.source, "VS Code");
    // The folder has a space and is quoted for the shell; the one without a space above stays
    // bare. The label says VS Code, but the task lies in the command line's store, and that is
    // what makes it resumable.
    EXPECT_EQ(roo.resumeCommand(fromEditorHost), "cd '/home/me/my proj' && roo --session-id 42");

    const SessionSummary& editor = got.at("ed");
    // A task in an editor's store has no command to resume it; it gets a link that opens its
    // folder instead, with the space written as %20.
    EXPECT_FALSE(roo.resumeCommand(editor));
    EXPECT_EQ(roo.openURL(editor), "vscode://file/home/me/my%20proj");

    SessionSummary relative = editor;
    relative.cwd = std::string("rel/dir");
    // The link needs an absolute path, so a relative folder gives none.
    EXPECT_FALSE(roo.openURL(relative));
    SessionSummary child = cli;
    child.parentID = "p";
    // The same task with a parent set can no longer be resumed by itself.
    EXPECT_FALSE(roo.resumeCommand(child));

    // Files written 30 s before "now" mean the task is running.
    for (const auto& [id, s] : got) {
        // The files were written moments ago, so their times are set for every task. The storage
        // path is made old even for "ed", so its related files alone can make it count as running.
        setMtime(s.storage.path, 1764400000);
        for (const std::string& p : s.storage.related) setMtime(p, id == "ed" ? 1764500000 : 1764400000);
    }
    std::vector<SessionSummary> list;
    for (const auto& [id, s] : got) list.push_back(s);
    // The process snapshot is empty, so the answer rests on file times. Tasks that are not running
    // have no entry in the map, which is why its size is 1.
    const std::map<std::string, LiveState> live = roo.liveStates(SessionList(list), ctx, ProcessSnapshot());
    EXPECT_EQ(live.size(), 1u);
    EXPECT_EQ(live.count(editor.id()), 1u);
    EXPECT_EQ(live.at(editor.id()), LiveState::running);

    const Transcript t = roo.transcript(editor, ctx);
    EXPECT_FALSE(t.items.empty());
    // The log cut short, and no API history beside it: nothing of the task reads.
    dir.file(kRooVS + "/tasks/ed/ui_messages.json", "[{");
    // The summary is from the earlier scan, but the transcript reads the files again and so meets
    // the broken log.
    EXPECT_THROW(roo.transcript(editor, ctx), ProviderError);
}

// A task's transcript takes each message's model from the task's metadata, shows the log's last
// message and records the file write it streams; a task whose logs no longer read says its files
// are gone.
TEST(ClineFamilyEngine, TranscriptModelsTheStreamingEndAndFilesGone) {
    TempDir dir;
    const std::string task = kRooVS + "/tasks/t/";
    dir.file(task + "ui_messages.json", R"([
        {"ts": 1764583200000, "type": "say", "say": "task", "text": "Write notes"},
        {"ts": 1764583201000, "type": "say", "say": "text", "text": "On it."},
        {"ts": 1764583202000, "type": "say", "say": "tool", "partial": true,
         "text": "{\"tool\": \"newFileCreated\", \"path\": \"/w/notes.md\", \"content\": \"# No"}])");
    dir.file(task + "task_metadata.json", R"({"model_usage": [{"ts": 1764583100000, "model_id": "claude-sonnet-4-5"}]})");
    ClineFamilyEngine engine(ClineStores::roo());
    const SessionSummary s = byID(engine.scanTasks(homeContext(dir.path()), {})).at("t");
    const Transcript t = engine.transcript(s);
    ASSERT_EQ(t.items.size(), 2u) << "the streaming tool call's text is no JSON yet, so it is no call";
    // The message itself names no model; it comes from the metadata entry recorded 100 seconds
    // before the task began.
    EXPECT_EQ(t.items[1].model, "claude-sonnet-4-5");

    // Outside the temporary folders, whose files are scratch.
    const std::string notes = "/srv/notes/notes.md";
    // The log is rewritten without a new scan, since artifacts reads it again through the old
    // summary. This time the partial record's text is complete JSON, so the write counts although
    // the record is still marked partial.
    dir.file(task + "ui_messages.json", R"([
        {"ts": 1764583200000, "type": "say", "say": "task", "text": "Write notes"},
        {"ts": 1764583202000, "type": "say", "say": "tool", "partial": true,
         "text": "{\"tool\": \"newFileCreated\", \"path\": \")" + notes + R"(\", \"content\": \"# Notes\"}"}])");
    const ArtifactReport files = engine.artifacts(s);
    ASSERT_EQ(files.artifacts.size(), 1u) << "a write still streaming at the end of the log";
    EXPECT_EQ(files.artifacts[0].path, notes);

    // With neither an older log nor an API history beside it, there is nothing to fall back on.
    dir.file(task + "ui_messages.json", "[{\"say\": ");
    // Written out instead of EXPECT_THROW because the wording of the error is checked too;
    // ADD_FAILURE covers the case that nothing is thrown.
    try {
        engine.transcript(s);
        ADD_FAILURE() << "no error";
    } catch (const ProviderError& e) {
        EXPECT_STREQ(e.what(), "The task's files are gone.");
    }
}

}  // namespace cline_family_tests
