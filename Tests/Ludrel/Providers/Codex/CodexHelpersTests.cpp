/*
 * Checks the Codex helpers against small literal inputs: usage counts are read and subtracted, a
 * gate tells copied records from a session's own, and patches, paths, tool calls and message text
 * are taken apart. The token meter and the replay gate carry state from call to call, so the order
 * of the expectations in their tests is part of what is tested; moving one changes what the next
 * should see. The surface, patch, tool and text helpers are called as plain functions, with each
 * answer resting on its arguments. Many of them take a pointer to a JSON object, where null stands
 * for an absent one, which is why the tests keep parsed objects in named variables.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexReplayGate.h"
#include "Ludrel/Providers/Codex/CodexSurface.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTokenMeter.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/Text.h"

using namespace ludrel;

namespace {
// Text that does not parse is reported as a non-fatal failure showing the text, and an empty
// object is returned, so the rest of the test still runs.
JSONObject obj(std::string_view json) {
    auto o = JSONText::parseObject(json);
    EXPECT_TRUE(o) << json;
    return o ? *o : JSONObject();
}
}  // namespace

// ---- usage, meter, gate ----

TEST(CodexRawUsage, ReadsNormalisesAndSubtracts) {
    EXPECT_FALSE(CodexRawUsage::from(nullptr));
    // A cached count alone makes no usage, whereas an input count alone is enough, as the meter
    // test shows with {"input_tokens":3}.
    auto none = obj(R"({"cached_input_tokens":5})");
    EXPECT_FALSE(CodexRawUsage::from(&none));
    // A count written as a string is read like a number, so the missing total becomes 100 + 10.
    auto o = obj(R"({"input_tokens":"100","output_tokens":10})");
    auto u = CodexRawUsage::from(&o);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->total, 110);  // no total: input + output

    // The six values are input, cached input, cache write, output, reasoning and total. Cached
    // input takes 30 of the 100, so only 70 of the 80 written fit and no fresh input is left;
    // reasoning is part of output, so 25 is cut to 10.
    CodexRawUsage r{100, 30, 80, 10, 25, 0};
    EXPECT_EQ(r.normalized(), (TokenUsage{.input = 0, .output = 10, .cacheRead = 30, .cacheWrite = 70, .reasoning = 10}));
    // Negative counts become 0, and the reasoning of 9 goes with them because it may not exceed an
    // output of 0.
    CodexRawUsage neg{-5, -1, -1, -3, 9, 0};
    EXPECT_EQ(neg.normalized(), TokenUsage{});

    // Each field is subtracted by itself and stops at 0: cached gives 5 - 2 = 3, while input (10 -
    // 12), output (3 - 5) and total (13 - 17) give 0 instead of negative usage.
    CodexRawUsage a{10, 5, 0, 3, 1, 13}, b{12, 2, 0, 5, 1, 17};
    EXPECT_EQ(a.minus(b), (CodexRawUsage{0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(a.minus(std::nullopt), a);
    // Counts near the 64-bit limit neither wrap nor stop the program.
    CodexRawUsage big{INT64_MAX, 0, 0, INT64_MAX, 0, 0}, small{INT64_MIN, 0, 0, -1, 0, 0};
    // INT64_MAX - INT64_MIN does not fit in 64 bits, so the difference stays at the largest value.
    EXPECT_EQ(big.minus(small).input, INT64_MAX);
    // A figure at or past 9e18 is no count: the usage keeps its other counts, and a total made of
    // such figures is none.
    auto huge = obj(R"({"input_tokens":9223372036854775807,"output_tokens":9223372036854775807})");
    // The result is a usage of zeros, not an absent one: the keys are there, only their figures
    // are refused.
    EXPECT_EQ(CodexRawUsage::from(&huge), (CodexRawUsage{0, 0, 0, 0, 0, 0}));
    auto wrapped = obj(R"({"input_tokens":9223372036854775807,"cached_input_tokens":9000000000000000000,)"
                       R"("output_tokens":7,"reasoning_output_tokens":2,"total_tokens":9223372036854775807})");
    // The cached figure is exactly 9e18 and is refused as well. With the given total refused too,
    // the total is worked out again from what remains: 0 + 7.
    EXPECT_EQ(CodexRawUsage::from(&wrapped), (CodexRawUsage{0, 0, 0, 7, 2, 7}));
    // Such an input bounds none of the cached and written input it would hold: they are kept.
    auto cachedKept = obj(R"({"input_tokens":9000000000000000000,"cached_input_tokens":1000,"cache_write_input_tokens":200,)"
                          R"("output_tokens":300})");
    // The refused input is rebuilt from the parts it must contain, 1000 + 200 = 1200, and the
    // total from that, 1200 + 300 = 1500. An input of 0 would have cut both cached counts to 0
    // when normalised.
    EXPECT_EQ(CodexRawUsage::from(&cachedKept), (CodexRawUsage{1200, 1000, 200, 300, 0, 1500}));
    const TokenUsage kept = CodexRawUsage::from(&cachedKept)->normalized();
    EXPECT_EQ(kept.input, 0);
    EXPECT_EQ(kept.cacheRead, 1000);
    EXPECT_EQ(kept.cacheWrite, 200);
    // One below the limit must come back exactly. A double cannot hold this number and would round
    // it to 9e18, so the value has to stay an integer throughout.
    auto below = obj(R"({"input_tokens":8999999999999999999,"output_tokens":1})");
    EXPECT_EQ(CodexRawUsage::from(&below)->input, 8999999999999999999);
}

// One meter is fed every payload up to the child at the end, so each expected figure depends on
// the running total left by the calls before it.
TEST(CodexTokenMeter, TurnsRunningTotalsIntoTurns) {
    CodexTokenMeter m;
    EXPECT_FALSE(m.delta(obj(R"({"type":"token_count","info":null})")));
    // A payload without usage must leave the baseline unset, or the first real total would not be
    // counted whole.
    EXPECT_FALSE(m.previousTotal);

    auto first = obj(R"({"info":{"total_token_usage":{"input_tokens":100,"output_tokens":10,"total_tokens":110}}})");
    auto d = m.delta(first);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->input, 100);  // the whole total without a previous one
    // The same total again yields nothing, even with a last usage.
    auto again = obj(R"({"info":{"total_token_usage":{"input_tokens":100,"output_tokens":10,"total_tokens":110},
                                  "last_token_usage":{"input_tokens":7,"output_tokens":1}}})");
    EXPECT_FALSE(m.delta(again));
    // A smaller total without a last usage: fields that went down give 0.
    auto lower = obj(R"({"info":{"total_token_usage":{"input_tokens":90,"output_tokens":30,"total_tokens":120}}})");
    // Measured from the first total, input gives 90 - 100, held at 0, and output 30 - 10 = 20. The
    // baseline then becomes this lower total.
    d = m.delta(lower);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->input, 0);
    EXPECT_EQ(d->output, 20);
    // A turn whose only count is reasoning is no turn, but its total still moves the baseline.
    auto reasoning = obj(R"({"info":{"total_token_usage":{"input_tokens":90,"output_tokens":30,"total_tokens":125},
                                     "last_token_usage":{"input_tokens":0,"output_tokens":0,"reasoning_output_tokens":5}}})");
    EXPECT_FALSE(m.delta(reasoning));
    // Were the baseline left at 120, the 5 reasoning tokens would show up again in the difference
    // taken for a later turn.
    EXPECT_EQ(m.previousTotal->total, 125);
    // Counts at the top level of a payload without info.
    EXPECT_EQ(m.delta(obj(R"({"input_tokens":3})"))->input, 3);
    // Top-level counts carry no running total, so they are returned as they are and the baseline
    // stays where it was.
    EXPECT_EQ(m.previousTotal->total, 125);

    // absorb sets the baseline without the total being counted as a turn, which lets a child
    // session start from its parent's figures: its next delta is measured from 100, not from
    // nothing.
    CodexTokenMeter child;
    child.absorb(first);
    EXPECT_EQ(child.previousTotal->input, 100);
}

// arm takes the session's own id, the time of its header in seconds and an optional start ordinal.
// isInherited takes a record's type, its payload, the object around it (where the ordinal is
// found) and its time; true means the record was copied from the parent. judge gives the finer
// answer, with a third verdict for a count that cannot be decided yet.
TEST(CodexReplayGate, Phases) {
    // Stands for a surrounding record that has no ordinal.
    const JSONObject empty;
    // The id is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    auto meta = [](std::string id) { return obj("{\"id\":\"" + id + "\"}"); };
    CodexReplayGate g;
    // A gate that was not armed claims nothing.
    EXPECT_FALSE(g.isInherited("turn_context", obj(R"({"a":1})"), empty, 5));

    // Armed: copied turns without the parent's header, or turns of the session's own, begin at
    // once or later: either way no record is judged by its time, and every token count is left
    // to the scan's comparison with the parent's running totals.
    for (const double first : {100.1, 101.1, 5000.0}) {
        g.arm("own", 100.0, std::nullopt);
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::armed);
        EXPECT_FALSE(g.isInherited("turn_context", obj(R"({"model":"m"})"), empty, first));
        // The first turn ends the armed phase whether it comes 0.1, 1.1 or 4900 seconds after the
        // header.
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::settling);
        EXPECT_FALSE(g.isInherited("response_item", obj(R"({"type":"message"})"), empty, first + 0.1));
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, first + 0.2));
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, first + 9.0));
        // The last count came 8.8 seconds after the one before it. Silence does not end this
        // phase, unlike a copy opened by the parent's header.
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::settling);
    }
    EXPECT_EQ(g.inherited, 0);
    // Settling, the parent's usage records and the compacted records among them are the parent's;
    // one of the session's own thread, or a turn it started, ends the settling.
    for (const bool ownRecord : {true, false}) {
        // Each pass leaves the gate off, so it has to be armed again.
        g.arm("own", 100.0, std::nullopt);
        EXPECT_FALSE(g.isInherited("turn_context", obj(R"({"model":"m"})"), empty, 100.1));
        // The count a parent's record backs is the parent's; one after another record is weighed.
        EXPECT_TRUE(g.isInherited("token_usage_record", obj(R"({"thread_id":"parent"})"), empty, 100.2));
        // The parent's usage record vouches for one count and is used up by it. The next count, at
        // the very same time, is therefore no longer claimed.
        EXPECT_TRUE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, 100.2));
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, 100.2));
        EXPECT_TRUE(g.isInherited("token_usage_record", obj(R"({"thread_id":"parent"})"), empty, 100.2));
        // The compacted record is claimed, but it also breaks the link between the parent's record
        // before it and the count after it, so that count is not inherited.
        EXPECT_TRUE(g.isInherited("compacted", obj(R"({"compaction_response_id":"r"})"), empty, 100.2));
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, 100.2));
        EXPECT_FALSE(g.isInherited("token_usage_record", obj(R"({"response_id":"r2"})"), empty, 100.3));  // no thread: no telling
        if (ownRecord) EXPECT_FALSE(g.isInherited("token_usage_record", obj(R"({"thread_id":"own"})"), empty, 100.4));
        else EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"task_started","started_at":100})"), empty, 100.4));
        // Either ending switches the gate off at once, and the count that follows is the session's
        // own.
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::off);
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, 100.5));
    }
    // A compacted record standing in for the copied turns opens the copy, which ends with the first
    // token count (the parent's running total), all on one instant or after the child's own turn
    // began: then the records before the count are its own, the count still the parent's. A usage
    // record of the child's own thread before any count ends the copy there.
    const auto total = obj(R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":9}}})");
    // In case 0 nothing of the child's own comes before the count. In case 1 a turn starts in the
    // header's second, in case 2 the records come 1.5 seconds after the opening, and in case 3 a
    // usage record of the child's own thread comes before any count.
    for (const int own : {0, 1, 2, 3}) {
        SCOPED_TRACE(own);
        g.arm("own", 100.0, std::nullopt);
        EXPECT_TRUE(g.isInherited("compacted", obj(R"({"message":"m"})"), empty, 100.0));
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::toFirstCount);
        // The child's own turn does not close the copy; it only changes how the records before the
        // count are judged, since the phase is still the same below.
        if (own == 1) EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"task_started","started_at":100})"), empty, 100.0));
        const double at = own == 2 ? 101.5 : 100.0;
        // In cases 1 and 2 the child's own turn has begun, so the records ahead of the count are
        // its own.
        const bool copied = own == 0 || own == 3;
        EXPECT_EQ(g.isInherited("turn_context", obj(R"({"model":"m"})"), empty, at), copied);
        // A count without info holds no running total, so it is not the first count the phase
        // waits for.
        EXPECT_EQ(g.isInherited("event_msg", obj(R"({"type":"token_count","info":null})"), empty, at), copied);
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::toFirstCount);
        if (own == 3) {
            EXPECT_FALSE(g.isInherited("token_usage_record", obj(R"({"thread_id":"own"})"), empty, 130.0));
            EXPECT_FALSE(g.isInherited("event_msg", total, empty, 130.0));
        } else {
            // The gate waits for the count however late it is: 30 seconds of silence do not make
            // the parent's total the child's.
            EXPECT_TRUE(g.isInherited("event_msg", total, empty, at + 30.0));
        }
        EXPECT_EQ(g.phase, CodexReplayGate::Phase::off);
        // The mark that the child's own records had begun must not outlive the copy, or it would
        // colour the next one.
        EXPECT_FALSE(g.ownRecords);
        EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"token_count"})"), empty, at + 30.0));
    }
    // Keeps the records claimed in the loops above out of the tally of 4 checked further down.
    g.inherited = 0;
    g.arm("own", 100.0, std::nullopt);
    // A header with the session's own id shows that nothing was copied, so the gate goes off
    // straight away.
    EXPECT_FALSE(g.isInherited("session_meta", meta("own"), empty, 100.1));
    EXPECT_EQ(g.phase, CodexReplayGate::Phase::off);

    // The parent's header starts the copy; gaps of 0.5 s and exactly 1.0 s stay inside, 1.5 s ends it.
    g.arm("own", 100.0, std::nullopt);
    EXPECT_TRUE(g.isInherited("session_meta", meta("parent"), empty, 100.2));
    EXPECT_TRUE(g.isInherited("response_item", obj(R"({"type":"message"})"), empty, 100.7));
    EXPECT_TRUE(g.isInherited("response_item", obj(R"({"type":"message"})"), empty, 101.7));
    // A record without a time cannot show a gap, so it stays in the copy, and the next gap is
    // still measured from 101.7: 103.2 - 101.7 = 1.5.
    EXPECT_TRUE(g.isInherited("event_msg", obj(R"({"type":"x"})"), empty, std::nullopt));  // untimed: inside
    EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"x"})"), empty, 103.2));
    // The parent's header, two response items and the untimed event; the record that ended the
    // copy is not counted.
    EXPECT_EQ(g.inherited, 4);
    EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"x"})"), empty, 103.3));  // off stays off
    // Set because silence ended the copy. The copy below, ended by a record of the session's own
    // thread, leaves it false.
    EXPECT_TRUE(g.timedOut);
    // Within the copy a token count is held, unless the parent's usage record backs it; a usage
    // record of the session's own thread ends the copy by the records' word.
    using Verdict = CodexReplayGate::Verdict;
    const auto count = obj(R"({"type":"token_count","info":{"total_token_usage":{"input_tokens":9}}})");
    g.arm("own", 100.0, std::nullopt);
    EXPECT_EQ(g.judge("session_meta", meta("parent"), empty, 100.2), Verdict::copied);
    // Only 0.1 seconds after the header, yet not called copied: time alone does not settle a count
    // that carries a running total. The next one has no total to compare, so it is decided at
    // once.
    EXPECT_EQ(g.judge("event_msg", count, empty, 100.3), Verdict::held);
    EXPECT_EQ(g.judge("event_msg", obj(R"({"type":"token_count","info":null})"), empty, 100.3), Verdict::copied);
    EXPECT_EQ(g.judge("token_usage_record", obj(R"({"thread_id":"parent"})"), empty, 100.4), Verdict::copied);
    // The same count as the held one, now copied because the parent's usage record stands just
    // before it.
    EXPECT_EQ(g.judge("event_msg", count, empty, 100.4), Verdict::copied);
    EXPECT_EQ(g.judge("token_usage_record", obj(R"({"thread_id":"own"})"), empty, 100.5), Verdict::own);
    EXPECT_EQ(g.phase, CodexReplayGate::Phase::off);
    EXPECT_FALSE(g.timedOut);
    // A copied turn keeps its parent's start; a turn started at the header's second is the session's.
    g.arm("own", 100.5, std::nullopt);
    EXPECT_TRUE(g.isInherited("session_meta", meta("parent"), empty, 100.5));
    EXPECT_TRUE(g.isInherited("event_msg", obj(R"({"type":"task_started","started_at":40})"), empty, 100.5));
    // The start may also be written as a date; this one is the same moment as the 40 above.
    EXPECT_TRUE(g.isInherited("event_msg", obj(R"({"type":"task_started","started_at":"1970-01-01T00:00:40Z"})"), empty, 100.5));
    // The start is in whole seconds and the header is at 100.5, so the header's fraction has to be
    // dropped first. Compared directly, 100 would look earlier than the header and the session's
    // own turn would be taken for the parent's.
    EXPECT_FALSE(g.isInherited("event_msg", obj(R"({"type":"task_started","started_at":100})"), empty, 100.6));
    EXPECT_EQ(g.phase, CodexReplayGate::Phase::off);

    // With a start ordinal: below it inherited, at it the copy ends; no ordinal falls back to the
    // inter-agent and time rules.
    CodexReplayGate o;
    // A start ordinal is enough to begin replaying at once, without waiting for the parent's
    // header.
    o.arm(std::nullopt, 10.0, 40);
    EXPECT_EQ(o.phase, CodexReplayGate::Phase::replaying);
    // An ordinal outranks the clock: 39 is below 40, so a record 490 seconds after the start is
    // still inherited.
    EXPECT_TRUE(o.isInherited("response_item", obj(R"({"type":"m"})"), obj(R"({"ordinal":39})"), 500.0));
    EXPECT_TRUE(o.isInherited("response_item", obj(R"({"type":"m"})"), empty, 10.5));
    // The trigger ends the copy although far less than a second has passed since the start.
    EXPECT_FALSE(o.isInherited("inter_agent_communication", obj(R"({"trigger_turn":true})"), empty, 10.6));
    // The gate above has gone off, so the boundary case needs a new one.
    CodexReplayGate p;
    p.arm(std::nullopt, 10.0, 40);
    // The start ordinal itself is the session's first own record, so 40 is no longer inherited.
    EXPECT_FALSE(p.isInherited("response_item", obj(R"({"type":"m"})"), obj(R"({"ordinal":40})"), 10.1));

    // Stored form: phase text, absent optionals stay absent, bad phase fails.
    CodexReplayGate s;
    s.arm("own", std::nullopt, std::nullopt);
    Coded c = encodeRecord(s);
    EXPECT_EQ(c.find("lastTs"), nullptr);
    EXPECT_EQ(*c.find("phase"), Coded(std::string("armed")));
    // A false flag is left out of the stored form, and reading it back without the key must give
    // false again.
    EXPECT_EQ(c.find("ownRecords"), nullptr);
    auto back = decodeRecord<CodexReplayGate>(c);
    EXPECT_EQ(back, s);
    s.arm("own", 7.0, std::nullopt);
    EXPECT_EQ(decodeRecord<CodexReplayGate>(encodeRecord(s)), s);
    // Set by hand so that the flags make the round trip as true, which the gates stored above do
    // not cover.
    s.timedOut = s.parentRecord = s.ownRecords = true;
    EXPECT_EQ(decodeRecord<CodexReplayGate>(encodeRecord(s)), s);
    // Works on a copy of the stored form and changes only the phase, so the error can come from
    // nothing but the unknown word.
    CodedDict bad = *c.dict();
    for (auto& [k, v] : bad)
        if (k == "phase") v = Coded(std::string("paused"));
    EXPECT_THROW(decodeRecord<CodexReplayGate>(Coded(bad)), CodingError);
}

// ---- surface ----

TEST(CodexSurface, ClassifiesOriginSourceAndThread) {
    // An empty optional means that the session gave no such value. The source is kept as JSON text
    // because it may be a string or an object.
    struct Case {
        std::optional<std::string> originator;
        std::optional<std::string> sourceJSON;
        std::optional<std::string> thread;
        std::string label;
        bool programmatic;
    };
    // The rows fix the precedence: a thread kind wins over the originator, and a known source wins
    // too, so codex_vscode with "cli" is CLI. An unknown source and originator, or an empty custom
    // name, fall back to CLI. A custom name gets a capital first letter and is not programmatic,
    // and a sub-agent's kind wins over an internal mark in the same object.
    const Case cases[] = {
        {{}, {}, {}, "CLI", false},
        {{}, R"("Exec")", {}, "Exec", true},
        {"codex_exec", {}, {}, "Exec", true},
        {"My_SDK_client", {}, {}, "SDK", true},
        {"codex_vscode", R"("cli")", {}, "CLI", false},
        {"Codex Desktop", {}, {}, "Desktop", false},
        {"codex_vscode", {}, {}, "VS Code", false},
        {"mobile-web", {}, {}, "Mobile", false},
        {"unknown-thing", R"("unknown")", {}, "CLI", false},
        {{}, R"("mcp")", {}, "MCP", true},
        {"Codex Desktop", R"({"internal":{}})", {}, "Internal", true},
        {{}, R"({"custom":"my_tool"})", {}, "My_tool", false},
        {{}, R"({"custom":""})", {}, "CLI", false},
        {"codex_vscode", {}, "subagent", "Subagent", true},
        {{}, {}, "guardian_review", "Review", true},
        {{}, R"({"subagent":"review"})", {}, "Review", true},
        {{}, R"({"subagent":{"other":"guardian"}})", {}, "Review", true},
        {{}, R"({"subagent":"compact","internal":true})", {}, "Compact", true},
    };
    for (const auto& c : cases) {
        std::optional<JSONValue> src;
        // The parsed value is held here for the whole pass because classify gets a pointer into
        // it.
        if (c.sourceJSON) src = JSONText::parse(*c.sourceJSON);
        auto s = CodexSurface::classify(c.originator, src ? &*src : nullptr, c.thread);
        // The inputs are printed on failure, as the rows have no names.
        EXPECT_EQ(s.label, c.label) << c.originator.value_or("-") << " " << c.sourceJSON.value_or("-");
        EXPECT_EQ(s.programmatic, c.programmatic) << c.label;
    }
    auto spawn = JSONText::parse(
        R"({"subagent":{"thread_spawn":{"parent_thread_id":"P1","agent_nickname":"scout","agent_role":"","agent_type":"explorer"}}})");
    auto s = CodexSurface::classify(std::nullopt, &*spawn, std::nullopt);
    EXPECT_EQ(s.label, "Subagent");
    EXPECT_EQ(s.parent, "P1");
    EXPECT_EQ(s.nickname, "scout");
    // The empty agent_role counts as missing, so agent_type supplies the role.
    EXPECT_EQ(s.role, "explorer");
}

// ---- patch envelopes ----

TEST(CodexPatch, ParsesEnvelopes) {
    using F = CodexPatch::File;
    // Only lines starting with "+" reach an added file, each ending in a line break. The prose
    // before the header, the blank line and the text after the end marker are dropped.
    auto add = CodexPatch::parse("*** Begin Patch\nprose\n*** Add File: a.txt\n+a\n+b\n\n*** End Patch\ntrailing");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0], F::add("a.txt", "a\nb\n"));

    auto move = CodexPatch::parse("*** Begin Patch\r\n*** Update File: old.c\r\n*** Move to: new.c\r\n@@ one\r\n-x\r\n+y\r\n"
                                  "@@ two\r\n-p\r\n+q\r\n*** End Patch\r\n");
    ASSERT_EQ(move.size(), 1u);
    // Carriage returns are gone, both hunks are kept with their "@@" lines, and the diff has no
    // final line break, unlike an added file's content.
    EXPECT_EQ(move[0], F::update("old.c", "@@ one\n-x\n+y\n@@ two\n-p\n+q", "new.c"));
    // A moved file gives both its old and its new path.
    EXPECT_EQ(CodexPatch::paths(move), (std::vector<std::string>{"old.c", "new.c"}));

    auto two = CodexPatch::parse("*** Update File: a\n*** Update File: b\n-1\n+2\n*** Delete File: c\nbody\n*** Add File:d\n");
    ASSERT_EQ(two.size(), 3u);
    // A header followed directly by the next one still gives an update, with an empty diff. The
    // envelope's begin and end lines are not required either.
    EXPECT_EQ(two[0], F::update("a", ""));
    EXPECT_EQ(two[1], F::update("b", "-1\n+2"));
    EXPECT_EQ(two[2], F::remove("c"));  // body of a delete and a header without its space are dropped

    // A path of nothing but spaces is no path, so the header and its body yield no file.
    EXPECT_TRUE(CodexPatch::parse("*** Add File:    \n+x\n").empty());
    auto moved = CodexPatch::parse("*** Add File: n\n*** Move to: m\n+x");  // no move for an added file
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_FALSE(moved[0].moveTo);
}

TEST(CodexPatch, StructuredMapsAndHeaderPaths) {
    // The kind of change may stand in a "type" field or be the single key around the details.
    // Three of the seven entries fit neither: a bare string, an unknown type, and an object with
    // two keys.
    auto changes = obj(R"({"z.txt":{"type":"add","content":"hi"},
                           "b.txt":{"update":{"unified_diff":"@@\n-a\n+b","move_path":""}},
                           "a.txt":{"type":"update","unified_diff":"d","move_path":"c.txt"},
                           "x":"x", "y":{"type":"rename"}, "w":{"one":{},"two":{}}, "d.txt":{"delete":{"content":"gone"}}})");
    auto files = CodexPatch::structured(&changes);
    ASSERT_EQ(files.size(), 4u);
    // The files come out ordered by path, not in the order written, where z.txt is first.
    EXPECT_EQ(files[0], CodexPatch::File::update("a.txt", "d", "c.txt"));
    // An empty move_path means that the file was not moved.
    EXPECT_EQ(files[1], CodexPatch::File::update("b.txt", "@@\n-a\n+b"));
    EXPECT_EQ(files[2], CodexPatch::File::remove("d.txt"));
    EXPECT_EQ(files[3], CodexPatch::File::add("z.txt", "hi"));
    EXPECT_TRUE(CodexPatch::structured(nullptr).empty());

    // 14 bytes ("*** Move to: x") is too short for a header; 18 bytes of a delete are enough.
    EXPECT_EQ(CodexPatch::headerPaths("*** Update File: a/b.c\n*** Move to: x\n\n*** Delete File: z\r\n*** Add File: q.md\n"),
              (std::vector<std::string>{"a/b.c", "z", "q.md"}));
}

// ---- tool calls ----

TEST(CodexTools, ResolvesPaths) {
    const std::string home = PathDisplay::home();
    // Surrounding white space is trimmed first, then "~/" becomes the home folder, and "x/.."
    // cancels out.
    EXPECT_EQ(CodexTools::resolve("  ~/x/../y \n", std::nullopt), home + "/y");
    EXPECT_EQ(CodexTools::resolve("a/./b", std::string("/w")), "/w/a/b");
    // An empty folder counts as none: joining it with a "/" would turn the relative path into
    // "/a/b".
    EXPECT_EQ(CodexTools::resolve("a/b", std::string("")), "a/b");
    EXPECT_EQ(CodexTools::resolve("a/b", std::nullopt), "a/b");
    // A "~" without a slash is an ordinary file name, so it is joined to the folder.
    EXPECT_EQ(CodexTools::resolve("~", std::string("/w")), "/w/~");
    EXPECT_EQ(CodexTools::resolve("/a//b/", std::string("/w")), "/a/b");
    EXPECT_EQ(CodexTools::resolve("../../../etc", std::string("/w/p")), "/etc");
    EXPECT_EQ(CodexTools::resolve("/..", std::nullopt), "/");
    // The folder and the path are read as one path joined by a "/".
    EXPECT_EQ(CodexTools::resolve("x/../../y", std::string("/w/")), "/y");
    // Read as /w/a/b/../../../c: the three ".." take back b, a and w. Were the path tidied before
    // joining, its extra ".." could be lost and the result would stay inside the folder.
    EXPECT_EQ(CodexTools::resolve("b/../../../c", std::string("/w/a")), "/c");
    EXPECT_EQ(CodexTools::resolve("..", std::string("w")), "w/..");  // ".." is kept in a relative path
    // A relative path whose parts all vanish becomes ".", while an empty input, checked below,
    // stays empty.
    EXPECT_EQ(CodexTools::resolve("./", std::string(".")), ".");
    EXPECT_EQ(CodexTools::resolve("x", std::string("/")), "/x");
    EXPECT_EQ(CodexTools::standardize(""), "");
    EXPECT_EQ(CodexTools::standardize("."), ".");
    EXPECT_EQ(CodexTools::standardize("/"), "/");
    EXPECT_EQ(CodexTools::standardize("a//b/./"), "a/b");
    EXPECT_EQ(CodexTools::standardize("/a/b/../../.."), "/");
    // Runs of parts kept whole, broken by a part left out or taken back.
    EXPECT_EQ(CodexTools::resolve("b/./c/../d", std::string("/w/a")), "/w/a/b/d");
    // The two ".." take back ccc and then bb, so the kept parts "/a" and "d/e" come from two
    // separate stretches of the input.
    EXPECT_EQ(CodexTools::standardize("/a/bb/ccc/../../d/e"), "/a/d/e");
    EXPECT_EQ(CodexTools::standardize("x/./y//z/"), "x/y/z");
    // In a relative path a ".." does not take back the name before it, so nothing here is
    // shortened.
    EXPECT_EQ(CodexTools::standardize("../a/.."), "../a/..");
    EXPECT_EQ(CodexTools::standardize("/../a/b"), "/a/b");
}

TEST(CodexTools, CommandsAndPatches) {
    auto cmd = [](std::string_view json) {
        auto o = obj(json);
        return CodexTools::command(&o);
    };
    // A shell with its command flag is taken off and the remaining words are joined by spaces.
    // Python is no shell, so its "-c" stays, and so does "bash -lc" with no script after it.
    EXPECT_EQ(cmd(R"({"command":["zsh","-c","echo","hi"]})"), "echo hi");
    EXPECT_EQ(cmd(R"({"command":["python","-c","x"]})"), "python -c x");
    EXPECT_EQ(cmd(R"({"command":["bash","-lc"]})"), "bash -lc");
    // An empty "cmd" gives way to "command".
    EXPECT_EQ(cmd(R"({"cmd":"","command":"ls -la"})"), "ls -la");
    // A list without strings gives no command at all, not an empty one.
    EXPECT_FALSE(cmd(R"({"command":[1,2]})"));
    EXPECT_FALSE(cmd(R"({"command":{"a":1}})"));

    // Without an end marker the patch runs to the end of the text; with one, whatever follows the
    // marker is cut off.
    EXPECT_EQ(CodexTools::extractPatch("before *** Begin Patch\nX"), "*** Begin Patch\nX");
    EXPECT_EQ(CodexTools::extractPatch("a *** Begin Patch\n*** End Patch after"), "*** Begin Patch\n*** End Patch");
    EXPECT_FALSE(CodexTools::extractPatch("*** End Patch"));

    const std::string env = "*** Begin Patch\n*** Add File: a\n+x\n*** End Patch";
    EXPECT_EQ(CodexTools::patchText("apply_patch", nullptr, "Here:\n" + env + "\nthanks"), env);
    // For the patch tool, text without an envelope is handed back as it is; for the shell tool
    // below, "ls" gives no patch.
    EXPECT_EQ(CodexTools::patchText("apply_patch", nullptr, std::string("*** no envelope")), "*** no envelope");
    auto args = obj(R"({"patch":"*** Begin Patch\n*** Delete File: z\n*** End Patch"})");
    EXPECT_EQ(CodexTools::patchText("applypatch", &args, std::nullopt), "*** Begin Patch\n*** Delete File: z\n*** End Patch");
    // The patch sits in a here-document inside a shell command: the envelope is cut out and the
    // closing EOF left behind.
    auto shell = obj(R"({"command":["bash","-lc","apply_patch <<'EOF'\n*** Begin Patch\n*** Add File: q\n+1\n*** End Patch\nEOF"]})");
    EXPECT_EQ(CodexTools::patchText("shell", &shell, std::nullopt), "*** Begin Patch\n*** Add File: q\n+1\n*** End Patch");
    EXPECT_FALSE(CodexTools::patchText("shell", nullptr, std::string("ls")));
}

TEST(CodexTools, SummariesAndInputs) {
    const std::string home = PathDisplay::home();
    std::string patch = "*** Begin Patch\n*** Update File: " + home + "/a.txt\n*** Add File: b\n*** Delete File: c\n*** End Patch";
    // The first path is shown with the home folder as "~", and the other two headers are only
    // counted.
    EXPECT_EQ(CodexTools::summary("apply_patch", nullptr, patch), "Patch ~/a.txt (+2 more)");
    EXPECT_EQ(CodexTools::summary("apply_patch", nullptr, std::string("*** Begin Patch\n*** End Patch")), "Apply patch");
    // 70 characters shown whole, 71 as "…/" and the file name.
    const std::string p71 = "/" + std::string(64, 'd') + "/f.txt", p70 = p71.substr(1);
    // 1 + 64 + 6 characters make 71. The shorter path is the same text without its leading slash.
    ASSERT_EQ(p71.size(), 71u);
    EXPECT_EQ(CodexTools::summary("apply_patch", nullptr, "*** Begin Patch\n*** Add File: " + p70 + "\n"), "Patch " + p70);
    EXPECT_EQ(CodexTools::summary("apply_patch", nullptr, "*** Begin Patch\n*** Add File: " + p71 + "\n"), "Patch …/f.txt");

    auto shell = obj(R"({"command":["bash","-lc","git   status\n--short"]})");
    // The shell wrapper is removed, and each run of spaces or line breaks becomes one space, so
    // the summary fits on a line.
    EXPECT_EQ(CodexTools::summary("shell", &shell, std::nullopt), "$ git status --short");
    EXPECT_EQ(CodexTools::summary("update_plan", nullptr, std::nullopt), "Update plan");
    auto plain = obj(R"({"b":1})");
    // Parsed arguments come first, then the input text, and the raw text only when both are
    // missing.
    EXPECT_EQ(CodexTools::inputText("x", &plain, std::string("raw"), std::nullopt), JSONText::pretty(plain));
    EXPECT_EQ(CodexTools::inputText("x", nullptr, std::string("raw"), std::string("in")), "in");
    EXPECT_EQ(CodexTools::inputText("x", nullptr, std::string("raw"), std::nullopt), "raw");
}

TEST(CodexTools, OutputsAndFailures) {
    // Text that does not parse is passed on as null, the same as an absent output.
    auto out = [](std::string_view json) {
        auto v = JSONText::parse(json);
        return CodexTools::output(v ? &*v : nullptr);
    };
    // The exit code line marks the error but stays in the text. A code of 0, or one that is no
    // number, marks none.
    EXPECT_EQ(out(R"("Exit code: 2\nboom")"), (CodexTools::Output{"Exit code: 2\nboom", true}));
    EXPECT_FALSE(out(R"("Exit code: 0\nok")").isError);
    EXPECT_FALSE(out(R"("Exit code: abc")").isError);
    // The string itself holds JSON, so its inner output becomes the text and its exit code sets
    // the error. If the inner output is not a string, as below, the whole string stays the text.
    EXPECT_EQ(out(R"("{\"output\":\"ok\",\"metadata\":{\"exit_code\":1}}")"), (CodexTools::Output{"ok", true}));
    EXPECT_EQ(out(R"("{\"output\":5}")").text, "{\"output\":5}");
    // Text parts and bare strings are joined by line breaks and an image leaves a marker; the
    // number and the object of unknown shape are skipped.
    EXPECT_EQ(out(R"([{"type":"input_text","text":"a"},{"type":"input_image"},"b",3,{"x":1}])").text, "a\n[image]\nb");
    auto failed = out(R"({"success":false,"why":"x"})");
    EXPECT_TRUE(failed.isError);
    // With no text to show, the object itself is written out, so the reason for the failure stays
    // visible.
    EXPECT_NE(failed.text.find("\"why\""), std::string::npos);
    // Only a real false marks a failure; the word "false" in a string does not.
    EXPECT_FALSE(out(R"({"success":"false","content":"c"})").isError);
    EXPECT_EQ(out("12"), CodexTools::Output{});
    EXPECT_EQ(CodexTools::output(nullptr), CodexTools::Output{});

    EXPECT_EQ(CodexTools::exitCodeHeader("Exit code: -3\n"), -3);
    EXPECT_FALSE(CodexTools::exitCodeHeader("Exit code: -"));
    // A minus sign counts only in front of the digits, and there must be at least one digit.
    EXPECT_FALSE(CodexTools::exitCodeHeader("Exit code: 1-2"));
    EXPECT_FALSE(CodexTools::exitCodeHeader("Exit code: \u0662"));  // Arabic-Indic two
    // Twenty nines do not fit in 64 bits, so there is no code instead of a wrapped one.
    EXPECT_FALSE(CodexTools::exitCodeHeader("Exit code: 99999999999999999999"));
    EXPECT_FALSE(CodexTools::exitCodeHeader(" Exit code: 1"));

    // Leading white space and upper or lower case do not matter for the error word.
    EXPECT_TRUE(CodexTools::patchFailed("  \n ERROR: no such file", false));
    EXPECT_TRUE(CodexTools::patchFailed("hunk 2: patch rejected here", false));
    EXPECT_TRUE(CodexTools::patchFailed("apply_patch verification failed: x", false));
    EXPECT_FALSE(CodexTools::patchFailed("Success", false));
    // An error flag is enough by itself, whatever the text says.
    EXPECT_TRUE(CodexTools::patchFailed("Success", true));
}

// ---- message text ----

TEST(CodexText, PromptsPeelInjectedBlocks) {
    // A message made up only of injected context is no prompt, as opposed to an empty one.
    EXPECT_FALSE(CodexText::prompt("<environment_context>\n<cwd>/x</cwd>\n</environment_context>"));
    EXPECT_EQ(CodexText::prompt("<environment_context>\n<cwd>/x</cwd>\n</environment_context>\nWhy?"), "Why?");
    // A block without its closing tag is kept, since nothing shows where the user's own words
    // would begin; only the outer white space goes.
    EXPECT_EQ(CodexText::stripEnvelopes("  <user_instructions>\nnever closed"), "<user_instructions>\nnever closed");
    // Two injected blocks in a row are both removed, so peeling has to go on after the first one.
    EXPECT_EQ(CodexText::prompt("# AGENTS.md instructions for /p\n<INSTRUCTIONS>x</INSTRUCTIONS>\n"
                                "<environment_context>e</environment_context>\n\nShip it"),
              "Ship it");
    // Everything up to the request heading is dropped, and the heading may be written with or
    // without "for Codex".
    EXPECT_EQ(CodexText::prompt("noise ## My request for Codex:\n do this "), "do this");
    EXPECT_EQ(CodexText::prompt("# Files pasted by the user:\nf.txt\n## My request:\nexplain"), "explain");
    EXPECT_FALSE(CodexText::prompt("<turn_aborted>\nThe user interrupted</turn_aborted>"));
    EXPECT_FALSE(CodexText::prompt("<skill>\nname: x\n</skill>"));
    // This tag rules the message out even when unclosed, unlike the unclosed user_instructions
    // block above.
    EXPECT_FALSE(CodexText::prompt("<codex_internal_context source=\"x\">hi"));
    EXPECT_FALSE(CodexText::prompt("   "));
}

TEST(CodexText, ContentAndImages) {
    auto item = obj(R"({"content":[{"type":"input_text","text":"hello"},{"type":"input_image","image_url":"data:,x"}]})");
    EXPECT_EQ(CodexText::contentText(item), "hello");
    // itemText does not fall back to the content, whether that is a list or plain text.
    EXPECT_EQ(CodexText::itemText(item), "");
    EXPECT_EQ(CodexText::contentText(obj(R"({"content":"plain"})")), "plain");
    EXPECT_EQ(CodexText::itemText(obj(R"({"content":"plain"})")), "");

    auto ev = obj(R"({"images":[5,"data:image/jpeg;base64,AAA"],"local_images":["/p/a.JPEG",{"path":"/p/b.heic"},7]})");
    auto imgs = CodexText::imagesOfEvent(ev);
    ASSERT_EQ(imgs.size(), 3u);
    // The number is the position in the event's own list, so the skipped 5 still takes up place 0.
    // Local files are numbered separately from 0.
    EXPECT_EQ(imgs[0].id, "img1");
    EXPECT_EQ(imgs[0].mediaType, "image/jpeg");
    EXPECT_EQ(imgs[0].base64, "AAA");
    EXPECT_EQ(imgs[1].id, "local0");
    // The type comes from the file extension in any case; one without a known type, such as .heic
    // here, falls back to PNG.
    EXPECT_EQ(imgs[1].mediaType, "image/jpeg");
    EXPECT_EQ(imgs[2].mediaType, "image/png");
    // The count must agree with the list built above and so skip the same two unusable entries.
    EXPECT_EQ(CodexText::imageCountOfEvent(ev), 3u);

    EXPECT_EQ(CodexText::image("data:,QQ", "i").mediaType, "image/png");
    auto noComma = CodexText::image("data:image/gif", "i");
    EXPECT_FALSE(noComma.base64);
    // Without a comma there is no data to split off, so the text is kept as a note.
    EXPECT_EQ(noComma.note, "data:image/gif");
    EXPECT_EQ(CodexText::image("https://x/" + std::string(111, 'a'), "i").note, "image");  // 121 characters

    auto parts = obj(R"({"content":[{"type":"text","text":"t"},{"type":"image"},{"type":"local_image","path":"/x.gif"},{"type":"local_image"}]})");
    auto pi = CodexText::imagesOfItem(parts);
    // An image part without data still counts and gets a note, but a local image without a path is
    // skipped. The ids follow the places in the content list, where the text part holds place 0.
    ASSERT_EQ(pi.size(), 2u);
    EXPECT_EQ(pi[0].id, "img1");
    EXPECT_EQ(pi[0].note, "image");
    EXPECT_EQ(pi[1].id, "local2");
    EXPECT_EQ(pi[1].mediaType, "image/gif");
    EXPECT_EQ(CodexText::imageCountOfItem(parts), 2u);
}
