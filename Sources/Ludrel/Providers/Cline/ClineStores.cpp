/*
 * Describes three agents as Variant tables and turns each into a list of existing task folders.
 * roots() gathers candidates from the user's override, then the known editors, then the variant's
 * cliRoots, and passes them all through one check that drops folders without task data and
 * repeats. customStoragePath() supplies the folder an editor's settings may name, and keeps its
 * answers in a memo shared by all callers. clineDataDir() and formatResume() stand apart from that
 * path: one feeds the Cline table, the other fills a resume template.
 */
#include "Ludrel/Providers/Cline/ClineStores.h"

#include <set>

#include "Ludrel/Providers/Kit/EditorHosts.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONC.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/RecentWrites.h"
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

// The order of the identifiers matters: roots() tries them in this order, and gives the first one
// as the state key of a custom storage folder.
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

namespace {

// The path with "." and ".." resolved and repeated and final slashes removed, for telling two
// spellings of one folder apart; never used to open anything.
std::string standardForm(const std::string& path) {
    // The parts are views into `path`, so nothing is copied until the result is joined.
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        // A ".." takes back the part before it, and at the top it is dropped:
        // "/home/u//x/../data/" leaves home, u, data and gives "/home/u/data".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) (out += '/') += part;
    if (out.empty()) return path.starts_with('/') ? "/" : ".";
    // The join puts a slash before every part, so a relative path loses the first one again.
    return path.starts_with('/') ? out : out.substr(1);
}

}  // namespace

std::vector<Root> roots(const Variant& variant, const ProviderContext& ctx) {
    std::vector<Root> out;
    std::set<std::string> seen;
    // The first spelling admitted wins, so the order of the calls below decides which source and
    // state database a folder reached twice is given. Only the comparison uses the standard form;
    // the Root keeps its path as found.
    auto admit = [&](Root root) {
        if (!FS::isDir(root.path + "/tasks") && !FS::isDir(root.path + "/state")) return;
        if (!seen.insert(standardForm(PathDisplay::expand(root.path, ctx.home))).second) return;
        out.push_back(std::move(root));
    };
    if (auto it = ctx.overrides.find(variant.agent); it != ctx.overrides.end() && !it->second.empty()) {
        std::string folder = PathDisplay::expand(it->second, ctx.home);
        // The check in `admit` appends "/tasks" itself, so an override naming the tasks folder is
        // cut back to its parent; 6 is the length of "/tasks".
        if (folder.ends_with("/tasks")) folder.erase(folder.size() - 6);
        admit(Root{folder, "Custom", std::nullopt, std::nullopt, std::nullopt, false});
    }
    for (const EditorHosts::Host& host : EditorHosts::all()) {
        const std::string user = EditorHosts::userDir(ctx, host);
        const std::string global = user + "/globalStorage";
        if (!FS::isDir(global)) continue;
        const std::string label(host.label), scheme(host.scheme), db = global + "/state.vscdb";
        for (const std::string& id : variant.extensionIDs) admit(Root{global + "/" + id, label, scheme, db, id, false});
        if (!variant.settingsPrefix) continue;
        if (std::optional<std::string> custom =
                customStoragePath(user + "/settings.json", *variant.settingsPrefix + ".customStoragePath", ctx.home)) {
            // A custom folder's path does not tell which extension it belongs to, so the variant's
            // first identifier stands in as its key.
            std::optional<std::string> key;
            if (!variant.extensionIDs.empty()) key = variant.extensionIDs.front();
            admit(Root{*custom, label, scheme, db, key, false});
        }
    }
    for (std::string& folder : variant.cliRoots(ctx))
        admit(Root{std::move(folder), "CLI", std::nullopt, std::nullopt, std::nullopt, true});
    return out;
}

std::optional<std::string> customStoragePath(const std::string& settingsPath, const std::string& key,
                                             const std::string& home) {
    static MemoCache<std::optional<std::string>> memo(2000);
    // A file written within the window of recent writes has a stamp a write to come may share: it
    // is read afresh, under a stamp no other call gives.
    const std::optional<std::string> stamp = RecentWrites::now().stamp(settingsPath);
    if (!stamp) return std::nullopt;
    // The home folder is part of the key because the kept value has "~" already expanded. A
    // missing setting is kept too, so an unchanged file without it is not parsed again.
    return memo.get(MemoKey::of(settingsPath).with(key).with(*stamp).with(home), [&]() -> std::optional<std::string> {
        std::string bytes;
        // A true result here is an error; the read is limited to 16 MiB.
        if (FS::readWhole(settingsPath, bytes, 16 << 20)) return std::nullopt;
        const std::optional<JSONObject> settings = JSONText::parseObject(JSONC::strip(bytes));
        if (!settings) return std::nullopt;
        const std::optional<std::string> value = settings->str(key);
        const std::optional<std::string> trimmed = value ? trimmedNonEmpty(*value) : std::nullopt;
        if (!trimmed) return std::nullopt;
        return PathDisplay::expand(*trimmed, home);
    });
}

std::vector<std::pair<std::string, std::string>> extensionFolders(const Variant& variant, const ProviderContext& ctx) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [host, user] : EditorHosts::userDirs(ctx))
        for (const std::string& id : variant.extensionIDs)
            if (std::string folder = user + "/globalStorage/" + id; FS::isDir(folder))
                out.emplace_back(std::string(host.label), std::move(folder));
    return out;
}

std::string clineDataDir(const ProviderContext& ctx) {
    // CLINE_DATA_DIR names the data folder itself, while CLINE_DIR names its parent: "~/c" in the
    // second gives "<home>/c/data".
    if (auto dir = ctx.envValue("CLINE_DATA_DIR")) return PathDisplay::expand(*dir, ctx.home);
    if (auto dir = ctx.envValue("CLINE_DIR")) return PathDisplay::expand(*dir, ctx.home) + "/data";
    return ctx.home + "/.cline/data";
}

std::string formatResume(const std::string& format, const std::string& identifier) {
    const std::string quoted = ShellQuote::quote(identifier);
    std::string out;
    out.reserve(format.size() + quoted.size());
    // One pass over the template, never over what was inserted, so an identifier that itself
    // contains "%@" stays as it is. A lone "%" at the end compares unequal and is copied.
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
