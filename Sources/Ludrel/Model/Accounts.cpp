#include "Ludrel/Model/Accounts.h"

#include <cstdio>

#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

void AgentAccount::Login::fields(Archive& ar) {
    ar("email", email);
    ar("organization", organization);
    ar("plan", plan);
    ar("accountUUID", accountUUID);
}

std::string AgentAccount::id() const { return AccountTag::id(agent, tag()); }

std::optional<std::string> AgentAccount::tag() const {
    if (isPrimary) return std::nullopt;
    return AccountTag::of(root);
}

std::string AgentAccount::folder() const { return PathDisplay::abbreviate(root, PathDisplay::home()); }

AgentAccount AgentAccount::applying(const std::optional<Login>& login) const {
    AgentAccount out = *this;
    if (!login) return out;
    out.email = login->email;
    out.organization = login->organization;
    out.plan = login->plan;
    out.accountUUID = login->accountUUID;
    return out;
}

void AgentAccount::fields(Archive& ar) {
    ar("agent", agent);
    ar("root", root);
    ar("isPrimary", isPrimary);
    ar("email", email);
    ar("organization", organization);
    ar("plan", plan);
    ar("accountUUID", accountUUID);
    ar("signedIn", signedIn);
}

namespace AccountTag {

std::string of(std::string_view root, std::string_view home) {
    const std::string r = AccountRoots::standard(root, home);
    const uint64_t h = AppendMark::fnv(r);
    const uint32_t folded = static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", folded);
    return buf;
}

std::string of(std::string_view root) { return of(root, PathDisplay::home()); }

std::optional<std::pair<AgentID, std::optional<std::string>>> split(std::string_view id) {
    // Skip leading "~"s: the first piece starts at the first other character.
    size_t start = id.find_first_not_of('~');
    if (start == std::string_view::npos) return std::nullopt;
    const size_t cut = id.find('~', start);
    std::string_view first = id.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
    auto agent = agentIDFromRaw(first);
    if (!agent) return std::nullopt;
    std::optional<std::string> tag;
    if (cut != std::string_view::npos && cut + 1 < id.size()) tag = std::string(id.substr(cut + 1));
    return std::make_pair(*agent, tag);
}

}  // namespace AccountTag

namespace AccountRoots {

std::string standard(std::string_view path, std::string_view home) {
    std::string out;
    if (path == "~") out = std::string(home);
    else if (path.substr(0, 2) == "~/") out = std::string(home) + std::string(path.substr(1));
    else out = std::string(path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::optional<std::string> root(std::string_view path, const std::vector<std::string>& roots) {
    const std::string* best = nullptr;
    for (const std::string& r : roots) {
        const bool holds = path == r || (path.size() > r.size() && path.substr(0, r.size()) == r && path[r.size()] == '/');
        if (holds && (!best || r.size() > best->size())) best = &r;
    }
    if (!best) return std::nullopt;
    return *best;
}

int64_t tag(std::vector<CachedSource>& sources, const std::vector<std::string>& roots, std::string_view primary) {
    int64_t changed = 0;
    if (sources.empty()) return 0;
    if (roots.size() == 1 && roots.front() == primary) {
        for (CachedSource& source : sources) {
            bool any = false;
            for (const SessionSummary& s : source.summaries) any = any || s.account().has_value();
            if (!any) continue;
            for (SessionSummary& s : source.summaries.edit()) s.setAccount(std::nullopt);
            ++changed;
        }
        return changed;
    }
    for (CachedSource& source : sources) {
        if (source.summaries.empty()) continue;
        std::optional<std::string> wanted;
        if (auto r = root(source.key, roots); r && *r != primary) wanted = AccountTag::of(*r);
        bool differs = false;
        for (const SessionSummary& s : source.summaries)
            if (s.account() != wanted) differs = true;
        if (!differs) continue;
        for (SessionSummary& s : source.summaries.edit()) s.setAccount(wanted);
        ++changed;
    }
    return changed;
}

}  // namespace AccountRoots

}  // namespace ludrel
