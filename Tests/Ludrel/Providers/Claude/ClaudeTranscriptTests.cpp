/*
 * Checks how Claude session logs become transcripts, at two levels. The inline cases pass JSON
 * records through one ClaudeTranscriptParser and look at the items that come out, while the cases
 * on disk go through ClaudeProvider, over a copy of the fixture home or a log written on the spot.
 * The expectations go by position, because an item's id is its index: a record added to the
 * fixture or to an inline list shifts the checks after it. Much of the care goes to token usage,
 * which the log repeats on several records of one answer and which must be counted once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Claude/ClaudeTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

namespace claude_transcript_tests {

using namespace ludrel;
using namespace claudetest;
using Kind = TranscriptItem::Kind;

namespace {

// One parser takes the lines in order, since what it keeps between records, such as which answer's
// usage is already counted, is part of what is tested. A line that is no JSON object is passed
// over in silence, so a typo in a raw string shows as a missing item, not as an error.
Transcript parse(const std::vector<std::string>& lines) {
    ClaudeTranscriptParser p;
    for (const std::string& line : lines)
        if (auto o = JSONL::object(line)) p.ingest(*o);
    return p.transcript();
}

std::vector<Kind> kinds(const Transcript& t) {
    std::vector<Kind> out;
    for (const TranscriptItem& i : t.items) out.push_back(i.kind);
    return out;
}

// The id "s" is a filler: the reader finds the log by the storage path, so the same summary serves
// any file.
SessionSummary sessionAt(const std::string& path) {
    return SessionSummary(AgentID::claude, "s", StorageRef::file(path));
}

}  // namespace

// The fixture session, item by item: prompts, thinking, answers, tool calls and results, with the
// usage of the answer split over three records attached once, to its text.
TEST(ClaudeTranscript, FixtureSessionItemByItem) {
    FixtureHome home;
    ClaudeProvider reader;
    Transcript t = reader.transcript(sessionAt(home.log(kSessionA)), home.context());
    const std::vector<Kind> expected = {Kind::user,       Kind::thinking,  Kind::assistant, Kind::toolCall,
                                        Kind::toolResult, Kind::toolCall,  Kind::toolResult, Kind::assistant,
                                        Kind::assistant,  Kind::user,      Kind::toolCall,  Kind::toolResult,
                                        Kind::assistant};
    // The line written twice shows twice (content is not de-duplicated) but its usage counts once;
    // the synthetic reply shows without a model.
    std::vector<Kind> withSynthetic = expected;
    // Position 9 lies between the repeated answer at 8 and the second prompt, which moves to 10.
    // The checks below use the shifted numbers: item 12 is the failed tool result, not the last
    // answer.
    withSynthetic.insert(withSynthetic.begin() + 9, Kind::assistant);
    EXPECT_EQ(kinds(t), withSynthetic);
    EXPECT_EQ(t.items[0].text, "Create hello.py that prints hello");
    EXPECT_FALSE(t.items[1].tokens);
    // The assertion stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(t.items[2].tokens);
    EXPECT_EQ(t.items[2].tokens->input, 10);  // one answer in three records: counted once
    EXPECT_EQ(t.items[2].tokens->cacheWrite, 100);
    EXPECT_FALSE(t.items[3].tokens);
    EXPECT_EQ(t.items[3].toolName, std::optional<std::string>("Write"));
    EXPECT_EQ(t.items[3].toolCallID, std::optional<std::string>("toolu_W1"));
    // The space after the colon is part of the check: the input is shown as formatted JSON, not in
    // the compact form of the log.
    EXPECT_NE(t.items[3].toolInput->find("\"file_path\": \"/home/dev/proj/hello.py\""), std::string::npos);
    EXPECT_TRUE(t.items[3].toolSummary && !t.items[3].toolSummary->empty());
    EXPECT_EQ(t.items[4].toolCallID, std::optional<std::string>("toolu_W1"));
    ASSERT_TRUE(t.items[7].tokens);
    EXPECT_FALSE(t.items[8].tokens);  // the repeated line
    EXPECT_EQ(t.items[9].model, std::nullopt);
    EXPECT_TRUE(t.items[12].isError);
    EXPECT_EQ(t.items[12].text, "python3: command not found");
    // Ids run from 0 without gaps over the whole transcript, whatever record an item came from.
    for (size_t i = 0; i < t.items.size(); ++i) EXPECT_EQ(t.items[i].id, static_cast<int64_t>(i));
}

TEST(ClaudeTranscript, UserRecords) {
    // Meta records add nothing; tool results alone add no user item.
    Transcript meta = parse({R"({"type":"user","isMeta":true,"message":{"content":"hello"}})",
                             R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"a"},{"type":"tool_result","tool_use_id":"u","content":"b"}]}})"});
    // One record with two results gives two items, so items and records do not match one to one.
    EXPECT_EQ(kinds(meta), (std::vector<Kind>{Kind::toolResult, Kind::toolResult}));

    // An image after three items: id "3-1" for the second block; empty text.
    Transcript image = parse({R"({"type":"user","message":{"content":"one"}})", R"({"type":"user","message":{"content":"two"}})",
                              R"({"type":"user","message":{"content":"three"}})",
                              R"({"type":"user","message":{"content":[{"type":"text","text":"<system-reminder>x</system-reminder>"},{"type":"image","source":{"type":"base64","media_type":"image/jpeg","data":"AAAA"}}]}})"});
    ASSERT_EQ(image.items.size(), 4u);
    EXPECT_EQ(image.items[3].text, "");
    ASSERT_EQ(image.items[3].images.size(), 1u);
    // The reminder is dropped from the text yet keeps its place in the numbering: it is block 0,
    // so the image is block 1.
    EXPECT_EQ(image.items[3].images[0].id, "3-1");
    EXPECT_EQ(image.items[3].images[0].mediaType, "image/jpeg");

    // Two text blocks join with one line feed.
    Transcript joined = parse({R"({"type":"user","message":{"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})"});
    EXPECT_EQ(joined.items.at(0).text, "a\nb");

    // A compaction summary.
    Transcript compact = parse({R"({"type":"user","isCompactSummary":true,"message":{"content":"The summary."}})"});
    // The log stores the summary as a user record; as a system item it is not taken for something
    // the user typed.
    EXPECT_EQ(compact.items.at(0).kind, Kind::system);
    EXPECT_EQ(compact.items.at(0).text, "Conversation compacted — summary carried forward:\n\nThe summary.");

    // A queued command that is injected text adds nothing; a real one adds a prompt.
    Transcript queued = parse({R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"<system-reminder>x"}})",
                               R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"  next  "}})"});
    ASSERT_EQ(queued.items.size(), 1u);
    EXPECT_EQ(queued.items[0].text, "next");
}

// The four records belong to one answer and repeat the same usage, 7 in and 3 out; adding them up
// would give 28 and 12. The first record has thinking alone, so its usage is held back until the
// text arrives, and the tool call after that gets none.
TEST(ClaudeTranscript, UsageOfAThinkingOnlyRecordWaitsForItsAnswer) {
    const std::string u = R"(,"usage":{"input_tokens":7,"output_tokens":3})";
    Transcript t = parse({
        R"({"type":"assistant","requestId":"r","message":{"id":"m","content":[{"type":"thinking","thinking":"hmm"}])" + u + "}}",
        R"({"type":"assistant","requestId":"r","message":{"id":"m","content":[{"type":"text","text":"Answer"}])" + u + "}}",
        R"({"type":"assistant","requestId":"r","message":{"id":"m","content":[{"type":"tool_use","id":"t"}])" + u + "}}",
        R"({"type":"assistant","requestId":"r","message":{"id":"m","model":"<synthetic>","content":[{"type":"redacted_thinking"}])" + u + "}}",
    });
    EXPECT_EQ(kinds(t), (std::vector<Kind>{Kind::thinking, Kind::assistant, Kind::toolCall, Kind::thinking}));
    EXPECT_FALSE(t.items[0].tokens);
    ASSERT_TRUE(t.items[1].tokens);
    EXPECT_EQ(t.items[1].tokens->input, 7);
    EXPECT_FALSE(t.items[2].tokens);
    // The call has neither name nor input. Both fields are still set, to "tool" and an empty text,
    // not left without a value.
    EXPECT_EQ(t.items[2].toolName, std::optional<std::string>("tool"));
    EXPECT_EQ(t.items[2].toolInput, std::optional<std::string>(""));
    EXPECT_EQ(t.items[3].text, "(Thinking redacted by the model)");
}

TEST(ClaudeTranscript, SystemRecordsAndCaps) {
    Transcript t = parse({
        R"({"type":"system","subtype":"compact_boundary"})",
        R"({"type":"system","subtype":"informational","content":"  note  "})",
        R"J({"type":"system","subtype":"away_summary","content":"You fixed the build.  (disable recaps in /config) "})J",
        R"J({"type":"system","subtype":"away_summary","content":"(disable recaps in /config)"})J",
        R"({"type":"system","subtype":"model_refusal_fallback"})",
        R"({"type":"system","subtype":"other","content":"x"})",
    });
    // Six records give four items: the second recap is nothing but the hint, so no text is left to
    // show, and the subtype "other" adds nothing.
    ASSERT_EQ(t.items.size(), 4u);
    EXPECT_EQ(t.items[0].text, "Context compacted");
    EXPECT_EQ(t.items[1].text, "note");
    EXPECT_EQ(t.items[2].text, "Recap: You fixed the build.");
    ASSERT_EQ(t.recaps.size(), 1u);
    EXPECT_EQ(t.recaps[0].text, "You fixed the build.");
    // 2 is the index of the recap's own item, so the recap list points into the item list.
    EXPECT_EQ(t.recaps[0].afterItem, 2);
    // The record names no models, so both sides fall back to a question mark.
    EXPECT_EQ(t.items[3].text, "Model fallback: ? → ?");

    const std::string big(30000, 'x');
    Transcript capped = parse({R"({"type":"assistant","message":{"content":")" + big + R"("}})",
                               R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")" +
                                   std::string(5000, 'y') + R"("}]}})"});
    // The limits differ by kind: the answer keeps 24000 of its 30000 characters, the tool result
    // 4000 of its 5000.
    ASSERT_EQ(capped.items.size(), 2u);
    EXPECT_TRUE(capped.items[0].truncated);
    EXPECT_EQ(capped.items[0].text.substr(0, 24000), big.substr(0, 24000));
    EXPECT_NE(capped.items[0].text.find("[truncated"), std::string::npos);
    EXPECT_TRUE(capped.items[1].truncated);
    // Taking one character past the limit checks the cut from both sides: 4000 are kept, and the
    // next is the line feed before what follows, not another y.
    EXPECT_EQ(capped.items[1].text.substr(0, 4001), std::string(4000, 'y') + "\n");
}

TEST(ClaudeTranscript, FlattenToolResultAndMessageText) {
    auto v = JSONText::parse(R"([{"type":"text","text":"x"},{"type":"image"},3,"s",{"type":"other"}])");
    // The number and the unknown block type leave no empty line behind, the image leaves a marker,
    // and a bare string counts as text.
    EXPECT_EQ(ClaudeProvider::flattenToolResult(&*v), "x\n[image]\ns");
    EXPECT_EQ(ClaudeProvider::flattenToolResult(nullptr), "");
    auto m = JSONText::parseObject(R"({"content":[{"type":"text","text":"a"},{"type":"text"},{"type":"text","text":"b"}]})");
    // The block without text is skipped before joining; as an empty text it would give two line
    // feeds.
    EXPECT_EQ(ClaudeProvider::text(&*m), "a\nb");
    EXPECT_EQ(ClaudeTranscriptParser::withoutRecapHint(" x (disable recaps in /config)\n"), "x");
}

// A refresh parses only the appended lines; a half-written line shows and is counted once.
TEST(ClaudeTranscript, ResumesFromTheCursor) {
    TempDir dir;
    const std::string log = dir.path() + "/s.jsonl";
    const std::string u = R"(,"usage":{"input_tokens":7,"output_tokens":3})";
    const std::string answer = R"({"type":"assistant","requestId":"r","message":{"id":"m","content":[{"type":"text","text":"A"}])" + u + "}}";
    // The first 30 characters of the answer, with no line feed, stand for a record the agent is
    // still writing.
    writeFile(log, R"({"type":"user","message":{"content":"hello"}})" "\n" + answer.substr(0, 30));
    ClaudeProvider reader;
    TranscriptRead first = reader.transcriptResuming(sessionAt(log), {}, std::nullopt);
    EXPECT_EQ(first.transcript.items.size(), 1u);
    // The append completes the half line and then writes the whole answer again. The first cursor
    // must therefore point to the start of the half line: from its end, the rest would not parse
    // as a record.
    writeFile(log, answer.substr(30) + "\n" + answer + "\n", true);
    TranscriptRead second = reader.transcriptResuming(sessionAt(log), {}, first.cursor);
    ASSERT_EQ(second.transcript.items.size(), 3u);
    EXPECT_EQ(second.transcript.items[1].tokens->input, 7);
    EXPECT_FALSE(second.transcript.items[2].tokens);  // the same answer again: counted once
    // The rule behind resuming: it must give the same transcript as one full read.
    EXPECT_EQ(second.transcript, reader.transcript(sessionAt(log), {}));

    // The file replaced: read afresh.
    writeFile(log + ".new", R"({"type":"user","message":{"content":"other"}})" "\n");
    // The rename puts a different file at the path. The old cursor must not be applied to it, or
    // the earlier items would stay and the new prompt be missed.
    fs::rename(log + ".new", log);
    TranscriptRead third = reader.transcriptResuming(sessionAt(log), {}, second.cursor);
    ASSERT_EQ(third.transcript.items.size(), 1u);
    EXPECT_EQ(third.transcript.items[0].text, "other");

    // A missing log is an error, not an empty transcript.
    EXPECT_THROW(reader.transcript(sessionAt(dir.path() + "/missing.jsonl"), {}), std::system_error);
}

}  // namespace claude_transcript_tests
