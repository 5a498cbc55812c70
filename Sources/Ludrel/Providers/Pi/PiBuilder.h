#pragma once
// Folds one Pi session log, line by line, into one SessionSummary.
//
// Pi appends every session to its own JSON-lines log: a "session" header (id, working folder, log
// version, the log it was forked from), then "message" entries (user prompts, assistant replies
// with their content blocks and usage, tool results), "model_change", "usage" (extra model calls),
// "compaction", "branch_summary" and "session_info" (the custom title) entries, each with an ISO
// "timestamp". A line of the older form without a "type" is a message entry when it holds a
// "message" object, and the message itself when it holds a "role".
//
// The builder is a plain value stored in the log's resume record, so a grown log feeds only its new
// lines to the stored builder; every field is bounded (open calls emptied past 256, capped prompts
// and search text, merged activity spans). Every model call whose entry has an id goes into the
// session's call ledger, known by that id with its record's time and counts: a fork's log starts
// with copies of its parent's entries (made before its own header), one session may lie in several
// files, and a run's transcript under "subagent-artifacts" repeats the run's own log. The reader's
// scan settles the ledgers, so the same record counts once wherever it lies, while a fork's record
// that differs from every one of its parent's is its own. The ledger is stored once, with the
// session it gave (StoredLedger). Active time is counted in spans of agent work: a real prompt opens
// one, assistant replies and tool results stretch it, a pause over 600 s splits it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/StoredLedger.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

class PiBuilder : public SessionTally {
public:
    static constexpr size_t pendingCap = 256;
    // A pause between two agent events longer than this ends an activity span.
    static constexpr double spanGapSeconds = 600;

    // For decoding only.
    PiBuilder() = default;
    // A fresh builder for the log at `path`: the reader gives the session id and, for a sub-agent's
    // log, its parent from where the log lies.
    PiBuilder(std::string path, std::string nativeID, std::optional<std::string> parentID);

    // One line without its line feed; the padded form for callers that guarantee
    // JSONText::kPadding readable bytes after it.
    void ingest(std::string_view line);
    void ingestPadded(std::string_view line);

    // None while the log holds no timed entry, prompt or reply. Times fall back to `fileMtime`.
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;

    // "write", "edit".
    static bool isWriteTool(std::string_view name);
    // Token counts of a usage object ("input", "output", "cacheRead", "cacheWrite", "reasoning");
    // a count that is missing or no count (a text, a fraction, a negative number) is 0. A total
    // ("totalTokens") without its split counts as input.
    template <class Object>
    static TokenUsage tokens(const Object& usage) {
        auto count = [&](std::string_view key) { return TokenCount::member(usage, key).value_or(0); };
        TokenUsage t;
        t.input = count("input");
        t.output = count("output");
        t.cacheRead = count("cacheRead");
        t.cacheWrite = count("cacheWrite");
        t.reasoning = count("reasoning");
        return TokenCount::withUnsplitTotal(t, TokenCount::total(usage));
    }
    // The "total" of the usage's "cost" object when finite and above 0.
    template <class Object>
    static std::optional<double> cost(const Object& usage) {
        auto c = usage.dict("cost");
        if (!c) return std::nullopt;
        auto total = c->double_("total");
        if (!total || !std::isfinite(*total) || !(*total > 0)) return std::nullopt;
        return total;
    }
    // A message's "content": a text as it is, else the "text" of its text blocks joined with "\n".
    template <class Object>
    static std::string text(const Object& message) {
        if (auto s = message.strView("content")) return std::string(*s);
        std::string out;
        bool first = true;
        forEachDict(message, "content", [&](const auto& block) {
            if (block.strView("type") != std::optional<std::string_view>("text")) return;
            auto t = block.strView("text");
            if (!t) return;
            if (!first) out += '\n';
            out += *t;
            first = false;
        });
        return out;
    }
    // The number of image blocks of a message's "content" list.
    template <class Object>
    static int64_t images(const Object& message) {
        int64_t n = 0;
        forEachDict(message, "content", [&](const auto& block) {
            if (block.strView("type") == std::optional<std::string_view>("image")) ++n;
        });
        return n;
    }
    // The entry's time: its ISO "timestamp", else its message's "timestamp" (epoch number or text).
    static std::optional<double> entryTime(const JSONView& entry);
    static std::optional<double> entryTime(const JSONObject& entry);

    // ---- the ledger, stored once (StoredLedger) ----
    // Told the session a read gave, before the builder is stored: where it holds the builder's very
    // ledger, the stored form keeps only its number of calls.
    void storeLedgerWith(const SessionSummary& session) { storedLedger_.storeWith(calls, session); }
    // For a builder read back: the ledger from the session of the log's cached source; false when
    // that session is gone or holds other calls (the log is then read from its start).
    bool takeLedgerFrom(const CachedSource* previous) { return storedLedger_.takeFrom(calls, previous); }
    // The ledger back into the stored form from `session`, the one the builder was stored with, for a
    // log whose session the reader lists from another log of it; false when `session` holds other calls.
    bool keepLedgerFrom(const SessionSummary& session) { return storedLedger_.keepFrom(calls, session); }
    bool ledgerLeftToSession() const { return storedLedger_.leftToSession(); }

    void fields(Archive& ar);

    // ---- state (the stored form's keys) ----
    std::string path;
    std::string nativeID;
    std::optional<std::string> parentID;
    std::optional<std::string> forkedFrom;
    // The time of a fork's header: entries made before it are the parent's.
    std::optional<double> forkedAt;
    std::optional<std::string> cwd;
    std::optional<int64_t> version;
    std::optional<std::string> customTitle;
    std::optional<std::string> model;
    std::set<std::string> pending;
    // Call id -> the "path" a write call named, until its result arrives.
    std::map<std::string, std::string> pendingWrites;
    bool endedOnAssistant = false;
    std::optional<double> spanStart;
    std::optional<double> spanLast;
    // The calls counted that carry an entry id, each known by it with its record's time and counts.
    CallLedger calls;

private:
    StoredLedger storedLedger_;
    // Whether a call's record is marked as another file's: a fork's entry from before its header, or
    // any entry of a run's transcript kept among the artifacts. The mark only decides which file a
    // call two files hold counts in; a call no other file holds counts here.
    bool copied(std::optional<double> at) const;
    void count(const TokenUsage& tokens, const std::optional<std::string>& model, std::optional<double> at,
               std::optional<double> cost);
    void entry(const JSONView& e);
    void entry(const JSONView& e, std::optional<std::string_view> type);
    // The id of the entry being read (valid while it is read).
    std::optional<std::string_view> entryID_;
    void message(const JSONView& m, std::optional<double> at);
    void noteAgentEvent(std::optional<double> at);
    void closeSpan();
};

}  // namespace ludrel
