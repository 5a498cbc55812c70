#include "Ludrel/Model/AccountDiscovery.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Sha256.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    return path;
}

std::optional<std::string> readFile(const std::string& path) {
    std::string bytes;
    if (FS::readWhole(path, bytes)) return std::nullopt;
    return bytes;
}

// The memo of Claude Code account files: path -> (fingerprint, "oauthAccount" or none) of the last
// file that parsed.
struct Memo {
    std::mutex lock;
    std::unordered_map<std::string, std::pair<FileFingerprint, std::optional<JSONObject>>> entries;
};

Memo& memo() {
    static Memo m;
    return m;
}

}  // namespace

// ---------------------------------------------------------------- discovery

namespace AccountDiscovery {

const std::vector<AgentID>& agents() {
    static const std::vector<AgentID> list = [] {
        std::vector<AgentID> out;
        for (AgentID agent : allAgentIDs())
            if (agentTraits(agent).hasAccounts()) out.push_back(agent);
        return out;
    }();
    return list;
}

std::string primaryRoot(AgentID agent, const ProviderContext& context) {
    const AgentTraits& traits = agentTraits(agent);
    return traits.hasAccounts() ? traits.folder->primary(agent, context) : std::string();
}

bool looksLikeConfig(AgentID agent, const std::string& path, const ProviderContext& context) {
    const AgentTraits& traits = agentTraits(agent);
    return traits.hasAccounts() && traits.folder->looksLikeConfig(path, context.home);
}

Found discover(AgentID agent, const ProviderContext& context, const std::vector<std::string>& added,
               const std::set<std::string>& untracked) {
    Found found;
    const AgentTraits& traits = agentTraits(agent);
    if (!traits.hasAccounts()) return found;
    const AgentFolder& folder = *traits.folder;
    const std::string& prefix = folder.folder;
    const std::string& home = context.home;
    const std::string primary = folder.primary(agent, context);
    std::vector<std::string> roots = {primary};
    std::set<std::string> seen = {resolved(primary)};

    std::vector<FS::Entry> entries = FS::entries(home);
    std::sort(entries.begin(), entries.end(), [](const FS::Entry& a, const FS::Entry& b) { return a.name < b.name; });
    for (const FS::Entry& e : entries) {
        if (!e.isDir || e.name.rfind(prefix, 0) != 0 || e.name == prefix) continue;
        const std::string path = home + "/" + e.name;
        if (!folder.looksLikeConfig(path, home)) continue;
        if (seen.insert(resolved(path)).second) roots.push_back(path);
    }
    for (const std::string& extra : added) {
        const std::string path = AccountRoots::standard(extra, home);
        if (!FS::isDir(path)) continue;
        if (seen.insert(resolved(path)).second) roots.push_back(path);
    }
    for (const std::string& r : roots) {
        AgentAccount account;
        account.agent = agent;
        account.root = r;
        account.isPrimary = r == primary;
        folder.readAccount(r, home, account);
        (untracked.count(r) ? found.untracked : found.tracked).push_back(std::move(account));
    }
    return found;
}

}  // namespace AccountDiscovery

// ---------------------------------------------------------------- Claude Code's account file

namespace ClaudeAccountFile {

std::string path(const std::string& root, const std::string& home) {
    if (root == home + "/.claude") return home + "/.claude.json";
    return root + "/.claude.json";
}

std::optional<JSONObject> oauthAccount(const std::string& root, const std::string& home) {
    const std::string file = path(root, home);
    const std::optional<FileFingerprint> fp = FileFingerprint::of(file);
    if (!fp) return std::nullopt;
    Memo& m = memo();
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (auto it = m.entries.find(file); it != m.entries.end() && it->second.first == *fp) return it->second.second;
    }
    std::optional<JSONObject> top;
    if (auto bytes = readFile(file)) top = JSONText::parseObject(*bytes);
    std::lock_guard<std::mutex> guard(m.lock);
    if (!top) {
        // Half-written or unreadable: the last good parse answers, and the next call reads again.
        if (auto it = m.entries.find(file); it != m.entries.end()) return it->second.second;
        return std::nullopt;
    }
    std::optional<JSONObject> account;
    if (const JSONObject* o = top->dict("oauthAccount")) account = *o;
    m.entries[file] = {*fp, account};
    return account;
}

std::optional<Identity> identity(const std::string& root, const std::string& home) {
    std::optional<JSONObject> o = oauthAccount(root, home);
    if (!o) return std::nullopt;
    Identity id{o->nonEmpty("accountUuid"), o->nonEmpty("organizationUuid")};
    if (!id.account && !id.organization) return std::nullopt;
    return id;
}

void read(const std::string& root, const std::string& home, AgentAccount& account) {
    std::optional<JSONObject> o = oauthAccount(root, home);
    if (!o) return;
    account.email = o->nonEmpty("emailAddress");
    account.accountUUID = o->nonEmpty("accountUuid");
    account.signedIn = account.accountUUID.has_value() || account.email.has_value();
    const std::string type = o->str("organizationType").value_or("");
    if (type.find("team") != std::string::npos || type.find("enterprise") != std::string::npos)
        account.organization = o->nonEmpty("organizationName");
    std::optional<std::string> tier = o->str("userRateLimitTier");
    if (!tier) tier = o->str("organizationRateLimitTier");
    account.plan = plan(type, tier);
}

std::optional<std::string> plan(std::string_view type, const std::optional<std::string>& tier) {
    if (type == "claude_max") {
        if (tier && tier->size() >= 2 && tier->back() == 'x') {
            size_t start = tier->size() - 1;
            while (start > 0 && std::isdigit(static_cast<unsigned char>((*tier)[start - 1]))) --start;
            if (start < tier->size() - 1) return "Max " + tier->substr(start);
        }
        return "Max";
    }
    if (type == "claude_pro") return "Pro";
    if (type == "claude_team") return "Team";
    if (type == "claude_enterprise") return "Enterprise";
    return std::nullopt;
}

}  // namespace ClaudeAccountFile

// ---------------------------------------------------------------- Codex's account file

namespace CodexAccountFile {

namespace {
std::optional<std::string> base64Decode(std::string_view in) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '=') {
            // Only in the last two places.
            if (i + 2 < in.size()) return std::nullopt;
            ++padding;
            continue;
        }
        if (padding) return std::nullopt;
        const size_t v = alphabet.find(c);
        if (v == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}
}  // namespace

std::optional<JSONObject> jwtClaims(std::string_view token) {
    std::vector<std::string_view> pieces;
    while (!token.empty()) {
        const size_t dot = token.find('.');
        std::string_view piece = token.substr(0, dot);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        token.remove_prefix(dot + 1);
    }
    if (pieces.size() < 2) return std::nullopt;
    std::string payload(pieces[1]);
    for (char& c : payload) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (payload.size() % 4 != 0) payload += '=';
    std::optional<std::string> bytes = base64Decode(payload);
    if (!bytes) return std::nullopt;
    return JSONText::parseObject(*bytes);
}

void read(const std::string& root, AgentAccount& account) {
    std::optional<JSONValue> value = FS::readJSON(root + "/auth.json");
    const JSONObject* top = value ? value->object() : nullptr;
    if (!top) return;
    if (const JSONObject* tokens = top->dict("tokens")) {
        std::optional<JSONObject> claims;
        if (auto idToken = tokens->strView("id_token")) claims = jwtClaims(*idToken);
        if (claims) {
            const JSONObject* auth = claims->dict(authClaim);
            account.email = claims->nonEmpty("email");
            account.plan.reset();
            if (auth) {
                if (auto p = auth->nonEmpty("chatgpt_plan_type")) {
                    std::string word = *p;
                    bool start = true;
                    for (char& c : word) {
                        const unsigned char u = static_cast<unsigned char>(c);
                        if (std::isspace(u)) {
                            start = true;
                            continue;
                        }
                        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
                        start = false;
                    }
                    account.plan = word;
                }
            }
            account.accountUUID = tokens->nonEmpty("account_id");
            if (!account.accountUUID && auth) account.accountUUID = auth->nonEmpty("chatgpt_account_id");
            account.signedIn = true;
            return;
        }
        if (tokens->contains("access_token")) {
            account.signedIn = true;
            return;
        }
    }
    if (top->nonEmpty("OPENAI_API_KEY")) {
        account.signedIn = true;
        account.plan = "API key";
    }
}

}  // namespace CodexAccountFile

// ---------------------------------------------------------------- keychain service names

namespace ClaudeKeychainName {

std::vector<std::string> candidates(const std::string& root, const std::string& home) {
    const std::string s = AccountRoots::standard(root, home);
    std::vector<std::string> forms;
    auto add = [&](std::string form) {
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
    };
    add(s);
    add(s + "/");
    if (utf8proc_uint8_t* nfc = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(s.c_str()))) {
        add(reinterpret_cast<const char*>(nfc));
        std::free(nfc);
    }
    if (s.size() > home.size() + 1 && s.compare(0, home.size() + 1, home + "/") == 0) add("~" + s.substr(home.size()));
    add(resolved(s));

    std::vector<std::string> out;
    if (s == home + "/.claude") out.emplace_back(base);
    for (const std::string& form : forms) {
        const Sha256::Digest digest = Sha256::of(form);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
        out.push_back(std::string(base) + "-" + hex);
    }
    return out;
}

}  // namespace ClaudeKeychainName

}  // namespace ludrel
