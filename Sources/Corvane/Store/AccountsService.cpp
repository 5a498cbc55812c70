#include "Corvane/Store/AccountsService.h"

#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentID;

std::set<AgentID> AccountsService::refresh(const ludrel::ProviderContext&) { return {}; }

std::vector<ludrel::AgentAccount> AccountsService::accounts(AgentID agent) const {
    auto it = found.find(agent);
    return it == found.end() ? std::vector<ludrel::AgentAccount>{} : it->second.tracked;
}

std::optional<ludrel::AgentAccount> AccountsService::account(const std::string& id) const {
    for (const auto& [agent, f] : found)
        for (const auto& a : f.tracked)
            if (a.id() == id) return a;
    return std::nullopt;
}

std::string AccountsService::defaultName(const ludrel::AgentAccount& account) const {
    if (account.email) return *account.email;
    return ludrel::PathDisplay::abbreviate(account.root);
}

QColor AccountsService::colorChoice(const ludrel::AgentAccount& account) const {
    static const QColor palette[] = {QColor("#5b8def"), QColor("#e0823d"), QColor("#3fb27f"), QColor("#c95bd6"),
                                     QColor("#d6b13f"), QColor("#e05a6b")};
    const auto list = accounts(account.agent);
    size_t pos = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id() == account.id()) pos = i;
    return palette[pos % std::size(palette)];
}

size_t AccountsService::trackedCount(AgentID agent) const {
    auto it = found.find(agent);
    return it == found.end() ? 0 : it->second.tracked.size();
}

}  // namespace corvane
