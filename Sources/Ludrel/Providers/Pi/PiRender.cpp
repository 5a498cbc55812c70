/*
 * Reads a Pi log from disk in two independent ways. transcript() hands the log to the resumable
 * line reader, with a new PiTranscriptParser as the starting state. artifacts() goes over the log
 * twice in effect: one pass gathers tool calls and the ids of failed results, then a loop replays
 * the surviving calls into an ArtifactCollector.
 */
#include "Ludrel/Providers/Pi/PiRender.h"

#include <set>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Providers/Pi/PiTranscriptParser.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::PiRender {

ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming) {
    return ResumableJSONL::transcript(path, resuming, [] { return PiTranscriptParser(); });
}

ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd) {
    struct Call {
        std::string id, name;
        JSONObject args;
        std::optional<double> at;
    };
    std::vector<Call> calls;
    // A result stands after its call in the log, so whether a call failed is not known while it is
    // being read. Calls are held back until the whole log has been seen.
    std::set<std::string> failed;
    JSONL::objects(path, [&](JSONObject&& e) {
        if (e.strView("type") != std::optional<std::string_view>("message")) return;
        const JSONObject* m = e.dict("message");
        if (!m) return;
        const auto role = m->strView("role");
        if (role == std::optional<std::string_view>("assistant")) {
            const std::optional<double> at = PiBuilder::entryTime(e);
            for (const JSONObject* block : m->dicts("content")) {
                if (block->strView("type") != std::optional<std::string_view>("toolCall")) continue;
                const JSONObject* args = block->dict("arguments");
                calls.push_back(Call{block->str("id").value_or(""), block->str("name").value_or(""),
                                     args ? *args : JSONObject(), at});
            }
        } else if (role == std::optional<std::string_view>("toolResult") && m->bool_("isError").value_or(false)) {
            if (auto id = m->str("toolCallId")) failed.insert(std::move(*id));
        }
    });
    ArtifactCollector collector;
    for (const Call& c : calls) {
        if (failed.count(c.id)) continue;
        const auto raw = c.args.strView("path");
        if (!raw || raw->empty()) continue;
        const std::string p = OpenCodeFormat::resolve(*raw, cwd);
        if (c.name == "read") {
            collector.read(p);
        } else if (c.name == "write") {
            collector.write(p, c.args.strView("content").value_or(""), c.at);
        } else if (c.name == "edit") {
            std::vector<EditPair> hunks;
            // An edit may carry its hunks in an "edits" list, as one "oldText"/"newText" pair
            // beside it, or both. A list of two plus a pair gives three hunks, with the pair last;
            // a lone "oldText" adds none.
            for (const JSONObject* e : c.args.dicts("edits"))
                hunks.emplace_back(e->str("oldText").value_or(""), e->str("newText").value_or(""));
            auto oldText = c.args.str("oldText");
            auto newText = c.args.str("newText");
            if (oldText && newText) hunks.emplace_back(std::move(*oldText), std::move(*newText));
            collector.edit(p, hunks, c.at);
        }
    }
    return collector.build(true);
}

}  // namespace ludrel::PiRender
