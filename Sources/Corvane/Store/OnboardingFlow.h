#pragma once
// The first-run onboarding's state: the step (welcome, then setup), the user's four choices with their
// defaults, and `finish`, which turns the choices into settings and side effects through a small
// effects interface, so a test records what a finish does. The texts built in code are
// `OnboardingCopy`'s. Nothing here is stored; one flow is made each time the onboarding is shown.

#include <QObject>
#include <QString>
#include <vector>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

struct OnboardingChoices {
    bool liveLimits = true;  // read Claude Code's login for its live limits; the setup step shows the switch on
    bool openAtLogin = true;
    bool notifications = true;
    int keepDays = 365;  // how long Claude Code keeps its history; the setup step starts it at the current value
    bool operator==(const OnboardingChoices&) const = default;
};

// What finishing the onboarding changes, in the order `finish` uses it.
class OnboardingEffects {
public:
    virtual ~OnboardingEffects() = default;
    virtual void setKeychainConsent(bool on) = 0;
    // Writes the retention of every Claude Code account root: one sentence per root that failed.
    virtual std::vector<QString> applyRetention(int days) = 0;
    // Changes the login item only when `on` differs from its current status.
    virtual void setOpenAtLogin(bool on) = 0;
    virtual void setNotifications(bool on) = 0;
    // Records "onboarded", ends a forced showing and starts a forced reading of the live limits.
    virtual void markOnboarded() = 0;
};

class OnboardingFlow final : public QObject {
    Q_OBJECT
public:
    enum class Step { welcome = 0, setup = 1 };
    static constexpr int stepCount = 2;

    explicit OnboardingFlow(QObject* parent = nullptr);

    Step step() const { return step_; }
    void setStep(Step step);
    const OnboardingChoices& choices() const { return choices_; }
    void setChoices(const OnboardingChoices& choices);

    void forward();  // welcome → setup; on setup nothing (the view finishes)
    void back();     // setup → welcome

    // Applies the choices; the failure sentences in the order they arose. The consent is touched only
    // when it was asked (`askedConsent`), the retention only when it was offered (`offeredRetention`).
    std::vector<QString> finish(bool askedConsent, bool offeredRetention, OnboardingEffects& effects) const;

    // The step a debugging index selects: 1 the setup, anything else the welcome.
    static Step debugStep(int index) { return index == 1 ? Step::setup : Step::welcome; }

Q_SIGNALS:
    void stepChanged();
    void choicesChanged();

private:
    Step step_ = Step::welcome;
    OnboardingChoices choices_;
};

namespace OnboardingCopy {
QString emptyHint();
// "No coding agents on this computer yet", "Found 1 agent on this computer", "Found 3 agents …".
QString found(int count);
// "reading…" / "no sessions yet" / "12 sessions", then " · 3 accounts" with two or more accounts.
QString agentLine(int sessions, int accounts, bool reading);
// The live-limits row's note: where the agent's login is read from and which vendor it is sent to
// (the agent's row: its name, folder, login file and vendor).
QString keychainNote(ludrel::AgentID agent, int accounts);
}  // namespace OnboardingCopy

}  // namespace corvane
