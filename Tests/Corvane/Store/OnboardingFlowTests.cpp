// The onboarding's flow over a recording effects object: the order of the effects, consent and
// retention each touched only where it was asked, retention failures in root order with "onboarded" still recorded,
// the consent that is asked rather than assumed; the steps and the debugging index; the copy.
#include "Corvane/Store/OnboardingFlow.h"
#include "Corvane/Store/OnboardingModel.h"

#include <gtest/gtest.h>

namespace onboarding_flow_tests {

using namespace corvane;

namespace {

// Every effect appends one line to the same list, so a single comparison checks which effects ran,
// with what argument and in what order. Nothing on the machine is changed.
struct Recording final : OnboardingEffects {
    std::vector<std::string> calls;
    // What applyRetention hands back. It is empty unless a test fills it, which stands for every
    // root having succeeded.
    std::vector<QString> retentionFailures;
    void setKeychainConsent(bool on) override { calls.push_back(std::string("consent ") + (on ? "on" : "off")); }
    std::vector<QString> applyRetention(int days) override {
        calls.push_back("retention " + std::to_string(days));
        return retentionFailures;
    }
    void setOpenAtLogin(bool on) override { calls.push_back(std::string("login ") + (on ? "on" : "off")); }
    void setNotifications(bool on) override { calls.push_back(std::string("notifications ") + (on ? "on" : "off")); }
    void markOnboarded() override { calls.push_back("onboarded"); }
};

}  // namespace

TEST(OnboardingFlow, FinishAppliesTheChoicesInOrder) {
    OnboardingFlow flow;
    Recording with;
    // The two flags say whether consent and retention were asked for. The choices are left
    // untouched here, so the expected calls also pin the defaults: all switches on and 365 days.
    EXPECT_TRUE(flow.finish(true, true, with).empty());
    EXPECT_EQ(with.calls, (std::vector<std::string>{"consent on", "retention 365", "login on", "notifications on",
                                                    "onboarded"}))
        << "the setup step starts with every switch on";

    Recording without;
    OnboardingChoices c;
    // Live limits stay on while the consent flag passed to finish is false. The missing consent
    // call therefore comes from the flag and not from the choice.
    c.liveLimits = true;
    c.openAtLogin = false;
    c.notifications = false;
    // A value unlike the default. It must not show up in the calls below, since retention is not
    // asked for in either of them.
    c.keepDays = 3650;
    flow.setChoices(c);
    flow.finish(false, false, without);
    // Switches that are off are still passed on as "off" rather than skipped, so an earlier "on"
    // would be undone. Only consent and retention can be left out altogether.
    EXPECT_EQ(without.calls, (std::vector<std::string>{"login off", "notifications off", "onboarded"}))
        << "no agent asked for either: neither consent nor retention";

    Recording consentOnly;
    // The flow keeps the choices set above and can be finished again, so login and notifications
    // are off in this run too.
    flow.finish(true, false, consentOnly);
    EXPECT_EQ(consentOnly.calls, (std::vector<std::string>{"consent on", "login off", "notifications off", "onboarded"}))
        << "each is touched only where it was asked";

    Recording failing;
    failing.retentionFailures = {"first root", "second root"};
    // The failures come back to the caller unchanged and in the same order. They do not stop the
    // later effects, and "onboarded" remains the last call.
    EXPECT_EQ(flow.finish(true, true, failing), (std::vector<QString>{"first root", "second root"}));
    EXPECT_EQ(failing.calls.back(), "onboarded") << "finished all the same";
}

TEST(OnboardingFlow, StepsAndTheDebuggingIndex) {
    OnboardingFlow flow;
    int changes = 0;
    // The counter is connected before the first move, so it would also catch a signal from a move
    // that leads nowhere.
    QObject::connect(&flow, &OnboardingFlow::stepChanged, [&] { ++changes; });
    flow.back();
    EXPECT_EQ(flow.step(), OnboardingFlow::Step::welcome) << "nothing before the welcome";
    flow.forward();
    // The second forward starts from the setup step, which is the last one, and stays there. Of
    // the three moves so far only one changed the step, hence a count of 1.
    flow.forward();
    EXPECT_EQ(flow.step(), OnboardingFlow::Step::setup);
    EXPECT_EQ(changes, 1);
    flow.back();
    EXPECT_EQ(flow.step(), OnboardingFlow::Step::welcome);
    // Index 0 and 1 name the two steps. An index outside that range, above or below, falls back to
    // the welcome rather than failing.
    for (auto [index, step] : {std::pair{0, OnboardingFlow::Step::welcome}, std::pair{1, OnboardingFlow::Step::setup},
                               std::pair{5, OnboardingFlow::Step::welcome}, std::pair{-1, OnboardingFlow::Step::welcome}})
        EXPECT_EQ(OnboardingFlow::debugStep(index), step) << index;
}

TEST(OnboardingCopy, FoundAndAgentLines) {
    EXPECT_EQ(OnboardingCopy::found(0), "No coding agents on this computer yet");
    EXPECT_EQ(OnboardingCopy::found(1), "Found 1 agent on this computer");
    EXPECT_EQ(OnboardingCopy::found(2), "Found 2 agents on this computer");
    // The inputs of one agent's line and the text expected for them.
    struct Case {
        int sessions, accounts;
        bool reading;
        const char* line;
    };
    // "reading…" takes the place of the session count only while that count is 0: 12 sessions show
    // as 12 even during a read. Accounts are mentioned from two upwards, so one account adds
    // nothing to the line.
    for (Case c : {Case{0, 1, true, "reading…"}, Case{0, 1, false, "no sessions yet"}, Case{1, 1, false, "1 session"},
                   Case{12, 3, true, "12 sessions · 3 accounts"}, Case{12, 3, false, "12 sessions · 3 accounts"},
                   Case{0, 2, true, "reading… · 2 accounts"}})
        EXPECT_EQ(OnboardingCopy::agentLine(c.sessions, c.accounts, c.reading), c.line);
    using ludrel::AgentID;
    // Zero accounts found is worded like one, so the note never speaks of "each of your 0
    // accounts".
    EXPECT_EQ(OnboardingCopy::keychainNote(AgentID::claude, 0), OnboardingCopy::keychainNote(AgentID::claude, 1));
    EXPECT_EQ(OnboardingCopy::keychainNote(AgentID::claude, 1),
              "Tovarin reads Claude Code's login from ~/.claude/.credentials.json or the Secret Service, only to ask "
              "Anthropic for your usage.");
    EXPECT_EQ(OnboardingCopy::keychainNote(AgentID::claude, 3),
              "Tovarin reads the login of each of your 3 Claude accounts from its .credentials.json or the Secret "
              "Service, only to ask Anthropic for its usage.");
}

TEST(OnboardingRetention, TheSentencesNameTheAgentTheyConcern) {
    using Status = ludrel::ClaudeRetention::Status;
    const QString agent = QStringLiteral("Claude Code");
    // The first root has no day count of its own and the second keeps 90 days. The sentence gives
    // 30 days, so with several roots it warns of the one that deletes soonest.
    EXPECT_EQ(OnboardingRetention::intro(agent, {Status{"/a"}, Status{"/b", 90, true}}),
              "Claude Code deletes a session 30 days after you last used it. Tovarin keeps a record of every session "
              "either way, but only Claude Code keeps the conversation itself.");
    // With a longer period set the wording turns from a warning about deletion to a plain
    // statement, and 365 days are written as 1 year.
    EXPECT_EQ(OnboardingRetention::intro(agent, {Status{"/a", 365, true}}), "Claude Code keeps your sessions for 1 year.");
    EXPECT_EQ(OnboardingRetention::managedNote(agent, {Status{"/a", 14, true, true}}),
              "Your organization sets how long Claude Code keeps sessions: 14 days.");
    // One root set by the organization and one not: the note would be untrue of the second, so
    // there is none.
    EXPECT_FALSE(OnboardingRetention::managedNote(agent, {Status{"/a", 14, true, true}, Status{"/b"}}));
}

}  // namespace onboarding_flow_tests
