#include "Ludrel/Providers/Kiro/KiroCLI.h"

#include <initializer_list>

#include "Ludrel/Providers/Codex/CodexTools.h"

namespace ludrel::KiroCLI {

namespace {

std::optional<std::string> firstString(const JSONObject& o, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (const JSONValue* v = o.find(key))
            if (const std::string* s = v->string()) return *s;
    return std::nullopt;
}

std::string lower(std::string_view text, bool dropUnderscores) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (dropUnderscores && c == '_') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

std::optional<std::string> firstOperationPath(const JSONObject& arguments) {
    if (const JSONArray* ops = arguments.arr("operations"))
        for (const JSONValue& op : *ops)
            if (const JSONObject* o = op.object())
                if (const JSONValue* p = o->find("path"))
                    if (const std::string* s = p->string()) return *s;
    return std::nullopt;
}

}  // namespace

std::string resultText(const JSONValue* content) {
    const JSONArray* items = content ? content->array() : nullptr;
    if (!items) return {};
    std::string out;
    bool first = true;
    for (const JSONValue& item : *items) {
        std::optional<std::string> piece;
        if (const std::string* s = item.string()) {
            piece = *s;
        } else if (const JSONObject* o = item.object()) {
            const JSONValue* kind = o->find("kind");
            const std::string* kindText = kind ? kind->string() : nullptr;
            if (const JSONValue* text = o->find("Text"); text && text->isString()) piece = *text->string();
            else if (const JSONValue* json = o->find("Json")) piece = JSONText::pretty(*json);
            else if (kindText && *kindText == "text") piece = o->str("data");
            else if (kindText && *kindText == "json") piece = o->find("data") ? JSONText::pretty(*o->find("data")) : "";
            else piece = o->str("text");
        }
        if (!piece) continue;
        if (!first) out += '\n';
        out += *piece;
        first = false;
    }
    return out;
}

JSONObject summaryArgs(std::string_view name, JSONObject arguments) {
    const std::string low = lower(name, false);
    if ((low.find("write") != std::string::npos || low.find("strreplace") != std::string::npos) &&
        low.find("bash") == std::string::npos && low.find("shell") == std::string::npos)
        if (std::optional<std::string> command = arguments.str("command")) {
            arguments.erase("command");
            arguments.set("mode", JSONValue(*command));
        }
    if (arguments.contains("path")) return arguments;
    if (std::optional<std::string> path = firstOperationPath(arguments)) arguments.set("path", JSONValue(*path));
    return arguments;
}

std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& arguments, const std::optional<std::string>& cwd) {
    const std::string tool = lower(name, true);
    const std::optional<std::string> path = firstString(arguments, {"path", "file_path", "filePath", "target_file", "targetFile"});
    TesselFileOp op;
    if (tool == "fsread" || tool == "read" || tool == "readfile" || tool == "readmultiplefiles") {
        std::optional<std::string> target = path;
        if (!target) target = firstOperationPath(arguments);
        if (!target)
            if (const JSONArray* paths = arguments.arr("paths"); paths && !paths->empty()) {
                bool allText = true;
                for (const JSONValue& p : *paths) allText = allText && p.isString();
                if (allText) target = *paths->front().string();
            }
        if (!target) return std::nullopt;
        op.op = TesselFileOp::Op::read;
        op.path = CodexTools::resolve(*target, cwd);
        return op;
    }
    if (!path) return std::nullopt;
    const std::string command = lower(firstString(arguments, {"command", "mode"}).value_or(""), true);
    const std::string content = firstString(arguments, {"file_text", "fileText", "text", "content"}).value_or("");
    const std::string oldText = firstString(arguments, {"old_str", "oldStr", "old_string", "oldString"}).value_or("");
    const std::string newText = firstString(arguments, {"new_str", "newStr", "new_string", "newString"}).value_or("");
    auto write = [&](std::string text) {
        op.op = TesselFileOp::Op::write;
        op.content = std::move(text);
    };
    auto edit = [&](std::string before, std::string after) {
        op.op = TesselFileOp::Op::edit;
        op.hunks.push_back({std::move(before), std::move(after)});
    };
    if (tool == "fswrite" || tool == "write") {
        if (command == "strreplace") edit(oldText, newText);
        else if (command == "insert" || command == "append") edit("", newText.empty() ? content : newText);
        else write(content.empty() ? newText : content);
    } else if (tool == "fsappend" || tool == "append") {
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
    op.path = CodexTools::resolve(*path, cwd);
    return op;
}

}  // namespace ludrel::KiroCLI
