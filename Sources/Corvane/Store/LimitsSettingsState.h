#pragma once
// The Usage & Limits section's state over the settings store, the accounts and the limits service. It
// follows their signals; the readings themselves are the limits service's, started here and not
// waited for. No login or token passes through here: only the service's sentences.

#include <QObject>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/LimitsSettingsModel.h"

namespace corvane {

class LimitsSettingsState final : public QObject, public LimitsSettingsModel {
    Q_OBJECT
public:
    // `context` (its settings, accounts and limits set) outlives the state.
    explicit LimitsSettingsState(const AppContext& context, QObject* parent = nullptr);

    const Snapshot& snapshot() const override { return snapshot_; }
    void setRemoteLimits(bool on) override;
    void setRefreshMinutes(double minutes) override;
    void setConsent(bool on) override;
    void setAgentLive(ludrel::AgentID agent, bool on) override;
    void retry(const std::string& target) override;
    void refreshNow() override;

    void recompute();

    // The agents whose limits are read from their vendors, in the order of their vendor readers
    // (ludrel::LimitsEndpoint), which is the section's.
    static const std::vector<ludrel::AgentID>& agents();

Q_SIGNALS:
    void changed();

private:
    const AppContext& context_;
    Snapshot snapshot_;
};

}  // namespace corvane
