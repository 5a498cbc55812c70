#pragma once
// Reading the tool calls recorded in Codex's rollouts, shared by the Codex readers and by every
// reader whose agent records tool calls the same way.
//
// `resolve` is the one rule by which tool-call paths become absolute for the Codex, Amp, Augment,
// Droid, Gemini, Kiro, OpenHands and Qwen readers:
//   1. trim white space and line breaks;
//   2. "/..." is standardised;
//   3. "~/..." becomes the home folder (PathDisplay::home) + the rest, standardised;
//   4. any other path is joined to a non-empty working folder with one "/", standardised;
//   5. without a working folder the trimmed path comes back as it is.
// A lone "~" is a relative name. Standardising drops doubled "/", "." parts and a final "/", and in
// an absolute path resolves ".." against the part before it ("/.." stays "/").
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CodexTools {

// "bash", "sh", "zsh", "/bin/bash", "/bin/sh", "/bin/zsh", "/usr/bin/bash", "/usr/bin/zsh".
bool isShell(std::string_view program);

std::string resolve(std::string_view path, const std::optional<std::string>& cwd);
// Standardising alone (see above).
std::string standardize(std::string_view path);

// The command line of a shell call: a non-empty "cmd" or "command" text as written; else a
// "command" list of texts joined with spaces, without a leading shell wrapper ("bash -lc X" gives X).
std::optional<std::string> command(const JSONObject* args);

// From the first "*** Begin Patch" through the first "*** End Patch" after it (or to the end).
std::optional<std::string> extractPatch(std::string_view text);

// The apply_patch envelope a call carries: for "apply_patch"/"applypatch" its input or its "input"
// or "patch" argument; for any tool one inside its shell command or its input. None otherwise.
std::optional<std::string> patchText(std::string_view name, const JSONObject* args, const std::optional<std::string>& input);

// The file operations of an apply_patch envelope, paths resolved: an added file is a write of its
// content, an updated one a patch of its diff (at its new path when moved), a deleted one a delete.
// With TesselDetail::summary the contents and diffs are left out.
std::vector<TesselFileOp> patchOps(std::string_view patch, const std::optional<std::string>& cwd, TesselDetail detail);

// The text shown as a call's input: its patch, else its command, else its arguments as pretty JSON,
// else its free-text input, else the raw argument text, else "".
std::string inputText(std::string_view name, const JSONObject* args, const std::optional<std::string>& rawArgs,
                      const std::optional<std::string>& input);

// The one-line summary of a call: "Patch ~/a.txt (+2 more)", "$ git status", "Update plan", or the
// generic ToolSummary line.
std::string summary(std::string_view name, const JSONObject* args, const std::optional<std::string>& input);

struct Output {
    std::string text;
    bool isError = false;
    bool operator==(const Output&) const = default;
};
// A tool's recorded "output" value (any JSON kind, or absent) as text and an error flag: a JSON text
// with "output" and "metadata.exit_code"; a text with an "Exit code: N" header; a list of content
// parts; an object with "content"/"output" and "success".
Output output(const JSONValue* value);

// The code of an "Exit code: N" header at the very start of the text; none for no header, an empty
// or malformed number, digits of other scripts or a value beyond 64 bits.
std::optional<int64_t> exitCodeHeader(std::string_view text);

// Whether an apply_patch output reports failure: isError, or a trimmed lower-cased text that begins
// "apply_patch verification failed", "failed to apply patch", "invalid patch" or "error:", or
// contains "patch rejected".
bool patchFailed(std::string_view text, bool isError);

}  // namespace ludrel::CodexTools
