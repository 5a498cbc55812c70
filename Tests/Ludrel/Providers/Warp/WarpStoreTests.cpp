#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Providers/Warp/WarpProvider.h"
#include "Ludrel/Providers/Warp/WarpStore.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"

namespace warp_store_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

constexpr const char* kConversations =
    "CREATE TABLE agent_conversations (id INTEGER PRIMARY KEY, conversation_id TEXT NOT NULL,"
    " conversation_data TEXT NOT NULL, last_modified_at TIMESTAMP NOT NULL);";
constexpr const char* kQueries =
    "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY, exchange_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
    " start_ts DATETIME NOT NULL, input TEXT NOT NULL, working_directory TEXT, output_status TEXT NOT NULL,"
    " model_id TEXT NOT NULL DEFAULT '', planning_model_id TEXT NOT NULL DEFAULT '', coding_model_id TEXT NOT NULL DEFAULT '');";
constexpr const char* kBlocks =
    "CREATE TABLE blocks (id INTEGER PRIMARY KEY, pane_leaf_uuid BLOB, stylized_command BLOB, stylized_output BLOB,"
    " pwd TEXT, exit_code INTEGER, start_ts DATETIME, completed_ts DATETIME, ai_metadata TEXT);";

struct DB {
    TempDir dir;
    std::string path = dir.path() + "/warp.sqlite";
    SQLiteWriter w{path};
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

std::string input(const std::string& prompt) {
    return "'[{\"Query\":{\"text\":\"" + prompt + "\",\"context\":[]}}]'";
}

}  // namespace

TEST(WarpStore, DecodesQueriesStatusesBlocksAndModels) {
    EXPECT_EQ(WarpStore::queryText(R"([{"Query":{"text":"  "}},{"Query":{"text":" run the tests "}}])"), "run the tests");
    EXPECT_EQ(WarpStore::queryText(R"({"Query":{"text":"x"}})"), std::nullopt);
    EXPECT_EQ(WarpStore::queryText("not json"), std::nullopt);
    EXPECT_EQ(WarpStore::queryText(std::nullopt), std::nullopt);

    EXPECT_EQ(WarpStore::status(R"("Completed")"), "Completed");
    EXPECT_EQ(WarpStore::status(R"({"Failed":{"reason":"x"}})"), R"({"Failed":{"reason":"x"}})");
    EXPECT_EQ(WarpStore::status("InProgress"), "InProgress");
    EXPECT_EQ(WarpStore::status(std::nullopt), "");

    struct Case {
        std::optional<std::string> bytes;
        std::optional<std::string> want;
    };
    const std::vector<Case> blocks{
        {"\x1b[1;32mcargo\x1b[0m test \x1b]0;title\x07--all", "cargo test --all"},
        {"\x1b[0m  \x1b[?25h ", std::nullopt},
        {std::string("ls \xff\xfe", 5), "ls \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x1b[31", "\x1b[31"},  // an escape cut short stays as it is
        // Short escapes (tput's "ESC ( B", "ESC 7", "ESC 8") and a title ended by ESC "\\" go too.
        {"\x1b(Bnpm\x1b" "7 test\x1b" "8 \x1b]0;t\x1b\\ok\x1b", "npm test ok\x1b"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : blocks) {
        std::optional<std::string_view> view;
        if (c.bytes) view = *c.bytes;
        EXPECT_EQ(WarpStore::plain(view), c.want) << c.bytes.value_or("(none)");
    }

    EXPECT_EQ(WarpStore::modelName("Claude 3.7 Sonnet (thinking)"), "claude-3.7-sonnet");
    EXPECT_EQ(WarpStore::modelName("  "), std::nullopt);
}

TEST(WarpStore, UsageFigures) {
    auto usage = [](const std::string& json) { return WarpStore::usage(JSONText::parseObject(json)); };
    const WarpStore::Usage u = usage(R"J({"conversation_usage_metadata": {
        "token_usage": [{"model_id": "gpt-4o", "warp_tokens": 10, "byok_tokens": "5"},
                        {"model_id": "Claude 3.7 Sonnet (thinking)", "warp_tokens": 85},
                        {"model_id": "tie", "warp_tokens": 85}, "x",
                        {"model_id": "odd", "warp_tokens": "7777", "byok_tokens": 2.5}, {"model_id": "neg", "warp_tokens": -40},
                        {"model_id": "wrap", "warp_tokens": 9223372036854775807, "byok_tokens": 3},
                        {"model_id": "twice", "warp_tokens": 18446744073709551614}],
        "total_provider_cost_in_cents": 0,
        "total_charged_usage": {"input_cost_in_cents": 30, "output_cost_in_cents": "70"},
        "credits_spent": 3.5,
        "tool_usage_metadata": {"run_command_stats": {"count": 3}, "read_files": {"count": 0}}}})J");
    // Counts written as texts, fractions or negatives are none, and so are the largest 64-bit number
    // and a sum of two of them: the entry's other count stays.
    EXPECT_EQ(u.tokens, 183);
    EXPECT_EQ(u.uncounted, 3);  // "odd", "neg" and "twice"; a text or a non-count beside a count is only passed over
    EXPECT_EQ(u.model, "claude-3.7-sonnet");
    EXPECT_EQ(u.cost, 1.0);
    EXPECT_EQ(u.credits, 3.5);
    EXPECT_EQ(u.toolCounts, (std::map<std::string, int64_t>{{"run_command", 3}}));

    // Nor is a sum of counts that reaches the bound, in one entry or over the conversation: the
    // conversation never shows the largest 64-bit number, and its other entries count.
    EXPECT_EQ(usage(R"({"conversation_usage_metadata": {"token_usage": [
        {"warp_tokens": 4611686018427387904, "byok_tokens": 4611686018427387904}, {"warp_tokens": 12}]}})").tokens, 12);
    EXPECT_EQ(usage(R"({"conversation_usage_metadata": {"token_usage": [
        {"warp_tokens": 5000000000000000000}, {"warp_tokens": 5000000000000000000}, {"byok_tokens": 12}]}})").tokens,
              5000000000000000012);

    const WarpStore::Usage none = usage(R"({"title": "x"})");
    EXPECT_EQ(none.tokens, 0);
    EXPECT_FALSE(none.cost);
    EXPECT_FALSE(none.credits);
    EXPECT_EQ(usage(R"({"conversation_usage_metadata": {"total_provider_cost_in_cents": 250}})").cost, 2.5);
}

TEST(WarpStore, SummaryAndEventsOfOneConversation) {
    DB db;
    db.w.exec(std::string(kConversations) + kQueries + kBlocks);
    db.w.exec(R"(INSERT INTO agent_conversations VALUES (1, 'c1', '{"title": "Fix CI", "conversation_usage_metadata": {"token_usage": [{"model_id": "Claude 4 Sonnet", "warp_tokens": 100}], "total_provider_cost_in_cents": 60, "credits_spent": 12}}', '2025-06-01 10:40:00');)"
              R"(INSERT INTO agent_conversations VALUES (2, 'empty', '{}', '2025-06-01 10:00:00');)");
    db.w.exec("INSERT INTO ai_queries VALUES (1, 'e1', 'c1', '2025-06-01 10:00:00', " + input("why does CI fail") +
              ", '/work/R&D', '\"Completed\"', 'auto', '', '');"
              "INSERT INTO ai_queries VALUES (2, 'e2', 'c1', '2025-06-01 10:20:00', " + input("fix it") +
              ", NULL, '\"Failed\"', 'gpt-4o', '', '');"
              "INSERT INTO ai_queries VALUES (3, 'e3', 'c1', '2025-06-01 10:30:00', '[]', NULL, '\"InProgress\"', '', '', 'o3');");
    db.w.exec("INSERT INTO blocks VALUES (1, NULL, CAST(X'1B5B316D6E707820746573741B5B306D' AS BLOB), CAST('1 failed' AS BLOB),"
              " '/work/R&D', 2, '2025-06-01 10:01:00', '2025-06-01 10:05:00', '{\"conversation_id\": \"c1\"}');"
              "INSERT INTO blocks VALUES (2, NULL, CAST('ls' AS BLOB), NULL, NULL, 0, '2025-06-01 10:31:00',"
              " '2025-06-01 11:30:00', '{\"conversation_id\": \"c1\"}');"
              "INSERT INTO blocks VALUES (3, NULL, CAST('echo hi' AS BLOB), NULL, NULL, 0, NULL, NULL, 'not json');");
    SQLiteDB h = db.open();
    const auto listed = WarpStore::list(h);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].fingerprint, "2025-06-01 10:00:00|2|-");
    const auto built = WarpStore::build(h, db.path, "Warp", listed);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_FALSE(built.at("empty").summary);  // a conversation without queries is no session
    ASSERT_TRUE(built.at("c1").summary);
    const SessionSummary& s = *built.at("c1").summary;
    EXPECT_EQ(s.title, "Fix CI");
    EXPECT_EQ(*s.source, "Warp");
    EXPECT_EQ(*s.cwd, "/work/R&D");
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.messageCount, 3);
    EXPECT_EQ(s.lastPrompt, "fix it");
    // 100 tokens over three queries, all as input (33, 33 and 34); "auto" takes the model that used the tokens.
    EXPECT_EQ(s.tokens.input, 100);
    std::map<std::string, int64_t> shares;
    for (const UsageBucket& b : s.usage) shares[b.model] += b.tokens.input;
    EXPECT_EQ(shares, (std::map<std::string, int64_t>{{"claude-4-sonnet", 33}, {"gpt-4o", 33}, {"o3", 34}}));
    EXPECT_EQ(s.requests, 3);
    EXPECT_EQ(s.models.at("claude-4-sonnet"), 1);
    EXPECT_EQ(s.models.at("gpt-4o"), 1);
    EXPECT_EQ(s.models.at("o3"), 1);
    EXPECT_EQ(s.recordedCost, 0.6);
    EXPECT_EQ(s.extras.at("Credits"), "12 credits");
    EXPECT_TRUE(s.extras.count("Tokens"));
    EXPECT_EQ(s.toolCounts.at("run_command"), 2);
    EXPECT_EQ(s.toolErrorCount, 1);
    EXPECT_TRUE(s.pendingToolCall);
    EXPECT_FALSE(s.endedOnAssistant);
    // Updated at the last command's end. The first prompt's turn runs to the last time before the
    // next prompt (10:05), the last prompt's to the last command's end, cut at 30 minutes.
    EXPECT_EQ(s.updatedAt, *s.createdAt + 5400);
    EXPECT_EQ(s.activeMs, (5 + 30) * 60 * 1000);

    const auto loaded = WarpStore::load(h, {"c1"}, true);
    const std::vector<TesselEvent> events = WarpStore::events(loaded.at("c1"));
    std::vector<std::string> shown;
    for (const TesselEvent& e : events) shown.push_back(e.kind == TesselEvent::Kind::tool ? "$ " + *e.toolInput : e.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"why does CI fail", "$ npx test", "fix it", "Exchange failed", "$ ls"}));
    EXPECT_EQ(events[1].toolResult, "1 failed");
    EXPECT_EQ(events[1].toolStatus, TesselEvent::ToolStatus::error);
}

TEST(WarpStore, LastStatusDecidesTheEnd) {
    struct Case {
        std::string status;
        bool ended, pending;
    };
    for (const Case& c : std::vector<Case>{{"Completed", true, false}, {"Failed", false, false},
                                           {"Cancelled", false, false}, {"InProgress", false, true}, {"", false, false}}) {
        WarpStore::Loaded l;
        l.id = "c";
        l.exchanges.push_back({.id = "e", .query = "q", .status = c.status});
        const auto s = WarpStore::summary(l, "/db", "Warp");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->endedOnAssistant, c.ended) << c.status;
        EXPECT_EQ(s->pendingToolCall, c.pending) << c.status;
    }
}

TEST(WarpStore, OlderSchemasAndManyIds) {
    DB db;
    db.w.exec(std::string(kConversations) +
              "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY, exchange_id TEXT, conversation_id TEXT, start_ts TEXT,"
              " input TEXT, output_status TEXT);"
              "CREATE TABLE blocks (id INTEGER PRIMARY KEY, stylized_command BLOB, ai_metadata TEXT);");
    std::string rows = "BEGIN;";
    std::vector<std::string> ids;
    for (int i = 0; i < 401; ++i) {
        const std::string id = "c" + std::to_string(i);
        ids.push_back(id);
        rows += "INSERT INTO agent_conversations VALUES (" + std::to_string(i) + ", '" + id + "', '{}', '2025-06-01 10:00:00');"
                "INSERT INTO ai_queries VALUES (" + std::to_string(i) + ", 'e', '" + id + "', '2025-06-01 10:00:00', " +
                input("p") + ", 'Completed');"
                "INSERT INTO blocks VALUES (" + std::to_string(i) + ", 'ls', '{\"conversation_id\": \"" + id + "\"}');";
    }
    db.w.exec(rows + "COMMIT;");
    SQLiteDB h = db.open();
    // A connection that takes at most 400 parameters a statement: the ids are loaded in two chunks.
    sqlite3_limit(h.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 400);
    const auto loaded = WarpStore::load(h, ids, true);
    ASSERT_EQ(loaded.size(), 401u);
    const WarpStore::Loaded& last = loaded.at("c400");
    ASSERT_EQ(last.exchanges.size(), 1u);
    EXPECT_FALSE(last.exchanges[0].model);
    EXPECT_FALSE(last.exchanges[0].cwd);
    ASSERT_EQ(last.commands.size(), 1u);
    EXPECT_FALSE(last.commands[0].output);
    EXPECT_FALSE(last.commands[0].at);

    db.w.exec("DROP TABLE blocks;");
    SQLiteDB again = db.open();
    EXPECT_TRUE(WarpStore::load(again, {"c1"}, true).at("c1").commands.empty());
}

TEST(WarpProvider, DatabasesLinksAndErrors) {
    TempDir home;
    const std::string stable = home.file(".local/state/warp-terminal/warp.sqlite");
    const std::string other = home.file("x/warp.sqlite");
    ProviderContext ctx = homeContext(home.path());
    ctx.env["WARP_DB_PATH"] = " " + stable + " ";
    ctx.overrides[AgentID::warp] = "~/x";
    // The preview channel's folder beside the stable one is a guess no install has confirmed: its
    // sessions are labelled as Warp's.
    const std::string preview = home.file(".local/state/warp-terminal-preview/warp.sqlite");
    const auto dbs = WarpProvider::databases(ctx);
    ASSERT_EQ(dbs.size(), 3u);
    EXPECT_EQ(dbs[0].first, other);
    EXPECT_EQ(dbs[1].first, stable);
    EXPECT_EQ(dbs[2], std::make_pair(preview, std::string("Warp")));

    WarpProvider warp;
    SessionSummary s(AgentID::warp, "c", StorageRef{StorageRef::Kind::sqliteRow, other, {}, std::nullopt});
    EXPECT_FALSE(warp.openURL(s));
    s.cwd = "/work/R&D=x+y z";
    EXPECT_EQ(warp.openURL(s), "warp://action/new_tab?path=/work/R%26D%3Dx%2By%20z");
    s.cwd = "rel";
    EXPECT_FALSE(warp.openURL(s));
    try {
        warp.transcript(s, ctx);
        ADD_FAILURE();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Conversation reference is missing.");
    }
    // A file that is not SQLite gives one sentence for the database and no sessions.
    std::ofstream(other) << "not a database";
    const ScanOutput out = warp.scan(ctx, {});
    for (const CachedSource& source : out.sources) EXPECT_TRUE(source.summaries->empty()) << source.key;
    ASSERT_EQ(out.errors.size(), 1u) << ::testing::PrintToString(out.errors);
    EXPECT_TRUE(out.errors[0].ends_with("x/warp.sqlite: SQLite(26): file is not a database")) << out.errors[0];
}

// The list step tallies each conversation's queries itself: its stamps equal what SQLite's own
// GROUP BY gives (count, the latest start in SQLite's order of storage classes, the statuses LIKE
// '%Completed%'), NULLs, numbers, blobs and letter case included, whether the table is read in one
// pass (in a UTF-8 store or a UTF-16 one) or, its rowids lying far apart, in parts side by side on
// connections of their own; and parts read after a commit that the scan's connection does not see
// leave the stamps of what it read. The tally's SQL function is gone from the connection afterwards.
TEST(WarpStore, ListStampsEqualSQLitesOwnTally) {
    struct Case {
        const char* id;
        std::vector<const char*> queries;  // "start, status" as SQL values
        const char* want;
    };
    const std::vector<Case> cases{
        {"a", {"'2025-06-01 10:00:00', '\"Completed\"'", "'2025-06-01 11:00:00', '\"InProgress\"'"}, "2|2025-06-01 11:00:00|1"},
        {"b", {"5, 'completed'", "'2025-01-01', NULL", "NULL, '\"COMPLETED\"'"}, "3|2025-01-01|2"},  // text after numbers
        {"c", {"7, 'x'", "12.5, 'x'", "-3, 'x'"}, "3|12.5|0"},
        {"d", {"NULL, NULL"}, "1||0"},
        {"e", {"X'6869', 'Completed'", "'z', ''"}, "2|hi|1"},  // a blob after any text
        {"f", {}, "-"},
        // LIKE reads a status up to its first NUL, and a blob as text or, where SQLite is built to
        // match no blob, not at all: these are held to the SQLite linked in alone.
        {"g", {"1, X'436f6d706c65746564'", "2, CAST(X'00436f6d706c65746564' AS TEXT)", "3, CAST(X'436f6d706c657465640078' AS TEXT)"}, nullptr},
    };
    enum class Layout { packed, packedUTF16, apart, apartWithLaterCommit };
    for (const Layout layout : {Layout::packed, Layout::packedUTF16, Layout::apart, Layout::apartWithLaterCommit}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DB db;
        if (layout == Layout::apartWithLaterCommit) db.w.exec("PRAGMA journal_mode=WAL");
        if (layout == Layout::packedUTF16) db.w.exec("PRAGMA encoding = 'UTF-16le'");
        db.w.exec("CREATE TABLE agent_conversations (conversation_id TEXT, conversation_data TEXT, last_modified_at TEXT);"
                  "CREATE TABLE ai_queries (conversation_id, start_ts, output_status);");
        // Apart, a conversation's queries fall in different parts of the table.
        const int64_t step = layout == Layout::packed || layout == Layout::packedUTF16 ? 1 : 40009;
        int64_t rowid = 0;
        db.w.exec("BEGIN");
        for (const Case& c : cases) {
            db.w.exec(std::string("INSERT INTO agent_conversations VALUES ('") + c.id + "', '{}', 'm')");
            for (const char* q : c.queries)
                db.w.exec("INSERT INTO ai_queries (rowid, conversation_id, start_ts, output_status) VALUES (" +
                          std::to_string(rowid += step) + ", '" + c.id + "', " + q + ")");
        }
        db.w.exec("COMMIT");
        SQLiteDB h = db.open();
        std::map<std::string, std::string> sqlite;
        h.each("SELECT conversation_id, COUNT(*), MAX(start_ts), SUM(CASE WHEN output_status LIKE '%Completed%' THEN 1 ELSE 0 END)"
               " FROM ai_queries GROUP BY conversation_id",
               {}, [&](const SQLiteDB::Row& r) {
                   sqlite[*r.string(0)] = std::to_string(*r.int_(1)) + "|" + r.string(2).value_or("") + "|" + std::to_string(*r.int_(3));
               });
        // A query committed to the log after the scan's connection read it: a connection opened now sees it.
        if (layout == Layout::apartWithLaterCommit)
            db.w.exec("INSERT INTO ai_queries (rowid, conversation_id, start_ts, output_status) VALUES (" + std::to_string(rowid + step) +
                      ", 'a', '2026-01-01', 'Completed')");
        const auto listed = WarpStore::list(h);
        EXPECT_THROW(h.each("SELECT ludrel_warp_stretches('a', 1, 'Completed', 1)", {}, [](const SQLiteDB::Row&) {}), SQLiteError);
        ASSERT_EQ(listed.size(), cases.size());
        // The conversation's bytes: "{}" in the store's encoding. In UTF-16 a blob reads as UTF-16 text,
        // so there the stamps are held to SQLite's alone.
        const bool utf16 = layout == Layout::packedUTF16;
        const std::string row = utf16 ? "m|4|" : "m|2|";
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].id);
            if (!utf16 && cases[i].want) EXPECT_EQ(listed[i].fingerprint, row + cases[i].want);
            if (sqlite.count(cases[i].id)) {
                EXPECT_EQ(listed[i].fingerprint, row + sqlite[cases[i].id]);
            }
        }
    }
}

// Many conversations' queries and blocks read in spans of rowids side by side (SQLiteOrderedRows)
// make the records one connection's ORDER BY makes: starts of every storage class (NULLs, integers against reals, texts,
// blobs) and ties sorted as SQLite sorts them, a conversation's rows spread over the whole table,
// rows of conversations not asked for, ids stored as blobs or as JSON numbers, blocks without
// metadata or with a blank command.
TEST(WarpStore, LoadSideBySideEqualsOneConnection) {
    if (WorkerPool::activeProcessorCount() < 2) GTEST_SKIP() << "one processor: nothing is read side by side";
    DB db;
    db.w.exec(std::string(kConversations) + kQueries + kBlocks);
    const std::vector<std::string> starts{"NULL", "5", "5.0", "4.5", "'2025-06-01 10:00:00'", "'2025-06-01 09:00:00'",
                                          "'2025-06-01 10:00:00'", "X'3130'", "'2025-06-01'", "-1"};
    constexpr int kConversationsCount = 240;
    // Rowids 997 apart: a table of thousands of rows spans hundreds of thousands of rowids.
    int64_t query = 0, block = 0;
    db.w.exec("BEGIN");
    std::vector<std::string> ids;
    for (int c = 0; c < kConversationsCount; ++c) {
        const std::string id = "conv-" + std::to_string(c);
        if (c % 7 != 3) ids.push_back(id);  // every seventh is not asked for
        db.w.exec("INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES ('" + id +
                  "', '{\"title\":\"t" + std::to_string(c) + "\"}', '2025-06-01 12:00:00')");
    }
    for (int round = 0; round < 6; ++round)
        for (int c = 0; c < kConversationsCount; ++c) {
            const std::string id = "conv-" + std::to_string(c);
            const std::string start = starts[(c + round * 3) % starts.size()];
            const std::string stored = c % 11 == 5 && round == 2 ? "CAST('" + id + "' AS BLOB)" : "'" + id + "'";
            query += 997;
            db.w.exec("INSERT INTO ai_queries (id, exchange_id, conversation_id, start_ts, input, working_directory, output_status, model_id) "
                      "VALUES (" + std::to_string(query) + ", 'x" + std::to_string(query) + "', " + stored + ", " +
                      (start == "NULL" ? "'x'" : start) + ", " + input("prompt " + std::to_string(round)) + ", '/w" +
                      std::to_string(c % 3) + "', '\"Completed\"', '" + (round % 2 ? "auto" : "Claude 4 Sonnet (thinking)") + "')");
            const std::string metadata = c % 13 == 6 && round == 1 ? "NULL"
                                         : c % 17 == 8 && round == 3 ? "'{\"conversation_id\": 8}'"
                                         : c % 19 == 9 && round == 4 ? "'not json'"
                                                                      : "'{\"conversation_id\":\"" + id + "\"}'";
            db.w.exec("INSERT INTO blocks (id, stylized_command, stylized_output, pwd, exit_code, start_ts, completed_ts, ai_metadata) VALUES (" +
                      std::to_string(block += 991) + ", CAST('" + (round == 5 && c % 5 == 0 ? "  " : "\x1b[1mmake\x1b[0m test " + std::to_string(round)) +
                      "' AS BLOB), CAST('out' AS BLOB), '/w', " + std::to_string(round % 2) + ", " + start + ", " +
                      starts[(c + round) % starts.size()] + ", " + metadata + ")");
        }
    db.w.exec("COMMIT");

    SQLiteDB h = db.open();
    WarpStore::Known spread, alone;
    alone.sideBySide = false;
    const auto a = WarpStore::load(h, ids, false, spread), b = WarpStore::load(h, ids, false, alone);
    ASSERT_EQ(a.size(), ids.size());
    ASSERT_EQ(b.size(), a.size());
    size_t exchanges = 0, commands = 0;
    for (const auto& [id, x] : a) {
        SCOPED_TRACE(id);
        const WarpStore::Loaded& y = b.at(id);
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.data.has_value(), y.data.has_value());
        EXPECT_EQ(x.lastModified, y.lastModified);
        EXPECT_EQ(x.bytes, y.bytes);
        EXPECT_EQ(x.blockRows, y.blockRows);
        ASSERT_EQ(x.exchanges.size(), y.exchanges.size());
        for (size_t i = 0; i < x.exchanges.size(); ++i) {
            const WarpStore::Exchange &e = x.exchanges[i], &f = y.exchanges[i];
            EXPECT_EQ(std::tie(e.id, e.at, e.query, e.model, e.cwd, e.status), std::tie(f.id, f.at, f.query, f.model, f.cwd, f.status)) << i;
        }
        ASSERT_EQ(x.commands.size(), y.commands.size());
        for (size_t i = 0; i < x.commands.size(); ++i) {
            const WarpStore::Command &e = x.commands[i], &f = y.commands[i];
            EXPECT_EQ(std::tie(e.at, e.end, e.command, e.output, e.exitCode, e.cwd), std::tie(f.at, f.end, f.command, f.output, f.exitCode, f.cwd))
                << i;
        }
        exchanges += x.exchanges.size();
        commands += x.commands.size();
    }
    // The rows the cases leave out are gone from both, and no more.
    EXPECT_GT(exchanges, ids.size() * 5);
    EXPECT_GT(commands, ids.size() * 4);
}

// A rescan reads a changed conversation's blocks by where they were at its last build and the
// blocks added since: a block changed in place, one added and one deleted read as a scan with no
// cache reads them, and so after the database was made anew with the same conversations.
TEST(WarpProvider, RescanSeesChangedAddedAndDeletedBlocks) {
    TempDir home;
    const std::string path = home.path() + "/.local/state/warp-terminal/warp.sqlite";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string schema =
        "CREATE TABLE agent_conversations (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, conversation_id TEXT NOT NULL,"
        " conversation_data TEXT NOT NULL, last_modified_at TIMESTAMP NOT NULL);"
        "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, exchange_id TEXT NOT NULL, conversation_id TEXT NOT NULL,"
        " start_ts DATETIME NOT NULL, input TEXT NOT NULL, working_directory TEXT, output_status TEXT NOT NULL,"
        " model_id TEXT NOT NULL DEFAULT '', planning_model_id TEXT NOT NULL DEFAULT '', coding_model_id TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE blocks (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, pane_leaf_uuid BLOB NOT NULL, stylized_command BLOB NOT NULL,"
        " stylized_output BLOB NOT NULL, pwd TEXT, exit_code INTEGER NOT NULL, did_execute BOOLEAN NOT NULL, completed_ts DATETIME,"
        " start_ts DATETIME, block_id TEXT NOT NULL DEFAULT '', ai_metadata TEXT);";
    auto conversations = [](SQLiteWriter& w) {
        w.exec(R"(INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES
                  ('c1', '{"title": "Fix CI"}', '2025-06-01 10:40:00'),
                  ('c2', '{"title": "Docs", "conversation_usage_metadata": {"token_usage": [{"model_id": "x", "warp_tokens": "7777"}]}}',
                   '2025-06-01 11:40:00');)");
        w.exec("INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) VALUES"
               " ('e1', 'c1', '2025-06-01 10:00:00', " + input("why does CI fail") + ", '\"Completed\"'),"
               " ('e2', 'c2', '2025-06-01 11:00:00', " + input("write docs") + ", '\"Completed\"');");
    };
    auto block = [](const std::string& conversation, const std::string& command, int exitCode, const std::string& start) {
        return "INSERT INTO blocks (pane_leaf_uuid, stylized_command, stylized_output, pwd, exit_code, did_execute, completed_ts,"
               " start_ts, ai_metadata) VALUES (X'01', CAST('" + command + "' AS BLOB), CAST('out' AS BLOB), '/work', " +
               std::to_string(exitCode) + ", 1, '" + start + "', '" + start + "', " +
               (conversation.empty() ? std::string("NULL") : "'{\"conversation_id\":\"" + conversation + "\"}'") + ");";
    };
    SQLiteWriter w(path);
    w.exec(schema);
    conversations(w);
    w.exec(block("c1", "make", 0, "2025-06-01 10:01:00") + block("", "ls", 0, "2025-06-01 10:02:00") +
           block("c2", "vale docs", 0, "2025-06-01 11:01:00") + block("c1", "make test", 0, "2025-06-01 10:03:00"));

    const WarpProvider warp;
    const ProviderContext ctx = homeContext(home.path());
    std::map<std::string, CachedSource> cache;
    auto sessions = [](const ScanOutput& out) {
        std::map<std::string, SessionSummary> byKey;
        for (const CachedSource& s : out.sources)
            if (!s.summaries->empty()) byKey.emplace(s.key, s.summaries->front());
        return byKey;
    };
    auto rescan = [&](const std::string& change) {
        w.exec(change + "UPDATE agent_conversations SET last_modified_at = datetime(last_modified_at, '+1 second') WHERE conversation_id = 'c1';");
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
        const ScanOutput again = warp.scan(ctx, cache);
        EXPECT_TRUE(again.errors.empty()) << ::testing::PrintToString(again.errors);
        EXPECT_EQ(again.parsedCount, 1);
        // Only c1's stamp moved; a block of c2 alone does not move c2's.
        const SessionSummary c1 = sessions(again).at(path + "#c1");
        EXPECT_EQ(c1, sessions(warp.scan(ctx, {})).at(path + "#c1"));
        cache.clear();
        for (const CachedSource& s : again.sources) cache.emplace(s.key, s);
        return c1;
    };
    const ScanOutput first = warp.scan(ctx, {});
    // c2's usage entry holds no count: said once, naming the store.
    EXPECT_EQ(first.errors, std::vector<std::string>{"1 usage record without a whole token count skipped in the Warp store " +
                                                      PathDisplay::abbreviate(path) + "."});
    for (const CachedSource& s : first.sources) cache.emplace(s.key, s);
    ASSERT_EQ(sessions(warp.scan(ctx, {})).at(path + "#c1").toolCounts.at("run_command"), 2);

    // Changed in place and added, beside a block of another conversation and one of no agent.
    SessionSummary c1 = rescan("UPDATE blocks SET exit_code = 2 WHERE id = 1;" + block("c2", "vale", 0, "2025-06-01 11:02:00") +
                               block("c1", "make lint", 0, "2025-06-01 10:04:00") + block("", "pwd", 0, "2025-06-01 10:05:00"));
    EXPECT_EQ(c1.toolCounts.at("run_command"), 3);
    EXPECT_EQ(c1.toolErrorCount, 1);
    c1 = rescan("DELETE FROM blocks WHERE id = 4;");
    EXPECT_EQ(c1.toolCounts.at("run_command"), 2);

    // Taken up again after another conversation's query, with its first query changed in place: c1's
    // queries now lie in two stretches of the table, and both are read.
    c1 = rescan("INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, output_status) VALUES"
                " ('e3', 'c1', '2025-06-01 12:00:00', " + input("and lint it") + ", '\"InProgress\"');"
                "UPDATE ai_queries SET output_status = '\"Failed\"' WHERE id = 1;");
    EXPECT_EQ(c1.promptCount, 2);
    EXPECT_EQ(c1.lastPrompt, "and lint it");
    EXPECT_TRUE(c1.pendingToolCall);

    // Made anew: the sequence starts again, and c1's one block now has a rowid it did not have.
    w.exec("DROP TABLE agent_conversations; DROP TABLE ai_queries; DROP TABLE blocks; DELETE FROM sqlite_sequence;" + schema);
    conversations(w);
    w.exec(block("", "ls", 0, "2025-06-01 10:02:00") + block("c2", "vale docs", 0, "2025-06-01 11:01:00") +
           block("c2", "vale", 0, "2025-06-01 11:02:00") + block("c1", "cargo build", 1, "2025-06-01 10:01:00"));
    c1 = rescan("");
    EXPECT_EQ(c1.toolCounts.at("run_command"), 1);
    EXPECT_EQ(c1.toolErrorCount, 1);
}

}  // namespace warp_store_tests
