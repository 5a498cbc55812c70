// The Pi reader over small logs in Pi's own shapes: the summary builder's rules, where a log's place
// names its session, the incremental scan, the transcript and the files a session wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "Ludrel/Providers/Kit/LogResume.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Providers/Pi/PiProvider.h"
#include "Ludrel/Providers/Pi/PiRender.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace pi_reader_tests {

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

std::optional<SessionSummary> fold(const std::vector<std::string>& lines, std::optional<std::string> parent = std::nullopt) {
    PiBuilder b("/s/--w--/log.jsonl", "log", std::move(parent));
    for (const auto& l : lines) b.ingest(l);
    return b.summary(100, 1000.0);
}

const std::string header =
    R"({"type":"session","version":3,"id":"abc","timestamp":"2026-01-01T10:00:00.000Z","cwd":"/w","parentSession":"/x/2026_old-id.jsonl"})";
const std::string prompt =
    R"({"type":"message","timestamp":"2026-01-01T10:00:01.000Z","message":{"role":"user","content":[{"type":"text","text":"  Write a file  "}]}})";

std::string reply(const std::string& blocks, const std::string& stop = "toolUse", int seconds = 2) {
    return R"({"type":"message","timestamp":"2026-01-01T10:00:)" + std::string(seconds < 10 ? "0" : "") + std::to_string(seconds) +
           R"(.000Z","message":{"role":"assistant","model":"m1","content":[)" + blocks +
           R"(],"usage":{"input":10,"output":5,"cacheRead":3,"cacheWrite":2,"cost":{"total":0.5}},"stopReason":")" + stop + R"("}})";
}
std::string result(const std::string& id, bool error, int seconds = 3) {
    return R"({"type":"message","timestamp":"2026-01-01T10:00:0)" + std::to_string(seconds) +
           R"(.000Z","message":{"role":"toolResult","toolCallId":")" + id + R"(","isError":)" + (error ? "true" : "false") + "}}";
}
const std::string writeCall = R"({"type":"toolCall","id":"t1","name":"write","arguments":{"path":"out.txt","content":"x"}})";

TEST(PiBuilder, FoldsAConversation) {
    auto s = fold({header, R"({"type":"model_change","modelId":"m0"})", prompt, reply(writeCall), result("t1", false),
                   reply(R"({"type":"text","text":"Done."})", "stop", 4), R"({"type":"session_info","name":" My title "})",
                   R"({"type":"usage","model":"side","usage":{"input":1}})", "not json", R"({"no":"type"})"});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nativeID(), "abc");
    EXPECT_EQ(s->cwd, "/w");
    EXPECT_EQ(s->promptCount, 1);
    EXPECT_EQ(s->firstPrompt, "Write a file");
    EXPECT_EQ(s->messageCount, 2);
    EXPECT_EQ(s->toolCallCount, 1);
    EXPECT_EQ(s->toolCounts.at("write"), 1);
    EXPECT_EQ(s->artifactCount, 1);
    EXPECT_EQ(s->requests, 3);
    EXPECT_EQ(s->tokens, (TokenUsage{21, 10, 6, 4, 0}));
    EXPECT_EQ(s->models.count("side"), 1u);
    EXPECT_DOUBLE_EQ(*s->recordedCost, 1.0);
    EXPECT_TRUE(s->endedOnAssistant);
    EXPECT_FALSE(s->pendingToolCall);
    EXPECT_EQ(s->title, "My title");
    EXPECT_EQ(s->extras.at("Forked from"), "2026_old-id");
    EXPECT_EQ(s->extras.at("Session format"), "v3");
    EXPECT_EQ(s->source, "CLI");
    EXPECT_EQ(s->createdAt, DateParse::iso(std::string_view("2026-01-01T10:00:00.000Z")));
    EXPECT_EQ(s->activeMs, 3000);  // prompt at :01 to the last reply at :04
}

// A record is known by its time and its counts wherever it lies: Pi's fork copies its parent's
// entries (their ids and times kept) after its own header, one session may lie in several files,
// and a run's transcript among the sub-agent artifacts repeats the run's own log. Each such record
// counts once, in the log that holds it as its own; a record of a fork that equals none of its
// parent's is the fork's, whenever it was made.
TEST(PiProvider, EachRecordCountsOnceWhereverItLies) {
    auto entry = [](const char* id, const char* time, const std::string& message) {
        return std::string(R"({"type":"message","id":")") + id + R"(","timestamp":")" + time + R"(","message":)" + message + "}";
    };
    auto answer = [](int input, int output) {
        return R"({"role":"assistant","content":[{"type":"text","text":"ok"}],"api":"anthropic-messages","provider":"anthropic","model":"claude-sonnet-4-5","usage":{"input":)" +
               std::to_string(input) + R"(,"output":)" + std::to_string(output) +
               R"(,"cacheRead":0,"cacheWrite":0,"totalTokens":0,"cost":{"input":0,"output":0,"cacheRead":0,"cacheWrite":0,"total":0}},"stopReason":"stop"})";
    };
    auto head = [](const char* id, const char* time, const char* parent) {
        return std::string(R"({"type":"session","version":3,"id":")") + id + R"(","timestamp":")" + time + R"(","cwd":"/w")" +
               (parent ? std::string(R"(,"parentSession":"/s/--w--/2026-01-01T10-00-00-000Z_)") + parent + R"(.jsonl")" : "") + "}";
    };
    const std::string ask = R"({"role":"user","content":[{"type":"text","text":"go on"}]})";
    const std::vector<std::string> parentEntries = {
        entry("a1", "2026-01-01T10:00:01.000Z", ask), entry("a2", "2026-01-01T10:00:02.000Z", answer(1200, 40)),
        entry("a3", "2026-01-01T10:01:01.000Z", ask), entry("a4", "2026-01-01T10:01:02.000Z", answer(800, 60))};
    auto log = [](std::vector<std::string> lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    };
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    const std::string root = "home/.pi/agent/sessions/";
    std::vector<std::string> parent = {head("p-1", "2026-01-01T10:00:00.000Z", nullptr)};
    parent.insert(parent.end(), parentEntries.begin(), parentEntries.end());
    dir.file(root + "--w--/2026-01-01T10-00-00-000Z_p-1.jsonl", log(parent));
    // The fork: its header, the copies, a call of its own made before the fork (a clock set back)
    // and one after.
    std::vector<std::string> fork = {head("f-1", "2026-01-01T11:00:00.000Z", "p-1")};
    fork.insert(fork.end(), parentEntries.begin(), parentEntries.end());
    fork.push_back(entry("b0", "2026-01-01T10:30:00.000Z", answer(500, 5)));
    fork.push_back(entry("b1", "2026-01-01T11:00:05.000Z", ask));
    fork.push_back(entry("b2", "2026-01-01T11:00:09.000Z", answer(1150, 30)));
    dir.file(root + "--w--/2026-01-01T11-00-00-000Z_f-1.jsonl", log(fork));
    // Two sessions that name each other as parent, holding one record.
    const std::string shared = entry("c1", "2026-01-02T09:00:00.000Z", answer(300, 3));
    dir.file(root + "--w--/2026-01-02T08-00-00-000Z_x-1.jsonl", log({head("x-1", "2026-01-02T08:00:00.000Z", "y-1"), shared}));
    dir.file(root + "--w--/2026-01-02T08-00-00-000Z_y-1.jsonl", log({head("y-1", "2026-01-02T08:00:00.000Z", "x-1"), shared}));
    // One session in three files, two in its project folder and one in another.
    const std::string once = entry("d1", "2026-01-03T09:00:00.000Z", answer(1000, 10));
    for (const char* file : {"--w--/2026-01-03T08-00-00-000Z_s-1.jsonl", "--w--/2026-01-03T08-00-01-000Z_s-1.jsonl",
                             "--v--/2026-01-03T08-00-00-000Z_s-1.jsonl"})
        dir.file(root + file, log({head("s-1", "2026-01-03T08:00:00.000Z", nullptr), once}));
    // Calls of equal usage written in the same second are as many calls, with ids or without.
    const std::string noID = R"({"type":"message","timestamp":"2026-01-05T09:00:00.000Z","message":)" + answer(50, 5) + "}";
    dir.file(root + "--w--/2026-01-05T08-00-00-000Z_t-1.jsonl",
             log({head("t-1", "2026-01-05T08:00:00.000Z", nullptr), entry("g1", "2026-01-05T09:00:00.000Z", answer(50, 5)),
                  entry("g2", "2026-01-05T09:00:00.000Z", answer(50, 5)), noID, noID}));
    // An older fork's log, whose entries (its parent's too) carry no type or id: its copy is known by
    // its time and counts.
    const std::string legacy = R"({"timestamp":"2026-01-06T10:00:02.000Z","message":)" + answer(900, 9) + "}";
    dir.file(root + "--w--/2026-01-06T10-00-00-000Z_lp-1.jsonl", log({head("lp-1", "2026-01-06T10:00:00.000Z", nullptr), legacy}));
    dir.file(root + "--w--/2026-01-06T11-00-00-000Z_lf-1.jsonl",
             log({head("lf-1", "2026-01-06T11:00:00.000Z", "lp-1"), legacy,
                  R"({"timestamp":"2026-01-06T11:00:09.000Z","message":)" + answer(90, 1) + "}"}));
    // A sub-agent run's own log, and its transcript kept among the artifacts.
    const std::string run = log({head("r-1", "2026-01-04T08:00:00.000Z", nullptr), entry("e1", "2026-01-04T08:00:01.000Z", answer(700, 7))});
    dir.file(root + "--w--/2026-01-04T07-00-00-000Z_q-1/run.jsonl", run);
    dir.file(root + "--w--/subagent-artifacts/run.jsonl", run);

    const ScanOutput out = PiProvider().scan(ctx, {});
    ASSERT_TRUE(out.errors.empty()) << out.errors.front();
    std::map<std::string, TokenUsage> byID;
    std::map<std::string, int64_t> requests;
    TokenUsage all;
    for (const SessionSummary& s : out.summaries()) {
        byID[s.storage.path.substr(s.storage.path.find("/sessions/") + 10)] += s.tokens;
        requests[s.nativeID()] += s.requests;
        all += s.tokens;
    }
    EXPECT_EQ(byID.at("--w--/2026-01-01T10-00-00-000Z_p-1.jsonl"), (TokenUsage{.input = 2000, .output = 100}));
    EXPECT_EQ(byID.at("--w--/2026-01-01T11-00-00-000Z_f-1.jsonl"), (TokenUsage{.input = 1650, .output = 35}));
    EXPECT_EQ(requests.at("f-1"), 2);
    EXPECT_EQ(byID.at("--w--/2026-01-02T08-00-00-000Z_x-1.jsonl") + byID.at("--w--/2026-01-02T08-00-00-000Z_y-1.jsonl"),
              (TokenUsage{.input = 300, .output = 3}));
    EXPECT_EQ(requests.at("s-1"), 1);
    EXPECT_EQ(byID.at("--w--/2026-01-04T07-00-00-000Z_q-1/run.jsonl"), (TokenUsage{.input = 700, .output = 7}));
    EXPECT_EQ(byID.at("--w--/subagent-artifacts/run.jsonl"), TokenUsage{});
    EXPECT_EQ(byID.at("--w--/2026-01-05T08-00-00-000Z_t-1.jsonl"), (TokenUsage{.input = 200, .output = 20}));
    EXPECT_EQ(byID.at("--w--/2026-01-06T10-00-00-000Z_lp-1.jsonl"), (TokenUsage{.input = 900, .output = 9}));
    EXPECT_EQ(byID.at("--w--/2026-01-06T11-00-00-000Z_lf-1.jsonl"), (TokenUsage{.input = 90, .output = 1}));
    EXPECT_EQ(all, (TokenUsage{.input = 2000 + 1650 + 300 + 1000 + 700 + 200 + 990, .output = 100 + 35 + 3 + 10 + 7 + 20 + 10}));

    // Read again from the stored records, the totals stay; the run's log gone, its copy counts.
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& c : out.sources) cache.emplace(c.key, c);
    std::filesystem::remove(dir.path() + "/" + root + "--w--/2026-01-04T07-00-00-000Z_q-1/run.jsonl");
    TokenUsage again;
    const ScanOutput second = PiProvider().scan(ctx, cache);
    for (const SessionSummary& s : second.summaries()) again += s.tokens;
    EXPECT_EQ(again, all);

    // The parent's log unreadable for a while (a folder in its place) is kept as it was, with its
    // calls: the fork's copies of them stay uncounted.
    cache.clear();
    for (const CachedSource& c : second.sources) cache.emplace(c.key, c);
    const std::string parentLog = dir.path() + "/" + root + "--w--/2026-01-01T10-00-00-000Z_p-1.jsonl";
    std::filesystem::rename(parentLog, parentLog + ".aside");
    std::filesystem::create_directory(parentLog);
    const ScanOutput hostile = PiProvider().scan(ctx, cache);
    TokenUsage kept, forked;
    for (const SessionSummary& s : hostile.summaries()) {
        kept += s.tokens;
        if (s.nativeID() == "f-1") forked += s.tokens;
    }
    EXPECT_EQ(kept, all);
    EXPECT_EQ(forked, (TokenUsage{.input = 1650, .output = 35}));
    EXPECT_FALSE(hostile.errors.empty());
}

// A session whose logs' headers give one id is one session wherever its logs lie: it is listed
// once, from the log whose records end last, with every call its logs hold counted once; a log
// gone lists it from those left; the calls of an older log, without entry ids, are known by their
// time and counts. A log holding an untimed call, or logs named only by their files, leave the
// copies listed apart.
TEST(PiProvider, ASessionInSeveralLogsIsListedOnce) {
    auto call = [](const char* id, const char* time, int input, int output) {
        return std::string(R"({"type":"message",)") + (id ? std::string(R"("id":")") + id + R"(",)" : "") + R"("timestamp":")" + time +
               R"(","message":{"role":"assistant","content":[{"type":"text","text":"ok"}],"model":"m1","usage":{"input":)" +
               std::to_string(input) + R"(,"output":)" + std::to_string(output) + R"(},"stopReason":"stop"}})" + "\n";
    };
    auto head = [](const char* id, const char* name) {
        return std::string(R"({"type":"session","version":3,)") + (id ? std::string(R"("id":")") + id + R"(",)" : "") +
               R"("timestamp":"2026-01-03T08:00:00.000Z","cwd":"/w"})" + "\n" +
               (name ? std::string(R"({"type":"session_info","name":")") + name + R"("})" + "\n" : "");
    };
    const std::string d1 = call("d1", "2026-01-03T09:00:00.000Z", 1000, 10);
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    const std::string root = dir.path() + "/home/.pi/agent/sessions/";
    struct Log {
        std::string place, text;
        int age;  // seconds before now of its last change: the logs' times, not their files', order them
    };
    const std::vector<Log> logs = {
        // One session in three logs, two in its project folder and one in another.
        {"--w--/2026-01-03T08-00-00-000Z_s-1.jsonl", head("s-1", "old") + d1, 10},
        {"--w--/2026-01-03T08-00-01-000Z_s-1.jsonl", head("s-1", "older") + d1 + call("d2", "2026-01-03T09:01:00.000Z", 200, 2), 20},
        {"--v--/2026-01-03T08-00-00-000Z_s-1.jsonl", head("s-1", "newest") + d1 + call("d3", "2026-01-03T09:02:00.000Z", 30, 3), 30},
        // A copy with a call no ledger can match (no time to know it by) stays listed, as does the
        // log beside it.
        {"--w--/2026-01-04T08-00-00-000Z_u-1.jsonl",
         head("u-1", nullptr) + R"({"type":"message","message":{"role":"assistant","content":[],"model":"m1","usage":{"input":5,"output":1}}})" + "\n", 10},
        {"--v--/2026-01-04T08-00-00-000Z_u-1.jsonl", head("u-1", nullptr) + call("e1", "2026-01-04T09:00:05.000Z", 5, 1), 20},
        // An older log's calls carry no entry id: each is known by its time and counts.
        {"--w--/2026-01-06T08-00-00-000Z_w-1.jsonl", head("w-1", nullptr) + call(nullptr, "2026-01-06T09:00:00.000Z", 5, 1), 20},
        {"--v--/2026-01-06T08-00-00-000Z_w-1.jsonl",
         head("w-1", nullptr) + call(nullptr, "2026-01-06T09:00:00.000Z", 5, 1) + call(nullptr, "2026-01-06T09:00:05.000Z", 6, 2), 10},
        // Two logs of one file name without an id in their headers are two sessions.
        {"--w--/plain.jsonl", head(nullptr, nullptr) + call("f1", "2026-01-05T09:00:00.000Z", 7, 1), 20},
        {"--v--/plain.jsonl", head(nullptr, nullptr) + call("f1", "2026-01-05T09:00:00.000Z", 7, 1), 10},
    };
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Log& l : logs) {
        dir.file("home/.pi/agent/sessions/" + l.place, l.text);
        std::filesystem::last_write_time(root + l.place, now - std::chrono::seconds(l.age));
    }
    struct Row {
        std::string place, title;
        TokenUsage tokens;
        int64_t requests;
        bool operator==(const Row&) const = default;
    };
    std::map<std::string, CachedSource> cache;
    auto rows = [&] {
        const ScanOutput out = PiProvider().scan(ctx, cache);
        EXPECT_TRUE(out.errors.empty());
        cache.clear();
        for (const CachedSource& c : out.sources) cache.emplace(c.key, c);
        std::multimap<std::string, Row> byID;
        for (const SessionSummary& s : out.summaries())
            byID.emplace(s.nativeID(), Row{s.storage.path.substr(root.size()), s.customTitle.value_or(""), s.tokens, s.requests});
        return byID;
    };
    const Row s1 = {"--v--/2026-01-03T08-00-00-000Z_s-1.jsonl", "newest", TokenUsage{.input = 1230, .output = 15}, 3};
    const std::multimap<std::string, Row> apart = {
        {"u-1", {"--w--/2026-01-04T08-00-00-000Z_u-1.jsonl", "", TokenUsage{.input = 5, .output = 1}, 1}},
        {"u-1", {"--v--/2026-01-04T08-00-00-000Z_u-1.jsonl", "", TokenUsage{.input = 5, .output = 1}, 1}},
        {"w-1", {"--v--/2026-01-06T08-00-00-000Z_w-1.jsonl", "", TokenUsage{.input = 11, .output = 3}, 2}},
        // Their one record counts once, in the log whose path sorts first.
        {"plain", {"--w--/plain.jsonl", "", TokenUsage{}, 0}},
        {"plain", {"--v--/plain.jsonl", "", TokenUsage{.input = 7, .output = 1}, 1}},
    };
    auto with = [&](std::vector<std::pair<std::string, Row>> listed) {
        std::multimap<std::string, Row> out(apart.begin(), apart.end());
        for (auto& l : listed) out.emplace(std::move(l));
        return out;
    };
    auto sorted = [](const std::multimap<std::string, Row>& m) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [id, r] : m)
            out.emplace_back(id, r.place + " " + r.title + " " + std::to_string(r.tokens.input) + "/" + std::to_string(r.tokens.output) +
                                     " " + std::to_string(r.requests));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sorted(rows()), sorted(with({{"s-1", s1}})));
    // Read again from the stored records, the same.
    EXPECT_EQ(sorted(rows()), sorted(with({{"s-1", s1}})));
    // The newest log gone, the session is listed from the newer of the two left, without its call.
    std::filesystem::remove(root + logs[2].place);
    EXPECT_EQ(sorted(rows()), sorted(with({{"s-1", {logs[1].place, "older", TokenUsage{.input = 1200, .output = 12}, 2}}})));
    // That one gone too, the first log lists it alone.
    std::filesystem::remove(root + logs[1].place);
    EXPECT_EQ(sorted(rows()), sorted(with({{"s-1", {logs[0].place, "old", TokenUsage{.input = 1000, .output = 10}, 1}}})));
}

// A log's resume record leaves its calls to the session the index stores beside it, and a resumed
// read takes them back from there: a record whose cached source no longer holds the session reads
// the log from its start, a read whose unfinished last line added a call keeps its own, and so do
// the logs of a session listed from another of its logs, whose sessions no longer hold their calls.
TEST(PiProvider, AResumeRecordLeavesItsCallsToTheSession) {
    auto call = [](int n) {
        const std::string k = std::to_string(n);
        return R"({"type":"message","id":"c)" + k + R"(","timestamp":"2026-01-03T09:0)" + k +
               R"(:00.000Z","message":{"role":"assistant","content":[{"type":"text","text":"ok"}],"model":"m1","usage":{"input":)" + k +
               R"(00,"output":)" + k + R"(},"stopReason":"stop"}})";
    };
    const std::string head = R"({"type":"session","version":3,"id":"s-1","timestamp":"2026-01-03T08:00:00.000Z","cwd":"/w"})";
    auto storedKeys = [](const CachedSource& source) {
        std::set<std::string> keys;
        auto record = ResumeCodec::decode<LogResume<PiBuilder>>(source.resume);
        if (!record) return keys;
        const Coded stored = encodeRecord(record->builder);
        for (const auto& [key, value] : *stored.dict())
            if (key == "calls" || key == "callsInSession") keys.insert(key);
        return keys;
    };
    auto append = [](const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; };
    auto fresh = [](const std::string& path) { return PiProvider::parse(path, "fresh", nullptr).source->summaries.front(); };
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    const std::string log = dir.file("home/.pi/agent/sessions/--w--/2026-01-03T08-00-00-000Z_s-1.jsonl", head + "\n" + call(1) + "\n" + call(2) + "\n");

    FileScanner::ParseOutcome first = PiProvider::parse(log, "fp1", nullptr);
    ASSERT_TRUE(first.source);
    EXPECT_EQ(storedKeys(*first.source), std::set<std::string>{"callsInSession"});
    append(log, call(3) + "\n");
    FileScanner::ParseOutcome resumed = PiProvider::parse(log, "fp2", &*first.source);
    ASSERT_TRUE(resumed.source && resumed.source->summaries.size() == 1);
    const SessionSummary& grown = resumed.source->summaries.front();
    EXPECT_EQ(grown.requests, 3);
    EXPECT_EQ(grown.tokens.input, 600);
    EXPECT_EQ(grown, fresh(log));
    EXPECT_EQ(storedKeys(*resumed.source), std::set<std::string>{"callsInSession"});

    const CachedSource withoutSession(log, "fp2", {}, resumed.source->resume.value());
    append(log, call(4) + "\n");
    EXPECT_EQ(PiProvider::parse(log, "fp3", &withoutSession).source->summaries.front(), fresh(log));

    append(log, call(5));
    FileScanner::ParseOutcome writing = PiProvider::parse(log, "fp4", &*resumed.source);
    ASSERT_TRUE(writing.source);
    EXPECT_EQ(writing.source->summaries.front().requests, 5);
    EXPECT_EQ(storedKeys(*writing.source), std::set<std::string>{"calls"});
    append(log, "\n");
    EXPECT_EQ(PiProvider::parse(log, "fp5", &*writing.source).source->summaries.front(), fresh(log));

    // A copy of the session in another project folder, holding its first call and one of its own.
    const std::string copy = dir.file("home/.pi/agent/sessions/--v--/2026-01-03T08-00-00-000Z_s-1.jsonl", head + "\n" + call(1) + "\n" + call(6) + "\n");
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(log) - std::chrono::seconds(60));
    std::map<std::string, CachedSource> cache;
    auto scan = [&] {
        ScanOutput out = PiProvider().scan(ctx, cache);
        cache.clear();
        for (const CachedSource& c : out.sources) cache.emplace(c.key, c);
        return out;
    };
    auto listed = [](const ScanOutput& out) {
        EXPECT_EQ(out.summaries().size(), 1u);
        return out.summaries().empty() ? TokenUsage{} : out.summaries().front().tokens;
    };
    EXPECT_EQ(listed(scan()), (TokenUsage{.input = 2100, .output = 21}));
    for (const auto& [key, source] : cache) EXPECT_EQ(storedKeys(source), std::set<std::string>{"calls"}) << key;
    append(copy, call(7) + "\n");
    append(log, call(8) + "\n");
    EXPECT_EQ(listed(scan()), (TokenUsage{.input = 3600, .output = 36}));
    EXPECT_EQ(listed(scan()), (TokenUsage{.input = 3600, .output = 36}));
    // The copy gone, the session is its first log's again, read on from its record.
    std::filesystem::remove(copy);
    EXPECT_EQ(listed(scan()), (TokenUsage{.input = 2300, .output = 23}));
}

TEST(PiBuilder, Rules) {
    // A failed write records no file and counts an error; a call without its result stays pending.
    auto failed = fold({header, prompt, reply(writeCall), result("t1", true)});
    EXPECT_EQ(failed->artifactCount, 0);
    EXPECT_EQ(failed->toolErrorCount, 1);
    auto open = fold({header, prompt, reply(writeCall + R"(,{"type":"text","text":"hi"})", "stop")});
    EXPECT_TRUE(open->pendingToolCall);
    EXPECT_FALSE(open->endedOnAssistant);
    // A call without an id can never be answered, so it leaves nothing waiting and writes no file.
    auto idless = fold({header, prompt, reply(R"({"type":"toolCall","name":"write","arguments":{"path":"out.txt"}})"), result("", false)});
    EXPECT_FALSE(idless->pendingToolCall);
    EXPECT_EQ(idless->toolCallCount, 1);
    EXPECT_EQ(idless->artifactCount, 0);
    // A blank name clears the title; a second header replaces the id but keeps the folder.
    auto cleared = fold({header, prompt, R"({"type":"session_info","name":"T"})", R"({"type":"session_info","name":"  "})",
                         R"({"type":"session","id":"def"})"});
    EXPECT_EQ(cleared->customTitle, std::nullopt);
    EXPECT_EQ(cleared->nativeID(), "def");
    EXPECT_EQ(cleared->cwd, "/w");
    EXPECT_EQ(cleared->extras.count("Forked from"), 0u);
    // A sub-agent's log keeps the id its place gave it.
    auto sub = fold({header, prompt}, "parent");
    EXPECT_EQ(sub->nativeID(), "log");
    EXPECT_EQ(sub->source, "Subagent");
    EXPECT_TRUE(sub->isProgrammatic);
    // Injected text is no prompt; an image alone is one without text.
    auto image = fold({R"({"type":"message","message":{"role":"user","timestamp":1767261600000,"content":[{"type":"image","data":"AA"}]}})"});
    EXPECT_EQ(image->promptCount, 1);
    EXPECT_EQ(image->firstPrompt, std::nullopt);
    EXPECT_EQ(image->createdAt, 1767261600.0);  // the message's own time, in milliseconds
    EXPECT_FALSE(fold({R"({"type":"message","message":{"role":"user","content":"Continue."}})"}));
    EXPECT_FALSE(fold({}));
}

// A count is a whole number of at least 0 (a text or a fraction is none), and a total without its
// split counts as input; a line of the older form without a "type" is still a message entry, or
// the message itself, and its usage counts.
TEST(PiBuilder, CountsAndLinesOfTheOlderForm) {
    const auto odd = fold({header, R"({"type":"message","timestamp":"2026-01-01T10:00:02.000Z","message":{"role":"assistant","content":[],"usage":{"input":"9999","output":1.5,"cacheRead":3,"cacheWrite":-2,"reasoning":4.0}}})"});
    EXPECT_EQ(odd->tokens, (TokenUsage{.cacheRead = 3, .reasoning = 4}));
    const auto total = fold({header, R"({"type":"message","timestamp":"2026-01-01T10:00:02.000Z","message":{"role":"assistant","content":[],"usage":{"totalTokens":250}}})"});
    EXPECT_EQ(total->tokens, (TokenUsage{.input = 250}));
    const auto old = fold({R"({"timestamp":"2026-01-01T10:00:01.000Z","message":{"role":"user","content":"Write a file"}})",
                           R"({"timestamp":"2026-01-01T10:00:02.000Z","message":{"role":"assistant","content":[],"usage":{"input":40,"output":4}}})",
                           R"({"role":"assistant","timestamp":1767261603000,"content":[],"usage":{"input":60,"output":6}})",
                           R"({"type":7,"message":{"role":"assistant","usage":{"input":1,"output":1}}})"});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->tokens, (TokenUsage{.input = 100, .output = 10}));
    EXPECT_EQ(old->promptCount, 1);
    EXPECT_EQ(old->messageCount, 2);
}

TEST(PiBuilder, AgentPausesOverTenMinutesSplitTheActiveTime) {
    auto event = [](int64_t t) {
        return R"({"type":"message","message":{"role":"toolResult","toolCallId":"x","timestamp":)" + std::to_string(t * 1000) + "}}";
    };
    const int64_t t0 = 1767261600;
    const std::string start = R"({"type":"message","message":{"role":"user","content":"go","timestamp":)" + std::to_string(t0 * 1000) + "}}";
    EXPECT_EQ(fold({start, event(t0 + 10), event(t0 + 610)})->activeMs, 610000);
    EXPECT_EQ(fold({start, event(t0 + 10), event(t0 + 611)})->activeMs, 10000);
}

TEST(PiProvider, IdentityFromTheLogsPlace) {
    struct Case {
        std::string path;
        std::optional<std::string> nativeID, parentID;
    } cases[] = {
        {"/s/--home-me--/2026-01-01_abc.jsonl", std::nullopt, std::nullopt},
        {"/s/--home-me--/2026_p1/child.jsonl", "p1/child", "p1"},
        {"/s/--home-me--/x_y_z/a/b.jsonl", "y_z/a/b", "y_z"},
        {"/s/--home-me--/x_/b.jsonl", "x/b", "x"},
        {"/s/----/p/b.jsonl", std::nullopt, std::nullopt},
        {"/s/b.jsonl", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto id = PiProvider::identity(c.path);
        EXPECT_EQ(id.nativeID, c.nativeID);
        EXPECT_EQ(id.parentID, c.parentID);
    }
}

TEST(PiProvider, FindsResumesAndReadsOnlyWhatWasAppended) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    const std::string log = dir.file("home/.pi/agent/sessions/--w--/2026_abc.jsonl", header + "\n" + prompt + "\n" + reply(writeCall));
    dir.file("home/.pi/agent/sessions/--w--/a/b/c/d/deep.jsonl", header + "\n");  // five levels down: not read
    dir.file("home/.pi/agent/sessions/--w--/notes.txt", "x");
    const PiProvider pi;
    EXPECT_TRUE(pi.detect(ctx).isInstalled);

    ScanOutput first = pi.scan(ctx, {});
    ASSERT_EQ(first.summaries().size(), 1u);
    // The unfinished last line shows now and is counted once when finished.
    EXPECT_EQ(first.summaries()[0].toolCallCount, 1);
    std::ofstream(log, std::ios::app) << "\n" << result("t1", false) << "\n" << prompt << "\n";
    std::map<std::string, CachedSource> cache;
    for (const auto& s : first.sources) cache.emplace(s.key, s);
    ScanOutput second = pi.scan(ctx, cache);
    ASSERT_EQ(second.summaries().size(), 1u);
    const SessionSummary s = second.summaries()[0];
    EXPECT_EQ(s.toolCallCount, 1);
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.artifactCount, 1);
    EXPECT_EQ(pi.resumeCommand(s), "cd /w && pi --session " + ShellQuote::quote(log));
}

TEST(PiRender, TranscriptAndWrittenFiles) {
    TempDir dir;
    const std::string log = dir.file(
        "log.jsonl",
        header + "\n" + R"({"type":"model_change","provider":"anthropic","modelId":"m0"})" + "\n" +
            R"({"type":"message","message":{"role":"user","content":[{"type":"text","text":"Look"},{"type":"image","data":"AA"},{"type":"image","data":"BB","mimeType":"image/jpeg"}]}})" +
            "\n" + reply(R"({"type":"thinking","thinking":" hmm "},{"type":"text","text":"ok"},)" + writeCall, "error") + "\n" +
            result("t1", false) + "\n" +
            R"({"type":"message","message":{"role":"bashExecution","command":"ls","output":"a","exitCode":2}})" + "\n" +
            R"({"type":"compaction","summary":"S","usage":{"input":0}})" + "\n" +
            R"({"type":"message","message":{"role":"assistant","content":[{"type":"toolCall","id":"t2","name":"edit","arguments":{"path":"/abs/e.txt","edits":[{"oldText":"a","newText":"b"}],"oldText":"c","newText":"d"}},{"type":"toolCall","id":"t3","name":"write","arguments":{"path":"gone.txt"}}]}})" +
            "\n" + result("t3", true) + "\n");
    const auto read = PiRender::transcript(log, std::nullopt);
    using K = TranscriptItem::Kind;
    std::vector<std::pair<K, std::string>> items;
    for (const auto& i : read.transcript.items) items.emplace_back(i.kind, i.text);
    const std::vector<std::pair<K, std::string>> want = {
        {K::system, "Model → anthropic/m0"}, {K::user, "Look"}, {K::thinking, "hmm"}, {K::assistant, "ok"}, {K::toolCall, ""},
        {K::system, "Error: "}, {K::toolResult, ""}, {K::toolCall, ""}, {K::toolResult, "a"},
        {K::system, "Context compacted — summary carried forward:\n\nS"}, {K::toolCall, ""}, {K::toolCall, ""}, {K::toolResult, ""}};
    EXPECT_EQ(items, want);
    const auto& t = read.transcript.items;
    ASSERT_EQ(t[1].images.size(), 2u);
    EXPECT_EQ(t[1].images[0].id, "1-1");
    EXPECT_EQ(t[1].images[0].mediaType, "image/png");
    EXPECT_EQ(t[1].images[1].mediaType, "image/jpeg");
    EXPECT_EQ(t[2].tokens, (TokenUsage{10, 5, 3, 2, 0}));  // the reply's usage on its first item
    EXPECT_EQ(t[2].model, "m1");
    EXPECT_EQ(t[7].toolSummary, "$ ls");
    EXPECT_TRUE(t[8].isError);
    EXPECT_EQ(t[9].tokens, TokenUsage{});

    const ArtifactReport report = PiRender::artifacts(log, "/w");
    ASSERT_EQ(report.artifacts.size(), 2u);
    for (const auto& a : report.artifacts) {
        EXPECT_TRUE(a.path == "/w/out.txt" || a.path == "/abs/e.txt") << a.path;
        if (a.path == "/abs/e.txt") {
            EXPECT_EQ(a.edits, 2);  // the list's hunk and the top-level one
        }
    }
}

TEST(PiProvider, ResumeCommand) {
    SessionSummary s(AgentID::pi, "id", StorageRef::file("/s/my log.jsonl"));
    const PiProvider pi;
    EXPECT_EQ(pi.resumeCommand(s), "pi --session '/s/my log.jsonl'");
    s.cwd = "/a b";
    EXPECT_EQ(pi.resumeCommand(s), "cd '/a b' && pi --session '/s/my log.jsonl'");
    s.parentID = "p";
    EXPECT_EQ(pi.resumeCommand(s), std::nullopt);
}

}  // namespace

}  // namespace pi_reader_tests
