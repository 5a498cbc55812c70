/*
 * Keeps what discovery found for each agent and derives from it, on demand, the order, names,
 * colours and keys shown. A refresh copies the folder settings, runs discovery and hands the
 * result to apply, which replaces what changed and signals it. Logins reported through noteLogin
 * are laid over the found accounts at each reading, so found_ itself keeps what the files said.
 * The editing methods write settings only: a change of tracked folders reaches found_ when a later
 * refresh applies its result, while names, colours and order are looked up afresh at each call.
 */
#include "Corvane/Store/AccountsService.h"

#include <algorithm>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/MainThread.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentAccount;
using ludrel::AgentID;

namespace AccountColors {

namespace {
struct Entry {
    AccountColor color;
    std::string_view raw, hex;
};
// Indexed by the enum's numeric value in rawValue and qcolor, so the rows must stay in the order
// AccountColor declares them. The raw names are what the settings hold: changing one orphans the
// choices stored under it.
constexpr Entry entries[] = {{AccountColor::blue, "blue", "#0A84FF"},     {AccountColor::purple, "purple", "#BF5AF2"},
                             {AccountColor::pink, "pink", "#FF375F"},     {AccountColor::orange, "orange", "#FF9F0A"},
                             {AccountColor::yellow, "yellow", "#FFD60A"}, {AccountColor::green, "green", "#30D158"},
                             {AccountColor::teal, "teal", "#40C8E0"},     {AccountColor::graphite, "graphite", "#8E8E93"}};
}  // namespace

std::string_view rawValue(AccountColor color) { return entries[static_cast<int>(color)].raw; }

// The match is exact, case included. A stored name that is not in the table gives none, and
// colorChoice then falls back to the account's position.
std::optional<AccountColor> fromRawValue(std::string_view text) {
    for (const auto& e : entries)
        if (e.raw == text) return e.color;
    return std::nullopt;
}

// The 7 is the length of "#" and six hex digits, so each hex text in the table must have that
// form.
QColor qcolor(AccountColor color) { return QColor(QString::fromLatin1(entries[static_cast<int>(color)].hex.data(), 7)); }

}  // namespace AccountColors

namespace {

// Stands in for the stored names and colours when there is no settings store, so that each lookup
// simply misses.
const Preferences::TextMap noTexts;

// Splits at each "@" and drops empty pieces, so a leading or doubled "@" yields no blank entry; an
// empty text yields an empty list.
std::vector<std::string> emailPieces(const std::string& email) {
    std::vector<std::string> out;
    size_t start = 0;
    // The last piece ends at the text's end, where start becomes size + 1 and the loop stops.
    while (start <= email.size()) {
        size_t at = email.find('@', start);
        if (at == std::string::npos) at = email.size();
        if (at > start) out.push_back(email.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

// The first non-empty piece, normally what stands before the "@". None for a missing email, an
// empty one or one made of "@" alone.
std::optional<std::string> userPart(const std::optional<std::string>& email) {
    if (!email) return std::nullopt;
    auto pieces = emailPieces(*email);
    if (pieces.empty()) return std::nullopt;
    return pieces.front();
}

}  // namespace

AccountsService::AccountsService(Preferences* prefs, Scheduler* scheduler, QObject* parent)
    : QObject(parent), prefs_(prefs), scheduler_(scheduler) {}

// One text per account: its folder, a separator character, then the UUID, or the email when there
// is no UUID, or nothing. apply compares these lists, so a different order counts as a change, but
// a new email on an account that has a UUID does not.
std::vector<std::string> AccountsService::signature(const std::vector<AgentAccount>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& a : list) out.push_back(a.root + '\x1f' + a.accountUUID.value_or(a.email.value_or("")));
    return out;
}

void AccountsService::refresh(const ludrel::ProviderContext& context, std::function<void(std::set<AgentID>)> done) {
    CORVANE_CHECK_MAIN_THREAD();
    Preferences::FolderMap folders;
    Preferences::TextSet untracked;
    if (prefs_) {
        folders = prefs_->accountFolders();
        untracked = prefs_->untrackedFolders();
    }
    // Holds copies and touches no member of the service, because it may run on a worker while the
    // main thread changes settings or destroys the service.
    auto discover = [context, folders = std::move(folders), untracked = std::move(untracked)] {
        FoundMap result;
        for (AgentID agent : ludrel::AccountDiscovery::agents()) {
            auto it = folders.find(std::string(ludrel::rawValue(agent)));
            const std::vector<std::string> added = it == folders.end() ? std::vector<std::string>{} : it->second;
            result[agent] = ludrel::AccountDiscovery::discover(agent, context, added, untracked);
        }
        return result;
    };
    // This path applies at once and takes no generation number, as nothing can overlap it.
    if (!scheduler_) {
        const std::set<AgentID> changed = apply(discover());
        if (done) done(changed);
        return;
    }
    // Copied to a local so that the worker does not read it through the service, which may be gone
    // by then.
    Scheduler* scheduler = scheduler_;
    std::weak_ptr<bool> alive = alive_;
    // If refreshes 1 and 2 overlap and 2 ends first, appliedGeneration_ becomes 2 and the result
    // of 1 is dropped, since 1 < 2. If 1 ends first, both are applied.
    const uint64_t generation = ++generation_;
    scheduler->background([this, scheduler, alive, generation, discover = std::move(discover), done = std::move(done)]() mutable {
        auto result = std::make_shared<FoundMap>(discover());
        scheduler->post([this, alive, generation, result, done = std::move(done)] {
            // Has to come before any use of a member. The check runs in the posted step, not on
            // the worker, so that it happens on the thread the service is confined to.
            if (alive.expired()) return;
            // A discovery started before the one applied last read older settings: only the newest
            // result stands.
            if (generation < appliedGeneration_) {
                if (done) done({});
                return;
            }
            appliedGeneration_ = generation;
            const std::set<AgentID> changed = apply(std::move(*result));
            if (done) done(changed);
        });
    });
}

// Makes two comparisons per agent. The signature of the tracked accounts decides whether the agent
// is returned as changed; the whole found value decides whether it is stored and signalled. A
// change among untracked folders alone is therefore signalled but not returned.
std::set<AgentID> AccountsService::apply(FoundMap result) {
    std::set<AgentID> changed;
    bool any = false;
    for (auto& [agent, found] : result) {
        auto old = found_.find(agent);
        // Must run before found_[agent] is overwritten below, since old refers to that same entry.
        if (old == found_.end() || signature(old->second.tracked) != signature(found.tracked)) changed.insert(agent);
        if (old == found_.end() || !(old->second == found)) {
            found_[agent] = std::move(found);
            any = true;
        }
    }
    // Sent once, after every agent is stored, so receivers never see a half-applied result; it
    // also precedes the done callback of refresh.
    if (any) Q_EMIT foundChanged();
    return changed;
}

// An agent found without tracked folders still gets an entry, with an empty list.
std::map<AgentID, std::vector<std::string>> AccountsService::roots() const {
    std::map<AgentID, std::vector<std::string>> out;
    for (const auto& [agent, f] : found_) {
        auto& list = out[agent];
        for (const auto& a : f.tracked) list.push_back(a.root);
    }
    return out;
}

AgentAccount AccountsService::shown(const AgentAccount& account) const {
    auto it = logins_.find(account.id());
    return account.applying(it == logins_.end() ? std::nullopt : std::optional(it->second));
}

// Built from the shown account, so a UUID supplied by the remembered login counts. Names, colours
// and order are all looked up by this text; changing its form would detach what is already stored.
std::string AccountsService::key(const AgentAccount& account) const {
    const AgentAccount s = shown(account);
    return s.accountUUID ? "id:" + *s.accountUUID : "dir:" + account.root;
}

// Ranks each account by where its key stands in the stored order; keys not listed share the rank
// order.size() and so come last. With the order {C, A} and A, B, C discovered, the pairs are
// (1,0), (2,1), (0,2), which sort to C, A, B.
std::vector<AgentAccount> AccountsService::accounts(AgentID agent) const {
    auto it = found_.find(agent);
    if (it == found_.end()) return {};
    std::vector<AgentAccount> list;
    for (const auto& a : it->second.tracked) list.push_back(shown(a));
    const Preferences::Texts order = prefs_ ? prefs_->accountOrder() : Preferences::Texts{};
    std::vector<std::pair<size_t, size_t>> rank;  // (rank, discovery position)
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string k = key(it->second.tracked[i]);
        auto at = std::find(order.begin(), order.end(), k);
        rank.emplace_back(at == order.end() ? order.size() : size_t(at - order.begin()), i);
    }
    // The discovery position is the second half of each pair, so accounts of equal rank, such as
    // two folders of one login, keep their discovery order.
    std::stable_sort(rank.begin(), rank.end());
    std::vector<AgentAccount> out;
    for (const auto& [r, i] : rank) out.push_back(list[i]);
    return out;
}

// Takes the order from accounts, then returns the found_ copy with the same id, without the
// remembered login.
std::vector<AgentAccount> AccountsService::discovered(AgentID agent) const {
    std::vector<AgentAccount> out;
    auto it = found_.find(agent);
    if (it == found_.end()) return out;
    for (const auto& a : accounts(agent))
        for (const auto& d : it->second.tracked)
            if (d.id() == a.id()) {
                out.push_back(d);
                break;
            }
    return out;
}

std::vector<AgentAccount> AccountsService::untracked(AgentID agent) const {
    std::vector<AgentAccount> out;
    auto it = found_.find(agent);
    if (it != found_.end())
        for (const auto& a : it->second.untracked) out.push_back(shown(a));
    return out;
}

size_t AccountsService::trackedCount(AgentID agent) const {
    auto it = found_.find(agent);
    return it == found_.end() ? 0 : it->second.tracked.size();
}

bool AccountsService::isMulti(AgentID agent) const { return trackedCount(agent) > 1; }

// The agent is read out of the id itself, so only that agent's list is searched. None for an id
// that does not split, an agent not found, or an untracked account.
std::optional<AgentAccount> AccountsService::account(const std::string& id) const {
    auto parts = ludrel::AccountTag::split(id);
    if (!parts) return std::nullopt;
    auto it = found_.find(parts->first);
    if (it == found_.end()) return std::nullopt;
    for (const auto& a : it->second.tracked)
        if (a.id() == id) return shown(a);
    return std::nullopt;
}

std::optional<AgentAccount::Login> AccountsService::login(const std::string& id) const {
    auto it = logins_.find(id);
    if (it == logins_.end()) return std::nullopt;
    return it->second;
}

// Tries the email's user part, the organization, "Default" for the primary account, then the
// folder's name. If another tracked account of the same agent has the same user part, as "ann" at
// two domains, both show their full email instead.
std::string AccountsService::defaultName(const AgentAccount& account) const {
    const AgentAccount s = shown(account);
    if (auto user = userPart(s.email)) {
        for (const auto& other : accounts(s.agent)) {
            // The list includes this account too; without the skip it would clash with itself and
            // always show the full email.
            if (other.root == s.root) continue;
            if (userPart(other.email) == user) return *s.email;
        }
        return *user;
    }
    if (s.organization) return *s.organization;
    if (s.isPrimary) return "Default";
    // A folder ending in "/.tool-work" gives "tool-work". With no slash, rfind returns npos, npos
    // + 1 wraps to 0, and the whole text is used.
    std::string last = s.root.substr(s.root.rfind('/') + 1);
    if (!last.empty() && last.front() == '.') last.erase(0, 1);
    return last;
}

// A stored name that is blank after trimming counts as no name; hasCustomName applies the same
// test, so the two agree.
std::string AccountsService::visibleName(const AgentAccount& account) const {
    const auto& names = prefs_ ? prefs_->accountNames() : noTexts;
    if (auto it = names.find(key(account)); it != names.end())
        if (auto t = ludrel::trimmedNonEmpty(it->second)) return *t;
    return defaultName(account);
}

bool AccountsService::hasCustomName(const AgentAccount& account) const {
    const auto& names = prefs_ ? prefs_->accountNames() : noTexts;
    auto it = names.find(key(account));
    return it != names.end() && ludrel::trimmedNonEmpty(it->second).has_value();
}

// A valid stored choice wins; otherwise the colour follows the account's position in the user's
// order, so moving accounts can change the colours of those without a choice. The ninth account,
// at position 8, gets 8 % 8 = 0, blue again.
AccountColor AccountsService::colorChoice(const AgentAccount& account) const {
    const auto& colors = prefs_ ? prefs_->accountColors() : noTexts;
    if (auto it = colors.find(key(account)); it != colors.end())
        if (auto c = AccountColors::fromRawValue(it->second)) return *c;
    const auto list = accounts(account.agent);
    // Stays 0 for an account that is not tracked, which therefore shows the first colour.
    size_t position = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].root == account.root) {
            position = i;
            break;
        }
    return AccountColors::all[position % AccountColors::all.size()];
}

QColor AccountsService::color(const AgentAccount& account) const { return AccountColors::qcolor(colorChoice(account)); }

std::string AccountsService::signInHint(const AgentAccount& account, const std::string& home) {
    const ludrel::AgentTraits& traits = ludrel::agentTraits(account.agent);
    const ludrel::SignInHints& hints = traits.signIn;
    bool primary = account.isPrimary;
    // When logins are kept per folder, being primary is not enough: the folder must also be the
    // agent's usual one under home, or the hint that names a folder is used.
    if (primary && hints.loginPerFolder && traits.folder) primary = account.root == home + "/" + traits.folder->folder;
    const std::string& text = primary || hints.signInAt.empty() ? hints.signIn : hints.signInAt;
    if (text.empty()) return "Open the agent and sign in.";
    return ludrel::SignInHints::atFolder(text, ludrel::PathDisplay::abbreviate(account.root, home));
}

// An absent login forgets the remembered one. The signal goes out only on a real change, so
// repeating the same answer causes no repaint.
void AccountsService::noteLogin(const std::optional<AgentAccount::Login>& login, const std::string& id) {
    auto it = logins_.find(id);
    if (!login) {
        if (it == logins_.end()) return;
        logins_.erase(it);
    } else {
        if (it != logins_.end() && it->second == *login) return;
        logins_[id] = *login;
    }
    Q_EMIT loginsChanged();
}

// A blank name erases the entry, which brings the default name back. Folders that share a UUID
// share the key, and so are renamed together.
void AccountsService::rename(const AgentAccount& account, const std::string& name) {
    CORVANE_CHECK_MAIN_THREAD();
    if (!prefs_) return;
    auto names = prefs_->accountNames();
    if (auto t = ludrel::trimmedNonEmpty(name)) names[key(account)] = *t;
    else names.erase(key(account));
    prefs_->setAccountNames(names);
}

void AccountsService::setColor(const AgentAccount& account, AccountColor color) {
    if (!prefs_) return;
    auto colors = prefs_->accountColors();
    colors[key(account)] = std::string(AccountColors::rawValue(color));
    prefs_->setAccountColors(colors);
}

// Swaps the account with the one `by` places away, negative towards the front; nothing happens
// when that place is outside the list.
void AccountsService::move(const AgentAccount& account, int by) {
    CORVANE_CHECK_MAIN_THREAD();
    if (!prefs_) return;
    auto list = accounts(account.agent);
    auto at = std::find_if(list.begin(), list.end(), [&](const AgentAccount& a) { return a.root == account.root; });
    if (at == list.end()) return;
    const long i = at - list.begin(), j = i + by;
    if (j < 0 || j >= long(list.size())) return;
    std::swap(list[size_t(i)], list[size_t(j)]);
    // This agent's keys go first and the remaining stored keys follow in their old order. With {X,
    // A, B} stored and B moved by -1, the result is {B, A, X}. Other agents are unaffected,
    // because accounts ranks within one agent; dropping their keys would lose their order.
    Preferences::Texts order;
    for (const auto& a : list) order.push_back(key(a));
    for (const auto& old : prefs_->accountOrder())
        if (std::find(order.begin(), order.end(), old) == order.end()) order.push_back(old);
    prefs_->setAccountOrder(order);
}

void AccountsService::addFolder(const std::string& path, AgentID agent, const std::string& home) {
    if (!prefs_) return;
    // Brought to the standard form first, since the settings are searched by exact text.
    const std::string root = ludrel::AccountRoots::standard(path, home);
    auto untracked = prefs_->untrackedFolders();
    // Otherwise a folder the user once stopped tracking would still be marked untracked after
    // being added again.
    untracked.erase(root);
    prefs_->setUntrackedFolders(untracked);
    auto folders = prefs_->accountFolders();
    auto& list = folders[std::string(ludrel::rawValue(agent))];
    if (std::find(list.begin(), list.end(), root) == list.end()) list.push_back(root);
    prefs_->setAccountFolders(folders);
}

// Only marks the folder; it stays among the added folders, so track can bring it back. The menu
// bar settings that name the account are cleared too, and written only if they did.
void AccountsService::stopTracking(const AgentAccount& account) {
    if (!prefs_) return;
    auto untracked = prefs_->untrackedFolders();
    untracked.insert(account.root);
    prefs_->setUntrackedFolders(untracked);
    const std::string id = account.id();
    auto menu = prefs_->menuBarAccounts();
    const std::string agent(ludrel::rawValue(account.agent));
    if (auto it = menu.find(agent); it != menu.end() && it->second == id) {
        menu.erase(it);
        prefs_->setMenuBarAccounts(menu);
    }
    auto pair = prefs_->menuBarPair();
    if (std::find(pair.begin(), pair.end(), id) != pair.end()) {
        pair.erase(std::remove(pair.begin(), pair.end(), id), pair.end());
        prefs_->setMenuBarPair(pair);
    }
}

void AccountsService::track(const AgentAccount& account) {
    CORVANE_CHECK_MAIN_THREAD();
    if (!prefs_) return;
    auto untracked = prefs_->untrackedFolders();
    untracked.erase(account.root);
    prefs_->setUntrackedFolders(untracked);
}

// Takes the folder off the user's added list, then clears its untracked mark through track, so no
// trace of the earlier choice remains if it is found again. Stored names and colours are left in
// place.
void AccountsService::forget(const AgentAccount& account) {
    CORVANE_CHECK_MAIN_THREAD();
    if (!prefs_) return;
    auto folders = prefs_->accountFolders();
    auto& list = folders[std::string(ludrel::rawValue(account.agent))];
    list.erase(std::remove(list.begin(), list.end(), account.root), list.end());
    prefs_->setAccountFolders(folders);
    track(account);
}

}  // namespace corvane
