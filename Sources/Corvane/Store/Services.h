#pragma once
// The services of later parts of the application that the state here calls, each with the least
// interface it needs: the accounts and live-limits services, the price table, the published-pages
// record, the usage aggregates, the recogniser of the application's own summary sessions, the
// menu-bar pair rule, and the updater, widget bridge and menu-bar item at launch and quit.
// The tasks that build those services fill these classes in; callers here do not change.

#include <QColor>
#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

class AppModel;

// ---- accounts ----

struct AgentAccount {
    ludrel::AgentID agent = ludrel::AgentID::claude;
    std::string root;  // the account's configuration folder
    std::optional<std::string> accountUUID;
    std::optional<std::string> tag;  // none for the primary account
    std::optional<std::string> email;

    // The agent's raw value for the primary account, else raw value, "~" and the folder tag.
    std::string id() const { return ludrel::AccountTag::id(agent, tag); }
    bool operator==(const AgentAccount&) const = default;
};

namespace AccountDiscovery {
struct Found {
    std::vector<AgentAccount> tracked;
    std::vector<AgentAccount> untracked;
    bool operator==(const Found&) const = default;
};
}  // namespace AccountDiscovery

namespace AccountTagSplit {
struct Parts {
    ludrel::AgentID agent;
    std::optional<std::string> tag;
};
// The agent before the first "~" and the tag after it; none when the first part names no agent.
std::optional<Parts> split(const std::string& accountID);
}  // namespace AccountTagSplit

class AccountsService : public QObject {
    Q_OBJECT
public:
    static AccountsService& shared();

    // Discovers the accounts again; the agents whose account list changed. The discovery itself
    // belongs to the accounts task; until then nothing is found and nothing changes.
    virtual std::set<ludrel::AgentID> refresh(const ludrel::ProviderContext& context);

    std::map<ludrel::AgentID, std::vector<std::string>> roots;
    std::map<ludrel::AgentID, AccountDiscovery::Found> found;

    std::vector<AgentAccount> accounts(ludrel::AgentID agent) const;
    std::optional<AgentAccount> account(const std::string& id) const;
    AgentAccount shown(const AgentAccount& account) const { return account; }
    std::string defaultName(const AgentAccount& account) const;
    QColor colorChoice(const AgentAccount& account) const;
    // How many accounts were found tracked for the agent.
    size_t trackedCount(ludrel::AgentID agent) const;
};

// ---- limits ----

struct LimitTarget {
    ludrel::AgentID agent;
    std::optional<AgentAccount> account;
    std::string id() const { return account ? account->id() : std::string(ludrel::rawValue(agent)); }
};

class LimitsService : public QObject {
    Q_OBJECT
public:
    static LimitsService& shared();
    explicit LimitsService(AccountsService& accounts) : accounts_(accounts) {}

    // Starts the limits loop with the root state; the loop is the limits task's.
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

// ---- prices ----

struct SessionCost {
    double usd = 0;
    bool estimated = false;
    bool partial = false;
};

class PricingTable {
public:
    static PricingTable& shared();
    // Dollars per token kind for a model; none when the table has no price for it. Any thread.
    struct Price {
        double input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
    };
    std::optional<Price> price(const std::string& model) const;
    // Bumped whenever the table changes, so that costs derived from it are made anew.
    uint64_t generation() const;
};

// The session's cost: the recorded cost when above 0, else its buckets priced (recorded bucket
// costs or tokens by model), estimated, partial when a bucket with tokens had no price; none when
// nothing could be priced.
std::optional<SessionCost> sessionCost(const ludrel::SessionSummary& session, const PricingTable& pricing);

// ---- the application's own summary sessions ----

namespace CorvaneOwn {
inline constexpr std::string_view marker = "[Tovarin summary request]";
inline constexpr std::string_view formerMarker = "[Corvane summary request]";
// The support folder, then the former one.
std::vector<std::string> folders();
bool isOwn(const ludrel::SessionSummary& session, const std::vector<std::string>& supportDirectories);
}  // namespace CorvaneOwn

// ---- published pages ----

class PublishedPages : public QObject {
    Q_OBJECT
public:
    static PublishedPages& shared();
    // The host of the page site, the only host whose page links are accepted.
    static constexpr std::string_view siteHost = "claude.ai";
    // Records the pages these sessions published; the record is the published-pages task's.
    virtual void note(const std::vector<ludrel::SessionSummary>& sessions, const std::vector<AgentAccount>& accounts);
    int notedCount() const { return noted_; }
    // The canonical secure link of a page of the site, or none.
    static std::optional<std::string> normalizedLink(const std::string& text);

private:
    int noted_ = 0;
};

// ---- usage aggregates ----

class Analytics {
public:
    explicit Analytics(AppModel* model) : model_(model) {}
    void prewarm() { prewarmed_ = true; }
    bool prewarmed() const { return prewarmed_; }

private:
    AppModel* model_;
    bool prewarmed_ = false;
};

// ---- menu-bar pair ----

namespace MenuBarPair {
std::vector<std::string> resolved(const std::vector<std::string>& stored, const std::vector<std::string>& available,
                                  const std::vector<std::string>& fallback);
}  // namespace MenuBarPair

// ---- launch and quit services ----

class Updater {
public:
    static Updater& shared();
    void didLaunch(double confirmAfter) { confirmAfter_ = confirmAfter; }
    void startAutomaticChecks() {}
    void checkNow() { ++checks_; }
    void applyOnQuit() {}
    int checks() const { return checks_; }

private:
    double confirmAfter_ = 0;
    int checks_ = 0;
};

class WidgetBridge {
public:
    static WidgetBridge& shared();
    void start(AppModel* model) { model_ = model; }

private:
    AppModel* model_ = nullptr;
};

}  // namespace corvane
