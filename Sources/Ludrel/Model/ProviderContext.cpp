/*
 * Copies the process's home folder, environment and clock into one plain value, then answers path
 * questions from that value alone. After `current` has filled the fields the other methods read
 * nothing else of the process's environment, so a variable changed later does not show in a
 * context already made. The XDG getters share `envValue`, so a blank variable counts as unset and
 * gives way to a folder under `home`.
 */
#include "Ludrel/Model/ProviderContext.h"

#include <chrono>
#include <cstring>

#include "Ludrel/Util/Text.h"

extern char** environ;

namespace ludrel {

ProviderContext ProviderContext::current(std::map<AgentID, std::string> overrides,
                                         std::map<AgentID, std::vector<std::string>> roots) {
    ProviderContext ctx;
    ctx.home = PathDisplay::home();
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        // Split at the first "=", so "A=b=c" gives A the value "b=c". `emplace` keeps the first
        // entry when a name comes twice.
        ctx.env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
    ctx.includeProgrammatic = true;
    ctx.overrides = std::move(overrides);
    ctx.roots = std::move(roots);
    ctx.now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return ctx;
}

std::string ProviderContext::path(std::string_view p) const {
    if (!p.empty() && p.front() == '/') return std::string(p);
    // A folder override typed as "~/x" means the home folder's x, not a folder named "~".
    if (p == "~" || p.substr(0, 2) == "~/") return PathDisplay::expand(p, home);
    // With home "/home/u", "x/y" becomes "/home/u/x/y". "~bob/x" lands here too and keeps its "~"
    // as a plain character.
    std::string out = home;
    out += '/';
    out += p;
    return out;
}

std::optional<std::string> ProviderContext::envValue(std::string_view name) const {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return trimmedNonEmpty(it->second);
}

std::string ProviderContext::appSupport() const { return xdgConfig(); }

std::string ProviderContext::xdgData() const {
    if (auto v = envValue("XDG_DATA_HOME")) return *v;
    return home + "/.local/share";
}

std::string ProviderContext::xdgConfig() const {
    if (auto v = envValue("XDG_CONFIG_HOME")) return *v;
    return home + "/.config";
}

std::string ProviderContext::xdgState() const {
    if (auto v = envValue("XDG_STATE_HOME")) return *v;
    return home + "/.local/state";
}

std::string ProviderContext::xdgCache() const {
    if (auto v = envValue("XDG_CACHE_HOME")) return *v;
    return home + "/.cache";
}

std::vector<std::string> ProviderContext::rootsFor(AgentID agent, const std::string& primary) const {
    auto it = roots.find(agent);
    if (it != roots.end()) return it->second;
    return {primary};
}

}  // namespace ludrel
