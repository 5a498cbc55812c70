#pragma once
// What a Cline-lineage task folder says, read the same way by the task scan, the transcript and the
// files view: the UI message log ("ui_messages.json", one object per message of the extension's
// chat), the API requests and their usage recorded in it, the prompt's own words, the working folder
// named in the environment block, the model named in the API history, and the files the tools
// touched (tool-use blocks of the API history and "tool" payloads of the UI log, with their edit
// bodies: SEARCH/REPLACE blocks, patch envelopes, unified diffs). Pure functions of their input,
// except the two that read a file.

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::ClineFormat {

// One message of the UI log.
struct Message {
    int64_t index = 0;  // position in the log's array, non-objects counted
    std::optional<double> ts;
    bool isAsk = false;  // "type" is "ask"
    std::string kind;    // the "ask" text of an ask, else the "say" text; empty when not a text
    std::string text;
    std::optional<std::string> reasoning;  // trimmed, none when blank
    std::vector<std::string> images;       // only when every element is a text
    bool partial = false;                  // true, or a non-zero number
    std::optional<std::string> modelID;    // "modelInfo"."modelId", non-empty
    const JSONObject* raw = nullptr;       // the whole object, owned by the log it came from
};

// A loaded log: the messages point into `document`.
struct MessageLog {
    std::shared_ptr<const JSONValue> document;
    std::vector<Message> messages;
};

// The messages of a parsed array, objects only, in order.
std::vector<Message> messages(const JSONArray& array);
// The log at `path`; none when it is missing, empty, unreadable, not JSON or not an array, and then
// why in `why` when given (FS::readJSON's error; an array's absence is none).
std::optional<MessageLog> loadMessages(const std::string& path, std::error_code* why = nullptr);

// The user's words of a prompt: "environment_details" and "mode_notice" blocks removed (an unclosed
// one stays), a "user_input" wrapper and then "task", "feedback", "answer", "user_message" elements
// unwrapped, trimmed.
std::string cleanPrompt(std::string_view text);

// The absolute folder after "Current Working Directory (" or "Current Workspace Directory (", up to
// ") Files" or else ")"; none without one.
std::optional<std::string> workspaceDirectory(std::string_view text);

// One API call or usage note of the UI log.
struct Request {
    std::optional<double> ts;
    TokenUsage tokens;
    std::optional<double> cost;
    bool hasUsage = false;
    bool finished = false;
    std::optional<std::string> cancelReason;
    std::optional<std::string> failure;
    std::optional<std::string> model;
    bool isCall = false;
    int64_t messageIndex = 0;
    // Counts written, none of them a count, and no cost: a request without usage, said once.
    bool uncounted = false;
};

// How a provider counts a request's input: Anthropic's "tokensIn" leaves out the cache reads and
// writes, OpenAI's holds them.
enum class Protocol { unknown, anthropic, openai };
// "anthropic" or "openai" as a request's "apiProtocol" names it.
Protocol protocolNamed(std::optional<std::string_view> name);
// The protocol of a provider ("apiProvider", "modelInfo"."providerId") where it is plain from its
// name: the Anthropic-style providers, and Vertex serving a Claude model.
Protocol providerProtocol(std::optional<std::string_view> provider, std::optional<std::string_view> model);
// The input figure of "tokensIn" under a protocol: as it is for Anthropic, less the cache figures
// for OpenAI, and where the protocol is unknown less them when it is at least as large.
int64_t inputTokens(int64_t tokensIn, int64_t cacheWrite, int64_t cacheRead, Protocol protocol);

// The request a usage object ("tokensIn", "tokensOut", "cacheWrites", "cacheReads", "cost",
// "cancelReason", "streamingFailedMessage", "apiProtocol") makes; each count a whole number of at
// least 0 (anything else is no count). Its input by `inputTokens`, under the object's own
// "apiProtocol", else `taskProtocol`.
Request request(const JSONObject& usage, const Message& message, bool isCall, Protocol taskProtocol = Protocol::unknown);
// The calls ("api_req_started", completed by the next "api_req_finished") and usage notes
// ("deleted_api_reqs", "subagent_usage", a "condense_context" with a cost) of the log, in order.
// A started request whose text is not an object is a call with no figures; a started request
// written again exactly (same time and text) is the same call. The task's protocol is the first
// "apiProtocol" of its requests, else its messages' provider, else `provider` (the task's entry).
std::vector<Request> requests(const std::vector<Message>& messages, std::optional<std::string_view> provider = std::nullopt);

// The message is the assistant's reply to the user.
bool isAssistantReply(const Message& message);

// The model in the "# Current Mode" section of the API history ("<model>…</model>" within 600
// characters), looked for in the file's last 256 KiB and then its first; none without one.
std::optional<std::string> apiHistoryModel(const std::string& path);

// ---- files the tools touched ----

enum class BodyKind { searchReplace, patchEnvelope, unifiedDiff, plainText };
BodyKind kind(std::string_view body);
// The (old, new) pairs of the SEARCH/REPLACE blocks of a text; incomplete blocks give none.
std::vector<EditPair> searchReplaceHunks(std::string_view text);
// The operations an edit body of `tool` ("appliedDiff", "newFileCreated", ...) makes on `path`.
std::vector<TesselFileOp> interpret(std::string_view body, const std::string& path, std::string_view tool);

// The operations of a tool-use block (name in any case, its input object).
std::vector<TesselFileOp> ops(std::string_view toolName, const JSONObject& input);
// The operations of a UI log "tool" payload.
std::vector<TesselFileOp> ops(const JSONObject& payload);
// The operations' paths trimmed and resolved: absolute and empty paths unchanged, "~/" under the
// home folder, others under an absolute working folder (".." and "." resolved); with `summary`
// detail the contents and hunks are dropped.
void apply(std::vector<TesselFileOp>& ops, const std::optional<std::string>& cwd, TesselDetail detail);
// The operations recorded in a collector at time `at`, paths resolved as above.
void apply(std::vector<TesselFileOp> ops, const std::optional<std::string>& cwd, std::optional<double> at,
           ArtifactCollector& into);

}  // namespace ludrel::ClineFormat
