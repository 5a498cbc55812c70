#pragma once
// Turns Qwen Code chat records, one at a time, into a Transcript: prompts with their images,
// thinking, replies, tool calls and results, and notes for titles, compressions, rewinds, slash
// commands and injected user text. A reply's usage goes on its first item.
//
// A plain value a transcript cursor carries between reads (in memory only). Records repeated under a
// uuid among the last 64 show once; records copied from another session when the chat was branched
// are hidden behind one note that counts them.

#include <cstdint>
#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class QwenTranscriptParser {
public:
    void ingest(const JSONObject& record);
    Transcript transcript() const& { return b.build(); }
    Transcript transcript() && { return std::move(b).build(); }

    TranscriptBuilder b;
    RecentKeys seen{64};
    int64_t inherited = 0;
    std::optional<std::string> branchedFrom;
    bool announced = false;

private:
    void user(const JSONObject& r, const JSONValue* message, std::optional<double> at);
    void assistant(const JSONObject& r, const JSONValue* message, std::optional<double> at);
    void toolResult(const JSONObject& r, const JSONValue* message, std::optional<double> at);
    void system(const JSONObject& r, std::optional<double> at);
};

}  // namespace ludrel
