#pragma once
// Turns the event log of one Copilot CLI session into its Transcript: prompts with their images,
// reasoning, replies, tool calls and their results, sub-agents and one-line notices (compactions,
// model and mode changes, errors, interruptions, resumes, the end of a run). The token usage of
// each model call goes to the reply of the same API call ("session.usage_record"); for logs without
// such records, the rows of the CLI's usage database go to the reply nearest in time after them
// (2 s before to 120 s after), else the replies show their output tokens only.
//
// A plain value: the transcript driver keeps a copy in the cursor, so a refresh of an open session
// parses only the lines appended since the last read.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class CopilotCLITranscriptParser {
public:
    static constexpr size_t callCap = 512;
    static constexpr std::string_view outputOnlyNote =
        "This session predates per-call usage records; turn rows show output tokens only.";

    // Record types that show nothing, dropped before they are parsed (besides "model.*").
    static bool skips(std::string_view type);

    // One assistant message: its time, its first item (none for a sub-agent's), the tool call that
    // started the sub-agent that sent it, and the output tokens it reports.
    struct Anchor {
        std::optional<double> at;
        std::optional<int64_t> item;
        std::optional<std::string> parentCall;
        std::optional<int64_t> output;
        bool operator==(const Anchor&) const = default;
    };

    CopilotCLITranscriptParser() = default;
    // The session's log and id, for its rows of the usage database.
    CopilotCLITranscriptParser(std::string path, std::string nativeID);

    void ingest(const JSONObject& record);
    Transcript transcript() const&;
    Transcript transcript() &&;

    // The transcript of `shown`, the parser's items as they stand, with the usage database's counts.
    Transcript finished(TranscriptBuilder shown) const;

    std::string path;
    std::string nativeID;
    TranscriptBuilder b;
    // Images announced by "session.binary_asset": asset id to (media type, Base64 data).
    std::map<std::string, std::pair<std::string, std::string>> assets;
    std::set<std::string> requested;
    std::map<std::string, int64_t> callItem;
    std::vector<Anchor> anchors;
    std::vector<int64_t> compactionItems;
    std::optional<std::string> model;
    bool hadModel = false;
    // Usage of API calls whose reply has not come yet, and the first item of each reply by API call.
    std::map<std::string, TokenUsage> usageByCall;
    std::map<std::string, int64_t> itemByCall;
    bool sawUsage = false;

private:
    void user(const JSONObject& r, const JSONObject& data, std::optional<double> at);
    void assistant(const JSONObject& data, std::optional<double> at);
    void usage(const JSONObject& data);
    void subagent(std::string_view type, const JSONObject& data, std::optional<double> at);
    // The item an anchor's usage goes to: its own, else the call that started its sub-agent.
    std::optional<int64_t> target(const Anchor& a) const;
};

}  // namespace ludrel
