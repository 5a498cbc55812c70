#pragma once
// The Amp reader: each thread is one JSON file ("T-*.json") in Amp's threads folder
// ($XDG_DATA_HOME/amp/threads, or the user's override), read whole into events when it changes;
// summaries, transcripts and written files come from the shared event builder and renderer. The
// statics below are the format WholeFileProvider asks for.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Providers/Kit/WholeFileProvider.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class AmpProvider final : public WholeFileProvider<AmpProvider> {
public:
    // One model call of the thread's usage ledger, as Amp billed it ("credits" are cents).
    struct LedgerCall {
        std::optional<std::string> model;
        TokenUsage tokens;
        std::optional<double> at;
        std::optional<double> cost;
    };
    struct Thread {
        std::string id;
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        std::optional<double> created;
        std::vector<TesselEvent> events;
        // Active spans from the file's traces, each ending after it starts.
        std::vector<std::pair<double, double>> spans;
        // "usageLedger.events", each event id once. Where there are any, they are what the thread
        // was billed (its sub-agents' and tools' calls too), in place of the replies' own usage.
        std::vector<LedgerCall> ledger;
        // The sub-agents' own threads the ledger names, each once, with whether it lay beside this
        // one (its calls then left to it).
        std::vector<std::pair<std::string, bool>> subThreads;
    };

    AmpProvider() = default;

    static constexpr AgentID agent = AgentID::amp;
    static constexpr std::string_view subfolder = "threads";
    static constexpr std::string_view resumeProgram = "amp threads continue";
    static constexpr std::string_view goneMessage = "Thread file is gone.";
    static std::string defaultFolder(const ProviderContext& ctx) { return ctx.xdgData() + "/amp/threads"; }
    static std::vector<std::string> programs(const ProviderContext& ctx);
    // "T-<id>.json"
    static bool takes(std::string_view name) { return name.starts_with("T-") && name.ends_with(".json") && name.size() >= 8; }
    static std::optional<SessionSummary> summary(const std::string& path);
    static std::optional<SessionSummary> summaryOf(const std::string& path, const Thread& thread);
    // The folder's threads, each read again when its file changed or when one of the sub-agent
    // threads its ledger names came or went since (which moves those calls between the two).
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;

    // ---- the thread format ----

    // None when the file cannot be read, is not JSON or holds no object.
    static std::optional<Thread> load(const std::string& path, TesselDetail detail = TesselDetail::full);
    // The text of a tool run's result.
    static std::string resultText(const JSONValue* value);
    // Token counts of a reply's usage (a JSONObject or a JSONView); for "gpt-" models the cache
    // writes count as input.
    // A usage with only a total ("totalTokens") counts it as input.
    template <class Object>
    static TokenUsage tokens(const Object& usage) {
        TokenUsage u;
        u.input = TokenCount::looseMember(usage, "inputTokens").value_or(0);
        u.cacheWrite = TokenCount::looseMember(usage, "cacheCreationInputTokens").value_or(0);
        u.output = TokenCount::looseMember(usage, "outputTokens").value_or(0);
        u.cacheRead = TokenCount::looseMember(usage, "cacheReadInputTokens").value_or(0);
        u = TokenCount::withUnsplitTotal(u, TokenCount::total(usage));
        if (usage.strView("model").value_or("").starts_with("gpt-")) {
            u.input = saturatingAdd(u.input, u.cacheWrite);
            u.cacheWrite = 0;
        }
        return u;
    }
    // The file a tool call read, wrote, edited or deleted; none for other tools or without a path.
    static std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd,
                                              TesselDetail detail = TesselDetail::full);
};

}  // namespace ludrel
