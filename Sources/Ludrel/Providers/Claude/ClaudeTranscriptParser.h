#pragma once
// Turns a Claude Code session log into a Transcript: prompts, answers, thinking, tool calls with
// their results, images, notices and recaps, with each answer's token usage counted once.
//
// A plain value: a transcript cursor keeps one copy while another reads on, so a refresh of an open
// session parses only the lines appended since the last read, and usage counted before is not
// counted again.

#include <cstdint>
#include <map>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class ClaudeTranscriptParser {
public:
    static constexpr int64_t usageKeyCapacity = 64;
    static constexpr std::string_view compactHeading = "Conversation compacted — summary carried forward:\n\n";
    static constexpr std::string_view redactedThinking = "(Thinking redacted by the model)";

    // Folds one decoded record into the transcript. Never fails.
    void ingest(const JSONObject& record);
    Transcript transcript() const& { return b.build(); }
    Transcript transcript() && { return std::move(b).build(); }

    // The text an away summary shows: the content trimmed, without a final "(disable recaps in
    // /config)" hint and the white space before it.
    static std::string withoutRecapHint(std::string_view content);

    TranscriptBuilder b;
    // Usage keys ("<message id>|<request id>") whose tokens were counted.
    RecentKeys seenUsage{usageKeyCapacity};
    // For each usage key, the first answer-type item of the latest record with that key.
    std::map<std::string, int64_t> lastAssistantItem;

private:
    void user(const JSONObject& record, std::optional<double> at);
    void assistant(const JSONObject& record, std::optional<double> at);
    void system(const JSONObject& record, std::optional<double> at);
};

}  // namespace ludrel
