#pragma once
// The neutral event form of the readers whose agents store sessions in shapes of their own (JSON
// files, SQLite rows, protobuf trajectories): a reader decodes its records into a list of
// TesselEvent, one per prompt, reply, thinking block, tool call or system note, and leaves the
// counting to TesselSummaryBuilder and the rendering to TesselRender.
//
// Events live in memory for the length of one read; they have no stored form.

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

// The file operation a tool call performed.
struct TesselFileOp {
    enum class Op { read, write, edit, patch, delete_ };

    Op op = Op::read;
    // Absolute where the reader could make it so (TesselRender::absolute).
    std::string path;
    // write: the whole new content.
    std::optional<std::string> content;
    // edit: the replaced text and its replacement, one pair per change, in order.
    std::vector<EditPair> hunks;
    // patch: the change as unified-diff text.
    std::optional<std::string> diff;
    // write: whether the agent said it created (true) or overwrote (false) the file; absent when it
    // did not say.
    std::optional<bool> isCreate;
};

// The events to reserve room for ahead of decoding `records` records, about `perRecord` events
// each: bounded, so that a long list of tiny records in a hostile file cannot claim memory before
// anything is decoded (past the bound the list grows as usual).
inline size_t tesselEventsToReserve(size_t records, size_t perRecord) {
    constexpr size_t bound = 4096;
    return records > bound / perRecord ? bound : records * perRecord;
}

// How much of a session a reader decodes: everything, for the transcript and the files view, or
// only what TesselSummaryBuilder reads, for a scan: tool inputs, arguments and results and the
// contents, hunks and diffs of file operations are left empty then.
enum class TesselDetail { full, summary };

// Built field-wise; fields left out keep these defaults:
//   TesselEvent{.kind = TesselEvent::Kind::tool, .toolName = "Read", .toolStatus = TesselEvent::ToolStatus::pending}
struct TesselEvent {
    // `subagent`: a turn handed to a sub-agent (its prompts or its context as the text).
    enum class Kind { user, assistant, thinking, tool, system, subagent };
    enum class ToolStatus { done, error, pending };

    Kind kind = Kind::user;
    // The prompt, reply, thinking, sub-agent or system text; not read for tool events.
    std::string text;
    // Seconds since 1970.
    std::optional<double> at;
    std::optional<std::string> model;
    // The usage the agent recorded for this event. Negative counts are read as 0, and a usage that is
    // then all zero counts as none.
    std::optional<TokenUsage> tokens;
    // Images attached to a prompt; below 0 counts as 0.
    int64_t images = 0;
    // Paths of the attached images the agent stored as files, in attachment order.
    std::vector<std::string> imagePaths;
    // The user-role text was put there by the agent or its harness.
    bool injected = false;
    // A system note that reports a failure (an error the agent showed).
    bool isError = false;
    std::string toolName;
    std::optional<std::string> toolID;
    JSONObject toolArgs;
    // The call's input as text, when the agent stored text rather than (or besides) arguments.
    std::optional<std::string> toolInput;
    std::optional<std::string> toolResult;
    // A tool event that stands for a result logged apart from its call (a second result of one call,
    // or one logged before any call): it shows only `toolResult`, under `toolID` as its call id when
    // that is set, and counts as no call.
    bool resultOnly = false;
    // The call's one-line summary where the agent's format says more than its name and arguments
    // (an MCP server's tool, a sub-task's mode); absent: ToolSummary's of the name and arguments.
    std::optional<std::string> toolSummary;
    ToolStatus toolStatus = ToolStatus::done;
    std::optional<TesselFileOp> file;
    // Further files of a call that touched several (a patch envelope, a removal of many files).
    std::vector<TesselFileOp> moreFiles;
    std::optional<double> durationMs;

    // The tokens as the builder and renderer take them: negatives read as 0, all-zero as none.
    std::optional<TokenUsage> chargedTokens() const;
    // `file`, then `moreFiles`.
    std::vector<const TesselFileOp*> fileOps() const;
    // `images` read as a count (never below 0).
    int64_t imageCount() const { return images > 0 ? images : 0; }
};

}  // namespace ludrel
