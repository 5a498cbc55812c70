#pragma once
// The reading steps of ClaudeBuilder that its two readings share: the full one (ClaudeBuilder.cpp)
// and the fast one (ClaudeSkim.cpp). Private to the two; nothing else includes it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

struct ReplyHead;
struct ResultsHead;

// A call of another model that a reply's usage lists beside its own (an advisor's).
struct SideCall {
    std::string model;
    TokenUsage tokens;
};

struct ClaudeBuilderIngest {
    // How far back a later record of a reply looks for the calls it revises: the recent replies'
    // calls, advisors' included.
    static constexpr size_t kReviseWindow = 4 * ClaudeBuilderState::kSeenCapacity;

    // The fast reading of a complete, padded line (ClaudeSkim.cpp): true when the record was read
    // member by member and is now taken in, false (the builder as it was) when it is left to the
    // full parse.
    static bool skim(ClaudeBuilder& b, std::string_view line);
    static void common(ClaudeBuilder& b, std::optional<std::string_view> cwd, std::optional<std::string_view> gitBranch,
                       std::optional<std::string_view> version, std::optional<std::string_view> entrypoint);
    static void record(ClaudeBuilder& b, JSONView r);
    // A reply, from its parsed message or from the message as the head read it.
    static void assistant(ClaudeBuilder& b, JSONView message, JSONView requestID, std::optional<double> t);
    static void reply(ClaudeBuilder& b, const ReplyHead& m, std::optional<std::string_view> requestID, std::optional<double> t);
    // What both readings of a reply take in: its counts (`tokens` absent when its usage is no
    // object, `web` its server tool counts when it has them) and each tool call (`writtenPath` the
    // file named by the input of a tool that writes one).
    // A reply's later record revises the usage counted for it (and counts an advisor's call it names
    // first).
    static void replyCounts(ClaudeBuilder& b, std::optional<std::string_view> id, std::optional<std::string_view> requestID,
                            std::optional<std::string_view> model, const std::optional<TokenUsage>& tokens,
                            std::optional<std::pair<int64_t, int64_t>> web, std::optional<double> t,
                            std::span<const SideCall> sideCalls = {});
    // The call's usage becomes `tokens`, in its bucket, its request counted once still.
    static void revise(ClaudeBuilder& b, LedgerCall& call, const TokenUsage& tokens);
    static void toolCall(ClaudeBuilder& b, std::string_view name, std::optional<std::string_view> id,
                         std::optional<std::string_view> writtenPath);
    // A prompt record holding tool results alone, as the head read it.
    static void results(ClaudeBuilder& b, const ResultsHead& m);
    static void user(ClaudeBuilder& b, JSONView r, std::optional<double> t);
    // What both readings of a prompt record take in of its text (its blocks of text joined) and its
    // count of images.
    static void prompt(ClaudeBuilder& b, std::string_view text, int64_t images, std::optional<double> t);
    static void bounds(ClaudeBuilder& b);
};

// The records that each name one thing of the session (a title, its last prompt, the agent's name)
// by one text member, and the builder's field that keeps the last of them.
struct NamingRecord {
    std::string_view kind, member;
    std::optional<std::string> ClaudeBuilderState::*field;
};

inline constexpr NamingRecord kNamingRecords[] = {
    {"custom-title", "customTitle", &ClaudeBuilderState::customTitle},
    {"ai-title", "aiTitle", &ClaudeBuilderState::aiTitle},
    {"summary", "summary", &ClaudeBuilderState::summaryTitle},
    {"last-prompt", "lastPrompt", &ClaudeBuilderState::lastPromptRow},
    {"agent-name", "agentName", &ClaudeBuilderState::agentLabel},
};

inline const NamingRecord* namingRecord(std::string_view kind) {
    for (const NamingRecord& r : kNamingRecords)
        if (r.kind == kind) return &r;
    return nullptr;
}

inline const NamingRecord* namingMember(std::string_view member) {
    for (const NamingRecord& r : kNamingRecords)
        if (r.member == member) return &r;
    return nullptr;
}

}  // namespace ludrel
