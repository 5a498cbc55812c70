#include "Ludrel/Providers/Gemini/GeminiTokens.h"

#include <algorithm>

#include "Ludrel/Providers/Kit/TokenCount.h"

namespace ludrel::GeminiTokens {

namespace {

struct Counts {
    int64_t input = 0, output = 0, cached = 0, thoughts = 0, tool = 0, total = 0;
};

// A count as the token rule reads one (a whole number or a text of digits below 9e18; a fraction
// is none), from `key`, else from `fallback`.
template <class Object>
int64_t count(const Object& o, std::string_view key, std::string_view fallback = {}) {
    if (auto v = TokenCount::looseMember(o, key)) return *v;
    if (!fallback.empty())
        if (auto v = TokenCount::looseMember(o, fallback)) return *v;
    return 0;
}

TokenUsage usage(Counts c, bool d) {
    c.input = std::max<int64_t>(c.input, 0);
    c.output = std::max<int64_t>(c.output, 0);
    c.cached = std::max<int64_t>(c.cached, 0);
    c.thoughts = std::max<int64_t>(c.thoughts, 0);
    c.tool = std::max<int64_t>(c.tool, 0);
    TokenUsage u;
    if (c.input == 0 && c.output == 0 && c.total > 0) {
        u.input = c.total;
        return u;
    }
    const int64_t cacheRead = std::min(c.input, c.cached);
    bool included = d;
    if (c.thoughts > 0 && c.total > 0) {
        const int64_t base = saturatingAdd(saturatingAdd(c.input, c.output), c.tool);
        if (c.total == base) included = true;
        else if (c.total == saturatingAdd(base, c.thoughts)) included = false;
    }
    const int64_t output = included ? c.output : saturatingAdd(c.output, c.thoughts);
    u.input = saturatingSub(saturatingAdd(c.input, c.tool), cacheRead);
    u.output = output;
    u.cacheRead = cacheRead;
    u.reasoning = std::min(output, c.thoughts);
    return u;
}

// The record's total under any of the names agents give it: the chat recording writes "total", a
// record that carries its total alone may name it "totalTokens" or "total_tokens".
template <class Object>
int64_t total(const Object& o) {
    for (std::string_view key : {"total", "totalTokens", "total_tokens"})
        if (auto v = TokenCount::looseMember(o, key)) return *v;
    return 0;
}

template <class Object>
TokenUsage summaryOf(const Object& t, bool d) {
    return usage({count(t, "input", "prompt"), count(t, "output", "candidates"), count(t, "cached"), count(t, "thoughts"),
                  count(t, "tool"), total(t)},
                 d);
}

template <class Object>
TokenUsage metadataOf(const Object& t, bool d) {
    return usage({count(t, "promptTokenCount"), count(t, "candidatesTokenCount"), count(t, "cachedContentTokenCount"),
                  count(t, "thoughtsTokenCount"), count(t, "toolUsePromptTokenCount"), count(t, "totalTokenCount")},
                 d);
}

}  // namespace

TokenUsage fromSummary(const JSONObject& t, bool d) { return summaryOf(t, d); }
TokenUsage fromSummary(const JSONView& t, bool d) { return summaryOf(t, d); }

TokenUsage fromUsageMetadata(const JSONObject& t, bool d) { return metadataOf(t, d); }
TokenUsage fromUsageMetadata(const JSONView& t, bool d) { return metadataOf(t, d); }

}  // namespace ludrel::GeminiTokens
