#include "Ludrel/Providers/Cline/ClineStores.h"

#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace ClineStores {

const Variant& cline() {
    static const Variant v{
        AgentID::cline,
        {"saoudrizwan.claude-dev"},
        std::nullopt,
        {"cline"},
        [](const ProviderContext& ctx) { return std::vector<std::string>{clineDataDir(ctx)}; },
        std::nullopt,
    };
    return v;
}

const Variant& roo() {
    static const Variant v{
        AgentID::roo,
        {"rooveterinaryinc.roo-cline", "rooveterinaryinc.roo-code", "roovscode.roo-cline", "roovscode.roo-code",
         "rooveterinaryinc.roo-code-nightly"},
        std::string("roo-cline"),
        {"roo"},
        [](const ProviderContext& ctx) { return std::vector<std::string>{ctx.home + "/.vscode-mock/global-storage"}; },
        std::string("roo --session-id %@"),
    };
    return v;
}

const Variant& kilo() {
    static const Variant v{
        AgentID::kilo,
        {"kilocode.kilo-code"},
        std::string("kilo-code"),
        {"kilo", "kilocode"},
        [](const ProviderContext& ctx) { return std::vector<std::string>{ctx.home + "/.kilocode/cli/global"}; },
        std::nullopt,
    };
    return v;
}

std::string clineDataDir(const ProviderContext& ctx) {
    if (auto dir = ctx.envValue("CLINE_DATA_DIR")) return PathDisplay::expand(*dir, ctx.home);
    if (auto dir = ctx.envValue("CLINE_DIR")) return PathDisplay::expand(*dir, ctx.home) + "/data";
    return ctx.home + "/.cline/data";
}

std::string formatResume(const std::string& format, const std::string& identifier) {
    const std::string quoted = ShellQuote::quote(identifier);
    std::string out;
    out.reserve(format.size() + quoted.size());
    for (size_t i = 0; i < format.size();) {
        if (format.compare(i, 2, "%@") == 0) {
            out += quoted;
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

}  // namespace ClineStores

}  // namespace ludrel
