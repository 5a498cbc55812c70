#pragma once
// Folds one Kimi session log, line by line, into one SessionSummary.
//
// Kimi keeps an event log ("wire.jsonl") per session, in two forms that one log may mix: the older
// one wraps each record as {"timestamp", "message": {"type", "payload"}} (TurnBegin, SteerInput,
// TurnEnd, StepBegin, ContentPart, ToolCall and its ToolCallPart argument pieces, ToolResult,
// StatusUpdate with the step's token usage), the Kimi Code one has a top-level "type"
// (config.update, turn.prompt, turn.steer, usage.record, and context.append_loop_event carrying
// step.begin, content.part, tool.call, tool.result and step.end). The message log
// ("context.jsonl", chat messages without times or usage) is read whole by KimiContext into the
// same builder.
//
// The builder is a plain value stored whole in the event log's resume record (KimiResume), so a
// grown log feeds only its new lines to the stored builder: the older form's open call with its
// argument text so far, the open turn, the calls waiting for results and the writes waiting for
// theirs travel with it. Every field is bounded (waiting calls emptied past 256, capped prompts and
// search text, merged activity spans). What lies beside the log (titles, archived flag, a
// sub-agent's kind and status) is not stored: the reader sets it before every summary.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

class KimiBuilder : public SessionTally {
public:
    static constexpr size_t pendingCap = 256;

    enum class FileOp { none, write, edit, read };

    // What the session's side files say; refreshed by the reader before every summary.
    struct SideInfo {
        std::optional<std::string> customTitle;
        std::optional<std::string> generatedTitle;
        bool archived = false;
        std::map<std::string, std::string> extras;
        bool operator==(const SideInfo&) const = default;
    };

    // For decoding only.
    KimiBuilder() = default;
    KimiBuilder(std::string path, std::string nativeID, std::optional<std::string> parentID,
                std::optional<std::string> cwd, std::optional<std::string> model);

    // One event-log line without its line feed; the padded form for callers that guarantee
    // JSONText::kPadding readable bytes after it. A line that is no JSON object changes nothing.
    void ingest(std::string_view line);
    void ingestPadded(std::string_view line);
    // The event-log lines this thread has fed to builders so far (a read that resumes shows here how
    // little it read).
    static int64_t linesRead();

    // None while the log holds no timed record, prompt or step and the side files give no title.
    // Times fall back to `fileMtime`.
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    // ---- reading the agent's values (also used by the renderer) ----
    // A record's time: its "timestamp" as seconds (a number or a text holding one), else its "time"
    // (or, without that key, its "created_at") by magnitude or as ISO-8601.
    static std::optional<double> timestamp(const JSONView& record);
    static std::optional<double> timestamp(const JSONObject& record);
    // The text of a user input: a text as it is, else the "text" of the array's text parts joined
    // with "\n"; "" for anything else.
    static std::string inputText(const JSONView& input);
    static std::string inputText(const JSONValue* input);
    // The number of the array's parts whose "type" contains "image".
    static int64_t inputImages(const JSONView& input);
    static int64_t inputImages(const JSONValue* input);
    static FileOp fileOp(std::string_view toolName);
    // The tool writes or edits files.
    static bool writes(std::string_view toolName);

    // ---- the steps lines drive ----
    // One user input; `newTurn` for a prompt, not for input that steers a running turn.
    void notePrompt(std::string_view text, int64_t images, std::optional<double> at, bool newTurn);
    // A call without an id is counted but never waits: no result can name it.
    void noteToolCall(std::string_view name, const std::optional<std::string>& id);
    void noteToolResult(const std::optional<std::string>& id, bool isError, std::optional<double> at);
    // Ends the older form's open call, recording the path its arguments name when it writes.
    void closeCall();
    void closeTurn(std::optional<double> at);
    void addCodeUsage(const JSONView& usage, std::optional<double> at);
    // One agent step begins (a reply, for the counts).
    void noteStep(std::optional<double> at);
    // Records the path a write's arguments name ("path", else "file_path") under the call's id.
    void noteWriteArgs(const std::optional<std::string>& id, const JSONView& args);

    void fields(Archive& ar);

    // ---- state (the stored form's keys) ----
    std::string path;
    std::string nativeID;
    std::optional<std::string> parentID;
    std::optional<std::string> cwd;
    std::optional<std::string> model;
    // The model the builder was made with (the sub-agent's or the configuration's choice), which
    // the log's usage without a model of its own is counted under: a stored builder made with
    // another is no longer the one a read from the start would make.
    std::optional<std::string> seedModel;
    std::set<std::string> pending;
    bool endedOnAssistant = false;
    bool sawTextThisStep = false;
    std::optional<double> turnStart;
    std::optional<double> turnLast;
    std::optional<std::string> openCall;
    std::string openArgs;
    std::string openName;
    // Call id -> the path that call writes or edits, until its result arrives.
    std::map<std::string, std::string> pendingWrites;
    bool turnHadStepUsage = false;
    // Hashes of the usage lines already counted: Kimi writes some again as they were.
    std::set<uint64_t> countedLines;
    // The latest session-scope usage record: the session's running total, not one more call. It
    // stands for the session's usage only when no call of its own was recorded.
    std::optional<TokenUsage> sessionTotal;
    // The older form's latest counted status updates of a message id, the last `statusCap` of them:
    // an update of the same message at the same time, or one with the same counts, is the same
    // response written again.
    struct Status {
        std::string messageID;
        TokenUsage tokens;
        std::optional<std::string> model;
        std::optional<double> at;
        bool operator==(const Status&) const = default;
        void fields(Archive& ar);
    };
    static constexpr size_t statusCap = 16;
    std::vector<Status> statuses;
    // Every call counted, known by what Kimi writes again where it repeats a record in another
    // log: the reader's scan counts each in one log (CallLedger).
    CallLedger calls;
    // Whether the stored form this builder was read from held its calls (one stored before did not,
    // and is no builder to go on from).
    bool keptCalls = true;

    // Not stored.
    SideInfo side;
    // The usage records of this read skipped because none of their counts is a count.
    int64_t uncounted = 0;

private:
    // The line being read, while it is read: its hash tells a replayed usage record.
    std::string_view line_;
    bool firstReading();
    void record(const JSONView& r);
    void ingestLegacy(std::string_view type, const JSONView& payload, std::optional<double> at);
    void ingestCode(std::string_view type, const JSONView& r, std::optional<double> at);
    void count(uint64_t key, const TokenUsage& tokens, std::optional<double> at);
    // One older-form status update's counts, of the message `messageID` when it names one.
    void status(const std::optional<std::string>& messageID, const TokenUsage& tokens, std::optional<double> at);
};

}  // namespace ludrel
