/*
 * Exercises the reading of Kiro conversations from a SQLite database that the tests write
 * themselves, and how the provider weighs a database row against a flat log of the same
 * conversation. The database tests write rows through a Store's writer, then open a separate
 * reading handle for listing and building. Rows of the newer table go by their conversation id,
 * rows of the older one by "k:" and their folder, and the expected maps and storage keys rest on
 * that split. The last test feeds the sources of one scan to the next as its cache.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Util/Text.h"

namespace kiro_store_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// The newer table's key pairs folder and conversation, so one conversation can have rows under
// several folders; the older table holds a single row per folder, and its value may be NULL.
constexpr const char* kSchema =
    "CREATE TABLE conversations_v2 (key TEXT NOT NULL, conversation_id TEXT NOT NULL, value TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (key, conversation_id));"
    "CREATE TABLE conversations (key TEXT PRIMARY KEY, value TEXT);";

// Makes an SQL string literal by doubling single quotes, so it's becomes 'it''s'. Other bytes pass
// through unchanged, which lets a test store text that is not UTF-8.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A conversation document as the command-line tool stores it: one prompt with a write, its
// result, and the answer.
std::string conversation(const std::string& id, const std::string& prompt, const std::string& resultStatus = "Success") {
    // The arguments are pasted into the JSON unescaped, so they must not hold quotes or
    // backslashes. The working directory inside differs from the row keys on purpose of the folder
    // check, and resultStatus decides whether the write counts as done.
    return R"({"conversation_id": ")" + id + R"(", "model_info": {"model_id": "claude-sonnet-4"}, "history": [
      {"user": {"content": {"Prompt": {"prompt": ")" + prompt + R"("}}, "timestamp": "2025-06-04T09:00:00Z",
                "env_context": {"env_state": {"current_working_directory": "/ignored"}}},
       "assistant": {"ToolUse": {"message_id": "m1", "content": "Writing it.", "tool_uses": [
           {"id": "t1", "name": "fs_write", "args": {"command": "create", "path": "a.txt", "file_text": "x"}}]}},
       "request_metadata": {"request_start_timestamp_ms": 1749027600000, "stream_end_timestamp_ms": 1749027610000}},
      {"user": {"content": {"ToolUseResults": {"tool_use_results": [{"tool_use_id": "t1", "status": ")" +
           resultStatus + R"(", "content": [{"Text": "ok"}]}]}}},
       "assistant": {"Response": {"content": "Done."}},
       "request_metadata": {"stream_end_timestamp_ms": 1749027620000, "model_id": "claude-opus-4"}}]})";
}

// Members are built in this order: the folder, the path inside it, then the writer on that path.
// They are destroyed in reverse, so the writer is gone before the folder.
struct Store {
    TempDir home;
    std::string path = home.folder(".local/share/kiro-cli") + "/data.sqlite3";
    SQLiteWriter w{path};
    Store() { w.exec(kSchema); }
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

// The result is keyed by the listed id, such as "c1" or "k:/old", not by the id inside the
// document.
std::map<std::string, SessionSummary> buildAll(SQLiteDB& db, const std::string& path) {
    return KiroCLI::build(db, path, "CLI", KiroCLI::list(db));
}

}  // namespace

// A document with a byte that is not UTF-8 keeps its conversation, the byte read as U+FFFD.
TEST(KiroCLIStore, ValueNotUTF8IsStillRead) {
    Store s;
    // The byte E9 followed by a space is no UTF-8 sequence. The space also ends the escape, which
    // would otherwise take in further hex digits.
    s.w.exec("INSERT INTO conversations_v2 VALUES ('/w', 'c1', " + quoted(conversation("c1", "caf\xe9 menu")) + ", 1, 5)");
    SQLiteDB db = s.open();
    const auto built = buildAll(db, s.path);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.at("c1").firstPrompt, "caf\xEF\xBF\xBD menu");
    EXPECT_NO_THROW(KiroCLI::loadConversation(s.path, "c1"));
}

TEST(KiroCLIStore, NewestUsableRowOlderTableAndStamps) {
    Store s;
    // Conversation c1 has three newer rows, two of them tied at 9 with one of those unparsable,
    // and a further copy in the older table.
    s.w.exec("INSERT INTO conversations_v2 VALUES ('/w', 'c1', " + quoted(conversation("c1", "old prompt")) + ", 1, 5);"
             "INSERT INTO conversations_v2 VALUES ('/w2', 'c1', " + quoted(conversation("c1", "newest prompt")) + ", 2, 9);"
             "INSERT INTO conversations_v2 VALUES ('/w3', 'c1', '{broken', 3, 9);"
             "INSERT INTO conversations VALUES ('/w', " + quoted(conversation("c1", "in both")) + ");"
             "INSERT INTO conversations VALUES ('/old', " + quoted(conversation("c2", "older layout", "ERROR")) + ");"
             "INSERT INTO conversations VALUES ('/nameless', '{\"history\": []}');"
             "INSERT INTO conversations VALUES ('/null', NULL);");
    SQLiteDB db = s.open();
    std::map<std::string, std::string> stamps;
    for (const auto& l : KiroCLI::list(db)) stamps[l.id] = l.fingerprint;
    // Three newer rows collapse into "c1"; the older table adds "k:/w", "k:/old", "k:/nameless"
    // and "k:/null", which makes five.
    ASSERT_EQ(stamps.size(), 5u);
    // The stamp joins the newest updated_at, 9, with a hash of that row's folder. Of the tied
    // rows, "/w2" comes first in row order.
    EXPECT_EQ(stamps.at("c1"), "9|" + SQLiteSessionScan::stableHash("/w2"));
    // A NULL value is still listed and stamped, although no summary is built from it.
    EXPECT_EQ(stamps.at("k:/null"), "0||");

    const auto built = buildAll(db, s.path);
    // "k:/w" yields to the newer table, as its document also names c1, and neither the nameless
    // nor the NULL row gives a summary.
    ASSERT_EQ(built.size(), 2u);
    const SessionSummary& c1 = built.at("c1");
    // The newest row with a usable document; the row's folder beats the one the prompt names.
    EXPECT_EQ(c1.firstPrompt, "newest prompt");
    EXPECT_EQ(*c1.cwd, "/w2");
    EXPECT_EQ(*c1.source, "CLI");
    EXPECT_EQ(c1.storage.key, "c1");
    EXPECT_EQ(c1.toolCallCount, 1);
    EXPECT_EQ(c1.artifactCount, 1);
    // The time comes from the last request's stream end, 1749027620000 ms turned into seconds, not
    // from the row's updated_at of 9.
    EXPECT_EQ(c1.updatedAt, 1749027620.0);
    EXPECT_FALSE(c1.extras.count("Store"));

    // The map key and the native id differ here: the first names the row, the second comes from
    // the document.
    const SessionSummary& c2 = built.at("k:/old");
    EXPECT_EQ(c2.nativeID(), "c2");
    EXPECT_EQ(c2.extras.at("Store"), "conversations (latest per directory)");
    EXPECT_EQ(c2.artifactCount, 0);  // the failed write wrote nothing
    EXPECT_EQ(c2.toolErrorCount, 1);

    // Loading is more lenient than building: a document without an id loads, with an empty one.
    EXPECT_EQ(KiroCLI::loadConversation(s.path, "k:/nameless").id, "");
    try {
        KiroCLI::loadConversation(s.path, "gone");
        ADD_FAILURE();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "This Kiro conversation is no longer in " + PathDisplay::abbreviate(s.path) + ".");
    }

    // The older table is rewritten in place: a new document of the same size still changes the stamp.
    const std::string before = stamps.at("k:/old");
    // Just c2 becomes c3, so the length stays the same and a stamp made from the size alone would
    // miss it.
    s.w.exec("UPDATE conversations SET value = " + quoted(conversation("c3", "older layout", "ERROR")) + " WHERE key = '/old';");
    SQLiteDB again = s.open();
    for (const auto& l : KiroCLI::list(again))
        if (l.id == "k:/old") EXPECT_NE(l.fingerprint, before);
}

// A long table is listed in spans of rows side by side: a conversation's stamp is still its newest
// row's (the first in row order of two equally new ones), whether its rows lie close together or
// in different spans.
TEST(KiroCLIStore, ListedStampsAreTheNewestRowsWhereverTheyLie) {
    // Step 1 gives row ids 1 to 5; step 2003 gives 2003, 4006, 6009, 8012 and 10015, which spreads
    // c1's rows widely.
    for (const int64_t step : {1, 2003}) {
        SCOPED_TRACE(step);
        Store s;
        const std::vector<std::tuple<const char*, const char*, int>> rows{
            {"/w", "c1", 5}, {"/w2", "c1", 9}, {"/x", "c2", 7}, {"/w4", "c1", 3}, {"/w3", "c1", 9}};
        int64_t rowid = 0;
        for (const auto& [key, id, updated] : rows)
            s.w.exec("INSERT INTO conversations_v2 (rowid, key, conversation_id, value, created_at, updated_at) VALUES (" +
                     std::to_string(rowid += step) + ", '" + key + "', '" + id + "', '{}', 1, " + std::to_string(updated) + ")");
        SQLiteDB db = s.open();
        const auto listed = KiroCLI::list(db);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].id, "c1");
        EXPECT_EQ(listed[0].fingerprint, "9|" + SQLiteSessionScan::stableHash("/w2"));
        EXPECT_EQ(listed[1].fingerprint, "7|" + SQLiteSessionScan::stableHash("/x"));
    }
}

TEST(KiroCLIStore, CancelledToolUsesAndCompaction) {
    // The empty latest_summary is enough to mark the conversation as compacted and to put a system
    // event first.
    const JSONObject doc = JSONText::parseObject(R"({"conversation_id": "c", "latest_summary": {}, "history": [
      {"user": {"content": {"Prompt": {"prompt": "edit it"}}, "timestamp": 100},
       "assistant": {"ToolUse": {"content": "", "tool_uses": [
           {"id": "w", "name": "fs_write", "args": {"command": "str_replace", "path": "/a", "old_str": "x", "new_str": "y"}},
           {"id": "r", "name": "fs_read", "args": "{\"path\": \"/b\"}"},
           {"orig_args": {"command": "ls"}}]}}},
      {"user": {"content": {"CancelledToolUses": {"prompt": "stop", "tool_use_results": [
           {"tool_use_id": "w", "status": "Success", "content": []}, {"tool_use_id": "r", "content": []}]}},
                "images": [{}, {}]}}]})").value();
    const KiroCLI::Conversation c = KiroCLI::conversation(doc, std::nullopt, 10);
    // One system event, the prompt, three calls and the "stop" prompt; the empty assistant text
    // adds none.
    ASSERT_EQ(c.events.size(), 6u);
    EXPECT_EQ(c.events[0].kind, TesselEvent::Kind::system);
    // The system event has no time of its own and takes the first prompt's, 100.
    EXPECT_EQ(c.events[0].at, 100.0);
    // The result says "Success", but standing among cancelled tool uses outweighs its status.
    EXPECT_EQ(c.events[2].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_FALSE(c.events[2].file);  // a cancelled edit did not happen
    EXPECT_EQ(c.events[3].toolStatus, TesselEvent::ToolStatus::error);
    EXPECT_EQ(c.events[3].file->op, TesselFileOp::Op::read);  // a cancelled read still read
    EXPECT_EQ(c.events[4].toolName, "tool");
    EXPECT_EQ(c.events[4].toolStatus, TesselEvent::ToolStatus::done);  // no id: never waits
    EXPECT_EQ(c.events[5].text, "stop");
    EXPECT_EQ(c.events[5].images, 2);
    EXPECT_TRUE(c.compacted);
}

TEST(KiroProvider, DatabaseHidesItsFlatCopyUntilTheRowIsGone) {
    Store s;
    s.w.exec("INSERT INTO conversations_v2 VALUES ('/w', 'a1', " + quoted(conversation("a1", "from the database")) + ", 1, 2);");
    s.home.file(".kiro/sessions/cli/a1.jsonl",
                R"({"kind": "Prompt", "data": {"content": [{"kind": "text", "data": "from the file"}]}})" "\n");
    KiroProvider kiro;
    const ProviderContext ctx = homeContext(s.home.path());
    auto scan = [&](const std::map<std::string, CachedSource>& cache) {
        ScanOutput out = kiro.scan(ctx, cache);
        std::map<std::string, CachedSource> next;
        std::vector<std::string> prompts;
        for (CachedSource& src : out.sources) {
            for (const SessionSummary& summary : *src.summaries) prompts.push_back(summary.firstPrompt.value_or(""));
            // The key is copied before the source is moved from: emplace takes references, and a
            // pair builds its first member before its second.
            next.emplace(src.key, std::move(src));
        }
        std::sort(prompts.begin(), prompts.end());
        return std::make_pair(prompts, next);
    };
    auto [first, cache] = scan({});
    EXPECT_EQ(first, std::vector<std::string>{"from the database"});
    // Nothing has changed since the first scan, so reusing the cache must not let the file's copy
    // surface.
    auto [again, cache2] = scan(cache);
    EXPECT_EQ(again, std::vector<std::string>{"from the database"});

    s.w.exec("DELETE FROM conversations_v2;");
    // The flat log itself is unchanged; losing the row alone must bring it back.
    auto [after, cache3] = scan(cache2);
    EXPECT_EQ(after, std::vector<std::string>{"from the file"});

    SessionSummary q(AgentID::kiro, "c", StorageRef{StorageRef::Kind::sqliteRow, s.path, {}, std::string("c")});
    q.source = "Amazon Q";
    q.cwd = "/w";
    EXPECT_FALSE(kiro.resumeCommand(q));  // Amazon Q resumes the folder's latest conversation, not this one
    // A row of the older table is the folder's latest conversation: that one resumes.
    q.storage.key = "k:/w";
    EXPECT_EQ(kiro.resumeCommand(q), "cd /w && q chat --resume");
    // Without a folder there is nothing to change into, and the command resumes by folder.
    q.cwd.reset();
    EXPECT_FALSE(kiro.resumeCommand(q));
}

}  // namespace kiro_store_tests
