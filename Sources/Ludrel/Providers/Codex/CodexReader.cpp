/*
 * Works out which files a rollout's patches touched in two passes, since a patch's outcome is
 * recorded after the patch itself. The first pass sends each record through CodexWalker and
 * gathers patches as `Op` entries, with failures noted by call id. The second goes through the
 * entries in file order, drops those that failed or that a later event of the same call replaces,
 * and feeds the rest to ArtifactCollector. Transcripts take a separate path: ResumableJSONL does
 * the reading with a CodexTranscriptParser.
 */
#include "Ludrel/Providers/Codex/CodexReader.h"

#include <map>
#include <set>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Codex/CodexTranscriptParser.h"
#include "Ludrel/Providers/Codex/CodexWalker.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::CodexReader {

// ---- written files ----

namespace {

// One patch as a single record describes it. The same call can leave several: its envelope, a
// begin event and an end event.
struct Op {
    std::optional<std::string> callID;
    std::optional<double> ts;
    std::optional<std::string> cwd;
    std::vector<CodexPatch::File> files;
    bool structured = false;
    // Set from structured events alone; an envelope's failure shows only in a later output, so it
    // is looked up in `failed`.
    bool ok = true;
};

// A missing status, or one with another value, does not count as a failure.
bool failedOrDeclined(const JSONObject& obj) {
    auto status = obj.strView("status");
    return status && (*status == "failed" || *status == "declined");
}

}  // namespace

ArtifactReport artifacts(const std::string& path) {
    CodexWalker walker;
    std::vector<Op> ops;
    // Calls whose tool output reports a failed patch; consulted for envelopes only, as structured
    // events carry their own outcome.
    std::set<std::string> failed;
    std::set<std::string> settledFailed;
    // Index in `ops` of each call's latest structured entry; the mere presence of a call here also
    // rules out its envelope.
    std::map<std::string, size_t> lastStructured;

    JSONL::objects(path, [&](JSONObject&& line) {
        auto rec = walker.accept(line);
        if (!rec) return;
        const JSONObject& p = *rec->payload;
        auto kind = p.strView("type");
        if (!kind) return;
        if (rec->type == "response_item") {
            if (*kind == "function_call" || *kind == "custom_tool_call" || *kind == "local_shell_call") {
                std::string name = p.nonEmpty("name").value_or("local_shell");
                std::optional<JSONObject> args;
                if (auto raw = p.strView("arguments")) args = JSONText::parseObject(*raw);
                if (*kind == "local_shell_call") {
                    if (const JSONObject* action = p.dict("action")) {
                        if (const JSONValue* cmd = action->find("command")) {
                            JSONObject made;
                            // Reshaped like the arguments of an ordinary shell call, so the patch
                            // lookup and the "workdir" lookup below serve both kinds.
                            made.set("command", *cmd);
                            if (auto wd = action->nonEmpty("working_directory")) made.set("workdir", JSONValue(*wd));
                            args = std::move(made);
                        }
                    }
                }
                auto patch = CodexTools::patchText(name, args ? &*args : nullptr, p.str("input"));
                if (!patch) return;
                auto files = CodexPatch::parse(*patch);
                if (files.empty()) return;
                Op op;
                op.callID = p.nonEmpty("call_id");
                op.ts = rec->ts;
                // The call's own directory wins over the walker's, because relative paths in the
                // patch are resolved against it.
                if (args) {
                    op.cwd = args->nonEmpty("workdir");
                    if (!op.cwd) op.cwd = args->nonEmpty("cwd");
                    if (!op.cwd) op.cwd = args->nonEmpty("working_directory");
                }
                if (!op.cwd) op.cwd = walker.cwd;
                op.files = std::move(files);
                ops.push_back(std::move(op));
            } else if (*kind == "function_call_output" || *kind == "custom_tool_call_output") {
                auto out = CodexTools::output(p.find("output"));
                if (auto call = p.nonEmpty("call_id"); call && CodexTools::patchFailed(out.text, out.isError))
                    failed.insert(*call);
            }
            return;
        }
        if (rec->type != "event_msg") return;
        const JSONObject* changes = nullptr;
        std::optional<std::string> call;
        bool ok = true;
        if (*kind == "patch_apply_begin" || *kind == "patch_apply_end") {
            changes = p.dict("changes");
            call = p.nonEmpty("call_id");
            if (*kind == "patch_apply_end") {
                // An explicit false settles it; otherwise the status still counts, so success true
                // with status "declined" is a failure.
                if (p.bool_("success") == std::optional<bool>(false)) ok = false;
                else ok = !failedOrDeclined(p);
            }
        } else if (*kind == "item_completed") {
            const JSONObject* item = p.dict("item");
            if (!item || item->strView("type") != std::optional<std::string_view>("FileChange")) return;
            changes = item->dict("changes");
            call = item->nonEmpty("id");
            ok = !failedOrDeclined(*item);
        } else {
            return;
        }
        auto files = CodexPatch::structured(changes);
        if (files.empty()) {
            // An outcome without the changes still decides its call: a failed end must not let the
            // begin event (or the call's envelope) be replayed as applied.
            if (call && !ok) settledFailed.insert(*call);
            return;
        }
        Op op;
        op.callID = call;
        op.ts = rec->ts;
        op.cwd = walker.cwd;
        op.files = std::move(files);
        op.structured = true;
        op.ok = ok;
        // Taken before the push, so the size is the index this entry will get. With a begin event
        // at 3 and its end at 4, the map holds 4 and entry 3 is skipped, even when the end failed.
        if (call) lastStructured[*call] = ops.size();
        ops.push_back(std::move(op));
    });

    ArtifactCollector collector;
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        if (op.structured) {
            if (!op.ok) continue;
            if (op.callID && (lastStructured[*op.callID] != i || settledFailed.count(*op.callID))) continue;
        } else if (op.callID) {
            // Structured events replace the envelope whether they succeeded or not; replaying both
            // would count one patch twice.
            if (lastStructured.count(*op.callID) || failed.count(*op.callID) || settledFailed.count(*op.callID)) continue;
        }
        for (const auto& f : op.files) {
            std::string p = CodexTools::resolve(f.path, op.cwd);
            switch (f.kind) {
            case CodexPatch::File::Kind::add:
                collector.write(p, std::string_view(f.text), op.ts, true);
                break;
            case CodexPatch::File::Kind::update: {
                auto hunks = UnifiedDiff::hunks(f.text);
                if (f.moveTo) {
                    std::string dest = CodexTools::resolve(*f.moveTo, op.cwd);
                    collector.edit(dest, hunks, op.ts);
                    // When both paths resolve to the same file, a delete here would remove the
                    // file just edited.
                    if (dest != p) collector.delete_(p, op.ts);
                } else {
                    collector.edit(p, hunks, op.ts);
                }
                break;
            }
            case CodexPatch::File::Kind::delete_:
                collector.delete_(p, op.ts);
                break;
            }
        }
    }
    return collector.build(true);
}

ResumableJSONL::Read transcript(const std::string& path, const std::optional<TranscriptCursor>& resuming) {
    return ResumableJSONL::transcript(path, resuming, [] { return CodexTranscriptParser(); });
}

}  // namespace ludrel::CodexReader
