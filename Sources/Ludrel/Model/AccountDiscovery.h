#pragma once
// Finds the configuration folders of the agents whose several logins the application follows
// (Claude Code and Codex), marks the one the agent's reader uses as primary, reads who is signed in
// to each, and splits them into tracked and untracked by the user's choice. Only reads: the agents'
// files are never written. Nothing here fails: a missing, unreadable or malformed file leaves the
// values it would have given absent.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Accounts.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

namespace AccountDiscovery {

// The agents whose row's folder has accounts (claude, codex), in the order of AgentID.
const std::vector<AgentID>& agents();

// The agent's primary configuration folder as its reader reads it (AgentFolder::primary of its
// row). Empty for an agent without accounts.
std::string primaryRoot(AgentID agent, const ProviderContext& context);

struct Found {
    std::vector<AgentAccount> tracked;
    std::vector<AgentAccount> untracked;
    bool operator==(const Found&) const = default;
};

// The primary folder first (whether it exists or not), then the home folder's directories whose
// names begin with the row's folder name (".claude", ".codex"; not equal to it) and that look like a
// configuration folder, by name, then the folders the user added that exist; each physical folder
// once (links resolved). Each account is filled by its row's account reader. A root listed in
// `untracked` goes to `untracked`. Agents without accounts: two empty lists.
Found discover(AgentID agent, const ProviderContext& context, const std::vector<std::string>& added,
               const std::set<std::string>& untracked);

// Whether the folder holds one of the markers of the agent's row (codex: a "sessions" folder or an
// "auth.json"; claude: a "projects" folder, the folder's account file, or a ".credentials.json").
// Agents without accounts: false.
bool looksLikeConfig(AgentID agent, const std::string& path, const ProviderContext& context);

}  // namespace AccountDiscovery

namespace ClaudeAccountFile {

struct Identity {
    std::optional<std::string> account;       // "accountUuid"
    std::optional<std::string> organization;  // "organizationUuid"
    bool operator==(const Identity&) const = default;
};

// home + "/.claude.json" for the default folder (home + "/.claude", compared as given), else
// root + "/.claude.json".
std::string path(const std::string& root, const std::string& home);
// The "oauthAccount" of the folder's account file, through a process-wide memo keyed by the file's
// fingerprint; while the file is half-written the last good parse answers.
std::optional<JSONObject> oauthAccount(const std::string& root, const std::string& home);
std::optional<Identity> identity(const std::string& root, const std::string& home);
// Fills e-mail, account id, signed-in, organisation (team and enterprise plans) and plan.
void read(const std::string& root, const std::string& home, AgentAccount& account);
// "Max" (with "20x" and the like from the tier), "Pro", "Team", "Enterprise"; none otherwise.
std::optional<std::string> plan(std::string_view type, const std::optional<std::string>& tier);

}  // namespace ClaudeAccountFile

namespace CodexAccountFile {
// The vendor's namespaced authentication claim in an ID token.
inline constexpr std::string_view authClaim = "https://api.openai.com/auth";
// The claims of a JSON Web Token (its payload, base64url); the signature is not verified.
std::optional<JSONObject> jwtClaims(std::string_view token);
void read(const std::string& root, AgentAccount& account);
}  // namespace CodexAccountFile

namespace ClaudeKeychainName {
inline constexpr std::string_view base = "Claude Code-credentials";
// Service names to try, in order: the base name first for the default folder, then
// "Claude Code-credentials-" + the first four bytes of SHA-256 of each path form (as given, with a
// final "/", in NFC, with "~" for the home folder, with links resolved).
std::vector<std::string> candidates(const std::string& root, const std::string& home);
}  // namespace ClaudeKeychainName

}  // namespace ludrel
