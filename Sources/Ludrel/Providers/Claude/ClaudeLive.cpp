// The Claude reader's live state: Claude Code's registry of its running processes combined with the
// generic rule of the live heuristics.

#include <limits>

#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

namespace {

// The text case hands on a view into `v`, not a copy, so the result is to be used while `v` is
// alive. Null, arrays and objects become the empty alternative.
DateParse::Value dateValue(const JSONValue& v) {
    switch (v.kind()) {
    case JSONValue::Kind::boolean: return *v.bool_();
    case JSONValue::Kind::integer: return std::get<int64_t>(v.variant());
    case JSONValue::Kind::unsignedInteger: return std::get<uint64_t>(v.variant());
    case JSONValue::Kind::number: return std::get<double>(v.variant());
    case JSONValue::Kind::string: return std::string_view(*v.string());
    default: return std::monostate{};
    }
}

// Both the id and the agent must match: a registry file left behind with pid 4321 does not count
// once another program holds that id.
bool isClaudeProcess(const ProcessSnapshot& processes, int32_t pid) {
    for (const AgentProcess& p : processes.processes)
        if (p.pid == pid && p.agent == AgentID::claude) return true;
    return false;
}

}  // namespace

// Reads each root's "sessions" folder into a map keyed by session id, skipping files that give no
// usable id and pid or whose process is not alive. The snapshot is compared by address: only the
// shared `empty()` object selects the probe, while a taken snapshot without processes rules out
// every entry.
std::map<std::string, ClaudeProvider::LiveEntry> ClaudeProvider::liveRegistry(const ProviderContext& ctx,
                                                                              const ProcessSnapshot& processes) {
    std::map<std::string, LiveEntry> out;
    for (const std::string& r : roots(ctx)) {
        const std::string folder = r + "/sessions";
        for (const FS::Entry& entry : FS::entries(folder)) {
            if (entry.isDir || !entry.name.ends_with(".json")) continue;
            std::optional<JSONValue> value = FS::readJSON(folder + "/" + entry.name);
            const JSONObject* o = value ? value->object() : nullptr;
            if (!o) continue;
            auto sessionID = o->str("sessionId");
            auto pid = o->int_("pid");
            if (!sessionID || !pid) continue;
            // Checked before the cast, which would otherwise turn 4294967297 into pid 1.
            if (*pid < 1 || *pid > std::numeric_limits<int32_t>::max()) continue;
            const int32_t p = static_cast<int32_t>(*pid);
            // A taken snapshot is the stronger proof: it knows the process is Claude Code, where the
            // null signal only knows that some process holds the id.
            const bool alive = &processes != &ProcessSnapshot::empty() ? isClaudeProcess(processes, p)
                                                                        : ProcessProbe::isAlive(p);
            if (!alive) continue;
            LiveEntry live;
            live.pid = p;
            live.status = o->str("status");
            // Presence decides, not readability: `updatedAt` is looked at only when
            // `statusUpdatedAt` is missing altogether.
            if (const JSONValue* at = o->find("statusUpdatedAt")) live.updatedAt = DateParse::epoch(dateValue(*at));
            else if (const JSONValue* at2 = o->find("updatedAt")) live.updatedAt = DateParse::epoch(dateValue(*at2));
            // When several files name one session, the last one read wins.
            out[*sessionID] = std::move(live);
        }
    }
    return out;
}

// Starts from the states the modification times give and lets the registry add or change entries;
// it removes none.
std::map<std::string, LiveState> ClaudeProvider::liveStates(const SessionList& sessions,
                                                            const ProviderContext& ctx,
                                                            const ProcessSnapshot& processes) const {
    auto lastWrite = [](const SessionSummary& s) { return LiveHeuristics::lastTimedWrite(s, "timestamp"); };
    std::map<std::string, LiveState> states =
        LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::claude, lastWrite);
    const std::map<std::string, LiveEntry> registry = liveRegistry(ctx, processes);
    if (registry.empty()) return states;
    for (const SessionSummary& s : sessions) {
        // The registry is keyed by the native id, the states by `id()`.
        auto entry = registry.find(s.nativeID());
        if (entry == registry.end()) continue;
        const std::string& key = s.id();
        auto generic = states.find(key);
        // A busy process stays running only if the generic rule agrees; with any other generic
        // state, or none, it is waiting. A missing status compares unequal and takes the branch
        // below.
        if (entry->second.status == "busy") {
            states[key] = generic != states.end() && generic->second == LiveState::running ? LiveState::running
                                                                                           : LiveState::waiting;
        } else if (generic == states.end()) {
            // A live process that is not busy only fills a gap, so a state found by the generic
            // rule stands.
            states[key] = LiveState::open;
        }
    }
    return states;
}

}  // namespace ludrel
