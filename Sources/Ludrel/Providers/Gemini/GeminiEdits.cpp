/*
 * Turns one tool call into at most one entry in the collector: a read, a write or an edit. The
 * lower-cased name picks the branch through the two name sets, then the path is found and
 * resolved, and the change is taken from the call's arguments, with the display value filling in
 * what they lack. No state is kept between calls.
 */
#include "Ludrel/Providers/Gemini/GeminiEdits.h"

#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/SearchText.h"

namespace ludrel::GeminiEdits {

const std::unordered_set<std::string>& writeTools() {
    static const std::unordered_set<std::string> names = {"write_file", "replace", "edit", "smart_edit", "notebook_edit", "save_memory"};
    return names;
}

const std::unordered_set<std::string>& readTools() {
    static const std::unordered_set<std::string> names = {"read_file", "read_many_files"};
    return names;
}

namespace {
// Args is a pointer or a view; both test false when absent. Key order decides: {"file_path": "",
// "path": "a.txt"} gives "a.txt".
template <class Args>
std::optional<std::string> pathOf(const Args& args) {
    if (!args) return std::nullopt;
    for (std::string_view key : {"file_path", "absolute_path", "path", "notebook_path"})
        if (auto p = args->nonEmpty(key)) return p;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> argumentPath(const JSONObject* args) { return pathOf(args); }
std::optional<std::string> argumentPath(const JSONView& args) { return pathOf(args); }

void apply(std::string_view name, const JSONObject* args, const JSONValue* display, const std::optional<std::string>& cwd,
           std::optional<double> at, ArtifactCollector& into) {
    const std::string n = SearchText::lowercased(name);
    if (readTools().count(n)) {
        if (auto p = argumentPath(args)) into.read(CodexTools::resolve(*p, cwd));
        return;
    }
    // "save_memory" is in the write set, so it needs its own test here to stay out of the report.
    if (n == "save_memory" || !writeTools().count(n)) return;
    const JSONObject* shown = display ? display->object() : nullptr;
    std::optional<std::string> raw = argumentPath(args);
    if (!raw && shown) {
        raw = shown->nonEmpty("filePath");
        if (!raw) raw = shown->nonEmpty("fileName");
    }
    if (!raw) return;
    const std::string path = CodexTools::resolve(*raw, cwd);
    if (n != "write_file") {
        auto oldText = args ? args->strView("old_string") : std::nullopt;
        auto newText = args ? args->strView("new_string") : std::nullopt;
        // Both texts must be present, but the new one may be empty, which is a deletion. An empty
        // old text leaves nothing to replace, so the new text is recorded as a created file.
        if (oldText && newText) {
            if (oldText->empty()) into.write(path, *newText, at, true);
            else into.edit(path, {EditPair{std::string(*oldText), std::string(*newText)}}, at);
        } else if (auto diff = shown ? shown->strView("fileDiff") : std::nullopt) {
            into.edit(path, UnifiedDiff::hunks(*diff), at);
        }
        return;
    }
    // Stays unset when there is no display object, so the collector can tell "not known" from
    // "overwrote a file".
    std::optional<bool> isCreate;
    // The tools write an empty original for a file they create: that is a new file, as one
    // without an original is.
    if (shown) {
        const std::optional<std::string_view> original = shown->strView("originalContent");
        isCreate = !original || original->empty();
    }
    auto content = args ? args->strView("content") : std::nullopt;
    if (!content && shown) content = shown->strView("newContent");
    // With no content in the arguments or the display, the call records nothing, though its path
    // is known.
    if (content) into.write(path, *content, at, isCreate);
}

}  // namespace ludrel::GeminiEdits
