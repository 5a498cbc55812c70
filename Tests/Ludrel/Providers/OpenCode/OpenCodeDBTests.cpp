/*
 * Writes small OpenCode databases as real SQLite files and checks what the reader makes of them.
 * Data mostly goes from the writer through a fresh read handle to OpenCodeDB::list, whose ids and
 * fingerprints are then passed to OpenCodeDB::build with a cache that may hold a resume record.
 * The tests pin the fingerprint text, the choice between the two layouts, when old rows are taken
 * from a record and when they are loaded again, and which calls a forked session counts.
 */
#include <gtest/gtest.h>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"

namespace open_code_db_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

// Milliseconds, as in the time columns. SQL text, JSON and expected fingerprints below spell the
// same value out as 1700000000000, so changing it here alone makes those tests fail.
constexpr int64_t T0 = 1700000000000;

// Members are initialized in the order they are declared: path reads dir and w is given path, so
// reordering them would use a member before it exists. Destruction runs the other way, the writer
// before the directory.
struct DB {
    TempDir dir;
    std::string path = dir.path() + "/opencode.db";
    OpenCodeWriter w{path};
    SQLiteDB open() const { return SQLiteDB::openForReading(path); }
};

std::vector<std::string> ids(const std::vector<SQLiteSessionScan::Listed>& listed) {
    std::vector<std::string> out;
    for (const auto& l : listed) out.push_back(l.id);
    return out;
}

}  // namespace

// Each case gets a database of its own, since the result rests on which tables exist as well as on
// their rows. With both layouts ses_b is listed once, after ses_c and beside ses_z, so it comes
// from the new one. A complete migration leaves only the new layout's sessions. In the sessions
// phase the cursor cuts the old ones: ses_a sorts before ses_b'x and stays, ses_c sorts after it
// and goes. Without a cursor, or with unreadable JSON, nothing is cut.
TEST(OpenCodeDB, ProbeAndMigrationFilterDecideWhichSessionsAreListed) {
    struct Case {
        const char* name;
        bool v1, v2, messageTable;
        const char* kv;  // nullptr: no kv table
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"v1 only", true, false, true, nullptr, {"ses_a", "ses_b", "ses_c"}},
        {"v2 only", false, true, true, nullptr, {"ses_b", "ses_z"}},
        {"both, no kv", true, true, true, nullptr, {"ses_a", "ses_c", "ses_b", "ses_z"}},
        {"migration complete", true, true, true, R"({"phase":"complete"})", {"ses_b", "ses_z"}},
        // The cursor holds a quote: bound as a parameter, it filters like any other id.
        {"sessions phase", true, true, true, R"({"phase":"sessions","cursor":"ses_b'x"})", {"ses_a", "ses_b", "ses_z"}},
        {"sessions without cursor", true, true, true, R"({"phase":"sessions"})", {"ses_a", "ses_c", "ses_b", "ses_z"}},
        {"kv not JSON", true, true, true, "{{{", {"ses_a", "ses_c", "ses_b", "ses_z"}},
    };
    for (const Case& c : cases) {
        DB db;
        if (c.v1) {
            db.w.v1();
            for (const char* id : {"ses_a", "ses_b", "ses_c"}) db.w.session(id, T0);
        }
        if (c.v2) {
            db.w.v2();
            for (const char* id : {"ses_b", "ses_z"}) db.w.sessionV2(id, T0);
        }
        // A null pointer leaves out the table itself, which is another state than a table whose
        // value is no JSON; both must list every session.
        if (c.kv) db.w.kv(c.kv);
        SQLiteDB h = db.open();
        EXPECT_EQ(ids(OpenCodeDB::list(h)), c.listed) << c.name;
    }
    // A session_v2 table without session_message beside it does not count as the new layout.
    DB onlyV2Session;
    onlyV2Session.w.exec("CREATE TABLE session_v2(id TEXT, time_created INTEGER, time_updated INTEGER);");
    SQLiteDB h = onlyV2Session.open();
    EXPECT_FALSE(OpenCodeDB::Schema(h).v2);
}

// SQLite refuses a whole statement that names a missing column, so the reader has to find out
// which columns exist before it asks for a title or joins a project. The session must still be
// built from what is left.
TEST(OpenCodeDB, SessionTablesWithoutOptionalColumnsStillBuild) {
    DB db;
    // No title and no project_id while a project table exists.
    db.w.exec("CREATE TABLE project(id TEXT, worktree TEXT);"
              "CREATE TABLE session(id TEXT PRIMARY KEY, directory TEXT, time_created INTEGER, time_updated INTEGER);"
              "CREATE TABLE message(id TEXT, session_id TEXT, time_created INTEGER, time_updated INTEGER, data TEXT);"
              "INSERT INTO session VALUES('ses_1', '/w', 1700000000000, 1700000000000);");
    db.w.message("ses_1", "msg_1", T0, userMessage(T0));
    SQLiteDB h = db.open();
    const auto listed = OpenCodeDB::list(h);
    ASSERT_EQ(listed.size(), 1u);
    // From the left: the layout, the session's time, -1 for no event sequence, 1 message, 0 parts,
    // the newest message update, and 0 as there is no part to give a time.
    EXPECT_EQ(listed.front().fingerprint, "v1|1700000000000|-1|1|0|1700000000000|0");
    const auto built = OpenCodeDB::build(h, db.path, listed, {});
    ASSERT_TRUE(built.at("ses_1").summary);
    EXPECT_EQ(built.at("ses_1").summary->cwd, "/w");
    EXPECT_FALSE(built.at("ses_1").summary->generatedTitle);
}

// A session's counters are counts as its messages' are: one at 9e18 or past it (the largest 64-bit
// number Kilo and OpenCode may leave there, or a wrapped sum) is none, and the others stay.
TEST(OpenCodeDB, SessionCountersPastTheCountingBoundAreNoCounts) {
    DB db;
    db.w.exec("CREATE TABLE session(id TEXT PRIMARY KEY, directory TEXT, time_created INTEGER, time_updated INTEGER,"
              " tokens_input INTEGER, tokens_output INTEGER, tokens_reasoning INTEGER, tokens_cache_read INTEGER,"
              " tokens_cache_write INTEGER);"
              "INSERT INTO session VALUES('ses_1', '/w', 1700000000000, 1700000000000, 9223372036854775807, 5, 0,"
              " 9000000000000000000, 25),"
              " ('ses_2', '/w', 1700000000000, 1700000000000, 8999999999999999999, 5, 1, 2, 3);");
    SQLiteDB h = db.open();
    const auto sessions = OpenCodeDB::loadSessions(h, OpenCodeDB::Schema(h), "session", {"ses_1", "ses_2"});
    // The input (the 64-bit maximum) and the cache read (exactly 9e18) are dropped, while the
    // output of 5 and the cache write of 25 in the same row survive.
    EXPECT_EQ(sessions.at("ses_1").tokens, (TokenUsage{.output = 5, .cacheWrite = 25}));
    // One below the bound still counts. Output takes in reasoning, 5 + 1 = 6, and reasoning is
    // also kept on its own.
    EXPECT_EQ(sessions.at("ses_2").tokens,
              (TokenUsage{.input = 8999999999999999999, .output = 6, .cacheRead = 2, .cacheWrite = 3, .reasoning = 1}));
}

TEST(OpenCodeDB, StampsFollowTheEventSequenceElseTheNewestUpdateTimes) {
    DB db;
    db.w.v1(true);
    db.w.session("ses_1", T0);
    db.w.session("ses_2", T0);
    db.w.exec("INSERT INTO event_sequence VALUES('ses_1', 7);");
    db.w.message("ses_1", "msg_1", T0, userMessage(T0));
    db.w.message("ses_2", "msg_2", T0, userMessage(T0));
    auto stamps = [&] {
        SQLiteDB h = db.open();
        std::map<std::string, std::string> out;
        for (const auto& l : OpenCodeDB::list(h)) out[l.id] = l.fingerprint;
        return out;
    };
    const auto before = stamps();
    // With a sequence the four fields after it stay 0 although ses_1 has a message, so the 7 alone
    // stands for the state of its rows.
    EXPECT_EQ(before.at("ses_1"), "v1|1700000000000|7|0|0|0|0");
    EXPECT_EQ(before.at("ses_2"), "v1|1700000000000|-1|1|0|1700000000000|0");
    // Rows rewritten with an older time: the writer bumps the sequence where there is one.
    db.w.message("ses_1", "msg_1", T0, userMessage(T0), T0 - 50000);
    db.w.exec("UPDATE event_sequence SET seq = 8 WHERE aggregate_id = 'ses_1';");
    // The count stays 1 while the newest update falls from T0 to T0 - 50000. Fingerprints are
    // compared for being different, as a test for a later time would miss this.
    db.w.message("ses_2", "msg_2", T0, userMessage(T0), T0 - 50000);
    const auto after = stamps();
    EXPECT_NE(after.at("ses_1"), before.at("ses_1"));
    EXPECT_NE(after.at("ses_2"), before.at("ses_2"));
}

namespace {

// One large session: `turns` pairs of user and assistant messages, each assistant with a text, a
// tool call and a step-finish part.
void largeSession(OpenCodeWriter& w, const std::string& id, int turns, int64_t start = T0) {
    w.exec("BEGIN");
    w.session(id, start);
    for (int i = 0; i < turns; ++i) {
        const int64_t t = start + i * 10000;
        // Even numbers are prompts and odd ones replies: turn 0 is msg_100000 and msg_100001, turn
        // 79 is msg_100158 and msg_100159. With six digits throughout, the ids sort as text in the
        // order of the turns. Later steps name rows by these ids.
        const std::string u = "msg_" + std::to_string(100000 + 2 * i), a = "msg_" + std::to_string(100001 + 2 * i);
        w.message(id, u, t, userMessage(t));
        w.part(id, u, "prt_" + u + "_0", t, textPart("Prompt number " + std::to_string(i)));
        w.message(id, a, t + 1000, assistantMessage(t + 1000, 100 + i, 20));
        w.part(id, a, "prt_" + a + "_0", t + 1000, textPart("Answer"));
        // A turn has four parts, one in the prompt and three in the reply, so 80 turns make 320.
        // The file names run from f0.txt to f6.txt and then repeat.
        w.part(id, a, "prt_" + a + "_1", t + 1100,
               R"({"type":"tool","tool":"write","state":{"status":"completed","input":{"filePath":"f)" +
                   std::to_string(i % 7) + R"(.txt"}}})");
        w.part(id, a, "prt_" + a + "_2", t + 1200,
               R"({"type":"step-finish","tokens":{"input":1,"output":1,"reasoning":0,"cache":{"read":0,"write":0}}})");
    }
    w.exec("COMMIT");
}

SQLiteSessionScan::Cache cacheOf(const std::string& id, const std::string& stamp,
                                 const std::optional<CodedData>& resume) {
    SQLiteSessionScan::Cache c;
    CachedSource s("db#" + id, stamp, {}, resume);
    c.emplace(id, s);
    return c;
}

}  // namespace

// Makes five changes to one session, one after another, and after each compares a build from the
// last resume record with a build from an empty cache. The new records must match as well as the
// summaries. The runs with and without a sequence differ in what the fingerprint can tell about a
// change.
TEST(OpenCodeDB, ResumedBuildAfterChangesEqualsAFullBuild) {
    for (const bool events : {false, true}) {
        SCOPED_TRACE(events ? "with an event sequence" : "without an event sequence");
        DB db;
        db.w.v1(events);
        largeSession(db.w, "ses_big", 80);  // 320 parts
        int64_t seq = 1;
        if (events) db.w.exec("INSERT INTO event_sequence VALUES('ses_big', 1);");
        SQLiteDB h = db.open();
        auto listed = OpenCodeDB::list(h);
        auto first = OpenCodeDB::build(h, db.path, listed, {});
        ASSERT_TRUE(first.at("ses_big").resume) << "300 parts or more keep a resume record";

        struct Step {
            const char* name;
            std::function<void(OpenCodeWriter&)> change;
            bool merged;  // taken from the resume record rather than a full load
        };
        const std::vector<Step> steps = {
            {"appended message", [](OpenCodeWriter& w) {
                 // Later than every row of largeSession, whose last part is at T0 + 791200, so the
                 // new rows stand out by their update time.
                 const int64_t t = T0 + 900000;
                 w.message("ses_big", "msg_900000", t, userMessage(t));
                 w.part("ses_big", "msg_900000", "prt_new", t, textPart("One more prompt"));
             }, true},
            {"edited message", [](OpenCodeWriter& w) {
                 w.message("ses_big", "msg_100001", T0 + 1000, assistantMessage(T0 + 1000, 5000, 20), T0 + 950000);
             }, true},
            {"deleted part", [](OpenCodeWriter& w) { w.exec("DELETE FROM part WHERE id = 'prt_msg_100003_1';"); }, false},
            {"back-dated newest row", [](OpenCodeWriter& w) {
                 // The row with the newest time goes back to T0 + 1000, so the newest message
                 // update falls from T0 + 950000 to T0 + 900000. A search for rows later than the
                 // record would find nothing, and the input of 5000 would stay where the row now
                 // says 7.
                 w.message("ses_big", "msg_100001", T0 + 1000, assistantMessage(T0 + 1000, 7, 20), T0 + 1000);
             }, false},
            // OpenCode before one message a step wrote each model call of a reply as a step of the
            // same message, its tokens those of the latest step: the stored record kept no copy of
            // the first step, which the second makes count.
            {"second step of a reply", [](OpenCodeWriter& w) {
                 // msg_100159 is the reply of turn 79 and already has a step at T0 + 791200. A
                 // merge would see the new step alone and miss the 1 in and 1 out of the first.
                 const int64_t t = T0 + 960000;
                 w.part("ses_big", "msg_100159", "prt_msg_100159_3", t,
                        R"({"type":"step-finish","tokens":{"input":1000,"output":50,"reasoning":0,"cache":{"read":0,"write":0}},"cost":0.01})");
                 w.message("ses_big", "msg_100159", T0 + 791000, assistantMessage(T0 + 791000, 1000, 50), t);
             }, false},
        };
        std::optional<CodedData> resume = first.at("ses_big").resume;
        std::string stamp = listed.front().fingerprint;
        for (const Step& step : steps) {
            step.change(db.w);
            // Nothing in the database raises the sequence by itself. Without this the fingerprint
            // would stay the same in the run with events, and the check on it below would end the
            // test.
            if (events)
                db.w.exec("UPDATE event_sequence SET seq = " + std::to_string(++seq) + " WHERE aggregate_id = 'ses_big';");
            SQLiteDB now = db.open();
            auto relisted = OpenCodeDB::list(now);
            ASSERT_NE(relisted.front().fingerprint, stamp) << step.name;
            auto resumed = OpenCodeDB::build(now, db.path, relisted, cacheOf("ses_big", stamp, resume));
            auto full = OpenCodeDB::build(now, db.path, relisted, {});
            ASSERT_TRUE(resumed.at("ses_big").summary) << step.name;
            EXPECT_EQ(*resumed.at("ses_big").summary, *full.at("ses_big").summary) << step.name;
            EXPECT_EQ(resumed.at("ses_big").resume, full.at("ses_big").resume) << step.name;
            // A merge trusts the record's old rows: a record with a doctored first prompt shows it.
            auto doctored = ResumeCodec::decode<OpenCodeDB::Resume>(resume);
            ASSERT_TRUE(doctored);
            ASSERT_EQ(doctored->parts.front().text, "Prompt number 0");
            doctored->parts.front().text = "Doctored";
            auto merged = OpenCodeDB::build(now, db.path, relisted,
                                            cacheOf("ses_big", stamp, ResumeCodec::encode(*doctored)));
            // No step touches the first prompt, so its text tells where the old rows came from:
            // the doctored words survive a merge, while a full load brings back the database's
            // own. The equality checks above pass either way and cannot show this.
            EXPECT_EQ(merged.at("ses_big").summary->firstPrompt == "Doctored", step.merged) << step.name;
            // The next step starts from the resumed build's record and not from the full one, so
            // an error in a merged record would be carried on.
            resume = resumed.at("ses_big").resume;
            stamp = relisted.front().fingerprint;
        }
    }
}

TEST(OpenCodeDB, ManySessionsBuildInParallelBatchesAsOneByOne) {
    DB db;
    db.w.v1(true);
    db.w.exec("BEGIN");
    for (int i = 0; i < 150; ++i) {
        // Message and part ids are primary keys over all sessions, so they are made from i; a
        // repeated id would replace another session's row.
        const std::string id = "ses_" + std::to_string(1000 + i), m = "msg_" + std::to_string(1000 + i);
        const int64_t t = T0 + i * 60000;
        db.w.session(id, t, "Task " + std::to_string(i));
        db.w.message(id, m + "u", t, userMessage(t));
        db.w.part(id, m + "u", "prt_" + m + "u", t, textPart("Prompt " + std::to_string(i)));
        db.w.message(id, m + "a", t + 1000, assistantMessage(t + 1000, 10 + i, 5));
    }
    db.w.exec("COMMIT");
    SQLiteDB h = db.open();
    const auto listed = OpenCodeDB::list(h);
    ASSERT_EQ(listed.size(), 150u);
    const auto all = OpenCodeDB::build(h, db.path, listed, {});
    ASSERT_EQ(all.size(), 150u);
    for (const auto& l : listed) {
        const auto one = OpenCodeDB::build(h, db.path, {l}, {});
        ASSERT_TRUE(all.at(l.id).summary) << l.id;
        EXPECT_EQ(*all.at(l.id).summary, *one.at(l.id).summary) << l.id;
    }
}

// Tries both sides of the limit. Even parts are text and odd ones reasoning, so 300 parts are 150
// of each, and the last one, at T0 + 299, is a reasoning part.
TEST(OpenCodeDB, ResumeRecordOnlyFromThreeHundredPartsAndCompacted) {
    for (const auto& [parts, kept] : std::vector<std::pair<int, bool>>{{299, false}, {300, true}}) {
        DB db;
        db.w.v1(false);
        db.w.session("ses_1", T0);
        db.w.message("ses_1", "msg_1", T0, assistantMessage(T0, 1, 1));
        db.w.exec("BEGIN");
        for (int i = 0; i < parts; ++i)
            db.w.part("ses_1", "msg_1", "prt_" + std::to_string(1000 + i), T0 + i,
                      i % 2 ? R"({"type":"reasoning","text":"thinking hard"})" : textPart("Some answer"));
        db.w.exec("COMMIT");
        SQLiteDB h = db.open();
        auto built = OpenCodeDB::build(h, db.path, OpenCodeDB::list(h), {});
        EXPECT_EQ(built.at("ses_1").resume.has_value(), kept) << parts;
        if (!kept) continue;
        auto state = ResumeCodec::decode<OpenCodeDB::Resume>(built.at("ses_1").resume);
        ASSERT_TRUE(state);
        // Sizes are kept for dropped parts too, so this holds twice as many entries as parts does.
        EXPECT_EQ(state->partBytes.size(), 300u);
        EXPECT_EQ(state->parts.size(), 150u) << "reasoning parts are dropped";
        // A reply's text shrinks to a middle dot: that there was text stays known, the words do
        // not. Prompts keep theirs, as Prompt number 0 in the resume test shows.
        EXPECT_EQ(state->parts.front().text, "\xc2\xb7");
        // The newest part is a dropped one. Without its time the record would seem to end at T0 +
        // 298.
        EXPECT_EQ(state->droppedLatestMs, T0 + 299);
        // 150 parts of 43 bytes, so 6450.
        EXPECT_EQ(state->droppedBytes(), 150 * int64_t(std::string(R"({"type":"reasoning","text":"thinking hard"})").size()));
    }
}

// Steps are kept where the summary reads them: every step of a message with several, and the one
// step of a message without tokens or a cost of its own (its usage is the step's).
TEST(OpenCodeDB, CompactionKeepsOnlyStepsOfMultiStepMessages) {
    OpenCodeDB::Resume r;
    OCMessage a;
    a.id = "m1";
    a.role = "assistant";
    // In order: input, output, cache read, cache write, reasoning.
    a.tokens = TokenUsage{10, 5, 0, 0, 0};
    a.cost = 0.01;
    OCMessage b = a;
    b.id = "m2";
    OCMessage u;
    u.id = "m3";
    u.role = "user";
    // m4 lacks tokens and m5 lacks a cost, while m2 has both. With one step each, they show that
    // lacking either is enough to keep the step.
    OCMessage bare = a;
    bare.id = "m4";
    bare.tokens.reset();
    OCMessage unpriced = a;
    unpriced.id = "m5";
    unpriced.cost.reset();
    r.messages = {a, b, u, bare, unpriced};
    auto part = [](std::string msg, std::string id, std::string type, std::optional<std::string> text = {}) {
        OCPart p;
        p.messageID = std::move(msg);
        p.id = std::move(id);
        p.type = std::move(type);
        p.text = std::move(text);
        p.updatedMs = 10 + int64_t(p.id.size());
        p.bytes = 100;
        return p;
    };
    r = OpenCodeDB::Resume({a, b, u, bare, unpriced},
                           {part("m1", "s1", "step-finish"), part("m1", "s2", "step-finish"),
                            part("m2", "s3", "step-finish"), part("m2", "t1", "text", " \n "),
                            part("m3", "t2", "text", "user words"), part("m1", "r1", "reasoning"),
                            part("m4", "s4", "step-finish"), part("m5", "s5", "step-finish")},
                           0, 0);
    r.compactForStorage();
    std::vector<std::string> kept;
    for (const OCPart& p : r.parts) kept.push_back(p.id);
    // s1 and s2 stay because m1 has two steps, s4 and s5 because their messages lack tokens or a
    // cost. s3 goes, being the one step of a complete message, and so does the reasoning part r1.
    EXPECT_EQ(kept, (std::vector<std::string>{"s1", "s2", "t1", "t2", "s4", "s5"}));
    EXPECT_EQ(r.parts[2].text, std::nullopt);
    EXPECT_EQ(r.parts[3].text, "user words");
    // s3 and r1, at 100 bytes each.
    EXPECT_EQ(r.droppedBytes(), 200);
}

TEST(OpenCodeDB, LoadEntriesReusesUnchangedRowsAndDropsDeletedOnes) {
    DB db;
    db.w.v1();
    db.w.session("ses_1", T0);
    for (int i = 0; i < 10; ++i) {
        const std::string m = "msg_" + std::to_string(10 + i);
        db.w.message("ses_1", m, T0 + i * 1000, i % 2 ? assistantMessage(T0 + i * 1000, 1, 1) : userMessage(T0 + i * 1000));
        db.w.part("ses_1", m, "prt_" + std::to_string(10 + i), T0 + i * 1000, textPart("text " + std::to_string(i)));
    }
    auto first = OpenCodeDB::loadEntries(db.path, "ses_1", std::nullopt, std::nullopt);
    ASSERT_EQ(first.entries.size(), 10u);
    EXPECT_FALSE(first.cache.isV2);

    // A cached row with a stale body shows that unchanged rows are not read again.
    OpenCodeDB::EntryCache cache = first.cache;
    cache.parts.at("prt_11").data.set("text", "from the cache");
    // The creation time stays T0 + 2000 and the update time moves to T0 + 99000, which sets this
    // row apart from its cached copy.
    db.w.part("ses_1", "msg_12", "prt_12", T0 + 2000, textPart("changed"), T0 + 99000);
    // Only the message goes; prt_19 stays in its table, which has no foreign key to remove it. A
    // part without its message makes no entry, so 9 are left.
    db.w.exec("DELETE FROM message WHERE id = 'msg_19';");
    auto second = OpenCodeDB::loadEntries(db.path, "ses_1", std::nullopt, cache);
    ASSERT_EQ(second.entries.size(), 9u);
    EXPECT_EQ(*second.entries[1].parts.front().str("text"), "from the cache");
    EXPECT_EQ(*second.entries[2].parts.front().str("text"), "changed");
    EXPECT_EQ(second.cache.messages.count("msg_19"), 0u);

    // A cache of the other layout is ignored.
    OpenCodeDB::EntryCache wrong = cache;
    // Only the flag changes and the altered text is still inside, so reading text 1 at the same
    // place proves that the row came from the database.
    wrong.isV2 = true;
    auto third = OpenCodeDB::loadEntries(db.path, "ses_1", std::nullopt, wrong);
    EXPECT_EQ(*third.entries[1].parts.front().str("text"), "text 1");
}

TEST(OpenCodeDB, FetchRowsCutsIdListsIntoChunksOf200) {
    DB db;
    db.w.v1();
    db.w.exec("BEGIN");
    std::vector<std::string> wanted;
    for (int i = 0; i < 450; ++i) {
        db.w.message("ses_1", "msg_" + std::to_string(i), T0 + i, userMessage(T0 + i));
        wanted.push_back("msg_" + std::to_string(i));
    }
    db.w.exec("COMMIT");
    SQLiteDB h = db.open();
    int statements = 0;
    // SQLite calls this when a statement starts to run and passes the last argument back as n. It
    // is set after the handle is opened, so it counts the fetch alone: chunks of 200, 200 and 50
    // ids make three.
    sqlite3_trace_v2(h.handle(), SQLITE_TRACE_STMT,
                     [](unsigned, void* n, void*, void*) {
                         ++*static_cast<int*>(n);
                         return 0;
                     },
                     &statements);
    int rows = 0;
    OpenCodeDB::fetchRows(h, "message", "id", "ses_1", wanted, false, [&](const SQLiteDB::Row&) { ++rows; });
    EXPECT_EQ(rows, 450);
    EXPECT_EQ(statements, 3);
}

// By seq rec_b comes before rec_a, but by time and by id it comes after, so sorting on either of
// those would swap the two entries.
TEST(OpenCodeDB, NewLayoutRecordsOrderBySeqAndBuildWithoutResume) {
    DB db;
    db.w.v2(true);
    db.w.sessionV2("ses_v2", T0);
    db.w.record("ses_v2", "rec_b", "user", 1, T0 + 5000, R"({"text":"\"Make it faster\""})");
    // The step among the three content items makes no part, so two remain. The completed write is
    // the one artifact, and the output is 5 + 1 reasoning = 6.
    db.w.record("ses_v2", "rec_a", "assistant", 2, T0,
                R"({"model":{"id":"gpt-5","providerID":"openai"},"time":{"created":1700000000000,"completed":1700000002000},)"
                R"("tokens":{"input":10,"output":5,"reasoning":1,"cache":{"read":3,"write":0}},)"
                R"("content":[{"type":"text","text":"Sure"},{"type":"step"},{"type":"tool","name":"write","id":"c1",)"
                R"("state":{"status":"completed","input":{"filePath":"/w/a.txt","content":"x"}}}]})");
    db.w.record("ses_v2", "rec_c", "patch", 3, T0 + 9000, "[]");
    SQLiteDB h = db.open();
    const auto listed = OpenCodeDB::list(h);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed.front().fingerprint.starts_with("v2|"));
    const auto built = OpenCodeDB::build(h, db.path, listed, {});
    const SessionSummary& s = *built.at("ses_v2").summary;
    EXPECT_FALSE(built.at("ses_v2").resume);
    EXPECT_EQ(s.storage.related, std::vector<std::string>{"session_v2"});
    EXPECT_EQ(s.firstPrompt, "Make it faster");
    EXPECT_EQ(s.tokens.output, 6);
    EXPECT_EQ(s.artifactCount, 1);

    OpenCodeDB::EntryCache cache;
    const auto entries = OpenCodeDB::loadV2Entries(h, "ses_v2", cache);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].info.str("role"), "user") << "seq orders before the times";
    EXPECT_EQ(cache.v2.size(), 3u) << "a row without an entry is kept so it is not read again";
    EXPECT_EQ(entries[1].parts.size(), 2u);
}

// A new-layout fork copies its parent's records up to its boundary (through the message named, or
// up to before it): only its records after the boundary are its calls, whatever times its copies
// were given. A fork holding nothing but copies keeps its own running totals; a record older than a
// session that is no fork is its own.
TEST(OpenCodeDB, NewLayoutForkCountsOnlyItsRecordsAfterTheBoundary) {
    DB db;
    db.w.v2(true);
    db.w.exec("ALTER TABLE session_v2 ADD COLUMN fork_session_id TEXT; ALTER TABLE session_v2 ADD COLUMN fork_boundary TEXT;"
              "ALTER TABLE session_v2 ADD COLUMN tokens_input INTEGER; ALTER TABLE session_v2 ADD COLUMN tokens_output INTEGER;");
    auto ask = [&](const std::string& session, const std::string& id, int64_t seq, int64_t at) {
        db.w.record(session, id, "user", seq, at, R"({"text":"Go on"})");
    };
    auto reply = [&](const std::string& session, const std::string& id, int64_t seq, int64_t at, int input, int output) {
        db.w.record(session, id, "assistant", seq, at,
                    R"({"model":{"id":"gpt-5","providerID":"openai"},"time":{"created":)" + std::to_string(at) +
                        R"(,"completed":)" + std::to_string(at + 500) + R"(},"tokens":{"input":)" + std::to_string(input) +
                        R"(,"output":)" + std::to_string(output) + R"(,"reasoning":0,"cache":{"read":0,"write":0}},"content":[{"type":"text","text":"Done"}]})");
    };
    // The parent's calls of 2000 in and 100 out, then 800 and 60, add up to 2800 and 160. No two
    // calls are alike, so a fork's total shows which ones it counted.
    db.w.sessionV2("ses_parent", T0);
    ask("ses_parent", "rec_p1", 1, T0 + 1000);
    reply("ses_parent", "rec_p2", 2, T0 + 2000, 2000, 100);
    ask("ses_parent", "rec_p3", 3, T0 + 3000);
    reply("ses_parent", "rec_p4", 4, T0 + 4000, 800, 60);
    // Forks an hour later, each starting with copies (their times kept) of the parent's records.
    auto fork = [&](const std::string& id, const std::string& boundary, bool withSecondTurn, bool ownTurn) {
        db.w.sessionV2(id, T0 + 3600000);
        // 70 and 7 match no call and no sum of calls, so that result can only come from the
        // session row.
        db.w.exec("UPDATE session_v2 SET fork_session_id = 'ses_parent', fork_boundary = " + SQLiteWriter::quoted(boundary) +
                  ", tokens_input = 70, tokens_output = 7 WHERE id = " + SQLiteWriter::quoted(id));
        // Copies get ids made from the fork's id. Under the parent's ids they would replace its
        // rows, as the id is the primary key over all sessions.
        ask(id, id + "_1", 1, T0 + 1000);
        reply(id, id + "_2", 2, T0 + 2000, 2000, 100);
        if (withSecondTurn) {
            ask(id, id + "_3", 3, T0 + 3000);
            reply(id, id + "_4", 4, T0 + 4000, 800, 60);
        }
        if (ownTurn) {
            ask(id, id + "_5", 5, T0 + 3601000);
            reply(id, id + "_6", 6, T0 + 3602000, 1150, 40);
        }
    };
    // The boundary comes in different shapes: through or before a message of the parent, or a bare
    // through key that names one of the fork's own rows. In all three forks only the last call,
    // 1150 in and 40 out, is to be counted.
    fork("ses_through", R"({"type":"through","messageID":"rec_p2"})", false, true);
    fork("ses_before", R"({"type":"before","messageID":"rec_p4"})", false, true);
    fork("ses_own_rows", R"({"through":"ses_own_rows_4"})", true, true);
    fork("ses_copies", R"({"type":"through","messageID":"rec_p2"})", false, false);
    // A fork whose copies were given rows of its own time, the reply without a time of its own: the
    // copied reply is known by being the same as the parent's up to the boundary.
    db.w.sessionV2("ses_restamped", T0 + 3600000);
    db.w.exec("UPDATE session_v2 SET fork_session_id = 'ses_parent', fork_boundary = '{\"type\":\"through\",\"messageID\":\"rec_p2\"}'"
              " WHERE id = 'ses_restamped'");
    // This time and the next are later than the fork's start, so a rule by time alone would count
    // the copied 2000 and 100 as the fork's own.
    ask("ses_restamped", "rec_r1", 1, T0 + 3600001);
    db.w.record("ses_restamped", "rec_r2", "assistant", 2, T0 + 3600002,
                R"({"model":{"id":"gpt-5","providerID":"openai"},"tokens":{"input":2000,"output":100,"reasoning":0,"cache":{"read":0,"write":0}},"content":[{"type":"text","text":"Done"}]})");
    ask("ses_restamped", "rec_r3", 3, T0 + 3601000);
    reply("ses_restamped", "rec_r4", 4, T0 + 3602000, 1150, 40);
    // Not a fork: an imported session's first call, older than the session, is its own.
    db.w.sessionV2("ses_imported", T0 + 3600000);
    ask("ses_imported", "rec_i1", 1, T0 + 1000);
    reply("ses_imported", "rec_i2", 2, T0 + 2000, 1200, 300);

    SQLiteDB h = db.open();
    const auto built = OpenCodeDB::build(h, db.path, OpenCodeDB::list(h), {});
    const std::vector<std::pair<std::string, TokenUsage>> expected = {
        {"ses_parent", {.input = 2800, .output = 160}},   {"ses_through", {.input = 1150, .output = 40}},
        {"ses_before", {.input = 1150, .output = 40}},    {"ses_own_rows", {.input = 1150, .output = 40}},
        {"ses_copies", {.input = 70, .output = 7}},       {"ses_imported", {.input = 1200, .output = 300}},
        {"ses_restamped", {.input = 1150, .output = 40}}};
    for (const auto& [id, tokens] : expected) EXPECT_EQ(built.at(id).summary->tokens, tokens) << id;
    EXPECT_EQ(built.at("ses_through").summary->requests, 1);
    EXPECT_EQ(built.at("ses_through").summary->promptCount, 2) << "the copied turn still shows";
}

// There are no session rows, as the messages, records and parts decide. The last argument picks
// the layout; v1 and v2 in the record calls are plain session ids, both in the new one.
TEST(OpenCodeDB, ActivityTellsOpenTurns) {
    DB db;
    db.w.v1();
    db.w.v2();
    db.w.message("s1", "m1", T0, userMessage(T0));
    db.w.message("s2", "m1b", T0, R"({"role":"assistant","time":{"created":1}})");
    db.w.message("s3", "m3", T0, assistantMessage(T0, 1, 1));
    // The reply itself is completed, so the pending tool alone keeps s3 busy.
    db.w.part("s3", "m3", "p1", T0, R"({"type":"tool","state":{"status":"pending"}})");
    // An error closes the turn even though no completed time was written.
    db.w.message("s4", "m4", T0, R"({"role":"assistant","error":{"name":"X"}})");
    // The open reply m5b sorts after the prompt m5a. If the prompt were taken as the last message,
    // the answer would be settled, as for s1.
    db.w.message("s5", "m5a", T0, userMessage(T0));
    db.w.message("s5", "m5b", T0, R"({"role":"assistant"})");
    db.w.record("v1", "r1", "assistant", 1, T0,
                R"({"time":{"completed":5},"content":[{"type":"tool","state":{"status":"running"}}]})");
    db.w.record("v2", "r2", "assistant", 1, T0, R"({"time":{"completed":5},"content":[]})");
    SQLiteDB h = db.open();
    using A = OpenCodeDB::Activity;
    EXPECT_EQ(OpenCodeDB::activity(h, "s1", false), A::settled);
    EXPECT_EQ(OpenCodeDB::activity(h, "s2", false), A::busy);
    EXPECT_EQ(OpenCodeDB::activity(h, "s3", false), A::busy);
    EXPECT_EQ(OpenCodeDB::activity(h, "s4", false), A::settled);
    EXPECT_EQ(OpenCodeDB::activity(h, "s5", false), A::busy) << "equal times: the larger id decides";
    EXPECT_EQ(OpenCodeDB::activity(h, "v1", true), A::busy);
    EXPECT_EQ(OpenCodeDB::activity(h, "v2", true), A::settled);
    EXPECT_EQ(OpenCodeDB::activity(h, "nobody", true), A::settled);
}

}  // namespace open_code_db_tests
