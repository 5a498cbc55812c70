#pragma once
// Where a Codex session came from: the command line, the desktop app, an editor, an SDK, exec mode,
// a spawned sub-agent, a review... read from the "originator", "source" and "thread_source" of its
// header record.

#include <optional>
#include <string>

#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CodexSurface {
    // "CLI", "Desktop", "VS Code", "Exec", "SDK", "Subagent", "Review", "Compact", "Internal", "MCP",
    // "Atlas", "Mobile", "Web", "Cloud", or a source text with its first character upper-cased.
    std::string label = "CLI";
    // Started by a program or another agent rather than typed by a person.
    bool programmatic = false;
    // Of a spawned sub-agent: the parent thread, the nickname and the role (or agent type).
    std::optional<std::string> parent;
    std::optional<std::string> nickname;
    std::optional<std::string> role;

    // Never fails; with nothing known the surface is the CLI.
    static CodexSurface classify(const std::optional<std::string>& originator, const JSONValue* source,
                                 const std::optional<std::string>& threadSource);

    bool operator==(const CodexSurface&) const = default;
};

}  // namespace ludrel
