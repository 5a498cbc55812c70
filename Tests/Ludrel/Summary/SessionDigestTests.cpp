/*
 * Checks how a session's record and transcript are boiled down to a SessionDigest, and how its
 * parts behave when called alone: turns, shortened text, notes, file counts and test runs. Most
 * tests build a transcript with Script and pass it through digestOf, or hand its items straight to
 * one static method. The record made by session() matters mainly where the transcript has nothing
 * to offer. The text key and the one-line Markdown preview, which the digest's state key and turn
 * text are compared against, are tested here too.
 */
#include "Ludrel/Summary/SessionDigest.h"

#include <gtest/gtest.h>

#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Summary/TextKey.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Summary/SummaryFixtures.h"

namespace session_digest_tests {

using namespace ludrel;
using ludrel::testing::Script;

namespace {

// The defaults give a record without prompts, so a digest built with it rests on the transcript.
SessionSummary session(std::optional<std::string> first = {}, std::optional<std::string> last = {}, int64_t prompts = 0) {
    SessionSummary s;
    s.firstPrompt = std::move(first);
    s.lastPrompt = std::move(last);
    s.promptCount = prompts;
    return s;
}

// Passes no artifact report, so files stays empty in digests made here.
SessionDigest digestOf(const Script& script, const SessionSummary& s = session()) {
    const Transcript t = script.build();
    return SessionDigest::build(s, &t, nullptr, std::nullopt);
}

}  // namespace

// Fixed results pin the function down: a key made earlier must still match one made now. The last
// one, for the bare separator, comes back below in the state key of a session without turns.
TEST(TextKey, KnownVectors) {
    EXPECT_EQ(textKey(""), "33niihzj4ux45");
    EXPECT_EQ(textKey("abc"), "3ij4032qvzk23");
    EXPECT_EQ(textKey("\x1f"), "2o0ojkdfqs7m6");
}

TEST(SessionDigest, FromTheSessionRecordAlone) {
    const auto d = SessionDigest::build(session("  first\n ask ", "later ask", 3), nullptr, nullptr, std::nullopt);
    // Runs of blanks and line breaks become one space and the ends are trimmed.
    EXPECT_EQ(d.ask, "first ask");
    EXPECT_EQ(d.lastAsk, "later ask");
    EXPECT_EQ(d.prompts, 3);
    EXPECT_FALSE(d.unanswered);
    EXPECT_FALSE(d.lastReply || d.note || d.files || d.tests);
    EXPECT_EQ(d.turnCount, 0);
    EXPECT_TRUE(d.fitsOnDevice);
    // The number of turns, a bar, then the key of last ask, separator and last reply. With no
    // turns both texts are empty, which leaves textKey("\x1f").
    EXPECT_EQ(d.stateKey, "0|2o0ojkdfqs7m6");

    // A leaving last prompt, one prompt only, or the same text: no later ask.
    EXPECT_FALSE(SessionDigest::build(session("a", "/exit", 3), nullptr, nullptr, std::nullopt).lastAsk);
    EXPECT_FALSE(SessionDigest::build(session("a", "b", 1), nullptr, nullptr, std::nullopt).lastAsk);
    EXPECT_FALSE(SessionDigest::build(session("a", "a", 2), nullptr, nullptr, std::nullopt).lastAsk);
    // With transcript items the record's last prompt is not used.
    Script one;
    // The record claims five prompts and another last one, but the transcript shows a single ask
    // and decides.
    one.user("only ask");
    EXPECT_FALSE(digestOf(one, session("only ask", "other", 5)).lastAsk);
}

// The whole prompt has to be the leaving word, whatever its case, with blanks, slashes and a
// closing colon ignored. "exit now" therefore stays a real ask, and "/" or an empty text, where no
// word is left, does not count as leaving.
TEST(SessionDigest, LeavingPrompts) {
    for (const char* text : {"/exit", "Quit", "bye:", " /clear ", "q", "LOGOUT", "/close/"})
        EXPECT_TRUE(SessionDigest::isLeaving(text)) << text;
    for (const char* text : {"exit now", "", "/", "quitter", "clear the cache"})
        EXPECT_FALSE(SessionDigest::isLeaving(text)) << text;

    // "/clear" first is the ask but starts no turn.
    Script s;
    s.user("/clear").user("build the parser").assistant("Done.");
    const auto d = digestOf(s);
    EXPECT_EQ(d.ask, "/clear");
    EXPECT_EQ(d.turnCount, 1);
    EXPECT_EQ(d.prompts, 2);
}

// A session is unanswered when its last real ask has no reply with text after it. Tool calls and
// blank replies do not answer, while a leaving prompt asks nothing and so changes nothing.
// "/clear" alone leaves no ask that could be waiting.
TEST(SessionDigest, Unanswered) {
    struct Case {
        const char* name;
        Script script;
        bool unanswered;
    };
    std::vector<Case> cases;
    cases.push_back({"reply before the last ask", Script().user("a").assistant("r").user("b"), true});
    cases.push_back({"only tools after the ask", Script().user("a").assistant("r").user("b").shell("ls", "c").result("c", "x"), true});
    cases.push_back({"reply after", Script().user("a").assistant("r"), false});
    cases.push_back({"leaving after the reply", Script().user("a").assistant("r").user("/exit"), false});
    cases.push_back({"no real ask", Script().user("/clear").assistant("hello"), false});
    cases.push_back({"blank reply does not answer", Script().user("a").assistant("  \n"), true});
    for (const auto& c : cases) EXPECT_EQ(digestOf(c.script).unanswered, c.unanswered) << c.name;
}

TEST(SessionDigest, AsksRepliesAndTurns) {
    Script s;
    s.assistant("welcome")  // before any ask: belongs to no turn
        .image()
        .assistant("first draft")
        .assistant("## Result\n\n- parsed **all**\n- done", 50)
        .user("now  the\ntests")
        .user("/exit");
    const auto d = digestOf(s, session("from record"));
    EXPECT_EQ(d.ask, "from record");  // the image-only first prompt has no text
    EXPECT_EQ(d.lastAsk, "now the tests");
    EXPECT_TRUE(d.unanswered);
    // The last reply is kept with its time although a later ask is still open; it belongs to the
    // turn before.
    EXPECT_EQ(d.lastReply, "## Result\n\n- parsed **all**\n- done");
    EXPECT_EQ(d.lastReplyAt, 50);

    const auto turns = SessionDigest::turns(s.build());
    // Two turns from three prompts: "/exit" opens none, and "welcome" has no ask to belong to.
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].ask, "(an image)");
    // The last reply of a turn is its report, so "first draft" is dropped. The report and the ask
    // keep their line breaks here; only turnsText flattens them.
    EXPECT_EQ(turns[0].report, "## Result\n\n- parsed **all**\n- done");
    EXPECT_EQ(turns[1].ask, "now  the\ntests");
    EXPECT_FALSE(turns[1].report);
    // The 7 is the number given to the first turn, which lets a stretch from the middle of a
    // session keep its numbering. The second turn has no report and so gets no AGENT line.
    EXPECT_EQ(SessionDigest::turnsText(turns, 400, 500, 7),
              "[7] USER: (an image)\nAGENT: Result parsed **all** done\n[8] USER: now the tests");
    EXPECT_EQ(SessionDigest::turnsText({}, 400, 500, 1), "");
}

TEST(SessionDigest, StateKeyFollowsTheLastTurnOnly) {
    Script s;
    s.user("a").assistant("r1").user("b").assistant("partial");
    const auto base = digestOf(s).stateKey;
    // Two turns, then the key over the last ask and its reply, joined by the separator.
    EXPECT_EQ(base, "2|" + textKey("b\x1fpartial"));

    // Each variant starts from its own copy of s, so the steps added to one do not show in the
    // next. Tool calls and leaving prompts keep the key; a newer reply or a new ask changes it.
    Script tool = s;
    tool.shell("ls", "x").result("x", "files");
    EXPECT_EQ(digestOf(tool).stateKey, base);
    Script leaving = s;
    leaving.user("/exit");
    EXPECT_EQ(digestOf(leaving).stateKey, base);
    Script grown = s;
    grown.assistant("partial and more");
    EXPECT_NE(digestOf(grown).stateKey, base);
    Script asked = s;
    asked.user("c");
    // Nothing stands after the separator, as the new ask has no reply yet.
    EXPECT_EQ(digestOf(asked).stateKey, "3|" + textKey("c\x1f"));
}

TEST(SessionDigest, CapEndsAtASentenceOrAWord) {
    // A full stop at 600 of 900: the sentence ends the text.
    std::string text = std::string(600, 'a') + ". " + std::string(397, 'b');
    text += " tail";
    // The stop is at two thirds of the limit, late enough to end the text there. No ellipsis
    // follows, since the text closes on a whole sentence.
    EXPECT_EQ(SessionDigest::cap(text, 900), std::string(600, 'a') + ".");
    // At 300: cut at the last space with an ellipsis.
    std::string early = std::string(300, 'a') + ". " + std::string(400, 'b') + " " + std::string(400, 'c');
    // A stop at 300 of 900 would throw away too much. The last space within the limit comes after
    // 702 characters, so the b's stay whole and the c's go.
    EXPECT_EQ(SessionDigest::cap(early, 900), std::string(300, 'a') + ". " + std::string(400, 'b') + "…");
    EXPECT_EQ(SessionDigest::cap("short", 900), "short");
    // With no space to cut at, the text is cut at the limit itself, and the ellipsis comes on top
    // of the four characters.
    EXPECT_EQ(SessionDigest::cap(std::string(10, 'x'), 4), "xxxx…");

    // Clusters are never split: 400 family emoji cut at 7 keep 7 whole ones.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string many;
    for (int i = 0; i < 400; ++i) many += family;
    // One family is five code points and 18 bytes in UTF-8. Counting seven bytes would stop inside
    // the first one, and seven code points inside the second.
    const std::string cut = SessionDigest::cap(many, 7);
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += family;
    EXPECT_EQ(cut, seven + "…");
}

TEST(SessionDigest, Notes) {
    const std::string marker(TranscriptBuilder::compactionMarker);
    Script s;
    s.system("Conversation compacted; " + marker + "Built the importer.\n  Added tests.  \n", 10)
        .user("go on")
        .system("Again; " + marker + "<system-reminder>x</system-reminder>\nThis session is being continued from before", 20)
        .user("more");
    // The second compaction holds only a reminder and the stock opening line, which leaves no
    // text, so the earlier one is used. Its time is 10, and both later prompts count as after it.
    auto n = SessionDigest::noteOf(nullptr, s.build().items);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->text, "Built the importer. Added tests.");
    EXPECT_EQ(n->kind, SessionDigest::NoteKind::compaction);
    EXPECT_EQ(n->timestamp, 10);
    EXPECT_EQ(n->promptsAfter, 2);

    // A recap wins over any compaction.
    s.recap("The agent's own\nrecap.", 30).user("");
    const Transcript t = s.build();
    n = SessionDigest::noteOf(&t, t.items);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->kind, SessionDigest::NoteKind::recap);
    // A recap keeps its line break, while the compaction text above was joined into one line.
    EXPECT_EQ(n->text, "The agent's own\nrecap.");
    EXPECT_EQ(n->promptsAfter, 1);  // every user item counts, empty ones too
}

TEST(SessionDigest, Files) {
    auto art = [](std::string path, int64_t writes, int64_t edits, int64_t added, ArtifactKind kind = ArtifactKind::work) {
        Artifact a;
        a.path = std::move(path);
        a.writes = writes;
        a.edits = edits;
        a.linesAdded = added;
        a.linesRemoved = 1;
        a.kind = kind;
        return a;
    };
    ArtifactReport r;
    // CLAUDE.md and .env have by far the most writes, yet only files of kind work are counted or
    // listed.
    r.artifacts = {art("/p/one.c", 1, 0, 5),     art("/p/nine-a.c", 4, 5, 10), art("/p/CLAUDE.md", 50, 0, 9, ArtifactKind::memory),
                   art("/p/four.c", 2, 2, 1),    art("/p/nine-b.c", 9, 0, 30), art("/p/.env", 40, 0, 0, ArtifactKind::config),
                   art("/p/two.c", 0, 2, 100)};
    r.artifacts[0].created = true;
    const auto f = SessionDigest::filesOf(&r);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->changed, 5);
    EXPECT_EQ(f->created, 1);
    // The five work files add 5 + 10 + 1 + 30 + 100 lines, and each removes one.
    EXPECT_EQ(f->added, 146);
    EXPECT_EQ(f->removed, 5);
    // Ordered by writes plus edits: 9, 9, 4, 2. The list stops at four names, so one.c with a
    // single write is left out. The tie goes to nine-b.c, which is first neither in the report nor
    // by name.
    EXPECT_EQ(f->top, (std::vector<std::string>{"nine-b.c", "nine-a.c", "four.c", "two.c"}));

    ArtifactReport onlyConfig;
    onlyConfig.artifacts = {art("/p/.env", 1, 0, 0, ArtifactKind::config)};
    // A report without work files gives no value at all, not a row of zeros.
    EXPECT_FALSE(SessionDigest::filesOf(&onlyConfig));
    EXPECT_FALSE(SessionDigest::filesOf(nullptr));
}

TEST(SessionDigest, TestCommandsAndResults) {
    // The runner has to be the command itself, after a cd, inside brackets or behind a launcher
    // such as npx. The word "test" as an argument of echo or in a commit message is not enough.
    for (const char* yes : {"cd app && npm test", "npm run test:unit", "pytest -q", "./gradlew test", "make check",
                            "python3 -m pytest tests/", "cargo nextest run", "(cd x; go test ./...)", "scripts/run-tests.sh",
                            "npx jest --ci", "bundle exec rspec"})
        EXPECT_TRUE(SessionDigest::isTestCommand(yes)) << yes;
    for (const char* no : {"echo test", "ls", "git commit -m 'add test'", "npmtest", "cat spec.md"})
        EXPECT_FALSE(SessionDigest::isTestCommand(no)) << no;

    // A count must be above zero to mean failure, and the bare lower-case word "failed" says
    // nothing. Capital FAILED or a cross mark is enough without a count.
    for (const char* pass : {"0 failed", "all failed? no: failed", "12 passed"}) EXPECT_FALSE(SessionDigest::isFailedOutput(pass)) << pass;
    for (const char* fail : {"2 tests failed", "1 error", "FAILED", "✘ parser", "3 Failures"})
        EXPECT_TRUE(SessionDigest::isFailedOutput(fail)) << fail;

    // Two runs, the second still waiting: its time, no outcome. An error result fails whatever it says.
    Script s;
    // The first run has the error flag set, so its "all good" would not make it pass. It is still
    // not the outcome reported, because a later run is waiting.
    s.shell("npm test", "t1", 10).result("t1", "all good", true, 11).shell("pytest -q", "t2", 20);
    auto t = SessionDigest::testsOf(s.build().items);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->runs, 2);
    EXPECT_FALSE(t->lastPassed);
    EXPECT_EQ(t->lastAt, 20);
    s.result("t2", "0 failed, 9 passed", false, 25);
    t = SessionDigest::testsOf(s.build().items);
    EXPECT_EQ(t->lastPassed, true);
    // The time moves from the start of the run, 20, to that of its result.
    EXPECT_EQ(t->lastAt, 25);

    // Readers that store the input as a JSON object: matched on the command it holds.
    Script json;
    json.shell("npm test", "j1", 5, "{\n  \"command\": \"npm test\",\n  \"timeout\": 1000\n}").result("j1", "1 failed");
    json.shell("ls", "j2", 6, "{\"command\": [\"bash\", \"-lc\", \"pytest -q\"]}").result("j2", "ok");
    t = SessionDigest::testsOf(json.build().items);
    ASSERT_TRUE(t);
    // The second call is labelled "ls" and only its JSON names pytest, so a count of two shows
    // that the JSON is what is matched.
    EXPECT_EQ(t->runs, 2);
    EXPECT_EQ(t->lastPassed, true);
    // Cline runs a list of command lines in one call.
    json.shell("ls; cargo test", "j3", 7, "{\"commands\": [\"ls\", \"cargo test\"]}").result("j3", "2 failed");
    t = SessionDigest::testsOf(json.build().items);
    // The call with two command lines counts as one run, because one of them is a test.
    EXPECT_EQ(t->runs, 3);
    EXPECT_EQ(t->lastPassed, false);
    EXPECT_FALSE(SessionDigest::testsOf(Script().shell("ls", "l").result("l", "x").build().items));
}

TEST(SessionDigest, FitsOnDevice) {
    Script small;
    small.user("a").assistant("b");
    EXPECT_TRUE(digestOf(small).fitsOnDevice);
    Script big;
    // Twenty turns of 900 characters make 18000 before any labels, well past what one request may
    // hold.
    for (int i = 0; i < 20; ++i) big.user(std::string(400, 'q')).assistant(std::string(500, 'r'));
    EXPECT_FALSE(digestOf(big).fitsOnDevice);
}

TEST(MarkdownPreview, OneLine) {
    // Block markup goes: heading, list and quote marks, rules, fenced code and the row under a
    // table head. Table cells are joined with a dot and empty ones dropped. Inline marks such as
    // ** stay, and a marker without a space after it is plain text. An unclosed fence swallows the
    // rest.
    struct Case {
        const char* markdown;
        const char* plain;
    };
    const Case cases[] = {
        {"# Title\n\n```swift\nlet x = 1\n```\n| a | b |\n|---|:-:|\n| 1 |  |\n- one\n2) two\n* * *\n> > quoted",
         "Title a · b 1 one two quoted"},
        {"", ""},
        {"\n\n```\ncode only\n```\n", ""},
        {"~~~\nopen fence to the end", ""},
        {"line one\r\nline two\rline three", "line one line two line three"},
        {"---\n___\n**bold** and `code`", "**bold** and `code`"},
        {"-not a marker\n3.also not", "-not a marker 3.also not"},
    };
    for (const auto& c : cases) EXPECT_EQ(MarkdownPreview::plain(c.markdown), c.plain) << c.markdown;
}

}  // namespace session_digest_tests
