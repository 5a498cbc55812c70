/*
 * Checks how Cline's session folders are read, from single helpers for prompts, token counts and
 * open sessions up to whole scans, transcripts and artifacts. The rescan test keeps one provider
 * and one home, applies a list of file changes in order and checks that each is noticed. The other
 * tests write a manifest and logs to a temporary home, scan it afresh and compare the summaries
 * field by field. A session is a folder whose manifest bears the folder's name; its log and its
 * sub-agents' logs lie beside it unless the manifest names another log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "Ludrel/Providers/Cline/ClineSDK.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"

using namespace ludrel;
using ludrel::testing::homeContext;
using ludrel::testing::TempDir;

namespace {

// Scans with a new provider and an empty cache, so each call reads the files anew. The first of
// two summaries with one ID would be kept.
std::map<std::string, SessionSummary> scanByID(const ProviderContext& ctx) {
    std::map<std::string, SessionSummary> out;
    for (const SessionSummary& s : ClineProvider().scan(ctx, {}).summaries()) out.emplace(s.nativeID(), s);
    return out;
}

// A manifest names its log and the log grows, is replaced, comes and goes, as do sub-agents' logs,
// session folders and the file a manifest names; each rescan must see it with the stats kept.
void clineEveryChangeIsSeenByTheNextRescan(WatchedStats& stats) {
    TempDir home;
    const std::string sessions = home.folder(".cline/data/sessions");
    // The texts go into the JSON unescaped, so titles and paths must hold no quotes or
    // backslashes. The quote and brace after the title close the metadata object, which puts
    // "messages_path" at the top level; the last brace closes the manifest.
    auto manifest = [](std::string_view title, std::string_view named = {}) {
        std::string out = R"({"cwd":"/w","model":"m","metadata":{"title":")" + std::string(title) + "\"}";
        if (!named.empty()) out += R"(,"messages_path":")" + std::string(named) + "\"";
        return out + "}";
    };
    auto log = [](std::string_view said) {
        return R"({"messages":[{"role":"user","ts":1767261600000,"content":")" + std::string(said) + R"("}]})";
    };
    auto session = [&](const std::string& id, std::string_view said) {
        home.file(".cline/data/sessions/" + id + "/" + id + ".json", manifest("Session " + id));
        home.file(".cline/data/sessions/" + id + "/" + id + ".messages.json", log(said));
    };
    session("s1", "one");
    home.file(".cline/data/sessions/s1/helper.messages.json", log("helping"));
    session("s2", "two");
    // This name lacks the ".messages.json" ending, so it is the manifest that ties this log to its
    // session.
    const std::string chat = home.file(".cline/data/sessions/s3/chat.json", log("named"));
    home.file(".cline/data/sessions/s3/s3.json", manifest("Named", chat));
    home.file(".cline/data/sessions/s4/s4.json", manifest("No log yet"));
    const std::string outside = home.file("outside.json", log("not to be read"));

    const ClineProvider cline(stats);
    const ProviderContext ctx = homeContext(home.path());
    // A key is a log (or the manifest of a session without one) in its session's folder, whose
    // manifest is named after the folder.
    auto wholePathStamp = [](const std::string& key) {
        const std::filesystem::path dir = std::filesystem::path(key).parent_path();
        const std::string own = (dir / (dir.filename().string() + ".json")).string();
        auto st = [](const std::string& path) {
            const FileFingerprint fp = FileFingerprint::of(path).value();
            return std::to_string(fp.size) + "|" + std::to_string(fp.mtimeMs) + "|" + std::to_string(fp.inode);
        };
        return "s1|" + st(own) + "|" + (key == own ? "-" : st(key));
    };
    // Changes are given as paths relative to the sessions folder.
    ludrel::testing::FileChanges files(sessions);

    const ScanOutput first = cline.scan(ctx, {});
    // Five sources: s1 and its helper, s2, s3 through its named log, and s4 through its manifest
    // because it has no log yet.
    EXPECT_EQ(first.sources.size(), 5u);
    EXPECT_TRUE(first.errors.empty());
    // The number fits the sources whose key or stamp is new after the step. Rewriting s1's
    // manifest gives 2, for its own log and the helper's; replacing folder s2 gives 2, for its log
    // and other.messages.json, which came earlier. A removal gives 0 unless the session lives on
    // under another key, as s5 does when its log goes and its manifest becomes the key. The steps
    // build on one another, so moving or dropping one changes later numbers and the final list of
    // keys.
    const std::vector<ludrel::testing::RescanChange> changes{
        {"nothing", [] {}, 0},
        {"a log grows", [&] { files.inPlace("s2/s2.messages.json", log("two, and more")); }, 1},
        {"a log is replaced by a rename", [&] { files.replaced("s2/s2.messages.json", log("another two")); }, 1},
        {"a sub-agent's log grows", [&] { files.inPlace("s1/helper.messages.json", log("helping more")); }, 1},
        {"a sub-agent's log comes", [&] { home.file(".cline/data/sessions/s2/other.messages.json", log("other")); }, 1},
        {"a manifest is rewritten", [&] { files.inPlace("s1/s1.json", manifest("Renamed")); }, 2},
        {"a named log grows", [&] { files.inPlace("s3/chat.json", log("named, and more")); }, 1},
        {"a manifest names another log", [&] {
             // The new log is written before the manifest points to it, so that both are in place
             // for the next rescan.
             home.file(".cline/data/sessions/s3/chat2.json", log("second"));
             files.inPlace("s3/s3.json", manifest("Named", files.path("s3/chat2.json")));
         }, 1},
        {"the named log becomes a link out of the sessions folder", [&] {
             // create_symlink fails if the name is taken, so the file goes first. The link's path
             // is still inside the sessions folder but its target is not; the session then falls
             // back to its manifest, seen as s3/s3.json in the final keys.
             files.removed("s3/chat2.json");
             std::filesystem::create_symlink(outside, files.path("s3/chat2.json"));
         }, 1},
        {"a session's own log comes", [&] { home.file(".cline/data/sessions/s4/s4.messages.json", log("four")); }, 1},
        {"a session comes", [&] { session("s5", "five"); }, 1},
        {"a session folder is replaced", [&] { files.folderReplaced("s2", "s2.messages.json", log("replaced")); }, 2},
        {"a sub-agent's log goes", [&] { files.removed("s1/helper.messages.json"); }, 0},
        {"a session's log goes", [&] { files.removed("s5/s5.messages.json"); }, 1},
        {"a session folder goes", [&] { files.removed("s4"); }, 0},
        {"a manifest goes", [&] { files.removed("s2/s2.json"); }, 0},
    };
    const ScanOutput last = ludrel::testing::expectEveryChangeSeen(cline, ctx, first, changes, wholePathStamp);
    std::vector<std::string> keys;
    // Cuts the sessions folder and the slash after it, leaving paths such as "s3/s3.json".
    for (const CachedSource& s : last.sources) keys.push_back(s.key.substr(sessions.size() + 1));
    std::sort(keys.begin(), keys.end());
    // s2 is gone with its manifest, although its logs are still on disk, and s4 with its folder.
    // s3 and s5 are keyed by manifest because neither has a usable log any more.
    EXPECT_EQ(keys, (std::vector<std::string>{"s1/s1.messages.json", "s3/s3.json", "s5/s5.json"}));
}

}  // namespace

TEST(ClineSDK, EveryChangeIsSeenByTheNextRescan) {
    ludrel::testing::withStatsKeptAndRefused(clineEveryChangeIsSeenByTheNextRescan);
}

TEST(ClineSDK, PromptsAndTokens) {
    // The user_input tags are taken off, with or without attributes, and their content stays. The
    // environment_details and mode_notice blocks go together with their content, as does the blank
    // space left around the prompt.
    EXPECT_EQ(ClineSDK::cleanPrompt("<user_input mode=\"act\">Fix it</user_input>"), "Fix it");
    EXPECT_EQ(ClineSDK::cleanPrompt("Fix it\n<environment_details>cwd: /x</environment_details>"), "Fix it");
    EXPECT_EQ(ClineSDK::cleanPrompt("<mode_notice>now act</mode_notice>\n<user_input>Go</user_input>"), "Go");
    // A tag counts only if its whole name matches; a longer name that merely begins the same way
    // is left as text.
    EXPECT_EQ(ClineSDK::cleanPrompt("<environment_detailsX>kept</environment_detailsX>"),
              "<environment_detailsX>kept</environment_detailsX>");

    // The wanted figures are input, output, cache read and cache write, with a fifth that is 0
    // throughout. The logged input includes cached tokens, so 100 with 30 read and 20 written
    // leaves 50. If the cache counts exceed the input, as 50 does 40, nothing is subtracted and 40
    // stays. Negative counts become 0. In the last case the two cache counts add up to nearly
    // 1.8e19, past the largest int64_t of about 9.22e18, so a plain sum would overflow.
    struct Case {
        JSONObject usage;
        TokenUsage want;
    } cases[] = {
        {{{"inputTokens", 100}, {"cacheReadTokens", 30}, {"cacheWriteTokens", 20}}, {50, 0, 30, 20, 0}},
        {{{"inputTokens", 40}, {"cacheReadTokens", 50}}, {40, 0, 50, 0, 0}},
        {{{"inputTokens", 40}, {"cacheReadTokens", -5}, {"outputTokens", -1}}, {40, 0, 0, 0, 0}},
        // A figure at or past 9e18 is no count, and the others stay; two cache counts near it
        // neither wrap nor stop the program.
        {{{"inputTokens", INT64_MAX}, {"outputTokens", 7}, {"cacheReadTokens", INT64_MAX}, {"cacheWriteTokens", INT64_MAX}},
         {0, 7, 0, 0, 0}},
        {{{"inputTokens", 1000}, {"cacheReadTokens", int64_t{8'999'999'999'999'999'999}},
          {"cacheWriteTokens", int64_t{8'999'999'999'999'999'999}}},
         {1000, 0, 8'999'999'999'999'999'999, 8'999'999'999'999'999'999, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClineSDK::tokens(c.usage), c.want) << JSONText::compact(JSONValue(c.usage));
}

TEST(ClineSDK, SessionFoldersSubAgentsAndSummaries) {
    TempDir dir;
    const std::string sessions = dir.path() + "/.cline/data/sessions";
    // The title is the prompt cut short with an ellipsis, and the branch "HEAD" is what git
    // reports when no branch is checked out. Neither is passed on as it stands: the summary shows
    // the full prompt as its title and has no branch.
    dir.file(".cline/data/sessions/s1/s1.json", R"({"cwd": "/home/u/app", "model": "gpt-x", "source": "vscode",
        "started_at": "2026-01-01T10:00:00Z", "status": "completed", "provider": "openai",
        "metadata": {"title": "Fix the cart…", "git": {"branch": "HEAD", "url": "git@host:u/app"}}})");
    dir.file(".cline/data/sessions/s1/s1.messages.json", R"({"updated_at": "2026-01-01T10:05:00Z",
        "origin": {"version": "3.0.65"}, "messages": [
        {"role": "user", "ts": 1767261600000, "content": [{"type": "text", "text": "<user_input mode=\"act\">Fix the cart total</user_input>"}]},
        {"role": "assistant", "ts": 1767261601000, "metrics": {"inputTokens": 120, "outputTokens": 5, "cacheReadTokens": 20},
         "content": [{"type": "tool_use", "id": "c1", "name": "write_to_file", "input": {"path": "cart.js", "content": "x"}},
                     {"type": "tool_use", "id": "c2", "name": "run_commands", "input": {"commands": ["ls"]}}]},
        {"role": "user", "ts": 1767261602000, "content": [{"type": "tool_result", "tool_use_id": "c1", "content": "ok"},
                                                          {"type": "tool_result", "tool_use_id": "c2", "is_error": true, "content": [{"type": "text", "text": "boom"}]}]},
        {"role": "assistant", "ts": 1767261603000, "content": [{"type": "text", "text": "Done."}]}]})");
    // A sub-agent's log has no manifest of its own. This one is a bare array of messages, while
    // the main log wraps them in an object, so both shapes are covered.
    dir.file(".cline/data/sessions/s1/helper.messages.json", R"([{"role": "assistant", "ts": 1767261602500,
        "content": [{"type": "text", "text": "Looked around."}]}])");
    dir.file(".cline/data/sessions/s1/quiet.messages.json", "[]");
    // Three things that must not be listed: a log whose name begins with a dot, the folder _tmp
    // even though it has a matching manifest, and a folder with a log but no manifest.
    dir.file(".cline/data/sessions/s1/.hidden.messages.json", "[]");
    dir.file(".cline/data/sessions/_tmp/_tmp.json", "{}");
    dir.file(".cline/data/sessions/nomanifest/nomanifest.messages.json", "[]");
    // There is no log here, so the prompt, token counts and cost have to come from the manifest.
    dir.file(".cline/data/sessions/s2/s2.json", R"({"prompt": "From the manifest", "source": "API",
        "metadata": {"usage": {"inputTokens": 10, "outputTokens": 2}, "totalCost": 0.5}})");

    ProviderContext ctx = homeContext(dir.path());
    std::vector<std::string> ids;
    for (const ClineSDK::File& f : ClineSDK::files(ctx)) ids.push_back(f.nativeID);
    std::sort(ids.begin(), ids.end());
    // A sub-agent's ID is the parent's ID, two underscores and the log's name without its ending.
    // The quiet one is found at this stage and drops out only in the scan.
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s1__helper", "s1__quiet", "s2"}));

    const std::map<std::string, SessionSummary> byID = scanByID(ctx);
    ASSERT_EQ(byID.size(), 3u);  // the sub-agent with nothing in its log gives no session
    const SessionSummary& s1 = byID.at("s1");
    EXPECT_EQ(s1.firstPrompt, "Fix the cart total");
    EXPECT_EQ(s1.title, "Fix the cart total");  // the title only repeated the prompt
    EXPECT_EQ(s1.source, "VS Code");
    EXPECT_FALSE(s1.isProgrammatic);
    EXPECT_EQ(s1.gitBranch, std::nullopt);
    EXPECT_EQ(s1.gitRepo, "git@host:u/app");
    // The log gives 120 input tokens of which 20 were read from the cache, so 100 are counted as
    // fresh input.
    EXPECT_EQ(s1.tokens, (TokenUsage{100, 5, 20, 0, 0}));
    EXPECT_EQ(s1.toolCallCount, 2);
    EXPECT_EQ(s1.toolErrorCount, 1);
    EXPECT_EQ(s1.agentVersion, "3.0.65");
    EXPECT_EQ(s1.agentStatus, "completed");
    EXPECT_EQ(s1.extras.at("Status"), "completed");
    EXPECT_EQ(s1.extras.at("Provider"), "openai");
    // In seconds, unlike the milliseconds of "ts". 10:05:00 is 300 s after the first message at
    // 1767261600 and later than the last one, so the log's own time wins over its messages.
    EXPECT_EQ(s1.updatedAt, 1767261900.0);  // the log's "updated_at"
    EXPECT_EQ(ClineProvider().resumeCommand(s1), "cd /home/u/app && cline --id s1");

    const SessionSummary& helper = byID.at("s1__helper");
    EXPECT_EQ(helper.parentID, "s1");
    EXPECT_EQ(helper.source, "Subagent");
    EXPECT_EQ(helper.extras.at("Subagent"), "helper");
    // A sub-agent's session has a parent and cannot be resumed by itself.
    EXPECT_EQ(ClineProvider().resumeCommand(helper), std::nullopt);

    const SessionSummary& s2 = byID.at("s2");
    EXPECT_EQ(s2.firstPrompt, "From the manifest");
    EXPECT_TRUE(s2.isProgrammatic);
    EXPECT_EQ(s2.source, "SDK");
    EXPECT_EQ(s2.tokens, (TokenUsage{10, 2, 0, 0, 0}));
    // The manifest holds totals only, so there are tokens but no requests to count.
    EXPECT_EQ(s2.requests, 0);
    EXPECT_EQ(s2.recordedCost, 0.5);

    const Transcript t = ClineProvider().transcript(s1, ctx);
    std::vector<TranscriptItem::Kind> kinds;
    for (const TranscriptItem& item : t.items) kinds.push_back(item.kind);
    using K = TranscriptItem::Kind;
    // The log has both calls in one message and both results in the next. The transcript pairs
    // them by tool ID, putting each result right after its call, so item 4 is the failed result of
    // c2.
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::toolCall, K::toolResult, K::toolCall, K::toolResult, K::assistant}));
    EXPECT_TRUE(t.items[4].isError);
    EXPECT_EQ(t.items[4].text, "boom");
    const ArtifactReport files = ClineProvider().artifacts(s1, ctx);
    // Only the file write counts as an artifact, not the command. Its relative path is joined to
    // the session's working directory.
    ASSERT_EQ(files.artifacts.size(), 1u);
    EXPECT_EQ(files.artifacts.front().path, "/home/u/app/cart.js");

    // The summary outlives its files here. Asking for the transcript then throws, whereas asking
    // for artifacts gives an empty report.
    std::filesystem::remove_all(sessions + "/s2");
    EXPECT_THROW(ClineProvider().transcript(s2, ctx), ProviderError);
    EXPECT_TRUE(ClineProvider().artifacts(s2, ctx).artifacts.empty());
}

TEST(ClineSDK, SessionIsOpenWhileItsProcessRuns) {
    TempDir dir;
    SessionSummary s(AgentID::cline, "s", StorageRef::file(dir.path() + "/s.json"));
    // The pid may be a number or a string, and "idle" counts as open just as "running" does. A
    // "completed" session is closed even though its pid, this test's own, is alive. Pid 0 names no
    // single process, and 4294967296 is 2^32, which would turn into 0 if cut to 32 bits, so it has
    // to be refused before any narrowing. A manifest that cannot be parsed means closed.
    struct Case {
        std::string manifest;
        bool open;
    } cases[] = {
        {R"({"status": "running", "pid": )" + std::to_string(getpid()) + "}", true},
        {R"({"status": "idle", "pid": ")" + std::to_string(getpid()) + "\"}", true},
        {R"({"status": "completed", "pid": )" + std::to_string(getpid()) + "}", false},
        {R"({"status": "running", "pid": 0})", false},
        {R"({"status": "running", "pid": 4294967296})", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        // The summary stays the same while the file changes, so each answer must come from reading
        // the manifest again. Each one is written after this process began, which keeps the start
        // time from deciding the result.
        dir.file("s.json", c.manifest);
        EXPECT_EQ(ClineSDK::isOpen(s), c.open) << c.manifest;
    }
    // With a parent set, the manifest that counted as open above no longer does: a sub-agent is
    // not taken for the owner of the process.
    s.parentID = "p";
    dir.file("s.json", cases[0].manifest);
    EXPECT_FALSE(ClineSDK::isOpen(s));
}

TEST(ClineSDK, PromptImagesFlatOrUnderSource) {
    TempDir dir;
    dir.file(".cline/data/sessions/s1/s1.json", R"({"cwd": "/home/u/app"})");
    // The first image has data both beside its type and under "source", and the flat one wins. The
    // second has only "source" and gives no media type; it is reported as image/png. The third has
    // just a URL and yields no image. The last message spells the type "media_type", which is
    // accepted as well.
    dir.file(".cline/data/sessions/s1/s1.messages.json", R"([
        {"role": "user", "ts": 1767261600000, "content": [
            {"type": "text", "text": "What is this?"},
            {"type": "image", "data": "R0lG", "mediaType": "image/gif", "source": {"data": "ignored"}},
            {"type": "image", "source": {"type": "base64", "data": "iVBO"}},
            {"type": "image", "url": "https://example.com/x.png"}]},
        {"role": "assistant", "ts": 1767261601000, "content": "A chart."},
        {"role": "user", "ts": 1767261602000, "content": [{"type": "image", "source": {"data": "/9j/", "media_type": "image/jpeg"}}]}])");
    const ProviderContext ctx = homeContext(dir.path());
    const std::map<std::string, SessionSummary> byID = scanByID(ctx);
    const Transcript t = ClineProvider().transcript(byID.at("s1"), ctx);
    ASSERT_EQ(t.items.size(), 3u);
    // Ids are the user item's id and the image block's position in its message.
    EXPECT_EQ(t.items[0].text, "What is this?");
    // The text is block 0, so the images are 0-1 and 0-2; the URL block at position 3 adds
    // nothing.
    EXPECT_EQ(t.items[0].images, (std::vector<TranscriptImage>{{.id = "0-1", .mediaType = "image/gif", .base64 = "R0lG"},
                                                               {.id = "0-2", .mediaType = "image/png", .base64 = "iVBO"}}));
    // A message with an image and no text still becomes a user item, with an empty text.
    EXPECT_EQ(t.items[2].kind, TranscriptItem::Kind::user);
    EXPECT_EQ(t.items[2].text, "");
    EXPECT_EQ(t.items[2].images, (std::vector<TranscriptImage>{{.id = "2-0", .mediaType = "image/jpeg", .base64 = "/9j/"}}));
}
