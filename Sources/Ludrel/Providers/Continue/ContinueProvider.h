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

    ContinueProvider() = default;

    // A session file is read again when it or its index entry changed.
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;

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
};

}  // namespace ludrel
