#pragma once
// The Copilot CLI's session name lives in the session's "workspace.yaml": renaming sets its
// "name:" line (a value continued on indented lines is replaced whole) and marks it
// "user_named: true", keeping every other line, and the file's final line feed or its absence.

#include <optional>
#include <string>
#include <string_view>

namespace ludrel::CopilotRename {

// The text with the name set, in YAML's single-quoted style ("it's" is written 'it''s').
std::string apply(std::string_view text, std::string_view name);

// The name as it will be stored (trimmed), or the sentence that refuses it: empty, over 100
// characters, or holding a double quote or a control or format character.
struct Checked {
    std::optional<std::string> name;
    std::optional<std::string> refusal;
};
Checked check(std::string_view name);

}  // namespace ludrel::CopilotRename
