/*
 * Builds small Windsurf histories in temporary folders and checks what the chat panel parser and
 * the provider make of them. The parser tests feed JSON text straight in, while the database tests
 * write real SQLite files through stateDB. The largest test follows one home folder through a
 * chain of scans: cacheOf turns the sources of one scan into the cache of the next, so the number
 * of parsed sources shows what was read again. Its later steps change files that earlier steps
 * created, so their order matters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Kit/ChatPanelStore.h"
#include "Ludrel/Providers/Kit/TrajectoryFixture.h"
#include "Ludrel/Providers/Windsurf/WindsurfProvider.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/FS.h"

namespace windsurf_tests {

using namespace ludrel;
using ludrel::testing::Pb;
using ludrel::testing::TempDir;
using ludrel::testing::TrajectoryWriter;
using ludrel::testing::WorkDir;

namespace {

// Seconds since the epoch. The chat JSON below gives times in milliseconds, so its 1760000000000
// is this same instant.
constexpr double T0 = 1'760'000'000;

// A workspace state database holding `values` under their keys.
void stateDB(const std::string& path, const std::map<std::string, std::string>& values) {
    // The parents are made first because callers name workspace folders that do not exist yet,
    // such as ws1 or h1.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TrajectoryWriter w(path, false);
    // There is no IF NOT EXISTS here, so a test that wants other contents under the same path
    // removes the old file before calling again.
    w.exec("CREATE TABLE ItemTable(key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);");
    for (const auto& [key, value] : values) {
        std::string quoted;
        // Doubles each single quote, as an SQL string literal needs: it's becomes it''s. Keys are
        // inserted as they stand, so they must hold no quote.
        for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        w.exec("INSERT INTO ItemTable VALUES('" + key + "', '" + quoted + "');");
    }
}

// Keys the sources of a finished scan the way the next scan takes them. If two sources shared a
// key, the later one would win.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache[s.key] = s;
    return cache;
}

// The result points into the given vector, so it is valid only as long as that vector lives. On a
// temporary list, use it within the same expression, as the null checks near the end do.
const SessionSummary* find(const std::vector<SessionSummary>& all, const std::string& id) {
    for (const SessionSummary& s : all)
        if (s.nativeID() == id) return &s;
    return nullptr;
}

// Chat data may sit under either key. When the same chat id is under both, the one stored here
// wins over kChatKey.
constexpr const char* kPanelKey = "workbench.panel.aichat.view.aichat.chatdata";
constexpr const char* kChatKey = "aiChat.chatdata";

}  // namespace

TEST(ChatPanelStore, ChatDataForms) {
    using ChatPanelStore::parseChatData;
    // The second argument is the id that a sessions form without a sessionId takes. The parsed
    // object is dereferenced unchecked, so every fixture must be a valid JSON object.
    auto parse = [](const char* json) { return parseChatData(*JSONText::parseObject(json), "workspace-abc"); };

    // Sessions form: requests of objects; no sessionId → the workspace's id.
    auto sessions = parse(R"({"requests":[
        {"timestamp":1760000000000,"message":{"text":" Fix it "},"response":[{"value":"Do"},"ne",{"content":{"value":"!"}},7],
         "result":{"metadata":{"resolvedModel":"gpt-x","promptTokens":10,"outputTokens":"4"}}},
        {"message":{"text":"again"},"response":"  ","modelId":"m2"},
        {"message":{"text":"third"},"response":"ok","modelId":"m2","result":{"metadata":{"promptTokens":3}}}],
        "customTitle":" Mine ","creationDate":1759990000000})");
    ASSERT_EQ(sessions.size(), 1u);
    const auto& s = sessions[0];
    EXPECT_EQ(s.id, "workspace-abc");
    EXPECT_EQ(s.title, "Mine");
    EXPECT_TRUE(s.titleIsCustom);
    // The creationDate 1759990000000 is in milliseconds and comes out divided by 1000.
    EXPECT_EQ(s.createdAt, 1759990000.0);
    // Three requests give three user messages but only two replies: user, reply, user, user,
    // reply. The third reply is therefore events[4].
    ASSERT_EQ(s.events.size(), 5u) << "a blank reply adds no assistant message";
    EXPECT_EQ(s.events[0].text, "Fix it");
    // Response parts are joined without a separator: "Do" from value, "ne" as a plain string, "!"
    // from the nested content. The number 7 adds nothing.
    EXPECT_EQ(s.events[1].text, "Done!");
    EXPECT_EQ(s.events[1].model, "gpt-x");
    ASSERT_TRUE(s.events[1].tokens);
    // The count was written as the string "4"; numeric strings are accepted as well as numbers.
    EXPECT_EQ(s.events[1].tokens->output, 4);
    EXPECT_EQ(s.events[4].model, "m2");
    EXPECT_FALSE(s.events[4].tokens) << "tokens need both counts";

    // A figure that is no count (at or past 9e18, or below 0) reads as 0 beside the other.
    auto wrapped = parse(R"({"requests":[
        {"message":{"text":"one"},"response":"a","result":{"metadata":{"promptTokens":9223372036854775807,"outputTokens":6}}},
        {"message":{"text":"two"},"response":"b","result":{"metadata":{"promptTokens":-3,"outputTokens":"5"}}}]})");
    ASSERT_EQ(wrapped.size(), 1u);
    ASSERT_EQ(wrapped[0].events.size(), 4u);
    // 9223372036854775807 lies past 9e18, so the prompt count becomes 0, while the 6 beside it is
    // kept.
    EXPECT_EQ(wrapped[0].events[1].tokens, (TokenUsage{.output = 6}));
    EXPECT_EQ(wrapped[0].events[3].tokens, (TokenUsage{.output = 5}));

    // An empty requests array (or one holding a non-object) falls to the tabs form.
    auto tabs = parse(R"({"requests":[],"tabs":[
        {"tabId":"t1","chatTitle":"Panel","lastSendTime":1760000100000,"bubbles":[
            {"type":"user","text":"  ","rawText":"hello"},
            {"type":2,"text":"hi there","timestamp":"not a date","createdAt":1760000050000},
            {"type":"AI","initText":"second"},
            {"text":" "}]},
        {"chatTitle":"no id"},
        {"tabId":"","bubbles":[]},
        "not a tab"]})");
    // Only t1 remains: a tab without an id, a tab with an empty id and an entry that is no object
    // are skipped.
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].id, "t1");
    EXPECT_FALSE(tabs[0].titleIsCustom);
    // The tab's lastSendTime is not taken for a creation time, so this stays unset.
    EXPECT_FALSE(tabs[0].createdAt);
    // Four bubbles give three events, since the last holds only a blank. The first has a blank
    // text too but falls back to its rawText, and the third is read from initText.
    ASSERT_EQ(tabs[0].events.size(), 3u);
    EXPECT_EQ(tabs[0].events[0].kind, TesselEvent::Kind::user);
    EXPECT_EQ(tabs[0].events[0].text, "hello");
    // The numeric type 2 and the string "AI" both mean the assistant.
    EXPECT_EQ(tabs[0].events[1].kind, TesselEvent::Kind::assistant);
    EXPECT_FALSE(tabs[0].events[1].at) << "an unreadable timestamp does not fall back to createdAt";
    EXPECT_EQ(tabs[0].events[2].kind, TesselEvent::Kind::assistant);
    EXPECT_TRUE(parse(R"({"requests":[{"message":{"text":"x"}},3]})").empty()) << "tabs form, without tabs";

    // A file URL loses its scheme and is percent-decoded. A plain path passes unchanged, and any
    // other scheme tested here yields no folder.
    EXPECT_EQ(ChatPanelStore::folderPath("file:///home/a/my%20app"), "/home/a/my app");
    EXPECT_EQ(ChatPanelStore::folderPath("/plain path"), "/plain path");
    EXPECT_FALSE(ChatPanelStore::folderPath("vscode-remote://x/y"));
}

TEST(ChatPanelStore, WorkspaceDatabases) {
    TempDir dir;
    const std::string db = dir.path() + "/ws1/state.vscdb";
    // The map inserts kChatKey first, as it sorts before kPanelKey. The first-key result below
    // thus comes from the order in which the store consults the keys, not from row order.
    stateDB(db, {{kPanelKey, R"({"tabs":[{"tabId":"t1","bubbles":[{"type":"user","text":"first key"}]}]})"},
                 {kChatKey, R"({"tabs":[{"tabId":"t1","bubbles":[{"type":"user","text":"second key"}]},)"
                            R"({"tabId":"t2","bubbles":[]}]})"}});
    dir.file("ws1/workspace.json", R"({"folder":"file:///srv/shop"})");
    const auto chats = ChatPanelStore::chats(db);
    ASSERT_TRUE(chats);
    // The two keys are merged by chat id: t1 appears under both but counts once, and t2 comes from
    // the second key alone.
    ASSERT_EQ(chats->size(), 2u);
    EXPECT_EQ((*chats)[0].events[0].text, "first key") << "a chat under both keys comes from the first";
    // The folder is read from the workspace.json that lies beside the database.
    EXPECT_EQ((*chats)[0].cwd, "/srv/shop");
    EXPECT_EQ((*chats)[0].dbPath, db);
    EXPECT_FALSE(ChatPanelStore::summary((*chats)[1], AgentID::windsurf, "Chat")) << "a chat without messages";

    const auto s = ChatPanelStore::summary((*chats)[0], AgentID::windsurf, "Chat");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->storage.kind, StorageRef::Kind::other);
    EXPECT_EQ(s->storage.key, "t1");
    EXPECT_EQ(*s->source, "Chat");
    EXPECT_EQ(s->createdAt, FS::mtime(db)) << "no times at all: the database's";
    EXPECT_EQ(s->updatedAt, s->createdAt);

    stateDB(dir.path() + "/ws2/state.vscdb", {{"other", "{}"}});
    const auto none = ChatPanelStore::chats(dir.path() + "/ws2/state.vscdb");
    ASSERT_TRUE(none) << "opened, no chat data: an empty list";
    EXPECT_TRUE(none->empty());
    // A database that cannot be read gives no value, which differs from an empty list. The scan
    // relies on that difference: an empty list drops cached chats, a failed read keeps them.
    EXPECT_FALSE(ChatPanelStore::chats(dir.file("ws3/state.vscdb", "this is not an SQLite database at all, not at all.")));
    EXPECT_FALSE(ChatPanelStore::chats(dir.path() + "/missing/state.vscdb"));
}

TEST(WindsurfProvider, RootsDetectionAndOverrides) {
    TempDir dir;
    auto ctx = ludrel::testing::homeContext(dir.path());
    const WindsurfProvider reader;
    EXPECT_FALSE(reader.detect(ctx).isInstalled);
    EXPECT_EQ(WindsurfProvider::dataRoots(ctx),
              (std::vector<std::string>{dir.path() + "/.codeium/windsurf", dir.path() + "/.codeium/windsurf-next"}));
    EXPECT_EQ(WindsurfProvider::userDirs(ctx),
              (std::vector<std::string>{ctx.appSupport() + "/Windsurf/User", ctx.appSupport() + "/Windsurf - Next/User"}));

    dir.file(".codeium/windsurf/cascade/abc.pb", "\x01\x02");
    const AgentInstallation found = reader.detect(ctx);
    EXPECT_TRUE(found.isInstalled);
    EXPECT_EQ(found.note, "Cascade history is encrypted — metadata only");
    EXPECT_EQ(found.dataPaths, std::vector<std::string>{dir.path() + "/.codeium/windsurf/cascade"});

    dir.folder("user/workspaceStorage");
    // One override setting serves both kinds of folder. A user folder replaces the user
    // directories only; a data folder, set further down, replaces the data roots only.
    ctx.overrides[AgentID::windsurf] = dir.path() + "/user";
    EXPECT_EQ(WindsurfProvider::userDirs(ctx), std::vector<std::string>{dir.path() + "/user"});
    EXPECT_EQ(WindsurfProvider::dataRoots(ctx).size(), 2u) << "a user folder override leaves the data roots";
    ctx.overrides[AgentID::windsurf] = "~/.codeium/windsurf";
    // The tilde stands for the home of the context, here the temporary folder, not for that of the
    // account running the tests.
    EXPECT_EQ(WindsurfProvider::dataRoots(ctx), std::vector<std::string>{dir.path() + "/.codeium/windsurf"});
    EXPECT_EQ(WindsurfProvider::userDirs(ctx).size(), 2u);
}

// An encrypted conversation whose file was written after the brain document that dates its work (a
// copy, a touch) starts no later than that document: a start is never after its end.
TEST(WindsurfProvider, AnEncryptedConversationStartsNoLaterThanItsDocuments) {
    TempDir dir;
    const auto ctx = ludrel::testing::homeContext(dir.path());
    dir.file(".codeium/windsurf/cascade/w3.pb", std::string(64, '\x7f'));
    // The two entries are access and modification time. They are set after the file is written,
    // because writing would move the modification time to now.
    const struct timespec written[2] = {{1764547200, 0}, {1764547200, 0}};  // 2025-12-01
    ::utimensat(AT_FDCWD, (dir.path() + "/.codeium/windsurf/cascade/w3.pb").c_str(), written, 0);
    dir.file(".codeium/windsurf/brain/w3/findings.md", "# Why");
    dir.file(".codeium/windsurf/brain/w3/findings.md.metadata.json", R"({"summary":"Why the build is slow","updatedAt":"2025-10-09T15:00:00Z"})");
    const std::vector<SessionSummary> all = WindsurfProvider().scan(ctx, {}).summaries();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].updatedAt, 1760022000.0);
    // 1760022000 is 2025-10-09T15:00:00Z, the updatedAt of the document's metadata. The file's own
    // time, 1764547200, is later and so cannot be the start.
    EXPECT_EQ(all[0].createdAt, 1760022000.0);
}

TEST(WindsurfProvider, ScansCascadeAndChatPanel) {
    // Its documents count as work, not as the scratch of a temporary folder.
    const WorkDir dir;
    const auto ctx = ludrel::testing::homeContext(dir.path());
    const std::string root = dir.path() + "/.codeium/windsurf", next = dir.path() + "/.codeium/windsurf-next";
    dir.folder(".codeium/windsurf/cascade");
    dir.folder(".codeium/windsurf-next/cascade");
    {
        TrajectoryWriter w(root + "/cascade/c1.db");
        // The folder is stored percent-encoded. It is decoded for the summary's cwd and encoded
        // again in the URL that openURL builds.
        w.metadata(Pb().msg(1, TrajectoryWriter::workspace("file:///home/dev/web%20app", "dev")).time(2, static_cast<int64_t>(T0)));
        w.step(1, 14, 0, TrajectoryWriter::at(T0), TrajectoryWriter::user("Add a page"));
        w.step(2, 15, 0, TrajectoryWriter::at(T0 + 4),
               TrajectoryWriter::planner("Added.", "", {TrajectoryWriter::call("k", "write_to_file", R"({"TargetFile":"page.html","CodeContent":"<p>"})")}));
        // Carries the id "k" of the write_to_file call in the step before, which ties this step to
        // that call.
        w.step(3, 21, 0, TrajectoryWriter::at(T0 + 6).msg(4, Pb().text(1, "k")), std::nullopt);
    }
    dir.file(".codeium/windsurf/cascade/c1.pb", "ignored: the database wins");
    {
        TrajectoryWriter w(next + "/cascade/sub.db");
        // The "c1" in this field is what makes the conversation a subagent: it comes back as the
        // summary's parentID, although the parent lies under the other data root.
        w.metadata(Pb().text(5, "c1"));
        w.step(1, 14, 0, TrajectoryWriter::at(T0 + 50), TrajectoryWriter::user("Sub work"));
    }
    dir.file(".codeium/windsurf-next/cascade/enc.pb", std::string(64, '\x7f'));
    // Copied: last written long before the copy was made.
    const struct timespec written[2] = {{1750000000, 0}, {1750000000, 0}};
    ::utimensat(AT_FDCWD, (next + "/cascade/enc.pb").c_str(), written, 0);
    dir.file(".codeium/windsurf-next/brain/enc/summary.md", "# Findings");
    dir.file(".codeium/windsurf-next/brain/enc/summary.md.metadata.json", R"({"summary":"What was found","updatedAt":"2025-10-09T12:00:00Z"})");
    const std::string user = ctx.appSupport() + "/Windsurf/User/workspaceStorage";
    stateDB(user + "/h1/state.vscdb",
            {{kChatKey, R"({"requests":[{"timestamp":1760000000000,"message":{"text":"Old chat"},"response":"Reply"}],"sessionId":"s1"})"}});
    // The helper takes paths relative to the temporary folder, so its prefix and the following
    // slash are cut off.
    dir.file(user.substr(dir.path().size() + 1) + "/h2/state.vscdb", "not a database, and never was one either");

    const WindsurfProvider reader;
    const ScanOutput first = reader.scan(ctx, {});
    const std::vector<SessionSummary> all = first.summaries();
    // c1, sub, enc and the chat s1. The c1.pb beside c1.db adds no fifth entry.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(first.errors.size(), 1u) << "the unreadable workspace database is named";

    const SessionSummary* c1 = find(all, "c1");
    EXPECT_TRUE(c1->storage.path.ends_with("c1.db"));
    EXPECT_EQ(*c1->source, "Cascade");
    EXPECT_EQ(*c1->cwd, "/home/dev/web app");
    EXPECT_EQ(*c1->gitBranch, "dev");
    EXPECT_EQ(c1->firstPrompt, "Add a page");
    EXPECT_FALSE(c1->extras.count("Storage"));
    EXPECT_EQ(reader.openURL(*c1), "windsurf://file/home/dev/web%20app");

    const SessionSummary* sub = find(all, "sub");
    EXPECT_EQ(*sub->source, "Subagent");
    EXPECT_EQ(sub->parentID, "c1");
    EXPECT_FALSE(reader.openURL(*sub));

    const SessionSummary* enc = find(all, "enc");
    EXPECT_EQ(*enc->source, "Cascade (Next)");
    EXPECT_EQ(enc->extras.at("Storage"), "Encrypted — metadata only");
    EXPECT_EQ(enc->title, "What was found");
    // 2025-10-09T12:00:00Z from the metadata file, not the write time of the conversation file.
    EXPECT_EQ(enc->updatedAt, 1760011200.0);
    EXPECT_EQ(enc->createdAt, 1750000000.0) << "a copied file's birth comes after its last write: the start is the earlier";
    EXPECT_EQ(enc->sizeBytes, 64);
    const Transcript encrypted = reader.transcript(*enc, ctx);
    ASSERT_EQ(encrypted.notes.size(), 1u);
    ASSERT_EQ(encrypted.items.size(), 1u);
    // Without readable messages the transcript shows the brain document instead: its file name in
    // bold, a blank line, then its contents.
    EXPECT_EQ(encrypted.items[0].text, "**summary.md**\n\n# Findings");
    EXPECT_EQ(reader.artifacts(*enc, ctx).artifacts.size(), 1u);

    const SessionSummary* chat = find(all, "s1");
    EXPECT_EQ(*chat->source, "Chat");
    // One request with a reply makes two items.
    EXPECT_EQ(reader.transcript(*chat, ctx).items.size(), 2u);
    EXPECT_TRUE(reader.artifacts(*chat, ctx).artifacts.empty());
    const Transcript c1Text = reader.transcript(*c1, ctx);
    EXPECT_TRUE(c1Text.notes.empty());
    EXPECT_EQ(reader.artifacts(*c1, ctx).artifacts.size(), 1u);

    // Unchanged: nothing read again. A brain document added reads its conversation again.
    const ScanOutput second = reader.scan(ctx, cacheOf(first));
    // The cache must come from the scan just before; with an empty one, every source would be
    // parsed.
    EXPECT_EQ(second.parsedCount, 0);
    EXPECT_EQ(second.errors.size(), 1u) << "the unreadable database is tried again";
    {
        // Written within the window of recent writes, every database is read again (Cascade's two
        // and the chat panel's); the encrypted conversation is none.
        const RecentWrites::Window everyFileRecent(int64_t{86'400'000'000'000});
        const ScanOutput recent = reader.scan(ctx, cacheOf(second));
        EXPECT_EQ(recent.parsedCount, 3);
        // The cache now comes from a scan made inside the window, and still the three are read.
        // The braces end the window, so that the next count covers only the changed conversation.
        EXPECT_EQ(reader.scan(ctx, cacheOf(recent)).parsedCount, 3) << "as often as it holds";
    }
    dir.file(".codeium/windsurf-next/brain/enc/more.md", "more");
    // Only enc is parsed again, although the new document lies in its brain folder and its own
    // file is untouched.
    EXPECT_EQ(reader.scan(ctx, cacheOf(second)).parsedCount, 1);

    // A chat deleted from its database leaves; a database that turns unreadable keeps its chats.
    std::filesystem::remove(user + "/h1/state.vscdb");
    stateDB(user + "/h1/state.vscdb", {{kChatKey, R"({"tabs":[]})"}});
    // The cache still holds s1, so its absence shows that a readable database with no chats
    // overrules what was cached.
    const ScanOutput emptied = reader.scan(ctx, cacheOf(second));
    EXPECT_FALSE(find(emptied.summaries(), "s1"));
    // The summary held from the first scan is still usable, but its transcript is read from the
    // database, where the chat is gone. Without the ADD_FAILURE, a call that did not throw would
    // pass unnoticed.
    try {
        reader.transcript(*chat, ctx);
        ADD_FAILURE() << "a vanished chat has no transcript";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
        EXPECT_STREQ(e.what(), "This Windsurf chat is no longer stored.");
    }
    std::filesystem::remove(user + "/h1/state.vscdb");
    dir.file(user.substr(dir.path().size() + 1) + "/h1/state.vscdb", "garbage now, where a database was before it");
    // Again the cache of the second scan, the last one here that knew s1. The failed read leaves
    // its chats in the result.
    EXPECT_TRUE(find(reader.scan(ctx, cacheOf(second)).summaries(), "s1")) << "kept from the last scan";

    // Live state: a chat follows its updatedAt, a conversation its store's last write.
    const SessionList list(std::vector<SessionSummary>{*chat});
    // The chat's last time is T0, from its only request. Five seconds later it counts as live, a
    // day later it does not; the process snapshot is empty both times, so time alone decides.
    EXPECT_FALSE(reader.liveStates(list, ludrel::testing::homeContext(dir.path(), T0 + 5), ProcessSnapshot()).empty());
    EXPECT_TRUE(reader.liveStates(list, ludrel::testing::homeContext(dir.path(), T0 + 86400), ProcessSnapshot()).empty());
}

}  // namespace windsurf_tests
