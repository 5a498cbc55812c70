#pragma once
// Turns one Gemini-style chat recording into one session summary, record by record.
//
// A plain value fed the recording's records in file order (the lines of a record log, or an older
// whole-file conversation at once). Its state is bounded (identifiers kept as 64-bit hashes, at
// most 256 open tool calls and 32 candidate folders, capped prompts and search text) and is stored
// whole in the chat's resume record (GeminiChatResume), under the field names below, so that a
// rescan feeds only the appended lines. The CLI replays and rewrites messages under their ids, so
// every count is kept once per id; a reply's tokens are those of its latest record (the CLI writes
// a reply again as its counts settle), and a rewind takes nothing back.
//
// Messages without an "id" (the older whole-file form) are told apart by their place in the list
// they came in, so that each still counts.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/LogResume.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

class GeminiChatBuilder : public SessionTally {
public:
    // What a reply's tokens were booked as, so that a later record of it can take their place.
    struct BilledReply {
        uint64_t id = 0;
        TokenUsage tokens;
        std::optional<std::string> model;
        std::optional<double> at;
        void fields(Archive& ar);
    };

    static constexpr size_t pendingLimit = 256;
    static constexpr size_t candidateLimit = 32;
    static constexpr size_t directoryCandidates = 8;

    // For decoding only.
    GeminiChatBuilder() = default;
    GeminiChatBuilder(std::string path, AgentID agent, std::optional<std::string> projectCwd);

    // One record: a rewind, a metadata update, a message, or a session header (or whole older
    // conversation). Never fails; other records change nothing.
    void ingestRecord(const JSONObject& record);
    // The same record as a view of its parsed line (the scan's path: no loose tree is built).
    void ingestRecord(const JSONView& record);
    // None while nothing was counted (no prompt, reply with text, tool call or billed request).
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    void fields(Archive& ar);

    // ---- state (the stored form's keys) ----
    std::string path;
    AgentID agent = AgentID::gemini;
    std::optional<std::string> projectCwd;
    std::optional<std::string> fileParent;
    std::optional<std::string> sessionID;
    std::optional<std::string> projectHash;
    std::optional<std::string> kind;
    std::optional<std::string> summaryTitle;
    std::vector<std::string> directories;
    std::optional<double> startTime;
    std::optional<double> lastUpdated;
    std::optional<std::string> model;
    std::set<uint64_t> users;
    std::set<uint64_t> replies;
    std::set<uint64_t> billed;
    // By reply hash. Records stored before this was kept have none: their replies keep their first
    // tokens.
    std::map<uint64_t, BilledReply> billedReplies;
    std::map<uint64_t, uint8_t> tools;
    std::set<std::string> pending;
    std::optional<double> pairStart;
    std::optional<double> pairLast;
    bool endedOnAssistant = false;
    int64_t rewinds = 0;
    std::vector<std::string> candidates;
    bool thoughtsIncluded = false;

private:
    // Here `Object` is a JSONObject or a JSONView; both read alike.
    template <class Object>
    void ingest(const Object& record);
    template <class Object>
    void applyMeta(const Object& meta);
    template <class Object>
    void ingestMessages(const Object& holder);
    // `position`: the message's place in the list it came in (tells id-less messages apart).
    template <class Object>
    void ingestMessage(const Object& message, int64_t position);
    void notePrompt(std::string_view text, std::optional<double> ts);
    template <class Object>
    void tool(const Object& call, std::optional<double> fallbackTs);
    void agentActivity(std::optional<double> ts);
    void closePair();
    void addCandidate(std::string folder);
};

// The resume record of a chat record log: offset, inode, the builder after the complete lines, and
// the append mark.
using GeminiChatResume = LogResume<GeminiChatBuilder>;

}  // namespace ludrel
