#pragma once
// Claude Code's login for one configuration folder: found in the folder's ".credentials.json" or, else,
// in the Secret Service under the names Claude Code stores it, both read only with the user's consent;
// matched against the account the folder's account file names; explained in one sentence when it
// cannot be used; and kept in memory so that the store and the vendor's profile endpoint are not asked
// on every refresh.
//
// Everything outside (files, the secret store, the clock, the profile request) comes in through
// `Access` and the owner operation, so the rules run unchanged in tests and scripted runs. The token
// belongs to another program: it is used only as a bearer token and is never shown, logged or written.
//
// Failures are thrown as LimitsFailure (reason other, no status). A login that does not parse is no
// login, not a failure. Threads: the free functions keep no state; the cache guards its map with a
// lock that is never held while the store, the files or the owner operation are asked.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Ludrel/Model/AccountDiscovery.h"
#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/LimitsFailure.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

namespace ClaudeLogin {

// Who a token belongs to, as the vendor's profile endpoint tells it.
struct Owner {
    std::optional<std::string> account;  // the account's UUID
    std::optional<std::string> email;
    std::optional<std::string> organization;  // the organisation's UUID
    std::optional<std::string> organizationName;

    // "account" {"uuid", "email" | "email_address"}, "organization" {"uuid", "name"}; non-empty texts.
    static Owner fromProfile(const JSONObject& profile);
    // Not when both account ids are known and differ; else, when both organisations are known, when
    // they are equal; else yes.
    bool matches(const ClaudeAccountFile::Identity& identity) const;
    bool operator==(const Owner&) const = default;
};

struct Credential {
    std::string token;
    std::optional<std::string> plan;     // "subscriptionType", capitalised
    std::optional<double> expires;       // seconds since 1970; absent: no known end
    std::optional<std::string> service;  // the secret store's item; absent for the credentials file
    std::optional<Owner> owner;
    bool operator==(const Credential&) const = default;
};

// One answer of the secret store for one item name.
struct StoreAnswer {
    enum class Status { found, notFound, locked, declined, timedOut, failed };
    std::optional<std::string> data;
    Status status = Status::notFound;
    // The store's own error code for `failed`, shown in the sentence.
    int code = 0;
};

struct Access {
    std::string home;
    // The whole file, absent when it does not exist or cannot be read (the caller caps its size).
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    std::function<StoreAnswer(const std::string& service)> secretStore;
    // The user agreed to let Tovarin read Claude Code's login (its file and the secret store).
    bool consent = false;
    // The secret store may be asked in this run (not in a scripted run).
    bool storeAllowed = true;
    std::function<double()> now;
};

// Asks the vendor who a token belongs to; absent when the answer names nobody. May throw.
using OwnerLookup = std::function<std::optional<Owner>(const std::string& token)>;

// The marker of the credentials file in `skipping`; items of the store are named by themselves.
inline constexpr std::string_view credentialsFile = "<credentials file>";

// One login: the credentials file (unless skipped), else the store's items of the folder in order
// (those not skipped). No login when nothing usable is found in a later search (skipping not empty);
// the first search throws why (no consent, test run, not signed in, locked, declined, store failure).
// An expired token throws the sentence naming the command that refreshes it.
std::optional<Credential> read(const std::string& folder, const Access& access, const std::set<std::string>& skipping);

// The login whose owner fits the folder's account: the file, then the store's items, until one fits.
// When none fits, no login (another account's limits are never shown for this folder), or the
// failure of the read that ended the search. An owner lookup that fails ends the search with the
// login found, without owner.
std::optional<Credential> resolve(const std::string& folder, const Access& access, const OwnerLookup& owner);

// The login to show in place of what discovery read: the owner's, when the folder's account file
// names nobody or another account; absent when the list already shows the right one or the owner is
// unknown. The organisation's name only for the Team and Enterprise plans.
std::optional<AgentAccount::Login> shown(const Credential& login, const std::string& folder, const std::string& home);

// "`claude`" for the standard folder (home + "/.claude"), else "`CLAUDE_CONFIG_DIR=<~folder> claude`".
std::string runCommand(const std::string& folder, const std::string& home);

}  // namespace ClaudeLogin

// The logins found per configuration folder, for the life of the run, in memory only.
class ClaudeLoginCache {
public:
    // A stored login is used while its expiry lies more than 60 s ahead and it was stored under the
    // same account name (any, when `named` is absent); its owner is asked while unknown. Otherwise the
    // login is resolved again and stored. Throws what resolve throws.
    std::optional<ClaudeLogin::Credential> login(const std::string& folder, const std::optional<std::string>& named,
                                                 const ClaudeLogin::Access& access,
                                                 const ClaudeLogin::OwnerLookup& owner);
    // Forgets the folder's login (the vendor refused its token).
    void clear(const std::string& folder);

private:
    struct Entry {
        ClaudeLogin::Credential login;
        std::optional<std::string> named;
    };
    void store(const std::string& folder, const ClaudeLogin::Credential& login, const std::optional<std::string>& named);

    std::mutex lock_;
    std::map<std::string, Entry> entries_;
};

}  // namespace ludrel
