#pragma once
// The message text of Codex's rollouts: the text of a message's content parts, the user's real
// prompt with the blocks Codex injects around it peeled off, and the images attached to a message.
// Shared by the Codex summary builder and transcript parser and by readers of agents that log the
// same content parts. All functions are pure and thread-safe.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CodexText {

// Text before this marker is not part of the prompt.
inline constexpr std::string_view requestMarker = "## My request for Codex:";

// Blocks peeled off the front of a user message, tried in this order: (opening, closing).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> envelopes = {{
    {"<environment_context>", "</environment_context>"},
    {"<user_instructions>", "</user_instructions>"},
    {"# AGENTS.md instructions", "</INSTRUCTIONS>"},
    {"<INSTRUCTIONS>", "</INSTRUCTIONS>"},
    {"<recommended_plugins>", "</recommended_plugins>"},
    {"<app-context>", "</app-context>"},
    {"<collaboration_mode>", "</collaboration_mode>"},
    {"<skills_instructions>", "</skills_instructions>"},
    {"<apps_instructions>", "</apps_instructions>"},
    {"<plugins_instructions>", "</plugins_instructions>"},
    {"<environments_instructions>", "</environments_instructions>"},
    {"<permissions instructions>", "</permissions instructions>"},
}};

// Beginnings that mark a user message as injected rather than typed. Several have no closing ">"
// and so also match longer tag names and tags with attributes.
inline constexpr std::array<std::string_view, 20> injectedPrefixes = {
    "<INSTRUCTIONS>", "<goal_context>", "<codex_internal_context", "<skill>", "<recommended_plugins>",
    "<collaboration_mode>", "<multi_agent_mode>", "<realtime_conversation>", "<context_window", "<tools>",
    "<external_", "<app-context>", "<session_context>", "<user_shell_command>", "<turn_aborted>",
    "<subagent_notification>", "<environments_instructions>", "<apps_instructions>", "<skills_instructions>",
    "<plugins_instructions>",
};

// A message's "content" when it is a text; else the "text" of its "input_text", "output_text" and
// "text" parts joined with "\n"; "" without any.
// Here and below, `Object` is a JSONObject or a JSONView.
template <class Object>
std::string contentText(const Object& item);
// The "text" of the parts of type "text" only, joined with "\n".
template <class Object>
std::string itemText(const Object& item);
// The text trimmed, with any number of leading injected blocks (in any order) removed; an unclosed
// block stays. A piece of the text.
std::string_view stripEnvelopes(std::string_view text);
// The user's prompt in a message text, trimmed; none when nothing is left, when PromptFilter::isReal
// refuses it, or when it begins with an injected prefix.
std::optional<std::string> prompt(std::string_view text);
// The same prompt as a piece of the text.
std::optional<std::string_view> promptView(std::string_view text);

// The images of a "user_message" event: "images" (URLs; ids "img<i>") then "local_images" (paths,
// or objects with a "path"; ids "local<j>"). Positions count every element, used or not.
std::vector<TranscriptImage> imagesOfEvent(const JSONObject& event);
// The images among a message's content parts: "image" (ids "img<i>") and "local_image" with a
// "path" (ids "local<i>"), i counting the object parts.
std::vector<TranscriptImage> imagesOfItem(const JSONObject& item);
// The number of images either of the above would give, without building them.
template <class Object>
size_t imageCountOfEvent(const Object& event);
template <class Object>
size_t imageCountOfItem(const Object& item);
// A data URL gives its media type and base64 data; any other URL an image/png placeholder whose note
// is the URL when it has at most 120 characters, else "image".
TranscriptImage image(std::string_view url, std::string id);
// "image/jpeg", "image/gif", "image/webp" by the lower-cased extension; "image/png" for anything else.
std::string mediaType(std::string_view path);

}  // namespace ludrel::CodexText
