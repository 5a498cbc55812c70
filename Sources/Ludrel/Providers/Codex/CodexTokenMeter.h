#pragma once
// Codex's token counts as its rollouts report them, and the meter that turns the running totals of
// its "token_count" events into the usage of each turn.
//
// Both records travel inside the Codex resume record the session index stores, so their keys are a
// stored format: "input", "cached", "cacheWrite", "output", "reasoning", "total" for a usage, and
// "previousTotal" (left out when absent) for the meter.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CodexRawUsage {
    int64_t input = 0;       // "input_tokens": cached input included
    int64_t cached = 0;      // "cached_input_tokens"
    int64_t cacheWrite = 0;  // "cache_write_input_tokens"
    int64_t output = 0;      // "output_tokens": reasoning included
    int64_t reasoning = 0;   // "reasoning_output_tokens"
    int64_t total = 0;       // "total_tokens", else input + output

    // Absent when the object is absent or holds none of "input_tokens", "output_tokens" and
    // "total_tokens". Unreadable counts read as 0, and so does a figure at or past 9e18: a sentinel
    // or a wrapped sum, which counted would pin every total it joins at the top; such an input reads
    // as the cached and written input alone, which it holds.
    static std::optional<CodexRawUsage> from(const JSONObject* object);
    // The same from any reader of a usage object: `present(key)` whether the key is there (of any
    // kind), `read(key)` its value as a whole number (absent when missing or unreadable).
    template <class Present, class Read>
    static std::optional<CodexRawUsage> from(Present&& present, Read&& read) {
        if (!present("input_tokens") && !present("output_tokens") && !present("total_tokens")) return std::nullopt;
        auto count = [&](std::string_view key) -> std::optional<int64_t> {
            const std::optional<int64_t> n = read(key);
            return n && *n >= TokenCount::kLimit ? std::nullopt : n;
        };
        CodexRawUsage u;
        u.input = count("input_tokens").value_or(0);
        u.cached = count("cached_input_tokens").value_or(0);
        u.cacheWrite = count("cache_write_input_tokens").value_or(0);
        u.output = count("output_tokens").value_or(0);
        u.reasoning = count("reasoning_output_tokens").value_or(0);
        // An input that is no count bounds none of the cached or written input it would hold: those
        // figures are kept, as the least input they make.
        if (present("input_tokens") && !count("input_tokens")) u.input = saturatingAdd(std::max<int64_t>(u.cached, 0), std::max<int64_t>(u.cacheWrite, 0));
        if (auto t = count("total_tokens")) u.total = *t;
        else u.total = saturatingAdd(u.input, u.output);
        return u;
    }

    // Field by field, with negative differences as 0; the value itself when there is no other.
    CodexRawUsage minus(const std::optional<CodexRawUsage>& other) const;

    // The disjoint core counts: cached input becomes cache reads and cache writes are taken out of
    // the input; reasoning is kept apart and never above the output; negative counts read as 0.
    TokenUsage normalized() const;

    // Whether any of input, output, cached and cache-write is above 0 (reasoning and total never
    // make a turn count).
    bool counts() const { return input > 0 || output > 0 || cached > 0 || cacheWrite > 0; }

    bool operator==(const CodexRawUsage&) const = default;
    void fields(Archive& ar);
};

// One "token_usage_record" as the builder keeps it until a compacted record may name it: the
// response, its model (absent when it named none), its usage, the thread's running total with it
// (absent when it has none) and its time. A record that names no response or no usage keeps its
// place with an empty response, which no compaction names. Stored under "responseID", "model",
// "usage", "threadUsage" (left out when absent) and "at".
struct CodexUsageRecord {
    std::string responseID;
    std::optional<std::string> model;
    CodexRawUsage usage;
    std::optional<CodexRawUsage> threadUsage;
    std::optional<double> at;
    // The record's line followed by the JSONText::kPadding bytes that came after it (read, never
    // counted), while it is not read yet (the members before `at` then say nothing): a compaction
    // names few of the records, so most are never read. Not stored: a record is read before it is.
    std::string line;

    bool operator==(const CodexUsageRecord&) const = default;
    void fields(Archive& ar);
};

class CodexTokenMeter {
public:
    // The last running total taken from a "token_count" event.
    std::optional<CodexRawUsage> previousTotal;

    // Takes the running total of a "token_count" payload copied from a parent session, so that the
    // child's first own event counts only what the child used.
    void absorb(const JSONObject& payload);

    // The usage a "token_count" payload adds: its "last_token_usage", else the growth of its
    // "total_token_usage" since the previous event; nothing for a repeated total, an event without
    // counts, or a payload whose "info" is null and whose top-level counts are all 0.
    std::optional<CodexRawUsage> delta(const JSONObject& payload);
    // The same from the counts already read out of a payload: `hasInfo` whether its "info" is an
    // object, `total` and `last` the usages under it, `flat` the payload's own counts (looked at only
    // without info).
    std::optional<CodexRawUsage> delta(bool hasInfo, const std::optional<CodexRawUsage>& total,
                                       const std::optional<CodexRawUsage>& last, const std::optional<CodexRawUsage>& flat);

    bool operator==(const CodexTokenMeter&) const = default;
    void fields(Archive& ar);
};

}  // namespace ludrel
