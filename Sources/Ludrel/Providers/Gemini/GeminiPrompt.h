#pragma once
// Which user messages of a Gemini-style chat are prompts a person typed: slash commands, help
// requests, the CLI's setup context and injected blocks are not.

#include <optional>
#include <string>
#include <string_view>

namespace ludrel::GeminiPrompt {

// The block the CLI appends with the contents of referenced files; the prompt ends where it begins.
inline constexpr std::string_view referencedFilesMarker = "\n--- Content from referenced files ---";

// "?" or "? …", or a slash followed by a word without a further "/" (a lone "/" too); a path such
// as "/usr/bin/env x" is no command. The caller trims.
bool isCommand(std::string_view text);

// The prompt of a user message: the text before the referenced-files block, trimmed; none when
// empty, a command, not a real prompt (PromptFilter), or opening with an injected context block.
std::optional<std::string> clean(std::string_view text);

}  // namespace ludrel::GeminiPrompt
