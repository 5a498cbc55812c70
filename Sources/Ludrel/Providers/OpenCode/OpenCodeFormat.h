#pragma once
// Small stateless helpers that interpret pieces of OpenCode's data: its default session titles, the
// tools that write files, its token objects, the file names inside apply_patch texts, the folder
// relative diff paths refer to, and turning a tool's path into an absolute path with its kind.
//
// `resolve` and `classify` also serve the Crush, Goose, Kimi and Pi readers and `promptText` the
// Kilo reader, so their rules hold for every caller. All are safe on any thread; the one shared
// state is the classification memo, guarded by its own lock.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

struct OCSession;

namespace OpenCodeFormat {

// Whether a title is one OpenCode gives before a real one exists: "New session - " or
// "Child session - " and an ISO-8601 UTC time with optional fraction, nothing after the "Z".
bool isDefaultTitle(std::string_view title);

// "write", "edit", "multiedit", "apply_patch", "patch" (exact case).
const std::set<std::string, std::less<>>& writeTools();

// {"input", "output", "reasoning", "cache": {"read", "write"}, "total"} as a usage: absent when all
// six are absent; otherwise absent and negative counts are 0, output includes reasoning, and a
// total without its split counts as input.
std::optional<TokenUsage> tokens(const JSONObject* object);
// Whether `object` writes counts none of which is a count, so that tokens() read none: such a usage
// record is skipped, and the read says how many it skipped.
bool uncounted(const JSONObject* object, const std::optional<TokenUsage>& read);
bool uncounted(const JSONView& object, const std::optional<TokenUsage>& read);
// The same rule from the optional counts (the database reads the session's with SQL).
std::optional<TokenUsage> tokens(std::optional<int64_t> input, std::optional<int64_t> output,
                                 std::optional<int64_t> reasoning, std::optional<int64_t> cacheRead,
                                 std::optional<int64_t> cacheWrite, std::optional<int64_t> total = std::nullopt);

// A tool's path made absolute: trimmed; absolute paths unchanged; "~" and "~/x" with the home
// folder; other paths joined to `base` and standardised lexically ("." and empty components
// dropped, ".." resolved, no final "/"; links are not followed). Without a base a relative path
// stays as trimmed. Empty means no usable path.
std::string resolve(std::string_view path, const std::optional<std::string>& base);
// The lexical standardisation resolve applies to a joined path.
std::string standardize(std::string_view path);

// ArtifactClassifier::classify with a memo of its own, emptied whole above memoLimit entries.
ArtifactKind classify(const std::string& path);
inline constexpr std::size_t memoLimit = 50'000;
// Entries in the memo now (tests).
std::size_t memoCount();

// The paths after "*** Add File: ", "*** Update File: ", "*** Delete File: " and "*** Move to: "
// lines, trimmed of spaces and tabs, in order, duplicates kept.
std::vector<std::string> patchTextFiles(std::string_view patch);

// The worktree when set and not "" or "/", else the session's folder (possibly absent).
std::optional<std::string> diffBase(const OCSession& session);

// A prompt as the user typed it. `opencode run "a b"` stores the words inside one pair of double
// quotes the user never typed: a text that begins and ends with '"', holds a space and no other
// '"' loses that pair. Any other text is unchanged.
std::string promptText(std::string_view text);

// A JSON time value (number of s/ms/µs/ns since 1970, or ISO text) in seconds; absent otherwise.
std::optional<double> time(const JSONValue* value);

}  // namespace OpenCodeFormat

}  // namespace ludrel
