/*
 * Tests how rows of Goose's SQLite database become session summaries: listing sessions with a
 * stamp that shows changes, loading sessions, messages and ledger rows, and folding them into one
 * summary. The tests named GooseStore run against small real databases, written through one
 * connection and read through another; those named GooseSummary skip the database and hand
 * messages straight to the last step. A stamp joins seven parts with bars: update time, hash of
 * the name, message count, highest message id, ledger rows, running token total and a last part
 * that is 0 throughout these tests. Schemas differ between tests because columns and tables may be
 * absent.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Goose/GooseStore.h"
#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"

namespace goose_store_tests {

using namespace ludrel;
using namespace ludrel::testing;
using GooseStore::Item;
using GooseStore::Message;
using GooseStore::Session;

namespace {

// The current schema, trimmed to the columns read.
constexpr const char* kSchema =
    "CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT, description TEXT, user_set_name BOOLEAN,"
    " session_type TEXT, working_dir TEXT, created_at TIMESTAMP, updated_at TIMESTAMP, provider_name TEXT,"
    " model_config_json TEXT, archived_at TIMESTAMP, parent_session_id TEXT, schedule_id TEXT, recipe_json TEXT,"
    " accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, accumulated_output_tokens INTEGER,"
    " accumulated_cache_read_tokens INTEGER, accumulated_cache_write_tokens INTEGER, accumulated_cost REAL);"
    "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT,"
    " created_timestamp INTEGER, metadata_json TEXT);"
    "CREATE TABLE usage_ledger (id INTEGER PRIMARY KEY, session_id TEXT, created_timestamp INTEGER, model TEXT,"
    " input_tokens INTEGER, output_tokens INTEGER, cache_read_tokens INTEGER, cache_write_tokens INTEGER, cost REAL);";

// Members are built in the order they are declared and destroyed in reverse: the path needs the
// folder, the writer needs the path, and the writer closes before the folder object goes.
// Reordering them would break this.
struct DB {
    TempDir dir;
    std::string path = dir.path() + "/sessions.db";
    SQLiteWriter w{path};
    // Each call opens a separate connection, so a test reads what the writer has committed and not
    // the writer's own view.
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

// A storage reference for summaries built from memory. The path is a mere label: no test here
// creates a database there.
StorageRef row(const std::string& id) {
    StorageRef s;
    s.kind = StorageRef::Kind::sqliteRow;
    s.path = "/db";
    s.key = id;
    return s;
}

// Usage, cost, model and visibility keep their defaults, so a test that needs one of them sets it
// on the result.
Message msg(std::string role, double at, std::vector<Item> items = {}) {
    Message m;
    m.role = std::move(role);
    m.created = at;
    m.items = std::move(items);
    return m;
}

Item text(std::string t) { return Item{.type = "text", .text = std::move(t)}; }
// Path and editor command are separate optional fields, as in a flattened message, so a test can
// leave out either one and the code sees it as absent.
Item request(std::string id, std::string name, std::optional<std::string> path = {},
             std::optional<std::string> command = {}) {
    return Item{.type = "toolRequest", .toolName = std::move(name), .toolID = std::move(id), .path = std::move(path),
                .editorCommand = std::move(command)};
}
// The id has to equal that of the request it answers, because this pairing decides whether a call
// failed or is still open.
Item response(std::string id, bool failed = false) {
    return Item{.type = "toolResponse", .toolID = std::move(id), .failed = failed};
}

// A common start in seconds; the tests add small offsets to it, so only the distances between
// messages matter.
constexpr double T = 1748772900;

}  // namespace

TEST(GooseStore, StampHasSevenPartsAndProbesColumnsAndTables) {
    DB db;
    // The row with a NULL id cannot be addressed as a session and is left out of the list. There
    // is no usage_ledger table and no total column, so those parts of the stamp read 0.
    db.w.exec("CREATE TABLE sessions (id TEXT, name TEXT, updated_at TEXT, archived_at TEXT);"
              "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT,"
              " created_timestamp INTEGER);"
              "INSERT INTO sessions VALUES ('s1', NULL, '2025-01-02 03:04:05', NULL), (NULL, 'x', 'y', NULL);"
              "INSERT INTO messages VALUES (3, 's1', 'user', '[]', 1), (17, 's1', 'user', '[]', 2),"
              " (9, 's1', 'assistant', '[]', 3), (20, 'other', 'user', '[]', 4);");
    SQLiteDB h = db.open();
    const auto listed = GooseStore::list(h);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "s1");
    // Three messages belong to s1. The fourth part is the highest id, 17, not the last one
    // inserted, 9, and not the 20 of another session. A NULL name hashes like an empty text.
    EXPECT_EQ(listed[0].fingerprint, "2025-01-02 03:04:05|" + SQLiteSessionScan::stableHash("") + "|3|17|0|0|0");

    DB noName;
    noName.w.exec("CREATE TABLE sessions (id TEXT, updated_at TEXT); INSERT INTO sessions VALUES ('a', 'u');");
    SQLiteDB h2 = noName.open();
    // Without a name column the hash is that of "0", unlike the empty text used for a NULL name.
    // The missing messages table gives a count and a highest id of 0.
    EXPECT_EQ(GooseStore::list(h2).at(0).fingerprint, "u|" + SQLiteSessionScan::stableHash("0") + "|0|0|0|0|0");

    // A database without a sessions table gives an empty list and no error.
    DB empty;
    empty.w.exec("CREATE TABLE other (x);");
    SQLiteDB h3 = empty.open();
    EXPECT_TRUE(GooseStore::list(h3).empty());
}

// A long session list is read in spans of rows on connections of their own: its stamps and order
// are those of one pass, whether the rows lie close or far apart, and a commit that the scan's
// connection did not see is left out of them (a connection opened after it would see it).
TEST(GooseStore, ListReadInSpansEqualsOnePass) {
    enum class Layout { packed, apart, apartWithLaterCommit };
    for (const Layout layout : {Layout::packed, Layout::apart, Layout::apartWithLaterCommit}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DB db;
        // With a write-ahead log the writer can commit while a reader keeps its older snapshot.
        // The third layout needs that, because its commit comes while h is in use.
        if (layout == Layout::apartWithLaterCommit) db.w.exec("PRAGMA journal_mode=WAL");
        db.w.exec(kSchema);
        // Apart, the rows span many times the rowids that are read through the scan's connection alone.
        const int64_t step = layout == Layout::packed ? 1 : 997;
        db.w.exec("BEGIN");
        // Every part gets a value that can be computed from i: session i has i messages, two names
        // alternate, sessions 0 and 3 have a ledger row, and the total is i * 10. A row mixed up
        // between spans would therefore show in the stamps.
        for (int i = 0; i < 6; ++i) {
            const std::string id = "s" + std::to_string(i), rowid = std::to_string((i + 1) * step);
            db.w.exec("INSERT INTO sessions (rowid, id, name, updated_at, accumulated_total_tokens) VALUES (" + rowid + ", '" + id +
                      "', 'n" + std::to_string(i % 2) + "', 'u" + std::to_string(i) + "', " + std::to_string(i * 10) + ")");
            for (int m = 0; m < i; ++m)
                db.w.exec("INSERT INTO messages (session_id, role, content_json, created_timestamp) VALUES ('" + id + "', 'user', '[]', 1)");
            if (i % 3 == 0) db.w.exec("INSERT INTO usage_ledger (session_id, created_timestamp) VALUES ('" + id + "', 1)");
        }
        db.w.exec("COMMIT");
        SQLiteDB h = db.open();
        const std::string wantFirst = "u0|" + SQLiteSessionScan::stableHash("n0") + "|0|0|1|0|0";
        // This first listing must come before the later commit: it makes the connection read the
        // database in its earlier state, which the second listing is then held to.
        ASSERT_EQ(GooseStore::list(h).at(0).fingerprint, wantFirst);
        if (layout == Layout::apartWithLaterCommit)
            db.w.exec("INSERT INTO messages (session_id, role, content_json, created_timestamp) VALUES ('s5', 'user', '[]', 1)");
        const auto listed = GooseStore::list(h);
        ASSERT_EQ(listed.size(), 6u);
        int64_t lastMessage = 0;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // Message ids run on across sessions, so the highest id of session i is the sum 1 +
            // ... + i. Session 3 has messages 4 to 6, and its stamp is u3, the hash of n1, then 3,
            // 6, 1, 30 and 0. Session 0 has no message and shows 0.
            lastMessage += i;
            EXPECT_EQ(listed[i].id, "s" + std::to_string(i));
            EXPECT_EQ(listed[i].fingerprint, "u" + std::to_string(i) + "|" + SQLiteSessionScan::stableHash("n" + std::to_string(i % 2)) +
                                                 "|" + std::to_string(i) + "|" + (i ? std::to_string(lastMessage) : "0") + "|" +
                                                 (i % 3 == 0 ? "1" : "0") + "|" + std::to_string(i * 10) + "|0");
        }
    }
}

TEST(GooseStore, DatesTokenRuleAndSessionRows) {
    DB db;
    db.w.exec(kSchema);
    struct Case {
        const char* sql;  // the created_at value as an SQL literal
        std::optional<double> want;
    };
    const double instant = 1735787045;  // 2025-01-02T03:04:05Z
    // The same instant is given as ISO text, SQL text, seconds, milliseconds and digits in a
    // string. Zero, negative numbers, impossible dates and NULL give no date at all, so that no
    // session appears to start in 1970.
    const std::vector<Case> cases = {
        {"'2025-01-02T03:04:05Z'", instant},
        {"'2025-01-02 03:04:05'", instant},
        {"1735787045", instant},
        {"1735787045000", instant},
        {"'1735787045'", instant},
        {"'2025-01-02'", 1735776000},  // a day alone is its midnight UTC, not 2025 s after 1970
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"'2025-13-45 99:99:99 nonsense'", std::nullopt},
        {"NULL", std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        db.w.exec("INSERT INTO sessions (id, created_at) VALUES ('d" + std::to_string(i) + "', " + cases[i].sql + ");");
    // The first row has blank texts, a recipe that is not JSON and more cached tokens than input;
    // the second has cache counts without input or output.
    db.w.exec("INSERT INTO sessions (id, name, session_type, user_set_name, model_config_json, recipe_json,"
              " accumulated_input_tokens, accumulated_output_tokens, accumulated_cache_read_tokens,"
              " accumulated_cache_write_tokens) VALUES ('tok', '   ', '   ', 1, '{\"model_name\":\" gpt-4o \"}',"
              " 'not json', 1000, 50, 300, 800),"
              " ('none', 'n', 'terminal', 0, NULL, '{\"title\":\"R\"}', NULL, NULL, 5, 5);");
    SQLiteDB h = db.open();
    // An id without a row is asked for as well: it must be absent from the result and must not
    // fail the whole load.
    std::vector<std::string> ids = {"tok", "none", "missing"};
    for (size_t i = 0; i < cases.size(); ++i) ids.push_back("d" + std::to_string(i));
    const auto sessions = GooseStore::loadSessions(h, ids);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sessions.at("d" + std::to_string(i)).created, cases[i].want) << cases[i].sql;
    EXPECT_FALSE(sessions.count("missing"));

    const Session& tok = sessions.at("tok");
    // A name made of spaces counts as no name, and a blank type falls back to "user". The model
    // name is trimmed.
    EXPECT_FALSE(tok.name);
    EXPECT_EQ(tok.type, "user");
    EXPECT_TRUE(tok.userSetName);
    EXPECT_EQ(tok.model, "gpt-4o");
    EXPECT_FALSE(tok.recipeTitle);
    // Cached tokens are taken out of the input: 1000 - 300 - 800 would be -100, so the result
    // stops at 0.
    EXPECT_EQ(tok.accumulated, (TokenUsage{.input = 0, .output = 50, .cacheRead = 300, .cacheWrite = 800}));
    const Session& none = sessions.at("none");
    EXPECT_FALSE(none.accumulated);  // cache counts alone are no usage
    EXPECT_EQ(none.recipeTitle, "R");
    EXPECT_EQ(GooseStore::sourceLabel(none), "Terminal");
    // A schedule id outranks the session type. Once it is gone, the label depends on the exact
    // spelling of the type: "Terminal" with a capital is not recognised and gives the general
    // label.
    Session scheduled = none;
    scheduled.scheduleID = "daily";
    EXPECT_EQ(GooseStore::sourceLabel(scheduled), "Scheduled");
    scheduled.scheduleID.reset();
    scheduled.type = "Terminal";
    EXPECT_EQ(GooseStore::sourceLabel(scheduled), "Goose");
}

// Goose keeps a session's own counts in "input_tokens"/"output_tokens" beside the running
// "accumulated_*" totals; a total unset or -1 is no count, and the own count of its kind stands in.
// A session with only a total counts it as input.
TEST(GooseStore, PlainCountsStandInForMissingRunningTotals) {
    DB db;
    // Each row is a different mix of running and own counts, and its id says which. NULL and -1
    // appear in separate rows because both mean unset.
    db.w.exec(
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT, description TEXT, working_dir TEXT,"
        " created_at TIMESTAMP, updated_at TIMESTAMP, total_tokens INTEGER, input_tokens INTEGER, output_tokens INTEGER,"
        " accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, accumulated_output_tokens INTEGER);"
        "INSERT INTO sessions VALUES ('absent', 'a', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00',"
        " 1830, 1800, 30, NULL, NULL, NULL),"
        " ('unset', 'b', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 1830, 1800, 30, -1, -1, -1),"
        " ('both', 'c', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 1830, 1800, 30, 5000, 4900, 100),"
        " ('neither', 'e', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', NULL, NULL, NULL, NULL, NULL, NULL),"
        " ('input unset', 'f', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 912, 900, 12, -1, -1, 40),"
        " ('input null', 'g', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 912, 900, 12, NULL, NULL, 40),"
        " ('output unset', 'h', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 912, 900, 12, -1, 1000, -1),"
        " ('running total', 'i', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 912, NULL, NULL, 5000, -1, -1),"
        " ('own total', 'j', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00', 912, NULL, NULL, -1, NULL, NULL);");
    SQLiteDB h = db.open();
    const auto sessions = GooseStore::loadSessions(h, {"absent", "unset", "both", "neither", "input unset", "input null",
                                                       "output unset", "running total", "own total"});
    EXPECT_EQ(sessions.at("absent").accumulated, (TokenUsage{.input = 1800, .output = 30}));
    EXPECT_EQ(sessions.at("unset").accumulated, (TokenUsage{.input = 1800, .output = 30}));
    // The running totals replace the session's own counts and are not added to them: 4900, not
    // 4900 + 1800.
    EXPECT_EQ(sessions.at("both").accumulated, (TokenUsage{.input = 4900, .output = 100}));
    EXPECT_FALSE(sessions.at("neither").accumulated);
    // One running total unset beside a real one: only that kind comes from the session's own count.
    EXPECT_EQ(sessions.at("input unset").accumulated, (TokenUsage{.input = 900, .output = 40}));
    EXPECT_EQ(sessions.at("input null").accumulated, (TokenUsage{.input = 900, .output = 40}));
    EXPECT_EQ(sessions.at("output unset").accumulated, (TokenUsage{.input = 1000, .output = 12}));
    // Only a total: it counts as input, the running one before the session's own.
    EXPECT_EQ(sessions.at("running total").accumulated, (TokenUsage{.input = 5000}));
    EXPECT_EQ(sessions.at("own total").accumulated, (TokenUsage{.input = 912}));
}

// A figure at or past 9e18 is a sentinel or a wrapped sum, never a count (nor is a text or a
// fraction): the session's plain count stands in for such a running total, and a ledger row or a
// message keeps its other counts.
TEST(GooseStore, AFigurePastTheCountingBoundIsNoCount) {
    DB db;
    db.w.exec(
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT, description TEXT, working_dir TEXT,"
        " created_at TIMESTAMP, updated_at TIMESTAMP, total_tokens INTEGER, input_tokens INTEGER, output_tokens INTEGER,"
        " accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, accumulated_output_tokens INTEGER,"
        " accumulated_cache_read_tokens INTEGER);"
        "CREATE TABLE usage_ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL,"
        " created_timestamp INTEGER NOT NULL, model TEXT, input_tokens INTEGER, output_tokens INTEGER,"
        " cache_read_tokens INTEGER, cache_write_tokens INTEGER, cost REAL);"
        "INSERT INTO sessions VALUES ('input wrapped', 'a', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00',"
        " 1000, 900, 100, 9223372036854775807, 9223372036854775807, 10, 9223372036854775807),"
        " ('both wrapped', 'b', 'd', '/w', '2025-06-01 10:00:00', '2025-06-01 10:05:00',"
        " 1000, 900, 100, -1, 9000000000000000000, 9223372036854775807, NULL);"
        "INSERT INTO usage_ledger (session_id, created_timestamp, model, input_tokens, output_tokens, cache_read_tokens,"
        " cache_write_tokens) VALUES ('input wrapped', 1748772910, 'm', 9223372036854775807, 30, 9223372036854775807, 4);");
    SQLiteDB h = db.open();
    // The second session has an input of exactly 9000000000000000000, the lowest figure that is
    // refused, so it checks the edge of the bound. Its output is the largest 64-bit value.
    const auto sessions = GooseStore::loadSessions(h, {"input wrapped", "both wrapped"});
    // The refused cache count is dropped as well. Had it been kept, taking it out of the input
    // would have brought 900 down to 0.
    EXPECT_EQ(sessions.at("input wrapped").accumulated, (TokenUsage{.input = 900, .output = 10}));
    EXPECT_EQ(sessions.at("both wrapped").accumulated, (TokenUsage{.input = 900, .output = 100}));
    std::map<std::string, std::vector<GooseStore::LedgerRow>> ledger;
    // The placeholder text has to match the list of ids in number, one "?" for one id; the rows
    // arrive in the map under their session's id.
    GooseStore::loadLedger(h, {"input wrapped"}, "?", ledger);
    ASSERT_EQ(ledger["input wrapped"].size(), 1u);
    EXPECT_EQ(ledger["input wrapped"].front().tokens, (TokenUsage{.output = 30, .cacheWrite = 4}));

    const std::optional<JSONObject> meta = JSONText::parseObject(
        R"({"usage":{"inputTokens":9223372036854775807,"outputTokens":40,"cacheReadTokens":5}})");
    const GooseStore::FullMessage m = GooseStore::fullMessage("assistant", 10.0, std::nullopt, &*meta);
    // The input is refused and stays 0; the 5 cached tokens are not taken out of it, which would
    // make it negative.
    EXPECT_EQ(m.usage, (TokenUsage{.output = 40, .cacheRead = 5}));
    // Nor is a text or a fraction: a message whose counts are such has no usage of its own.
    const std::optional<JSONObject> texts =
        JSONText::parseObject(R"({"usage":{"inputTokens":"9999","outputTokens":1.5,"cacheReadTokens":5}})");
    // The cache count of 5 is valid, but without a valid input or output it does not make a usage.
    EXPECT_FALSE(GooseStore::fullMessage("assistant", 10.0, std::nullopt, &*texts).usage);
}

TEST(GooseStore, MessagesAreFlattenedOncePerMessageWithTheirElements) {
    DB db;
    db.w.exec(kSchema);
    // The four rows cover a hidden message with two elements, a tool call with usage, two ways of
    // reporting a failed result, and content that is not JSON. The numeric 0 for userVisible has
    // to act like false.
    db.w.exec(
        "INSERT INTO messages VALUES (1, 's', 'user', '[{\"type\":\"text\",\"text\":\"hi\"},{\"type\":\"image\"}]', 10,"
        " '{\"userVisible\":0}');"
        "INSERT INTO messages VALUES (2, 's', 'assistant', '[{\"type\":\"toolRequest\",\"id\":\"c1\",\"toolCall\":"
        "{\"value\":{\"name\":\"developer__text_editor\",\"arguments\":{\"file_path\":\" a.txt \",\"command\":\"view\"}}}}]',"
        " 11, '{\"usage\":{\"inputTokens\":10,\"outputTokens\":2,\"cost\":0.5},\"inference\":{\"requestedModel\":\"m\"}}');"
        "INSERT INTO messages VALUES (3, 's', 'user', '[{\"type\":\"toolResponse\",\"id\":\"c1\",\"toolResult\":"
        "{\"value\":{\"isError\":true}}},{\"type\":\"toolResponse\",\"id\":\"c2\",\"toolResult\":{\"status\":\"error\"}}]',"
        " 12, 'not json');"
        "INSERT INTO messages VALUES (4, 's', 'assistant', 'not json', 13, NULL);");
    SQLiteDB h = db.open();
    std::vector<Message> got;
    // The condition refers to the messages table by the alias m, and the session id is bound to
    // the placeholder. The callback gets each message as an rvalue, so it may move it away, as it
    // does here.
    GooseStore::loadMessages(h, h.columns("messages"), "m.session_id = ?", {"s"},
                             [&](const std::string& sid, Message&& m) {
                                 EXPECT_EQ(sid, "s");
                                 got.push_back(std::move(m));
                             });
    // One call per message, not per element: the first message arrives once with two items. The
    // fourth also arrives, although its content gives no items.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(got[0].visible);
    ASSERT_EQ(got[0].items.size(), 2u);
    EXPECT_EQ(got[0].items[0].text, "hi");
    EXPECT_EQ(got[0].items[1].type, "image");
    EXPECT_EQ(got[1].usage, (TokenUsage{.input = 10, .output = 2}));
    EXPECT_EQ(got[1].cost, 0.5);
    EXPECT_EQ(got[1].model, "m");
    // The path is found under file_path and is trimmed.
    EXPECT_EQ(got[1].items.at(0).path, "a.txt");
    EXPECT_EQ(got[1].items.at(0).editorCommand, "view");
    EXPECT_EQ(got[1].items.at(0).toolName, "developer__text_editor");
    EXPECT_TRUE(got[2].visible);  // metadata that is not JSON reads as none
    // One failure is a flag inside the value, the other a status beside it; both end up in the
    // same field.
    EXPECT_TRUE(got[2].items.at(0).failed);
    EXPECT_TRUE(got[2].items.at(1).failed);
    EXPECT_TRUE(got[3].items.empty());
    // The size is that of the stored text, so the 8 characters of "not json" count even though
    // nothing could be parsed.
    EXPECT_EQ(got[3].bytes, 8);
}

TEST(GooseStore, OldSchemaBuildsWithoutNameLedgerOrMetadata) {
    DB db;
    // There is no name column, no ledger table and no metadata column. The title has to come from
    // the description, and the build must not ask for columns that are absent.
    db.w.exec("CREATE TABLE sessions (id TEXT PRIMARY KEY, description TEXT, working_dir TEXT, created_at TEXT,"
              " updated_at TEXT);"
              "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT,"
              " created_timestamp INTEGER);"
              "INSERT INTO sessions VALUES ('old', 'Old one', '/w', '2024-05-01 10:00:00', '2024-05-01 10:30:00');"
              "INSERT INTO messages VALUES (1, 'old', 'user', '[{\"type\":\"text\",\"text\":\"Port the build\"}]', 1714557600);"
              "INSERT INTO messages VALUES (2, 'old', 'assistant', '[{\"type\":\"text\",\"text\":\"Done.\"}]', 1714557660);");
    SQLiteDB h = db.open();
    const auto listed = GooseStore::list(h);
    const auto built = GooseStore::build(h, db.path, listed);
    ASSERT_EQ(built.size(), 1u);
    const SessionSummary& s = built.at("old");
    EXPECT_EQ(s.title, "Old one");
    EXPECT_EQ(s.promptCount, 1);
    // The prompt is not counted again here: of the two messages only the reply is.
    EXPECT_EQ(s.messageCount, 1);
    EXPECT_TRUE(s.endedOnAssistant);
    EXPECT_EQ(s.storage.key, "old");
    EXPECT_EQ(s.storage.kind, StorageRef::Kind::sqliteRow);
}

TEST(GooseSummary, EmptySessionsTitlesAndTimes) {
    // With neither a name nor messages there is nothing to show, so no summary is made. The name
    // alone is enough for one, as the next session shows.
    Session bare{.id = "x"};
    EXPECT_FALSE(GooseStore::summary(bare, {}, std::nullopt, row("x"), 0));

    Session named{.id = "x", .name = "Named", .created = 100.0};
    auto s = GooseStore::summary(named, {}, std::nullopt, row("x"), 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->generatedTitle, "Named");
    // A name counts as custom only if the user set it; until then it is a generated title. Setting
    // the flag below moves the same text to the other field.
    EXPECT_FALSE(s->customTitle);
    EXPECT_EQ(s->updatedAt, 100.0);  // no update time: the creation time
    EXPECT_EQ(s->promptCount, 0);
    named.userSetName = true;
    named.updated = 200.0;
    s = GooseStore::summary(named, {}, std::nullopt, row("x"), 0);
    EXPECT_EQ(s->customTitle, "Named");
    EXPECT_EQ(s->updatedAt, 200.0);

    Session hidden{.id = "h", .name = "n", .type = "hidden"};
    // The hidden type marks a session as started by a program, while the terminal type does not.
    EXPECT_TRUE(GooseStore::summary(hidden, {}, std::nullopt, row("h"), 0)->isProgrammatic);
    EXPECT_EQ(*GooseStore::summary(hidden, {}, std::nullopt, row("h"), 0)->source, "Hidden");
    Session terminal{.id = "t", .name = "n", .type = "terminal"};
    EXPECT_FALSE(GooseStore::summary(terminal, {}, std::nullopt, row("t"), 0)->isProgrammatic);
}

TEST(GooseSummary, TurnsAreCutByGapsOfMoreThanTenMinutes) {
    struct Case {
        double secondReply;
        int64_t activeMs;
    };
    // Replies come at 10 s and then at 611 s or 610 s. A gap of 601 s ends the turn, leaving 10 s
    // of activity; a gap of exactly 600 s does not, and the whole 610 s count.
    for (const Case& c : std::vector<Case>{{611, 10'000}, {610, 610'000}}) {
        const std::vector<Message> messages = {msg("user", T, {text("Go on")}), msg("assistant", T + 10, {text("a")}),
                                               msg("assistant", T + c.secondReply, {text("b")})};
        auto s = GooseStore::summary(Session{.id = "x"}, messages, std::nullopt, row("x"), 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->activeMs, c.activeMs) << c.secondReply;
    }
}

// Five requests are answered and the sixth is not, which makes the call pending. The set of
// written files depends on command, result and path together, so each request differs from the
// others in one of them.
TEST(GooseSummary, ToolStatePromptsAndWrittenFiles) {
    const std::string longPrompt(3000, 'p');
    std::vector<Message> messages = {
        msg("user", T, {text(longPrompt)}),
        msg("assistant", T + 1,
            {request("c1", "developer__text_editor", "src/a.c", "view"),
             request("c2", "developer__text_editor", "src/a.c", "str_replace"),
             request("c3", "developer__write", "/home/me/proj/src/a.c"),  // the same file again
             request("c4", "developer__write", "src/b.c"),     // failed below
             request("c5", "text_editor", "src/c.c", "undo_edit")}),
        msg("user", T + 2, {response("c1"), response("c2"), response("c3"), response("c4", true), response("c5")}),
        msg("assistant", T + 3, {text("Done"), request("c6", "shell")}),
    };
    // The working directory turns the relative src/a.c into the absolute path used by the third
    // request, so that both count as one file.
    Session session{.id = "x", .workingDir = "/home/me/proj"};
    auto s = GooseStore::summary(session, messages, std::nullopt, row("x"), 7);
    ASSERT_TRUE(s);
    // The user message that holds only tool responses is no prompt. The single prompt of 3000
    // characters is cut to 2000 as the first prompt and to 600 as the last.
    EXPECT_EQ(s->promptCount, 1);
    EXPECT_EQ(s->firstPrompt->size(), 2000u);
    EXPECT_EQ(s->lastPrompt->size(), 600u);
    EXPECT_EQ(s->toolCallCount, 6);
    EXPECT_EQ(s->toolErrorCount, 1);
    // Calls are counted under the exact tool name, so text_editor is not added to
    // developer__text_editor. Here views and failed calls count as well.
    EXPECT_EQ(s->toolCounts.at("developer__text_editor"), 2);
    EXPECT_EQ(s->agentOwnFileCount, 0) << s->artifactCount;
    EXPECT_EQ(s->artifactCount, 1);  // src/a.c, once; b.c failed, c.c was an undo
    EXPECT_TRUE(s->pendingToolCall);
    EXPECT_FALSE(s->endedOnAssistant);
    EXPECT_EQ(s->sizeBytes, 7);

    // The same session with a last message that has only text: nothing is pending, and it now ends
    // on the assistant.
    messages.pop_back();
    messages.push_back(msg("assistant", T + 3, {text("Done")}));
    s = GooseStore::summary(session, messages, std::nullopt, row("x"), 0);
    EXPECT_FALSE(s->pendingToolCall);
    EXPECT_TRUE(s->endedOnAssistant);
}

// The three sources are never added together; the first that has data wins. Each one is given
// different numbers so that the result shows which was used.
TEST(GooseSummary, UsageComesFromTheLedgerElseMessagesElseTheSessionTotals) {
    Message reply = msg("assistant", T + 1, {text("a")});
    reply.usage = TokenUsage{.input = 10, .output = 5};
    reply.cost = 0.5;
    Message silent = msg("assistant", T + 2, {text("b")});
    silent.model = "other";
    Message userUsage = msg("user", T, {text("Do it")});
    userUsage.usage = TokenUsage{.input = 1000};
    const std::vector<Message> messages = {userUsage, reply, silent};
    Session session{.id = "x", .updated = T + 5, .model = "main",
                    .accumulated = TokenUsage{.input = 7, .output = 7}, .accumulatedCost = 1.0};

    // One row has no model and is counted under the session's model; the other has no time and
    // still counts. Input adds up to 3 + 1 = 4 and the cost to 0.25.
    std::vector<GooseStore::LedgerRow> ledger = {{.at = T, .model = std::nullopt, .tokens = {.input = 3, .output = 4}, .cost = 0.0},
                                                 {.at = std::nullopt, .model = "x", .tokens = {.input = 1}, .cost = 0.25}};
    auto s = GooseStore::summary(session, messages, ledger, row("x"), 0);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 4, .output = 4}));
    EXPECT_EQ(s->models.at("main"), 1);
    EXPECT_EQ(s->recordedCost, 0.25);

    // An empty ledger is treated like none, so the messages supply the usage.
    s = GooseStore::summary(session, messages, std::vector<GooseStore::LedgerRow>{}, row("x"), 0);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 10, .output = 5}));  // the user's usage counts for nothing
    // The silent reply has no usage and makes no request, but its model is still listed.
    EXPECT_EQ(s->requests, 1);
    EXPECT_TRUE(s->models.count("other"));
    EXPECT_EQ(s->recordedCost, 0.5);

    const std::vector<Message> noUsage = {msg("user", T, {text("Do it")}), msg("assistant", T + 1, {text("a")})};
    s = GooseStore::summary(session, noUsage, std::nullopt, row("x"), 0);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 7, .output = 7}));
    EXPECT_EQ(s->recordedCost, 1.0);
    // A negative cost is no cost: the field stays empty instead of showing -1.
    session.accumulatedCost = -1;
    s = GooseStore::summary(session, noUsage, std::nullopt, row("x"), 0);
    EXPECT_FALSE(s->recordedCost);
}

// Summaries are built side by side in slices of the listed sessions: every session comes out, each
// with its own messages and ledger, as when it is built alone. A session whose messages are all
// invalid JSON still gets its summary from its name.
TEST(GooseStore, BuildingManySessionsTogetherMatchesBuildingEachAlone) {
    DB db;
    db.w.exec(kSchema);
    std::string sql = "BEGIN;";
    // The remainders spread the cases over the sessions: s % 4 + 1 messages that alternate between
    // user and assistant, a ledger for each third session, and broken JSON where s % 9 is 8. Usage
    // grows with s, so a mix-up between sessions changes the token sums.
    for (int s = 0; s < 75; ++s) {
        const std::string id = "s" + std::to_string(s);
        sql += "INSERT INTO sessions (id, name, working_dir, updated_at) VALUES ('" + id + "', 'Session " + id + "', '/w', '" +
               std::to_string(1700000000 + s) + "');";
        for (int n = 0; n <= s % 4; ++n)
            sql += "INSERT INTO messages (session_id, role, content_json, created_timestamp, metadata_json) VALUES ('" + id + "', '" +
                   (n % 2 ? "assistant" : "user") + "', '" +
                   (s % 9 == 8 ? std::string("[{") : "[{\"type\":\"text\",\"text\":\"" + id + " says " + std::to_string(n) + "\"}]") +
                   "', " + std::to_string(1700000000 + n) + ", '{\"usage\":{\"inputTokens\":" + std::to_string(s) +
                   ",\"outputTokens\":1}}');";
        if (s % 3 == 0)
            sql += "INSERT INTO usage_ledger (session_id, created_timestamp, model, input_tokens, output_tokens) VALUES ('" + id +
                   "', 1700000000, 'm', " + std::to_string(100 + s) + ", 5);";
    }
    db.w.exec(sql + "COMMIT;");
    SQLiteDB h = db.open();
    const auto listed = GooseStore::list(h);
    ASSERT_EQ(listed.size(), 75u);
    const auto together = GooseStore::build(h, db.path, listed);
    ASSERT_EQ(together.size(), 75u);
    for (const auto& l : listed) {
        // The same connection and stamp are used with a list of one, so differences can come only
        // from building the sessions together.
        const auto alone = GooseStore::build(h, db.path, {l});
        ASSERT_EQ(alone.size(), 1u) << l.id;
        const SessionSummary& a = alone.at(l.id);
        const SessionSummary& t = together.at(l.id);
        EXPECT_EQ(t.title, a.title) << l.id;
        EXPECT_EQ(t.messageCount, a.messageCount) << l.id;
        EXPECT_EQ(t.promptCount, a.promptCount) << l.id;
        EXPECT_EQ(t.tokens, a.tokens) << l.id;
        EXPECT_EQ(t.searchText, a.searchText) << l.id;
    }
    // Spot checks that each slice read its own session's rows.
    EXPECT_EQ(together.at("s9").tokens, (TokenUsage{.input = 109, .output = 5}));  // the ledger wins when there is one
    // Session 7 has 7 % 4 + 1 = 4 messages, numbered 0 to 3; the even ones, 0 and 2, are the
    // user's, which makes two prompts.
    EXPECT_EQ(together.at("s7").promptCount, 2);
    EXPECT_NE(together.at("s7").searchText->find("s7 says 2"), std::string::npos);
    EXPECT_EQ(together.at("s8").promptCount, 0);               // its content is not JSON
}

}  // namespace goose_store_tests
