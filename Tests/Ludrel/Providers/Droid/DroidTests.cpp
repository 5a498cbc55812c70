/*
 * Checks how Droid's session logs and the settings files beside them turn into summaries,
 * transcripts and reports of written files. The provider tests lay out a small home folder in a
 * temporary directory, scan it and compare the result with fixed values or with a second scan. A
 * scan given an empty cache reads from scratch, while one given the sources of an earlier scan may
 * go on from stored progress, and both have to agree. Prompts, tool calls and replies come from
 * the log, token totals from the settings file, so tests remove or spoil one of the two to see
 * what remains. A few tests call DroidBuilder directly, without any files of a session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

#include "Ludrel/Providers/Droid/DroidBuilder.h"
#include "Ludrel/Providers/Droid/DroidProvider.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace droid_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// A few records in the shape Droid 0.225 writes.
const char* session = R"({"type":"session_start","id":"s-1","title":"Fix it","version":2,"cwd":"/w/proj"}
{"type":"message","timestamp":"2026-01-01T10:00:00Z","message":{"role":"user","content":[{"type":"text","text":"<system-reminder>\nModel: Mock Claude\n</system-reminder>"}]}}
{"type":"message","timestamp":"2026-01-01T10:00:01Z","message":{"role":"user","content":[{"type":"text","text":"Create a.txt"}]}}
{"type":"message","timestamp":"2026-01-01T10:00:02Z","message":{"role":"assistant","content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"On it."},{"type":"tool_use","id":"t1","name":"Create","input":{"file_path":"a.txt","content":"A\n"}}]}}
{"type":"message","timestamp":"2026-01-01T10:00:03Z","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","isError":true,"content":[{"type":"text","text":"denied"},{"type":"image"}]}]}}
{"type":"compaction_state"}
{"type":"message","timestamp":"2026-01-01T10:20:00Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t2","name":"ApplyPatch","input":{"patch":"","input":"*** Begin Patch\n*** Update File: b.txt\n*** Move to: c.txt\n@@\n-x\n+y\n*** End Patch"}},{"type":"tool_use","name":"MultiEdit","input":{"file_path":"/w/proj/d.txt","edits":[{"old_str":"1","new_str":"2"},{"old_string":"3","new_string":"4"},5]}}]}}
{"type":"message","timestamp":"2026-01-01T10:20:01Z","message":{"role":"user","content":[{"type":"image","source":{"data":"QUJD","media_type":"image/jpeg"}}]}}
{"type":"message","timestamp":"2026-01-01T10:20:02Z","message":{"role":"assistant","content":[{"type":"text","text":"Done."}]}}
)";

// The log carries no token counts, so these totals are the session's. They come out as
// TokenUsage{1000, 90, 50, 7, 9}: input, output, cache read, cache creation, thinking, with the
// two cache values in the other order than here.
const char* settings = R"({"model":"custom:Mock-Claude-0","reasoningEffort":"high","providerLock":"anthropic",
  "tokenUsage":{"inputTokens":1000,"outputTokens":90,"cacheCreationTokens":7,"cacheReadTokens":50,"thinkingTokens":9}})";

// One session under the default data folder of a private home, a log with its settings file beside
// it. Tests find it through ctx.home alone, as no override or variable is set. dir is declared
// first because the constructor body takes the home path from it.
struct Home {
    TempDir dir;
    ProviderContext ctx;
    std::string log;
    Home() {
        ctx.home = dir.path();
        log = dir.file(".factory/sessions/-w-proj/s-1.jsonl", session);
        dir.file(".factory/sessions/-w-proj/s-1.settings.json", settings);
    }
};

// Scans with an empty cache and expects no errors and exactly one session. EXPECT is used because
// a gtest ASSERT returns without a value and won't compile in a function that returns one. The
// blank summary at the end keeps front() off an empty vector, so a failed scan shows as failed
// checks and not as a crash.
SessionSummary scanOne(const Home& h) {
    const ScanOutput out = DroidProvider().scan(h.ctx, {});
    EXPECT_TRUE(out.errors.empty());
    auto all = out.summaries();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? SessionSummary(AgentID::droid, "", {}) : all.front();
}

// Splits a total in proportion to weights without losing units to rounding: 10 over {1, 1, 1} is 3
// each when rounded down, and the unit left over goes to the last share, giving {3, 3, 4}.
TEST(DroidBuilder, Apportion) {
    struct Case {
        int64_t total;
        std::vector<int64_t> weights, shares;
    };
    // The sum of the shares equals the total as long as some weight is above zero. With weights
    // {0, 0} there is nothing to share by, so a total of 7 gives {0, 0}, and an empty list gives
    // an empty list instead of a division by zero.
    for (const Case& c : std::vector<Case>{{10, {1, 1, 1}, {3, 3, 4}}, {0, {5}, {0}}, {7, {0, 0}, {0, 0}}, {5, {}, {}}, {100, {1, 3}, {25, 75}}})
        EXPECT_EQ(DroidBuilder::apportion(c.total, c.weights), c.shares) << c.total;
}

// Pins down the values a reader takes from the sample log and settings together. Changing a record
// in the sample shifts several of these counts at once, and also the item positions the transcript
// test relies on.
TEST(DroidReader, SummaryOfASession) {
    Home h;
    const SessionSummary s = scanOne(h);
    EXPECT_EQ(s.nativeID(), "s-1");
    EXPECT_EQ(s.title, "Fix it");
    EXPECT_EQ(s.cwd, "/w/proj");
    EXPECT_EQ(s.agentVersion, "2");
    // The reminder-only message and the tool result are not prompts; an image alone is.
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.firstPrompt, "Create a.txt");
    EXPECT_EQ(s.messageCount, 3);
    // Create, ApplyPatch and MultiEdit. The last two sit in one assistant record, so calls are
    // counted per part and not per record.
    EXPECT_EQ(s.toolCallCount, 3);
    // The result for "t1" has isError set; the two other calls have no result in the log and don't
    // count as errors.
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_EQ(s.toolCounts.at("MultiEdit"), 1);
    // a.txt (relative, joined to the folder), b.txt and c.txt from the patch's headers, d.txt.
    EXPECT_EQ(s.artifactCount, 4);
    // The patch call "t2" never got its result.
    EXPECT_FALSE(s.endedOnAssistant);
    // The log's last record is the assistant's "Done.", so it is the open call that keeps
    // endedOnAssistant false.
    EXPECT_TRUE(s.pendingToolCall);
    // The totals, spread over the two slots with replies; one request per reply.
    EXPECT_EQ(s.tokens, (TokenUsage{1000, 90, 50, 7, 9}));
    // Three assistant records hold a reply or a call. The replies at 10:20:00 and 10:20:02 share
    // one slot and the one at 10:00:02 has its own, which makes three requests but two usage
    // entries.
    EXPECT_EQ(s.requests, 3);
    ASSERT_EQ(s.usage.size(), 2u);
    // The settings name "custom:Mock-Claude-0"; the "custom:" prefix and the "-0" at the end are
    // dropped and the rest is put in lower case, so the same model counts under one name.
    EXPECT_EQ(s.models.begin()->first, "mock-claude");
    EXPECT_EQ(s.extras.at("Provider"), "anthropic");
    EXPECT_EQ(s.extras.at("Compactions"), "1");
    EXPECT_EQ(s.storage.related.size(), 1u);
    // The command changes to the session's cwd first, then names the id from the session_start
    // record.
    EXPECT_EQ(*DroidProvider().resumeCommand(s), "cd /w/proj && droid --resume s-1");
}

// Requests are counted from the log's replies and don't depend on token totals. The "Tokens" extra
// tells zeros that mean "not recorded" apart from a session that used no tokens.
TEST(DroidReader, NoSettingsStillCountsReplies) {
    Home h;
    std::filesystem::remove(DroidBuilder::settingsPath(h.log));
    const SessionSummary s = scanOne(h);
    EXPECT_EQ(s.tokens, TokenUsage{});
    EXPECT_EQ(s.requests, 3);
    EXPECT_EQ(s.extras.at("Tokens"), "Not recorded (no settings.json usage)");
}

// Droid may keep a session's settings file, with its token usage, after its transcript is gone:
// that is a session with those tokens and no transcript. A settings file without usage is none.
TEST(DroidReader, SettingsFileWithoutItsLogIsASessionWithTokens) {
    // Starts from the full session, takes its log away, and adds a second settings file that has a
    // model but no tokenUsage. scanOne then fails if s-2 is listed as well.
    Home h;
    std::filesystem::remove(h.log);
    h.dir.file(".factory/sessions/-w-proj/s-2.settings.json", R"({"model":"custom:Mock-Claude-0","tags":[]})");
    const SessionSummary s = scanOne(h);
    // The settings text holds no session id, so "s-1" has to come from the file's name.
    EXPECT_EQ(s.nativeID(), "s-1");
    EXPECT_EQ(s.tokens, (TokenUsage{1000, 90, 50, 7, 9}));
    // There are no replies to count, yet the tokens were spent, so the whole usage stands as one
    // request.
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(s.promptCount, 0);
    EXPECT_EQ(s.models.count("mock-claude"), 1u);
    // The settings file itself is the session's storage here. That tells this case from a summary
    // whose log has vanished since the scan, for which transcript() throws; here it returns an
    // empty transcript.
    EXPECT_TRUE(s.storage.path.ends_with("s-1.settings.json"));
    EXPECT_TRUE(s.updatedAt);
    const DroidProvider p;
    EXPECT_TRUE(p.transcript(s, h.ctx).items.empty());
    EXPECT_TRUE(p.artifacts(s, h.ctx).artifacts.empty());
    // With its log back, the log is the session again, read with its settings.
    h.dir.file(".factory/sessions/-w-proj/s-1.jsonl", session);
    // Both files now name s-1, and the log wins: scanOne would fail if the settings file were
    // still listed as a session of its own.
    EXPECT_EQ(scanOne(h).storage.path, h.log);
}

// Adds two logs that must not be listed. In the first, the line "nope" is not a record and is
// passed over, then a message whose "message" is a string rules the file out, even though a
// complete Droid session follows. The second is well formed, but its cwd is the data folder.
TEST(DroidReader, ForeignLogsAndTheDataFolderItself) {
    Home h;
    // Not a Droid log: its first typed record decides, whatever follows.
    h.dir.file(".factory/sessions/-w-x/other.jsonl", "nope\n{\"type\":\"message\",\"message\":\"text\"}\n" + std::string(session));
    // A session run inside the data folder itself.
    h.dir.file(".factory/sessions/-x/own.jsonl", R"({"type":"session_start","id":"own","cwd":")" + h.dir.path() +
                                                     "/.factory\"}\n" + R"({"type":"message","message":{"role":"user","content":"hello there"}})" + "\n");
    const auto all = DroidProvider().scan(h.ctx, {}).summaries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().nativeID(), "s-1");
}

TEST(DroidReader, GrownLogResumesToTheSameSummary) {
    Home h;
    const std::string full(session);
    // The first part ends with the ten characters {"type":"c, an unfinished record. The resumed
    // scan has to read that line again as a whole: skipping it would lose the compaction, and
    // counting it twice would make it 2.
    const size_t cut = full.find("{\"type\":\"compaction_state\"}") + 10;  // mid-line
    // The stream is a temporary, so it is closed and its bytes are in the file by the end of the
    // statement, before the scan reads it.
    std::ofstream(h.log, std::ios::binary | std::ios::trunc) << full.substr(0, cut);
    ScanOutput first = DroidProvider().scan(h.ctx, {});
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& src : first.sources) cache.emplace(src.key, src);
    // Without stored progress the next scan would read the whole log anyway, and the comparison
    // would pass without testing a resume.
    ASSERT_TRUE(cache.begin()->second.resume);
    std::ofstream(h.log, std::ios::binary | std::ios::app) << full.substr(cut);
    const auto resumed = DroidProvider().scan(h.ctx, cache).summaries();
    ASSERT_EQ(resumed.size(), 1u);
    // This home lies in another temporary folder, so paths such as the log's differ. The checks
    // therefore compare single fields and not the whole summaries.
    Home fresh;
    const SessionSummary whole = scanOne(fresh);
    EXPECT_EQ(resumed.front().promptCount, whole.promptCount);
    EXPECT_EQ(resumed.front().tokens, whole.tokens);
    EXPECT_EQ(resumed.front().requests, whole.requests);
    EXPECT_EQ(resumed.front().artifactCount, whole.artifactCount);
    // The extras include "Compactions", the count that depends on the record cut in two above.
    EXPECT_EQ(resumed.front().extras, whole.extras);
}

TEST(DroidReader, RootsFromOverrideAndVariables) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.path();
    const std::string a = dir.folder("a"), b = dir.folder("b"), logs = dir.folder("logs");
    dir.folder(".factory/sessions");
    // The variable takes a list separated by commas. Blank entries and spaces around a name are
    // dropped, and the second "a" adds no second root, which would list its sessions twice.
    ctx.env["DROID_SESSIONS_DIR"] = a + ", ,  " + b + "," + a + ",";
    ctx.overrides[AgentID::droid] = logs;
    // The order is the override, then the variable's folders as written, then the default folder
    // under the home. The override "logs" has no session folders in it, so it is taken as a root
    // itself and the default root stays.
    EXPECT_EQ(DroidProvider::sessionRoots(ctx), (std::vector<std::string>{logs, a, b, dir.path() + "/.factory/sessions"}));
    // An override holding "sessions" is the data folder itself.
    const std::string data = dir.folder("data/projects");
    // The "~" stands for ctx.home, not for the home of whoever runs the test. A folder "projects"
    // inside is enough to make data the data folder, and it then replaces ~/.factory, whose
    // sessions folder still exists but is no longer a root.
    ctx.overrides[AgentID::droid] = "~/data";
    ctx.env.erase("DROID_SESSIONS_DIR");
    EXPECT_EQ(DroidProvider::factoryDir(ctx), dir.path() + "/data");
    EXPECT_EQ(DroidProvider::sessionRoots(ctx), std::vector<std::string>{data});
    ctx.overrides.clear();
    // The value is trimmed before its "~" is expanded. The folder was not created, and the path is
    // given all the same.
    ctx.env["FACTORY_DIR"] = " ~/droid ";
    EXPECT_EQ(DroidProvider::factoryDir(ctx), dir.path() + "/droid");
    // Passes on a machine with Droid and on one without it. What it rules out is "installed" with
    // no binary path, while the data folder named above doesn't exist.
    EXPECT_FALSE(DroidProvider().detect(ctx).isInstalled && !DroidProvider().detect(ctx).binaryPath);
    // Depth: three folders below a root, not four.
    dir.file("a/1/2/3/in.jsonl", session);
    dir.file("a/1/2/3/4/out.jsonl", session);
    ctx.env["DROID_SESSIONS_DIR"] = a;
    const auto files = DroidProvider::sessionFiles(ctx);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.front().ends_with("in.jsonl"));
}

// Reads the same sample as the summary test, but as single items, so positions such as t.items[4]
// below depend on the order of its records and parts.
TEST(DroidReader, TranscriptAndWrittenFiles) {
    Home h;
    const SessionSummary s = scanOne(h);
    const DroidProvider p;
    const Transcript t = p.transcript(s, h.ctx);
    using K = TranscriptItem::Kind;
    std::vector<K> kinds;
    for (const auto& item : t.items) kinds.push_back(item.kind);
    // Nine records give ten items. The session_start and the message holding just a reminder give
    // none, and the first assistant record gives three: its thinking, its text and its tool call.
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::thinking, K::assistant, K::toolCall, K::toolResult, K::system, K::toolCall,
                                     K::toolCall, K::user, K::assistant}));
    EXPECT_EQ(t.items[3].model, "mock-claude");
    // The parts of a result are joined by line breaks, and an image without data leaves "[image]"
    // as its place in the text.
    EXPECT_EQ(t.items[4].text, "denied\n[image]");
    EXPECT_TRUE(t.items[4].isError);
    EXPECT_EQ(t.items[5].text, "Context compacted");
    ASSERT_EQ(t.items[8].images.size(), 1u);
    EXPECT_EQ(t.items[8].images[0].id, "8-0");
    EXPECT_EQ(t.items[8].images[0].mediaType, "image/jpeg");
    EXPECT_EQ(t.notes.size(), 1u);

    const ArtifactReport r = p.artifacts(s, h.ctx);
    // Holds pointers into r.artifacts, so r must stay alive and unchanged while this map is used.
    // Paths are checked with count() before by[...] is followed, because operator[] on an absent
    // path would insert a null pointer.
    std::map<std::string, const Artifact*> by;
    for (const auto& a : r.artifacts) by[a.path] = &a;
    ASSERT_TRUE(by.count("/w/proj/a.txt"));
    ASSERT_TRUE(by.count("/w/proj/c.txt"));
    ASSERT_TRUE(by.count("/w/proj/d.txt"));
    // The edits list has three entries. The bare 5 is not an edit and is skipped; the other two
    // count, one spelled old_str and one old_string.
    EXPECT_EQ(by["/w/proj/d.txt"]->edits, 2);
    // The moved file's old path is deleted.
    ASSERT_TRUE(by.count("/w/proj/b.txt"));
    EXPECT_TRUE(by["/w/proj/b.txt"]->deleted);

    // The summary still points at the log. A log that has gone since the scan is an error for the
    // caller to handle, not an empty transcript.
    std::filesystem::remove(h.log);
    EXPECT_THROW(p.transcript(s, h.ctx), ProviderError);
}

}  // namespace

namespace {

// Turns a scan's sources into the cache the next scan takes, keyed by each source's key. The
// sources are copied, so the cache stays valid after the ScanOutput is gone.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& src : out.sources) cache.emplace(src.key, src);
    return cache;
}

// Gives nothing both for no session and for more than one. Unlike scanOne it doesn't look at the
// scan's errors, so it also serves scans that are meant to report one.
std::optional<SessionSummary> onlySession(const ScanOutput& out) {
    auto all = out.summaries();
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

}  // namespace

TEST(DroidReader, LogGrownInStepsGivesTheSummaryAndTranscriptOfOnePass) {
    Home h;
    const std::string full(session);
    // Cut inside a line, at a line's end, inside the compaction record, and at the end.
    const std::vector<size_t> cuts = {full.find("Create a.txt"), full.find('\n', full.find("tool_result")) + 1,
                                      full.find("compaction_state") + 5, full.size()};
    const DroidProvider p;
    std::map<std::string, CachedSource> cache;
    std::optional<TranscriptCursor> cursor;
    TranscriptRead read;
    for (size_t cut : cuts) {
        // Truncating and writing again keeps the same file, and each cut is longer than the last,
        // so a scan finds the bytes it knew followed by new ones, as after an append.
        std::ofstream(h.log, std::ios::binary | std::ios::trunc) << full.substr(0, cut);
        const ScanOutput out = p.scan(h.ctx, cache);
        cache = cacheOf(out);
        // A step without a session leaves the cursor as it was, and the next step goes on from
        // there.
        if (auto s = onlySession(out)) {
            read = p.transcriptResuming(*s, h.ctx, cursor);
            cursor = read.cursor;
        }
    }
    // The log has not changed since the last step, so this asks for the summary from the cache,
    // and the next line reads the whole file without one. Both see the same files, so even paths
    // and times must be equal.
    const auto stepped = onlySession(p.scan(h.ctx, cache));
    const auto whole = onlySession(p.scan(h.ctx, {}));
    ASSERT_TRUE(stepped && whole);
    EXPECT_EQ(*stepped, *whole);
    // The last cut is the full log, so the transcript put together over the steps must hold every
    // item of one straight read, none missing or doubled at a cut.
    EXPECT_EQ(read.transcript, p.transcript(*whole, h.ctx));
}

TEST(DroidReader, StoredProgressIsDroppedWhenTheLogWasNotOnlyAppended) {
    const std::string full(session);
    // Everything up to and including the line of the tool result, so the stored progress ends on a
    // line break.
    const std::string head = full.substr(0, full.find('\n', full.find("tool_result")) + 1);
    // "Create a.txt" and "Delete a.txt" both have 12 characters, so the new head has the old
    // length. The first prompt differs, which makes a summary wrongly continued from the old head
    // unequal to a fresh one.
    const std::string otherHead = [&] {
        std::string s = head;
        s.replace(s.find("Create a.txt"), 12, "Delete a.txt");
        return s;
    }();
    struct Case {
        const char* name;
        std::function<void(const std::string& log)> change;
    };
    // The first and last change leave a log longer than the head, which by size alone looks like
    // an append. The first puts another file under the same name; the last opens the log for
    // reading and writing, which doesn't truncate, and overwrites it in place.
    const std::vector<Case> cases = {
        {"a new file in its place",
         [&](const std::string& log) {
             std::ofstream(log + ".new", std::ios::binary) << otherHead << full.substr(head.size());
             std::filesystem::rename(log + ".new", log);
         }},
        {"cut shorter", [&](const std::string& log) { std::filesystem::resize_file(log, head.size() / 2); }},
        {"its head rewritten",
         [&](const std::string& log) { std::ofstream(log, std::ios::binary | std::ios::in | std::ios::out) << otherHead << full.substr(head.size()); }},
    };
    for (const Case& c : cases) {
        Home h;
        std::ofstream(h.log, std::ios::binary | std::ios::trunc) << head;
        const DroidProvider p;
        const auto cache = cacheOf(p.scan(h.ctx, {}));
        c.change(h.log);
        const auto resumed = onlySession(p.scan(h.ctx, cache));
        const auto fresh = onlySession(p.scan(h.ctx, {}));
        // Half a head may or may not make a session, so both scans just have to agree. After this
        // check the value of fresh also vouches for resumed, which is read below.
        ASSERT_EQ(resumed.has_value(), fresh.has_value()) << c.name;
        if (fresh) {
            EXPECT_EQ(*resumed, *fresh) << c.name;
        }
    }
}

TEST(DroidReader, SettingsChangeIsSummarisedWithoutReadingTheLogAgain) {
    // The trick is to alter the log in a way its size and time don't show, then change the
    // settings. A prompt count that stays the same proves the log was not read again.
    Home h;
    // A log longer than the head its resume mark covers, so a change in its middle goes unseen
    // unless the log is read again.
    const std::string padding = R"({"type":"message","timestamp":"2026-01-01T09:59:00Z","message":{"role":"user","content":"Read )" +
                                std::string(5000, 'x') + "\"}}\n";
    const std::string middle = R"({"type":"message","timestamp":"2026-01-01T09:59:30Z","message":{"role":"user","content":"Then tidy up"}})" "\n";
    const std::string full(session);
    // The extra messages go in after the session_start line, which must stay first for the file to
    // be taken as a Droid log.
    const size_t split = full.find('\n') + 1;
    std::ofstream(h.log, std::ios::binary | std::ios::trunc) << full.substr(0, split) << padding << middle << full.substr(split);
    const DroidProvider p;
    const ScanOutput first = p.scan(h.ctx, {});
    const auto before = onlySession(first);
    ASSERT_TRUE(before);
    // The sample's own two prompts, the padding and the middle one.
    EXPECT_EQ(before->promptCount, 4);

    // The middle prompt turned into a message of no role, same size and time: only a new read sees it.
    std::string bytes;
    {
        std::ifstream in(h.log, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto mtime = std::filesystem::last_write_time(h.log);
    // Both strings have 13 characters, so every later byte keeps its place and the file its size.
    bytes.replace(bytes.find("\"role\":\"user\",\"content\":\"Then"), 13, "\"role\":\"used\"");
    std::ofstream(h.log, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    // Writing has set a new time, so the old one is put back afterwards; otherwise the log would
    // count as changed and be read.
    std::filesystem::last_write_time(h.log, mtime);
    h.dir.file(".factory/sessions/-w-proj/s-1.settings.json", R"({"model":"custom:Mock-Claude-0","tokenUsage":{"inputTokens":5,"outputTokens":6}})");

    const auto after = onlySession(p.scan(h.ctx, cacheOf(first)));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->tokens, (TokenUsage{5, 6, 0, 0, 0}));
    // The new settings have no providerLock. What came from the old settings must go and not
    // linger from the cached summary.
    EXPECT_FALSE(after->extras.count("Provider"));
    EXPECT_EQ(after->promptCount, 4);
    // The counter-check: a scan without a cache does see the altered message and counts 3, so the
    // 4 above can't come from a change that had no effect.
    EXPECT_EQ(onlySession(p.scan(h.ctx, {}))->promptCount, 3);
}

// Droid rewrites a session's settings file whole at every turn, so a scan can catch it half written,
// and a crash can leave it as zeros or something else in its place. Its totals are the session's
// only tokens: the last read's stay, with one sentence naming the file, while the log is read on,
// and the file is read again once it changes. With the log or alone.
TEST(DroidReader, SettingsFileThatCannotBeReadKeepsTheTotalsOfItsLastRead) {
    const std::string whole(settings);
    struct Case {
        const char* name;
        bool alone;  // the settings file without its log
        std::function<void(const std::string& file)> spoil;
    };
    const Case cases[] = {
        {"half written", false, [&](const std::string& f) { std::ofstream(f, std::ios::trunc) << whole.substr(0, whole.size() / 2); }},
        {"zeros", false, [&](const std::string& f) { std::ofstream(f, std::ios::trunc) << std::string(whole.size(), '\0'); }},
        {"a folder in its place", false, [](const std::string& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         }},
        {"half written, alone", true, [&](const std::string& f) { std::ofstream(f, std::ios::trunc) << whole.substr(0, whole.size() / 2); }},
    };
    // The totals of the intact sample settings, expected from each scan until the file can be read
    // again.
    const TokenUsage read{1000, 90, 50, 7, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        const std::string file = DroidBuilder::settingsPath(h.log);
        if (c.alone) std::filesystem::remove(h.log);
        const DroidProvider p;
        const ScanOutput first = p.scan(h.ctx, {});
        ASSERT_TRUE(onlySession(first));
        ASSERT_EQ(onlySession(first)->tokens, read);

        c.spoil(file);
        // The log grows by one user message in the same step, to show that unreadable settings
        // don't stop the log from being read. A session of settings alone has no log to grow.
        if (!c.alone)
            std::ofstream(h.log, std::ios::app)
                << R"({"type":"message","timestamp":"2026-01-01T10:30:00Z","message":{"role":"user","content":"And b.txt"}})" "\n";
        const ScanOutput spoilt = p.scan(h.ctx, cacheOf(first));
        const auto kept = onlySession(spoilt);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->tokens, read);
        // The added line is a prompt and not a reply, so the requests stay at 3 with the log, and
        // at 1 for the settings file alone.
        EXPECT_EQ(kept->requests, onlySession(first)->requests);
        EXPECT_EQ(kept->promptCount, onlySession(first)->promptCount + (c.alone ? 0 : 1));
        // One error per spoilt file, and its text has to contain the path so that a user can tell
        // which session is meant.
        ASSERT_EQ(spoilt.errors.size(), 1u);
        EXPECT_NE(spoilt.errors.front().find(file), std::string::npos) << spoilt.errors.front();

        // Still spoilt at the next scan: still kept. Whole again: read with its new totals.
        const ScanOutput again = p.scan(h.ctx, cacheOf(spoilt));
        // The cache used here comes from the scan that failed to read the settings, so that scan
        // must have passed the kept totals on. If it stored empty ones, they would survive one
        // scan and be lost at the next.
        ASSERT_TRUE(onlySession(again));
        EXPECT_EQ(onlySession(again)->tokens, read);
        // In one case a folder stands at this path, and it has to go before a file can be written
        // there.
        std::filesystem::remove_all(file);
        h.dir.file(".factory/sessions/-w-proj/s-1.settings.json", R"({"tokenUsage":{"inputTokens":1200,"outputTokens":95}})");
        const auto back = onlySession(p.scan(h.ctx, cacheOf(again)));
        ASSERT_TRUE(back);
        // The new totals replace the kept ones and are not added to them: input is 1200, not 2200.
        EXPECT_EQ(back->tokens, (TokenUsage{1200, 95, 0, 0, 0}));
    }
}

// The rescan's stats are those a WatchedStats keeps while inotify reports nothing in their folders:
// each change to a log, to its settings file or to a settings file alone, or to a folder they lie
// in, is seen by the next rescan, which then lists what a first scan lists, with the stamps of the
// files' whole paths.
TEST(DroidReader, EveryChangeIsSeenByTheNextRescan) {
    // Builds a log of two lines, the session_start and one prompt. Texts of equal length give logs
    // of equal size, which the rewrite of "two" as "owt" below needs.
    auto log = [](std::string_view id, std::string_view said) {
        return R"({"type":"session_start","id":")" + std::string(id) + R"(","cwd":"/w/proj"})" "\n" +
               R"({"type":"message","timestamp":"2026-01-01T10:00:01Z","message":{"role":"user","content":[{"type":"text","text":")" +
               std::string(said) + R"("}]}})" "\n";
    };
    auto line = [](std::string_view said) {
        return R"({"type":"message","timestamp":"2026-01-01T10:00:02Z","message":{"role":"assistant","content":[{"type":"text","text":")" +
               std::string(said) + R"("}]}})" "\n";
    };
    auto usage = [](int input) {
        return R"({"model":"custom:Mock-Claude-0","tokenUsage":{"inputTokens":)" + std::to_string(input) + R"(,"outputTokens":9}})";
    };
    // The folder, the provider and the first scan are all made inside the callback, so each call
    // of it starts from fresh files and no cached sources.
    ludrel::testing::withStatsKeptAndRefused([&](WatchedStats& stats) {
        TempDir dir;
        dir.file(".factory/sessions/-w-proj/s-1.jsonl", log("s-1", "one"));
        dir.file(".factory/sessions/-w-proj/s-1.settings.json", usage(100));
        dir.file(".factory/sessions/-w-proj/s-2.jsonl", log("s-2", "two"));
        dir.file(".factory/sessions/-w-proj/s-3.settings.json", usage(300));
        dir.file(".factory/sessions/-w-other/deeper/s-4.jsonl", log("s-4", "nested"));
        dir.file(".factory/projects/-w-old/s-5.jsonl", log("s-5", "older layout"));

        const DroidProvider droid(stats);
        ProviderContext ctx;
        ctx.home = dir.path();
        // The stamps FileScanner's of the whole paths join.
        auto wholePathStamp = [](const std::string& key) {
            // A settings file alone has its own fingerprint behind "settings#". A log's stamp
            // joins the log's fingerprint and its settings file's with "#", or "-" if there is
            // none, so settings that appear, change or go alter the stamp of a log that was not
            // touched.
            const std::string own = FileScanner::fingerprint(key).value();
            if (key.ends_with(".settings.json")) return "settings#" + own;
            return own + "#" + FileScanner::fingerprint(DroidBuilder::settingsPath(key)).value_or("-");
        };
        ludrel::testing::FileChanges files(dir.path() + "/.factory");

        const ScanOutput first = droid.scan(ctx, {});
        // Six files but five sources, because the settings of s-1 belong to its log's source. Only
        // s-3 has settings without a log.
        EXPECT_EQ(first.sources.size(), 5u);
        EXPECT_TRUE(first.errors.empty());
        const std::string proj = "sessions/-w-proj/";
        // The changes run in order on the same files and build on each other: s-2 gets its
        // settings here, which is why they remain as a session when its log goes later. The number
        // in each entry follows the sources that are new or altered: 0 when sources just vanish, 2
        // when the replaced folder holds two logs.
        const std::vector<ludrel::testing::RescanChange> changes{
            {"nothing", [] {}, 0},
            {"a log grows", [&] { files.append(proj + "s-1.jsonl", line("more")); }, 1},
            {"a log is rewritten in place at its size", [&] { files.inPlace(proj + "s-2.jsonl", log("s-2", "owt")); }, 1},
            {"a log is replaced by a rename", [&] { files.replaced(proj + "s-1.jsonl", log("s-1", "another")); }, 1},
            {"a log's settings are rewritten", [&] { files.inPlace(proj + "s-1.settings.json", usage(101)); }, 1},
            {"a log gets its settings", [&] { dir.file(".factory/" + proj + "s-2.settings.json", usage(200)); }, 1},
            {"a settings file alone is rewritten", [&] { files.inPlace(proj + "s-3.settings.json", usage(301)); }, 1},
            {"a settings file alone gets its log", [&] { dir.file(".factory/" + proj + "s-3.jsonl", log("s-3", "three")); }, 1},
            {"a nested log grows", [&] { files.append("sessions/-w-other/deeper/s-4.jsonl", line("deeper")); }, 1},
            {"a log in the older layout grows", [&] { files.append("projects/-w-old/s-5.jsonl", line("old")); }, 1},
            {"a folder of logs comes", [&] { dir.file(".factory/sessions/-w-new/s-6.jsonl", log("s-6", "new")); }, 1},
            {"a nested folder comes", [&] { dir.file(".factory/sessions/-w-other/more/s-7.jsonl", log("s-7", "more")); }, 1},
            {"a folder of logs is replaced", [&] { files.folderReplaced("sessions/-w-other", "deeper/s-4.jsonl", log("s-4", "again")); }, 2},
            {"a log's settings go", [&] { files.removed(proj + "s-1.settings.json"); }, 1},
            {"a log goes", [&] { files.removed(proj + "s-2.jsonl"); }, 1},  // its settings are a session alone now
            {"a nested folder goes", [&] { files.removed("sessions/-w-other/more"); }, 0},
            {"a folder of logs goes", [&] { files.removed("sessions/-w-new"); }, 0},
        };
        const ScanOutput last = ludrel::testing::expectEveryChangeSeen(droid, ctx, first, changes, wholePathStamp);
        // s-1's and s-3's logs, s-2's settings, the nested and the older layout's logs.
        EXPECT_EQ(last.sources.size(), 5u);
    });
}

TEST(DroidBuilder, HyphenatedFolderNamesDecodeToTheFolderThatExists) {
    TempDir dir;
    // Writes a folder the way Droid names its session folders, each "/" as "-": "/t/my-app"
    // becomes "-t-my-app/s.jsonl". A hyphen in the name looks the same afterwards, so decoding has
    // to ask the disk which folder exists.
    const auto encode = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '-');
        return path + "/s.jsonl";
    };
    dir.folder("my-app");
    dir.folder("both/x");
    // Encodes to the same name as both/x, so that case has two folders to choose from.
    dir.folder("both-x");
    dir.folder("a-b-c/d");
    struct Case {
        std::string encoded;
        std::optional<std::string> folder;
    };
    // For "a-b-c/d" neither all slashes nor all hyphens is right, so mixed readings have to be
    // tried. No folder comes back if none exists, if the name doesn't begin with "-", if it is a
    // lone "-" (which would mean the root folder), or if the path has no parent folder.
    const std::vector<Case> cases = {
        {encode(dir.path() + "/my-app"), dir.path() + "/my-app"},
        // Both readings exist: the plain one, every "-" a "/", wins.
        {encode(dir.path() + "/both/x"), dir.path() + "/both/x"},
        {encode(dir.path() + "/a-b-c/d"), dir.path() + "/a-b-c/d"},
        {encode(dir.path() + "/gone-folder"), std::nullopt},
        {"/logs/plain/s.jsonl", std::nullopt},
        {"/logs/-/s.jsonl", std::nullopt},
        {"s.jsonl", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DroidBuilder::folderFromName(c.encoded), c.folder) << c.encoded;

    // Without a cwd in the log, the decoded folder is the session's, and its resume command's.
    Home h;
    const std::string project = h.dir.folder("work/my-app");
    // encode() adds a file name, which is cut off again at the last "/" to leave the folder's
    // name. The record has no cwd, so the folder name is the one hint at the project.
    h.dir.file(".factory/sessions/" + encode(project).substr(0, encode(project).rfind('/')) + "/n.jsonl",
                                       R"({"type":"message","message":{"role":"user","content":"hello there"}})" "\n");
    std::filesystem::remove(h.log);
    // The settings have to go along with the log: with their token usage they would stay as a
    // second session, and onlySession would give nothing.
    std::filesystem::remove(DroidBuilder::settingsPath(h.log));
    const auto s = onlySession(DroidProvider().scan(h.ctx, {}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cwd, project);
}

// The builder stores the ids of open calls up to pendingCap and keeps a bare count of those beyond
// it, which bounds the stored state without losing track of whether a call is still open.
TEST(DroidBuilder, OpenCallsPastTheCapStayCounted) {
    DroidBuilder b("/logs/-w/s.jsonl", "/nowhere");
    b.ingest(R"({"type":"session_start","id":"s","cwd":"/w"})");
    std::string calls = R"({"type":"message","message":{"role":"assistant","content":[{"type":"text","text":"Go"})";
    std::string results = R"({"type":"message","message":{"role":"user","content":[)";
    // Puts 300 calls in one assistant record and their results in one user record, so the test
    // needs a cap below 300. The calls follow a text part and each takes a comma; the first result
    // must not have one.
    for (int i = 0; i < 300; ++i) {
        calls += R"(,{"type":"tool_use","name":"Read","id":"c)" + std::to_string(i) + "\"}";
        results += std::string(i ? "," : "") + R"({"type":"tool_result","tool_use_id":"c)" + std::to_string(i) + "\"}";
    }
    b.ingest(calls + "]}}");
    EXPECT_EQ(b.pending.size(), DroidBuilder::pendingCap);
    // Asking for a summary doesn't end the reading: more lines are ingested below and the summary
    // is taken again.
    auto s = b.summary(std::nullopt, std::nullopt, 0, std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->pendingToolCall);
    EXPECT_FALSE(s->endedOnAssistant);

    // Stored and read back, the count beyond the cap stays.
    auto copy = ResumeCodec::decode<DroidBuilder>(ResumeCodec::encode(b)->bytes);
    ASSERT_TRUE(copy);
    // The calls without a stored id exist just as this number. If it were lost in storing, a
    // resumed log could take its calls as answered too early.
    EXPECT_EQ(copy->pendingBeyond, 300 - int64_t(DroidBuilder::pendingCap));

    // All but the last result: still open. Then the last one and a closing reply.
    const std::string lastResult = R"({"type":"tool_result","tool_use_id":"c299"})";
    // Cuts off the last result and the comma before it, then closes the list, so 299 of the 300
    // calls are answered.
    b.ingest(results.substr(0, results.size() - lastResult.size() - 1) + "]}}");
    EXPECT_TRUE(b.summary(std::nullopt, std::nullopt, 0, std::nullopt)->pendingToolCall);
    b.ingest(R"({"type":"message","message":{"role":"user","content":[)" + lastResult + "]}}");
    b.ingest(R"({"type":"message","message":{"role":"assistant","content":"Done."}})");
    s = b.summary(std::nullopt, std::nullopt, 0, std::nullopt);
    EXPECT_FALSE(s->pendingToolCall);
    // Needs both: no call left open and an assistant reply as the last message, here one whose
    // content is a plain string and not a list of parts.
    EXPECT_TRUE(s->endedOnAssistant);
}

}  // namespace droid_tests
