/*
 * Sorts a session by where it was started, through a chain of tests in which the first match
 * returns. A structured source is looked at first, then the thread source, and last the
 * lower-cased originator and source texts, so a spawned session keeps its label whatever its
 * originator says. Only the spawn case fills in the parent, nickname and role.
 */
#include "Ludrel/Providers/Codex/CodexSurface.h"

#include <utf8proc.h>

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

CodexSurface make(std::string label, bool programmatic) {
    CodexSurface s;
    s.label = std::move(label);
    s.programmatic = programmatic;
    return s;
}

// Decodes one UTF-8 character and puts its upper-case form before the untouched rest, which starts
// n bytes in because the two forms can differ in length. Empty or undecodable text gives n <= 0
// and comes back unchanged.
std::string upperFirst(const std::string& text) {
    utf8proc_int32_t scalar = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                    static_cast<utf8proc_ssize_t>(text.size()), &scalar);
    if (n <= 0) return text;
    utf8proc_uint8_t buf[4];
    const auto m = utf8proc_encode_char(utf8proc_toupper(scalar), buf);
    return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(m)) + text.substr(static_cast<size_t>(n));
}

}  // namespace

CodexSurface CodexSurface::classify(const std::optional<std::string>& originator, const JSONValue* source,
                                    const std::optional<std::string>& threadSource) {
    const std::string o = originator ? SearchText::lowercased(*originator) : std::string();
    std::optional<std::string> t;
    if (source && source->isString()) t = *source->string();

    if (const JSONObject* obj = source ? source->object() : nullptr) {
        if (const JSONValue* sub = obj->find("subagent")) {
            if (const std::string* text = sub->string()) {
                if (*text == "review") return make("Review", true);
                if (*text == "compact") return make("Compact", true);
                return make("Subagent", true);
            }
            if (const JSONObject* subObj = sub->object()) {
                if (const JSONObject* spawn = subObj->dict("thread_spawn")) {
                    CodexSurface s = make("Subagent", true);
                    s.parent = spawn->nonEmpty("parent_thread_id");
                    s.nickname = spawn->nonEmpty("agent_nickname");
                    s.role = spawn->nonEmpty("agent_role");
                    if (!s.role) s.role = spawn->nonEmpty("agent_type");
                    return s;
                }
                if (auto other = subObj->strView("other"); other && *other == "guardian") return make("Review", true);
            }
            return make("Subagent", true);
        }
        if (obj->contains("internal")) return make("Internal", true);
        // Does not return: the custom text stands in for a source string, so a custom "exec" can
        // still become Exec below.
        if (auto custom = obj->nonEmpty("custom")) t = std::move(custom);
    }

    if (threadSource) {
        if (*threadSource == "subagent") return make("Subagent", true);
        if (*threadSource == "guardian_review") return make("Review", true);
        if (*threadSource == "memory_consolidation") return make("Internal", true);
    }

    const std::string s = t ? SearchText::lowercased(*t) : std::string();
    // Order decides from here on: an originator holding "sdk" with source "exec" is SDK, and
    // source "cli" beats an originator holding "desktop".
    if (FastText::contains(o, "sdk")) return make("SDK", true);
    if (s == "exec" || o == "codex_exec") return make("Exec", true);
    if (s == "cli") return make("CLI", false);
    if (o.starts_with("codex ")) return make("Desktop", false);
    if (FastText::contains(o, "desktop")) return make("Desktop", false);
    if (o == "codex_vscode") return make("VS Code", false);
    if (s == "mcp") return make("MCP", true);
    if (o == "codex_cli_rs" || o == "codex-tui") return make("CLI", false);
    if (o == "codex_atlas") return make("Atlas", false);
    if (FastText::contains(o, "mobile")) return make("Mobile", false);
    if (FastText::contains(o, "web")) return make("Web", false);
    if (FastText::contains(o, "cca")) return make("Cloud", false);
    // Tested after the originator, so source "vscode" with an originator holding "web" gives Web.
    if (s == "vscode") return make("VS Code", false);
    // Takes the text as written, not its lower-cased copy: "myTool" becomes "MyTool".
    if (t && !s.empty() && s != "unknown") return make(upperFirst(*t), false);
    return make("CLI", false);
}

}  // namespace ludrel
