/*
 * Turns the forms in which VS Code names a file into a plain path, or into nothing. Both
 * `pathFromURI` overloads turn away an absent value and then share the template `pathFrom`, which
 * reads the tree and the view alike through the `textOf` and `objectOf` overloads.
 */
#include "Ludrel/Providers/Copilot/CopilotSupport.h"

#include "Ludrel/Util/Text.h"

namespace ludrel::CopilotSupport {

std::optional<std::string> pathFromFileURI(std::optional<std::string_view> uri) {
    if (!uri) return std::nullopt;
    std::string_view t = TextClean::trim(*uri);
    if (t.empty()) return std::nullopt;
    if (t.starts_with('/')) return std::string(t);
    if (!t.starts_with("file://")) return std::nullopt;
    t.remove_prefix(7);
    if (!t.starts_with('/')) {
        const size_t slash = t.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        t.remove_prefix(slash);
    }
    if (auto decoded = PercentEncoding::decode(t)) return decoded;
    return std::string(t);
}

namespace {

// The pointer is used unchecked: `pathFromURI` has to rule out null before it calls `pathFrom`.
std::optional<std::string_view> textOf(const JSONValue* value) {
    if (const std::string* s = value->string()) return *s;
    return std::nullopt;
}
std::optional<std::string_view> textOf(const JSONView& value) { return value.strView(); }
const JSONObject* objectOf(const JSONValue* value) { return value->object(); }
const JSONView* objectOf(const JSONView& value) { return value.isObject() ? &value : nullptr; }

// One reading for the tree and the view: `value` is a present value of either.
template <class Value>
std::optional<std::string> pathFrom(const Value& value) {
    if (const std::optional<std::string_view> s = textOf(value)) {
        if (auto p = pathFromFileURI(*s)) return p;
        return std::nullopt;
    }
    const auto* o = objectOf(value);
    if (!o) return std::nullopt;
    if (auto scheme = o->strView("scheme")) {
        if (*scheme == "vscode-userdata") return o->nonEmpty("path");
        if (*scheme != "file") return std::nullopt;
    }
    // An empty "fsPath" falls through to "path". Both are taken as they stand; only "external" is
    // a URI and gets decoded.
    if (auto p = o->nonEmpty("fsPath")) return p;
    if (auto p = o->nonEmpty("path")) return p;
    if (auto external = o->strView("external")) return pathFromFileURI(*external);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pathFromURI(const JSONValue* value) {
    if (!value) return std::nullopt;
    return pathFrom(value);
}

std::optional<std::string> pathFromURI(const JSONView& value) {
    if (!value) return std::nullopt;
    return pathFrom(value);
}

}  // namespace ludrel::CopilotSupport
