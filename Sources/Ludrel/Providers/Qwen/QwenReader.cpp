/*
 * Reads one chat log at a time for its transcript, for the files its tool calls touched, and for
 * the values a new record must repeat. The functions keep nothing between calls. For the files, a
 * call waits under its id until its result arrives, and only then can it count.
 */
#include "Ludrel/Providers/Qwen/QwenReader.h"

#include <map>
#include <system_error>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Gemini/GeminiEdits.h"
#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Qwen/QwenText.h"
#include "Ludrel/Providers/Qwen/QwenTranscriptParser.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::QwenReader {

ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming) {
    return ResumableJSONL::transcript(path, resuming, [] { return QwenTranscriptParser(); });
}

ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd) {
    struct Call {
        std::string name;
        std::optional<JSONObject> args;
        std::optional<std::string> cwd;
        std::optional<double> at;
    };
    std::map<std::string, Call> pending;
    ArtifactCollector collector;
    JSONL::objects(path, [&](JSONObject&& r) {
        if (r.contains("forkedFrom")) return;
        std::optional<double> at;
        if (auto ts = r.strView("timestamp")) at = DateParse::iso(*ts);
        const JSONValue* message = r.dict("message") ? r.find("message") : nullptr;
        const auto type = r.strView("type");
        if (type == std::optional<std::string_view>("assistant")) {
            for (const JSONObject& call : GeminiParts::functionCalls(message)) {
                auto id = call.nonEmpty("id");
                if (!id) continue;
                const JSONObject* args = call.dict("args");
                auto recordCwd = r.nonEmpty("cwd");
                // The record's own folder comes before the caller's, and a second call with the
                // same id replaces the first.
                pending[*id] = Call{call.nonEmpty("name").value_or(""), args ? std::optional<JSONObject>(*args) : std::nullopt,
                                    recordCwd ? recordCwd : cwd, at};
            }
        } else if (type == std::optional<std::string_view>("tool_result")) {
            const JSONObject* result = r.dict("toolCallResult");
            std::optional<std::string> id = result ? result->nonEmpty("callId") : std::nullopt;
            // The id may be missing beside the result; then that of the first function response in
            // the message serves.
            if (!id) {
                const auto responses = GeminiParts::functionResponses(message);
                if (!responses.empty()) id = responses.front().nonEmpty("id");
            }
            if (!id) return;
            auto it = pending.find(*id);
            if (it == pending.end()) return;
            const Call call = std::move(it->second);
            // Taken out before the failure test, so a failed call does not stay open, and a
            // repeated result for the same id finds nothing and counts once.
            pending.erase(it);
            if (QwenText::failed(result)) return;
            // The time is the result's; the call's stands in when the result has none.
            GeminiEdits::apply(call.name, call.args ? &*call.args : nullptr, result ? result->find("resultDisplay") : nullptr,
                               call.cwd, at ? at : call.at, collector);
        }
    });
    return collector.build(true);
}

Anchors anchors(const std::string& path) {
    Anchors out;
    const std::vector<JSONObject> tail = JSONL::tailObjects(path, 1 << 20);
    // Searched from the newest record back, stopping at the first uuid.
    for (auto it = tail.rbegin(); it != tail.rend() && !out.last; ++it) out.last = it->nonEmpty("uuid");
    try {
        JSONL::forEachLine(path, 0, [&](std::string_view line) {
            auto first = JSONL::paddedObject(line);
            // Returning true goes on past a line that gives no object; the first that gives one
            // ends the read, even if it lacks either field.
            if (!first) return true;
            out.cwd = first->nonEmpty("cwd");
            out.version = first->nonEmpty("version");
            return false;
        });
    } catch (const std::system_error&) {
        out.cwd.reset();
        out.version.reset();
    }
    return out;
}

}  // namespace ludrel::QwenReader
