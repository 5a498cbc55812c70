/*
 * Runs the Codex transcript, artifact, rate-limit and thread-name readers against stored session
 * logs and against small files built on the spot. The stored logs cover whole sessions; the built
 * ones isolate a single record shape or edge case, with one JSON object per line. A few helpers
 * write files, wrap payloads in a timestamped envelope and index results by kind, so the tests
 * mostly compare parsed values with literals. Several tests depend on the order of their steps,
 * because later expectations rest on state carried by a walker, a cursor or a cache.
 */
#include <gtest/gtest.h>

#include <system_error>

#include <filesystem>
#include <fstream>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ludrel/Providers/Codex/CodexLimits.h"
#include "Ludrel/Providers/Codex/CodexNameCache.h"
#include "Ludrel/Providers/Codex/CodexReader.h"
#include "Ludrel/Providers/Codex/CodexWalker.h"
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/TestSupport.h"

namespace codex_reader_tests {

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

using ludrel::testing::TempDir;

// Replaces the whole file and makes missing parent directories first. The stream is a temporary,
// so it is flushed and closed when the statement ends, and a reader called next sees all the
// bytes.
void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
// Builds one envelope line, newline included. The payload is pasted in unescaped, so it must
// already be valid JSON. Every record falls on the same day and ts gives only the time, e.g.
// "10:00:00" becomes 2025-09-15T10:00:00Z.
std::string e(std::string_view ts, std::string_view type, std::string_view payload) {
    return "{\"timestamp\":\"2025-09-15T" + std::string(ts) + "Z\",\"type\":\"" + std::string(type) + "\",\"payload\":" +
           std::string(payload) + "}\n";
}
// Must stay above the paths built from it: namespace-scope strings in one source file are
// initialised in the order they are written.
const std::string kFixtures = std::string(TOVARIN_FIXTURES) + "/codex/home/.codex";
const std::string kCLI = kFixtures + "/sessions/2025/09/15/rollout-2025-09-15T10-00-00-0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b.jsonl";
const std::string kFork = kFixtures + "/sessions/2025/09/15/rollout-2025-09-15T11-00-00-0199a1b2-d000-7000-8000-00000000f0e1.jsonl";
const std::string kBare = kFixtures + "/sessions/2025/04/20/rollout-2025-04-20T14-12-39-5973b6c0-94b8-487b-a530-2aeb6098ae0e.jsonl";
const std::string kIDE = kFixtures + "/sessions/2025/09/16/rollout-2025-09-16T09-00-00-0199a1b2-f000-7000-8000-0000000001de.jsonl";

// Passing no cursor makes this a read from the start of the file. The cursor that comes back is
// dropped, so the result is the one-shot reading that resumed reads are measured against.
Transcript transcriptOf(const std::string& path) { return CodexReader::transcript(path, std::nullopt).transcript; }

}  // namespace

TEST(CodexWalker, LayoutsHeadersAndCopies) {
    CodexWalker w;
    // A state line is refused without settling the layout. The header after it, which has an id
    // but no type, is refused as a record too, yet it switches the walker to the bare layout.
    EXPECT_FALSE(w.accept(*JSONText::parseObject(R"({"record_type":"state"})")));
    EXPECT_FALSE(w.bare);
    EXPECT_FALSE(w.accept(*JSONText::parseObject(R"({"id":"x","git":{}})")));
    EXPECT_EQ(w.bare, true);
    auto item = JSONText::parseObject(R"({"type":"message","role":"user"})");
    auto rec = w.accept(*item);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->type, "response_item");
    // Compares addresses, not contents: in the bare layout the line is its own payload, so the
    // record points into item and item has to outlive it.
    EXPECT_EQ(rec->payload, &*item);

    // A new walker is needed here, since the first one has already settled on the bare layout.
    CodexWalker env;
    auto tc = JSONText::parseObject(R"({"type":"turn_context","payload":{"cwd":"/early"}})");
    EXPECT_TRUE(env.accept(*tc));
    EXPECT_EQ(env.cwd, "/early");
    // Having the "history_base" key is enough to keep the replay gate off, even though its value
    // is null and a parent is named.
    auto m = JSONText::parseObject(R"({"type":"session_meta","payload":{"id":"c","cwd":"","forked_from_id":"P","history_base":null}})");
    EXPECT_TRUE(env.accept(*m));
    EXPECT_FALSE(env.cwd);  // the first header replaces it, with nothing when empty
    EXPECT_EQ(env.parent, "P");
    EXPECT_EQ(env.gate.phase, CodexReplayGate::Phase::off);  // "history_base": no copy to skip
    EXPECT_FALSE(env.accept(*JSONText::parseObject(R"({"type":"x"})")));  // envelope line without payload
    // A later header may move the working directory but not the parent: cwd becomes /late while
    // parent stays P, although this header names Q.
    auto m2 = JSONText::parseObject(R"({"type":"session_meta","payload":{"id":"d","cwd":"/late","forked_from_id":"Q"}})");
    EXPECT_TRUE(env.accept(*m2));
    EXPECT_EQ(env.parent, "P");
    EXPECT_EQ(env.cwd, "/late");
}

TEST(CodexTranscript, EnvelopeSession) {
    Transcript t = transcriptOf(kCLI);
    std::vector<Kind> kinds;
    for (const auto& i : t.items) kinds.push_back(i.kind);
    // The web search at index 8 is followed directly by assistant text, because that call has no
    // result item of its own. The indexes used further down all count positions in this list.
    const std::vector<Kind> expected = {Kind::user,     Kind::thinking, Kind::toolCall,   Kind::toolResult, Kind::toolCall,
                                        Kind::toolResult, Kind::toolCall, Kind::toolResult, Kind::toolCall,   Kind::assistant,
                                        Kind::user,     Kind::system,   Kind::toolCall,   Kind::toolResult, Kind::assistant};
    EXPECT_EQ(kinds, expected);
    const auto& items = t.items;
    EXPECT_EQ(items[0].text, "Fix the login bug and add a cart total");
    ASSERT_EQ(items[0].images.size(), 1u);
    EXPECT_EQ(items[0].images[0].id, "img0");
    EXPECT_EQ(items[1].text, "**Reading the login module**");
    EXPECT_EQ(items[1].model, "gpt-5-codex");
    // The first turn's usage goes to its first model item, the second to the next one after it.
    EXPECT_EQ(items[1].tokens, (TokenUsage{.input = 4000, .output = 900, .cacheRead = 8000, .cacheWrite = 0, .reasoning = 400}));
    EXPECT_EQ(items[2].toolSummary, "$ cat src/login.py");
    EXPECT_EQ(items[5].isError, true);  // exit code 1
    EXPECT_EQ(items[6].toolSummary, "Patch src/cart.py (+2 more)");
    EXPECT_EQ(items[8].toolSummary, "Web search “python dataclass total ordering”");
    EXPECT_EQ(items[8].tokens, (TokenUsage{.input = 3000, .output = 400, .cacheRead = 10000, .cacheWrite = 0, .reasoning = 100}));
    EXPECT_EQ(items[11].text, "Renamed to “Login fix”");
    EXPECT_EQ(items[12].tokens->input, 3000);
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0], "1 reasoning block is encrypted by the model and not shown.");
}

TEST(CodexTranscript, ForkHidesTheParentsHistory) {
    Transcript t = transcriptOf(kFork);
    // Stops the test before items 0 to 2 are indexed if the fork yields fewer.
    ASSERT_GE(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].kind, Kind::system);
    EXPECT_EQ(t.items[0].text, "Continues from session 0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b — 8 earlier records belong to the "
                               "parent and are hidden.");
    EXPECT_EQ(t.items[1].text, "Try a different approach for the cart");
    EXPECT_EQ(t.items[2].model, "gpt-5");
    // Measured from the parent's last running total: only the fork's own growth.
    EXPECT_EQ(t.items[2].tokens, (TokenUsage{.input = 1000, .output = 50, .cacheRead = 1000, .cacheWrite = 0, .reasoning = 10}));
    EXPECT_TRUE(CodexReader::artifacts(kFork).artifacts.empty());  // the parent's patch is not the fork's
}

TEST(CodexTranscript, BareSessionAndSystemNotes) {
    Transcript bare = transcriptOf(kBare);
    ASSERT_EQ(bare.items.size(), 4u);
    EXPECT_EQ(bare.items[0].kind, Kind::user);
    EXPECT_EQ(bare.items[0].text, "List the files");
    EXPECT_EQ(bare.items[1].toolSummary, "$ ls");

    TempDir dir;
    const std::string p = dir.path() + "/rollout-notes.jsonl";
    // Eleven lines go in and seven items come out. The session header, the user message and the
    // two token counts add no item, which leaves the rollbacks at 0 and 1, the spawn at 2, the
    // abort at 3, the search at 4, the summary at 5 and the tool output at 6.
    write(p, e("10:00:00", "session_meta", R"({"id":"s"})") +
                 e("10:00:01", "response_item", R"({"type":"message","role":"user","content":"typed"})") +
                 e("10:00:02", "event_msg", R"({"type":"thread_rolled_back","num_turns":1})") +
                 e("10:00:03", "event_msg", R"({"type":"thread_rolled_back"})") +
                 e("10:00:04", "event_msg", R"({"type":"collab_agent_spawn_end","new_agent_role":"critic"})") +
                 e("10:00:05", "event_msg", R"({"type":"turn_aborted","reason":"interrupted"})") +
                 e("10:00:06", "response_item", R"({"type":"web_search_call"})") +
                 e("10:00:07", "compacted", R"({"message":"  the summary "})") +
                 e("10:00:08", "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":10,"output_tokens":1}}})") +
                 e("10:00:09", "event_msg", R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":30,"output_tokens":2}}})") +
                 e("10:00:10", "response_item", R"({"type":"function_call_output","call_id":"z","output":")" + std::string(5000, 'x') + "\"}"));
    Transcript t = transcriptOf(p);
    std::vector<std::string> texts;
    // Cuts each text to 60 bytes so that the 5000-character output can't flood a failure message.
    // The four texts compared through this list are all shorter than that.
    for (const auto& i : t.items) texts.push_back(i.text.substr(0, 60));
    ASSERT_EQ(t.items.size(), 7u);  // the envelope's user message adds nothing
    EXPECT_EQ(texts[0], "Rolled back 1 turn");
    EXPECT_EQ(texts[1], "Rolled back 0 turns");
    EXPECT_EQ(texts[2], "Spawned sub-agent critic");
    EXPECT_EQ(texts[3], "Turn interrupted (interrupted)");
    EXPECT_EQ(t.items[4].toolSummary, "Web search “”");
    // The padding around the stored message is trimmed before it is joined to the heading.
    EXPECT_EQ(t.items[5].text, "Context compacted — summary carried forward:\n\nthe summary");
    EXPECT_TRUE(t.items[6].truncated);
    // The web search took the first usage; the second waited and went to the last item.
    EXPECT_EQ(t.items[4].tokens->input, 10);
    // Token counts are running totals, so the second usage is the growth between them: 30 - 10 =
    // 20.
    EXPECT_EQ(t.items[6].tokens->input, 20);
}

TEST(CodexTranscript, ResumedReadsEqualOneShot) {
    const std::string whole = read(kCLI) + read(kFork);  // two sessions back to back still parse line by line
    const Transcript expected = [&] {
        TempDir d;
        write(d.path() + "/r.jsonl", whole);
        return transcriptOf(d.path() + "/r.jsonl");
    }();
    // A fixed seed gives the same cuts on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        TempDir dir;
        const std::string p = dir.path() + "/r.jsonl";
        // Keeping 0 and the full size among the cuts means that, once sorted, the loop starts
        // after the empty prefix and its last pass holds the entire log. The four random cuts may
        // land inside a line, so a half-written record must be held back until its remainder
        // arrives. Two equal cuts give a read with nothing new.
        std::vector<size_t> cuts = {0, whole.size()};
        for (int i = 0; i < 4; ++i) cuts.push_back(rng() % whole.size());
        std::sort(cuts.begin(), cuts.end());
        std::optional<TranscriptCursor> cursor;
        Transcript last;
        for (size_t i = 1; i < cuts.size(); ++i) {
            write(p, whole.substr(0, cuts[i]));  // rewrites the same inode with a longer prefix
            auto r = CodexReader::transcript(p, cursor);
            cursor = r.cursor;
            // Each resumed read returns the transcript built so far rather than only the new
            // items, so the last one can be compared directly with the one-shot result.
            last = r.transcript;
        }
        EXPECT_EQ(last, expected) << "round " << round;
    }
}

TEST(CodexArtifacts, OnlyEffectiveChangesAreReplayed) {
    auto report = CodexReader::artifacts(kCLI);
    std::map<std::string, const Artifact*> byPath;
    // The map holds pointers into report.artifacts, so report must stay alive and unchanged while
    // byPath is used.
    for (const auto& a : report.artifacts) byPath[a.path] = &a;
    ASSERT_EQ(byPath.size(), 3u);
    EXPECT_TRUE(byPath.at("/home/dev/shop/src/cart.py")->created);
    EXPECT_EQ(byPath.at("/home/dev/shop/src/login.py")->edits, 1);  // envelope and events: replayed once
    EXPECT_TRUE(byPath.at("/home/dev/shop/src/old.py")->deleted);

    auto moved = CodexReader::artifacts(kIDE);
    ASSERT_EQ(moved.artifacts.size(), 2u);
    std::set<std::string> paths;
    for (const auto& a : moved.artifacts) paths.insert(a.path);
    EXPECT_EQ(paths, (std::set<std::string>{"/home/dev/site/src/SiteHeader.tsx", "/home/dev/site/src/Header.tsx"}));

    TempDir dir;
    const std::string p = dir.path() + "/rollout-a.jsonl";
    // In this raw string \n is a backslash and an n, not a line break. That keeps each record on
    // one line, and the JSON parser turns the pair into a real newline later.
    const std::string patch = R"(*** Begin Patch\n*** Add File: rel.txt\n+x\n*** End Patch)";
    // Four changes are offered and two count. The shell patch resolves rel.txt against its own
    // working directory, giving /shell/rel.txt rather than /sess/rel.txt. The custom patch is
    // dropped because its output reports an error, and the first FileChange because it was
    // declined. The second has no status and still counts, with yes.txt resolved against the
    // session's cwd.
    write(p, e("10:00:00", "session_meta", R"({"id":"s","cwd":"/sess"})") +
                 e("10:00:01", "response_item", R"({"type":"local_shell_call","call_id":"l1","action":{"command":["bash","-lc","apply_patch <<'E'\n)" +
                                                    patch + R"(\nE"],"working_directory":"/shell"}})") +
                 e("10:00:02", "response_item", R"({"type":"custom_tool_call","name":"apply_patch","call_id":"bad","input":"*** Begin Patch\n*** Add File: nope.txt\n+x\n*** End Patch"})") +
                 e("10:00:03", "response_item", R"({"type":"custom_tool_call_output","call_id":"bad","output":"error: conflict"})") +
                 e("10:00:04", "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f1","status":"declined","changes":{"/d/no.txt":{"type":"add"}}}})") +
                 e("10:00:05", "event_msg", R"({"type":"item_completed","item":{"type":"FileChange","id":"f2","changes":{"yes.txt":{"type":"add","content":"y"}}}})"));
    auto r = CodexReader::artifacts(p);
    std::set<std::string> got;
    for (const auto& a : r.artifacts) got.insert(a.path);
    EXPECT_EQ(got, (std::set<std::string>{"/shell/rel.txt", "/sess/yes.txt"}));
    // A missing log is reported as an error, so it can't be mistaken for a session that changed
    // nothing.
    EXPECT_THROW(CodexReader::artifacts(dir.path() + "/missing.jsonl"), std::system_error);
}

// ---- rate limits ----

namespace {
// If two windows share a kind, the later one replaces the earlier. Looking up an absent kind with
// [] adds a default window instead of failing, so a size check has to come before such lookups.
std::map<std::string, LimitWindow> byKind(const std::vector<LimitWindow>& ws) {
    std::map<std::string, LimitWindow> m;
    for (const auto& w : ws) m[w.kind] = w;
    return m;
}
// Parses one rate-limit object and turns it into windows as if it had been seen at the given time,
// which relative resets are added to. The last argument is true only for the main "codex" limit,
// which is also the id used when the JSON names none.
std::vector<LimitWindow> windowsOf(std::string_view rateJSON, double observed = 1000) {
    CodexLimits::Reading r{*JSONText::parseObject(rateJSON), observed};
    return CodexLimits::windows(r, CodexLimits::limitID(r.rate), CodexLimits::limitID(r.rate) == "codex");
}
}  // namespace

TEST(CodexLimits, WindowsFromReadings) {
    TempDir dir;
    const std::string p = dir.path() + "/rollout-1.jsonl";
    write(p, e("10:00:00", "event_msg",
               R"({"type":"token_count","info":{"rate_limits":{"primary":{"used_percent":42,"window_minutes":300,"resets_in_seconds":3600},"secondary":{"used_percent":10,"window_minutes":10080},"plan_type":"pro"}}})"));
    // The 5.0 is the file time handed in next to the path. The expected observation time is the
    // record's own timestamp, so that number must not show up in the windows.
    auto w = byKind(CodexLimits::windows(CodexLimits::newest({{p, 5.0}})));
    ASSERT_EQ(w.size(), 2u);
    const double ten = *DateParse::iso(std::string_view("2025-09-15T10:00:00Z"));
    EXPECT_EQ(w["five_hour"].label, "5-hour");
    EXPECT_EQ(w["five_hour"].usedPercent, 42);
    EXPECT_EQ(w["five_hour"].resetsAt, ten + 3600);
    EXPECT_EQ(w["five_hour"].observedAt, ten);
    EXPECT_EQ(w["seven_day"].label, "Weekly");
    EXPECT_EQ(w["seven_day"].plan, "Pro");
    EXPECT_EQ(w["seven_day"].source, LimitWindow::Source::local);

    // Without window_minutes the position decides: primary is taken as 300 minutes and secondary
    // as 10080.
    auto none = byKind(windowsOf(R"({"primary":{"used_percent":1},"secondary":{"used_percent":2}})"));
    EXPECT_EQ(none["five_hour"].windowMinutes, 300);
    EXPECT_EQ(none["seven_day"].windowMinutes, 10080);
    // Both windows are weekly here, so the second gets a "_secondary" suffix. With equal kinds one
    // would overwrite the other.
    auto weekly = byKind(windowsOf(R"({"primary":{"used_percent":1,"window_minutes":10080},"secondary":{"used_percent":2,"window_minutes":10080}})"));
    EXPECT_EQ(weekly["seven_day_secondary"].label, "Weekly");
    // Labels use the largest unit that divides evenly: 60 minutes is 1 hour and 1440 is 1 day,
    // while 45 stays in minutes.
    EXPECT_EQ(CodexLimits::label("window_60", 60), "1-hour");
    EXPECT_EQ(CodexLimits::label("window_1440", 1440), "1-day");
    EXPECT_EQ(CodexLimits::label("window_45", 45), "45-minute");
    EXPECT_EQ(CodexLimits::kindFor(45), "window_45");

    // The limit id is trimmed, lowercased and has its dashes turned into underscores before it
    // prefixes the kind, so " GPT-5-Codex-Mini " gives gpt_5_codex_mini_five_hour.
    auto mini = windowsOf(R"({"limit_id":" GPT-5-Codex-Mini ","limit_name":"Mini","primary":{"used_percent":5,"window_minutes":300},"credits":{"has_credits":true}})");
    ASSERT_EQ(mini.size(), 1u);  // no credits under another limit
    EXPECT_EQ(mini[0].kind, "gpt_5_codex_mini_five_hour");
    EXPECT_EQ(mini[0].label, "Mini · 5-hour");

    // A reached type alone doesn't earn the note; the percentage must be close to full as well.
    // 99.7 qualifies and 99.4 does not.
    EXPECT_EQ(windowsOf(R"({"rate_limit_reached_type":"x","primary":{"used_percent":99.7}})")[0].note, "Limit reached");
    EXPECT_FALSE(windowsOf(R"({"rate_limit_reached_type":"x","primary":{"used_percent":99.4}})")[0].note);
    // The flat layout has no nested window object, and its percentage may be a string. The reset
    // is the observation time plus the delay: 50 + 600 = 650.
    auto flat = windowsOf(R"({"primary_used_percent":"12","primary_reset_after_seconds":600})", 50);
    EXPECT_EQ(flat[0].resetsAt, 650);
    auto credits = byKind(windowsOf(R"({"credits":{"has_credits":true,"balance":"12.50"},"plan_type":"self_serve_business"})"));
    EXPECT_EQ(credits["credits"].limit, 12.5);
    EXPECT_EQ(credits["credits"].note, "Balance 12.50");
    EXPECT_EQ(credits["credits"].plan, "Self Serve Business");
    // Unlimited wins over a balance and is recognised from the number 1 as well as from a JSON
    // true.
    auto unlimited = byKind(windowsOf(R"({"credits":{"unlimited":1,"balance":"9"}})"));
    EXPECT_FALSE(unlimited["credits"].limit);
    EXPECT_EQ(unlimited["credits"].note, "Unlimited");
    // Usage is derived from what remains and isn't capped at 100: 100 - (-5) = 105, with the
    // remainder given as a string.
    auto spend = byKind(windowsOf(R"({"spend_control_reached":true,"individual_limit":{"remaining_percent":"-5","used":10,"limit":1e300}})"));
    EXPECT_EQ(spend["spend_limit"].usedPercent, 105);
    EXPECT_FALSE(spend["spend_limit"].limit);  // implausible numbers dropped
    EXPECT_EQ(spend["spend_limit"].note, "Limit reached");
}

TEST(CodexLimits, NewestFilesAndWholeReads) {
    TempDir dir;
    auto line = [](std::string_view ts, int used) {
        return e(ts, "event_msg", "{\"type\":\"token_count\",\"rate_limits\":{\"primary\":{\"used_percent\":" +
                                      std::to_string(used) + ",\"window_minutes\":300}}}");
    };
    const std::string a = dir.path() + "/a.jsonl", b = dir.path() + "/b.jsonl";
    write(a, line("12:00:00", 70));
    write(b, line("10:00:00", 50));
    const double noon = *DateParse::iso(std::string_view("2025-09-15T12:00:00Z"));
    // The second file is more than 5 s older than the main reading: not read (its reading would be
    // older anyway, so make it tell by being newer in content).
    write(b, line("13:00:00", 50));
    // The times passed here stand in for the files' modification times. Since b is listed an hour
    // before noon it is skipped, so the result stays 70 even though its content is stamped 13:00.
    // Had b been read, 50 would have won.
    auto readings = CodexLimits::newest({{a, noon}, {b, noon - 3600}});
    EXPECT_EQ(readings.at("codex").rate.dict("primary")->int_("used_percent"), 70);

    // A 5 MB log whose tail has no limits is read whole; a 100 MB one is not.
    auto big = [&](const std::string& path, int64_t size) {
        // Puts the only reading at the very start, out of reach of a read that looks just at the
        // end of the file.
        write(path, line("09:00:00", 33));
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));  // sparse zeros after the line
        // Ends the run of zeros with a newline, making it a complete line that holds no JSON.
        std::ofstream(path, std::ios::app) << "\n";
    };
    const std::string five = dir.path() + "/five.jsonl", hundred = dir.path() + "/hundred.jsonl";
    big(five, 5'000'000);
    big(hundred, 100'000'000);
    // A whole read that failed part-way proves nothing: the file is read whole again next time.
    const std::string flaky = dir.path() + "/flaky.jsonl";
    big(flaky, 2'000'000);
    // Takes the place of the normal line reader and fails at once, as a disk error would.
    const auto failing = [](const std::string&, int64_t, const JSONL::LineHandler&) -> JSONL::ReadResult {
        throw std::system_error(EIO, std::generic_category());
    };
    // The order of these two calls is the point. The failed read gives no reading and doesn't
    // throw, and the second call passes the same path and time. If the failure had been remembered
    // as "no limits here", the second count would be 0.
    EXPECT_EQ(CodexLimits::newest({{flaky, 1}}, failing).count("codex"), 0u);
    EXPECT_EQ(CodexLimits::newest({{flaky, 1}}).count("codex"), 1u);

    EXPECT_EQ(CodexLimits::newest({{five, 1}}).count("codex"), 1u);
    EXPECT_EQ(CodexLimits::newest({{hundred, 1}}).count("codex"), 0u);
}

// ---- thread names ----

namespace {
// Creates the database if needed and runs the statements. ASSERT_EQ requires a void function and
// leaves only this helper on failure, so the calling test carries on. The handle is closed before
// returning, so the cache opens a finished file.
void sql(const std::string& db, const std::string& statements) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, statements.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}
}  // namespace

TEST(CodexNameCache, IndexOverDatabase) {
    TempDir dir;
    const std::string root = dir.path();
    // Ids are matched without regard to case and the last line wins, so AB12 and ab12 end as "Ship
    // it". The non-JSON line, the numeric id and the entry without a name are skipped, but the
    // empty name for ee is kept.
    write(root + "/session_index.jsonl", "{\"id\":\"AB12\",\"thread_name\":\" Fix login \"}\nnot json\n{\"id\":5,\"thread_name\":\"x\"}\n"
                                         "{\"id\":\"ab12\",\"thread_name\":\"Ship it\"}\n{\"id\":\"cd34\"}\n{\"id\":\"ee\",\"thread_name\":\"\"}\n");
    // The suffix is compared as a number: 12 beats 4, although "state_4" sorts after "state_12" as
    // text. The zz row must therefore be absent from the names.
    sql(root + "/state_4.sqlite", "CREATE TABLE threads(id TEXT, title TEXT); INSERT INTO threads VALUES('zz','old db');");
    // r1 has a blank name, so its title is used. r2 is left out because its title merely repeats
    // the first message. AB12 and ee have database names too, but the index takes precedence, even
    // with an empty name.
    sql(root + "/state_12.sqlite",
        "CREATE TABLE threads(id TEXT, title TEXT, first_user_message TEXT, name TEXT);"
        "INSERT INTO threads VALUES('r1','Refactor parser','Refactor the parser please','   ');"
        "INSERT INTO threads VALUES('r2','same','same',NULL);"
        "INSERT INTO threads VALUES('AB12','db title','x','db name');"
        "INSERT INTO threads VALUES('ee','t','u','named in db');");
    write(root + "/state_x.sqlite", "");
    EXPECT_EQ(CodexNameCache::stateDB(root), root + "/state_12.sqlite");

    CodexNameCache cache;
    auto names = cache.names(root);
    EXPECT_EQ(names, (CodexNameCache::Names{{"ab12", "Ship it"}, {"ee", ""}, {"r1", "Refactor parser"}}));
    // Unchanged files are not read again.
    const int before = cache.indexReads();
    EXPECT_EQ(cache.names(root), names);
    EXPECT_EQ(cache.indexReads(), before);
    EXPECT_EQ(cache.dbReads(), 1);

    TempDir other;
    // This table has no name column and there is no index file next to it, so names must come from
    // titles alone. A state file without a number is still used when it is the only one.
    sql(other.path() + "/state_.sqlite",
        "CREATE TABLE threads(id TEXT, title TEXT, first_user_message TEXT);"
        "INSERT INTO threads VALUES('a','Differs','prompt'); INSERT INTO threads VALUES('b','Same','Same');");
    EXPECT_EQ(cache.names(other.path()), (CodexNameCache::Names{{"a", "Differs"}}));
    // A directory that doesn't exist gives an empty map rather than an exception.
    EXPECT_TRUE(cache.names(other.path() + "/nothing-here").empty());
}

}  // namespace codex_reader_tests
