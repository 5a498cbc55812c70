/*
 * Translates a Copilot tool call into file effects. `writtenFiles` answers which paths a call
 * writes without recording anything, and `apply` records reads, writes, edits and deletions in the
 * collector; both get their arguments through `args`, `patchText` and `filePath`, and make paths
 * absolute against the call's `cwd`. The two branch on tool names separately, so a new tool needs
 * its name in `writeTools` or `readTools` and, for a write, a branch in `apply` as well.
 */
#include "Ludrel/Providers/Copilot/CopilotTools.h"

#include "Ludrel/Providers/Copilot/CopilotPatch.h"
#include "Ludrel/Providers/Kit/TesselRender.h"

namespace ludrel::CopilotTools {

namespace {

// The keys are tried in order, the spelling listed first winning when several are present. None
// present gives the empty text, so a missing argument and an empty one look the same to the
// caller.
std::string firstText(const JSONObject& o, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (auto s = o.str(k)) return *s;
    return {};
}

std::string resolve(std::string_view path, const std::optional<std::string>& cwd) { return TesselRender::absolute(path, cwd); }

std::string_view trimSpacesAndTabs(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

const std::unordered_set<std::string>& writeTools() {
    static const std::unordered_set<std::string> names = {
        "create",      "edit",      "str_replace", "str_replace_editor",     "apply_patch",
        "write",       "write_file", "create_file", "replace_string_in_file", "multi_replace_string_in_file",
        "insert_edit_into_file", "edit_file", "edit_notebook_file", "replace_file"};
    return names;
}

const std::unordered_set<std::string>& readTools() {
    static const std::unordered_set<std::string> names = {"view", "read", "read_file", "open_file"};
    return names;
}

JSONObject args(const JSONValue* raw) {
    if (!raw) return {};
    if (const JSONObject* o = raw->object()) return *o;
    if (const std::string* s = raw->string())
        if (auto parsed = JSONText::parseObject(*s)) return std::move(*parsed);
    return {};
}

std::optional<std::string> patchText(const JSONValue* raw) {
    if (!raw) return std::nullopt;
    if (const std::string* s = raw->string()) {
        for (std::string_view mark : {"*** Begin Patch", "*** Update File", "*** Add File"})
            if (s->find(mark) != std::string::npos) return *s;
        auto o = JSONText::parseObject(*s);
        if (!o) return std::nullopt;
        if (auto p = o->nonEmpty("input")) return p;
        return o->nonEmpty("patch");
    }
    // Texts have all returned above, so this is an object's arguments, or the empty object for any
    // other kind of value, which then yields none.
    const JSONObject o = args(raw);
    for (std::string_view key : {"input", "patch", "diff"})
        if (auto p = o.nonEmpty(key)) return p;
    return std::nullopt;
}

std::optional<std::string> filePath(const JSONObject& a) {
    for (std::string_view key : {"path", "filePath", "file_path", "target_file"})
        if (auto p = a.nonEmpty(key)) return std::string(trimSpacesAndTabs(*p));
    return std::nullopt;
}

std::vector<std::string> writtenFiles(std::string_view name, const JSONValue* raw, const std::optional<std::string>& cwd) {
    if (!writeTools().count(std::string(name))) return {};
    std::vector<std::string> out;
    if (name == "apply_patch") {
        // Without a patch text the call falls through to the plain path arguments below. With one,
        // the patch alone decides, even when it holds no operation.
        if (auto patch = patchText(raw)) {
            for (const CopilotPatch::FileOp& f : CopilotPatch::parse(*patch)) out.push_back(resolve(f.moveTo.value_or(f.path), cwd));
            return out;
        }
    }
    const JSONObject a = args(raw);
    // This tool is listed among the writers, but its "view" command only reads. A call without a
    // command does not equal "view" and is still counted as a write.
    if (name == "str_replace_editor" && a.strView("command") == std::optional<std::string_view>("view")) return {};
    if (name == "multi_replace_string_in_file") {
        // The list is not made unique: two replacements in one file give its path twice.
        for (const JSONObject* r : a.dicts("replacements")) {
            auto p = r->nonEmpty("filePath");
            if (!p) p = r->nonEmpty("path");
            if (p) out.push_back(resolve(*p, cwd));
        }
        return out;
    }
    if (auto p = filePath(a)) out.push_back(resolve(*p, cwd));
    return out;
}

void apply(std::string_view name, const JSONValue* raw, std::optional<double> at, const std::optional<std::string>& cwd,
           ArtifactCollector& files) {
    const JSONObject a = args(raw);
    if (name == "apply_patch") {
        auto patch = patchText(raw);
        if (!patch) return;
        for (const CopilotPatch::FileOp& f : CopilotPatch::parse(*patch)) {
            const std::string p = resolve(f.path, cwd);
            switch (f.kind) {
            // The last argument marks a file known to be new, as for "create" below.
            case CopilotPatch::FileOp::Kind::add: files.write(p, f.body, at, true); break;
            case CopilotPatch::FileOp::Kind::delete_: files.delete_(p, at); break;
            case CopilotPatch::FileOp::Kind::update:
                // A move is recorded as the old path deleted and the hunks edited under the new
                // one, which agrees with `writtenFiles` naming only the destination.
                if (f.moveTo) {
                    files.delete_(p, at);
                    files.edit(resolve(*f.moveTo, cwd), UnifiedDiff::hunks(f.body), at);
                } else {
                    files.edit(p, UnifiedDiff::hunks(f.body), at);
                }
                break;
            }
        }
        return;
    }
    if (name == "multi_replace_string_in_file") {
        // Each replacement becomes an edit of its own, in the order given; one without a path is
        // passed over and the rest still count.
        for (const JSONObject* r : a.dicts("replacements")) {
            auto p = filePath(*r);
            if (!p) continue;
            files.edit(resolve(*p, cwd), {{firstText(*r, {"oldString", "old_str"}), firstText(*r, {"newString", "new_str"})}}, at);
        }
        return;
    }
    auto raw_path = filePath(a);
    if (!raw_path) return;
    const std::string p = resolve(*raw_path, cwd);
    const std::string name_(name);
    // Reading tools are recognised before the writers are told apart. A name that matches no
    // branch in this chain records nothing.
    if (readTools().count(name_)) {
        files.read(p);
    } else if (isOneOf(name, {"create", "create_file"})) {
        files.write(p, firstText(a, {"file_text", "content", "text"}), at, true);
    } else if (isOneOf(name, {"write", "write_file"})) {
        // No mark for a new file here: the collector is left to judge whether this overwrote one.
        files.write(p, firstText(a, {"file_text", "content", "text"}), at);
    } else if (name == "replace_file") {
        files.write(p, firstText(a, {"newString", "content"}), at);
    } else if (isOneOf(name, {"edit", "str_replace", "replace_string_in_file", "edit_file"})) {
        files.edit(p, {{firstText(a, {"old_str", "oldString", "old_string"}), firstText(a, {"new_str", "newString", "new_string", "code"})}}, at);
    } else if (name == "str_replace_editor") {
        // Only "view", "create" and "insert" are singled out; everything else, a missing command
        // included, is taken as a replacement of "old_str" by "new_str". An insertion has no old
        // text and is recorded as an edit from the empty text.
        const std::string command = a.str("command").value_or("");
        if (command == "view") files.read(p);
        else if (command == "create") files.write(p, firstText(a, {"file_text"}), at, true);
        else if (command == "insert") files.edit(p, {{"", firstText(a, {"new_str"})}}, at);
        else files.edit(p, {{firstText(a, {"old_str"}), firstText(a, {"new_str"})}}, at);
    } else if (isOneOf(name, {"insert_edit_into_file", "edit_notebook_file"})) {
        // These calls give the new code but no text it replaces, so the old side stays empty.
        files.edit(p, {{"", firstText(a, {"code", "newCode", "content"})}}, at);
    }
}

}  // namespace ludrel::CopilotTools
