/*
 * Checks how a stored Zed thread row becomes events, file operations and a session summary. The
 * early tests call the pure steps (thread, fileOp, resolve, folders) on JSON and strings, with no
 * database. The later ones write rows through a DB fixture, open a second connection for reading,
 * and follow the path from list to build or from loadRows to summary. The kThread document serves
 * both sides, so its event list and its summary counts must agree.
 */
#include <gtest/gtest.h>

#include <zstd.h>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Providers/Zed/ZedThreads.h"
#include "Ludrel/Util/Text.h"

namespace zed_threads_tests {

using namespace ludrel;
using namespace ludrel::testing;
using K = TesselEvent::Kind;
using S = TesselEvent::ToolStatus;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE threads (id TEXT PRIMARY KEY, summary TEXT NOT NULL, updated_at TEXT NOT NULL,"
    " data_type TEXT NOT NULL, data BLOB NOT NULL, parent_id TEXT, folder_paths TEXT, folder_paths_order TEXT,"
    " created_at TEXT);";

// ZSTD_compressBound gives the worst-case size, so the one-shot call cannot run out of room; the
// string is then cut to the bytes really written.
std::string zstd(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

// A frame written as a stream, so its header does not declare the size it expands to.
std::string zstdStream(std::string_view text) {
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    // With this flag off the header leaves out the content size, so a reader learns of an
    // oversized document only while expanding it.
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    // ZSTD_e_end returns the bytes still to be flushed, and zero means the frame is complete. The
    // output buffer has worst-case room, so the empty loop comes to an end.
    while (ZSTD_compressStream2(ctx, &o, &in, ZSTD_e_end) != 0) {
    }
    ZSTD_freeCCtx(ctx);
    out.resize(o.pos);
    return out;
}

// Makes an SQLite blob literal, so binary data can stand inside SQL text: the bytes 0x28 0xB5
// become X'28B5'.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    // The unsigned type matters: where char is signed, 0xB5 would be negative and c >> 4 would
    // index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "'";
}

// Member order is part of the fixture: path needs dir, and the writer needs path. Destruction runs
// backwards, so the writer goes before the folder it writes in. The writer stays open for the
// whole test, and open() gives a separate connection for reading.
struct DB {
    TempDir dir;
    std::string path = dir.path() + "/threads.db";
    SQLiteWriter w{path};
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

// value() throws when the text does not parse, so a slip in a test document stops the test instead
// of feeding an empty object to the code.
JSONObject doc(std::string_view json) { return JSONText::parseObject(json).value(); }

// A thread with each kind of message Zed writes, in its stored shape.
constexpr std::string_view kThread = R"({
  "model": {"provider": "zed.dev", "model": "claude-sonnet-4"},
  "cumulative_token_usage": {"input_tokens": "12", "output_tokens": 30, "cache_read_input_tokens": 5},
  "messages": [
    "Resume",
    {"User": {"content": [{"Image": {"source": "x"}}]}},
    {"User": {"content": ["  "]}},
    {"User": {"content": [{"Mention": {"uri": "file:///work/app/a.c"}}, {"Mention": {"uri": "file:///work/app/b.c"}}]}},
    {"User": {"content": ["fix ", {"Text": "the "}, {"Text": {"text": "build"}}]}},
    {"Agent": {"content": [
        {"Thinking": {"text": "  hmm  "}}, {"Thinking": {"text": " "}}, {"RedactedThinking": "..."},
        {"Text": " On it. "},
        {"ToolUse": {"id": "t1", "name": "edit_file", "input": {"path": "app/src/x.c", "edits": [{"old_text": "a", "new_text": "b"}]}}},
        {"ToolUse": {"id": "t2", "name": "read_file", "raw_input": "{\"path\": \"lib/y.c\"}"}},
        {"ToolUse": {"id": "t3", "name": "edit_file", "input": {"path": "src/z.c", "mode": "overwrite"}}},
        {"ToolUse": {"raw_input": "not json"}}],
      "tool_results": {
        "t1": {"output": "", "content": [{"Text": "edited"}], "is_error": false},
        "t2": {"output": {"bytes": 3}, "is_error": 1},
        "t3": {"output": "boom", "is_error": true}}}},
    {"Compaction": {}},
    42
  ]})";

}  // namespace

// Twelve events come from the document. The blank user message, the blank thinking part and the
// bare 42 leave none, while the one Agent message spreads into seven: two thinking, one assistant
// and four tool events.
TEST(ZedThreads, ThreadTurnsEveryMessageKindIntoEvents) {
    const std::vector<std::string> folders{"/work/app", "/work/lib"};
    const ZedThreads::Thread t = ZedThreads::thread(doc(kThread), folders, 100.0);
    EXPECT_EQ(t.model, "claude-sonnet-4");
    EXPECT_EQ(t.provider, "zed.dev");
    EXPECT_EQ(t.compactions, 1);
    // input_tokens is stored as the string "12" and output_tokens as a number; both forms must be
    // read.
    EXPECT_EQ(t.tokens, (TokenUsage{.input = 12, .output = 30, .cacheRead = 5}));

    struct Want {
        K kind;
        std::string text;
    };
    // Parts of one user message are joined by newlines with their own spaces kept, so "fix " stays
    // "fix " before the break. Assistant and thinking texts are trimmed. The tool rows have empty
    // texts here only as fillers.
    const std::vector<Want> want{{K::system, "Resumed"},  {K::user, ""},
                                 {K::user, "file:///work/app/a.c\nfile:///work/app/b.c"},
                                 {K::user, "fix \nthe \nbuild"},
                                 {K::thinking, "hmm"},    {K::thinking, "(Thinking redacted by the model)"},
                                 {K::assistant, "On it."}, {K::tool, ""}, {K::tool, ""}, {K::tool, ""}, {K::tool, ""},
                                 {K::system, "Context compacted"}};
    // The count must hold before the loop and the fixed indexes below, which would otherwise read
    // past the end.
    ASSERT_EQ(t.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.events[i].kind, want[i].kind) << i;
        if (want[i].kind != K::tool) EXPECT_EQ(t.events[i].text, want[i].text) << i;
    }
    // Only the first user event gets the thread's creation time, even when it holds only an image.
    EXPECT_EQ(t.events[1].images, 1);
    EXPECT_EQ(t.events[1].at, 100.0);
    EXPECT_FALSE(t.events[2].at);
    // The message itself names no model, so the event takes the thread's.
    EXPECT_EQ(t.events[6].model, "claude-sonnet-4");

    const TesselEvent& edit = t.events[7];
    EXPECT_EQ(edit.toolStatus, S::done);
    // The output of t1 is an empty string, so the result comes from its content list instead.
    EXPECT_EQ(edit.toolResult, "edited");
    ASSERT_TRUE(edit.file);
    EXPECT_EQ(edit.file->op, TesselFileOp::Op::edit);
    // The path starts with "app", the last part of the folder /work/app, so it is joined to that
    // folder's parent and not to the folder itself, which would give /work/app/app/src/x.c.
    EXPECT_EQ(edit.file->path, "/work/app/src/x.c");
    ASSERT_EQ(edit.file->hunks.size(), 1u);
    // A failed read keeps its read; a failed write loses it.
    const TesselEvent& read = t.events[8];
    // is_error is the number 1 here and counts as true.
    EXPECT_EQ(read.toolStatus, S::error);
    // An output that is an object is shown as pretty-printed JSON.
    EXPECT_EQ(read.toolResult, JSONText::pretty(JSONValue(JSONObject{{"bytes", 3}})));
    ASSERT_TRUE(read.file);
    EXPECT_EQ(read.file->path, "/work/lib/y.c");
    // This call has no input object, so its arguments are parsed from the raw_input string.
    EXPECT_EQ(read.toolArgs, doc(R"({"path": "lib/y.c"})"));
    EXPECT_EQ(t.events[9].toolStatus, S::error);
    EXPECT_FALSE(t.events[9].file);
    // With no name, no id and a raw_input that is not JSON, the call still makes an event: a stock
    // name, empty arguments, and pending because no result can be matched to it.
    const TesselEvent& nameless = t.events[10];
    EXPECT_EQ(nameless.toolName, "tool");
    EXPECT_TRUE(nameless.toolArgs.empty());
    EXPECT_EQ(nameless.toolStatus, S::pending);
}

TEST(ZedThreads, FileOperationsAndPaths) {
    const std::vector<std::string> folders{"/work/app", "/work/lib"};
    // An empty op means that the call must give no file operation, and then path is not looked at.
    // For content, nullopt and "" differ: the first says that no content is known, the second that
    // the file is written with empty content.
    struct Case {
        std::string tool, input;
        std::optional<TesselFileOp::Op> op;
        std::string path;
        std::optional<std::string> content;
    };
    // Taken from the same helper the code may meet at run time, so the case with ~ does not depend
    // on whose machine runs it.
    const std::string home = PathDisplay::home();
    // A relative path whose first part names a folder goes to that folder; another one is trimmed
    // and put under the first folder. content wins over contents, a move counts as a write to its
    // destination, and edit_file becomes a write when its mode is create. A delete without a path
    // gives nothing, and neither does terminal, even with a path.
    const std::vector<Case> cases{
        {"read_file", R"({"path": "app/src/x.c"})", TesselFileOp::Op::read, "/work/app/src/x.c", std::nullopt},
        {"read_file", R"({"path": " src/z.c "})", TesselFileOp::Op::read, "/work/app/src/z.c", std::nullopt},
        {"read_file", R"({"path": "~/notes.md"})", TesselFileOp::Op::read, home + "/notes.md", std::nullopt},
        {"read_file", R"({"path": "/etc/hosts"})", TesselFileOp::Op::read, "/etc/hosts", std::nullopt},
        {"write_file", R"({"path": "/a", "contents": "x"})", TesselFileOp::Op::write, "/a", "x"},
        {"create_file", R"({"path": "/a", "content": "y", "contents": "x"})", TesselFileOp::Op::write, "/a", "y"},
        {"move_path", R"({"source_path": "/a", "destination_path": "/b"})", TesselFileOp::Op::write, "/b", ""},
        {"delete_path", R"({"path": "/a"})", TesselFileOp::Op::delete_, "/a", std::nullopt},
        {"delete_path", R"({})", std::nullopt, "", std::nullopt},
        {"edit_file", R"({"path": "/a", "edits": [], "mode": "create"})", TesselFileOp::Op::write, "/a", ""},
        {"edit_file", R"({"path": "/a", "edits": []})", TesselFileOp::Op::edit, "/a", std::nullopt},
        {"terminal", R"({"path": "/a"})", std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TesselFileOp> op = ZedThreads::fileOp(c.tool, doc(c.input), folders);
        // Both sides must agree on whether there is an operation before either optional is
        // dereferenced below.
        ASSERT_EQ(op.has_value(), c.op.has_value()) << c.tool << " " << c.input;
        if (!op) continue;
        EXPECT_EQ(op->op, *c.op) << c.input;
        EXPECT_EQ(op->path, c.path) << c.input;
        EXPECT_EQ(op->content, c.content) << c.input;
    }
    // With no folders there is nothing to join to, so a relative path stays as it is.
    EXPECT_EQ(ZedThreads::resolve("src/z.c", {}), "src/z.c");
}

TEST(ZedThreads, FolderOrder) {
    using V = std::vector<std::string>;
    // The second string gives a rank for each folder in turn: /b has rank 1 and /a rank 0, so /a
    // comes first.
    EXPECT_EQ(ZedThreads::folders("/b\n/a", "1,0"), (V{"/a", "/b"}));
    // One rank for two folders leaves the stored order as it was, and so do ranks that are not
    // numbers.
    EXPECT_EQ(ZedThreads::folders("/b\n/a", "0"), (V{"/b", "/a"}));
    EXPECT_EQ(ZedThreads::folders("/b\n/a", "x,y"), (V{"/b", "/a"}));
    // The blank line is dropped before ranks are matched, leaving /b, /a and /c with 1, 1 and 0.
    // /c leads, and the tie between the other two keeps their stored order.
    EXPECT_EQ(ZedThreads::folders("/b\n\n/a\n/c", "1,1,0"), (V{"/c", "/b", "/a"}));
    EXPECT_EQ(ZedThreads::folders(std::nullopt, std::nullopt), V{});
}

TEST(ZedThreads, SummaryOfJsonAndCompressedRows) {
    DB db;
    db.w.exec(kSchema);
    // The cap is made small for the test; the real one (64 MiB) is the same code with a larger bound.
    constexpr int64_t cap = 1 << 20;
    // One byte past the cap, the smallest document that must be refused.
    const std::string big(cap + 1, ' ');
    // The JSON around the text takes 37 bytes before it and 6 after it, 43 in all, so cap - 43
    // letters bring the document to the cap exactly. The assertion below guards that sum if the
    // wrapper is edited.
    const std::string fits = R"({"messages": [{"User": {"content": [")" + std::string(cap - 43, 'a') + R"("]}}]})";
    ASSERT_EQ(static_cast<int64_t>(fits.size()), cap);
    // Each row stands for one case. z also spells its type in capitals and pads its parent id with
    // spaces; huge and streamed hold the same text in frames with and without a declared size;
    // untitled and think have no usable title.
    db.w.exec("INSERT INTO threads VALUES"
              "('j', 'Fix the build', '2025-03-01T10:00:00Z', 'json', " + hex(kThread) +
              ", NULL, '/work/lib\n/work/app', '1,0', '2025-03-01T09:00:00Z'),"
              "('z', '', '2025-03-02T10:00:00Z', 'ZSTD', " + hex(zstd(R"({"messages": [{"User": {"content": ["hello"]}}]})")) +
              ", ' p1 ', '/work/app', NULL, NULL),"
              "('bad', 'Broken', '2025-03-03T10:00:00Z', 'zstd', X'28B52FFD00', NULL, NULL, NULL, NULL),"
              "('huge', 'Huge', '2025-03-03T10:00:00Z', 'zstd', " + hex(zstd(big)) + ", NULL, NULL, NULL, NULL),"
              "('streamed', 'Streamed', '2025-03-03T10:00:00Z', 'zstd', " + hex(zstdStream(big)) + ", NULL, NULL, NULL, NULL),"
              "('full', '', '2025-03-03T10:00:00Z', 'zstd', " + hex(zstdStream(fits)) + ", NULL, NULL, NULL, NULL),"
              "('untitled', ' ', '2025-03-03T10:00:00Z', 'zstd', X'00', NULL, NULL, NULL, NULL),"
              "('think', '', '2025-03-03T10:00:00Z', 'json', '{\"messages\": [{\"Agent\": {\"content\": [{\"Thinking\": {\"text\": \"x\"}}]}}]}', NULL, NULL, NULL, NULL),"
              "('notjson', 'T', '2025-03-03T10:00:00Z', 'json', '{oops', NULL, NULL, NULL, NULL);");
    SQLiteDB h = db.open();
    std::vector<std::string> ids;
    for (const auto& l : ZedThreads::list(h)) ids.push_back(l.id);
    std::vector<SQLiteSessionScan::Listed> listed;
    // The listed entries carry empty fingerprints, so build is driven by the ids alone.
    for (const std::string& id : ids) listed.push_back({id, ""});
    const auto built = ZedThreads::build(h, db.path, listed, cap);
    std::vector<std::string> keys;
    for (const auto& [id, _] : built) keys.push_back(id);
    // Two rows are missing on purpose. untitled has a blank summary and data that cannot be
    // expanded; think has no summary and nothing but a thinking part, so neither has anything to
    // be shown by.
    EXPECT_EQ(keys, (std::vector<std::string>{"bad", "full", "huge", "j", "notjson", "streamed", "z"}));

    const SessionSummary& j = built.at("j");
    EXPECT_EQ(j.title, "Fix the build");
    // The folders are stored as lib, app with ranks 1,0, so app comes first and becomes the
    // working folder.
    EXPECT_EQ(*j.cwd, "/work/app");
    EXPECT_EQ(j.extras.at("Folders"), "/work/app, /work/lib");
    EXPECT_EQ(j.extras.at("Provider"), "zed.dev");
    EXPECT_EQ(j.extras.at("Compactions"), "1");
    EXPECT_EQ(*j.source, "Agent Panel");
    // The two times are 3600 seconds apart, as 09:00 and 10:00 are in the row: created_at gives
    // the first and updated_at the second.
    EXPECT_EQ(j.createdAt, 1740819600.0);
    EXPECT_EQ(j.updatedAt, 1740823200.0);
    // The image, the mentions and the typed text count; the blank message and "Resume" do not.
    EXPECT_EQ(j.promptCount, 3);
    // The call without name or id is counted too.
    EXPECT_EQ(j.toolCallCount, 4);
    // The cumulative use is booked once, with no request of its own.
    EXPECT_EQ(j.tokens, (TokenUsage{.input = 12, .output = 30, .cacheRead = 5}));
    EXPECT_EQ(j.sizeBytes, static_cast<int64_t>(kThread.size()));

    // A compressed row is decompressed and read like a JSON one.
    const SessionSummary& z = built.at("z");
    // The summary column is empty, so the title comes from the first prompt.
    EXPECT_EQ(z.title, "hello");
    EXPECT_EQ(z.promptCount, 1);
    EXPECT_FALSE(z.extras.count("Content"));
    // A parent id, once trimmed, is what marks the thread as a subagent's and as programmatic.
    EXPECT_EQ(*z.source, "Subagent");
    EXPECT_EQ(z.parentID, "p1");
    EXPECT_TRUE(z.isProgrammatic);
    // created_at is NULL, so the update time stands in for it.
    EXPECT_EQ(z.createdAt, z.updatedAt);

    // Rows that cannot be decompressed keep what the row says, when it has a title.
    EXPECT_EQ(built.at("bad").extras.at("Content"),
              "zstd-compressed, the data is corrupt — metadata only (prompt count is a lower bound)");
    // Nothing could be counted here, so one prompt is assumed as the least there can be.
    EXPECT_EQ(built.at("bad").promptCount, 1);
    // Past the cap, whether the frame declares its size or not; a document of the cap itself is read.
    for (const char* id : {"huge", "streamed"})
        EXPECT_EQ(built.at(id).extras.at("Content"),
                  "zstd-compressed, it expands past 1 MiB — metadata only (prompt count is a lower bound)")
            << id;
    EXPECT_FALSE(built.at("full").extras.count("Content"));
    // Here the one prompt was really read, as the absent Content note shows.
    EXPECT_EQ(built.at("full").promptCount, 1);
    // A JSON document cut short keeps its thread the same way.
    EXPECT_EQ(built.at("notjson").title, "T");
    EXPECT_EQ(built.at("notjson").extras.at("Content"), "the document could not be read — metadata only (prompt count is a lower bound)");
}

// A count that cannot be one (the largest 64-bit number) is dropped; the thread keeps the rest of
// its use, where the sum of its counts once wrapped below zero and the whole use was lost.
TEST(ZedThreads, ACountThatCannotBeOneLeavesTheRestOfTheUse) {
    DB db;
    db.w.exec(kSchema);
    // Each of the two large counts is 2^63 - 1, so adding even the 30 output tokens to one would
    // overflow a signed 64-bit sum.
    const std::string thread = R"({"messages": [{"User": {"content": ["hi"]}}], "cumulative_token_usage":
        {"input_tokens": 9223372036854775807, "output_tokens": 30, "cache_read_input_tokens": 5,
         "cache_creation_input_tokens": 9223372036854775807}})";
    db.w.exec("INSERT INTO threads VALUES ('w', 'Wrapped', '2025-03-01T10:00:00Z', 'json', " + hex(thread) +
              ", NULL, NULL, NULL, NULL);");
    SQLiteDB h = db.open();
    const auto built = ZedThreads::build(h, db.path, std::vector<SQLiteSessionScan::Listed>{{"w", ""}}, 1 << 20);
    ASSERT_TRUE(built.count("w"));
    EXPECT_EQ(built.at("w").tokens, (TokenUsage{.output = 30, .cacheRead = 5}));
    // The total and the usage entry must both leave out the bad counts, or the two views of one
    // thread would differ.
    ASSERT_EQ(built.at("w").usage.size(), 1u);
    EXPECT_EQ(built.at("w").usage[0].tokens, (TokenUsage{.output = 30, .cacheRead = 5}));
}

TEST(ZedThreads, StampsFollowTheColumnsThatShapeTheSummary) {
    DB db;
    db.w.exec(kSchema);
    db.w.exec("INSERT INTO threads VALUES ('a', 'T', 'u1', 'json', '{}', NULL, '/x\n/y', '0,1', NULL);");
    // Opens a new connection for each stamp, so it reads what the writer has just committed.
    auto stamp = [&] {
        SQLiteDB h = db.open();
        return ZedThreads::list(h).at(0).fingerprint;
    };
    const std::string first = stamp();
    // The stamp opens with the update time, the data type and the length of the data: '{}' is 2
    // bytes.
    EXPECT_TRUE(first.starts_with("u1|json|2|")) << first;
    std::vector<std::string> seen{first};
    // updated_at stays 'u1' throughout, so the stamp has to move because of the changed column.
    // The changes pile up on the one row, and the last makes the data 3 bytes long.
    for (const char* change : {"UPDATE threads SET summary = 'T2'", "UPDATE threads SET folder_paths_order = '1,0'",
                               "UPDATE threads SET parent_id = 'p'", "UPDATE threads SET data = '{ }'"}) {
        db.w.exec(change);
        const std::string now = stamp();
        // Compared with all earlier stamps and not just the previous one, so a change cannot bring
        // back an old stamp.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << change;
        seen.push_back(now);
    }
}

TEST(ZedThreads, OlderSchemaAndManyIds) {
    DB db;
    // This table lacks created_at, parent_id and the folder columns; reading must work without
    // them.
    db.w.exec("CREATE TABLE threads (id TEXT PRIMARY KEY, summary TEXT, updated_at TEXT, data_type TEXT, data BLOB);");
    std::string insert = "INSERT INTO threads VALUES ";
    std::vector<std::string> ids;
    for (int i = 0; i < 401; ++i) {
        ids.push_back("t" + std::to_string(i));
        insert += std::string(i ? "," : "") + "('t" + std::to_string(i) +
                  "', 'Title', '2025-03-01T10:00:00Z', 'json', '{\"messages\": []}')";
    }
    db.w.exec(insert);
    SQLiteDB h = db.open();
    EXPECT_EQ(ZedThreads::list(h).size(), 401u);
    // An id with no row is left out of the result without an error: 402 ids give 401 rows.
    ids.push_back("gone");
    const auto rows = ZedThreads::loadRows(h, ids);
    ASSERT_EQ(rows.size(), 401u);
    const auto s = ZedThreads::summary(rows.front(), db.path);
    ASSERT_TRUE(s);
    // With no created_at column the creation time is the update time, just as for a NULL.
    EXPECT_EQ(s->createdAt, 1740823200.0);
    EXPECT_FALSE(s->cwd);
    EXPECT_EQ(*s->source, "Agent Panel");

    try {
        // Loading a single thread is stricter than loadRows: a missing row is an error that the
        // user can read.
        ZedThreads::load(db.path, "gone");
        ADD_FAILURE() << "no error for a vanished thread";
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "This Zed thread is no longer in threads.db.");
    }

    DB broken;
    broken.w.exec("CREATE TABLE threads (id TEXT, updated_at TEXT);");
    SQLiteDB b = broken.open();
    // summary, data_type and data are absent here, and unlike the optional columns their lack
    // stops the listing.
    EXPECT_THROW(ZedThreads::list(b), SQLiteSessionScan::MissingColumns);
}

}  // namespace zed_threads_tests
