/*
 * Reads raw session values, such as titles, token counts, paths, patch texts and times, into
 * checked ones, mostly by pure string and number work. A tool's path typically goes through
 * resolve, which trims it, joins it to a base and hands the result to standardize, and then to
 * classify for its kind. Token objects pass through one overload that picks out the members and
 * another that applies the counting rules, while uncounted looks at the same object afterwards to
 * tell unreadable counts from absent ones. State that changes between calls is confined to the
 * memo behind classify and its generation number, both under one mutex.
 */
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"

#include <mutex>
#include <unordered_map>

#include "Ludrel/Model/ScratchRoots.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeFormat {

namespace {

// The length is tested first, so a text too short for the asked range answers false instead of
// being read past its end.
bool digits(std::string_view s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

std::string_view trimSpacesTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::mutex memoLock;
// Built at first use. Callers hold memoLock for as long as they use the returned reference.
std::unordered_map<std::string, ArtifactKind>& memo() {
    static std::unordered_map<std::string, ArtifactKind> m;
    return m;
}
uint64_t memoGeneration = 0;  // of the scratch roots the memo was learnt under; under memoLock

}  // namespace

bool isDefaultTitle(std::string_view title) {
    // ^(New session - |Child session - )\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z$
    std::string_view rest;
    // The two heads exclude each other, so rest is set at most once. A title that is just the head
    // leaves it empty and is turned down below.
    for (std::string_view head : {std::string_view("New session - "), std::string_view("Child session - ")}) {
        if (title.starts_with(head)) rest = title.substr(head.size());
    }
    if (rest.empty()) return false;
    if (!(digits(rest, 0, 4) && rest[4] == '-' && digits(rest, 5, 2) && rest[7] == '-' && digits(rest, 8, 2) &&
          rest.size() > 19 && rest[10] == 'T' && digits(rest, 11, 2) && rest[13] == ':' && digits(rest, 14, 2) &&
          rest[16] == ':' && digits(rest, 17, 2)))
        return false;
    // "2024-01-02T03:04:05" fills indexes 0 to 18, so 19 is where the fraction or the "Z" must
    // stand; the size test above guarantees that it exists.
    size_t i = 19;
    if (rest[i] == '.') {
        size_t start = ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        if (i == start) return false;
    }
    // The length comparison comes first because the digits may have run to the end: "05.123"
    // without a "Z" leaves i equal to the size, where rest[i] must not be read.
    return i + 1 == rest.size() && rest[i] == 'Z';
}

const std::set<std::string, std::less<>>& writeTools() {
    // std::less<> lets a string_view be looked up without building a std::string for it.
    static const std::set<std::string, std::less<>> tools = {"write", "edit", "multiedit", "apply_patch", "patch"};
    return tools;
}

std::optional<TokenUsage> tokens(std::optional<int64_t> input, std::optional<int64_t> output,
                                 std::optional<int64_t> reasoning, std::optional<int64_t> cacheRead,
                                 std::optional<int64_t> cacheWrite, std::optional<int64_t> total) {
    // A written 0 is present: six absent counts give no usage, but a single 0 gives a usage of
    // zeros.
    if (!input && !output && !reasoning && !cacheRead && !cacheWrite && !total) return std::nullopt;
    auto v = [](std::optional<int64_t> x) { return x && *x > 0 ? *x : int64_t(0); };
    TokenUsage u;
    u.input = v(input);
    u.reasoning = v(reasoning);
    // Reasoning is folded into output and also kept on its own: output 100 with reasoning 30 gives
    // output 130, of which 30 is reasoning. Adding the two fields again would count it twice.
    u.output = saturatingAdd(v(output), u.reasoning);
    u.cacheRead = v(cacheRead);
    u.cacheWrite = v(cacheWrite);
    return TokenCount::withUnsplitTotal(u, total);
}

std::optional<TokenUsage> tokens(const JSONObject* object) {
    if (!object) return std::nullopt;
    const JSONObject* cache = object->dict("cache");
    return tokens(TokenCount::member(*object, "input"), TokenCount::member(*object, "output"),
                  TokenCount::member(*object, "reasoning"), cache ? TokenCount::member(*cache, "read") : std::nullopt,
                  cache ? TokenCount::member(*cache, "write") : std::nullopt, TokenCount::total(*object));
}

namespace {

// Whether any count is written (a null is none written): `written(object, key)` tells of one.
template <class Object, class Written>
bool writesCounts(const Object& tokens, const Object& cache, const Written& written) {
    return written(tokens, "input") || written(tokens, "output") || written(tokens, "reasoning") ||
           written(cache, "read") || written(cache, "write");
}

}  // namespace

bool uncounted(const JSONObject* object, const std::optional<TokenUsage>& read) {
    if (read || !object) return false;
    // Stands in for a missing cache object, so the two cache lookups find nothing and need no case
    // of their own.
    static const JSONObject none;
    const JSONObject* cache = object->dict("cache");
    return writesCounts(*object, cache ? *cache : none, [](const JSONObject& o, std::string_view key) {
        const JSONValue* v = o.find(key);
        return v && !v->isNull();
    });
}

bool uncounted(const JSONView& object, const std::optional<TokenUsage>& read) {
    if (read || !object.isObject()) return false;
    return writesCounts(object, object.find("cache"), [](const JSONView& o, std::string_view key) {
        const JSONView v = o.find(key);
        return v && !v.isNull();
    });
}

// Works on the text alone: "/a/./b//../c" collects a and b, drops b at the "..", adds c and gives
// "/a/c".
std::string standardize(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    // At i == size substr is still legal and yields an empty component, which is skipped; the last
    // pass sets i to size + 1 and ends the loop.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view c = path.substr(i, slash - i);
        i = slash + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // At the root of an absolute path ".." has nothing to remove and is dropped. A
            // relative path keeps it, so "a/../../b" becomes "../b", and a kept ".." is not
            // removed by the next one.
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(c);
            continue;
        }
        parts.push_back(c);
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    // A relative path that cancels out, such as "a/..", becomes "."; empty input stays empty,
    // which resolve's callers read as no path.
    if (out.empty() && !absolute && !path.empty()) out = ".";
    return out;
}

std::string resolve(std::string_view raw, const std::optional<std::string>& base) {
    std::string_view path = TextClean::trim(raw);
    // Returned before standardize is reached, so an absolute path keeps its "." and ".."
    // components.
    if (path.starts_with('/')) return std::string(path);
    if (path.starts_with('~')) {
        if (path == "~" || path.starts_with("~/")) return PathDisplay::expand(path);
        // A form such as "~name/x" is neither expanded nor joined to the base.
        return std::string(path);
    }
    if (!base || base->empty()) return std::string(path);
    // An empty path normally resolves to the base folder itself; with "/" as base that would name
    // the whole disk, so it counts as no path.
    if (*base == "/" && path.empty()) return {};
    std::string joined = PathDisplay::expand(*base);
    if (!path.empty()) {
        if (!joined.ends_with('/')) joined += '/';
        joined += path;
    }
    return standardize(joined);
}

ArtifactKind classify(const std::string& path) {
    // Read before classifying, so a kind worked out while the roots change is filed under the
    // older generation and is dropped at the next call that sees the newer one.
    const uint64_t generation = ArtifactClassifier::ScratchRoots::generation();
    {
        std::lock_guard lock(memoLock);
        if (memoGeneration != generation) {
            memo().clear();
            memoGeneration = generation;
        }
        if (auto it = memo().find(path); it != memo().end()) return it->second;
    }
    // Runs without the lock, so a slow classification does not hold up other threads. Two threads
    // may work on the same path at once; the later one overwrites the entry.
    const ArtifactKind kind = ArtifactClassifier::classify(path);
    std::lock_guard lock(memoLock);
    // Another thread has moved the memo to a different generation meanwhile: the kind is returned
    // but not stored among entries learnt under other roots.
    if (memoGeneration != generation) return kind;
    // Tested before the insertion, so the memo can hold memoLimit + 1 entries before it is
    // emptied.
    if (memo().size() > memoLimit) memo().clear();
    memo()[path] = kind;
    return kind;
}

std::size_t memoCount() {
    std::lock_guard lock(memoLock);
    return memo().size();
}

std::vector<std::string> patchTextFiles(std::string_view patch) {
    static constexpr std::string_view prefixes[] = {"*** Add File: ", "*** Update File: ", "*** Delete File: ",
                                                    "*** Move to: "};
    std::vector<std::string> out;
    size_t i = 0;
    while (i < patch.size()) {
        size_t nl = patch.find('\n', i);
        if (nl == std::string_view::npos) nl = patch.size();
        std::string_view line = patch.substr(i, nl - i);
        i = nl + 1;
        // A prefix must start the line, and no two of them can match the same one. A moved file
        // gives two paths, its "Update File" one and its "Move to" one.
        for (std::string_view p : prefixes) {
            if (!line.starts_with(p)) continue;
            std::string_view rest = trimSpacesTabs(line.substr(p.size()));
            if (!rest.empty()) out.emplace_back(rest);
        }
    }
    return out;
}

std::optional<std::string> diffBase(const OCSession& session) {
    if (session.worktree && !session.worktree->empty() && *session.worktree != "/") return session.worktree;
    return session.directory;
}

std::string promptText(std::string_view text) {
    // Three characters are the least that leave something between two separate quotes. "\"fix the
    // bug\"" loses its pair, while "\"fix\"" (no space) and "\"a\" or \"b\"" (quotes inside) keep
    // theirs.
    if (text.size() >= 3 && text.front() == '"' && text.back() == '"') {
        std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.find('"') == std::string_view::npos && inner.find(' ') != std::string_view::npos)
            return std::string(inner);
    }
    return std::string(text);
}

std::optional<double> time(const JSONValue* v) {
    if (!v) return std::nullopt;
    // std::get throws when the variant holds another type, so each case must ask for the one its
    // kind names. Null, arrays and objects fall to the default.
    switch (v->kind()) {
        case JSONValue::Kind::integer: return DateParse::epoch(std::get<int64_t>(v->variant()));
        case JSONValue::Kind::unsignedInteger: return DateParse::epoch(std::get<uint64_t>(v->variant()));
        case JSONValue::Kind::number: return DateParse::epoch(std::get<double>(v->variant()));
        case JSONValue::Kind::boolean: return DateParse::epoch(std::get<bool>(v->variant()));
        case JSONValue::Kind::string: return DateParse::epoch(std::string_view(*v->string()));
        default: return std::nullopt;
    }
}

}  // namespace ludrel::OpenCodeFormat
