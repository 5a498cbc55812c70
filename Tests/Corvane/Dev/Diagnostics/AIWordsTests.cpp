// The scripted run's AI words: nothing goes to an engine on the user's account without the user's
// consent to that engine for that agent, or the developer's CORVANE_ALLOW_AI.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "Corvane/Dev/Diagnostics/AIWords.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/Switches.h"
#include "Support/AppFakes.h"

namespace ai_words_tests {

using namespace corvane;
using ludrel::AgentID;
using Engine = ludrel::SummaryEngine;

namespace {

// Qt's message handler is a plain function pointer and can't capture, so the log lives here and a
// test must clear it before installing keep.
QStringList messages;
// Severity and context are dropped, so only the text and its order can be compared.
void keep(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }

}  // namespace

TEST(AIWords, RunsOnTheUsersAccountNeedTheirConsentToThatEngineForThatAgent) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("settings.ini"), false);
    Switches switches;
    struct Case {
        Engine engine;
        AgentID agent;
        bool allowed;
    };
    // Both objects are captured by reference: each call judges the consents as they stand at that
    // moment, so the order of the steps below matters.
    auto check = [&](const char* given, const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(aiRunAllowed(switches, prefs, c.engine, c.agent), c.allowed)
                << given << ": engine " << int(c.engine) << " agent " << ludrel::rawValue(c.agent);
    };
    // The on-device engine is allowed even with no consent at all.
    check("nothing agreed", {{Engine::claude, AgentID::claude, false},
                             {Engine::agent, AgentID::gemini, false},
                             {Engine::onDevice, AgentID::gemini, true}});
    prefs.setAiSummaryConfirmed(true);
    // This consent covers the claude engine even for the codex agent, but not an agent's own tool.
    check("the older Claude Code consent", {{Engine::claude, AgentID::codex, true}, {Engine::agent, AgentID::gemini, false}});
    // Withdrawn first, so that the next cases rest on the list alone.
    prefs.setAiSummaryConfirmed(false);
    // An entry pairs engine and agent, so it opens neither the same engine for copilot nor another
    // engine for gemini.
    prefs.setAiConfirmedEngines({"agent:gemini"});
    check("Gemini CLI's own tool", {{Engine::agent, AgentID::gemini, true},
                                    {Engine::agent, AgentID::copilot, false},
                                    {Engine::claude, AgentID::gemini, false}});
    // With both consents gone, only the switch can allow the runs.
    prefs.setAiConfirmedEngines({});
    switches.allowAI = true;
    check("the developer's variable", {{Engine::claude, AgentID::claude, true}, {Engine::agent, AgentID::copilot, true}});
}

TEST(AIWords, TimedRunsWithoutAnOpenSessionSayItAndRunNothing) {
    corvane::testing::ModelRig rig;
    rig.addReader(AgentID::codex);
    rig.make();
    ScriptContext context{*rig.model, nullptr, {}, {}, {}};
    const ScriptWords words = ScriptWords::standard();
    messages.clear();
    const QtMessageHandler before = qInstallMessageHandler(keep);
    // Three words in three forms, bare, with a known agent and with an unknown one, give nine
    // messages.
    for (const char* word : {"aiclaude", "aiagent", "aiondevice"})
        for (const QString& text : {QString(word), QString(word) + ":codex", QString(word) + ":nosuch"})
            (*words.apply(word))(ScriptStep::parse(text), context);
    // Restored before the checks, so later Qt messages don't land in the list.
    qInstallMessageHandler(before);
    QStringList expected;
    for (const char* line : {"AICLAUDE no session", "AIAGENT no session", "AIONDEVICE no session"})
        for (int i = 0; i < 3; ++i) expected << line;
    // Comparing whole lists also fails on any extra message.
    EXPECT_EQ(messages, expected);
}

TEST(AIWords, TheSampleBriefHasItsLengths) {
    const ludrel::AIBrief brief = sampleBrief();
    // Counts UTF-16 units, not bytes: "é" is 1 here but 2 in the UTF-8 string.
    const auto length = [](const std::string& text) { return QString::fromStdString(text).size(); };
    EXPECT_EQ(length(brief.goal), 202);
    // Stops the test here on a wrong count, since the loop below indexes five entries.
    ASSERT_EQ(brief.done.size(), 5u);
    const int done[] = {102, 99, 67, 76, 88};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(length(brief.done[i]), done[i]) << i;
    EXPECT_EQ(length(brief.status), 96);
}

}  // namespace ai_words_tests
