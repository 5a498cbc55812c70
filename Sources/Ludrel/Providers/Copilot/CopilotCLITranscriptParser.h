#pragma once
// Turns the event log of one Copilot CLI session into its Transcript: prompts with their images,
// reasoning, replies, tool calls and their results, sub-agents and one-line notices (compactions,
// model and mode changes, errors, interruptions, resumes, the end of a run). The token usage of
// each model call ("session.usage_record") goes to the reply of the same API call.
//
// A plain value: the transcript driver keeps a copy in the cursor, so a refresh of an open session
// parses only the lines appended since the last read.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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

    void ingest(const JSONObject& record);
    Transcript transcript() const;

    TranscriptBuilder b;
    // Images announced by "session.binary_asset": asset id to (media type, Base64 data).
    std::map<std::string, std::pair<std::string, std::string>> assets;
    std::set<std::string> requested;
    std::optional<std::string> model;
    bool hadModel = false;
    // Usage of API calls whose reply has not come yet, and the first item of each reply by API call.
    std::map<std::string, TokenUsage> usageByCall;
    std::map<std::string, int64_t> itemByCall;
    bool sawUsage = false;
    bool outputOnly = false;

private:
    void user(const JSONObject& r, const JSONObject& data, std::optional<double> at);
    void assistant(const JSONObject& data, std::optional<double> at);
    void usage(const JSONObject& data);
    void subagent(std::string_view type, const JSONObject& data, std::optional<double> at);
};

}  // namespace ludrel
