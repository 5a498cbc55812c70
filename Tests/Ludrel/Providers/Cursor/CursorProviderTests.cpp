/*
 * Runs the Cursor provider against databases written into a temporary home, and checks what it
 * lists, what it reads again and what it reports when a store fails. The usual path is a first
 * scan with an empty cache, a change to the database, then a second scan given the first one's
 * sources as its cache. The parsed and reused counts show how much work the second scan did, and
 * its summaries show whether the result is still right. Other tests pass a listed summary back to
 * the provider to get a transcript, a live state or a link.
 */
#include "Ludrel/Providers/Cursor/CursorProvider.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Cursor/CursorFixture.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/FS.h"

namespace cursor_provider_tests {

using namespace ludrel;
using ludrel::testing::CursorDB;
using ludrel::testing::TempDir;

namespace {

constexpr double kNow = 1'760'010'000;

// Carries one scan into the next: the sources a scan returns, keyed by their own key, are the
// cache the next scan expects.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache[s.key] = s;
    return cache;
}

// The pointer leads into the vector passed in and is good only while that vector lives. Null means
// the session is not listed, which some tests expect.
const SessionSummary* find(const std::vector<SessionSummary>& all, const std::string& id) {
    for (const SessionSummary& s : all)
        if (s.nativeID() == id) return &s;
    return nullptr;
}

// `more` is pasted right after the header list, so it must start with a comma, as in
// `,"name":"Alpha"`.
std::string composer(const std::string& headers, const std::string& more = "") {
    return R"({"fullConversationHeadersOnly":[)" + headers + "]" + more + "}";
}

// The members are initialised in the order they are declared, and the later ones use `dir`, so it
// has to stay first.
struct Home {
    TempDir dir;
    ProviderContext ctx = ludrel::testing::homeContext(dir.path(), kNow);
    std::string user = dir.path() + "/.config/Cursor/User";
    std::string db = user + "/globalStorage/state.vscdb";
};

}  // namespace

TEST(CursorProvider, Roots) {
    TempDir dir;
    ProviderContext ctx = ludrel::testing::homeContext(dir.path());
    EXPECT_EQ(CursorProvider::userDir(ctx), dir.path() + "/.config/Cursor/User");
    EXPECT_EQ(CursorProvider::configDir(ctx), dir.path() + "/.cursor");
    // A blank variable counts as unset, so the config folder stays at its default. In the next
    // line, "~" stands for the home folder.
    ctx.env["CURSOR_CONFIG_DIR"] = "  ";
    ctx.env["CURSOR_DATA_DIR"] = "~/data";
    EXPECT_EQ(CursorProvider::configDir(ctx), dir.path() + "/.cursor");
    EXPECT_EQ(CursorProvider::dataDir(ctx), dir.path() + "/data");
    // An override that holds none of the expected folders is passed over.
    ctx.overrides[AgentID::cursor] = "~/custom";
    // The "projects" folder is what makes the override acceptable. From here it wins over
    // CURSOR_DATA_DIR, which is still set, and moves the config folder too, but it leaves the
    // editor's user folder where it was.
    std::filesystem::create_directories(dir.path() + "/custom/projects");
    EXPECT_EQ(CursorProvider::dataDir(ctx), dir.path() + "/custom");
    EXPECT_EQ(CursorProvider::configDir(ctx), dir.path() + "/custom");
    EXPECT_EQ(CursorProvider::userDir(ctx), dir.path() + "/.config/Cursor/User");
    CursorProvider provider;
    EXPECT_FALSE(provider.detect(ludrel::testing::homeContext(dir.path())).isInstalled);
}

TEST(CursorProvider, ScanReusesUnchangedComposersAndReadsChangedOnes) {
    Home h;
    // This connection stays open through the whole test, so the scans read a database that another
    // connection is still using.
    CursorDB w(h.db);
    ludrel::testing::writeText(h.user + "/workspaceStorage/w1/workspace.json", R"({"folder":"file:///work/app"})");
    {
        CursorDB ws(h.user + "/workspaceStorage/w1/state.vscdb");
        // The document of c1 has no name or folder of its own. Both come from here: the workspace
        // lists c1 under a name, and the workspace.json beside it gives the folder.
        ws.item("composer.composerData", R"({"allComposers":[{"composerId":"c1","name":"From workspace"}]})");
    }
    // The bubble "lost" is named in the headers but never written, which the transcript check near
    // the end relies on.
    w.composer("c1", composer(R"({"bubbleId":"u1","type":1},{"bubbleId":"a1","type":2},{"bubbleId":"lost","type":2})"));
    w.bubble("c1", "u1", R"({"type":1,"text":"fix the bug","createdAt":1760000000000})");
    w.bubble("c1", "a1", R"({"type":2,"text":"done","createdAt":1760000010000,"tokenCount":{"inputTokens":"7","outputTokens":3}})");
    w.composer("sub", composer(R"({"bubbleId":"s1","type":1})", R"(,"subagentInfo":{"parentComposerId":"c1"})"));
    w.bubble("sub", "s1", R"({"type":1,"text":"look around"})");
    w.composer("broken", "not json");
    w.composer("empty", composer(""));

    CursorProvider provider;
    ScanOutput first = provider.scan(h.ctx, {});
    EXPECT_TRUE(first.errors.empty());
    std::vector<SessionSummary> all = first.summaries();
    // Four composers are stored but two give sessions: one document is not JSON and another has no
    // messages.
    ASSERT_EQ(all.size(), 2u);
    const SessionSummary* c1 = find(all, "c1");
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->cwd, "/work/app");
    EXPECT_EQ(c1->title, "From workspace");
    // The input count is stored as the text "7" and still counts, so 7 + 3 = 10.
    EXPECT_EQ(c1->tokens.input + c1->tokens.output, 10);
    // The sub-session takes its parent's folder.
    EXPECT_EQ(find(all, "sub")->cwd, "/work/app");
    EXPECT_EQ(first.parsedCount, 5);  // four composers and the workspace database

    // Nothing changed: nothing parsed, every source reused.
    ScanOutput second = provider.scan(h.ctx, cacheOf(first));
    EXPECT_EQ(second.parsedCount, 0);
    EXPECT_EQ(second.reusedCount, int64_t(first.sources.size()) - 1);  // all but the copied-folder record
    EXPECT_EQ(second.summaries().size(), 2u);

    // One new bubble: only that composer is read again.
    w.bubble("sub", "s2", R"({"type":2,"text":"found it"})");
    w.composer("sub", composer(R"({"bubbleId":"s1","type":1},{"bubbleId":"s2","type":2})", R"(,"subagentInfo":{"parentComposerId":"c1"})"));
    ScanOutput third = provider.scan(h.ctx, cacheOf(second));
    // The workspace database did not change, so it is not parsed again, yet the session below
    // still has its folder.
    EXPECT_EQ(third.parsedCount, 1);
    EXPECT_EQ(find(third.summaries(), "sub")->messageCount, 1);
    EXPECT_EQ(find(third.summaries(), "sub")->cwd, "/work/app");

    // The parent moved: the unchanged sub-session follows it.
    w.composer("c1", composer(R"({"bubbleId":"u1","type":1},{"bubbleId":"a1","type":2},{"bubbleId":"lost","type":2})",
                              R"(,"workspaceIdentifier":{"uri":{"fsPath":"/elsewhere"}})"));
    // A folder in the composer's own document wins over the one from the workspace. The
    // sub-session is not parsed here, so its folder has to be worked out again from the parent
    // after the cache is applied. Keeping the cached folder would leave it at /work/app.
    ScanOutput moved = provider.scan(h.ctx, cacheOf(third));
    EXPECT_EQ(moved.parsedCount, 1);
    EXPECT_EQ(find(moved.summaries(), "sub")->cwd, "/elsewhere");

    // A deleted composer leaves.
    w.remove("composerData:sub");
    EXPECT_FALSE(find(provider.scan(h.ctx, cacheOf(moved)).summaries(), "sub"));

    // The transcript notes the bubble stored nowhere.
    Transcript t = provider.transcript(*c1, h.ctx);
    EXPECT_EQ(t.notes, std::vector<std::string>{"1 message no longer stored by Cursor"});
    ASSERT_GE(t.items.size(), 2u);
    EXPECT_EQ(t.items[1].text, "done");

    w.remove("composerData:c1");
    // Without the ADD_FAILURE after the call, a transcript that came back normally would let the
    // test pass.
    try {
        provider.transcript(*c1, h.ctx);
        ADD_FAILURE() << "no error for a gone composer";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
        EXPECT_STREQ(e.what(), "This Cursor chat is no longer in state.vscdb.");
    }
}

// Each change the editor makes to its database, made after a first scan: the rescan from that
// scan's sources reads only what changed, and gives the sessions a first scan of the changed
// database gives. The ids sort around the index source's key ("#index"), which lies among theirs.
TEST(CursorProvider, RescanSeesEveryKindOfChange) {
    // Cursor stores milliseconds. This is one minute before the scan's clock, which makes the
    // composer "recent".
    const std::string recentAt = std::to_string(static_cast<long long>(kNow - 60) * 1000);
    auto base = [&](CursorDB& w) {
        w.composer("alpha", composer(R"({"bubbleId":"u","type":1})", R"(,"name":"Alpha")"));
        w.bubble("alpha", "u", R"({"type":1,"text":"first prompt"})");
        w.composer("ind", composer(R"({"bubbleId":"u","type":1})", R"(,"name":"Ind")"));
        w.bubble("ind", "u", R"({"type":1,"text":"short"})");
        w.composer("indexed", composer(R"({"bubbleId":"u","type":1})", R"(,"name":"Indexed")"));
        w.bubble("indexed", "u", R"({"type":1,"text":"indexed prompt"})");
        w.composer("recent", composer(R"({"bubbleId":"u","type":1})", R"(,"lastUpdatedAt":)" + recentAt));
        w.bubble("recent", "u", R"({"type":1,"text":"live prompt","createdAt":)" + recentAt + "}");
        // The header carries the same time as the document. When a case rewrites only the bubble,
        // neither of them moves, so the change has to be found through the bubble itself.
        w.header("recent", std::stoll(recentAt), "", "{}");
        w.composer("zed", composer(R"({"bubbleId":"u","type":1})"));
        w.bubble("zed", "u", R"({"type":1,"text":"last one"})");
        w.header("zed", 1700000000000, "", "{}");
    };
    struct Case {
        const char* name;
        std::function<void(CursorDB&)> change;
        // How many sources the rescan must parse. Removing a composer or writing an unrelated row
        // costs none.
        int64_t parsed;
    };
    const Case cases[] = {
        {"a bubble added, the document written again",
         [](CursorDB& w) {
             w.bubble("alpha", "a", R"({"type":2,"text":"answer"})");
             w.composer("alpha", composer(R"({"bubbleId":"u","type":1},{"bubbleId":"a","type":2})", R"(,"name":"Alpha")"));
         },
         1},
        {"the document updated in place at another size",
         [](CursorDB& w) {
             // UPDATE keeps the row in its place, while composer() would replace it with a new
             // row. A scan that looked only for newly added rows would miss this change.
             w.exec("UPDATE cursorDiskKV SET value = '" + composer(R"({"bubbleId":"u","type":1})", R"(,"name":"Renamed at last")") +
                    "' WHERE key = 'composerData:indexed';");
         },
         1},
        {"the header's update time moved", [](CursorDB& w) { w.header("zed", 1700000009000, "", R"({"name":"Zed"})"); }, 1},
        {"a recent composer's bubble written again under the same document",
         [&](CursorDB& w) { w.bubble("recent", "u", R"({"type":1,"text":"live prompt, longer now","createdAt":)" + recentAt + "}"); },
         1},
        {"a composer removed", [](CursorDB& w) { w.remove("composerData:ind"); }, 0},
        {"a composer added between two others",
         [](CursorDB& w) {
             w.composer("indey", composer(R"({"bubbleId":"u","type":1})"));
             w.bubble("indey", "u", R"({"type":1,"text":"new one"})");
         },
         1},
        {"the document gone to empty", [](CursorDB& w) { w.composer("alpha", ""); }, 1},
        {"only other rows written", [](CursorDB& w) { w.item("workbench.panel", "{}"); }, 0},
    };
    // Sorting by id makes the comparison about the sessions themselves and not the order in which
    // a scan lists them.
    auto sorted = [](const ScanOutput& out) {
        std::vector<SessionSummary> all = out.summaries();
        std::sort(all.begin(), all.end(), [](const SessionSummary& a, const SessionSummary& b) { return a.id() < b.id(); });
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, so one change cannot affect the count of the next.
        Home h;
        CursorDB w(h.db);
        base(w);
        CursorProvider provider;
        const ScanOutput first = provider.scan(h.ctx, {});
        ASSERT_EQ(first.summaries().size(), 5u);
        c.change(w);
        // The editor's writes move the file's time; a test's come within one millisecond.
        std::filesystem::last_write_time(h.db, std::filesystem::last_write_time(h.db) + std::chrono::seconds(5));
        const ScanOutput rescan = provider.scan(h.ctx, cacheOf(first));
        EXPECT_EQ(rescan.parsedCount, c.parsed);
        EXPECT_TRUE(rescan.errors.empty());
        // A scan with an empty cache gives the reference result: reusing sources must save work
        // without changing what is listed.
        EXPECT_EQ(sorted(rescan), sorted(provider.scan(h.ctx, {})));
        const std::map<std::string, CachedSource> after = cacheOf(rescan);
        // "retry" marks an index that has to be looked at again, as after a lock. A rescan that
        // read everything must not leave that mark.
        EXPECT_NE(after.at(h.db + "#index").fingerprint, "retry");
        // Read once, the change is not read again.
        EXPECT_EQ(provider.scan(h.ctx, after).parsedCount, 0);
    }
}

TEST(CursorProvider, TranscriptResumesFromTheBubbleCache) {
    Home h;
    CursorDB w(h.db);
    std::string headers;
    for (int i = 0; i < 30; ++i) {
        const std::string id = "b" + std::to_string(i);
        // No comma goes before the first entry, and the list is left open at its end because the
        // test later appends b30 to it.
        headers += std::string(i ? "," : "") + R"({"bubbleId":")" + id + R"(","type":1})";
        w.bubble("c", id, R"({"type":1,"text":"prompt )" + std::to_string(i) + R"("})");
    }
    w.composer("c", composer(headers));
    CursorProvider provider;
    const SessionSummary s = provider.scan(h.ctx, {}).summaries().at(0);
    TranscriptRead first = provider.transcriptResuming(s, h.ctx, std::nullopt);
    ASSERT_TRUE(first.cursor);
    EXPECT_EQ(first.transcript.items.size(), 30u);

    // An older bubble changed at the same size is not seen (only the last eight are read again);
    // a new one is.
    w.bubble("c", "b0", R"({"type":1,"text":"PROMPT 0"})");
    // b29 is among the last eight bubbles and is read again, while b0 is far outside them. Both
    // new texts have the same length as the old ones, so size alone cannot give the change away.
    w.bubble("c", "b29", R"({"type":1,"text":"PROMPT 29"})");
    w.bubble("c", "b30", R"({"type":1,"text":"prompt 30"})");
    w.composer("c", composer(headers + R"(,{"bubbleId":"b30","type":1})"));
    // The summary dates from before b30 was written. The 31 items show that the list of bubbles
    // comes from the database as it is now, not from the summary or the cursor.
    TranscriptRead next = provider.transcriptResuming(s, h.ctx, first.cursor);
    ASSERT_EQ(next.transcript.items.size(), 31u);
    EXPECT_EQ(next.transcript.items[0].text, "prompt 0");
    EXPECT_EQ(next.transcript.items[29].text, "PROMPT 29");
    EXPECT_EQ(next.transcript.items[30].text, "prompt 30");
    // Without a cursor everything is read.
    EXPECT_EQ(provider.transcriptResuming(s, h.ctx, std::nullopt).transcript.items[0].text, "PROMPT 0");
}

TEST(CursorProvider, LegacyChatsComeAndGoWithTheirDatabase) {
    Home h;
    const std::string ws = h.user + "/workspaceStorage/w1/state.vscdb";
    {
        // The inner block closes the connection before the provider scans. The chat lives in a
        // workspace database here, and no global one exists.
        CursorDB db(ws);
        db.item("workbench.panel.aichat.view.aichat.chatdata",
                R"({"tabs":[{"tabId":"t1","chatTitle":"Old chat","lastSendTime":1760000000000,"bubbles":[
                      {"type":"user","text":"what is this"},{"type":"ai","text":"a function"}]}]})");
    }
    CursorProvider provider;
    ScanOutput first = provider.scan(h.ctx, {});
    std::vector<SessionSummary> all = first.summaries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].source, "Chat");
    // Only the last message's time is known: the chat starts then too, not at the database's time.
    EXPECT_EQ(all[0].createdAt, 1760000000.0);
    EXPECT_EQ(all[0].updatedAt, 1760000000.0);
    EXPECT_EQ(provider.transcript(all[0], h.ctx).items.size(), 2u);
    EXPECT_TRUE(provider.artifacts(all[0], h.ctx).artifacts.empty());

    // The chat data removed: the chat leaves, and its transcript says so.
    {
        CursorDB db(ws);
        // The file stays and only its rows go, so the chat has to leave because of what the
        // database holds, not because the file is missing.
        db.exec("DELETE FROM ItemTable;");
    }
    EXPECT_TRUE(provider.scan(h.ctx, cacheOf(first)).summaries().empty());
    try {
        provider.transcript(all[0], h.ctx);
        ADD_FAILURE() << "no error for a gone chat";
    } catch (const ProviderError& e) {
        EXPECT_STREQ(e.what(), "This Cursor chat is no longer stored.");
    }
}

// Takes one database through four states: readable, locked, overwritten with junk, and deleted.
// The first three must still list the session, and only the deleted file may drop it.
TEST(CursorProvider, BadDatabasesKeepWhatWasRead) {
    Home h;
    {
        CursorDB w(h.db);
        w.composer("c", composer(R"({"bubbleId":"u","type":1})"));
        w.bubble("c", "u", R"({"type":1,"text":"kept"})");
    }
    CursorProvider provider;
    ScanOutput first = provider.scan(h.ctx, {});
    ASSERT_EQ(first.summaries().size(), 1u);

    // Locked by the editor: read past the lock with one sentence, and looked at again by the next scan.
    {
        CursorDB editor(h.db);
        // BEGIN EXCLUSIVE keeps other connections from reading in the normal way. The inserted
        // bubble is never committed.
        editor.exec("BEGIN EXCLUSIVE; INSERT INTO cursorDiskKV VALUES('bubbleId:c:v', '{\"type\":2,\"text\":\"pending\"}');");
        // The cache is empty, so the session listed must come from the locked database itself.
        ScanOutput locked = provider.scan(h.ctx, {});
        EXPECT_EQ(locked.summaries().size(), 1u);
        ASSERT_EQ(locked.errors.size(), 1u);
        EXPECT_NE(locked.errors[0].find("state.vscdb: another program holds the database locked"), std::string::npos);
        EXPECT_EQ(cacheOf(locked).at(h.db + "#index").fingerprint, "retry");
        // This drops the pending row and releases the lock before the file is overwritten.
        editor.exec("ROLLBACK;");
    }

    // Not SQLite any more: the composers stay, one sentence, and the next scan tries again.
    ludrel::testing::writeText(h.db, std::string(4096, 'x'));
    ScanOutput broken = provider.scan(h.ctx, cacheOf(first));
    EXPECT_EQ(broken.errors, std::vector<std::string>{"Cursor: couldn't read state.vscdb"});
    EXPECT_EQ(broken.summaries().size(), 1u);
    // The cache now comes from the failed scan, so this also checks that such a scan passes the
    // old sources on. Otherwise the session would vanish on the second failure.
    ScanOutput again = provider.scan(h.ctx, cacheOf(broken));
    EXPECT_EQ(again.errors.size(), 1u);
    EXPECT_EQ(again.summaries().size(), 1u);

    // A database that is gone takes its composers with it, without a sentence.
    std::filesystem::remove(h.db);
    ScanOutput gone = provider.scan(h.ctx, cacheOf(again));
    // Even the index record must go, or the next cache would still hold an entry for a missing
    // file.
    EXPECT_TRUE(gone.sources.empty());
    EXPECT_TRUE(gone.errors.empty());
}

TEST(CursorProvider, LiveStatesOfGeneratingComposers) {
    CursorProvider provider;
    // The paths do not exist and the process snapshot is empty, so the states can rest only on the
    // summaries and the clock.
    ProviderContext ctx = ludrel::testing::homeContext("/nonexistent", kNow);
    auto composerAt = [](const std::string& id, double updated, bool generating) {
        StorageRef storage;
        storage.kind = StorageRef::Kind::sqliteRow;
        storage.path = "/nonexistent/state.vscdb";
        storage.key = id;
        SessionSummary s(AgentID::cursor, id, storage);
        s.updatedAt = updated;
        if (generating) s.extras["Status"] = "Generating";
        return s;
    };
    // A generating composer counts as running while its last update is less than 900 seconds old:
    // 899 is running, 900 is not. A time ahead of the clock counts as fresh. The idle one is just
    // as recent but lacks the status.
    SessionList sessions{composerAt("g899", kNow - 899, true), composerAt("g900", kNow - 900, true),
                         composerAt("future", kNow + 60, true), composerAt("idle", kNow - 899, false)};
    std::map<std::string, LiveState> states = provider.liveStates(sessions, ctx, ProcessSnapshot::empty());
    // Returns nothing when the provider gave no state for the session. The EXPECT_NE checks below
    // accept that as well as any state other than running.
    auto stateOf = [&](const std::string& id) -> std::optional<LiveState> {
        for (const SessionSummary& s : sessions)
            if (s.nativeID() == id)
                if (auto hit = states.find(s.id()); hit != states.end()) return hit->second;
        return std::nullopt;
    };
    EXPECT_EQ(stateOf("g899"), LiveState::running);
    EXPECT_NE(stateOf("g900"), LiveState::running);
    EXPECT_EQ(stateOf("future"), LiveState::running);
    EXPECT_NE(stateOf("idle"), LiveState::running);
}

// A link needs an absolute folder: with none, or with a relative one, there is no link. A space in
// the path is written as %20. Even with a usable folder there is no command to resume the chat.
TEST(CursorProvider, OpenURL) {
    CursorProvider provider;
    SessionSummary s(AgentID::cursor, "c", StorageRef::file("/db"));
    EXPECT_EQ(provider.openURL(s), std::nullopt);
    s.cwd = "work/app";
    EXPECT_EQ(provider.openURL(s), std::nullopt);
    s.cwd = "/work/my app";
    EXPECT_EQ(provider.openURL(s), "cursor://file/work/my%20app");
    EXPECT_EQ(provider.resumeCommand(s), std::nullopt);
}

}  // namespace cursor_provider_tests
