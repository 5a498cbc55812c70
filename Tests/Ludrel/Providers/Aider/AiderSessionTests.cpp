/*
 * Checks how an Aider run is read, from helpers for single lines, through the events and metadata
 * of interpret, to the summary, transcript, edit blocks and written files. Runs are built in
 * memory as lists of lines, where "#### " begins user input, "> " begins Aider's own output and
 * other text is the reply. Prompt times come from a separate list of input entries, which is
 * matched against the prompts in order. Most expectations on events go by index, so the list of
 * kinds is asserted before them.
 */
#include "Ludrel/Providers/Aider/AiderSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/TestSupport.h"

namespace aider_session_tests {

using namespace ludrel;
using namespace ludrel::AiderSession;
using AiderFormat::InputEntry;
using AiderRun = AiderFormat::Run;
using K = AiderEvent::Kind;

namespace {

// Seconds since the Unix epoch: the header time used in runOf, 2025-03-14 09:26:53, read as UTC.
constexpr double kStart = 1741944413;  // the run's start

// The start is set directly and not parsed from the header, so a test can pass nullopt for a run
// without a time while the header text stays the same.
AiderRun runOf(std::vector<std::string> lines, std::optional<double> start = kStart) {
    AiderRun r;
    r.header = "2025-03-14 09:26:53";
    r.start = start;
    r.lines = std::move(lines);
    return r;
}

std::vector<K> kinds(const std::vector<AiderEvent>& events) {
    std::vector<K> out;
    for (const auto& e : events) out.push_back(e.kind);
    return out;
}

// By default the run is not the last of its log and has no file time, so a summary has only the
// run and its input entries to take times from. Tests about the file's time pass both arguments.
RunContext contextFor(const std::string& cwd = "/work/proj", bool isLast = false, std::optional<double> mtime = {}) {
    RunContext c;
    c.path = cwd + "/.aider.chat.history.md";
    c.cwd = cwd;
    c.nativeID = "20250314-092653-abc";
    c.storageKey = "0|0|2025-03-14 09:26:53";
    c.isLast = isLast;
    c.fileMtime = mtime;
    return c;
}

}  // namespace

TEST(AiderSessionTests, SmallTextOperations) {
    struct CommandCase {
        const char* text;
        Command expected;
    };
    // The command word is matched without regard to case and may be shortened as long as one
    // command fits: "/ARCH" gives architect. When none or several fit, the name is nullopt but the
    // argument is still split off, as "x" is for "/a x". A leading "!" stands for run, and a tab
    // separates word and argument as a space does.
    const std::vector<CommandCase> commands = {
        {"/ask why is it slow?", {"ask", "why is it slow?"}},
        {"/ARCH plan it", {"architect", "plan it"}},
        {"/a x", {std::nullopt, "x"}},       // several commands begin with "a"
        {"/", {std::nullopt, ""}},           // an empty word begins all of them
        {"/nope", {std::nullopt, ""}},
        {"!ls -la ", {"run", "ls -la"}},
        {"  /web\thttps://x.y  ", {"web", "https://x.y"}},
    };
    for (const auto& c : commands) EXPECT_EQ(resolveCommand(c.text), c.expected) << c.text;

    // Reasoning without a closing tag runs to the end of the text, and the answer is then what
    // stood before the tag. An empty pair gives nullopt and not an empty string. Tags are matched
    // by exact case, so "<Think>" stays in the answer.
    EXPECT_EQ(splitReasoning("<think>hmm</think>\nAnswer"), (Reasoning{"hmm", "Answer"}));
    EXPECT_EQ(splitReasoning("Before <thinking>open to the end"), (Reasoning{"open to the end", "Before"}));
    EXPECT_EQ(splitReasoning("<reasoning></reasoning>Only"), (Reasoning{std::nullopt, "Only"}));
    EXPECT_EQ(splitReasoning("<Think>no</Think>"), (Reasoning{std::nullopt, "<Think>no</Think>"}));

    // launch says that the line is an aider command line; exec says that it also carries a message
    // to run. No case has exec without launch.
    struct LaunchCase {
        const char* line;
        bool launch, exec;
    };
    // The program may be given with its path, and the message flag may be "-m" with several bare
    // words after it or "--message=" with the value attached.
    const std::vector<LaunchCase> launches = {
        {"aider --model sonnet", true, false},
        {"/home/u/.local/bin/aider -m fix the bug", true, true},
        {"aider --message=hi", true, true},
        {"python -m aider --msg hi", true, false},  // run as a module: never a message run
        {"Aider v0.80.0", false, false},            // the banner keeps its version
        {"Main model: x", false, false},
        {"", false, false},
    };
    for (const auto& c : launches) {
        EXPECT_EQ(isLaunchLine(c.line), c.launch) << c.line;
        EXPECT_EQ(launchIsExec(c.line), c.exec) << c.line;
    }
    // Both helpers read the same text after the "model:" label. The name ends before " with ", and
    // what follows the format, here ", infinite output", belongs to neither. Without that suffix
    // the whole text is the name and there is no format; blank text gives no name.
    EXPECT_EQ(modelName("claude-3-7 with diff edit format, infinite output"), "claude-3-7");
    EXPECT_EQ(editFormat("claude-3-7 with diff edit format, infinite output"), "diff");
    EXPECT_EQ(modelName("gpt-4o"), "gpt-4o");
    EXPECT_EQ(editFormat("gpt-4o"), std::nullopt);
    EXPECT_EQ(modelName("  "), std::nullopt);
}

TEST(AiderSessionTests, InterpretsARunWithTimesFromTheInputHistory) {
    // Beside the usual lines, the run holds near misses that have to fall back to plain notes: a
    // commit hash of six digits where seven are accepted, and "Running" with no command after it.
    const AiderRun run = runOf({
        "> aider --model sonnet",
        "> Aider v0.80.0",
        "> Main model: sonnet with diff edit format",
        "> Editor model: haiku with editor-diff edit format",
        "> Weak model: haiku",
        "",
        "#### /ask   why\nis it slow?",
        "",
        "Because of the loop.",
        "",
        "#### why is it slow?",  // Aider's echo of the ask command
        "",
        "#### fix it please",
        "",
        "I will change the loop over the entries.",
        "",
        "> Tokens: 12k sent, 1.5k received. Cost: $0.02 message, $0.05 session.",
        "> Applied edit to src/a.py",
        "> Commit abc1234 fix the loop",
        "> Commit abc123 too short",
        "> Running pytest -q",
        "> Running ",
        "> The LLM did not conform: SEARCH/REPLACE block failed to match",
        "> Creating empty file b.py",
        "",
        "#### Apply the changes? (Y)es/(N)o [Yes]: y",
        "",
        "#### !ls",
    });
    // The first entry has single spaces where the log has three spaces and a line break, so a
    // match has to treat a run of white space as one space.
    const std::vector<InputEntry> inputs = {{kStart + 60, "/ask why is it slow?", 0},
                                            {kStart + 300, "fix it please", 40},
                                            {kStart + 900, "!ls", 80}};
    const auto [events, meta] = interpret(run, inputs);
    EXPECT_EQ(meta.version, "0.80.0");
    EXPECT_EQ(meta.model, "sonnet");
    EXPECT_EQ(meta.editFormat, "diff");
    EXPECT_EQ(meta.editorModel, "haiku");
    EXPECT_EQ(meta.weakModel, "haiku");
    EXPECT_FALSE(meta.isExec);
    // Fifteen events come out. The repeated question after the first reply adds none, and the
    // launch line is not part of the opening note. This is an assertion that stops the test,
    // because the lines below index the list and dereference a report.
    ASSERT_EQ(kinds(events), (std::vector<K>{K::note, K::prompt, K::reply, K::prompt, K::reply, K::usage, K::edit,
                                             K::commit, K::note, K::shell, K::note, K::editFailed, K::create, K::note,
                                             K::command}));
    // text is the prompt without its command word but with its line break kept, while display
    // keeps the input as it was logged, spacing included.
    EXPECT_EQ(events[1].text, "why\nis it slow?");
    EXPECT_EQ(events[1].display, "/ask   why\nis it slow?");
    EXPECT_EQ(events[1].at, kStart + 60);
    // A reply has no time in the log, so it carries the time of the prompt that it answers.
    EXPECT_EQ(events[2].turnAt, kStart + 60);
    EXPECT_EQ(events[2].model, "sonnet");
    EXPECT_EQ(events[3].at, kStart + 300);
    EXPECT_EQ(events[5].text, "Tokens: 12k sent, 1.5k received. Cost: $0.02 message, $0.05 session.");
    // The "k" suffix is expanded, so 12k becomes 12000.
    EXPECT_EQ(events[5].report->sent, 12000);
    EXPECT_EQ(events[6].text, "src/a.py");
    EXPECT_EQ(events[7].text, "abc1234 fix the loop");
    EXPECT_EQ(events[8].text, "Commit abc123 too short");
    EXPECT_EQ(events[9].text, "pytest -q");
    EXPECT_EQ(events[13].at, std::nullopt);  // a confirmation is not looked up
    EXPECT_EQ(events[14].at, kStart + 900);  // so the cursor still finds the next prompt
    // Consecutive banner lines are joined into one note, even though their values have also gone
    // into the metadata.
    EXPECT_EQ(events[0].text, "Aider v0.80.0\nMain model: sonnet with diff edit format\n"
                              "Editor model: haiku with editor-diff edit format\nWeak model: haiku");
}

TEST(AiderSessionTests, BannerFirstKeepsItsVersion) {
    // The order of the two lines decides the result: the same "-m go" counts as a message run only
    // when it stands before the banner, as the second half shows.
    const auto [events, meta] = interpret(runOf({"> Aider v0.81.1", "> aider -m go"}), {});
    EXPECT_EQ(meta.version, "0.81.1");
    EXPECT_FALSE(meta.isExec);  // the launch test ends once the version is known
    const auto exec = interpret(runOf({"> aider -m go", "> Aider v0.81.1"}), {});
    EXPECT_TRUE(exec.meta.isExec);
    EXPECT_EQ(exec.meta.version, "0.81.1");
}

TEST(AiderSessionTests, EchoesHelpHandoffAndTheInputWindow) {
    const std::string plan = "Change the loop in a.py to use a set for the lookups.";
    // Three repeats are folded here. The sentence after "/ok" is what that command expands to, so
    // both make one prompt. The "# Question:" line repeats the /help prompt and is dropped. The
    // plan, given back as a prompt after /architect, becomes a handoff, and the comparison has to
    // leave out the reasoning in front of the plan.
    const auto [events, meta] = interpret(
        runOf({"> Editor model: haiku", "", "#### /ok", "", "#### Ok, please go ahead and make those changes.", "",
               "#### /help how do I add files?", "", "#### # Question: how do I add files?", "", "Use /add.", "",
               "#### /architect improve it", "", "<think>hmm</think>" + plan, "", "#### " + plan, "", "Done.", "",
               "> Tokens: 1k sent, 10 received.", "", "#### short", "", "short", "", "#### short"}),
        {});
    // The last "short" also repeats the reply before it, yet it stays a prompt: equal text alone
    // does not make a handoff.
    ASSERT_EQ(kinds(events), (std::vector<K>{K::note, K::prompt, K::prompt, K::reply, K::prompt, K::reply, K::handoff,
                                             K::reply, K::usage, K::prompt, K::reply, K::prompt}));
    EXPECT_EQ(events[1].text, "Ok, please go ahead and make those changes.");
    EXPECT_EQ(events[1].display, "/ok");
    EXPECT_EQ(events[2].text, "how do I add files?");
    EXPECT_EQ(events[6].model, "haiku");
    EXPECT_EQ(events[7].model, "haiku");  // the editor answers until the next prompt
    EXPECT_EQ(events[8].model, "haiku");
    // The log names an editor model but no main model, so once a new prompt ends the editor's turn
    // there is no model to give.
    EXPECT_EQ(events[10].model, std::nullopt);

    // A prompt more than 63 entries past the cursor gets no time and leaves the cursor.
    std::vector<InputEntry> inputs;
    // The fillers take entries 0 to 63, which puts "far" at 64, one beyond the reach of a cursor
    // at 0. "filler 3" is then found at entry 3 and moves the cursor on, which brings "near", at
    // 65, within reach. Had "far" been matched, the cursor would have passed "filler 3".
    for (int k = 0; k < 64; ++k) inputs.push_back({kStart + k, "filler " + std::to_string(k), k});
    inputs.push_back({kStart + 100, "far", 64});
    inputs.push_back({kStart + 200, "near", 65});
    const auto window = interpret(runOf({"#### far", "", "#### filler 3", "", "#### near"}), inputs);
    EXPECT_EQ(window.events[0].at, std::nullopt);
    // Without a time of its own the prompt leaves at empty, but its turn still falls back to the
    // run's start.
    EXPECT_EQ(window.events[0].turnAt, kStart);
    EXPECT_EQ(window.events[1].at, kStart + 3);
    EXPECT_EQ(window.events[2].at, kStart + 200);
}

TEST(AiderSessionTests, SummaryCountsCostsAndTimes) {
    // The first report has its cost on a line of its own and the second has it on the same line.
    // Both forms have to count as one report each.
    const AiderRun run = runOf({
        "> Aider v0.80.0",
        "> Main model: sonnet with diff edit format",
        "",
        "#### first prompt",
        "",
        "Reply one.",
        "",
        "> Tokens: 1,000 sent, 300 cache write, 900 cache hit, 50 received.",
        "> Cost: $0.01 message, $0.05 session.",
        "> Applied edit to a.py",
        "> Applied edit to a.py",
        "> Applied edit to CLAUDE.md",
        "",
        "#### /web https://example.com",
        "",
        "#### second prompt",
        "",
        "Reply two.",
        "",
        "> Tokens: 2k sent, 100 received. Cost: $0.00 message, $0.12 session.",
    });
    // The /web command has an entry too. It is not a prompt, but its time ends the span of the
    // first prompt.
    const std::vector<InputEntry> inputs = {{kStart + 60, "first prompt", 0},
                                            {kStart + 180, "/web https://example.com", 30},
                                            {kStart + 3000, "second prompt", 60}};
    const auto s = summary(run, inputs, contextFor("/work/proj", true, kStart + 3100));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->agent(), AgentID::aider);
    EXPECT_EQ(s->nativeID(), "20250314-092653-abc");
    EXPECT_EQ(s->storage.key, "0|0|2025-03-14 09:26:53");
    EXPECT_EQ(s->title, "first prompt");
    EXPECT_EQ(s->lastPrompt, "second prompt");
    // The /web command is left out of the prompts and shows up in webFetches instead.
    EXPECT_EQ(s->promptCount, 2);
    EXPECT_EQ(s->messageCount, 2);
    EXPECT_EQ(s->requests, 2);  // the reports, not the replies
    EXPECT_EQ(s->tokens.input, 0 + 2000);  // 1000 - 900 - 300 is below 0
    EXPECT_EQ(s->tokens.cacheRead, 900);
    // 50 from the first report and 100 from the second.
    EXPECT_EQ(s->tokens.output, 150);
    // The session figure is already a running total, so the last one, $0.12, is taken; adding
    // $0.05 to it would count the first request twice.
    EXPECT_EQ(s->recordedCost, 0.12);
    // Each confirmed edit is a tool call, even when it touches the same file again: a.py twice and
    // CLAUDE.md once.
    EXPECT_EQ(s->toolCallCount, 3);
    EXPECT_EQ(s->artifactCount, 1);  // a.py twice
    // CLAUDE.md is an instruction file for an agent, so it is counted here and not among the
    // artifacts.
    EXPECT_EQ(s->agentOwnFileCount, 1);
    EXPECT_EQ(s->webFetches, 1);
    EXPECT_EQ(s->createdAt, kStart);
    EXPECT_EQ(s->updatedAt, kStart + 3100);
    // 120 s until the next entry (the command's), and the last prompt 100 s until the file's time.
    EXPECT_EQ(s->activeMs, (120 + 100) * 1000);
    EXPECT_EQ(s->source, "CLI");
    EXPECT_EQ(s->agentVersion, "0.80.0");
    EXPECT_EQ(s->extras.find("Edit format")->second, "diff");
    // The usage report after the last reply does not change who spoke last.
    EXPECT_TRUE(s->endedOnAssistant);
    // The working directory is part of the search text, so a session can be found by its project
    // path.
    EXPECT_TRUE(s->searchText.get().find("/work/proj") != std::string_view::npos);
}

// A log copied or touched long after its last run keeps that run's span to its own times.
TEST(AiderSessionTests, FileTimeEndsTheLastRunOnlyWhenItIsTheRuns) {
    const AiderRun one = runOf({
        "> /home/me/.local/bin/aider --model sonnet  ",
        "> Aider v0.80.0  ",
        "",
        "#### summarise notes.md  ",
        "",
        "The notes list three open tasks.",
        "",
        "> Tokens: 900 sent, 150 received. Cost: $0.01 message, $0.01 session.  ",
    });
    constexpr double kDay = 86400;
    // updated and activeMs are the expected results. The mtime is the file's time, which the
    // summary may accept as the run's end or reject as too late.
    struct Case {
        const char* what;
        std::vector<InputEntry> inputs;
        double mtime;
        double updated;
        int64_t activeMs;
    };
    // An accepted file time moves updatedAt, but active time also needs a timed prompt to count
    // from: 210 - 30 = 180 s in the third case, none in the first. A rejected time falls back to
    // the latest time the run itself has, which is the prompt's at +30 s or else the start.
    const std::vector<Case> cases = {
        {"written 4 min after its start", {}, kStart + 240, kStart + 240, 0},
        {"copied 578 days later", {}, kStart + 578 * kDay + 8 * 3600, kStart, 0},
        {"timed prompt, written 3 min later", {{kStart + 30, "summarise notes.md", 0}}, kStart + 210, kStart + 210, 180'000},
        {"timed prompt, touched a day later", {{kStart + 30, "summarise notes.md", 0}}, kStart + kDay, kStart + 30, 0},
    };
    for (const Case& c : cases) {
        const auto s = summary(one, c.inputs, contextFor("/work/proj", true, c.mtime));
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(s->createdAt, kStart) << c.what;
        EXPECT_EQ(s->updatedAt, c.updated) << c.what;
        EXPECT_EQ(s->activeMs, c.activeMs) << c.what;
    }

    // Each prompt may keep Aider writing for a while: five untimed prompts written over 40 minutes.
    std::vector<std::string> five;
    // Each step adds four lines, a prompt and its reply with a blank line after each, so the run
    // has five turns and no time but its start.
    for (int i = 0; i < 5; ++i) five.insert(five.end(), {"#### step " + std::to_string(i), "", "Done.", ""});
    EXPECT_EQ(summary(runOf(five), {}, contextFor("/work/proj", true, kStart + 2400))->updatedAt, kStart + 2400);
    // A run with no time of its own takes the file's, however late.
    EXPECT_EQ(summary(runOf(five, std::nullopt), {}, contextFor("/work/proj", true, kStart + 900 * kDay))->updatedAt,
              kStart + 900 * kDay);
}

TEST(AiderSessionTests, SummaryWithoutHistoryOrReports) {
    // A run with only a banner has no conversation, and summary returns an empty result for it.
    // Callers have to test for that before they dereference.
    EXPECT_FALSE(summary(runOf({"> Aider v0.80.0", "> Main model: x"}), {}, contextFor()));

    const AiderRun run = runOf({"> Main model: gpt-4o with whole edit format", "", "#### hi", "", "Hello.", "", "#### again",
                           "", "Again."});
    const auto s = summary(run, {}, contextFor());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->requests, 2);  // one per reply without reports
    // The count is kept under the bare model name, without the "with whole edit format" part of
    // the line.
    EXPECT_EQ(s->models.find("gpt-4o")->second, 2);
    EXPECT_EQ(s->activeMs, 0);
    EXPECT_EQ(s->extras.find("Timing")->second, "No input history — times are the run's start");
    EXPECT_EQ(s->recordedCost, std::nullopt);
    ASSERT_EQ(s->activity.size(), 1u);  // prompts in the slot of the run's start

    // One prompt is both the first and the last here, and each field cuts it to its own limit:
    // 2000 characters for the first, 600 for the last.
    const std::string longPrompt(3000, 'p');
    const auto cut = summary(runOf({"#### " + longPrompt}), {}, contextFor());
    EXPECT_EQ(cut->firstPrompt->size(), 2000u);
    EXPECT_EQ(cut->lastPrompt->size(), 600u);
    EXPECT_EQ(cut->models.find("unknown"), cut->models.end());  // no reply, no request
}

TEST(AiderSessionTests, TranscriptItems) {
    using IK = TranscriptItem::Kind;
    // One reply with reasoning becomes two items, thinking and then assistant. With the prompt,
    // the early report, the commit, the shell command and /clear that makes seven; the two later
    // reports add no items of their own.
    const AiderRun run = runOf({
        "#### hi",
        "",
        "> Tokens: 5 sent, 1 received.",  // before any reply of the prompt
        "",
        "<think>let me see</think>Hello.",
        "",
        "> Tokens: 100 sent, 20 received.",
        "> Commit abc1234 a message that is long enough to be cut when it is shown on one line in the list of tool calls",
        "> Tokens: 50 sent, 5 received.",
        "> Running make test",
        "",
        "#### /clear",
    });
    const Transcript t = transcript(run, {{kStart + 5, "hi", 0}});
    ASSERT_EQ(t.items.size(), 7u);
    EXPECT_EQ(t.items[0].kind, IK::user);
    EXPECT_EQ(t.items[0].timestamp, kStart + 5);
    EXPECT_EQ(t.items[1].kind, IK::system);
    // No reply of this prompt exists yet that could carry the tokens, so the report is kept as a
    // system line and its 5 and 1 are not in the sums below.
    EXPECT_EQ(t.items[1].text, "Tokens: 5 sent, 1 received.");
    EXPECT_EQ(t.items[2].kind, IK::thinking);
    // Only the assistant half of a split reply carries the tokens; putting them on both halves
    // would count them twice.
    EXPECT_FALSE(t.items[2].tokens);
    EXPECT_EQ(t.items[3].kind, IK::assistant);
    // 100 + 50 sent and 20 + 5 received. The commit between the two reports does not end the reply
    // they belong to.
    EXPECT_EQ(t.items[3].tokens->input, 150);  // both reports after the reply add up
    EXPECT_EQ(t.items[3].tokens->output, 25);
    EXPECT_EQ(t.items[4].toolName, "commit");
    // The summary keeps the word "Commit" from the log line and is cut to one line with an
    // ellipsis, so the test looks at its two ends only.
    EXPECT_EQ(t.items[4].toolSummary->substr(0, 7), "Commit ");
    EXPECT_TRUE(t.items[4].toolSummary->ends_with("…"));
    EXPECT_EQ(t.items[5].toolName, "shell");
    EXPECT_EQ(t.items[5].toolInput, "make test");
    EXPECT_EQ(t.items[6].kind, IK::system);
    EXPECT_TRUE(t.notes.empty());

    // An empty run gives a transcript with an explaining note instead of an error.
    EXPECT_EQ(transcript(runOf({}), {}).notes, std::vector<std::string>{"This aider run has no conversation."});
    const Transcript handoff = transcript(runOf({"#### /architect go", "", "a plan long enough to hand over", "",
                                                 "#### a plan long enough to hand over"}),
                                          {});
    // The plan already stands in the reply, so the handoff shows a fixed sentence and does not
    // repeat it.
    EXPECT_EQ(handoff.items.back().text, "Plan handed to the editor model");
}

TEST(AiderSessionTests, EditBlocksTable) {
    using EK = EditBlock::Kind;
    // An expected block lists its kind, path, old text and new text. A whole file or a udiff has
    // no old text and puts its full content in the last field.
    struct Case {
        const char* name;
        std::string answer;
        std::vector<EditBlock> expected;
    };
    // A head without a name line takes the file of the block before it, and nullopt if there is
    // none. Without a divider the rest of the answer counts as old text. "Makefile" has neither
    // dot nor slash, so it names a file directly above a head but not above a fence, where it
    // could be ordinary prose. A fence ends only at a matching run of backticks, which lets x.md
    // contain a fence of three inside its four.
    const std::vector<Case> cases = {
        {"name line, fence with language, one block",
         "src/a.py\n```python\n<<<<<<< SEARCH\nold\n=======\nnew\n>>>>>>> REPLACE\n```",
         {{EK::replace, "src/a.py", "old", "new"}}},
        {"second block after an updated line keeps the file",
         "a.py\n```\n<<<<<<< SEARCH\n1\n=======\n2\n>>>>>>> REPLACE\n<<<<<<< SEARCH\n3\n=======\n4\n>>>>>>> REPLACE\n```",
         {{EK::replace, "a.py", "1", "2"}, {EK::replace, "a.py", "3", "4"}}},
        {"whole file after a re-entered fence",
         "a.py\n```\n<<<<<<< SEARCH\n1\n=======\n2\n>>>>>>> REPLACE\n```\n\nb.py\n```\nprint(1)\n```",
         {{EK::replace, "a.py", "1", "2"}, {EK::whole, "b.py", "", "print(1)"}}},
        {"head on the first line, missing divider",
         "<<<<<<<SEARCH\nkept\nall", {{EK::replace, std::nullopt, "kept\nall", ""}}},
        {"udiff in any case, path without b/",
         "```DIFF\n--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n-a\n+b\n```",
         {{EK::udiff, "x.c", "", "--- a/x.c\n+++ b/x.c\n@@ -1 +1 @@\n-a\n+b"}}},
        {"bare word above a fence makes no whole block", "Makefile\n```\nall:\n```", {}},
        {"bare word above a head names it", "Makefile\n<<<<<<< SEARCH\na\n=======\nb\n>>>>>>> REPLACE",
         {{EK::replace, "Makefile", "a", "b"}}},
        {"four backticks are closed only by four", "`x.md`:\n````\n```\ninner\n```\n````",
         {{EK::whole, "x.md", "", "```\ninner\n```"}}},
        {"four or ten marks make no head", "<<<< SEARCH\n<<<<<<<<<< SEARCH", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(editBlocks(c.answer), c.expected) << c.name;

    // Trailing spaces are allowed after a marker, but extra marks or words are not, so a longer
    // rule of equals signs inside a file does not split a block.
    EXPECT_TRUE(isDivider("=======   "));
    EXPECT_FALSE(isDivider("=========="));
    EXPECT_FALSE(isUpdated(">>>>>>> REPLACE now"));
    // Markdown around a name is removed: heading marks, backticks, asterisks and a final colon.
    // After a fence, text counts as a file only if it follows at once and looks like a path:
    // "a/b.py" does, while "python" is a language.
    EXPECT_EQ(stripFilename("### `src/b.py`:"), "src/b.py");
    EXPECT_EQ(stripFilename("**a.py**"), "a.py");
    EXPECT_EQ(stripFilename("```python"), std::nullopt);
    EXPECT_EQ(stripFilename("``` a.py"), std::nullopt);
    EXPECT_EQ(stripFilename("```a/b.py"), "a/b.py");
}

TEST(AiderSessionTests, WrittenFilesJoinBlocksWithConfirmedEdits) {
    // The reply offers blocks for two files, but only one is confirmed by an "Applied edit" line.
    // Two more files are confirmed without any block. The reply writes "./src/a.py" and the
    // confirmation "src/a.py", so paths have to be normalised before they are joined.
    const AiderRun run = runOf({
        "#### change things",
        "",
        "./src/a.py",
        "```",
        "<<<<<<< SEARCH",
        "x = 1",
        "=======",
        "x = 2",
        ">>>>>>> REPLACE",
        "```",
        "",
        "other.py",
        "```",
        "<<<<<<< SEARCH",
        "never",
        "=======",
        "applied",
        ">>>>>>> REPLACE",
        "```",
        "",
        "> Applied edit to src/a.py",
        "> Applied edit to docs/notes.txt",
        "> Creating empty file new.py",
    });
    const ArtifactReport report = artifacts(run, {}, std::string("/work/proj"));
    // The map holds pointers into report.artifacts, so it is valid only while report lives and its
    // vector is unchanged.
    std::map<std::string, const Artifact*> byPath;
    for (const Artifact& a : report.artifacts) byPath[a.path] = &a;
    ASSERT_EQ(byPath.size(), 3u);
    // operator[] on the map would insert a null pointer for an absent path, so presence is
    // asserted before the hunks are read.
    ASSERT_TRUE(byPath.count("/work/proj/src/a.py"));
    ASSERT_EQ(byPath["/work/proj/src/a.py"]->hunks.size(), 1u);
    EXPECT_EQ(byPath["/work/proj/src/a.py"]->hunks[0].old, "x = 1");
    EXPECT_EQ(byPath["/work/proj/src/a.py"]->hunks[0].new_, "x = 2");
    // A confirmed file is listed even when the reply showed no block for it, and relative paths
    // are joined to the working directory.
    ASSERT_TRUE(byPath.count("/work/proj/docs/notes.txt"));
    ASSERT_TRUE(byPath.count("/work/proj/new.py"));
    EXPECT_FALSE(byPath.count("/work/proj/other.py"));  // never confirmed
}

}  // namespace aider_session_tests
