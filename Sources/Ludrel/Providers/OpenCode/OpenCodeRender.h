#pragma once
// OpenCode messages as the transcript viewer and the artifact list show them.
//
// Every source hands over `OpenCodeRender::Entry` values: one message with its parts in OpenCode's
// older JSON shape (an info object and part objects). Old-layout database rows and the JSON file
// store are already in that shape; records of the new table layout are converted by normalizeV2.
// From entries come the transcript, the artifact report, and the lightweight rows the summary
// builder reads. The Kilo reader, whose store has OpenCode's layout, uses the same operations.
//
// Everything here is pure and never fails: a missing or mistyped value is passed over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::OpenCodeRender {

struct Entry {
    JSONObject info;                 // the message; holds at least "id"
    std::vector<JSONObject> parts;   // in display order
    std::optional<double> updated;   // when the stored record last changed
    int64_t bytes = 0;               // stored size, 0 where the source does not measure it

    bool operator==(const Entry&) const = default;
};

// One record of the new layout ("user", "synthetic", "skill", "system", "shell", "assistant",
// "compaction") in the old shape; absent for any other type.
std::optional<Entry> normalizeV2(const std::string& id, std::string_view type, std::optional<double> created,
                                 std::optional<double> updated, const JSONObject& data, int64_t bytes);

Transcript transcript(const std::vector<Entry>& entries);
// Renders a message's reasoning, tool and retry parts (and text parts when a model is given);
// the position of the first text, reasoning or tool-call item appended, if any.
std::optional<int64_t> appendTools(const std::vector<JSONObject>& parts, TranscriptBuilder& builder,
                                   std::optional<double> at, const std::optional<std::string>& model);
// The answer inside a "task" tool's output, headed by the child session when known.
std::string unwrapTask(std::string_view output, const std::optional<std::string>& child);
// A message's usage: the sum of its steps when it has two or more; else its own tokens, or the
// single step's when its own are absent or all zero.
std::optional<TokenUsage> tokens(const JSONObject& info, const std::vector<JSONObject>& parts);
// Message and part rows for the summary builder; ids made up where missing ("m<n>", "p%06d").
std::pair<std::vector<OCMessage>, std::vector<OCPart>> lightweight(const std::vector<Entry>& entries);

// The files the session read, wrote, edited and deleted: tool calls, then user-message summary
// diffs, then the session's legacy diffs, then patch parts.
ArtifactReport artifacts(const std::vector<Entry>& entries, const std::optional<OCSession>& session,
                         const std::vector<JSONObject>& legacyDiffs);

struct PatchSection {
    std::string kind;  // "add", "update", "delete"
    std::string path;
    std::string body;
    bool operator==(const PatchSection&) const = default;
};
// The file sections of an apply_patch text, in order.
std::vector<PatchSection> patchSections(std::string_view patch);
// The "+" lines of a unified diff ("+++" headers excluded), without their "+".
std::string addedLines(std::string_view diff);

}  // namespace ludrel::OpenCodeRender
