#pragma once
// Active time and prompts of a session, gathered while a reader parses it and divided into the
// 15-minute slots of Slot.

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Coding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ludrel {

// One stretch of activity, in seconds since 1970.
struct ClosedSpan {
    double start = 0;
    double end = 0;

    bool operator==(const ClosedSpan&) const = default;
    void fields(Archive& ar);
};

// The activity of one slot: active seconds (0...900) and prompts.
struct ActivitySlot {
    int32_t slot = 0;
    int32_t activeSeconds = 0;
    int32_t prompts = 0;

    bool operator==(const ActivitySlot&) const = default;
    void fields(Archive& ar);
};

class ActivityAccumulator {
public:
    // Spans are accepted when 0 < end - start < this (seven days).
    static constexpr double maxSpanSeconds = 604800;
    static constexpr int64_t initialCompactAt = 4096;

    ActivityAccumulator() = default;

    // Empty, reversed, seven-day-or-longer and non-numeric spans are dropped.
    void addSpan(double start, double end);
    // The span of `durationMs` that ends at `endingAt`.
    void addSpanEndingAt(double endingAt, double durationMs);
    // Active time with no place in time. Zero and negative amounts are ignored: they can only come
    // from damaged input and would make the active time shrink.
    void addUntimed(int64_t ms);
    // A prompt without a time, or with a time that is not finite, is not counted.
    void addPrompt(std::optional<double> at);

    // Merged span time plus untimed time, limited to `cap` when that is present and above 0.
    int64_t totalActiveMs(std::optional<int64_t> cap = std::nullopt) const;
    // Ascending by slot: every slot a span touches and every slot with prompts.
    std::vector<ActivitySlot> slots() const;
    // Sorted by start (stable), overlapping and touching spans joined.
    static std::vector<ClosedSpan> merged(std::vector<ClosedSpan> spans);

    // Spans in the order added (or their merged form after a compaction); for inspection and tests.
    const std::vector<ClosedSpan>& spans() const { return spans_; }
    int64_t compactAt() const { return compactAt_; }
    int64_t untimedMs() const { return untimedMs_; }

    // Stored form: "spans", "prompts" (flat slot, count pairs), "untimedMs", "compactAt". A stored
    // span that addSpan would have refused is dropped on reading, so a damaged record cannot make
    // `slots` run away.
    void fields(Archive& ar);

private:
    std::vector<ClosedSpan> spans_;
    std::map<int32_t, int32_t> prompts_;
    int64_t untimedMs_ = 0;
    int64_t compactAt_ = initialCompactAt;
};

}  // namespace ludrel

template <>
struct std::hash<ludrel::ClosedSpan> {
    size_t operator()(const ludrel::ClosedSpan& v) const noexcept;
};
template <>
struct std::hash<ludrel::ActivitySlot> {
    size_t operator()(const ludrel::ActivitySlot& v) const noexcept;
};
