#pragma once
// The agents' accounts on this computer, as the application follows them: for each agent whose logins
// live in several configuration folders (Claude Code, then Codex) the folders discovery found, split into
// tracked and untracked by the user's choice, with the user's names, colours and order for them, and the
// login a vendor's answer revealed for an account (kept in memory only, shown in place of what the
// agent's files say).
//
// Confined to the main thread; no locks. Discovery reads the agents' files and is the only work that
// touches the disk: it runs on a worker of the scheduler, and its result is applied on the main thread. Names, colours and the order are stored per account key: "id:" and the account's
// UUID when it has one (two folders of one login share it), else "dir:" and its folder. The settings
// are the store's "accountFolders", "untrackedFolders", "accountNames", "accountColors" and
// "accountOrder"; without a store (tests) they read as empty and changes are dropped.

#include <QColor>
#include <QObject>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Store/CoreModel.h"
#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/Accounts.h"

namespace corvane {

class Preferences;
class Scheduler;

// The eight colours an account can wear, in the order new accounts get them.
enum class AccountColor { blue, purple, pink, orange, yellow, green, teal, graphite };

namespace AccountColors {
inline constexpr std::array<AccountColor, 8> all = {AccountColor::blue,   AccountColor::purple, AccountColor::pink,
                                                    AccountColor::orange, AccountColor::yellow, AccountColor::green,
                                                    AccountColor::teal,   AccountColor::graphite};
std::string_view rawValue(AccountColor color);
std::optional<AccountColor> fromRawValue(std::string_view text);
// "#0A84FF", "#BF5AF2", "#FF375F", "#FF9F0A", "#FFD60A", "#30D158", "#40C8E0", "#8E8E93".
QColor qcolor(AccountColor color);
}  // namespace AccountColors

class AccountsService : public QObject {
    Q_OBJECT
public:
    explicit AccountsService(Preferences* prefs = nullptr, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    // The settings store the service reads and writes (set once, before the first refresh).
    void setPreferences(Preferences* prefs) { prefs_ = prefs; }
    // The threads discovery runs on (set once, before the first refresh); without one (a tool, a test)
    // discovery runs on the calling thread and `refresh` finishes before it returns.
    void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

    // ---- reading ----
    // Runs discovery again on a worker, then, on the main thread, updates `found` and calls `done` with
    // the agents whose tracked folders or logins changed; the first refresh names every agent with
    // accounts. The folder settings are read at the call: a change made while discovery runs is seen
    // by the next refresh. Refreshes may overlap; each applies its own result when it ends, compared
    // with what is found at that moment, unless a refresh started later has applied its result already:
    // that older result is dropped and `done` is told nothing changed. Nothing is called once the
    // service is gone.
    void refresh(const ludrel::ProviderContext& context, std::function<void(std::set<ludrel::AgentID>)> done = {});
    const std::map<ludrel::AgentID, ludrel::AccountDiscovery::Found>& found() const { return found_; }
    const std::map<std::string, ludrel::AgentAccount::Login>& logins() const { return logins_; }
    // The tracked folders of each agent in discovery order (an entry for every agent found).
    std::map<ludrel::AgentID, std::vector<std::string>> roots() const;
    // The tracked accounts, as shown, in the user's order.
    std::vector<ludrel::AgentAccount> accounts(ludrel::AgentID agent) const;
    // The same accounts in the same order, as discovery found them.
    std::vector<ludrel::AgentAccount> discovered(ludrel::AgentID agent) const;
    std::vector<ludrel::AgentAccount> untracked(ludrel::AgentID agent) const;
    bool isMulti(ludrel::AgentID agent) const;
    size_t trackedCount(ludrel::AgentID agent) const;
    // The tracked account with that id, as shown.
    std::optional<ludrel::AgentAccount> account(const std::string& id) const;
    std::optional<ludrel::AgentAccount::Login> login(const std::string& id) const;
    // The account with its remembered login applied.
    ludrel::AgentAccount shown(const ludrel::AgentAccount& account) const;
    std::string key(const ludrel::AgentAccount& account) const;
    std::string defaultName(const ludrel::AgentAccount& account) const;
    std::string visibleName(const ludrel::AgentAccount& account) const;
    bool hasCustomName(const ludrel::AgentAccount& account) const;
    AccountColor colorChoice(const ludrel::AgentAccount& account) const;
    QColor color(const ludrel::AgentAccount& account) const;
    // How to log the account in, as one sentence with the command in backquotes.
    static std::string signInHint(const ludrel::AgentAccount& account, const std::string& home);

    // ---- changing ----
    void noteLogin(const std::optional<ludrel::AgentAccount::Login>& login, const std::string& id);
    void rename(const ludrel::AgentAccount& account, const std::string& name);
    void setColor(const ludrel::AgentAccount& account, AccountColor color);
    void move(const ludrel::AgentAccount& account, int by);
    void addFolder(const std::string& path, ludrel::AgentID agent, const std::string& home);
    void stopTracking(const ludrel::AgentAccount& account);
    void track(const ludrel::AgentAccount& account);
    void forget(const ludrel::AgentAccount& account);

    // For tests: what discovery found, as if a refresh had found it.
    void setFoundForTesting(ludrel::AgentID agent, ludrel::AccountDiscovery::Found found) { found_[agent] = std::move(found); }

    // One account's position and key list, as the user orders them.
    static std::vector<std::string> signature(const std::vector<ludrel::AgentAccount>& list);

Q_SIGNALS:
    void foundChanged();
    void loginsChanged();

private:
    using FoundMap = std::map<ludrel::AgentID, ludrel::AccountDiscovery::Found>;
    // Takes a discovery's result; the agents whose tracked accounts changed.
    std::set<ludrel::AgentID> apply(FoundMap result);

    FoundMap found_;
    std::map<std::string, ludrel::AgentAccount::Login> logins_;
    Preferences* prefs_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    // Expires with the service, so that a discovery still running delivers nowhere.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Discoveries in the order they were started, and the newest one applied so far.
    uint64_t generation_ = 0;
    uint64_t appliedGeneration_ = 0;
};

}  // namespace corvane
