#pragma once
// The compact state of one Copilot chat session of a VS Code-family editor: the few fields of each
// request the session summary needs, folded from the editor's session document (a ".json" file)
// or from its change log (a ".jsonl" file whose lines set, push and clear values at key paths of
// that document). Only the key paths that reach a field here are honoured; everything else of the
// editor's document (rendered prompts, attached context, tool results) is never held.
//
// Stored in the change log's resume record, so keys are this system's own names ("requestID",
// "modelID", "systemInitiated", ...), never the editor's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

// Token totals of one model within one request; `input` includes the cached part.
struct VSCodeModelTotal {
    std::string model;
    int64_t input = 0;
    int64_t cached = 0;
    int64_t output = 0;
    bool operator==(const VSCodeModelTotal&) const = default;
    void fields(Archive& ar);
};

// One tool call: its name and the absolute paths it writes.
struct VSCodeToolUse {
    std::string name;
    std::vector<std::string> files;
    bool operator==(const VSCodeToolUse&) const = default;
    void fields(Archive& ar);
};

// One response part: "markdown" for text, else the editor's kind; a tool invocation's tool and
// whether it completed, an edit group's file.
struct VSCodePart {
    std::string kind = "markdown";
    std::optional<std::string> tool;
    std::optional<std::string> file;
    std::optional<bool> done;
    bool operator==(const VSCodePart&) const = default;
    void fields(Archive& ar);
    // None for an element that is neither a string nor an object.
    static std::optional<VSCodePart> from(const JSONValue& element);
};

struct VSCodeResult {
    std::optional<double> elapsed;
    // The turn's final model call's prompt size.
    std::optional<int64_t> promptTokens;
    std::optional<int64_t> outputTokens;
    std::optional<std::string> resolvedModel;
    int64_t rounds = 0;
    std::vector<VSCodeToolUse> tools;
    std::optional<std::string> error;
    bool operator==(const VSCodeResult&) const = default;
    void fields(Archive& ar);
    static VSCodeResult from(const JSONObject& result);
};

// The key path of one change-log line ("k"), read once from the tree or the view of the line: its
// length, and each of its first members as a text and as an array position.
struct VSCodeKeyPath {
    static constexpr size_t kept = 4;
    size_t size = 0;
    std::array<std::optional<std::string_view>, kept> names{};
    std::array<std::optional<size_t>, kept> positions{};

    std::optional<std::string_view> name(size_t i) const { return i < kept ? names[i] : std::nullopt; }
    std::optional<size_t> position(size_t i) const { return i < kept ? positions[i] : std::nullopt; }
};

struct VSCodeRequest {
    // The usage one request books under one model.
    struct Use {
        std::string model;
        TokenUsage tokens;
        int64_t requests = 0;
        std::optional<double> credits;
    };

    static constexpr size_t textChars = 4000;

    std::optional<std::string> requestID;
    std::optional<double> timestamp;  // ms since 1970
    std::optional<std::string> text;
    std::optional<std::string> modelID;
    std::optional<bool> systemInitiated;
    std::optional<bool> hidden;
    std::optional<int64_t> state;
    std::optional<double> completedAt;  // ms since 1970
    std::optional<bool> canceled;
    std::optional<int64_t> completionTokens;
    std::optional<int64_t> promptTokens;
    std::optional<double> credits;
    std::optional<double> sessionCredits;
    std::optional<std::vector<VSCodeModelTotal>> totals;
    std::optional<double> elapsedMs;
    // One entry per file-edit event; empty text for an event naming no file.
    std::vector<std::string> editedFiles;
    std::vector<VSCodePart> parts;
    std::optional<VSCodeResult> result;

    bool operator==(const VSCodeRequest&) const = default;
    void fields(Archive& ar);

    // A request object of the editor's document, read loosely.
    static VSCodeRequest from(const JSONObject& request);
    // The editor's "modelTotals": absent unless an array yielding at least one named total.
    static std::optional<std::vector<VSCodeModelTotal>> totalsFrom(const JSONValue* value);

    // The request's usage per model: with per-model totals one entry each (the turn's calls and
    // credits shared by tokens); else one entry from the prompt and output counts; empty without
    // tokens or credits.
    std::vector<Use> usage() const;
    // The result's tool calls when it has rounds; else the tool parts, then one "textEditGroup" use
    // of the edited files.
    std::vector<VSCodeToolUse> toolUses() const;

    // One change at `key` (then the path from `restFrom`) to `value` (absent: clear), and one push
    // of the elements of `values`; `Value` is a `const JSONValue*` or a JSONView. Defined beside the
    // state's fold, the one caller.
    template <class Value>
    void set(std::string_view key, const VSCodeKeyPath& path, size_t restFrom, const Value& value);
    template <class Value>
    void push(std::string_view key, const Value& values, std::optional<int64_t> at);
};

struct VSCodeChatState {
    std::optional<std::string> sessionID;
    std::optional<double> creationDate;  // ms since 1970
    std::optional<double> lastMessageDate;
    std::optional<std::string> customTitle;
    std::optional<std::string> location;
    std::optional<std::string> workingDirectory;
    std::vector<VSCodeRequest> requests;

    bool operator==(const VSCodeChatState&) const = default;
    void fields(Archive& ar);

    // Replaces the whole state by the document `doc` (a ".json" session, or a change log's kind-0 value).
    void load(const JSONObject& doc);
    void load(const JSONView& doc);
    // Applies one change-log line: kind 0 loads, 1 sets, 2 pushes, 3 clears; key paths that reach
    // no field here change nothing. The scan reads its lines through views, which copy out only
    // what the state keeps; the tree reads the same.
    void apply(const JSONObject& line);
    void apply(const JSONView& line);
    // An array position: a number whose integer part is 0 or more, or a text of such a decimal.
    static std::optional<size_t> index(const JSONValue& element);

    // The session's summary; none when no request is visible. `source` is the editor's name,
    // `cwd` its workspace folder, `fileMtime` the file's time (seconds), the last fallback for updatedAt.
    std::optional<SessionSummary> summary(const std::string& path, std::string_view source,
                                          const std::optional<std::string>& cwd, int64_t fileSize,
                                          std::optional<double> fileMtime) const;

    // Key paths a line touched that reach nowhere in this state although they go inside a
    // request's member (the editor may write figures there some day); counted for debugging.
    static int64_t deepPathsIgnored();

private:
    template <class Object>
    void loadFrom(const Object& doc);
    template <class Object>
    void applyFrom(const Object& line);
    template <class Value>
    void set(const VSCodeKeyPath& path, const Value& value);
    template <class Value>
    void push(const VSCodeKeyPath& path, const Value& values, std::optional<int64_t> at);
};

}  // namespace ludrel
