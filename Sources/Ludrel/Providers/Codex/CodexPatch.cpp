/*
 * Turns an apply_patch envelope or a structured change map into a list of File values, and lists
 * the paths a patch names. In parse, a header closes the file before it and opens a new one in
 * Current, body and move lines add to that, and close writes it out and clears the state.
 * headerPaths takes a lighter route over the raw text and builds no files.
 */
#include "Ludrel/Providers/Codex/CodexPatch.h"

#include "Ludrel/Providers/Kit/PatchEnvelope.h"

namespace ludrel::CodexPatch {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

using namespace PatchEnvelope;

// The file being gathered; no kind means no header is open. The body lines are views into the
// patch text, valid only while it lives, until joined copies them.
struct Current {
    std::optional<File::Kind> kind;
    std::string path;
    std::vector<std::string_view> body;
    std::optional<std::string> moveTo;
};

// Puts "\n" between lines and none after the last. With stripPlus one leading "+" goes from each
// line that has it: "+a", "+", "++b" become "a\n\n+b".
std::string joined(const std::vector<std::string_view>& lines, bool stripPlus) {
    std::string out;
    size_t total = 0;
    for (auto l : lines) total += l.size() + 1;
    out.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (stripPlus && !l.empty() && l.front() == '+') l.remove_prefix(1);
        if (i) out += '\n';
        out += l;
    }
    return out;
}

void close(Current& c, std::vector<File>& out) {
    if (c.kind && !c.path.empty()) {
        switch (*c.kind) {
        case File::Kind::add: out.push_back(File::add(c.path, joined(c.body, true))); break;
        case File::Kind::update: out.push_back(File::update(c.path, joined(c.body, false), c.moveTo)); break;
        case File::Kind::delete_: out.push_back(File::remove(c.path)); break;
        }
    }
    // Cleared even when nothing was written, so a move line before the first header, or a body
    // under an empty path, does not leak into the next file.
    c.kind.reset();
    c.path.clear();
    c.body.clear();
    c.moveTo.reset();
}

}  // namespace

std::vector<File> parse(std::string_view text) {
    std::vector<File> out;
    Current cur;
    forEachLine(text, [&](std::string_view line) {
        auto header = [&](std::string_view prefix, File::Kind kind) {
            if (!line.starts_with(prefix)) return false;
            close(cur, out);
            cur.kind = kind;
            cur.path = std::string(trimBlanks(line.substr(prefix.size())));
            return true;
        };
        // The work is done inside header, so this branch is empty. A content line such as "+***
        // Add File: x" stays body because its "+" comes first.
        if (header(kAdd, File::Kind::add) || header(kUpdate, File::Kind::update) || header(kDelete, File::Kind::delete_)) {
        } else if (line.starts_with(kMove)) {
            cur.moveTo = std::string(trimBlanks(line.substr(kMove.size())));
        } else if (line.starts_with(kEnd)) {
            // This unsets the kind, so lines after the end are ignored until another header.
            close(cur, out);
        } else if (line.starts_with(kBegin) || !cur.kind) {
        } else {
            cur.body.push_back(line);
        }
    });
    // Writes nothing if an end line has already closed the last file.
    close(cur, out);
    // A move is only meaningful for an updated file, and an empty destination is no move.
    for (auto& f : out)
        if (f.kind == File::Kind::update && f.moveTo && f.moveTo->empty()) f.moveTo.reset();
    return out;
}

std::vector<File> structured(const JSONObject* changes) {
    std::vector<File> out;
    if (!changes) return out;
    for (const auto& [path, value] : *changes) {  // kept in ascending byte order
        const JSONObject* obj = value.object();
        if (!obj) continue;
        std::string kind;
        const JSONObject* desc = obj;
        if (auto type = obj->strView("type")) {
            kind = std::string(*type);
        } else if (obj->size() == 1 && obj->begin()->second.isObject()) {
            // Here the only key is the kind: {"delete": {}} gives "delete", with the inner object
            // as desc.
            kind = obj->begin()->first;
            desc = obj->begin()->second.object();
        } else {
            continue;
        }
        if (kind == "add") {
            out.push_back(File::add(path, desc->str("content").value_or("")));
        } else if (kind == "delete") {
            out.push_back(File::remove(path));
        } else if (kind == "update") {
            out.push_back(File::update(path, desc->str("unified_diff").value_or(""), desc->nonEmpty("move_path")));
        }
    }
    return out;
}

std::vector<std::string> paths(const std::vector<File>& files) {
    std::vector<std::string> out;
    out.reserve(files.size());
    for (const auto& f : files) {
        out.push_back(f.path);
        if (f.kind == File::Kind::update && f.moveTo) out.push_back(*f.moveTo);
    }
    return out;
}

// Unlike parse, this tracks no open file, so a move line is listed whatever stands above it, and a
// path named twice appears twice.
std::vector<std::string> headerPaths(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.size() < 15 || line.front() != '*') continue;
        for (std::string_view prefix : {kAdd, kUpdate, kDelete, kMove}) {
            if (!line.starts_with(prefix)) continue;
            std::string_view rest = line.substr(prefix.size());
            // Patches written with CRLF line ends must name the same files as with LF.
            if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
            rest = trimBlanks(rest);
            if (!rest.empty()) out.emplace_back(rest);
            break;
        }
    }
    return out;
}

}  // namespace ludrel::CodexPatch
