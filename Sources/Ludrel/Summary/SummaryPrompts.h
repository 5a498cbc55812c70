#pragma once
// The texts an AI summary gives a language model: the facts block of a session, its turns cut into
// stretches that fit a character budget, the brief request and the update request that extends an
// earlier brief with the turns after it, and the model's standing instructions.
//
// The requests carry the person's prompts and the agent's closing reports only: no tool output and
// no file contents, and no NUL (a tool that takes the request as one argument would stop at it: a NUL
// of the session's text becomes a space). Pure functions; lengths count characters (grapheme clusters). Any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Summary/AIBrief.h"
#include "Ludrel/Summary/SessionDigest.h"

namespace ludrel::SummaryPrompts {

// The budgets of the two requests the command-line engines send.
inline constexpr int64_t briefLimit = 80000;
inline constexpr int64_t updateLimit = 40000;
// Every request an engine sends begins with this line, so the sessions a summary run leaves in a
// tool's own history can be told from the user's.
inline constexpr std::string_view requestMarker = "[Tovarin summary request]";

struct Piece {
    std::pair<int64_t, int64_t> range;  // turn indexes, end excluded
    std::string text;
    bool operator==(const Piece&) const = default;
};

std::string facts(const SessionSummary& session, const SessionDigest& digest, const std::string& agentName);
// The turns cut into pieces of at most `maxChars` characters, shrinking the caps of asks and reports
// until there are at most `maxChunks` pieces or the smallest caps are reached.
std::vector<Piece> chunks(const std::vector<SessionDigest::Turn>& turns, int64_t maxChars, int64_t maxChunks);
std::string briefPrompt(const SessionSummary& session, const Transcript& transcript, const SessionDigest& digest,
                        const std::string& agentName, int64_t limit);
// `since`: the number of turns the previous brief covered.
std::string briefUpdatePrompt(const AIBrief& previous, int64_t since, const SessionSummary& session,
                              const Transcript& transcript, const SessionDigest& digest, const std::string& agentName,
                              int64_t limit);
std::string notesInstructions(const std::string& agentName);
std::string briefInstructions(const std::string& agentName);

}  // namespace ludrel::SummaryPrompts
