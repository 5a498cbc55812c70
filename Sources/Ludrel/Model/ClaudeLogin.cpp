#include "Ludrel/Model/ClaudeLogin.h"

#include "Ludrel/Model/VendorLimits.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace ClaudeLogin {

namespace {

using Status = StoreAnswer::Status;

bool isStandard(const std::string& folder, const std::string& home) {
    return AccountRoots::standard(folder, home) == AccountRoots::standard(home, home) + "/.claude";
}

LimitsFailure failure(std::string message, double retryAfter, bool onUnlock = false) {
    return LimitsFailure{std::move(message), retryAfter, std::nullopt, onUnlock, LimitsFailure::Reason::other};
}

LimitsFailure storeFailure(const StoreAnswer& answer, const std::string& folder, const std::string& home) {
    switch (answer.status) {
        case Status::found:
        case Status::notFound:
            if (isStandard(folder, home))
                return failure("Claude Code isn't signed in on this computer (no credentials file or keyring item) — "
                               "run `claude` and log in.",
                               900);
            else {
                const std::string shownFolder = PathDisplay::abbreviate(folder, home);
                return failure("No login in " + shownFolder +
                                   " yet (no credentials file or keyring item) — run `CLAUDE_CONFIG_DIR=" +
                                   shownFolder + " claude` and log in.",
                               900);
            }
        case Status::locked:
            return failure("Your keyring was locked, so the Secret Service couldn't hand over Claude Code's login. "
                           "Trying again once it's unlocked.",
                           300, true);
        case Status::declined:
            return failure("Access to Claude Code's login in the keyring was declined. Choose Try again, then allow "
                           "it when the Secret Service asks.",
                           3600);
        case Status::timedOut:
            return failure("The Secret Service didn't answer in time with Claude Code's login; trying again later.",
                           300);
        case Status::failed:
            break;
    }
    return failure("Couldn't read Claude Code's login from the Secret Service (" + std::to_string(answer.code) + ").",
                   1800);
}

std::optional<Credential> parse(const std::string& bytes, std::optional<std::string> service, const std::string& folder,
                                const Access& access) {
    auto root = JSONText::parseObject(bytes);
    if (!root) return std::nullopt;
    const JSONObject* oauth = root->dict("claudeAiOauth");
    if (!oauth) return std::nullopt;
    auto token = oauth->nonEmpty("accessToken");
    if (!token) return std::nullopt;
    Credential c;
    c.token = std::move(*token);
    c.expires = DateParse::epoch(DateParse::value(oauth->find("expiresAt")));
    if (c.expires && *c.expires < access.now())
        throw failure("Claude login expired — run " + runCommand(folder, access.home) + " once to refresh it.", 600);
    if (auto plan = oauth->nonEmpty("subscriptionType")) c.plan = LimitsParse::capitalised(*plan);
    c.service = std::move(service);
    return c;
}

}  // namespace

Owner Owner::fromProfile(const JSONObject& profile) {
    Owner o;
    if (const JSONObject* account = profile.dict("account")) {
        o.account = account->nonEmpty("uuid");
        o.email = account->nonEmpty("email");
        if (!o.email) o.email = account->nonEmpty("email_address");
    }
    if (const JSONObject* org = profile.dict("organization")) {
        o.organization = org->nonEmpty("uuid");
        o.organizationName = org->nonEmpty("name");
    }
    return o;
}

bool Owner::matches(const ClaudeAccountFile::Identity& identity) const {
    if (account && identity.account && *account != *identity.account) return false;
    if (organization && identity.organization) return *organization == *identity.organization;
    return true;
}

std::string runCommand(const std::string& folder, const std::string& home) {
    if (isStandard(folder, home)) return "`claude`";
    return "`CLAUDE_CONFIG_DIR=" + PathDisplay::abbreviate(folder, home) + " claude`";
}

std::optional<Credential> read(const std::string& folder, const Access& access, const std::set<std::string>& skipping) {
    const bool first = skipping.empty();
    if (!access.consent) {
        if (first)
            throw failure("Allow Tovarin to read Claude Code's login (its credentials file or the Secret Service "
                          "keyring) in Settings ▸ Usage & Limits to show Claude's live limits.",
                          3600);
        return std::nullopt;
    }
    if (!skipping.count(std::string(credentialsFile))) {
        // A credentials file that exists ends the search, even when it holds nothing usable.
        if (auto bytes = access.readFile(folder + "/.credentials.json"))
            return parse(*bytes, std::nullopt, folder, access);
    }
    if (!access.storeAllowed) {
        if (first) throw failure("Test run: Claude Code's login isn't read.", 3600);
        return std::nullopt;
    }
    StoreAnswer last;
    std::optional<std::string> lastName;
    for (const auto& name : ClaudeKeychainName::candidates(folder, access.home)) {
        if (skipping.count(name)) continue;
        StoreAnswer answer = access.secretStore(name);
        if (answer.status == Status::notFound && !answer.data) continue;
        last = std::move(answer);
        lastName = name;
        break;
    }
    if (last.data) return parse(*last.data, lastName, folder, access);
    if (!first && last.status == Status::notFound) return std::nullopt;
    throw storeFailure(last, folder, access.home);
}

std::optional<Credential> resolve(const std::string& folder, const Access& access, const OwnerLookup& owner) {
    const auto identity = ClaudeAccountFile::identity(folder, access.home);
    std::set<std::string> skipping;
    for (;;) {
        auto login = read(folder, access, skipping);
        if (!login) return std::nullopt;
        try {
            login->owner = owner(login->token);
        } catch (...) {
            return login;
        }
        if (!identity || !login->owner || login->owner->matches(*identity)) return login;
        skipping.insert(login->service ? *login->service : std::string(credentialsFile));
    }
}

std::optional<AgentAccount::Login> shown(const Credential& login, const std::string& folder, const std::string& home) {
    if (!login.owner) return std::nullopt;
    const auto identity = ClaudeAccountFile::identity(folder, home);
    if (identity && login.owner->matches(*identity)) return std::nullopt;
    AgentAccount::Login out;
    out.email = login.owner->email;
    if (login.plan == "Team" || login.plan == "Enterprise") out.organization = login.owner->organizationName;
    out.plan = login.plan;
    out.accountUUID = login.owner->account;
    return out;
}

}  // namespace ClaudeLogin

void ClaudeLoginCache::store(const std::string& folder, const ClaudeLogin::Credential& login,
                             const std::optional<std::string>& named) {
    std::lock_guard guard(lock_);
    auto it = entries_.find(folder);
    std::optional<std::string> keep = named;
    if (!keep && it != entries_.end()) keep = it->second.named;
    entries_[folder] = Entry{login, keep};
}

void ClaudeLoginCache::clear(const std::string& folder) {
    std::lock_guard guard(lock_);
    entries_.erase(folder);
}

std::optional<ClaudeLogin::Credential> ClaudeLoginCache::login(const std::string& folder,
                                                               const std::optional<std::string>& named,
                                                               const ClaudeLogin::Access& access,
                                                               const ClaudeLogin::OwnerLookup& owner) {
    const double now = access.now();
    std::optional<ClaudeLogin::Credential> cached;
    {
        std::lock_guard guard(lock_);
        auto it = entries_.find(folder);
        if (it != entries_.end()) {
            const auto& e = it->second;
            const bool sameName = !named || (e.named && *e.named == *named);
            const bool fresh = !e.login.expires || *e.login.expires > now + 60;
            if (sameName && fresh) cached = e.login;
        }
    }
    auto resolveAndStore = [&]() -> std::optional<ClaudeLogin::Credential> {
        auto found = ClaudeLogin::resolve(folder, access, owner);
        if (found) store(folder, *found, named);
        return found;
    };
    if (!cached) return resolveAndStore();
    if (cached->owner) return cached;
    std::optional<ClaudeLogin::Owner> who;
    try {
        who = owner(cached->token);
    } catch (...) {
        return cached;
    }
    if (!who) return cached;
    cached->owner = who;
    const auto identity = ClaudeAccountFile::identity(folder, access.home);
    if (!identity || who->matches(*identity)) {
        store(folder, *cached, named);
        return cached;
    }
    clear(folder);
    return resolveAndStore();
}

}  // namespace ludrel
