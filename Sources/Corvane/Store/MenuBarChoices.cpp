/*
 * Narrows the installed agents to those with something to show, then picks from them the agent,
 * the account and the pair of limits. A choice from the settings counts only while it is still on
 * offer; otherwise the first candidate with limit windows is taken, then the first of all.
 * `agents` is the base of `agent` and `limitIDs`, and `pairIDs` builds on all of these, so a
 * change to its filter or order reaches every pick.
 */
#include "Corvane/Store/MenuBarChoices.h"

#include <algorithm>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "CorvaneTheme/AgentTheme.h"

namespace corvane {

using ludrel::AgentID;

// Sessions alone are enough; the limits are asked only for an agent without any. The `break` keeps
// an agent with windows on several targets from being listed twice.
std::vector<AgentID> MenuBarChoices::agents() const {
    std::vector<AgentID> out;
    for (AgentID agent : feed_.installedAgents()) {
        if (!feed_.store(agent).sessions().empty()) {
            out.push_back(agent);
            continue;
        }
        for (const auto& target : context_.limits->targets(agent)) {
            if (!context_.limits->windows(target.id()).empty()) {
                out.push_back(agent);
                break;
            }
        }
    }
    return out;
}

// With A and B offered, nothing chosen and windows only for B, the result is B; with windows for
// neither it is A. A chosen agent wins even without windows.
std::optional<AgentID> MenuBarChoices::agent() const {
    const auto offered = agents();
    if (auto chosen = context_.prefs->menuBarAgent())
        if (std::find(offered.begin(), offered.end(), *chosen) != offered.end()) return chosen;
    if (offered.empty()) return std::nullopt;
    for (AgentID agent : offered)
        for (const auto& target : context_.limits->targets(agent))
            if (!context_.limits->windows(target.id()).empty()) return agent;
    return offered.front();
}

// A pinned account is returned even when it has no windows. A pin whose id matches none of the
// agent's accounts is passed over.
std::optional<ludrel::AgentAccount> MenuBarChoices::account(AgentID agent) const {
    const auto accounts = context_.accounts->accounts(agent);
    const auto& pinned = context_.prefs->menuBarAccounts();
    if (auto it = pinned.find(std::string(ludrel::rawValue(agent))); it != pinned.end())
        for (const auto& a : accounts)
            if (a.id() == it->second) return a;
    for (const auto& a : accounts)
        if (!context_.limits->windows(a.id()).empty()) return a;
    if (accounts.empty()) return std::nullopt;
    return accounts.front();
}

// Targets without windows are included, so a limit can be chosen before it has a reading.
std::vector<std::string> MenuBarChoices::limitIDs() const {
    std::vector<std::string> ids;
    const auto& supported = LimitsService::supported();
    for (AgentID agent : agents()) {
        if (std::find(supported.begin(), supported.end(), agent) == supported.end()) continue;
        for (const auto& target : context_.limits->targets(agent)) ids.push_back(target.id());
    }
    return ids;
}

std::vector<std::string> MenuBarChoices::pairIDs() const {
    const auto available = limitIDs();
    std::vector<std::string> withWindows;
    for (const auto& id : available)
        if (!context_.limits->windows(id).empty()) withWindows.push_back(id);
    // Candidates in order of preference: the shown account, its agent's targets with windows, then
    // every target with windows. Ids repeat: for targets a1 and a2 of the shown agent and b1 of
    // another, the list is a1, a1, a2, a1, a2, b1.
    std::vector<std::string> fallback;
    if (auto shown = agent()) {
        auto chosen = account(*shown);
        fallback.push_back(chosen ? chosen->id() : std::string(ludrel::rawValue(*shown)));
        for (const auto& target : context_.limits->targets(*shown))
            if (std::find(withWindows.begin(), withWindows.end(), target.id()) != withWindows.end())
                fallback.push_back(target.id());
    }
    fallback.insert(fallback.end(), withWindows.begin(), withWindows.end());
    return MenuBarPair::resolved(context_.prefs->menuBarPair(), available, fallback);
}

// An id that does not split into agent and account is returned as it is. The account's name is
// added only when the agent has several tracked, where the agent's name alone would be ambiguous.
std::string MenuBarChoices::limitName(const std::string& id) const {
    auto parts = ludrel::AccountTag::split(id);
    if (!parts) return id;
    const ludrel::AgentProvider* reader = feed_.provider(parts->first);
    const std::string name = reader ? reader->descriptor().name : std::string(ludrel::rawValue(parts->first));
    if (context_.accounts->trackedCount(parts->first) > 1) {
        if (auto account = context_.accounts->account(id))
            return name + " · " + context_.accounts->visibleName(*account);
    }
    return name;
}

// Follows the same rule as the name: an account's own colour only among several, else the agent's
// brand colour. An id that does not split takes the brand colour of `Themes::corv()`.
QColor MenuBarChoices::limitColor(const std::string& id) const {
    if (auto account = context_.accounts->account(id))
        if (context_.accounts->trackedCount(account->agent) > 1) return context_.accounts->color(*account);
    auto parts = ludrel::AccountTag::split(id);
    return (parts ? Themes::of(parts->first) : Themes::corv()).brand;
}

}  // namespace corvane
