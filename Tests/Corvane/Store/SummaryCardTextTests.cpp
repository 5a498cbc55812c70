// The summary card's texts, rows and menus as plain functions.
#include <gtest/gtest.h>

#include "Corvane/Store/SummaryCardText.h"
#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Util/Interned.h"
#include "Support/AppFakes.h"

namespace summary_card_text_tests {

using namespace corvane;
using namespace corvane::SummaryCardText;
using ludrel::AgentID;
using ludrel::LiveState;
using ludrel::SessionDigest;

namespace {

// A fixed present time, passed to the functions under test, so that ages don't depend on when the
// tests run.
constexpr double kNow = 1'750'000'000.0;

ludrel::SessionSummary session(AgentID agent = AgentID::claude) { return corvane::testing::makeSession(agent, "s", kNow - 3600, 7); }

// The entry is always two minutes old with the same text, so differences between results come from
// the engine and the model. An empty engine is allowed too, and the source still names Claude Code
// for it in the first test.
ludrel::SummaryEntry entry(std::optional<Engine> engine, std::optional<std::string> model = std::nullopt) {
    ludrel::SummaryEntry e;
    e.text = "Stored text";
    e.engine = engine;
    e.model = std::move(model);
    e.at = kNow - 120;
    return e;
}

// Builds a digest that holds nothing but a note. `after` is the number of prompts since the note,
// and `at` may be missing, in which case the source line has no age.
SessionDigest withNote(SessionDigest::NoteKind kind, std::optional<double> at, int64_t after) {
    SessionDigest d;
    d.note = SessionDigest::Note{"The agent's recap", at, kind, after};
    return d;
}

// The lines use the real minus sign, not the ASCII hyphen, so expected texts have to be built with
// this.
QString minus() { return QStringLiteral("\u2212"); }

}  // namespace

TEST(SummaryCardText, LeadPrefersTheStoredSummaryAndNamesItsSource) {
    const auto s = session();
    const SessionDigest noted = withNote(SessionDigest::NoteKind::recap, kNow - 10, 0);  // newer than the summary
    const auto claude = entry(std::nullopt);
    // The pointer is the stored summary and null stands for none. The stored one wins although the
    // note is newer, and the flag after it only adds the closing remark that the session went on.
    auto l = lead(s, noted, &claude, false, "Claude Code", kNow);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text, "Stored text");
    EXPECT_TRUE(l->source.startsWith(QStringLiteral("AI summary \u00B7 Claude Code \u00B7 "))) << l->source.toStdString();
    EXPECT_FALSE(l->source.endsWith("since"));
    EXPECT_TRUE(lead(s, noted, &claude, true, "Claude Code", kNow)->source.endsWith(QStringLiteral(" \u00B7 the session went on since")));

    auto briefed = entry(Engine::claude);
    // With a brief, its goal takes the place of the stored text, and the whole brief is handed on
    // with the lead.
    briefed.brief = ludrel::AIBrief{"The goal", {"one"}, ""};
    l = lead(s, noted, &briefed, false, "Claude Code", kNow);
    EXPECT_EQ(l->text, "The goal");
    EXPECT_EQ(l->brief, briefed.brief);

    struct Case {
        ludrel::SummaryEntry stored;
        std::optional<std::string> agentName;
        QString engine;
    };
    // The name falls back step by step: the computer for an on-device summary, then the recorded
    // model, then the agent's name, then its id. The comparison below cuts out only the second
    // part of the source, so the age behind it plays no role.
    const Case cases[] = {
        {entry(Engine::onDevice), "Gemini CLI", "on this computer"},
        {entry(Engine::agent, "gemini-2.5-flash"), "Gemini CLI", "gemini-2.5-flash"},
        {entry(Engine::agent), "Gemini CLI", "Gemini CLI"},
        {entry(Engine::agent), std::nullopt, "gemini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lead(session(AgentID::gemini), {}, &c.stored, false, c.agentName, kNow)->source.section(QStringLiteral(" \u00B7 "), 1, 1), c.engine);
}

TEST(SummaryCardText, LeadFromTheAgentsNote) {
    using K = SessionDigest::NoteKind;
    struct Case {
        SessionDigest digest;
        std::optional<std::string> agent;
        QString source;
    };
    const QString dot = QStringLiteral(" \u00B7 ");
    // The kind of note picks the wording, and a missing agent name turns into "The agent's".
    // Prompts since are counted with the right singular and left out at 0; the last case then
    // shows the age instead.
    const Case cases[] = {
        {withNote(K::compaction, std::nullopt, 0), "Claude Code", "From Claude Code's compaction summary"},
        {withNote(K::recap, std::nullopt, 1), "Codex", "Codex's recap" + dot + "1 prompt since"},
        {withNote(K::recap, std::nullopt, 2), std::nullopt, "The agent's recap" + dot + "2 prompts since"},
        {withNote(K::recap, kNow - 300, 0), "Codex", "Codex's recap" + dot + Fmt::relative(kNow - 300, kNow)},
    };
    for (const auto& c : cases) {
        const auto l = lead(session(), c.digest, nullptr, false, c.agent, kNow);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->source, c.source);
        EXPECT_EQ(l->text, "The agent's recap");
        EXPECT_FALSE(l->brief);
    }
    // A prompt and a reply alone don't make a lead: it takes a stored summary or a note.
    SessionDigest bare;
    bare.ask = "First prompt";
    bare.lastReply = "Done.";
    EXPECT_FALSE(lead(session(), bare, nullptr, false, "Claude Code", kNow));
}

TEST(SummaryCardText, RowsFollowTheDigestAndTheLiveState) {
    auto s = session();
    s.pendingToolCall = true;
    SessionDigest d;
    d.ask = "Fix the importer";
    d.prompts = 1;
    d.lastReply = "Fixed.";
    d.unanswered = true;
    d.files = SessionDigest::Files{1, 0, 0, 0, 0, {"a.ts"}};
    d.git = ludrel::GitDigest{};
    d.tests = SessionDigest::Tests{2, true, std::nullopt};
    auto labels = [](const std::vector<Row>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.label;
        return out;
    };
    // The live state decides the first two rows, and the other three stay the same. A single
    // prompt gives the first row no trailing count; two prompts do, as the end of the test shows.
    const auto running = rows(s, d, LiveState::running, false, false, kNow);
    EXPECT_EQ(labels(running), (QStringList{"Asked", "Latest", "Files", "Git", "Tests"}));
    EXPECT_FALSE(running[0].trailing);
    EXPECT_EQ(running[2].target, DetailTab::artifacts);
    EXPECT_FALSE(running[3].target);
    EXPECT_EQ(running[3].tip, "Show the commits");

    const auto idle = rows(s, d, LiveState::idle, true, true, kNow);
    EXPECT_EQ(labels(idle), (QStringList{"Ended", "Status", "Files", "Git", "Tests"}));
    EXPECT_EQ(idle[3].tip, "Hide the commits");
    // Both reasons hold here, and the tool that was still running wins over the unanswered prompt.
    // Only after `pendingToolCall` is cleared does the second one appear, and a session that is
    // still open gets no status for either.
    EXPECT_EQ(status(s, d, LiveState::idle), (Status{"Stopped while a tool was running", true}));
    s.pendingToolCall = false;
    EXPECT_EQ(status(s, d, LiveState::idle), (Status{"Your last prompt got no reply", false}));
    EXPECT_FALSE(status(s, d, LiveState::open));

    d.prompts = 2;
    EXPECT_EQ(rows(s, d, LiveState::idle, false, false, kNow)[0].trailing, "2 prompts");
}

TEST(SummaryCardText, FilesTestsAndGitLines) {
    const QLocale en(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    const QString dot = QStringLiteral(" \u00B7 ");
    // New and deleted files are named only when there are any. The line counts go together: both
    // are missing when both are 0, but one that isn't 0 brings the other along, as in "+1.200"
    // with a 0 after it. The locale sets the grouping mark.
    EXPECT_EQ(filesLine({1, 0, 0, 0, 0, {}}, en), "1 file");
    EXPECT_EQ(filesLine({3, 1, 2, 1200, 4, {}}, en), "3 files" + dot + "1 new" + dot + "2 deleted" + dot + "+1,200 " + minus() + "4");
    EXPECT_EQ(filesLine({3, 0, 0, 1200, 0, {}}, de), "3 files" + dot + "+1.200 " + minus() + "0");

    EXPECT_EQ(testsLine({1, std::nullopt, std::nullopt}), "1 run");
    EXPECT_EQ(testsLine({4, false, std::nullopt}), "4 runs" + dot + "last failed");
    EXPECT_EQ(testsLine({2, true, std::nullopt}), "2 runs" + dot + "last passed");

    ludrel::GitDigest git;
    // A digest without commits still gives a line, made of the push state alone.
    EXPECT_EQ(gitLine(git, en), "not pushed");
    git.pushed = true;
    ludrel::GitCommit c{"h", "abc1234", "Skip broken rows", std::nullopt, 2, 1500, 3};
    git.commits = {c};
    EXPECT_EQ(gitLine(git, en), "1 commit" + dot + "+1,500 " + minus() + "3" + dot + "pushed");
    EXPECT_EQ(gitLine(git, de), "1 commit" + dot + "+1.500 " + minus() + "3" + dot + "pushed");
    EXPECT_EQ(commitLines(c), "+1500 " + minus() + "3");  // a commit row never groups
    EXPECT_FALSE(earlierCommits(git));
    // The list holds 12 commits, so 13 leave one to mention and exactly 12 leave none.
    git.commits.assign(13, c);
    EXPECT_EQ(earlierCommits(git), "and 1 earlier");
    git.commits.resize(12);
    EXPECT_FALSE(earlierCommits(git));
}

TEST(SummaryCardText, FiguresLine) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    auto s = session();
    s.tokens = ludrel::TokenUsage{1000, 500, 2000, 500, 300};
    s.activeMs = 90'000;
    s.requests = 1234;
    s.models = {{ludrel::Interned("claude-sonnet-4-5"), 3}, {ludrel::Interned("claude-opus-4-1"), 9}, {ludrel::Interned("claude-haiku-4-5"), 1}};
    s.toolCallCount = 1;
    s.toolErrorCount = 1;
    s.toolCounts = {{ludrel::Interned("Read"), 4}, {ludrel::Interned("Edit"), 4}, {ludrel::Interned("Bash"), 9}, {ludrel::Interned("Grep"), 1}};
    const auto f = figures(s, ludrel::SessionCost{1.5, true, false}, en);
    QStringList symbols, texts;
    for (const auto& x : f) symbols << x.symbol, texts << x.text;
    EXPECT_EQ(symbols, (QStringList{"number", "dollarsign.circle", "waveform.path.ecg", "hourglass", "cpu", "wrench.and.screwdriver", "chart.bar.xaxis"}));
    // The sum is 1000 + 500 + 2000 + 500 = 4000; adding the 300 reasoning tokens would count them
    // twice.
    EXPECT_EQ(texts[0], Fmt::tokens(4000) + " tokens");  // reasoning is part of output, never added
    EXPECT_EQ(texts[1], Fmt::money(1.5) + " API-equiv.");
    // Only the two most used models are named, the busiest first: 9, then 3, while the one with a
    // single call is dropped. The number of calls comes from `requests`, not from these counts.
    EXPECT_EQ(texts[4], Fmt::model("claude-opus-4-1") + ", " + Fmt::model("claude-sonnet-4-5") + QStringLiteral(" \u00B7 1,234 calls"));
    EXPECT_EQ(texts[5], QStringLiteral("1 tool calls \u00B7 1 errors"));
    EXPECT_EQ(texts[6], QStringLiteral("Bash 9 \u00B7 Edit 4 \u00B7 Read 4"));  // equal counts keep the map's order

    // A cost of 0 or none shows no cost; a recorded one no "API-equiv.".
    for (const auto& cost : {std::optional<ludrel::SessionCost>{}, std::optional<ludrel::SessionCost>{ludrel::SessionCost{0, true, false}}})
        for (const auto& x : figures(s, cost, en)) EXPECT_NE(x.symbol, "dollarsign.circle");
    EXPECT_EQ(figures(s, ludrel::SessionCost{2, false, false}, en)[1].text, Fmt::money(2));
}

TEST(SummaryCardText, ButtonProgressTipAndConsent) {
    EXPECT_EQ(button(false, true).title, "Summarize with AI");
    // The second flag matters only once a summary exists: it then chooses between updating and
    // regenerating. Without a summary the title is the same as for a first run.
    EXPECT_EQ(button(true, true), (Button{"Update AI summary", "arrow.clockwise"}));
    EXPECT_EQ(button(true, false).title, "Regenerate");
    EXPECT_EQ(progress(std::nullopt), QStringLiteral("Summarizing\u2026"));
    // The pair is parts done and parts in all, and the text names the part being worked on, so 0
    // done reads "1 of 5". It stops at the total: 5 done reads "5 of 5", not 6.
    EXPECT_EQ(progress(std::pair{0, 5}), QStringLiteral("Summarizing\u2026 1 of 5"));
    EXPECT_EQ(progress(std::pair{5, 5}), QStringLiteral("Summarizing\u2026 5 of 5"));

    EXPECT_EQ(tip(Engine::agent, "Gemini CLI", AgentID::gemini), "Summarize with Gemini CLI: it counts toward your Gemini plan");
    EXPECT_EQ(tip(Engine::agent, "Codex", AgentID::codex), "Summarize with Codex: it counts toward your plan");
    // The engine decides who is asked. For a Codex session summarized by Claude the names are
    // Claude's, and the session's agent is ignored.
    EXPECT_EQ(whoAndPlan(Engine::claude, "Codex", AgentID::codex), std::pair(QString("Claude Code"), QString("Claude plan's usage limits")));

    const auto claude = consent("Claude Code", "Claude plan's usage limits");
    EXPECT_EQ(claude.title, "Summarize with Claude Code?");
    EXPECT_TRUE(claude.message.startsWith("Tovarin asks Claude Code to summarize this session, using your own Claude Code login. "
                                          "It counts toward your Claude plan's usage limits, like a short message would.\n\nClaude Code reads"));
    EXPECT_TRUE(claude.message.endsWith("The summary is kept on this computer."));
    const auto gemini = consent("Gemini CLI", "Gemini plan");
    EXPECT_TRUE(gemini.message.endsWith("kept on this computer, and the request Gemini CLI saves in its history isn't shown in Tovarin."));
}

TEST(SummaryCardText, EngineMenu) {
    using A = MenuEntry::Action;
    using K = MenuEntry::Kind;
    const std::string unavailable = "Summaries on this computer need an on-device language model, which Linux doesn't provide.";
    auto titles = [](const std::vector<MenuEntry>& menu) {
        QStringList out;
        for (const auto& e : menu) out << (e.kind == K::separator ? QStringLiteral("—") : e.title);
        return out;
    };
    // Returns a copy, so it can be used on a menu that lives only for the one expression, as
    // further down. The action has to be one the menu contains.
    auto find = [](const std::vector<MenuEntry>& menu, A action) {
        return *std::find_if(menu.begin(), menu.end(), [&](const MenuEntry& e) { return e.action == action; });
    };

    // A Claude Code session, Claude Code not found, preference "claude": no agent item, nothing usable
    // checked, the on-device reason last.
    MenuInputs in{unavailable, false, false, "Claude Code", AgentID::claude, true, std::nullopt, true, true, false};
    auto menu = engineMenu(in);
    EXPECT_EQ(titles(menu), (QStringList{"Automatic", "This computer for short sessions, this computer for long ones", "—",
                                         "On this computer: needs an on-device model", "With Claude Code: not installed",
                                         "Claude Code can summarize any agent's session", "—", QString::fromStdString(unavailable)}));
    for (const auto& e : menu) EXPECT_FALSE(e.checked) << e.title.toStdString();
    // Automatic needs at least one usable engine. Here the computer has no model and neither tool
    // is found, so it is off as well.
    EXPECT_FALSE(find(menu, A::automatic).enabled);
    EXPECT_FALSE(find(menu, A::claude).enabled);

    // A Gemini CLI session with its tool found, no preference: only Automatic checked; the agent item
    // names the agent twice; a stored summary adds Remove last.
    in = {unavailable, true, true, "Gemini CLI", AgentID::gemini, false, Engine::agent, true, true, true};
    menu = engineMenu(in);
    EXPECT_EQ(find(menu, A::agent).title, "With Gemini CLI (uses your Gemini CLI plan)");
    EXPECT_EQ(menu[1].title, "This computer for short sessions, Gemini CLI for long ones");
    // `preferenceSet` is false, so the agent engine given in the inputs does not get the check
    // mark. Setting the flag below moves the mark to the agent's item.
    for (const auto& e : menu) EXPECT_EQ(e.checked, e.action == A::automatic) << e.title.toStdString();
    EXPECT_EQ(menu.back().action, A::remove);
    EXPECT_EQ(menu[menu.size() - 2].kind, K::separator);
    in.preferenceSet = true;
    EXPECT_TRUE(find(engineMenu(in), A::agent).checked);
    in.agentUsable = false;
    EXPECT_EQ(find(engineMenu(in), A::agent).title, "With Gemini CLI: `gemini` not installed");

    // With a ready model: the long-session note only for a long session, then the keep-up-to-date item.
    in = {std::nullopt, true, false, "Codex", AgentID::codex, false, Engine::onDevice, false, false, false};
    menu = engineMenu(in);
    // The first five titles are skipped because this part is about the notes and the switch after
    // them. The model being ready is what brings the switch in and removes the reason shown last
    // in the first menu.
    EXPECT_EQ(titles(menu).mid(5), (QStringList{"Claude Code can summarize any agent's session", "—", "A session this long sums up roughly on this computer",
                                                "—", "Keep Up to Date on This Computer", "Free and private. The others update when you ask."}));
    EXPECT_FALSE(find(menu, A::keepUpToDate).checked);
    in.fitsOnDevice = true;
    EXPECT_FALSE(titles(engineMenu(in)).contains("A session this long sums up roughly on this computer"));
    EXPECT_EQ(preferenceOf(A::onDevice), "onDevice");
    EXPECT_EQ(preferenceOf(A::agent), "agent");
}

TEST(SummaryCardText, AutoKeyChangesWithStateLiveReadinessAndSetting) {
    SessionDigest d;
    d.stateKey = "3|k";
    // Without a digest the first part is empty but its separator stays, so the remaining parts
    // keep their places.
    EXPECT_EQ(autoKey(nullptr, LiveState::idle, false, true), "|idle|false|true");
    const std::string base = autoKey(&d, LiveState::open, false, true);
    EXPECT_EQ(base, "3|k|open|false|true");
    // Each line changes one input against the base, so a key that left out any of the three would
    // fail here.
    EXPECT_NE(autoKey(&d, LiveState::idle, false, true), base);
    EXPECT_NE(autoKey(&d, LiveState::open, true, true), base);
    EXPECT_NE(autoKey(&d, LiveState::open, false, false), base);
}

}  // namespace summary_card_text_tests
