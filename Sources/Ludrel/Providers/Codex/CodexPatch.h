#pragma once
// The file changes of Codex's apply_patch tool, shared by every reader whose agent speaks that
// envelope (Codex, Droid) and by the tool-call helpers.
//
// Envelope grammar, one item a line:
//     *** Begin Patch
//     *** Add File: <path>        body lines each begin with "+"
//     *** Update File: <path>     body lines are its diff, kept as written
//     *** Move to: <path>         the new path of the file being updated
//     *** Delete File: <path>     no body
//     *** End Patch
// Nothing here fails: malformed text gives fewer files. Paths are returned as the patch names them;
// callers resolve them (CodexTools::resolve).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/JSON.h"

namespace ludrel::CodexPatch {

struct File {
    enum class Kind { add, update, delete_ };

    std::string path;
    Kind kind = Kind::update;
    // add: the file's whole content; update: its diff; delete: empty.
    std::string text;
    // update only: where the file is moved to.
    std::optional<std::string> moveTo;

    static File add(std::string path, std::string content) { return {std::move(path), Kind::add, std::move(content), {}}; }
    static File update(std::string path, std::string diff, std::optional<std::string> moveTo = std::nullopt) {
        return {std::move(path), Kind::update, std::move(diff), std::move(moveTo)};
    }
    static File remove(std::string path) { return {std::move(path), Kind::delete_, {}, {}}; }

    bool operator==(const File&) const = default;
};

// The files of an envelope, in the order of their headers. Lines end at "\n" (a "\r" before it is
// dropped); header tests are plain prefix tests, so "*** Add File:" without its space is no header.
// Lines before the first header are ignored, a header with an empty path gives no file, a move
// under an added or deleted file is dropped, and a missing "*** End Patch" is taken as one at the end.
std::vector<File> parse(std::string_view text);

// The files of a structured change map (path -> {"type": "add"|"delete"|"update", "content",
// "unified_diff", "move_path"}, or path -> {<kind>: {...}}), in ascending byte order of path; values
// that are not such objects are skipped. None for an absent map.
std::vector<File> structured(const JSONObject* changes);

// Each file's path, followed by its move target when it has one.
std::vector<std::string> paths(const std::vector<File>& files);

// The paths named on the header lines of a patch text (moves included, after their file), in order,
// trimmed of spaces, tabs and a line-ending "\r"; a header line shorter than 15 bytes is skipped.
std::vector<std::string> headerPaths(std::string_view text);

}  // namespace ludrel::CodexPatch
