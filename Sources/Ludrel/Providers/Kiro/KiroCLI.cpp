/*
 * Reads Kiro tool records, whose names, keys and shapes vary, into common forms. `fileOp` works
 * out a call's file operation through one template shared by loose objects and views; the small
 * overloads above it hide the difference between the two. `summaryArgs` reshapes the arguments for
 * display, and `resultText` flattens a result's content list. The functions keep no state and can
 * be called in any order. The helpers return views into the arguments, which must stay alive and
 * unchanged until the text is copied.
 */
#include "Ludrel/Providers/Kiro/KiroCLI.h"

#include <initializer_list>

#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::KiroCLI {

namespace {

// Changes ASCII letters alone. With `dropUnderscores`, "fs_write" and "fsWrite" both become
// "fswrite", so one spelling per tool is enough in the comparisons below.
std::string lower(std::string_view text, bool dropUnderscores) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (dropUnderscores && c == '_') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The arguments read alike as loose objects and as views.
template <class Object>
std::optional<std::string_view> firstString(const Object& o, std::initializer_list<std::string_view> keys) {
    // Key order is precedence. The test is for a value being present, not for it being non-empty.
    for (std::string_view key : keys)
        if (std::optional<std::string_view> s = o.strView(key)) return s;
    return std::nullopt;
}

// These overloads let the templates below treat an element of either form alike; one that is no
// object has no path.
std::optional<std::string_view> pathOf(const JSONValue& op) {
    const JSONObject* o = op.object();
    return o ? o->strView("path") : std::nullopt;
}
std::optional<std::string_view> pathOf(const JSONView& op) { return op.strView("path"); }

std::optional<std::string_view> textOf(const JSONValue& v) {
    const std::string* s = v.string();
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}
std::optional<std::string_view> textOf(const JSONView& v) { return v.strView(); }

template <class Object>
std::optional<std::string_view> firstOperationPath(const Object& arguments) {
    std::optional<std::string_view> out;
    forEachElement(arguments, "operations", [&](const auto& op) {
        // The walk has no early stop, so the guard keeps the first path found. Operations without
        // one are passed over: [{}, {"path": "a"}, {"path": "b"}] gives "a".
        if (!out) out = pathOf(op);
    });
    return out;
}

// The first of "paths" when every one of them is a text.
template <class Object>
std::optional<std::string_view> firstOfPaths(const Object& arguments) {
    std::optional<std::string_view> first;
    bool allText = true, any = false;
    forEachElement(arguments, "paths", [&](const auto& p) {
        const std::optional<std::string_view> text = textOf(p);
        allText = allText && text.has_value();
        // Takes the first element even if it is not a text, as `allText` then rejects the whole
        // list. ["a", 3] gives none, and so does an empty list, through `any`.
        if (!any) first = text;
        any = true;
    });
    return any && allText ? first : std::nullopt;
}

template <class Object>
std::optional<TesselFileOp> fileOpOf(std::string_view name, const Object& arguments, const std::optional<std::string>& cwd,
                                     TesselDetail detail) {
    const std::string tool = lower(name, true);
    const std::optional<std::string_view> path = firstString(arguments, {"path", "file_path", "filePath", "target_file", "targetFile"});
    TesselFileOp op;
    if (tool == "fsread" || tool == "read" || tool == "readfile" || tool == "readmultiplefiles") {
        // A read may name its files in "operations" or "paths" instead of a single path; the first
        // one found stands for the call. The other tools need a direct path key.
        std::optional<std::string_view> target = path;
        if (!target) target = firstOperationPath(arguments);
        if (!target) target = firstOfPaths(arguments);
        if (!target) return std::nullopt;
        op.op = TesselFileOp::Op::read;
        op.path = CodexTools::resolve(std::string(*target), cwd);
        return op;
    }
    if (!path) return std::nullopt;
    // Both keys are read because `summaryArgs` renames "command" to "mode", so arguments it has
    // reshaped still give the same kind of operation.
    const std::string command = lower(firstString(arguments, {"command", "mode"}).value_or(""), true);
    // What a summary reads of an operation is its kind and path: the texts are taken for the full reading only.
    const bool texts = detail == TesselDetail::full;
    auto text = [&](std::initializer_list<std::string_view> keys) {
        // Empty at summary detail, so the branches below must choose the kind of operation from
        // the tool and command, never from these texts; otherwise the two details could disagree.
        return texts ? std::string(firstString(arguments, keys).value_or("")) : std::string();
    };
    const std::string content = text({"file_text", "fileText", "text", "content"});
    const std::string oldText = text({"old_str", "oldStr", "old_string", "oldString"});
    const std::string newText = text({"new_str", "newStr", "new_string", "newString"});
    auto write = [&](std::string body) {
        op.op = TesselFileOp::Op::write;
        op.content = std::move(body);
    };
    auto edit = [&](std::string before, std::string after) {
        op.op = TesselFileOp::Op::edit;
        op.hunks.push_back({std::move(before), std::move(after)});
    };
    // "str_replace" arrives here as "strreplace" and makes an edit with both sides. An insert or
    // append has an empty old side and prefers the new-text keys to the content keys. Any other
    // command, or none, is a write of the whole content.
    if (tool == "fswrite" || tool == "write") {
        if (command == "strreplace") edit(oldText, newText);
        else if (command == "insert" || command == "append") edit("", newText.empty() ? content : newText);
        else write(content.empty() ? newText : content);
    } else if (tool == "fsappend" || tool == "append") {
        // Prefers the content keys, the reverse of the append command above.
        edit("", content.empty() ? newText : content);
    } else if (tool == "strreplace" || tool == "edit" || tool == "replace") {
        edit(oldText, newText);
    } else if (tool == "createfile" || tool == "writefile") {
        write(content);
    } else if (tool == "deletefile" || tool == "delete") {
        op.op = TesselFileOp::Op::delete_;
    } else {
        return std::nullopt;
    }
    // Reached by recognised tools other than reads, which resolved their own target above.
    op.path = CodexTools::resolve(std::string(*path), cwd);
    return op;
}

}  // namespace

std::string resultText(const JSONValue* content) {
    const JSONArray* items = content ? content->array() : nullptr;
    if (!items) return {};
    std::string out;
    bool first = true;
    for (const JSONValue& item : *items) {
        // Stays unset for an item with no usable text, which is then skipped along with its line
        // feed. An empty text is still a piece: ["a", "", "b"] gives "a", an empty line and "b".
        std::optional<std::string> piece;
        if (const std::string* s = item.string()) {
            piece = *s;
        } else if (const JSONObject* o = item.object()) {
            const JSONValue* kind = o->find("kind");
            const std::string* kindText = kind ? kind->string() : nullptr;
            // The capitalised keys are tried before "kind". A "Text" that is not a string falls
            // through to the later forms.
            if (const JSONValue* text = o->find("Text"); text && text->isString()) piece = *text->string();
            else if (const JSONValue* json = o->find("Json")) piece = JSONText::pretty(*json);
            else if (kindText && *kindText == "text") piece = o->str("data");
            else if (kindText && *kindText == "json") piece = o->find("data") ? JSONText::pretty(*o->find("data")) : "";
            else piece = o->str("text");
        }
        if (!piece) continue;
        // A flag rather than a test of `out`, so that an empty first piece still gets its
        // separator.
        if (!first) out += '\n';
        out += *piece;
        first = false;
    }
    return out;
}

JSONObject summaryArgs(std::string_view name, JSONObject arguments) {
    const std::string low = lower(name, false);
    // A shell tool's "command" is the command line it runs, so names containing "bash" or "shell"
    // keep it even if they also contain "write". For "fs_write", {"command": "create"} becomes
    // {"mode": "create"}; a "command" that is not a string stays as it is.
    if ((low.find("write") != std::string::npos || low.find("strreplace") != std::string::npos) &&
        low.find("bash") == std::string::npos && low.find("shell") == std::string::npos)
        if (std::optional<std::string> command = arguments.str("command")) {
            arguments.erase("command");
            arguments.set("mode", JSONValue(*command));
        }
    // An existing "path" is left alone whatever its type.
    if (arguments.contains("path")) return arguments;
    // The view points into `arguments`, so the path is copied into its own string before `set`
    // changes the object.
    if (std::optional<std::string_view> path = firstOperationPath(arguments)) arguments.set("path", JSONValue(std::string(*path)));
    return arguments;
}

// This form and the one for views share `fileOpOf`, so a rule changed there holds for both.
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& arguments, const std::optional<std::string>& cwd,
                                   TesselDetail detail) {
    return fileOpOf(name, arguments, cwd, detail);
}

std::optional<TesselFileOp> fileOp(std::string_view name, const JSONView& arguments, const std::optional<std::string>& cwd,
                                   TesselDetail detail) {
    return fileOpOf(name, arguments, cwd, detail);
}

}  // namespace ludrel::KiroCLI
