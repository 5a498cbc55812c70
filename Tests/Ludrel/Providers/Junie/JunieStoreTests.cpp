/*
 * Feeds JunieStore small logs, index rows, instance files and chain files and compares the results
 * value by value. One long log, kLog, serves three tests: parsed in one go, read in pieces through
 * ResumableJSONL, and summarised together with an index row. Inside a Fold, a request or step id
 * marks the place of an entry, and later records with that id change the entry. The other tests
 * cover the index, the instances and the IDE chains, including input that has to be skipped.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Providers/Junie/JunieTranscriptParser.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/TestSupport.h"

namespace junie_store_tests {

using namespace ludrel;
using namespace ludrel::testing;
using K = TesselEvent::Kind;

namespace {

// A session's log in Junie's event format, one record per line.
constexpr const char* kLog =
    R"({"timestampMs":1735776000000,"kind":"SessionTitleSetEvent","name":"Fix the login form"})" "\n"
    R"({"timestampMs":1735776001000,"kind":"UserPromptEvent","prompt":"first try","requestId":"r1","delivery":"Failed"})" "\n"
    R"({"timestampMs":1735776002000,"kind":"UserPromptEvent","presentablePrompt":"  Fix the login form  ","prompt":"raw","requestId":"r2"})" "\n"
    R"({"timestampMs":1735776003000,"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"MarkdownBlockUpdatedEvent","stepId":"s1","text":"Look"}}})" "\n"
    R"({"timestampMs":1735776004000,"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"MarkdownBlockUpdatedEvent","stepId":"s1","text":"Looking at the form"}}})" "\n"
    R"({"timestampMs":1735776005000,"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"LlmResponseMetadataEvent","modelUsage":[)"
    R"({"model":"claude-sonnet-4","inputTokens":1200,"outputTokens":"80","cacheInputTokens":400,"cacheCreateTokens":-3,"cost":0.02},)"
    R"({"model":"gpt-4.1-mini","inputTokens":0,"outputTokens":0,"cost":0},)"
    R"({"model":"gpt-4.1-mini","inputTokens":0,"outputTokens":0,"cost":-1}]}}})" "\n"
    R"({"timestampMs":1735776006000,"kind":"UserMessagesCommittedToHistory","userMessageIds":["r1","unknown",7]})" "\n"
    R"({"timestampMs":1735776007000,"kind":"UserPromptEvent","prompt":"first try, again","requestId":"r1"})" "\n"
    R"({"timestampMs":1735776008000,"kind":"SystemMessageEvent","text":"Same","details":"Same"})" "\n"
    R"({"timestampMs":1735776009000,"kind":"SystemMessageEvent","text":"","details":"Only details"})" "\n"
    R"({"timestampMs":1735776010000,"kind":"SystemMessageEvent","text":"Head","details":"Body"})" "\n"
    R"({"kind":"AgentTaskFailedEvent"})" "\n"
    R"({"timestampMs":1735776011000,"kind":"SessionTitleSetEvent","name":""})" "\n"
    R"({"timestampMs":1735776012000,"kind":"UserAsyncResponseEvent","entries":[{"question":"Which page?","answer":"Login"},{"answer":""},3]})" "\n"
    R"({"timestampMs":1735776013000,"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"ResultBlockUpdatedEvent","stepId":"s2","result":"<!-- ANSWER -->\nFixed the form."}}})" "\n"
    "not json\n"
    R"({"timestampMs":1735775000000,"kind":"SomethingNew"})" "\n"
    R"({"timestampMs":1735776014000,"kind":"UserResponseEvent","prompt":" thanks "})";

std::vector<std::pair<K, std::string>> shape(const std::vector<TesselEvent>& events) {
    std::vector<std::pair<K, std::string>> out;
    for (const TesselEvent& e : events) out.emplace_back(e.kind, e.text);
    return out;
}

}  // namespace

// An entry keeps the place where its id was first logged. "r1" fails, is committed and is logged
// again, yet stays ahead of "r2" with its newest text; step "s1" goes from "Look" to "Looking at
// the form" within one event. The line that is not JSON and the unknown kind add no event.
TEST(JunieStore, EventLogSlots) {
    TempDir dir;
    const JunieStore::Parsed p = JunieStore::parse(dir.file("events.jsonl", kLog));
    const std::vector<std::pair<K, std::string>> want = {
        {K::user, "first try, again"},  // failed, committed, then logged again: its first place
        {K::user, "Fix the login form"},
        {K::assistant, "Looking at the form"},
        {K::system, "Same"},
        {K::system, "Only details"},
        {K::system, "Head\n\nBody"},
        {K::system, "Agent task failed"},
        {K::user, "Which page?\nLogin\n\n"},
        {K::assistant, "Fixed the form."},
        {K::user, "thanks"},
    };
    std::vector<std::pair<K, std::string>> got = shape(p.events);
    ASSERT_EQ(got.size(), want.size());
    // The parsed text ends at "Login": the entry with an empty answer and the bare 3 add nothing.
    // The size check has to come first, since this indexes the eighth event.
    got[7].second += "\n\n";  // the answers are trimmed as a whole
    EXPECT_EQ(got, want);
    EXPECT_FALSE(p.events[6].at);
    EXPECT_EQ(p.title, "Fix the login form");
    EXPECT_EQ(p.failures, 1);
    // The earliest time, not the first line's: 1735775000000 ms stands near the end, in a record
    // of unknown kind, and becomes 1735775000 seconds. Such a record counts for the times though
    // it gives no event.
    EXPECT_EQ(p.firstTs, 1735775000.0);
    EXPECT_EQ(p.lastTs, 1735776014.0);
    EXPECT_EQ(p.usage.requests(), 2);  // the zero entry without cost counts; the one with cost -1 not
    // The output count is the string "80" and is read as a number; the cache creation count of -3
    // is taken as nothing.
    EXPECT_EQ(p.usage.total(), (TokenUsage{.input = 1200, .output = 80, .cacheRead = 400}));
    EXPECT_DOUBLE_EQ(p.usage.recordedCost(), 0.02);
    EXPECT_EQ(p.usage.models().count("gpt-4.1-mini"), 1u);

    const JunieStore::Parsed empty = JunieStore::parse(dir.file("empty.jsonl"));
    EXPECT_TRUE(empty.events.empty());
    EXPECT_FALSE(empty.firstTs);
    EXPECT_THROW(JunieStore::parse(dir.path() + "/missing.jsonl"), std::system_error);
}

// By the sixth record "r1" is dropped, "r2" has failed and the block of step "s" is overwritten
// with spaces, so none of the three entries is left.
TEST(JunieStore, DroppedPromptsAndEmptiedBlocksLeaveTheConversation) {
    JunieStore::Fold fold;
    for (const char* line : {
             R"({"kind":"UserPromptEvent","prompt":"a","requestId":"r1"})",
             R"({"kind":"UserPromptEvent","prompt":"b","requestId":"r2"})",
             R"({"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"MarkdownBlockUpdatedEvent","stepId":"s","text":"x"}}})",
             R"({"kind":"UserMessagesDroppedFromHistory","userMessageIds":["r1"]})",
             R"({"kind":"UserMessagesFailedInHistory","userMessageIds":["r2"]})",
             R"({"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"MarkdownBlockUpdatedEvent","stepId":"s","text":"  "}}})",
         })
        fold.ingest(*JSONText::parseObject(line));
    EXPECT_TRUE(fold.events().empty());
    fold.ingest(*JSONText::parseObject(R"({"kind":"UserPromptEvent","prompt":"late","requestId":"z"})"));
    fold.ingest(*JSONText::parseObject(
        R"({"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"MarkdownBlockUpdatedEvent","stepId":"s","text":"back"}}})"));
    // "back" was logged after "late" but stands before it, because step "s" got its place at its
    // first record and keeps it while it is empty.
    EXPECT_EQ(shape(fold.events()), (std::vector<std::pair<K, std::string>>{{K::assistant, "back"}, {K::user, "late"}}));
}

// Reading on from a cursor has to give what a single read gives. The first cut falls in the second
// record of step "s1", so text already read in one piece must still be replaced by the next.
TEST(JunieStore, TranscriptReadInPiecesEqualsOneRead) {
    TempDir dir;
    const std::string whole = kLog;
    const std::string path = dir.file("events.jsonl");
    // Cut inside a line, at a line end, and at the end.
    const std::vector<size_t> cuts = {whole.find("Looking") , whole.find("\n", whole.find("SystemMessageEvent")) + 1,
                                      whole.size()};
    std::optional<TranscriptCursor> cursor;
    Transcript last;
    for (size_t cut : cuts) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the read. Each version begins with the bytes of the one before, so the cursor
        // still fits.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        ResumableJSONL::Read read = ResumableJSONL::transcript(path, cursor, [] { return JunieTranscriptParser(); });
        cursor = read.cursor;
        last = read.transcript;
    }
    const Transcript once = ResumableJSONL::transcript(path, std::nullopt, [] { return JunieTranscriptParser(); }).transcript;
    EXPECT_EQ(last, once);
    EXPECT_EQ(once.items.size(), 10u);
    EXPECT_TRUE(once.notes.empty());
    for (const TranscriptItem& item : once.items) EXPECT_FALSE(item.tokens);
}

// A later row replaces the earlier one for its session as a whole: "a" loses its task name and
// project folder since the second row has none. Rows with an empty id, a number as id or broken
// JSON are skipped.
TEST(JunieStore, IndexLastRowWins) {
    TempDir dir;
    const std::string path = dir.file(
        "index.jsonl",
        R"({"sessionId":"a","taskName":"First","createdAt":1735776000000,"projectDir":"/p"})" "\n"
        R"({"sessionId":"a","createdAt":"2025-01-02T00:00:00Z","updatedAt":1735776060,"status":"done"})" "\n"
        R"({"sessionId":"","taskName":"x"})" "\n"
        R"({"sessionId":5,"taskName":"x"})" "\n"
        "{broken\n"
        R"({"sessionId":"b","createdAt":0,"taskName":"Last line"})");
    const auto rows = JunieStore::index(path);
    ASSERT_EQ(rows.size(), 2u);
    const JunieStore::IndexRow& a = rows.at("a");
    EXPECT_FALSE(a.taskName);
    EXPECT_FALSE(a.projectDir);
    // The date text 2025-01-02T00:00:00Z is 1735776000 seconds; the update time is already in
    // seconds and stays as it is.
    EXPECT_EQ(a.created, 1735776000.0);
    EXPECT_EQ(a.updated, 1735776060.0);
    EXPECT_EQ(a.status, "done");
    // A creation time of 0 counts as none.
    EXPECT_FALSE(rows.at("b").created);
    EXPECT_EQ(rows.at("b").taskName, "Last line");
    EXPECT_TRUE(JunieStore::index(dir.path() + "/none.jsonl").empty());
}

TEST(JunieStore, Instances) {
    TempDir dir;
    dir.file("instances/a.json", R"({"project_path":"/private/var/work/app","pid":"123"})");
    dir.file("instances/b.json", R"({"project_path":"/home/me/site","pid":77})");
    dir.file("instances/c.json", R"({"project_path":"/home/me/site","pid":78})");  // listed later or earlier
    dir.file("instances/d.JSON", R"({"project_path":"/home/me/upper","pid":5})");
    dir.file("instances/e.json", R"({"project_path":"","pid":5})");
    dir.file("instances/f.json", R"({"project_path":"/home/me/nopid"})");
    dir.file("instances/g.json", "not json");
    dir.file("instances/h.json", R"({"project_path":"/home/me/zero","pid":0})");
    dir.file("instances/i.json", R"({"project_path":"/home/me/negative","pid":-4})");
    dir.file("instances/j.json", R"({"project_path":"/home/me/huge","pid":4294967297})");
    const auto found = JunieStore::instances(dir.path() + "/instances");
    std::set<std::string> keys;
    for (const auto& [k, _] : found) keys.insert(k);
    // Paths are keyed without the /private prefix, which on macOS is where /var really lies. An
    // empty path, a missing pid, bad JSON, the .JSON ending and pids that are not positive 32-bit
    // numbers leave no key.
    EXPECT_EQ(keys, (std::set<std::string>{"/var/work/app", "/home/me/site"}));
    EXPECT_EQ(found.at("/var/work/app").pid, 123);
    EXPECT_GT(found.at("/var/work/app").fileMtime, 0);
    // Two files name this project and the order of a directory listing is not fixed, so either pid
    // may win.
    const int32_t sitePid = found.at("/home/me/site").pid;
    EXPECT_TRUE(sitePid == 77 || sitePid == 78);
}

TEST(JunieStore, ChainsAndTheirTasks) {
    TempDir dir;
    const std::string chainPath = dir.file(
        "issues/chain-1.json", R"({"id":{"id":"c1"},"name":"Add tests","created":"2025-01-02T00:00:00Z","state":"Running"})");
    dir.file("issues/chain-1/task-b.json",
             R"({"index":1,"created":1735776100,"context":{"description":"  Second  "},)"
             R"("plan":[{"status":"DONE","description":"Write it"},{"description":"Check it"},{"status":"x"},7]})");
    dir.file("issues/chain-1/task-a.json", R"({"index":0,"created":1735776000,"context":{"description":"   "},"plan":[{"description":"Only a plan"}]})");
    dir.file("issues/chain-1/task-c.json.bak", R"({"index":2,"context":{"description":"backup"}})");
    dir.file("issues/chain-1/task-d.json", "[]");
    const std::optional<JunieStore::Chain> chain = JunieStore::chain(chainPath);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->id, "c1");
    // The backup file's name does not end in .json and the array is no task object, so two of four
    // remain.
    ASSERT_EQ(chain->tasks.size(), 2u);
    // The task with index 0 comes first although its file was written second. Its blank
    // description gives no user event, but its plan still shows. A step without a status gets
    // "[?]"; the step without a description and the bare 7 are left out.
    EXPECT_EQ(shape(JunieStore::chainEvents(*chain)),
              (std::vector<std::pair<K, std::string>>{{K::system, "Plan:\n[?] Only a plan"},
                                                      {K::user, "Second"},
                                                      {K::system, "Plan:\n[DONE] Write it\n[?] Check it"}}));

    const auto summary = JunieStore::ideSummary(chainPath, "/home/me/proj");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, "Add tests");
    EXPECT_EQ(*summary->source, "IDE");
    EXPECT_TRUE(summary->pendingToolCall);
    EXPECT_FALSE(summary->endedOnAssistant);
    EXPECT_EQ(summary->extras.at("Content"), "IDE task prompts only (event logs not read)");
    // The two terms of 86400 cancel out: this is the chain's own creation date,
    // 2025-01-02T00:00:00Z.
    EXPECT_EQ(summary->createdAt, 1735776000.0 - 86400 + 86400);
    EXPECT_EQ(summary->requests, 0);
    EXPECT_TRUE(summary->usage.empty());

    EXPECT_FALSE(JunieStore::chain(dir.file("issues/chain-2.json", R"({"id":"plain"})")));
    // An id and a state are not enough for a session: with neither name nor tasks there is no
    // summary, while the next chain gets one for its name alone.
    EXPECT_FALSE(JunieStore::ideSummary(dir.file("issues/chain-3.json", R"({"id":{"id":"c3"},"state":"Done"})"), {}));
    const auto named = JunieStore::ideSummary(dir.file("issues/chain-4.json", R"({"id":{"id":"c4"},"name":"N","state":"done"})"), {});
    ASSERT_TRUE(named);
    EXPECT_FALSE(named->endedOnAssistant);  // the state is compared exactly
    EXPECT_EQ(named->extras.at("Status"), "done");
    EXPECT_FALSE(named->createdAt);
    EXPECT_TRUE(named->updatedAt);  // the chain file's time
}

TEST(JunieStore, CommandLineSummaries) {
    TempDir dir;
    const std::string log = dir.file("sessions/s1/events.jsonl", kLog);
    JunieStore::IndexRow row{.created = 1735770000.0, .updated = 1735779999.0, .projectDir = "/home/me/./app/src/..",
                             .taskName = "From the index", .status = "FINISHED"};
    // The log's title beats the task name in the index. The times come from the row, which reaches
    // beyond the log's own span of 1735775000 to 1735776014.
    auto s = JunieStore::cliSummary(log, "s1", row);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, "Fix the login form");
    EXPECT_EQ(*s->cwd, "/home/me/app");
    EXPECT_EQ(s->createdAt, 1735770000.0);
    EXPECT_EQ(s->updatedAt, 1735779999.0);
    EXPECT_EQ(s->toolErrorCount, 1);
    EXPECT_EQ(s->requests, 2);
    EXPECT_DOUBLE_EQ(*s->recordedCost, 0.02);
    EXPECT_EQ(s->extras.at("Status"), "FINISHED");
    EXPECT_EQ(*s->source, "CLI");
    row.projectDir = "relative/app";
    EXPECT_FALSE(JunieStore::cliSummary(log, "s1", row)->cwd);

    const std::string usageOnly = dir.file(
        "sessions/s2/events.jsonl",
        R"({"timestampMs":1735776005000,"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"LlmResponseMetadataEvent","modelUsage":[{"model":"m","inputTokens":10,"outputTokens":2}]}}})");
    // No prompt and no title in the log: the 12 tokens used make it a session, and the index gives
    // the title.
    s = JunieStore::cliSummary(usageOnly, "s2", JunieStore::IndexRow{.taskName = "Task name"});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, "Task name");
    EXPECT_EQ(s->promptCount, 0);
    EXPECT_EQ(s->tokens, (TokenUsage{.input = 10, .output = 2}));

    // A log whose only usage is a cost is a session too.
    const std::string costOnly = dir.file(
        "sessions/s3/events.jsonl",
        R"({"kind":"SessionA2uxEvent","event":{"agentEvent":{"kind":"LlmResponseMetadataEvent","modelUsage":[{"model":"m","cost":0.5}]}}})");
    s = JunieStore::cliSummary(costOnly, "s3", std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(*s->recordedCost, 0.5);
    EXPECT_EQ(s->createdAt, s->updatedAt);  // no times inside: the file's

    // A system message alone is neither prompt nor usage, so no session comes of it.
    EXPECT_FALSE(JunieStore::cliSummary(dir.file("sessions/s4/events.jsonl", R"({"kind":"SystemMessageEvent","text":"x"})"), "s4", {}));
    // Here a missing log gives no summary, where parse throws.
    EXPECT_FALSE(JunieStore::cliSummary(dir.path() + "/sessions/gone/events.jsonl", "gone", {}));
}

}  // namespace junie_store_tests
