/*
 * Replays the tool calls of a log into a list of touched files, and hands the log to the resumable
 * reader for its transcript. For the file list, each record of an assistant message is split into
 * blocks, and its tool calls pass through `call`, which sends patch envelopes on to `patch`. All
 * of them feed one collector in log order, so a later call on a path comes after the earlier ones.
 */
#include "Ludrel/Providers/Droid/DroidRender.h"

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/Providers/Droid/DroidTranscriptParser.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::DroidRender {

ResumableJSONL::Read transcript(const std::string& path, const std::optional<std::string>& model,
                                const std::optional<TranscriptCursor>& resuming) {
    return ResumableJSONL::transcript(path, resuming, [&] { return DroidTranscriptParser(model); });
}

namespace {

void patch(ArtifactCollector& files, const std::string& envelope, const std::optional<std::string>& cwd,
           std::optional<double> at) {
    for (const CodexPatch::File& f : CodexPatch::parse(envelope)) {
        const std::string p = CodexTools::resolve(f.path, cwd);
        switch (f.kind) {
        case CodexPatch::File::Kind::add: files.write(p, f.text, at, true); break;
        case CodexPatch::File::Kind::delete_: files.delete_(p, at); break;
        case CodexPatch::File::Kind::update: {
            const auto hunks = UnifiedDiff::hunks(f.text);
            if (!f.moveTo) {
                files.edit(p, hunks, at);
                break;
            }
            // A move counts as an edit of the new path and a deletion of the old one: a.txt moved
            // to b.txt gives an edit of b.txt, then a deletion of a.txt. Without the `q != p`
            // test, a move onto the same path would list the file just edited as deleted.
            const std::string q = CodexTools::resolve(*f.moveTo, cwd);
            files.edit(q, hunks, at);
            if (q != p) files.delete_(p, at);
            break;
        }
        }
    }
}

void call(ArtifactCollector& files, const JSONObject& block, const std::optional<std::string>& cwd, std::optional<double> at) {
    const std::string_view name = block.strView("name").value_or("");
    const JSONValue* input = block.find("input");
    // Handled before the path lookup because a patch names its files inside the envelope; the
    // lookup below would find no path and drop the call.
    if (name == "ApplyPatch") {
        if (auto envelope = DroidFormat::patchText(input)) patch(files, *envelope, cwd, at);
        return;
    }
    const JSONObject* args = input ? input->object() : nullptr;
    const auto raw = args ? DroidFormat::filePath(*args) : std::nullopt;
    // `raw` is set only when `args` is, so past this return `args` can be dereferenced.
    if (!raw) return;
    const std::string p = CodexTools::resolve(*raw, cwd);
    if (name == "Read") {
        files.read(p);
    } else if (name == "Create" || name == "Write") {
        files.write(p, args->strView("content").value_or(""), at);
    } else if (name == "Edit") {
        files.edit(p, {{DroidFormat::oldText(*args), DroidFormat::newText(*args)}}, at);
    } else if (name == "MultiEdit") {
        std::vector<EditPair> hunks;
        for (const JSONObject* e : args->dicts("edits")) hunks.emplace_back(DroidFormat::oldText(*e), DroidFormat::newText(*e));
        files.edit(p, hunks, at);
    }
}

}  // namespace

ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd) {
    ArtifactCollector files;
    JSONL::objects(path, [&](JSONObject&& r) {
        // A missing type compares unequal to "message", so such a record is skipped like one of
        // another type.
        if (r.strView("type") != std::optional<std::string_view>("message")) return;
        const JSONObject* message = r.dict("message");
        if (!message || message->strView("role") != std::optional<std::string_view>("assistant")) return;
        const std::optional<double> at = DateParse::any(DateParse::value(r.find("timestamp")));
        DroidFormat::eachBlock(message->find("content"), [&](const JSONObject& block) {
            if (block.strView("type") == std::optional<std::string_view>("tool_use")) call(files, block, cwd, at);
        });
    });
    return files.build(true);
}

}  // namespace ludrel::DroidRender
