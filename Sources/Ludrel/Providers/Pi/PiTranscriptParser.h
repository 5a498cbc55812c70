#pragma once
// Turns a Pi session log into a Transcript, one entry at a time: prompts with their images,
// replies, thinking, tool calls and results, shell commands the user ran from Pi's prompt, and notes
// for compactions, returns from a branch, model switches, extra model calls, errors and
// interruptions. Each model call's usage goes on one item (the first of its reply, or its own note).
//
// A plain value that a transcript cursor carries between reads (in memory only), so an open session
// is extended by the lines appended since. Calls and results are not paired here: both carry the
// call's id.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class PiTranscriptParser {
public:
    static constexpr std::string_view compactionHeading = "Context compacted — summary carried forward:\n\n";
    static constexpr std::string_view branchHeading = "Returned from a branch — summary:\n\n";

    // One entry of the log. Never fails; entries without a string "type" add nothing.
    void ingest(const JSONObject& entry);
    Transcript transcript() const& { return b.build(); }
    Transcript transcript() && { return std::move(b).build(); }

    TranscriptBuilder b;
    // The model in use, for notes that belong to no reply.
    std::optional<std::string> model;

private:
    void message(const JSONObject& m, std::optional<double> at);
    void assistant(const JSONObject& m, std::optional<double> at);
};

}  // namespace ludrel
