#include "Ludrel/Model/Activity.h"
#include "Ludrel/Util/HashMix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ludrel {

namespace {

bool acceptable(double start, double end) {
    // Written so that NaN fails every test.
    return start < end && end - start < ActivityAccumulator::maxSpanSeconds;
}

// Slot of a span piece: the seconds divided by 900, truncated toward zero, clamped to 32 bits.
int32_t pieceSlot(double seconds) {
    const double q = std::trunc(seconds / static_cast<double>(Slot::seconds));
    if (q <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (q >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(q);
}
}  // namespace

void ClosedSpan::fields(Archive& ar) {
    ar("start", start);
    ar("end", end);
}

void ActivitySlot::fields(Archive& ar) {
    ar("slot", slot);
    ar("activeSeconds", activeSeconds);
    ar("prompts", prompts);
}

void ActivityAccumulator::addSpan(double start, double end) {
    if (!acceptable(start, end)) return;
    const bool compact = static_cast<int64_t>(spans_.size()) >= compactAt_;
    spans_.push_back({start, end});
    if (compact) {
        spans_ = merged(std::move(spans_));
        const int64_t twice = saturatingAdd<int64_t>(static_cast<int64_t>(spans_.size()),
                                                     static_cast<int64_t>(spans_.size()));
        compactAt_ = std::max<int64_t>(initialCompactAt, twice);
    }
}

void ActivityAccumulator::addSpanEndingAt(double endingAt, double durationMs) {
    addSpan(endingAt - durationMs / 1000.0, endingAt);
}

void ActivityAccumulator::addUntimed(int64_t ms) {
    if (ms <= 0) return;
    untimedMs_ = saturatingAdd(untimedMs_, ms);
}

void ActivityAccumulator::addPrompt(std::optional<double> at) {
    if (!at || !std::isfinite(*at)) return;
    int32_t& n = prompts_[Slot::of(*at)];
    n = saturatingAdd<int32_t>(n, 1);
}

std::vector<ClosedSpan> ActivityAccumulator::merged(std::vector<ClosedSpan> spans) {
    if (spans.empty()) return spans;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const ClosedSpan& a, const ClosedSpan& b) { return a.start < b.start; });
    std::vector<ClosedSpan> out;
    out.reserve(spans.size());
    out.push_back(spans.front());
    for (size_t i = 1; i < spans.size(); ++i) {
        ClosedSpan& last = out.back();
        if (last.end >= spans[i].start) last.end = std::max(last.end, spans[i].end);
        else out.push_back(spans[i]);
    }
    return out;
}

int64_t ActivityAccumulator::totalActiveMs(std::optional<int64_t> cap) const {
    double seconds = 0;
    for (const ClosedSpan& s : merged(spans_)) seconds += s.end - s.start;
    const double ms = std::trunc(seconds * 1000.0);
    int64_t total;
    if (!(ms < 9.2e18)) total = ms > 0 ? std::numeric_limits<int64_t>::max() : 0;  // also catches NaN
    else total = static_cast<int64_t>(std::max(ms, 0.0));
    total = saturatingAdd(total, untimedMs_);
    if (cap && *cap > 0 && total > *cap) return *cap;
    return total;
}

std::vector<ActivitySlot> ActivityAccumulator::slots() const {
    std::map<int32_t, double> seconds;
    for (const ClosedSpan& span : merged(spans_)) {
        double cursor = span.start;
        while (cursor < span.end) {
            const int32_t n = pieceSlot(cursor);
            const double slotEnd = static_cast<double>((static_cast<int64_t>(n) + 1) * Slot::seconds);
            const double pieceEnd = std::min(span.end, slotEnd);
            // Past the last 32-bit slot the slot number stops growing; the rest of the span has no
            // slot and is cut rather than looped over.
            if (!(pieceEnd > cursor)) break;
            seconds[n] += pieceEnd - cursor;
            cursor = pieceEnd;
        }
    }
    std::map<int32_t, ActivitySlot> out;
    for (const auto& [n, secs] : seconds) {
        const double rounded = std::min(std::round(secs), static_cast<double>(Slot::seconds));
        out[n] = ActivitySlot{n, static_cast<int32_t>(std::max(rounded, 0.0)), 0};
    }
    for (const auto& [n, count] : prompts_) {
        auto [it, inserted] = out.try_emplace(n, ActivitySlot{n, 0, 0});
        it->second.prompts = count;
    }
    std::vector<ActivitySlot> list;
    list.reserve(out.size());
    for (auto& [n, s] : out) list.push_back(s);
    return list;
}

void ActivityAccumulator::fields(Archive& ar) {
    ar("spans", spans_);
    std::vector<int64_t> flat;
    if (ar.reading()) {
        ar("prompts", flat);
    } else {
        // Each slot, then its count.
        auto prompt = prompts_.begin();
        ar.writeArray("prompts", prompts_.size() * 2, [&](std::size_t i) -> int64_t { return i % 2 ? (prompt++)->second : prompt->first; });
    }
    ar("untimedMs", untimedMs_);
    ar("compactAt", compactAt_);
    if (!ar.reading()) return;

    if (flat.size() % 2 != 0) throw CodingError("prompts: odd number of integers");
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    prompts_.clear();
    for (size_t i = 0; i < flat.size(); i += 2) {
        if (flat[i] < lo || flat[i] > hi || flat[i + 1] < lo || flat[i + 1] > hi)
            throw CodingError("prompts: value out of range");
        int32_t& n = prompts_[static_cast<int32_t>(flat[i])];
        n = saturatingAdd(n, static_cast<int32_t>(flat[i + 1]));
    }
    std::erase_if(spans_, [](const ClosedSpan& s) { return !acceptable(s.start, s.end); });
    // Every threshold this type writes is at least 4096; a smaller one would compact on every add.
    compactAt_ = std::max(compactAt_, initialCompactAt);
}

}  // namespace ludrel

size_t std::hash<ludrel::ClosedSpan>::operator()(const ludrel::ClosedSpan& v) const noexcept {
    return ludrel::hashMix(std::hash<double>()(v.start), std::hash<double>()(v.end));
}

size_t std::hash<ludrel::ActivitySlot>::operator()(const ludrel::ActivitySlot& v) const noexcept {
    std::hash<int32_t> h;
    return ludrel::hashMix(ludrel::hashMix(h(v.slot), h(v.activeSeconds)), h(v.prompts));
}
