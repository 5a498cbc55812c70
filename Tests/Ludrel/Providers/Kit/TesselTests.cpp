/*
 * Feeds small hand-made lists of events to the code that reads them and compares the results with
 * literal values. An event is first tested alone, for its defaults and for how negative token and
 * image counts are clamped. The summary builder then takes events one at a time through ingest, in
 * an order that matters, and apply writes what it gathered into a SessionSummary. The render
 * functions take a whole list at once and turn it into transcript items, printed arguments, paths,
 * line differences or an artifact report. The short constructors at the top are shared by all
 * these tests and leave out the time unless one is given.
 */
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel_tests {

using namespace ludrel;
using Ev = TesselEvent;
using K = TesselEvent::Kind;
using St = TesselEvent::ToolStatus;
using Op = TesselFileOp::Op;

namespace {

// Times are seconds since the epoch. This one is a whole day's start, so kTen falls exactly on a
// quarter-hour edge; the span test needs that for its even split into slots of 900 seconds.
constexpr double kJan6 = 1736121600;   // 2025-01-06 00:00 UTC
constexpr double kTen = kJan6 + 36000;  // 10:00 UTC
constexpr double kMin = 60;

// Designated initializers must follow the order in which the fields are declared, so moving a
// field of TesselEvent can stop these helpers and the literals below from compiling.
Ev user(std::string text, std::optional<double> at = std::nullopt) { return Ev{.kind = K::user, .text = std::move(text), .at = at}; }
Ev reply(std::string text, std::optional<double> at = std::nullopt) {
    return Ev{.kind = K::assistant, .text = std::move(text), .at = at};
}
Ev tool(std::string name, St status = St::done, std::optional<double> at = std::nullopt) {
    return Ev{.kind = K::tool, .at = at, .toolName = std::move(name), .toolStatus = status};
}
// The tool name stays "Write" whatever the operation is, so a test that uses this for a read or a
// delete shows that the operation in the file record decides, not the name.
Ev fileTool(Op op, std::string path, St status = St::done) {
    Ev e = tool("Write", status);
    e.file = TesselFileOp{.op = op, .path = std::move(path)};
    return e;
}

// Each call starts from a fresh summary, so two results can be compared as wholes, and whatever
// they hold beyond the constructor's values was written by apply.
SessionSummary applied(TesselSummaryBuilder& b) {
    SessionSummary s(AgentID::amp, "t", StorageRef{});
    b.apply(s);
    return s;
}

}  // namespace

// ---- events and Cursor prompts ----

TEST(TesselEvent, DefaultsAndChargedTokens) {
    Ev e{.kind = K::thinking};
    EXPECT_EQ(e.text, "");
    EXPECT_FALSE(e.at || e.model || e.tokens || e.toolID || e.toolInput || e.toolResult || e.file || e.durationMs);
    EXPECT_EQ(e.images, 0);
    EXPECT_TRUE(e.imagePaths.empty() && e.toolArgs.empty() && e.toolName.empty());
    // An event that says nothing about its status counts as a finished call. The artifact test
    // leans on this, as its successful events set no status.
    EXPECT_EQ(e.toolStatus, St::done);

    struct Case {
        TokenUsage in;
        std::optional<TokenUsage> charged;
    };
    // Each field is raised to zero by itself before the test for an empty charge. So {-3, 0, 0, 0,
    // -1} becomes all zeros and charges nothing, while {5, -5, 0, 0, 0} keeps its 5, though its
    // plain sum is 0.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0}, std::nullopt},
        {{-3, 0, 0, 0, -1}, std::nullopt},
        {{5, -5, 0, 0, 0}, TokenUsage{5, 0, 0, 0, 0}},  // not zero because a negative cancels it out
        {{0, 0, 0, 0, 7}, TokenUsage{0, 0, 0, 0, 7}},
    };
    for (const auto& c : cases) {
        e.tokens = c.in;
        EXPECT_EQ(e.chargedTokens(), c.charged);
    }
    e.images = -2;
    EXPECT_EQ(e.imageCount(), 0);
}

// ---- summary builder ----

TEST(TesselSummaryBuilder, PromptsAndRepliesWithoutTimes) {
    // The constructor's argument is the model charged when no event names one. The replies below
    // carry no tokens, yet each of the three answered turns counts as one request of this model.
    TesselSummaryBuilder b("model-x");
    for (const char* p : {"first", "second", "third"}) {
        b.ingest(user(p));
        b.ingest(reply("ok"));
    }
    auto s = applied(b);
    EXPECT_EQ(s.promptCount, 3);
    EXPECT_EQ(s.messageCount, 3);
    EXPECT_EQ(s.firstPrompt, "first");
    EXPECT_EQ(s.lastPrompt, "third");
    EXPECT_TRUE(s.activity.empty());
    EXPECT_FALSE(b.firstTs || b.lastTs);
    EXPECT_EQ(s.requests, 3);
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"model-x", 3}}));
    EXPECT_TRUE(s.endedOnAssistant);
    // Only the prompts reach the search corpus; the three "ok" replies leave no trace in it.
    EXPECT_EQ(b.corpus.text(), "first \x1f second \x1f third");

    // Applying again writes the same values.
    auto again = applied(b);
    EXPECT_EQ(again, s);
}

// The first turn runs from 10:00 to its last reply at 11:00. The cap applies to the turn as a
// whole: capping each gap between events instead would give 20 + 30 = 50 minutes. The 30 minutes
// that remain are laid out from the turn's start, 900 seconds in each of two slots.
TEST(TesselSummaryBuilder, TurnSpanIsCappedAtThirtyMinutes) {
    TesselSummaryBuilder b;
    b.ingest(user("go", kTen));
    b.ingest(reply("working", kTen + 20 * kMin));
    b.ingest(reply("done", kTen + 60 * kMin));
    b.ingest(user("next", kTen + 70 * kMin));  // closes the first turn; this one stays unanswered
    auto s = applied(b);
    EXPECT_EQ(b.activity.totalActiveMs(), 30 * 60 * 1000);
    ASSERT_EQ(s.activity.size(), 3u);  // 10:00, 10:15 and the slot of the second prompt
    EXPECT_EQ(s.activity[0].activeSeconds, 900);
    EXPECT_EQ(s.activity[1].activeSeconds, 900);
    EXPECT_EQ(s.activity[2].prompts, 1);
    EXPECT_EQ(s.requests, 0);  // no model known anywhere: nothing to charge
}

TEST(TesselSummaryBuilder, OutOfOrderTimes) {
    TesselSummaryBuilder b;
    b.ingest(reply("early reply", kTen + 5 * kMin));  // before any prompt: a turn without a start
    b.ingest(user("prompt", kTen + 10 * kMin));
    b.ingest(reply("late", kTen + 25 * kMin));
    b.ingest(reply("clock went back", kTen + 12 * kMin));
    // An event that is neither prompt nor reply still widens the range of times, here back to
    // 09:00, without adding to any turn's span.
    b.ingest(Ev{.kind = K::system, .at = kTen - 60 * kMin});
    // No later prompt closes the last turn, so its span is read only after apply. It runs from
    // 10:10 to 10:25, which is 15 minutes; the reply stamped 10:12 does not shorten it.
    applied(b);
    EXPECT_EQ(b.firstTs, kTen - 60 * kMin);
    EXPECT_EQ(b.lastTs, kTen + 25 * kMin);
    // Only the prompt's turn gives a span, to its latest event, not its last one.
    EXPECT_EQ(b.activity.totalActiveMs(), 15 * 60 * 1000);
}

TEST(TesselSummaryBuilder, WhichUserEventsCount) {
    TesselSummaryBuilder b;
    // Neither a text that is all system reminder nor an injected one is a prompt, but their times
    // count: firstTs comes from the reminder. The third event is the one prompt, its -1 images
    // being read as none.
    b.ingest(Ev{.kind = K::user, .text = "<system-reminder>x</system-reminder>", .at = kTen});
    b.ingest(Ev{.kind = K::user, .text = "typed by the harness", .at = kTen + 1, .injected = true});
    b.ingest(Ev{.kind = K::user, .text = "plain", .at = kTen + 2, .images = -1});
    EXPECT_EQ(b.promptCount, 1);
    EXPECT_EQ(b.firstTs, kTen);
    EXPECT_EQ(b.lastTs, kTen + 2);

    TesselSummaryBuilder c;
    // The attached images come with a bare "Continue."; the render test below shows the same text
    // without images giving no item at all. The prompt is stored trimmed, and the corpus has it in
    // lower case.
    c.ingest(Ev{.kind = K::user, .text = " Continue. ", .images = 2});
    EXPECT_EQ(c.promptCount, 1);
    EXPECT_EQ(c.firstPrompt, "Continue.");
    EXPECT_EQ(c.corpus.text(), "continue.");

    TesselSummaryBuilder d;
    // One prompt is both the first and the last, yet the two copies are cut to different lengths,
    // 2000 and 600 characters.
    d.ingest(user(std::string(3000, 'p')));
    EXPECT_EQ(TextClean::characterCount(*d.firstPrompt), 2000u);
    EXPECT_EQ(TextClean::characterCount(*d.lastPrompt), 600u);
}

TEST(TesselSummaryBuilder, PendingAndEndedOnAssistant) {
    struct Step {
        Ev event;
        bool pending;
        bool ended;
    };
    // One builder runs through all rows, so each row gives the flags after its event and all those
    // before it. A reply with visible text clears pending and sets ended; a user prompt clears
    // both; a tool call clears ended and sets pending by its own status. Thinking and system
    // events change neither, so a row cannot be moved without checking those after it.
    const std::vector<Step> steps = {
        {reply("hi"), false, true},
        {reply("   "), false, true},  // whitespace only: unchanged
        {tool("Bash", St::pending), true, false},
        {Ev{.kind = K::thinking}, true, false},
        {Ev{.kind = K::system, .text = "note"}, true, false},
        {reply("answer"), false, true},
        {tool("Bash", St::pending), true, false},
        {user("next"), false, false},
        {tool("Bash", St::pending), true, false},
        {tool("Read"), false, false},
        {tool("Bash", St::pending), true, false},  // a call whose result never came
    };
    TesselSummaryBuilder b;
    for (const auto& step : steps) {
        b.ingest(step.event);
        EXPECT_EQ(b.pending, step.pending);
        EXPECT_EQ(b.endedOnAssistant, step.ended);
    }
    auto s = applied(b);
    EXPECT_TRUE(s.pendingToolCall);
    EXPECT_EQ(s.toolCallCount, 5);
    EXPECT_EQ(s.toolCounts, (std::map<std::string, int64_t>{{"Bash", 4}, {"Read", 1}}));
}

TEST(TesselSummaryBuilder, ToolCountsWebToolsAndFiles) {
    TesselSummaryBuilder b;
    // Of the two spellings of the search tool only one is counted as a web search, so the case of
    // a name matters. The empty name is no web tool but still gets its own entry in toolCounts.
    for (const char* name : {"WebSearch", "websearch", "web_fetch", "read_url", "Fetch", ""}) b.ingest(tool(name));
    b.ingest(tool("Bash", St::error));
    b.ingest(fileTool(Op::write, "/srv/proj/src/a.c"));
    b.ingest(fileTool(Op::edit, "/srv/proj/src/a.c"));
    b.ingest(fileTool(Op::read, "/srv/proj/src/read-only.c"));
    b.ingest(fileTool(Op::delete_, "/srv/proj/old.c"));
    b.ingest(fileTool(Op::write, "/srv/proj/CLAUDE.md"));
    b.ingest(fileTool(Op::write, "/home/u/.claude/projects/p/memory/notes.md"));
    b.ingest(fileTool(Op::write, "/tmp/scratch.txt"));
    b.ingest(fileTool(Op::write, "/srv/proj/.git/config"));
    b.ingest(fileTool(Op::write, "/srv/proj/failed.c", St::error));
    auto s = applied(b);
    EXPECT_EQ(s.webSearches, 1);
    EXPECT_EQ(s.webFetches, 3);
    EXPECT_EQ(s.toolErrorCount, 2);
    EXPECT_EQ(s.toolCounts.at(""), 1);
    // Paths are counted, not calls, so the write and the edit of a.c make one artifact. The file
    // that was only read, the one in /tmp, the one under .git and the failed write add nothing.
    EXPECT_EQ(s.artifactCount, 2);       // a.c and old.c
    EXPECT_EQ(s.agentOwnFileCount, 2);   // CLAUDE.md and the memory note
    // Every tool call adds one message, failed or not: 6 from the list of names, 1 failed Bash and
    // 9 file calls.
    EXPECT_EQ(s.messageCount, 16);
}

TEST(TesselSummaryBuilder, TokensAndRequests) {
    TesselSummaryBuilder b("fallback");
    b.ingest(user("go", kTen));
    // Three charged events in one turn make three requests; they are not merged into one for the
    // turn.
    for (int i = 0; i < 3; ++i) {
        Ev e = tool("Bash", St::done, kTen + i);
        e.model = "m1";
        e.tokens = TokenUsage{10, 1, 0, 0, 0};
        b.ingest(e);
    }
    b.ingest(user("zero", kTen + kMin));
    Ev zero = reply("r", kTen + kMin + 1);
    zero.tokens = TokenUsage{};
    zero.model = "m2";
    b.ingest(zero);  // not charged: the turn counts one zero-token request of m2 instead
    b.ingest(user("negative", kTen + 2 * kMin));
    Ev negative = reply("r", kTen + 2 * kMin + 1);
    negative.tokens = TokenUsage{7, -9, 0, 0, 0};  // model left out: charged to the default
    b.ingest(negative);
    auto s = applied(b);
    EXPECT_EQ(s.requests, 5);
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"m1", 3}, {"m2", 1}, {"fallback", 1}}));
    // Three times {10, 1} plus {7, 0} gives 37 and 3. The -9 is clamped before it is added;
    // otherwise it would eat into the tokens of the earlier turns.
    EXPECT_EQ(s.tokens, (TokenUsage{37, 3, 0, 0, 0}));
    ASSERT_FALSE(s.usage.empty());
    EXPECT_EQ(s.usage.front().slot, Slot::of(kTen));
}

// ---- render ----

TEST(TesselRender, TranscriptItems) {
    // Without events the transcript is empty, but the caller's notes still come through.
    EXPECT_EQ(TesselRender::transcript({}, {"a note"}), Transcript({}, {"a note"}, {}));

    Ev prompt = user("hello", kTen);
    Ev answer = reply("hi", kTen + 1);
    answer.model = "m";
    answer.tokens = TokenUsage{3, 4, 0, 0, -2};
    Ev call = tool("Read", St::done, kTen + 2);
    call.toolID = "t-1";
    call.toolArgs = JSONObject{{"file_path", "/srv/a.c"}};
    call.toolResult = "contents";
    Ev failed = tool("Bash", St::error, kTen + 3);
    failed.toolArgs = JSONObject{{"command", "make"}};
    Ev hanging = tool("Bash", St::pending);
    Ev failedWithText = tool("Bash", St::error);
    failedWithText.toolResult = "exit 2";
    failedWithText.toolInput = "raw input";

    auto t = TesselRender::transcript({prompt, answer, call, failed, hanging, failedWithText});
    using IK = TranscriptItem::Kind;
    std::vector<IK> kinds;
    for (const auto& item : t.items) kinds.push_back(item.kind);
    // Six events make nine items. A finished or failed call gives a call item followed by a result
    // item, and a pending one only the call.
    EXPECT_EQ(kinds, (std::vector<IK>{IK::user, IK::assistant, IK::toolCall, IK::toolResult, IK::toolCall,
                                      IK::toolResult, IK::toolCall, IK::toolCall, IK::toolResult}));
    for (size_t i = 0; i < t.items.size(); ++i) EXPECT_EQ(t.items[i].id, static_cast<int64_t>(i));
    EXPECT_EQ(t.items[1].tokens, (TokenUsage{3, 4, 0, 0, 0}));
    EXPECT_EQ(t.items[1].model, "m");
    EXPECT_EQ(t.items[2].toolCallID, "t-1");
    EXPECT_EQ(t.items[2].toolSummary, "Read /srv/a.c");
    EXPECT_EQ(t.items[2].text, "");
    EXPECT_EQ(t.items[3].text, "contents");
    EXPECT_FALSE(t.items[3].isError);
    // A call without an ID of its own is named after its item's position, not its event's: the
    // failed call is event 3 but item 4. Its result repeats the same ID, which is what ties the
    // two together.
    EXPECT_EQ(t.items[4].toolCallID, "call-4");
    EXPECT_EQ(t.items[4].toolSummary, "$ make");
    EXPECT_EQ(t.items[4].toolInput, "{\n  \"command\": \"make\"\n}");
    // A failed call without a result text gets this sentence, so that the failure still shows as
    // an item; a text that did come, such as "exit 2" below, is kept instead.
    EXPECT_EQ(t.items[5].text, "Tool call failed");
    EXPECT_TRUE(t.items[5].isError);
    EXPECT_EQ(t.items[5].toolCallID, "call-4");
    EXPECT_EQ(t.items[5].timestamp, kTen + 3);
    EXPECT_EQ(t.items[6].toolCallID, "call-6");  // pending: the call alone
    // The raw input is shown when the event has no parsed arguments.
    EXPECT_EQ(t.items[7].toolInput, "raw input");
    EXPECT_EQ(t.items[8].text, "exit 2");
    EXPECT_TRUE(t.items[8].isError);
}

TEST(TesselRender, UserItemsAndImages) {
    auto t = TesselRender::transcript({Ev{.kind = K::user, .text = "Continue."}});
    EXPECT_TRUE(t.items.empty());

    Ev pasted{.kind = K::user, .text = "Continue.", .images = 1};
    // Three images but only two paths: the third has no file to name, so it becomes a pasted image
    // of type image/png. The other types follow the extension in either case, ".JPG" giving
    // image/jpeg.
    Ev files{.kind = K::user, .text = "look", .images = 3, .imagePaths = {"a.JPG", "b.webp"}};
    Ev blank{.kind = K::user, .text = " \n ", .injected = true};
    Ev note{.kind = K::user, .text = "  note \n", .injected = true};
    Ev thinking{.kind = K::thinking};
    Ev emptyReply{.kind = K::assistant};
    Ev longReply = reply(std::string(30000, 'r'));
    t = TesselRender::transcript({pasted, files, blank, note, thinking, emptyReply, longReply});
    // Seven events give six items: the blank injected text is dropped, while the empty reply still
    // yields an assistant item. This must be an ASSERT, since the lines below index up to 5.
    ASSERT_EQ(t.items.size(), 6u);
    EXPECT_EQ(t.items[0].text, "Continue.");
    EXPECT_EQ(t.items[0].images, (std::vector<TranscriptImage>{{"img0-0", "image/png", std::nullopt, std::nullopt,
                                                                 "pasted image"}}));
    EXPECT_EQ(t.items[1].images,
              (std::vector<TranscriptImage>{{"img1-0", "image/jpeg", std::nullopt, "a.JPG", std::nullopt},
                                            {"img1-1", "image/webp", std::nullopt, "b.webp", std::nullopt},
                                            {"img1-2", "image/png", std::nullopt, std::nullopt, "pasted image"}}));
    EXPECT_EQ(t.items[2].kind, TranscriptItem::Kind::system);
    EXPECT_EQ(t.items[2].text, "note");
    EXPECT_EQ(t.items[3].text, "(Thinking not stored)");
    EXPECT_EQ(t.items[4].kind, TranscriptItem::Kind::assistant);
    EXPECT_TRUE(t.items[5].truncated);
    // The first 24000 characters are kept, then a blank line separates them from what follows.
    EXPECT_TRUE(t.items[5].text.starts_with(std::string(24000, 'r') + "\n\n"));
}

TEST(TesselRender, Pretty) {
    JSONValue args(JSONObject{{"s", std::string(5000, 'x')}, {"n", 3}});
    std::string shown = TesselRender::pretty(args, 1500);
    // The limit passed in applies to each string inside the value, and the cut is marked with an
    // ellipsis. A value that is itself a string ignores that limit and is cut at 8000 without a
    // mark, as the call with 10 shows.
    EXPECT_NE(shown.find("\"" + std::string(1500, 'x') + "\xe2\x80\xa6\""), std::string::npos);
    EXPECT_EQ(shown.find(std::string(1501, 'x')), std::string::npos);
    EXPECT_EQ(TesselRender::pretty(JSONValue(std::string(9000, 't')), 10), std::string(8000, 't'));
    EXPECT_EQ(TesselRender::pretty(std::optional<JSONValue>(), 10), "");
    JSONArray many;
    for (int i = 0; i < 150; ++i) many.push_back(i);
    std::string list = TesselRender::pretty(JSONValue(many), 10);
    // Of the numbers 0 to 149 only the first hundred are printed. The digits "100" may stand
    // nowhere in the output, so a note about the left-out elements could not contain them either.
    EXPECT_NE(list.find("99"), std::string::npos);
    EXPECT_EQ(list.find("100"), std::string::npos);
}

TEST(TesselRender, AbsoluteAndMiddleDiff) {
    // Taken from the running user, so that the tilde cases hold on any machine.
    const std::string home = PathDisplay::home();
    struct Case {
        std::string path;
        std::optional<std::string> cwd;
        std::string expected;
    };
    // Blanks around a path are trimmed, and an empty working directory counts as none, which
    // leaves a relative path as it is. A file address is percent-decoded, but one with a broken
    // escape comes back unchanged. Only the user's own tilde is expanded, not "~other".
    const std::vector<Case> cases = {
        {"src/main.c", "/work", "/work/src/main.c"},
        {"src/main.c", "/work/", "/work/src/main.c"},
        {" ~/x ", "/work", home + "/x"},
        {"~", std::nullopt, home},
        {"file:///tmp/a%20b.txt", std::nullopt, "/tmp/a b.txt"},
        {"file:///tmp/bad%2", std::nullopt, "file:///tmp/bad%2"},
        {"file://host-only", "/work", ""},  // an address without a path names no file
        {"src/main.c", std::nullopt, "src/main.c"},
        {"src/main.c", "", "src/main.c"},
        {"~other/x", "/work", "~other/x"},
        {"", "/work", ""},
        {"/abs", "/work", "/abs"},
    };
    for (const auto& c : cases) EXPECT_EQ(TesselRender::absolute(c.path, c.cwd), c.expected) << c.path;

    // The common lines at the start and at the end are removed, and what is left in the middle is
    // the pair.
    EXPECT_EQ(TesselRender::middleDiff("a\nb\nc", "a\nX\nc"), (EditPair{"b", "X"}));
    EXPECT_EQ(TesselRender::middleDiff("a\nb", "a\nb\nc"), (EditPair{"", "c"}));
    EXPECT_EQ(TesselRender::middleDiff("same\n", "same\n"), (EditPair{"", ""}));
    // A line may be matched from one end only. Both old lines are used up by the common start, so
    // none is left to match at the end, and one "x" remains as added.
    EXPECT_EQ(TesselRender::middleDiff("x\nx", "x\nx\nx"), (EditPair{"", "x"}));
    EXPECT_EQ(TesselRender::middleDiff("", "new"), (EditPair{"", "new"}));
}

TEST(TesselRender, Artifacts) {
    Ev read{.kind = K::tool, .file = TesselFileOp{.op = Op::read, .path = "/srv/proj/a.txt"}};
    Ev write{.kind = K::tool, .at = kTen, .file = TesselFileOp{.op = Op::write, .path = "/srv/proj/a.txt", .content = "one\ntwo"}};
    Ev created{.kind = K::tool, .file = TesselFileOp{.op = Op::write, .path = "/srv/proj/b.txt"}};
    Ev edit{.kind = K::tool, .file = TesselFileOp{.op = Op::edit, .path = "/srv/proj/c.txt", .hunks = {{"a", "b"}}}};
    Ev patch{.kind = K::tool,
             .file = TesselFileOp{.op = Op::patch, .path = "/srv/proj/d.txt", .diff = "@@ -1 +1 @@\n-x\n+y\n"}};
    Ev gone{.kind = K::tool, .file = TesselFileOp{.op = Op::delete_, .path = "/srv/proj/e.txt"}};
    Ev failed{.kind = K::tool, .toolStatus = St::error, .file = TesselFileOp{.op = Op::write, .path = "/srv/proj/f.txt"}};
    // A failed call's read still counts: the file it looked at existed, so a later write overwrote it.
    Ev failedRead{.kind = K::tool, .toolStatus = St::error, .file = TesselFileOp{.op = Op::read, .path = "/srv/proj/g.txt"}};
    Ev laterWrite{.kind = K::tool, .file = TesselFileOp{.op = Op::write, .path = "/srv/proj/g.txt"}};
    // The order of this list matters: a write counts as creating its file unless an earlier event
    // read it, so a.txt and g.txt are not created and b.txt is. The failed write of f.txt leaves
    // no artifact at all.
    auto report = TesselRender::artifacts({read, write, created, edit, patch, gone, failed, failedRead, laterWrite});
    std::vector<std::string> paths;
    for (const auto& a : report.artifacts) paths.push_back(a.path);
    // Sorted so that the test does not depend on the order in which the report lists its
    // artifacts.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/srv/proj/a.txt", "/srv/proj/b.txt", "/srv/proj/c.txt",
                                               "/srv/proj/d.txt", "/srv/proj/e.txt", "/srv/proj/g.txt"}));
    auto find = [&](const std::string& path) {
        for (const auto& a : report.artifacts)
            if (a.path == path) return a;
        // A path that is not in the report gives a blank Artifact, so it is the list of paths
        // checked above that proves a file is there.
        return Artifact{};
    };
    EXPECT_FALSE(find("/srv/proj/a.txt").created);  // read first, isCreate not said
    EXPECT_EQ(find("/srv/proj/a.txt").content, "one\ntwo");
    EXPECT_EQ(find("/srv/proj/a.txt").lastTouched, kTen);
    EXPECT_TRUE(find("/srv/proj/b.txt").created);
    EXPECT_TRUE(find("/srv/proj/e.txt").deleted);
    EXPECT_FALSE(find("/srv/proj/g.txt").created);
}

}  // namespace tessel_tests
