#pragma once
// The vendor readers: each asks one vendor's usage endpoint for the limits of the login the agent
// itself stored on this computer (Claude Code through its credentials file or the Secret Service, with
// the user's consent; Codex, GitHub Copilot and Gemini CLI through their own files) and turns the
// answer into limit windows.
//
// Contract: `fetch` runs on a worker thread and blocks on its requests; it returns no result when no
// usable login is found and throws LimitsFailure for everything else. A login's token goes only to its
// vendor's configured address, over https (plain http only to a loopback host, for tests), never
// through a redirect, and never into a log, an error sentence or a file. The HTTP client and the secret
// store are seams, so tests run against servers they start on 127.0.0.1.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/ClaudeLogin.h"
#include "Ludrel/Model/Limits.h"

namespace corvane {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpResponse {
    // 0 when the answer was not HTTP.
    int status = 0;
    std::string body;
    std::optional<std::string> retryAfter;
};

// Sends one request and waits for its answer. Throws ludrel::TransportError when no answer came.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse send(const HttpRequest& request) = 0;
};

// Where the vendors are asked; the defaults are the addresses the agents' own programs call.
struct VendorHosts {
    std::string anthropic = "https://api.anthropic.com";
    std::string openai = "https://chatgpt.com";
    std::string github = "https://api.github.com";
    // The host whose entries in Copilot's login files hold the token.
    std::string githubLogin = "github.com";
    std::string codeAssist = "https://cloudcode-pa.googleapis.com";
};

// Whether a login may be sent to the address: https, or http to a loopback host.
bool safeForToken(const std::string& url);

class RemoteLimits {
public:
    struct Result {
        std::vector<ludrel::LimitWindow> windows;
        std::optional<std::string> plan;
        // Only the Claude reader sets it: the login the vendor says the token belongs to.
        std::optional<ludrel::AgentAccount::Login> login;
        bool ownerKnown = false;
    };
    using SecretStore = std::function<ludrel::ClaudeLogin::StoreAnswer(const std::string& service)>;

    RemoteLimits(HttpClient& http, SecretStore store, std::string home, VendorHosts hosts = {});

    // The account is used by the Claude and Codex readers; Copilot and Gemini read the home's login.
    std::optional<Result> fetch(ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account,
                                bool consent, bool scripted, double now);

    // The sentence for a login the vendor refused (401, 403).
    static std::string signInHint(ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account,
                                  const std::string& home);

    void setHosts(VendorHosts hosts) { hosts_ = std::move(hosts); }
    ludrel::ClaudeLoginCache& claudeLogins() { return claudeLogins_; }

private:
    ludrel::JSONObject get(const HttpRequest& request);
    // One reader per endpoint; `agent` is the agent whose row names it, whose windows these are.
    std::optional<Result> claude(ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account, bool consent,
                                 bool scripted, double now);
    std::optional<Result> codex(ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account, double now);
    std::optional<Result> copilot(ludrel::AgentID agent, double now);
    std::optional<Result> gemini(ludrel::AgentID agent, double now);
    std::optional<std::string> readFile(const std::string& path) const;
    // The account's folder, else the agent's own folder under this home (the agent table's).
    std::string folderOf(ludrel::AgentID agent, const std::optional<ludrel::AgentAccount>& account) const;

    HttpClient& http_;
    SecretStore store_;
    std::string home_;
    VendorHosts hosts_;
    ludrel::ClaudeLoginCache claudeLogins_;
};

}  // namespace corvane
