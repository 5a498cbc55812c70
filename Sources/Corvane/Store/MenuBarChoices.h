#pragma once
// What the menu-bar item shows, derived from the stores, the accounts, the limits and the user's
// choices: the agents it offers, the agent and account it shows, and the two limits side by side with
// their names and colours. Nothing is stored here; every call reads the current state.

#include <QColor>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Accounts.h"
#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/CoreModel.h"

namespace corvane {

class SessionFeed;

class MenuBarChoices final {
public:
    // `context` (its settings, accounts and limits set) and `feed` outlive the choices.
    MenuBarChoices(const AppContext& context, SessionFeed& feed) : context_(context), feed_(feed) {}

    // Installed agents with sessions or with limit windows, in registry order.
    std::vector<ludrel::AgentID> agents() const;
    std::optional<ludrel::AgentID> agent() const;
    std::optional<ludrel::AgentAccount> account(ludrel::AgentID agent) const;
    std::vector<std::string> limitIDs() const;
    std::vector<std::string> pairIDs() const;
    std::string limitName(const std::string& id) const;
    QColor limitColor(const std::string& id) const;

private:
    const AppContext& context_;
    SessionFeed& feed_;
};

}  // namespace corvane
