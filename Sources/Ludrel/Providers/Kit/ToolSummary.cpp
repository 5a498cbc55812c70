/*
 * Builds the one-line label of a tool call from its name and arguments. The describe overloads
 * reduce the input to a JSON object, plus the raw text when the input was a text, and
 * describeObject tries its numbered rules on them from top to bottom; the first that yields a
 * label wins. The order therefore matters: a command in the arguments decides before the name is
 * looked at, and a path argument decides before a patch text is searched for one.
 */
#include "Ludrel/Providers/Kit/ToolSummary.h"

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <span>

namespace ludrel::ToolSummary {

namespace {

using Keys = std::span<const std::string_view>;

// In this and the groups below, order is priority: firstText stops at the first key that gives a
// usable text.
constexpr std::string_view kCommandKeys[] = {"command", "cmd", "commandLine", "script"};
constexpr std::string_view kPathKeys[] = {"file_path", "filePath", "filepath", "path", "notebook_path", "target_file",
                            "targetFile", "file", "filename", "absolute_path", "relative_workspace_path",
                            "dirPath", "dirpath", "directory"};
constexpr std::string_view kSubagentKeys[] = {"description", "subagent_type", "prompt"};
constexpr std::string_view kWebQueryKeys[] = {"query", "q"};
constexpr std::string_view kFetchKeys[] = {"url", "uri", "href"};
constexpr std::string_view kSearchKeys[] = {"pattern", "query", "regex", "glob", "search_term", "q", "name"};
constexpr std::string_view kPatchKeys[] = {"input", "patch", "diff"};
constexpr std::string_view kPlainAddressKeys[] = {"url"};
constexpr std::string_view kFreeTextKeys[] = {"query", "prompt", "description", "question", "message", "text"};

// "+++ b/" has to stand before "+++ ": the line "+++ b/src/a.c" then gives "src/a.c" and not
// "b/src/a.c".
constexpr std::string_view kPatchHeaders[] = {"*** Update File: ", "*** Add File: ", "*** Delete File: ",
                                              "+++ b/", "+++ "};

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";   // …
constexpr std::string_view kOpenQuote = "\xe2\x80\x9c";  // “
constexpr std::string_view kCloseQuote = "\xe2\x80\x9d"; // ”
constexpr std::string_view kDot = " \xc2\xb7 ";          // " · "

// True for an empty list as well, so callers test for emptiness themselves.
bool allTexts(const JSONArray& list) {
    for (const auto& e : list)
        if (!e.isString()) return false;
    return true;
}

// The first usable text under the keys of a group. A list of texts gives its first element; for a
// command the whole list is the command line (["git", "status"] is "git status", not "git"), so
// there the elements are joined.
std::optional<std::string> firstText(const JSONObject& obj, Keys keys, bool joinLists = false) {
    // A key that is absent, blank or of another type does not end the search: {"command": " ",
    // "cmd": "ls"} gives "ls".
    for (auto key : keys) {
        const JSONValue* v = obj.find(key);
        if (!v) continue;
        if (const std::string* s = v->string()) {
            std::string_view t = TextClean::trim(*s);
            if (!t.empty()) return std::string(t);
        } else if (const JSONArray* list = v->array()) {
            if (list->empty() || !allTexts(*list)) continue;
            if (!joinLists) return *(*list)[0].string();
            std::string joined;
            for (size_t i = 0; i < list->size(); ++i) {
                if (i) joined.push_back(' ');
                joined.append(*(*list)[i].string());
            }
            return joined;
        }
    }
    return std::nullopt;
}

std::string line(std::string_view text, int64_t limit) { return TextClean::oneLine(text, limit); }

// Keeps an abbreviated path of up to 70 characters whole; a longer one becomes "…/" and its last
// component, which is not cut further.
std::string shortPath(const std::string& path) {
    std::string abbreviated = PathDisplay::abbreviate(path);
    if (TextClean::characterCount(abbreviated) <= 70) return abbreviated;
    // Trailing slashes go first, or a folder such as "/a/b/" would have an empty last component; a
    // lone "/" is left standing.
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    size_t slash = p.rfind('/');
    std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (last.empty()) last = p;
    std::string out(kEllipsis);
    out.push_back('/');
    out.append(last);
    return out;
}

// Matches anywhere in the name and is case-sensitive, so callers pass the lowercased name and
// lowercase words.
bool has(std::string_view lname, std::string_view word) { return lname.find(word) != std::string_view::npos; }

template <class... W>
bool hasAny(std::string_view lname, W... words) {
    return (has(lname, words) || ...);
}

// Whole-name match, for words too short to look for inside a name: "ls" also sits in "tools", and
// "cat" in "locate".
template <class... W>
bool isAny(std::string_view lname, W... words) {
    return ((lname == words) || ...);
}

// The first matching group decides when a name holds several of these words: "create_patch" gives
// "Write ". Every result ends in a space because the path is appended directly, and an unmatched
// name keeps its own case.
std::string verb(std::string_view lname, std::string_view name) {
    if (hasAny(lname, "read", "open") || isAny(lname, "view", "cat")) return "Read ";
    if (hasAny(lname, "write", "create")) return "Write ";
    if (hasAny(lname, "edit", "replace", "patch", "diff") || lname == "str_replace_based_edit_tool") return "Edit ";
    if (hasAny(lname, "delete", "remove")) return "Delete ";
    if (has(lname, "list") || lname == "ls") return "List ";
    return std::string(name) + " ";
}

// rawText is the argument text as it was received, or null when the input was no text; the patch
// rule falls back on it.
std::string describeObject(std::string_view name, const JSONObject& obj, const std::string* rawText) {
    const std::string lname = SearchText::lowercased(name);

    // 1, 2: a shell command.
    if (auto cmd = firstText(obj, kCommandKeys, /*joinLists=*/true)) return "$ " + line(*cmd, 90);
    // Reached for a list that firstText passed over because not all its elements are texts. The
    // texts are joined and the rest dropped: ["git", 3, "log"] gives "$ git log".
    if (const JSONArray* list = obj.arr("command")) {
        std::string joined;
        bool first = true;
        for (const auto& e : *list) {
            const std::string* s = e.string();
            if (!s) continue;
            if (!first) joined.push_back(' ');
            joined.append(*s);
            first = false;
        }
        if (!joined.empty()) return "$ " + line(joined, 90);
    }
    // Whole command lines run one after another (Cline's "run_commands").
    if (const JSONArray* list = obj.arr("commands"); list && !list->empty() && allTexts(*list)) {
        std::string joined;
        for (const auto& e : *list) {
            const std::string_view t = TextClean::trim(*e.string());
            // Blank entries are skipped before the separator is added, so ["cd a", " ", "make"]
            // gives "cd a; make".
            if (t.empty()) continue;
            if (!joined.empty()) joined += "; ";
            joined += t;
        }
        if (!joined.empty()) return "$ " + line(joined, 90);
    }

    // 3
    if (has(lname, "todo")) return "Update todo list";

    // 4
    if (isAny(lname, "task", "agent", "spawn_agent") || has(lname, "subagent")) {
        if (auto what = firstText(obj, kSubagentKeys)) return "Subagent" + std::string(kDot) + line(*what, 70);
        return "Subagent";
    }

    // 5
    if (hasAny(lname, "websearch", "search_web") || isAny(lname, "web_search", "google_web_search")) {
        auto q = firstText(obj, kWebQueryKeys);
        return "Web search " + std::string(kOpenQuote) + line(q ? *q : std::string(), 60) + std::string(kCloseQuote);
    }

    // 6
    if (hasAny(lname, "fetch", "browse") || lname == "web_fetch") {
        // Without an address nothing is returned here, and the later rules may still label the
        // call by its path or free text.
        if (auto url = firstText(obj, kFetchKeys)) return "Fetch " + line(*url, 70);
    }

    // Looked up once for the next two rules: a search appends it as its place, other tools show it
    // as their target.
    auto path = firstText(obj, kPathKeys);

    // 7
    if (!hasAny(lname, "replace", "edit", "write", "insert") &&
        (hasAny(lname, "grep", "search", "find", "codebase") || isAny(lname, "rg", "glob"))) {
        // Names that also speak of changing text are kept out by the condition above:
        // "search_replace" goes on to the path rule, where verb makes it "Edit ".
        auto pattern = firstText(obj, kSearchKeys);
        std::string out = "Search " + std::string(kOpenQuote) + line(pattern ? *pattern : std::string(), 50) +
                          std::string(kCloseQuote);
        if (path) out += " in " + shortPath(*path);
        return out;
    }

    // 8
    if (path) return verb(lname, name) + shortPath(*path);

    // 9
    if (lname == "apply_patch" || has(lname, "patch")) {
        // A patch under a known key is preferred; the raw text serves tools whose whole input is
        // the patch.
        std::optional<std::string> patch = firstText(obj, kPatchKeys);
        if (!patch && rawText) patch = *rawText;
        if (patch) {
            if (auto file = firstPatchFile(*patch)) return "Patch " + shortPath(*file);
        }
        return "Apply patch";
    }

    // 10
    if (auto url = firstText(obj, kPlainAddressKeys)) return std::string(name) + " " + line(*url, 70);

    // 11
    if (auto text = firstText(obj, kFreeTextKeys)) return std::string(name) + std::string(kDot) + line(*text, 70);

    // 12
    return std::string(name);
}

}  // namespace

std::string describe(std::string_view name, const JSONObject& input) { return describeObject(name, input, nullptr); }

// A missing input, or one that is a list, number or boolean, is labelled as if it had no
// arguments, so the name alone decides.
std::string describe(std::string_view name, const JSONValue* input) {
    static const JSONObject empty;
    if (!input) return describeObject(name, empty, nullptr);
    if (const JSONObject* obj = input->object()) return describeObject(name, *obj, nullptr);
    if (const std::string* text = input->string()) {
        // Arguments that arrive as JSON in a text are read like an object. A text that does not
        // parse goes along raw with empty arguments, which is how a bare patch reaches the patch
        // rule.
        if (auto parsed = JSONText::parseObject(*text)) return describeObject(name, *parsed, text);
        return describeObject(name, empty, text);
    }
    return describeObject(name, empty, nullptr);
}

std::string describeText(std::string_view name, std::string_view input) {
    // Wrapped as a JSON text so the input takes the same parse-or-raw route as a text argument.
    JSONValue text{std::string(input)};
    return describe(name, &text);
}

std::string describe(std::string_view name, const std::optional<JSONValue>& input) {
    return describe(name, input ? &*input : nullptr);
}

// Returns the first file name found after a known header, or nothing when no tested piece has one.
std::optional<std::string> firstPatchFile(std::string_view patch) {
    // The first 40 non-empty lines, then (when more follows) the rest as one last piece.
    size_t pos = 0;
    int pieces = 0;
    const size_t n = patch.size();
    while (pos < n) {
        std::string_view piece;
        // Bounds the work on a long patch: the remainder is tested at its start only, and setting
        // pos to the end stops the loop.
        if (pieces == 40) {
            piece = patch.substr(pos);
            pos = n;
        } else {
            size_t nl = patch.find('\n', pos);
            size_t end = nl == std::string_view::npos ? n : nl;
            piece = patch.substr(pos, end - pos);
            pos = nl == std::string_view::npos ? n : nl + 1;
            // Skipped before the count goes up, so blank lines do not use up the 40.
            if (piece.empty()) continue;
            // A patch written with CRLF line ends names the same files.
            if (piece.back() == '\r') piece.remove_suffix(1);
        }
        ++pieces;
        for (auto header : kPatchHeaders) {
            if (!piece.starts_with(header)) continue;
            std::string_view rest = piece.substr(header.size());
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
            // In a unified diff "/dev/null" stands for the absent side of a deleted file, so it is
            // no name and the scan moves on to later lines.
            if (!rest.empty() && rest != "/dev/null") return std::string(rest);
        }
    }
    return std::nullopt;
}

}  // namespace ludrel::ToolSummary
