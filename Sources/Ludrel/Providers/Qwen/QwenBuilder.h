#pragma once
// Folds one Qwen Code chat log, record by record, into one SessionSummary.
//
// Qwen Code appends every record of a chat to one JSON-lines file: "user" prompts, "assistant"
// replies (Gemini-style message parts with function calls, and the reply's "usageMetadata"),
// "tool_result" records and "system" bookkeeping (titles, the session's source and model, parent
// sessions, rewinds, compressions, telemetry). Records carry a "uuid"; one met again among the last
// 64 is a repeat and counts nothing. Records copied from another session when the chat was branched
// off it carry "forkedFrom": they count as inherited and only their system records apply.
//
// A plain value stored whole in the chat's resume record, so a grown log feeds only its new lines;
// every field is bounded (a 64-uuid ring, open calls emptied past 256, at most 128 pending writes,
// capped prompts and search text, merged activity). Active time is counted per prompt: from the
// prompt to the last reply or tool result before the next one, at most 30 minutes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

// Qwen Code's usage records count the thinking inside the output when their total cannot tell.
inline constexpr bool kQwenThoughtsIncluded = true;

class QwenBuilder : public SessionTally {
public:
    static constexpr int64_t seenCapacity = 64;
    static constexpr size_t pendingCap = 256;
    static constexpr size_t pendingWritesCap = 128;

    // For decoding only.
    QwenBuilder() = default;
    // A fresh builder; a path ".../subagents/<parent>/<file>.jsonl" is a subagent's chat.
    QwenBuilder(std::string path, bool isArchived);

    void ingest(std::string_view line);
    void ingestPadded(std::string_view line);

    // None while the chat has no prompt, reply, request or tool call of its own and neither a custom
    // title nor a task prompt.
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    void fields(Archive& ar);

    // ---- state (the stored form's keys) ----
    std::string path;
    bool isArchived = false;
    std::optional<std::string> subagentParent;
    std::optional<std::string> agentFile;
    std::optional<std::string> sessionID;
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    std::optional<std::string> version;
    std::optional<std::string> customTitle;
    std::optional<std::string> autoTitle;
    std::optional<std::string> parentSession;
    std::optional<std::string> sourceType;
    std::optional<std::string> sourceID;
    bool managed = false;
    std::optional<std::string> model;
    std::optional<std::string> agentName;
    std::optional<std::string> branchedFrom;
    int64_t inherited = 0;
    int64_t rewinds = 0;
    int64_t compressions = 0;
    RecentKeys seen{seenCapacity};
    std::optional<std::string> taskPrompt;
    std::set<std::string> pending;
    // Call id -> the resolved path of a write call whose result has not come yet.
    std::map<std::string, std::string> pendingWrites;
    std::optional<double> pairStart;
    std::optional<double> pairLast;
    bool endedOnAssistant = false;

    // A subagent's ".meta.json" object, read again at every parse of its chat; not stored.
    std::optional<JSONObject> meta;

private:
    void record(const JSONView& r);
    void system(std::string_view subtype, const JSONView& payload);
    void user(const JSONView& r, const std::optional<std::string_view>& subtype, std::optional<double> at);
    void assistant(const JSONView& r, std::optional<double> at);
    void toolResult(const JSONView& r, std::optional<double> at);
    void agentActivity(std::optional<double> at);
};

}  // namespace ludrel
