#include "Corvane/Store/RemoteLimits.h"

#include <arpa/inet.h>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Model/LimitsPass.h"
#include "Ludrel/Model/VendorLimits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

using ludrel::AgentAccount;
using ludrel::AgentID;
using ludrel::JSONObject;
using ludrel::LimitsFailure;

namespace {

// A login file is small; a larger one is not read.
constexpr int64_t kMaxLoginFileBytes = int64_t{1} << 20;

std::string bearer(const std::string& token) { return "Bearer " + token; }

// 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6, written as an address (not a name).
bool isLoopbackAddress(const std::string& host) {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace

bool safeForToken(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || u.host().isEmpty()) return false;
    if (u.scheme() == QLatin1String("https")) return true;
    if (u.scheme() != QLatin1String("http")) return false;
    if (u.host() == QLatin1String("localhost")) return true;
    return isLoopbackAddress(u.host().toStdString());
}

RemoteLimits::RemoteLimits(HttpClient& http, SecretStore store, std::string home, VendorHosts hosts)
    : http_(http), store_(std::move(store)), home_(std::move(home)), hosts_(std::move(hosts)) {}

std::optional<std::string> RemoteLimits::readFile(const std::string& path) const {
    std::string bytes;
    if (ludrel::FS::readWhole(path, bytes, kMaxLoginFileBytes)) return std::nullopt;
    return bytes;
}

std::string RemoteLimits::folderOf(AgentID agent, const std::optional<AgentAccount>& account) const {
    if (account) return account->root;
    ludrel::ProviderContext ctx = ludrel::ProviderContext::current();
    ctx.home = home_;
    return ludrel::agentTraits(agent).folder->configured(agent, ctx);
}

JSONObject RemoteLimits::get(const HttpRequest& request) {
    if (!safeForToken(request.url))
        throw LimitsFailure{"The usage address isn't https, so Tovarin didn't send the login there.", 3600.0};
    const HttpResponse answer = http_.send(request);
    return ludrel::LimitsRequest::object(answer.status, answer.body, answer.retryAfter);
}

std::string RemoteLimits::signInHint(AgentID agent, const std::optional<AgentAccount>& account,
                                     const std::string& home) {
    const ludrel::SignInHints& hints = ludrel::agentTraits(agent).signIn;
    if (account && !account->isPrimary && !hints.expiredAt.empty())
        return ludrel::SignInHints::atFolder(hints.expiredAt, ludrel::PathDisplay::abbreviate(account->root, home));
    if (!hints.expired.empty()) return hints.expired;
    return "Signed out — open the agent once to refresh its login.";
}

std::optional<RemoteLimits::Result> RemoteLimits::fetch(AgentID agent, const std::optional<AgentAccount>& account,
                                                        bool consent, bool scripted, double now) {
    try {
        using ludrel::LimitsEndpoint;
        switch (ludrel::agentTraits(agent).limitsEndpoint) {
            case LimitsEndpoint::anthropic: return claude(agent, account, consent, scripted, now);
            case LimitsEndpoint::openai: return codex(agent, account, now);
            case LimitsEndpoint::github: return copilot(agent, now);
            case LimitsEndpoint::codeAssist: return gemini(agent, now);
            case LimitsEndpoint::none: return std::nullopt;
        }
        return std::nullopt;
    } catch (const LimitsFailure& failure) {
        if (failure.status == 401 || failure.status == 403) {
            LimitsFailure out = failure;
            out.message = signInHint(agent, account, home_);
            throw out;
        }
        throw LimitsFailure::from(failure, ludrel::LimitsPass::vendor(agent));
    } catch (...) {
        throw LimitsFailure::from(std::current_exception(), ludrel::LimitsPass::vendor(agent));
    }
}

std::optional<RemoteLimits::Result> RemoteLimits::claude(AgentID agent, const std::optional<AgentAccount>& account,
                                                         bool consent, bool scripted, double now) {
    const std::string folder = folderOf(agent, account);
    std::optional<std::string> named;
    if (account) named = account->accountUUID ? account->accountUUID : account->email;
    ludrel::ClaudeLogin::Access access;
    access.home = home_;
    access.readFile = [this](const std::string& path) { return readFile(path); };
    access.secretStore = store_;
    access.consent = consent;
    access.storeAllowed = !scripted;
    access.now = [now] { return now; };
    const std::string base = hosts_.anthropic;
    auto owner = [this, base](const std::string& token) -> std::optional<ludrel::ClaudeLogin::Owner> {
        HttpRequest r;
        r.url = base + "/api/oauth/profile";
        r.headers = {{"Authorization", bearer(token)}, {"Accept", "application/json"}, {"User-Agent", "claude-code/2.1.0"}};
        return ludrel::ClaudeLogin::Owner::fromProfile(get(r));
    };
    auto login = claudeLogins_.login(folder, named, access, owner);
    if (!login) return std::nullopt;
    HttpRequest r;
    r.url = base + "/api/oauth/usage";
    r.headers = {{"Authorization", bearer(login->token)},
                 {"Accept", "application/json"},
                 {"anthropic-beta", "oauth-2025-04-20"},
                 {"User-Agent", "claude-code/2.1.0"}};
    Result result;
    try {
        result.windows = ludrel::LimitsParse::claude(agent, get(r), now);
    } catch (const LimitsFailure& failure) {
        if (failure.status == 401 || failure.status == 403) claudeLogins_.clear(folder);
        throw;
    }
    result.plan = login->plan;
    result.login = ludrel::ClaudeLogin::shown(*login, folder, home_);
    result.ownerKnown = login->owner.has_value();
    return result;
}

std::optional<RemoteLimits::Result> RemoteLimits::codex(AgentID agent, const std::optional<AgentAccount>& account,
                                                        double now) {
    auto bytes = readFile(folderOf(agent, account) + "/auth.json");
    if (!bytes) return std::nullopt;
    auto auth = ludrel::JSONText::parseObject(*bytes);
    const JSONObject* tokens = auth ? auth->dict("tokens") : nullptr;
    auto token = tokens ? tokens->str("access_token") : std::nullopt;
    if (!token) return std::nullopt;
    HttpRequest r;
    r.url = hosts_.openai + "/backend-api/wham/usage";
    r.headers = {{"Authorization", bearer(*token)}, {"Accept", "application/json"}, {"User-Agent", "Tovarin"}};
    if (auto id = tokens->str("account_id")) r.headers.emplace_back("ChatGPT-Account-Id", *id);
    auto parsed = ludrel::LimitsParse::codex(agent, get(r), now);
    return Result{std::move(parsed.windows), std::move(parsed.plan), std::nullopt, false};
}

std::optional<RemoteLimits::Result> RemoteLimits::copilot(AgentID agent, double now) {
    const std::string folder = home_ + "/.config/github-copilot";
    // The user VS Code's Copilot is configured for, whose entry wins when several users signed in.
    std::optional<std::string> configured;
    std::vector<nlohmann::ordered_json> files;
    for (const char* name : {"apps.json", "hosts.json"}) {
        auto bytes = readFile(folder + "/" + name);
        if (!bytes) continue;
        auto j = nlohmann::ordered_json::parse(*bytes, nullptr, false);
        if (!j.is_object()) continue;
        files.push_back(j);
        if (std::string(name) == "hosts.json")
            if (auto it = j.find(hosts_.githubLogin); it != j.end() && it->is_object() && it->contains("user") &&
                                                      (*it)["user"].is_string())
                configured = (*it)["user"].get<std::string>();
    }
    std::optional<std::string> token;
    for (const auto& j : files) {
        std::optional<std::string> first, preferred;
        for (const auto& [key, value] : j.items()) {  // in file order
            if (!key.starts_with(hosts_.githubLogin) || !value.is_object()) continue;
            auto t = value.find("oauth_token");
            if (t == value.end() || !t->is_string()) continue;
            if (!first) first = t->get<std::string>();
            auto user = value.find("user");
            if (configured && user != value.end() && user->is_string() && user->get<std::string>() == *configured) {
                preferred = t->get<std::string>();
                break;
            }
        }
        token = preferred ? preferred : first;
        if (token) break;
    }
    if (!token) return std::nullopt;
    HttpRequest r;
    r.url = hosts_.github + "/copilot_internal/user";
    r.headers = {{"Authorization", "token " + *token},
                 {"Accept", "application/json"},
                 {"Editor-Version", "vscode/1.96.2"},
                 {"Editor-Plugin-Version", "copilot-chat/0.26.7"},
                 {"User-Agent", "GitHubCopilotChat/0.26.7"},
                 {"X-Github-Api-Version", "2025-04-01"}};
    auto parsed = ludrel::LimitsParse::copilot(agent, get(r), now, ludrel::Calendar::current());
    return Result{std::move(parsed.windows), std::move(parsed.plan), std::nullopt, false};
}

std::optional<RemoteLimits::Result> RemoteLimits::gemini(AgentID agent, double now) {
    auto bytes = readFile(home_ + "/.gemini/oauth_creds.json");
    if (!bytes) return std::nullopt;
    auto creds = ludrel::JSONText::parseObject(*bytes);
    auto token = creds ? creds->str("access_token") : std::nullopt;
    if (!token) return std::nullopt;
    // Refreshing the login would take Gemini CLI's own client secret; the user refreshes it instead.
    auto expiry = ludrel::DateParse::epoch(ludrel::DateParse::value(creds->find("expiry_date")));
    if (expiry && *expiry < now + 60)
        throw LimitsFailure{"Gemini CLI's login has expired — run `gemini` once to refresh it.", 1800.0, 401};
    auto post = [&](const std::string& method, const std::string& body) {
        HttpRequest r;
        r.method = "POST";
        r.url = hosts_.codeAssist + "/v1internal:" + method;
        r.headers = {{"Authorization", bearer(*token)}, {"Content-Type", "application/json"}};
        r.body = body;
        return get(r);
    };
    const JSONObject assist =
        post("loadCodeAssist",
             R"({"metadata":{"ideType":"IDE_UNSPECIFIED","platform":"PLATFORM_UNSPECIFIED","pluginType":"GEMINI"}})");
    std::optional<std::string> project = assist.str("cloudaicompanionProject");
    if (!project)
        if (const JSONObject* p = assist.dict("cloudaicompanionProject")) project = p->str("id");
    if (!project) return std::nullopt;
    std::optional<std::string> tier;
    if (const JSONObject* t = assist.dict("currentTier")) tier = t->str("name");
    const JSONObject quota = post("retrieveUserQuota", nlohmann::json{{"project", *project}}.dump());
    return Result{ludrel::LimitsParse::gemini(agent, quota, now), tier, std::nullopt, false};
}

}  // namespace corvane
