/*
 * Settles the layout from the first line with a telling key, then either hands on the bare line
 * itself or unwraps its payload, asks the replay gate and reads the session header. Layout, header
 * and gate carry over between calls, so one walker serves one file, read from its start.
 */
#include "Ludrel/Providers/Codex/CodexWalker.h"

#include "Ludrel/Providers/Codex/CodexSurface.h"
#include "Ludrel/Util/Dates.h"

namespace ludrel {

std::optional<CodexWalker::Record> CodexWalker::accept(const JSONObject& line) {
    if (!bare) {
        if (line.contains("payload")) {
            bare = false;
        } else if (line.contains("type")) {
            bare = true;
        } else if (line.contains("record_type")) {
        } else if (line.contains("id")) {
            bare = true;
            metaSeen = true;
            return std::nullopt;
        }
    }
    std::optional<double> ts;
    if (auto t = line.strView("timestamp")) ts = DateParse::iso(*t);

    if (bare && *bare) {
        if (line.contains("record_type")) return std::nullopt;
        if (!line.strView("type")) return std::nullopt;
        return Record{"response_item", &line, ts};
    }

    std::string type(line.strView("type").value_or(""));
    const JSONObject* payload = line.dict("payload");
    if (!payload) return std::nullopt;
    if (gate.isInherited(type, *payload, line, ts)) return std::nullopt;
    // Only the first header that is not inherited sets the parent and arms the gate; later ones
    // can at most fill in a missing folder. A header with "history_base" names its parent without
    // arming the gate.
    if (type == "session_meta" && !metaSeen) {
        metaSeen = true;
        cwd = payload->nonEmpty("cwd");
        auto surface = CodexSurface::classify(payload->str("originator"), payload->find("source"), payload->str("thread_source"));
        parent = payload->nonEmpty("forked_from_id");
        if (!parent) parent = surface.parent;
        if (!parent) parent = payload->nonEmpty("parent_thread_id");
        if (parent && !payload->contains("history_base"))
            gate.arm(payload->nonEmpty("id"), ts, payload->int_("subagent_history_start_ordinal"));
    } else if (type == "session_meta" || type == "turn_context") {
        if (!cwd) cwd = payload->nonEmpty("cwd");
    }
    return Record{std::move(type), payload, ts};
}

}  // namespace ludrel
