/*
 * Works from a log's events in two independent ways. For the transcript, events pass in order
 * through a KimiRenderer, or a parser factory is handed to ResumableJSONL, which does the reading
 * from a path and cursor. For the files, one pass over the events gathers the outcome of each call
 * by id, and a second turns calls into reads, writes and edits in an ArtifactCollector. No state
 * outlives a call.
 */
#include "Ludrel/Providers/Kimi/KimiRender.h"

#include <set>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kimi/KimiContextTranscriptParser.h"
#include "Ludrel/Providers/Kimi/KimiRenderer.h"
#include "Ludrel/Providers/Kimi/KimiWireTranscriptParser.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"

namespace ludrel::KimiRender {

namespace {

std::string textOf(const JSONObject& o, std::string_view first, std::string_view second) {
    if (auto s = o.str(first)) return *s;
    return o.str(second).value_or("");
}

}  // namespace

Transcript transcript(const std::vector<KimiEvent>& events, const std::optional<std::string>& model) {
    KimiRenderer r(model);
    for (const KimiEvent& e : events) r.add(e);
    // The rvalue form of `finish` uses the renderer up, which spares the copy its const form
    // makes.
    return std::move(r).finish();
}

ArtifactReport artifacts(const std::vector<KimiEvent>& events, const std::optional<std::string>& cwd) {
    // Gathered ahead of the calls, since a call's outcome is a separate event. A result without an
    // id lands in neither set.
    std::set<std::string> failed, answered;
    for (const KimiEvent& e : events)
        if (e.kind == KimiEvent::Kind::result && e.id) (e.isError ? failed : answered).insert(*e.id);
    ArtifactCollector files;
    for (const KimiEvent& e : events) {
        if (e.kind != KimiEvent::Kind::call) continue;
        const KimiCall& c = e.call;
        // Failure wins when an id has both kinds of result. A read with no result at all passes
        // here and is kept, while a write in the same state is dropped below.
        if (failed.count(c.id)) continue;
        const std::optional<JSONObject> args = JSONText::parseObject(c.args);
        if (!args) continue;
        std::optional<std::string> path = args->nonEmpty("path");
        if (!path) path = args->nonEmpty("file_path");
        if (!path) continue;
        const KimiBuilder::FileOp op = KimiBuilder::fileOp(c.name);
        if (op == KimiBuilder::FileOp::none) continue;
        // Like the summary: a change counts once its call answered without an error.
        if (op != KimiBuilder::FileOp::read && !answered.count(c.id)) continue;
        const std::string resolved = OpenCodeFormat::resolve(*path, cwd);
        switch (op) {
        case KimiBuilder::FileOp::read:
            files.read(resolved);
            break;
        case KimiBuilder::FileOp::write:
            // An append knows just the added text, so it becomes an edit with an empty old side;
            // as a write, that piece would stand for the whole content.
            if (args->strView("mode") == std::optional<std::string_view>("append")) {
                files.edit(resolved, {EditPair{"", args->str("content").value_or("")}}, c.at);
            } else {
                std::optional<std::string> content = args->str("content");
                if (!content) content = args->str("file_text");
                files.write(resolved, content.value_or(""), c.at);
            }
            break;
        case KimiBuilder::FileOp::edit: {
            // The hunks may be a list under "edit", one object there, a list under "edits", or
            // keys of the arguments themselves, tried in that order. With {"path": "a",
            // "old_string": "x", "new_string": "y"} the last applies and gives the single hunk x
            // to y. The pointers refer into `args`, which must outlive the loop below.
            std::vector<const JSONObject*> edits = args->dicts("edit");
            if (edits.empty())
                if (const JSONObject* one = args->dict("edit")) edits.push_back(one);
            if (edits.empty()) edits = args->dicts("edits");
            if (edits.empty()) edits.push_back(&*args);
            std::vector<EditPair> hunks;
            for (const JSONObject* edit : edits) hunks.emplace_back(textOf(*edit, "old", "old_string"), textOf(*edit, "new", "new_string"));
            files.edit(resolved, hunks, c.at);
            break;
        }
        // Filtered out before the switch; named so that every enumerator is covered.
        case KimiBuilder::FileOp::none:
            break;
        }
    }
    return files.build(true);
}

ResumableJSONL::Read wireTranscript(const std::string& path, const std::optional<std::string>& model,
                                    const std::optional<TranscriptCursor>& resuming) {
    // `model` seeds a new parser: it labels items until a model event in the log replaces it.
    return ResumableJSONL::transcript(path, resuming, [&] { return KimiWireTranscriptParser(model); });
}

ResumableJSONL::Read contextTranscript(const std::string& path, const std::optional<std::string>& model,
                                       const std::optional<TranscriptCursor>& resuming) {
    return ResumableJSONL::transcript(path, resuming, [&] { return KimiContextTranscriptParser(model); });
}

}  // namespace ludrel::KimiRender
