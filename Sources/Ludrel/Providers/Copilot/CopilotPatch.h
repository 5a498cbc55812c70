#pragma once
// The sections of the patch envelope that some of Copilot's edit tools carry: one operation per
// file section, its body kept as text (hunks are not read here).
//
//     *** Begin Patch
//     *** Add File: <path>        body lines each begin with "+", which is dropped
//     *** Update File: <path>     body lines are its diff, kept as written
//     *** Delete File: <path>     body kept as written
//     *** Move to: <path>         the new path of the open section, of any kind
//     *** End of File             a marker only, never part of a body
//     *** End Patch
//
// Copilot's envelope differs from Codex's (CodexPatch) where a marker closes or belongs to a
// section, so the two parsers are kept apart. Nothing here fails; pure, callable from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::CopilotPatch {

struct FileOp {
    enum class Kind { add, update, delete_ };

    Kind kind = Kind::update;
    // As the section names it, trimmed of spaces and tabs (Unicode spaces too, not line breaks).
    std::string path;
    std::optional<std::string> moveTo;
    // The section's lines joined with "\n"; for an addition each without its leading "+".
    std::string body;

    bool operator==(const FileOp&) const = default;
};

// The file sections in the order of their opening lines, less those whose path is empty (whose
// body lines are dropped with them). Lines end at "\n", keeping empty ones (also the one after a
// final "\n"), and lose one ending "\r"; markers must start at the first column. "*** Begin Patch"
// and "*** End Patch" close the open section; text outside sections is ignored.
std::vector<FileOp> parse(std::string_view text);

}  // namespace ludrel::CopilotPatch
