/*
 * Runs CrushStore's readers against SQLite databases built by CrushDB and checks the rows and
 * fingerprints that come back. Most tests write rows as SQL through db.w, open a second handle
 * with db.open(), and read through list, loadSessions or loadMessages. loadFull takes the database
 * path instead, and flattenParts takes a message's JSON text with no database at all. The inputs
 * lean towards odd data: NULLs, absent tables and columns, broken JSON and numbers out of range,
 * which have to give empty or partial results while the rest is still read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Ludrel/Providers/Crush/CrushFixture.h"
#include "Ludrel/Providers/Crush/CrushStore.h"

namespace crush_store_tests {

using namespace ludrel;
using namespace ludrel::testing;
using CrushStore::MessageRow;
using CrushStore::PartRow;

namespace {

// Opens a new handle on each call, so it sees what db.w has written since the last one. An id that
// list does not return gives "(none)", which no expected fingerprint equals.
std::string key(CrushDB& db, const std::string& id) {
    SQLiteDB h = db.open();
    for (const auto& l : CrushStore::list(h))
        if (l.id == id) return l.fingerprint;
    return "(none)";
}

// Passes the columns the messages table really has, and binds sid to the placeholder in the
// condition. Rows are kept in the order the callback receives them, which the order checks below
// depend on.
std::vector<std::pair<std::string, MessageRow>> messagesOf(CrushDB& db, const std::string& sid) {
    SQLiteDB h = db.open();
    std::vector<std::pair<std::string, MessageRow>> out;
    CrushStore::loadMessages(h, h.columns("messages"), "m.session_id = ?", {sid},
                             [&](const std::string& s, MessageRow&& m) { out.emplace_back(s, std::move(m)); });
    return out;
}

}  // namespace

TEST(CrushStore, ChangeKeyFollowsRowsMessagesAndFiles) {
    CrushDB db;
    db.w.exec("INSERT INTO sessions (id, title, message_count, cost, updated_at) VALUES ('s', NULL, 2, 0.5, 100),"
              " (NULL, 'x', 0, 0, 1);"
              "INSERT INTO messages (id, session_id, role, parts, updated_at, finished_at) VALUES"
              " ('m1', 's', 'user', '[]', 110, NULL), ('m2', 's', 'assistant', '[]', 120, 121);"
              "INSERT INTO files (id, session_id, path, version, updated_at) VALUES ('f1', 's', 'a.txt', 0, 130);");
    const std::string first = key(db, "s");
    // The fields in turn match the session's updated_at 100, message_count 2 and cost 0.5; two
    // message rows, the newest at 120, one of them finished; one file row, the newest at 130; then
    // a hash of the title, here that of "" for NULL.
    EXPECT_EQ(first, "100|2|0.5|2|120|1|1|130|" + SQLiteSessionScan::stableHash(""));
    {
        SQLiteDB h = db.open();
        EXPECT_EQ(CrushStore::list(h).size(), 1u);  // the row without an id is skipped
    }

    db.w.exec("UPDATE sessions SET title = '' WHERE id = 's'");
    EXPECT_EQ(key(db, "s"), first);  // NULL and "" read alike

    std::string last = first;
    // The changes pile up, and each key is compared with the one just before it. Each change
    // leaves the newest times alone: m3 at 115 is older than 120 and f2 at 125 older than 130, so
    // the row counts must tell. The new title shows only in the hash, and m1's finished_at only in
    // the finished field.
    for (const char* change : {"UPDATE sessions SET title = 'Named' WHERE id = 's'",
                               "INSERT INTO messages (id, session_id, role, updated_at) VALUES ('m3', 's', 'user', 115)",
                               "UPDATE messages SET finished_at = 140 WHERE id = 'm1'",
                               "INSERT INTO files (id, session_id, path, version, updated_at) VALUES ('f2', 's', 'a.txt', 1, 125)"}) {
        db.w.exec(change);
        const std::string now = key(db, "s");
        EXPECT_NE(now, last) << change;
        last = now;
    }
}

TEST(CrushStore, OlderSchemasStillListAndLoad) {
    // No "sessions" table: nothing, and no error.
    CrushDB none("CREATE TABLE other (x);");
    SQLiteDB h0 = none.open();
    EXPECT_TRUE(CrushStore::list(h0).empty());

    // A sessions table without the optional columns and no messages or files tables.
    CrushDB old("CREATE TABLE sessions (id TEXT, title TEXT);"
                "INSERT INTO sessions VALUES ('a', 'Old'), ('b', NULL);");
    SQLiteDB h = old.open();
    const auto listed = CrushStore::list(h);
    ASSERT_EQ(listed.size(), 2u);
    // Columns and tables that do not exist read as 0, so the key keeps its nine fields and only
    // the title hash carries anything.
    EXPECT_EQ(listed[0].fingerprint, "0|0|0|0|0|0|0|0|" + SQLiteSessionScan::stableHash("Old"));
    // An id without a row is left out of the result; it neither fails the call nor adds an empty
    // entry.
    const auto rows = CrushStore::loadSessions(h, {"a", "b", "missing"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("a").title, "Old");
    EXPECT_EQ(rows.at("a").cost, 0);
    EXPECT_FALSE(rows.at("a").created);
    EXPECT_TRUE(messagesOf(old, "a").empty());
}

// However the lookup of 401 ids is split up, every row has to come back, the last one included,
// which is why s400 is the row given different values.
TEST(CrushStore, SessionRowsInChunksWithTrimmedParentAndDates) {
    CrushDB db;
    std::string sql = "INSERT INTO sessions (id, parent_session_id, title, created_at, updated_at, cost) VALUES ";
    for (int i = 0; i < 401; ++i)
        sql += (i ? ", " : "") + std::string("('s") + std::to_string(i) + "', '  ', 't', 1700000000, 1700000000000, 1.5)";
    db.w.exec(sql);
    // Zero and negative times must read as no date, and the spaces around the parent id must go.
    db.w.exec("UPDATE sessions SET created_at = 0, updated_at = -3, parent_session_id = ' p ' WHERE id = 's400'");
    std::vector<std::string> ids;
    for (int i = 0; i < 401; ++i) ids.push_back("s" + std::to_string(i));
    SQLiteDB h = db.open();
    const auto rows = CrushStore::loadSessions(h, ids);
    ASSERT_EQ(rows.size(), 401u);
    // A parent id of blanks only is no parent; kept as it is, it would make the session look like
    // a child.
    EXPECT_FALSE(rows.at("s0").parentID);
    // created_at and updated_at hold the same moment in two units, 1700000000 and 1700000000000,
    // and both must come out in seconds.
    EXPECT_EQ(rows.at("s0").created, 1700000000.0);  // seconds
    EXPECT_EQ(rows.at("s0").updated, 1700000000.0);  // milliseconds
    EXPECT_EQ(rows.at("s400").parentID, "p");
    EXPECT_FALSE(rows.at("s400").created);
    EXPECT_FALSE(rows.at("s400").updated);
}

// The two columns are judged separately: a bad prompt count becomes 0 while a good completion
// count beside it stays, and the other way round. The accepted limit lies between
// 8999999999999999999, which is kept, and 9100000000000000000, which is not.
TEST(CrushStore, ATokenColumnPastTheCountBoundOrBelowZeroIsNoCount) {
    struct Case {
        // Pasted into the INSERT as bare SQL literals, so SQLite stores integers and not strings.
        const char* prompt;
        const char* completion;
        int64_t promptTokens, completionTokens;
    };
    const std::vector<Case> cases = {
        {"120", "30", 120, 30},
        {"9100000000000000000", "30", 0, 30},
        {"120", "9223372036854775807", 120, 0},
        {"-20", "50", 0, 50},
        {"8999999999999999999", "-1", 8999999999999999999, 0},
    };
    for (const Case& c : cases) {
        CrushDB db;
        db.w.exec(std::string("INSERT INTO sessions (id, title, prompt_tokens, completion_tokens) VALUES ('s', 't', ") + c.prompt +
                  ", " + c.completion + ")");
        SQLiteDB h = db.open();
        const auto rows = CrushStore::loadSessions(h, {"s"});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.at("s").promptTokens, c.promptTokens) << c.prompt;
        EXPECT_EQ(rows.at("s").completionTokens, c.completionTokens) << c.completion;
    }
}

// Covers the order of messages and the picking of fields from each part. 'later' and 'first' share
// created_at 10, and 'later' is inserted first, so ordering by id or by updated_at (11 against 10)
// would swap them. The row of session 't' must not appear.
TEST(CrushStore, PartsAreFlattenedInOrder) {
    CrushDB db;
    const std::string longText(5000, 'x');
    db.w.exec(
        "INSERT INTO messages (id, session_id, role, parts, model, created_at, updated_at) VALUES"
        " ('later', 's', 'assistant', '[{\"type\":\"tool_call\",\"data\":{\"id\":\"c1\",\"name\":\"edit\","
        "\"input\":\"{\\\"path\\\":\\\" src/a.go \\\"}\"}},{\"data\":{\"text\":\"no type\"}},"
        "{\"type\":\"tool_call\",\"data\":{\"name\":\"write\",\"input\":\"not json\"}},"
        "{\"type\":\"finish\",\"data\":{\"reason\":\"end_turn\"}}]', ' gpt-5 ', 10, 11),"
        " ('first', 's', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"" + longText + "\",\"hidden\":\"true\"}},"
        "{\"type\":\"text\",\"data\":{\"text\":\"h\",\"hidden\":true}},"
        "{\"type\":\"tool_result\",\"data\":{\"tool_call_id\":\"c0\",\"is_error\":true}}]', NULL, 10, 10),"
        " ('null', 's', 'user', NULL, NULL, 20, 20), ('bad', 's', 'user', '{oops', NULL, 21, 21),"
        " ('empty', 's', 'user', '[]', NULL, 22, 22), ('other', 't', 'user', '[]', NULL, 1, 1)");
    const auto got = messagesOf(db, "s");
    ASSERT_EQ(got.size(), 5u);
    // Equal times keep the row order.
    EXPECT_EQ(got[0].second.id, "later");
    EXPECT_EQ(got[1].second.id, "first");
    const MessageRow& a = got[0].second;
    EXPECT_EQ(a.model, "gpt-5");
    // The array has four elements; the one without a type is dropped and the other three keep
    // their order.
    ASSERT_EQ(a.parts.size(), 3u);
    // The tool's input is a string that itself holds JSON, so it is parsed a second time and the
    // path found in it is trimmed.
    EXPECT_EQ(a.parts[0].filePath, "src/a.go");
    EXPECT_EQ(a.parts[0].callID, "c1");
    EXPECT_FALSE(a.parts[1].filePath);  // input not JSON
    EXPECT_EQ(a.parts[2].finishReason, "end_turn");

    const MessageRow& u = got[1].second;
    ASSERT_EQ(u.parts.size(), 3u);
    // The 5000 characters written are cut to 4000.
    EXPECT_EQ(u.parts[0].text->size(), 4000u);
    EXPECT_FALSE(u.parts[0].hidden);  // the string "true" is not true
    EXPECT_TRUE(u.parts[1].hidden);
    EXPECT_TRUE(u.parts[2].isError);
    EXPECT_EQ(u.parts[2].resultFor, "c0");

    // NULL, broken JSON and an empty array still deliver their message, only without parts.
    for (size_t i = 2; i < 5; ++i) EXPECT_TRUE(got[i].second.parts.empty()) << got[i].second.id;
    EXPECT_EQ(got[2].second.bytes, 0);  // NULL
    EXPECT_EQ(got[3].second.bytes, 5);  // "{oops"
}

// Parts in shapes Crush does not write must neither fail the read nor take the message's other parts.
TEST(CrushStore, OddPartsAreReadWithoutLosingTheOthers) {
    // Each case gives the JSON, the types expected to survive in order, and an optional look at
    // the fields. The length limit counts characters, not bytes: of 3999 x and two é, the first é
    // is kept whole, and a byte that is not UTF-8 turns into the replacement character.
    const struct {
        const char* what;
        std::string parts;
        std::vector<std::string> types;
        std::function<void(const std::vector<PartRow>&)> check;
    } cases[] = {
        {"elements that are no object", R"(["text",5,null,[1],{"type":"text","data":{"text":"kept"}}])", {"text"},
         [](const auto& p) { EXPECT_EQ(p[0].text, "kept"); }},
        {"a type and fields that are no string", R"([{"type":7,"data":{"name":{"a":1},"id":12,"is_error":1,"hidden":1.5}}])", {"7"},
         [](const auto& p) {
             // A value that is no string is kept as its JSON text, so the object stays readable
             // and the number 12 becomes "12".
             EXPECT_EQ(p[0].name, R"({"a":1})");
             EXPECT_EQ(p[0].callID, "12");
             // The numbers 1 and 1.5 set a flag, while 0, 2, false and the string "yes" in the
             // next case do not.
             EXPECT_TRUE(p[0].isError);
             EXPECT_TRUE(p[0].hidden);
         }},
        {"flags that are not one", R"([{"type":"t","data":{"is_error":false,"hidden":"yes"}},{"type":"t","data":{"is_error":0,"hidden":2}}])",
         {"t", "t"},
         [](const auto& p) {
             for (const PartRow& part : p) EXPECT_FALSE(part.isError || part.hidden);
         }},
        {"an input object, an empty file_path, an input only for tool calls",
         R"([{"type":"tool_call","data":{"input":{"path":" b.go "}}},{"type":"tool_call","data":{"input":"{\"file_path\":\"\",\"path\":\"c\"}"}},)"
         R"({"type":"tool_result","data":{"input":{"path":"d"}}}])",
         {"tool_call", "tool_call", "tool_result"},
         [](const auto& p) {
             // Input given directly as an object is read just like input given as a JSON string.
             EXPECT_EQ(p[0].filePath, "b.go");
             EXPECT_EQ(p[1].filePath, std::nullopt);  // the empty file_path wins over path
             EXPECT_EQ(p[2].filePath, std::nullopt);
         }},
        {"a text cut at whole characters", R"([{"type":"text","data":{"text":")" + std::string(3999, 'x') + "éé" + R"("}}])", {"text"},
         [](const auto& p) { EXPECT_EQ(p[0].text, std::string(3999, 'x') + "é"); }},
        {"bytes that are not UTF-8", "[{\"type\":\"text\",\"data\":{\"text\":\"a\xff\"}}]", {"text"},
         [](const auto& p) { EXPECT_EQ(p[0].text, "a\xEF\xBF\xBD"); }},
        {"an object, not an array", R"({"type":"text","data":{"text":"x"}})", {}, nullptr},
        {"no JSON", "[{", {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PartRow> parts = CrushStore::flattenParts(c.parts);
        std::vector<std::string> types;
        for (const PartRow& p : parts) types.push_back(p.type);
        EXPECT_EQ(types, c.types);
        // The checks index into parts, so they run only when the count is right; a wrong count has
        // already failed above and must not lead to a read past the end.
        if (c.check && parts.size() == c.types.size()) c.check(parts);
    }
}

// Reads one session with its messages and file versions in a single call. Broken message JSON
// costs only that message's parts, and an unknown id gives an empty result with rowFound false.
TEST(CrushStore, FullReadOfOneSession) {
    CrushDB db;
    db.w.exec("INSERT INTO sessions (id, title) VALUES ('s', 't');"
              "INSERT INTO messages (id, session_id, role, parts, created_at, is_summary_message) VALUES"
              " ('m1', 's', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"hi\"}}, 3]', 5, 0),"
              " ('m2', 's', 'assistant', 'null', 6, 1), ('m3', 's', 'tool', 'not json', 7, 0);"
              "INSERT INTO files (id, session_id, path, content, version, created_at) VALUES"
              " ('f2', 's', 'a', 'new', 1, 9), ('f1', 's', 'a', NULL, 0, 8), ('f3', 's', NULL, 'x', 2, 9);");
    const CrushStore::Full full = CrushStore::loadFull(db.path, "s");
    EXPECT_TRUE(full.rowFound);
    ASSERT_EQ(full.messages.size(), 3u);
    // The bare 3 in the array is no object and is skipped; the text before it stays.
    EXPECT_EQ(full.messages[0].parts.size(), 1u);
    EXPECT_TRUE(full.messages[1].isSummary);
    EXPECT_TRUE(full.messages[1].parts.empty());
    EXPECT_TRUE(full.messages[2].parts.empty());
    // f3 has a NULL path and is left out.
    ASSERT_EQ(full.files.size(), 2u);
    // f1 comes first although it was inserted after f2, as its version and time are lower; its
    // NULL content reads as an empty string.
    EXPECT_EQ(full.files[0].content, "");
    EXPECT_EQ(full.files[1].content, "new");

    const CrushStore::Full gone = CrushStore::loadFull(db.path, "nope");
    EXPECT_FALSE(gone.rowFound);
    EXPECT_TRUE(gone.messages.empty());
}

}  // namespace crush_store_tests
