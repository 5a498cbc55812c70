#pragma once
// The onboarding's state over the session feed, the accounts, the retention service and the settings;
// its `finish` applies the flow's choices through the live effects: the consent, the retention of
// every Claude Code root, the login item (read back; a failure is told), notifications, and
// "onboarded" with a forced reading of the live limits. A scripted run writes nothing: the settings
// store, the retention service and the login item see to that.

#include <QObject>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/OnboardingModel.h"

namespace corvane {

class NavigationState;
class RetentionService;
class SessionFeed;

class LiveOnboardingEffects final : public OnboardingEffects {
public:
    LiveOnboardingEffects(const AppContext& context, NavigationState& navigation, RetentionService& retention)
        : context_(context), navigation_(navigation), retention_(retention) {}
    void setKeychainConsent(bool on) override;
    std::vector<QString> applyRetention(int days) override;
    void setOpenAtLogin(bool on) override;
    void setNotifications(bool on) override;
    void markOnboarded() override;

private:
    const AppContext& context_;
    NavigationState& navigation_;
    RetentionService& retention_;
};

class OnboardingState final : public QObject, public OnboardingModel {
    Q_OBJECT
public:
    OnboardingState(const AppContext& context, SessionFeed& feed, NavigationState& navigation,
                    RetentionService& retention, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    OnboardingFlow& flow() override { return flow_; }
    void finish() override;
    std::string home() const override;

    void recompute();

Q_SIGNALS:
    void changed();

private:
    const AppContext& context_;
    SessionFeed& feed_;
    NavigationState& navigation_;
    RetentionService& retention_;
    OnboardingFlow flow_;
    Snapshot snapshot_;
    bool keepDaysTaken_ = false;
};

}  // namespace corvane
