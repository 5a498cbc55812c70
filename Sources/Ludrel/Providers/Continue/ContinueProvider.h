#pragma once
// The Continue reader. Continue's editor extension and its command-line tool "cn" keep each chat
// session as one JSON file in the "sessions" folder of Continue's global folder (~/.continue, or
// $CONTINUE_GLOBAL_DIR, or the user's override), beside an index "sessions.json" that adds a
// creation time, and a title and folder where the file lacks them. A changed file is read again
// whole into events; the summary tells the command line ("CLI") from the editor ("IDE") by the
// editor state a prompt of the command line carries. The statics below are the format
// WholeFileProvider asks for.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/WholeFileProvider.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

class ContinueProvider final : public WholeFileProvider<ContinueProvider> {
public:
    // One element of "sessions.json".
    struct IndexEntry {
        std::optional<std::string> title;
        std::optional<double> created;
        std::optional<std::string> workspace;
        bool operator==(const IndexEntry&) const = default;
        // "<title>|<created ms>|<folder>", each empty when absent: changes with any field.
        std::string stamp() const;
    };
    using Index = std::map<std::string, IndexEntry>;

    struct Session {
        std::string id;
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        std::optional<std::string> model;  // "chatModelTitle"
        std::optional<std::string> mode;
        std::optional<double> created;     // the index's creation time
        bool indexed = false;              // the index has an entry for it
        bool commandLine = false;
        bool messageUsage = false;         // some reply carried its own usage
        std::optional<TokenUsage> sessionTokens;
        std::optional<double> sessionCost;
        std::vector<TesselEvent> events;
    };

    // One tool call of an assistant turn: its id, name ("tool" when Continue wrote none), arguments
    // (the state's parsed ones, else the call's own text when it holds an object, else empty), and
    // the state Continue recorded for it (the later of two with one id), with that state's status.
    struct ToolCall {
        std::optional<std::string> id;
        std::string name;
        JSONObject args;
        JSONView state;
        std::optional<std::string> status;
    };

    ContinueProvider() = default;

    // A session file is read again when it or its index entry changed; a file that is not a JSON
    // object now (Continue caught writing it) gets no source, so the next scan reads it again.
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // The file's history as Continue keeps it: prompts with their images, reasoning, answers, each
    // call with its one-line text and the result its state or a later tool message holds, and each
    // reply's usage on its first item.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;

    static constexpr AgentID agent = AgentID::continueDev;
    static constexpr std::string_view subfolder = "sessions";
    static constexpr std::string_view resumeProgram = "cn --fork";
    static constexpr std::string_view goneMessage = "Session file is gone.";
    // $CONTINUE_GLOBAL_DIR ("~" expanded), else ~/.continue; then "/sessions".
    static std::string defaultFolder(const ProviderContext& ctx);
    static std::vector<std::string> programs(const ProviderContext& ctx);
    // Every "*.json" but the index and hidden files.
    static bool takes(std::string_view name);
    static std::optional<SessionSummary> summary(const std::string& path);
    // The session of a file already read: none when its history holds no turn and the index has no
    // entry for it. Replies are counted as Continue records them (each assistant message, a request
    // for each with usage), prompts at their turn's time, with no span of work.
    static std::optional<SessionSummary> summaryOf(const std::string& path, const JSONView& root);

    // ---- the session format ----

    // The index of a sessions folder, read again only when the file changed; empty when it is
    // missing or not a JSON array. Entries holding "session_id" or no "sessionId" are skipped.
    static std::shared_ptr<const Index> index(const std::string& sessionsFolder);
    // None when the file cannot be read, is not JSON or holds no object. The index entry fills in
    // what the file lacks.
    static std::optional<Session> load(const std::string& path, TesselDetail detail = TesselDetail::full);
    // A usage object. The command line records the provider's figures as "prompt_tokens",
    // "completion_tokens" and "prompt_tokens_details"; when the details carry "cache_read_tokens" or
    // "cache_write_tokens" (its Anthropic path) the prompt count excludes the cache, otherwise (the
    // OpenAI shape) it includes the cached tokens. The camel-case "promptTokens" of the session
    // totals and older files includes its "cachedTokens" and "cacheWriteTokens". Input never counts
    // a cached token twice and never goes below 0.
    static TokenUsage tokens(const JSONView& usage);
    // An absolute path or a "file://" address as a path; none for anything else.
    static std::optional<std::string> workspacePath(std::optional<std::string_view> value);
    // The file operation of one of Continue's tools (the extension's and the command line's);
    // none for other tools or without a path.
    static std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& args,
                                              const std::optional<std::string>& cwd, TesselDetail detail);
    // The calls of one history item, in order.
    static std::vector<ToolCall> toolCalls(const JSONView& item);
    // The images of a message's content, ids "<prefix>-<position in the content>": a data URL
    // decoded, any other address a placeholder noted "image".
    static std::vector<TranscriptImage> images(const JSONView& content, std::string_view prefix);
    // The call's line in the transcript: "Write", "Edit" or "Read" and its path (a "file://" address
    // as a path, the home folder as "~") for Continue's file tools, else the shared tool summary.
    static std::string callSummary(std::string_view name, const JSONObject& args);
    // The transcript of the session file at `path`; throws "Session file is gone." when it is not a
    // JSON object.
    static Transcript transcript(const std::string& path);
};

}  // namespace ludrel
