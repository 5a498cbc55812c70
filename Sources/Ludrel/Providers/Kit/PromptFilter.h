#pragma once
// Tells a prompt the user typed from text an agent or its harness put into the user's role (command
// wrappers, system reminders, hook output, environment blocks, interruption notices). Only real
// prompts feed the prompt count, the first and last prompt, the activity slots and the search text.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::PromptFilter {

// Texts that, trimmed, are never prompts.
inline constexpr std::array<std::string_view, 4> injectedExact = {
    "Tool loaded.",
    "Tools loaded.",
    "Continue.",
    "[Request interrupted by user]",
};

// Beginnings of trimmed texts that are never prompts, tested in this order.
inline constexpr std::array<std::string_view, 21> injectedPrefixes = {
    "<local-command",
    "<command-name>",
    "<command-message>",
    "<command-args>",
    "<system-reminder>",
    "<task-notification>",
    "Caveat:",
    "[Request interrupted",
    "<user-prompt-submit-hook>",
    "<environment_context>",
    "<user_instructions>",
    "<permissions instructions>",
    "# AGENTS.md instructions",
    "<INSTRUCTIONS>",
    "<turn_aborted>",
    "<user_shell_command>",
    "<subagent_notification>",
    "<fork-boilerplate>",
    "<environment_details>",
    "<system>",
    "<context>",
};

// False when the text, trimmed of white space and line breaks, is empty, is one of the injected
// texts ("Continue.", "Tool loaded.", ...) or begins with one of the injected prefixes
// ("<system-reminder>", "Caveat:", ...). Case-sensitive.
bool isReal(std::string_view text);

struct Stripped {
    std::string text;                 // trimmed
    std::vector<std::string> images;  // "1024×768" or "pasted image", in order
    bool operator==(const Stripped&) const = default;
};

// Removes the image annotations an agent writes into a prompt ("[Image: source: …]",
// "[Image: original 1024x768, …]") and reports each size annotation as a short label: the
// dimensions as written, or "pasted image" when it names none.
Stripped stripImageAnnotations(std::string_view text);

}  // namespace ludrel::PromptFilter
