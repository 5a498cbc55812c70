/*
 * Checks the text of the requests that ask a model to summarise a session: the facts block, the
 * turns split into pieces, the first full request and the later update request. Most tests write a
 * small transcript with Script, build a SessionDigest from it and compare the resulting prompt
 * with literal text. Turns are counted from zero in ranges but labelled from one in the text, and
 * the checks on both depend on that. The last two tests look at what must stay out of a request:
 * tool calls with their output, and NUL bytes.
 */
#include "Ludrel/Summary/SummaryPrompts.h"

#include <gtest/gtest.h>

#include "Ludrel/Summary/SummaryFixtures.h"
#include "Ludrel/Util/Text.h"

using namespace ludrel;
using ludrel::testing::Script;
using Turn = SessionDigest::Turn;

namespace {

// The asks run through the letters a to z and start again after 26 turns, so a cut ask still shows
// which turn it came from; the reports are all the letter r.
std::vector<Turn> turnsOf(int n, std::size_t askLength, std::size_t reportLength) {
    std::vector<Turn> turns;
    for (int i = 0; i < n; ++i)
        turns.push_back({std::string(askLength, static_cast<char>('a' + i % 26)), std::string(reportLength, 'r')});
    return turns;
}

// The full and the update request must both end with this sentence, so a test that finds it at the
// end knows that nothing was cut off there.
const std::string kDemand = "Reply with only JSON: {\"goal\": string, \"done\": [string, up to 7], \"status\": string}";

}  // namespace

TEST(SummaryPrompts, Chunks) {
    EXPECT_TRUE(SummaryPrompts::chunks({}, 6500, 10).empty());

    // One turn longer than the budget is a piece of its own, cut.
    const std::vector<Turn> one = {{std::string(10000, 'x'), std::nullopt}};
    // The range is half open and counts from zero, so the only turn is {0, 1}. Its 10,000
    // characters are cut to exactly the budget of 50, counted in characters rather than bytes.
    auto pieces = SummaryPrompts::chunks(one, 50, 1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].range, (std::pair<int64_t, int64_t>{0, 1}));
    EXPECT_EQ(TextClean::characterCount(pieces[0].text), 50u);

    // All fit: one piece numbered from 1.
    pieces = SummaryPrompts::chunks(turnsOf(3, 5, 5), 6500, 1);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].text, SessionDigest::turnsText(turnsOf(3, 5, 5), 400, 500, 1));

    // Too many pieces at the first caps: smaller caps are tried, down to (120, 120), whose pieces are
    // returned even when there are too many. Each piece holds whole numbered turns.
    const auto many = turnsOf(40, 400, 500);
    // At the first caps a turn takes about 920 characters, so two fit into 2000 and forty turns
    // need some twenty pieces, which a limit of 1000 allows. A limit of 1 forces the smallest
    // caps: about 260 characters a turn, seven to a piece, still several pieces.
    const auto loose = SummaryPrompts::chunks(many, 2000, 1000);
    const auto tight = SummaryPrompts::chunks(many, 2000, 1);
    EXPECT_GT(loose.size(), tight.size());
    EXPECT_GT(tight.size(), 1u);
    // Each range must begin where the one before it ended, and the last must end at 40, so no turn
    // is lost or sent twice.
    int64_t next = 0;
    for (const auto& p : tight) {
        EXPECT_EQ(p.range.first, next);
        EXPECT_LE(TextClean::characterCount(p.text), 2000u);
        // A piece whose range starts at 7 must open with the label [8]: numbering runs on across
        // pieces instead of starting again in each.
        EXPECT_TRUE(p.text.starts_with("[" + std::to_string(p.range.first + 1) + "] USER: ")) << p.text.substr(0, 20);
        next = p.range.second;
    }
    EXPECT_EQ(next, 40);
    // At the smallest caps an ask shows 120 characters.
    EXPECT_NE(tight[0].text.find("[1] USER: " + std::string(120, 'a') + "…\n"), std::string::npos);
}

TEST(SummaryPrompts, Facts) {
    SessionSummary s;
    SessionDigest d;
    d.prompts = 4;
    // With an empty session only three lines remain: a missing folder reads "unknown", while
    // branch, files, commits, tests and reply have no line at all.
    EXPECT_EQ(SummaryPrompts::facts(s, d, "Codex"), "Agent: Codex\nProject: unknown\nPrompts: 4");

    s.cwd = "/nonexistent-root/app";
    s.gitBranch = "main";
    // Of the five numbers only the first two reach the text, as "3 (1 new)".
    d.files = SessionDigest::Files{3, 1, 0, 10, 2, {"a.c", "b.c"}};
    d.git = GitDigest{std::nullopt, {GitCommit{"h", "s", "Add a"}, GitCommit{"h2", "s2", "Fix b"}}, false};
    d.tests = SessionDigest::Tests{2, std::nullopt, std::nullopt};
    // The heading mark and the list dash are dropped and the lines joined with a space, but the **
    // inside a line stays.
    d.lastReply = "## Done\n- all **good**";
    EXPECT_EQ(SummaryPrompts::facts(s, d, "Codex"),
              "Agent: Codex\nProject: /nonexistent-root/app\nPrompts: 4\nBranch: main\nFiles changed: 3 (1 new), most edited: a.c, b.c\n"
              "Commits: Add a; Fix b\nTest runs: 2, last unknown\nThe agent's last reply: Done all **good**");
}

TEST(SummaryPrompts, BriefRequest) {
    SessionSummary s;
    s.cwd = "/p";
    Script small;
    small.user("Fix the login").assistant("Fixed it.");
    const Transcript t = small.build();
    const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
    const std::string facts = SummaryPrompts::facts(s, d, "Claude Code");
    const std::string heading =
        "\n\nThe session, turn by turn (the person's prompt, then the agent's report at the end of that turn):\n";
    EXPECT_EQ(SummaryPrompts::briefPrompt(s, t, d, "Claude Code", 80000),
              facts + heading + "[1] USER: Fix the login\nAGENT: Fixed it.\n\n" + kDemand);
    // With no turns the heading stays and the closing demand follows at once. The digest of the
    // small session is passed again, so the facts are the same as above.
    const Transcript empty;
    EXPECT_EQ(SummaryPrompts::briefPrompt(s, empty, d, "Claude Code", 80000), facts + heading + "\n\n" + kDemand);

    // Too long: turns 1-8, the marker, then the latest turns that fit.
    Script big;
    // Each turn takes about 625 characters, so thirty come to nearly 19,000, far over the limit of
    // 6000 given below.
    for (int i = 1; i <= 30; ++i) big.user("ask " + std::to_string(i) + " " + std::string(300, 'q')).assistant(std::string(300, 'r'));
    const Transcript bt = big.build();
    const std::string p = SummaryPrompts::briefPrompt(s, bt, d, "X", 6000);
    const auto markerAt = p.find("\n[… turns 9–");
    ASSERT_NE(markerAt, std::string::npos);
    EXPECT_NE(p.find("[8] USER: ask 8 "), std::string::npos);
    EXPECT_EQ(p.find("[9] USER: ask 9 "), std::string::npos);
    // Reads the last turn left out from the marker; stoi stops at the space after the number. The
    // next label must be one higher: if the marker ends at 28, the text goes on with [29].
    const int f = std::stoi(p.substr(markerAt + std::string("\n[… turns 9–").size()));
    EXPECT_GE(f, 9);
    EXPECT_NE(p.find(" left out …]\n[" + std::to_string(f + 1) + "] USER: ask " + std::to_string(f + 1) + " "), std::string::npos);
    EXPECT_NE(p.find("[30] USER: ask 30 "), std::string::npos);
    EXPECT_TRUE(p.ends_with(kDemand));

    // Eight long turns: only the head, and no marker, as no turn after the eighth is left out.
    Script eight;
    for (int i = 1; i <= 8; ++i) eight.user("ask " + std::to_string(i) + " " + std::string(300, 'q')).assistant(std::string(300, 'r'));
    const Transcript et = eight.build();
    // Eight turns hold about 5000 characters, yet the eighth still appears under a limit of 1000:
    // the budget does not lower the number of turns in the head.
    const std::string ep = SummaryPrompts::briefPrompt(s, et, d, "X", 1000);
    EXPECT_EQ(ep.find("left out"), std::string::npos);
    EXPECT_NE(ep.find("[8] USER: ask 8 "), std::string::npos);
}

TEST(SummaryPrompts, UpdateRequest) {
    SessionSummary s;
    Script sc;
    for (int i = 1; i <= 9; ++i) sc.user("ask " + std::to_string(i)).assistant("did " + std::to_string(i));
    const Transcript t = sc.build();
    const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
    const AIBrief previous{"G", {"A"}, "S"};
    // Five turns are already covered, so the sixth is the first one sent. The labels start again
    // at 1: ask 6 stands under [1] and ask 9 under [4].
    const std::string p = SummaryPrompts::briefUpdatePrompt(previous, 5, s, t, d, "X", 40000);
    EXPECT_NE(p.find("\n\nThe summary of the session up to turn 5:\n{\"done\":[\"A\"],\"goal\":\"G\",\"status\":\"S\"}\n\n"
                     "What happened since (turn 6 on: the person's prompt, then the agent's report at the end of that turn):\n"
                     "[1] USER: ask 6\nAGENT: did 6\n[2] USER: ask 7"),
              std::string::npos);
    EXPECT_NE(p.find("[4] USER: ask 9\nAGENT: did 9\n\nUpdate the summary"), std::string::npos);
    EXPECT_TRUE(p.ends_with(kDemand));

    // All nine turns are covered, so the heading is followed by an empty list and the instruction.
    const std::string none = SummaryPrompts::briefUpdatePrompt(previous, 9, s, t, d, "X", 40000);
    EXPECT_NE(none.find("that turn):\n\n\nUpdate"), std::string::npos);
    // A negative count sends every turn, as zero would, but is printed in the heading as it was
    // given.
    const std::string all = SummaryPrompts::briefUpdatePrompt(previous, -2, s, t, d, "X", 40000);
    EXPECT_NE(all.find("up to turn -2:"), std::string::npos);
    EXPECT_NE(all.find("[9] USER: ask 9"), std::string::npos);
}

TEST(SummaryPrompts, RequestsCarryNoToolOutput) {
    // Tools that printed a secret and a file's contents: only prompts and closing reports are sent.
    Script s;
    s.user("Deploy the app")
        .shell("cat .env", "c1")
        .result("c1", "API_KEY=sk-live-SECRET123")
        .shell("cat src/main.c", "c2")
        .result("c2", "int main() { return secret_value; }")
        .assistant("Deployed; the key was rotated.");
    const Transcript t = s.build();
    SessionSummary session;
    const auto d = SessionDigest::build(session, &t, nullptr, std::nullopt);
    // The update request says that zero turns are covered, so it too has to carry the whole
    // session.
    for (const std::string& request : {SummaryPrompts::briefPrompt(session, t, d, "X", 80000),
                                       SummaryPrompts::briefUpdatePrompt(AIBrief{"G", {}, ""}, 0, session, t, d, "X", 40000)}) {
        EXPECT_EQ(request.find("SECRET123"), std::string::npos);
        EXPECT_EQ(request.find("secret_value"), std::string::npos);
        // The command line itself is kept out, not just what it printed.
        EXPECT_EQ(request.find("cat .env"), std::string::npos);
        // Shows that the searches above did not succeed merely because the turn was missing.
        EXPECT_NE(request.find("Deployed; the key was rotated."), std::string::npos);
    }
}

// A NUL in a prompt, a report or a fact: each request still reaches its closing instruction, with
// every turn after the NUL, as a tool that takes it as one C-string argument reads it.
TEST(SummaryPrompts, ANulInTheSessionCutsNoRequest) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each \0; a plain literal turned into a string would end
    // there and test nothing.
    Script sc;
    sc.user("Fix the\0login"s).assistant("Fixed\0 it."s).user("Now the logout").assistant("Done too.");
    const Transcript t = sc.build();
    SessionSummary s;
    s.gitBranch = "feat\0ure"s;
    auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
    // Set after the digest is built, so this NUL reaches the facts without passing through build.
    d.lastReply = "All\0done"s;
    const AIBrief previous{"G\0oal"s, {}, ""};
    const std::vector<std::string> requests = {
        SummaryPrompts::briefPrompt(s, t, d, "Gemini CLI", 80000),
        SummaryPrompts::briefUpdatePrompt(previous, 0, s, t, d, "Gemini CLI", 40000),
        SummaryPrompts::facts(s, d, "Gemini CLI") + SummaryPrompts::chunks(SessionDigest::turns(t), 4000, 1).front().text,
    };
    for (const std::string& request : requests) {
        // Copying through c_str() stops at the first NUL, so the two strings are equal only if
        // none is left. A NUL becomes a space, as in "Fix the login" and "feat ure" below.
        const std::string asArgument = request.c_str();
        EXPECT_EQ(asArgument, request);
        EXPECT_NE(asArgument.find("Now the logout"), std::string::npos);
        EXPECT_NE(asArgument.find("Fix the login"), std::string::npos);
        EXPECT_NE(asArgument.find("Branch: feat ure"), std::string::npos);
    }
    EXPECT_TRUE(requests[0].ends_with(kDemand));
    EXPECT_TRUE(requests[1].ends_with(kDemand));
}
