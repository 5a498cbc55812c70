/*
 * Turns OpenCode's loose JSON message and part objects into flat rows, and lists the fields that
 * make up the stored form of sessions, messages and parts. Each constructor takes the row's update
 * time and byte size from its caller and reads the rest from the JSON, with the role or part type
 * deciding which keys are looked at. Keys that don't apply, or hold a value of the wrong kind,
 * leave the member at its default. The `fields` methods hand each stored member to an Archive
 * under a fixed name, so a new member is kept between scans only once it is added there as well.
 */
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"

#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"

namespace ludrel {

namespace {

// Key order is priority: the first key with a non-empty value wins, so an empty string falls
// through to the next. A null object gives nullopt, which lets callers pass the result of `dict()`
// unchecked.
std::optional<std::string> firstNonEmpty(const JSONObject* o, std::initializer_list<std::string_view> keys) {
    if (!o) return std::nullopt;
    for (std::string_view k : keys)
        if (auto v = o->nonEmpty(k)) return v;
    return std::nullopt;
}

}  // namespace

void OCSession::fields(Archive& ar) {
    ar("id", id);
    ar("parentID", parentID);
    ar("title", title);
    ar("directory", directory);
    ar("worktree", worktree);
    ar("version", version);
    ar.date("created", created);
    ar.date("updated", updated);
    ar.date("archived", archived);
    ar("agent", agent);
    ar("model", model);
    ar("shared", shared);
    ar("branch", branch);
    ar("forkOf", forkOf);
    ar("forkBoundary", forkBoundary);
    ar("forkThrough", forkThrough);
    ar.date("forkBoundaryTime", forkBoundaryTime);
    ar("copiedMessages", copiedMessages);
    ar("legacyDiffFiles", legacyDiffFiles);
    ar("tokens", tokens);
    ar("cost", cost);
}

// `recordID` and `updatedMs` are not set here; they stay empty until the code that builds the row
// fills them.
OCMessage::OCMessage(const JSONObject& json, std::optional<double> updated, int64_t bytes)
    : updated(updated), bytes(bytes) {
    id = json.str("id").value_or("");
    role = json.str("role").value_or("");
    if (const JSONObject* time = json.dict("time")) {
        created = OpenCodeFormat::time(time->find("created"));
        completed = OpenCodeFormat::time(time->find("completed"));
    }
    const JSONObject* modelObject = json.dict("model");
    // The flat key wins over the nested object. With no usable "modelID", {"model": {"id": "x"}}
    // gives "x", and a "modelID" inside that object would come before its "id".
    model = json.nonEmpty("modelID");
    if (!model) model = firstNonEmpty(modelObject, {"modelID", "id"});
    provider = json.nonEmpty("providerID");
    if (!provider) provider = firstNonEmpty(modelObject, {"providerID"});
    agent = firstNonEmpty(&json, {"agent", "mode"});
    // "summary" is read by role: as a flag on an assistant message, as an object holding diffs on
    // a user message.
    if (role == "assistant") {
        tokens = OpenCodeFormat::tokens(json.dict("tokens"));
        // Must follow the `tokens` line, since the check compares the raw object with what was
        // parsed from it.
        uncounted = OpenCodeFormat::uncounted(json.dict("tokens"), tokens);
        cost = json.double_("cost");
        isSummary = json.bool_("summary").value_or(false);
    }
    // An error object always leaves `error` set, falling back to the literal "Error", so a failed
    // message stays recognisable even when it has no name or type.
    if (const JSONObject* e = json.dict("error")) {
        if (auto name = e->str("name")) error = name;
        else if (auto type = e->str("type")) error = type;
        else error = "Error";
    }
    finish = json.str("finish");
    if (role == "user") {
        if (const JSONObject* summary = json.dict("summary"))
            for (const JSONObject* d : summary->dicts("diffs"))
                if (auto file = d->nonEmpty("file")) diffFiles.push_back(std::move(*file));
    }
}

void OCMessage::fields(Archive& ar) {
    ar("id", id);
    ar("recordID", recordID);
    ar("role", role);
    ar.date("created", created);
    ar.date("completed", completed);
    ar.date("updated", updated);
    ar("model", model);
    ar("provider", provider);
    ar("agent", agent);
    ar("tokens", tokens);
    ar("cost", cost);
    ar("error", error);
    ar("isSummary", isSummary);
    ar("finish", finish);
    ar("diffFiles", diffFiles);
    ar("bytes", bytes);
    ar("updatedMs", updatedMs);
}

// The parameter `messageID` is moved from and hides the member of the same name, so the body must
// not read it.
OCPart::OCPart(const JSONObject& json, std::string messageID, std::optional<double> updated, int64_t bytes)
    : messageID(std::move(messageID)), updated(updated), bytes(bytes) {
    id = json.str("id").value_or("");
    type = json.str("type").value_or("");
    if (type == "tool") {
        tool = json.str("tool");
        if (const JSONObject* state = json.dict("state")) {
            status = state->str("status");
            // Tools spell the path argument differently; the first non-empty spelling is taken.
            filePath = firstNonEmpty(state->dict("input"), {"filePath", "file_path", "path"});
            if (const JSONObject* t = state->dict("time")) created = OpenCodeFormat::time(t->find("start"));
            // The file list in the metadata is preferred, and the patch text is parsed only when
            // that list has no objects. A moved file counts under its new path: {"filePath": "a",
            // "movePath": "b"} adds only "b".
            if (tool == "apply_patch" || tool == "patch") {
                const JSONObject* metadata = state->dict("metadata");
                std::vector<const JSONObject*> files = metadata ? metadata->dicts("files") : std::vector<const JSONObject*>{};
                if (!files.empty()) {
                    for (const JSONObject* f : files)
                        if (auto p = firstNonEmpty(f, {"movePath", "filePath"})) patchFiles.push_back(std::move(*p));
                } else if (const JSONObject* input = state->dict("input")) {
                    if (auto text = input->strView("patchText")) patchFiles = OpenCodeFormat::patchTextFiles(*text);
                }
            }
            // Read for every tool, whatever its name.
            childSessionID = firstNonEmpty(state->dict("metadata"), {"sessionId"});
        }
    } else if (type == "text") {
        text = json.str("text");
        synthetic = json.bool_("synthetic").value_or(false);
        ignored = json.bool_("ignored").value_or(false);
        if (const JSONObject* t = json.dict("time")) created = OpenCodeFormat::time(t->find("start"));
    } else if (type == "step-finish") {
        stepTokens = OpenCodeFormat::tokens(json.dict("tokens"));
        uncounted = OpenCodeFormat::uncounted(json.dict("tokens"), stepTokens);
        stepCost = json.double_("cost");
    } else if (type == "file") {
        // A file part keeps only its MIME type, not its name or content.
        mime = json.str("mime");
    } else if (type == "patch") {
        // This is the part type "patch", not the tool of that name above: its entries are plain
        // strings and go to `snapshotFiles`, leaving `patchFiles` empty.
        if (const JSONArray* files = json.arr("files"))
            for (const JSONValue& f : *files)
                if (auto s = f.nonEmpty()) snapshotFiles.push_back(std::move(*s));
    }
}

// `uncounted` is left out, as for messages, so a part restored from storage has it false.
void OCPart::fields(Archive& ar) {
    ar("messageID", messageID);
    ar("id", id);
    ar("type", type);
    ar.date("created", created);
    ar.date("updated", updated);
    ar("tool", tool);
    ar("status", status);
    ar("filePath", filePath);
    ar("patchFiles", patchFiles);
    ar("childSessionID", childSessionID);
    ar("text", text);
    ar("synthetic", synthetic);
    ar("ignored", ignored);
    ar("stepTokens", stepTokens);
    ar("stepCost", stepCost);
    ar("mime", mime);
    ar("snapshotFiles", snapshotFiles);
    ar("bytes", bytes);
    ar("updatedMs", updatedMs);
}

}  // namespace ludrel
