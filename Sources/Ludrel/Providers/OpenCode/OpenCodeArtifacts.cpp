// The artifact report of OpenCodeRender: the file operations of one session from its tool calls,
// user-message summary diffs, legacy diffs and patch parts, in that order.
#include <unordered_set>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeRender {

namespace {

// Splits at each "\n" into views of `text`, which must outlive them. The piece after the last
// newline is kept even when empty: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (true) {
        size_t nl = text.find('\n', i);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(i));
            break;
        }
        out.push_back(text.substr(i, nl - i));
        i = nl + 1;
    }
    return out;
}

std::string_view trimWhite(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Gathers one session's file operations into a collector. `handled_` holds the resolved paths
// already recorded as changed: tool calls add to it but record whatever it holds, while diffs and
// patch parts skip a path found there. Tool calls must therefore be fed first, or a change would
// be counted once from its diff and again from its call.
class Pass {
public:
    Pass(const std::optional<OCSession>& session) {
        if (session) {
            toolBase_ = session->directory;
            diffBase_ = OpenCodeFormat::diffBase(*session);
        }
        // An absent or empty diff folder falls back to the session's directory; without a session
        // both stay absent.
        if (!diffBase_ || diffBase_->empty()) diffBase_ = toolBase_;
    }

    void toolCall(const JSONObject& part, const JSONObject& info) {
        const JSONObject* state = part.dict("state");
        // A call that is still running or has failed is not counted as having touched a file.
        if (!state || state->str("status") != "completed") return;
        static const JSONObject empty;
        const std::string name = part.str("tool").value_or("");
        const JSONObject* input = state->dict("input");
        if (!input) input = &empty;
        const JSONObject* metadata = state->dict("metadata");
        if (!metadata) metadata = &empty;
        // The end of the call is the closest time to the change; the message's creation time
        // stands in when it is missing.
        std::optional<double> at = OpenCodeFormat::time(state->find({"time", "end"}));
        if (!at) at = OpenCodeFormat::time(info.find({"time", "created"}));
        // The path may come under three keys, and the first non-empty one wins.
        std::optional<std::string> file = input->nonEmpty("filePath");
        if (!file) file = input->nonEmpty("file_path");
        if (!file) file = input->nonEmpty("path");
        const std::string path = file ? tool(*file) : std::string();

        if (name == "read") {
            // A read does not enter `handled_`, so a diff of a file that was only read is still
            // recorded.
            if (file) c_.read(path);
        } else if (name == "write") {
            if (!file) return;
            // Three states: "exists" false makes it a creation, true an overwrite, and a missing
            // value or one of another type leaves it unknown.
            std::optional<bool> isCreate;
            if (const JSONValue* exists = metadata->find("exists"); exists && (exists->isBool() || exists->isNumber()))
                if (auto b = exists->bool_()) isCreate = !*b;
            c_.write(path, input->str("content").value_or(""), at, isCreate);
            handled_.insert(path);
        } else if (name == "edit") {
            if (!file) return;
            std::string old = input->str("oldString").value_or(input->str("old_string").value_or(""));
            std::string neu = input->str("newString").value_or(input->str("new_string").value_or(""));
            // With no old text there is nothing to replace, so the new text is recorded as a
            // write.
            if (!old.empty()) c_.edit(path, {{old, neu}}, at);
            else c_.write(path, neu, at);
            handled_.insert(path);
        } else if (name == "multiedit") {
            if (!file) return;
            std::vector<EditPair> pairs;
            for (const JSONObject* e : input->dicts("edits"))
                pairs.emplace_back(e->str("oldString").value_or(""), e->str("newString").value_or(""));
            // The pairs go in as one edit of the file, in the order of the call; a missing side
            // counts as empty text.
            c_.edit(path, pairs, at);
            handled_.insert(path);
        } else if (name == "apply_patch" || name == "patch") {
            // Patch tools can name several files, so `path` is not used here: patchTool() takes
            // the names from the metadata or the patch text.
            patchTool(*input, *metadata, at);
        }
    }

    void applyDiff(const JSONObject& diff, std::optional<double> at) {
        auto file = diff.nonEmpty("file");
        if (!file) return;
        // Resolved before the lookup, because `handled_` holds resolved paths. Diffs have their
        // own base folder, which may differ from that of the tool calls.
        const std::string path = OpenCodeFormat::resolve(*file, diffBase_);
        // insert() tests and marks in one step. When two messages both list "a.c", the first diff
        // is recorded and the second dropped, as is a later legacy diff of it.
        if (!handled_.insert(path).second) return;
        const std::string patch = diff.str("patch").value_or("");
        const std::optional<std::string> status = diff.str("status");
        if (status == "added") {
            auto after = diff.str("after");
            // An "after" that is present but empty is still the content; the patch is read only
            // when the key gives no text.
            c_.write(path, after ? *after : addedLines(patch), at, true);
        } else if (status == "deleted") {
            c_.delete_(path, at);
        } else if (!patch.empty()) {
            c_.edit(path, UnifiedDiff::hunks(patch), at);
        } else {
            // Without a patch the whole old and new texts form a single pair.
            c_.edit(path, {{diff.str("before").value_or(""), diff.str("after").value_or("")}}, at);
        }
    }

    void patchPart(const JSONObject& part, std::optional<double> at) {
        const JSONArray* files = part.arr("files");
        if (!files) return;
        for (const JSONValue& f : *files) {
            const std::string* text = f.string();
            if (!text) continue;
            const std::string path = tool(*text);
            // A patch part gives names only, so the edit has no pairs: it records that the file
            // was touched.
            if (handled_.insert(path).second) c_.edit(path, {}, at);
        }
    }

    ArtifactReport build() const { return c_.build(true); }

private:
    std::string tool(const std::string& path) const { return OpenCodeFormat::resolve(path, toolBase_); }

    void patchTool(const JSONObject& input, const JSONObject& metadata, std::optional<double> at) {
        const std::vector<const JSONObject*> files = metadata.dicts("files");
        // The metadata's file list is preferred. Once it has an entry the patch text is not read,
        // even if an entry has no path and is skipped.
        if (!files.empty()) {
            for (const JSONObject* f : files) {
                auto file = f->nonEmpty("filePath");
                if (!file) continue;
                const std::string path = tool(*file);
                const std::string diff = f->str("patch").value_or(f->str("diff").value_or(""));
                const std::optional<std::string> type = f->str("type");
                handled_.insert(path);
                if (type == "add") {
                    auto after = f->str("after");
                    c_.write(path, after ? *after : addedLines(diff), at, true);
                } else if (type == "delete") {
                    c_.delete_(path, at);
                } else if (type == "move") {
                    // A move is a deletion at the old path and an edit at the new one. Both are
                    // marked, so a later diff of either is not recorded again; without a
                    // "movePath" only the deletion remains.
                    c_.delete_(path, at);
                    if (auto to = f->nonEmpty("movePath")) {
                        const std::string dest = tool(*to);
                        c_.edit(dest, UnifiedDiff::hunks(diff), at);
                        handled_.insert(dest);
                    }
                } else {
                    // A missing or other type counts as an edit.
                    c_.edit(path, UnifiedDiff::hunks(diff), at);
                }
            }
            return;
        }
        auto text = input.strView("patchText");
        if (!text) return;
        for (const PatchSection& s : patchSections(*text)) {
            const std::string path = tool(s.path);
            if (s.kind == "add") c_.write(path, addedLines(s.body), at, true);
            else if (s.kind == "delete") c_.delete_(path, at);
            else c_.edit(path, UnifiedDiff::hunks(s.body), at);
            handled_.insert(path);
        }
    }

    ArtifactCollector c_;
    std::unordered_set<std::string> handled_;
    // Tool calls and patch parts resolve against `toolBase_`, summary and legacy diffs against
    // `diffBase_`.
    std::optional<std::string> toolBase_;
    std::optional<std::string> diffBase_;
};

}  // namespace

ArtifactReport artifacts(const std::vector<Entry>& entries, const std::optional<OCSession>& session,
                         const std::vector<JSONObject>& legacyDiffs) {
    // The loops run over the whole session one after another rather than message by message. A
    // diff in an early message could otherwise claim a path that a tool call in a later message
    // records too.
    Pass pass(session);
    for (const Entry& e : entries) {
        const std::optional<std::string> role = e.info.str("role");
        if (role != "assistant" && role != "user") continue;
        for (const JSONObject& part : e.parts)
            if (part.str("type") == "tool") pass.toolCall(part, e.info);
    }
    for (const Entry& e : entries) {
        if (e.info.str("role") != "user") continue;
        std::optional<double> at = e.updated;
        if (!at) at = OpenCodeFormat::time(e.info.find({"time", "created"}));
        if (const JSONObject* summary = e.info.dict("summary"))
            for (const JSONObject* d : summary->dicts("diffs")) pass.applyDiff(*d, at);
    }
    const std::optional<double> sessionUpdated = session ? session->updated : std::nullopt;
    // Legacy diffs belong to no message, so they take the session's update time, absent without a
    // session.
    for (const JSONObject& d : legacyDiffs) pass.applyDiff(d, sessionUpdated);
    // Last, because these parts carry no content: a path that already has a fuller record keeps
    // it.
    for (const Entry& e : entries) {
        if (e.info.str("role") != "assistant") continue;
        for (const JSONObject& part : e.parts)
            if (part.str("type") == "patch") pass.patchPart(part, e.updated);
    }
    return pass.build();
}

// Cuts a patch text into one section per file header, each with its kind, path and body. Lines
// ahead of the first header belong to no section and are dropped.
std::vector<PatchSection> patchSections(std::string_view patch) {
    static constexpr std::pair<std::string_view, std::string_view> heads[] = {
        {"*** Add File: ", "add"}, {"*** Update File: ", "update"}, {"*** Delete File: ", "delete"}};
    std::vector<PatchSection> out;
    std::optional<PatchSection> open;
    std::vector<std::string_view> body;
    // Ends the open section, if there is one. Lines are joined with "\n" between them and none
    // after the last. The reset matters because an optional moved from still counts as holding a
    // value.
    auto close = [&] {
        if (!open) return;
        for (size_t i = 0; i < body.size(); ++i) {
            if (i) open->body += '\n';
            open->body += body[i];
        }
        out.push_back(std::move(*open));
        open.reset();
        body.clear();
    };
    for (std::string_view line : lines(patch)) {
        bool header = false;
        for (auto [prefix, kind] : heads) {
            // File headers are tested first, since they too begin with "*** " and the general rule
            // below would drop them.
            if (!line.starts_with(prefix)) continue;
            close();
            open = PatchSection{std::string(kind), std::string(trimWhite(line.substr(prefix.size()))), {}};
            header = true;
            break;
        }
        if (header) continue;
        if (line.starts_with("*** Move to: ") && open) {
            // 13 is the length of "*** Move to: ". The new name replaces the one from the header,
            // so the section is reported under its destination.
            open->path = std::string(trimWhite(line.substr(13)));
        } else if (line.starts_with("*** ")) {
            // Other marker lines, such as "*** End Patch", are left out of the body but do not end
            // the section.
            continue;
        } else if (open) {
            body.push_back(line);
        }
    }
    // No header follows the last section, so it is closed here.
    close();
    return out;
}

// Rebuilds the text of an added file from its "+" lines: "+++ b/x", "@@", "+a", "+" gives "a\n".
// `first` is a flag because testing `out` for emptiness would lose a leading blank line: "+", "+a"
// must give "\na".
std::string addedLines(std::string_view diff) {
    std::string out;
    bool first = true;
    for (std::string_view line : lines(diff)) {
        if (!line.starts_with('+') || line.starts_with("+++")) continue;
        if (!first) out += '\n';
        out += line.substr(1);
        first = false;
    }
    return out;
}

}  // namespace ludrel::OpenCodeRender
