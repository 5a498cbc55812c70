#include "Corvane/Store/Services.h"

#include <QUrl>
#include <algorithm>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Index/FormerIdentity.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentID;

std::optional<AccountTagSplit::Parts> AccountTagSplit::split(const std::string& accountID) {
    const auto tilde = accountID.find('~');
    const std::string head = accountID.substr(0, tilde);
    auto agent = ludrel::agentIDFromRaw(head);
    if (!agent) return std::nullopt;
    Parts p{*agent, std::nullopt};
    if (tilde != std::string::npos) p.tag = accountID.substr(tilde + 1);
    return p;
}

AccountsService& AccountsService::shared() {
    static AccountsService* instance = new AccountsService;
    return *instance;
}

std::set<AgentID> AccountsService::refresh(const ludrel::ProviderContext&) { return {}; }

std::vector<AgentAccount> AccountsService::accounts(AgentID agent) const {
    auto it = found.find(agent);
    return it == found.end() ? std::vector<AgentAccount>{} : it->second.tracked;
}

std::optional<AgentAccount> AccountsService::account(const std::string& id) const {
    for (const auto& [agent, f] : found)
        for (const auto& a : f.tracked)
            if (a.id() == id) return a;
    return std::nullopt;
}

std::string AccountsService::defaultName(const AgentAccount& account) const {
    if (account.email) return *account.email;
    return ludrel::PathDisplay::abbreviate(account.root);
}

QColor AccountsService::colorChoice(const AgentAccount& account) const {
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

LimitsService& LimitsService::shared() {
    static LimitsService* instance = new LimitsService(AccountsService::shared());
    return *instance;
}

void LimitsService::start(AppModel*) { started_ = true; }
void LimitsService::refreshAll(bool) {}

const std::vector<AgentID>& LimitsService::supported() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out;
        for (AgentID agent : ludrel::allAgentIDs())
            if (ludrel::agentTraits(agent).remoteLimits) out.push_back(agent);
        return out;
    }();
    return list;
}

std::vector<LimitTarget> LimitsService::targets(AgentID agent) const {
    const auto accounts = accounts_.accounts(agent);
    if (accounts.empty()) return {LimitTarget{agent, std::nullopt}};
    std::vector<LimitTarget> out;
    for (const auto& a : accounts) out.push_back({agent, a});
    return out;
}

std::vector<ludrel::LimitWindow> LimitsService::windows(const std::string& targetID) const {
    auto it = snapshots.find(targetID);
    if (it == snapshots.end()) return {};
    return it->second.windows;
}

PricingTable& PricingTable::shared() {
    static PricingTable table;
    return table;
}

std::optional<PricingTable::Price> PricingTable::price(const std::string&) const { return std::nullopt; }
uint64_t PricingTable::generation() const { return 0; }

std::optional<SessionCost> sessionCost(const ludrel::SessionSummary& session, const PricingTable& pricing) {
    if (session.recordedCost && *session.recordedCost > 0) return SessionCost{*session.recordedCost, false, false};
    double usd = 0;
    bool priced = false, partial = false;
    for (const auto& b : session.usage) {
        if (b.recordedCost && *b.recordedCost > 0) {
            usd += *b.recordedCost;
            priced = true;
            continue;
        }
        if (b.tokens.isZero()) continue;
        if (auto p = pricing.price(b.model)) {
            usd += double(b.tokens.input) * p->input + double(b.tokens.output) * p->output +
                   double(b.tokens.cacheRead) * p->cacheRead + double(b.tokens.cacheWrite) * p->cacheWrite;
            priced = true;
        } else {
            partial = true;
        }
    }
    if (!priced) return std::nullopt;
    return SessionCost{usd, true, partial};
}

std::vector<std::string> CorvaneOwn::folders() {
    return {ludrel::AppIdentity::supportDirectory(), ludrel::FormerIdentity::supportDirectory()};
}

bool CorvaneOwn::isOwn(const ludrel::SessionSummary& session, const std::vector<std::string>& supportDirectories) {
    if (session.cwd) {
        for (const auto& folder : supportDirectories) {
            if (folder.empty()) continue;
            const std::string& cwd = *session.cwd;
            if (cwd.starts_with(folder) && (cwd.size() == folder.size() || cwd[folder.size()] == '/')) return true;
        }
    }
    auto begins = [](const std::string& text) {
        return text.starts_with(marker) || text.starts_with(formerMarker);
    };
    if (session.firstPrompt && begins(*session.firstPrompt)) return true;
    return begins(session.title);
}

PublishedPages& PublishedPages::shared() {
    static PublishedPages* instance = new PublishedPages;
    return *instance;
}

void PublishedPages::note(const std::vector<ludrel::SessionSummary>&, const std::vector<AgentAccount>&) { ++noted_; }

std::optional<std::string> PublishedPages::normalizedLink(const std::string& text) {
    QString t = QString::fromStdString(text).trimmed();
    if (!t.toLower().startsWith("http")) t = "https://" + t;
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString site = QString::fromLatin1(siteHost.data(), int(siteHost.size()));
    const QString host = url.host().toLower();
    if (host != site && host != "www." + site) return std::nullopt;
    if (!url.path().toLower().contains("/artifact")) return std::nullopt;
    url.setScheme("https");
    url.setHost(site);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPort(-1);
    url.setUserInfo(QString());
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::vector<std::string> MenuBarPair::resolved(const std::vector<std::string>& stored,
                                               const std::vector<std::string>& available,
                                               const std::vector<std::string>& fallback) {
    auto pick = [&](const std::vector<std::string>& from) {
        std::vector<std::string> out;
        for (const auto& id : from) {
            if (std::find(available.begin(), available.end(), id) == available.end()) continue;
            if (std::find(out.begin(), out.end(), id) != out.end()) continue;
            out.push_back(id);
        }
        return out;
    };
    auto out = pick(stored);
    if (out.empty()) out = pick(fallback);
    if (out.size() > 2) out.resize(2);
    return out;
}

Updater& Updater::shared() {
    static Updater u;
    return u;
}

WidgetBridge& WidgetBridge::shared() {
    static WidgetBridge w;
    return w;
}

}  // namespace corvane
