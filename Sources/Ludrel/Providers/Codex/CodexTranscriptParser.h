#pragma once
// Turns the records of one Codex rollout into its transcript: prompts, answers, reasoning, tool
// calls and outputs, web searches, image generations, system notes and spawned sub-agents, with the
// token usage of each turn attached to its first model item. A value the resumable driver copies and
// keeps in the transcript cursor.

#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Codex/CodexTokenMeter.h"
#include "Ludrel/Providers/Codex/CodexWalker.h"
#include "Ludrel/Providers/Codex/NativeTranscriptBuilder.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class CodexTranscriptParser {
public:
    void ingest(const JSONObject& line);
    Transcript transcript() const&;
    Transcript transcript() &&;

    // For inspection and tests.
    const CodexWalker& walker() const { return w_; }

private:
    // The transcript of `b`, the parser's items as they stand, with what is still pending.
    Transcript finished(TranscriptBuilder b) const;
    void modelItem(int64_t index);
    void addUser(const std::optional<std::string>& prompt, std::vector<TranscriptImage> images, std::optional<double> ts);
    void handle(const CodexWalker::Record& r);

    NativeTranscriptBuilder b_;
    CodexWalker w_;
    std::optional<std::string> model_;
    CodexTokenMeter meter_;
    std::optional<int64_t> tokenTarget_;
    std::optional<TokenUsage> pendingTokens_;
    bool announcedReplay_ = false;
    int64_t hiddenReasoning_ = 0;
};

}  // namespace ludrel
