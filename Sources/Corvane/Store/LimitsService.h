#pragma once
// The usage limits of every login the application follows: which logins of an agent have limits
// (`targets`), the last snapshot of each, and the loop that refreshes them once it is started.

#include <QObject>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/AccountsService.h"

namespace corvane {

class AppModel;

struct LimitTarget {
    ludrel::AgentID agent;
    std::optional<ludrel::AgentAccount> account;
    std::string id() const { return account ? account->id() : std::string(ludrel::rawValue(agent)); }
};

class LimitsService : public QObject {
    Q_OBJECT
public:
    explicit LimitsService(AccountsService& accounts) : accounts_(accounts) {}

    // Starts the limits loop with the root state.
    virtual void start(AppModel* model);
    virtual void refreshAll(bool force);
    bool started() const { return started_; }

    static const std::vector<ludrel::AgentID>& supported();
    std::vector<LimitTarget> targets(ludrel::AgentID agent) const;
    std::map<std::string, ludrel::LimitsSnapshot> snapshots;
    // The windows of a target's snapshot as they read now; empty without a snapshot.
    std::vector<ludrel::LimitWindow> windows(const std::string& targetID) const;

private:
    AccountsService& accounts_;
    bool started_ = false;
};

}  // namespace corvane
