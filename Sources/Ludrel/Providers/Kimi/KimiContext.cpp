/*
 * Reads a message log in two independent ways. The builder path feeds each line to ingest, which
 * turns one chat message into KimiBuilder steps, and sets the times once the whole log is in. The
 * event path goes over the log again by itself and yields only calls and results, in the order of
 * their lines.
 */
#include "Ludrel/Providers/Kimi/KimiContext.h"

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::KimiContext {

// A tool message changes the builder yet returns false, so a log of tool results alone gives no
// session.
bool ingest(KimiBuilder& b, const JSONView& m) {
    const auto role = m.strView("role");
    if (!role) return false;
    if (*role == "user") {
        const JSONView content = m.find("content");
        b.notePrompt(KimiBuilder::inputText(content), KimiBuilder::inputImages(content), std::nullopt, true);
        return true;
    }
    if (*role == "assistant") {
        b.noteMessage();
        forEachDict(m, "tool_calls", [&](const JSONView& call) {
            const JSONView function = call.dict("function");
            const std::string name = function.str("name").value_or("tool");
            const std::optional<std::string> id = call.str("id");
            b.noteToolCall(name, id);
            if (!KimiBuilder::writes(name)) return;
            // The arguments are JSON held inside a text, such as "{\"path\":\"a.txt\"}", so they
            // need a parse of their own. If that gives no object, the call stays counted but no
            // path is recorded.
            if (auto args = function.strView("arguments"))
                if (auto parsed = JSONLine::parseNested(*args); parsed && parsed->isObject()) b.noteWriteArgs(id, *parsed);
        });
        return true;
    }
    if (*role == "tool") b.noteToolResult(m.str("tool_call_id"), false, std::nullopt);
    return false;
}

std::vector<KimiEvent> events(const std::string& path) {
    std::vector<KimiEvent> out;
    JSONL::objects(path, [&](JSONObject&& m) {
        const auto role = m.strView("role");
        if (role == std::optional<std::string_view>("assistant")) {
            for (const JSONObject* call : m.dicts("tool_calls")) {
                KimiEvent e;
                e.kind = KimiEvent::Kind::call;
                // A call without an id carries an empty text here, while a result without one
                // carries none.
                e.call.id = call->str("id").value_or("");
                if (const JSONObject* function = call->dict("function")) {
                    e.call.name = function->str("name").value_or("tool");
                    e.call.args = function->str("arguments").value_or("");
                }
                out.push_back(std::move(e));
            }
        } else if (role == std::optional<std::string_view>("tool")) {
            KimiEvent e;
            e.kind = KimiEvent::Kind::result;
            e.id = m.str("tool_call_id");
            out.push_back(std::move(e));
        }
    });
    return out;
}

std::optional<KimiBuilder> builder(const std::string& path, std::string nativeID, std::optional<std::string> parentID,
                                   std::optional<std::string> cwd, std::optional<std::string> model) {
    KimiBuilder b(path, std::move(nativeID), std::move(parentID), std::move(cwd), std::move(model));
    bool sawMessage = false;
    const JSONL::ReadResult read = JSONL::forEachLine(path, 0, [&](std::string_view line) {
        // The |= runs ingest for every message; a short-circuiting || would stop feeding the
        // builder after the first hit.
        if (auto m = JSONLine::parse(line, true); m && m->isObject()) sawMessage |= ingest(b, *m);
        return true;
    });
    if (read.trailing)
        if (auto m = JSONLine::parse(*read.trailing, false); m && m->isObject()) sawMessage |= ingest(b, *m);
    if (!sawMessage) return std::nullopt;
    // Without a fingerprint both times stay as the messages left them, and the builder is still
    // returned.
    if (auto fp = FileFingerprint::of(path)) {
        b.firstTs = fp->mtime();
        b.lastTs = fp->mtime();
    }
    return b;
}

}  // namespace ludrel::KimiContext
