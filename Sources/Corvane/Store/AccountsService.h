#pragma once
// The logins of the agents that run with several configuration folders, as the application follows
// them: the folders found for each agent (tracked and untracked), their names and colours. The
// discovery fills `found` on `refresh`; until it does, nothing is found and nothing changes.

#include <QColor>
#include <QObject>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/Accounts.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

class AccountsService : public QObject {
    Q_OBJECT
public:
    // Discovers the accounts again; the agents whose account list changed.
    virtual std::set<ludrel::AgentID> refresh(const ludrel::ProviderContext& context);

    std::map<ludrel::AgentID, std::vector<std::string>> roots;
    std::map<ludrel::AgentID, ludrel::AccountDiscovery::Found> found;

    std::vector<ludrel::AgentAccount> accounts(ludrel::AgentID agent) const;
    std::optional<ludrel::AgentAccount> account(const std::string& id) const;
    ludrel::AgentAccount shown(const ludrel::AgentAccount& account) const { return account; }
    std::string defaultName(const ludrel::AgentAccount& account) const;
    QColor colorChoice(const ludrel::AgentAccount& account) const;
    // How many accounts were found tracked for the agent.
    size_t trackedCount(ludrel::AgentID agent) const;
};

}  // namespace corvane
