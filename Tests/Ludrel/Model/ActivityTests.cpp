/*
 * Drives an activity accumulator through its public calls: spans, prompts and untimed milliseconds
 * go in, and per-slot rows and a total come out. Points in time are seconds, totals are
 * milliseconds, and a slot is 900 seconds wide. The early tests pin which input counts and how
 * overlaps, slot borders and rounding are handled; the later ones encode the state, edit the
 * encoded tree by hand and decode it again. Those edits bypass the checks made when a span is
 * added, so they show what decoding itself refuses, drops or corrects.
 */
#include "Ludrel/Model/Activity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

namespace activity_tests {

using namespace ludrel;

namespace {
// An exact multiple of 900 (1905064 × 900), so it is the first second of its slot and an offset
// from it is also an offset into that slot. The expected slot numbers below depend on this.
constexpr double kTen = 1714557600;  // 2024-05-01T10:00:00Z
const int32_t kTenSlot = Slot::of(kTen);

// Returns a reference into the tree so that a test can overwrite a stored value in place. A
// missing key throws instead of being added, so a renamed field fails the test.
Coded& at(Coded& dict, const std::string& key) {
    for (auto& [k, v] : std::get<CodedDict>(dict.value))
        if (k == key) return v;
    throw std::runtime_error("no key " + key);
}

// Runs `work` on its own thread and reports whether it finished in time, so that a runaway loop fails
// the test instead of stalling the whole run.
template <class F>
bool finishesWithin(std::chrono::seconds limit, F work) {
    // Shared ownership keeps the promise alive for the detached thread after this function has
    // given up and returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    std::thread([done, work]() mutable {
        work();
        done->set_value();
    }).detach();
    // A future taken from a promise does not wait in its destructor, unlike one from std::async,
    // so a timeout returns at once.
    return f.wait_for(limit) == std::future_status::ready;
}
}  // namespace

TEST(ActivityAccumulator, AcceptsOnlyPlausibleSpans) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start, end;
        int64_t ms;
    } cases[] = {
        {kTen, kTen, 0},
        {kTen, kTen - 5, 0},
        {kTen, kTen + 604800, 0},
        {kTen, kTen + 604799.5, 604799500},
        {nan, kTen, 0},
        {kTen, nan, 0},
        {-inf, kTen, 0},
        {kTen, inf, 0},
    };
    // A fresh accumulator for each case means a refused span shows as a total of 0. A span must
    // have finite ends, run forwards and last less than 604800 seconds, which is seven days:
    // exactly that length is refused, while half a second less gives 604799500 ms.
    for (const auto& c : cases) {
        ActivityAccumulator acc;
        acc.addSpan(c.start, c.end);
        EXPECT_EQ(acc.totalActiveMs(), c.ms) << c.start << " " << c.end;
    }
}

TEST(ActivityAccumulator, MergesOverlappingAndTouchingSpans) {
    ActivityAccumulator a;
    a.addSpan(kTen, kTen + 100);
    // The shared 50 seconds count once: the union runs from 0 to 150, not 100 + 100.
    a.addSpan(kTen + 50, kTen + 150);
    EXPECT_EQ(a.totalActiveMs(), 150000);

    // Input may be in any order. {0, 100} and {100, 200} join because they touch at 100, and {350,
    // 360} disappears inside {300, 400}.
    const auto m = ActivityAccumulator::merged({{100, 200}, {0, 100}, {300, 400}, {350, 360}});
    EXPECT_EQ(m, (std::vector<ClosedSpan>{{0, 200}, {300, 400}}));
    EXPECT_TRUE(ActivityAccumulator::merged({}).empty());
}

TEST(ActivityAccumulator, DividesSpansAmongSlots) {
    ActivityAccumulator a;
    // The slot border at 10:15:00 cuts this into 60 seconds before it and 90 after it.
    a.addSpan(kTen + 14 * 60, kTen + 16 * 60 + 30);  // 10:14:00-10:16:30
    EXPECT_EQ(a.slots(), (std::vector<ActivitySlot>{{kTenSlot, 60, 0}, {kTenSlot + 1, 90, 0}}));

    // Rounding halves away from zero; a touched slot is listed even at 0 seconds.
    ActivityAccumulator r4, r5;
    r4.addSpan(kTen, kTen + 0.4);
    r5.addSpan(kTen, kTen + 0.5);
    EXPECT_EQ(r4.slots(), (std::vector<ActivitySlot>{{kTenSlot, 0, 0}}));
    EXPECT_EQ(r5.slots(), (std::vector<ActivitySlot>{{kTenSlot, 1, 0}}));

    // A span covering a whole slot and more gives at most 900 seconds per slot.
    ActivityAccumulator w;
    w.addSpan(kTen - 10, kTen + 1000);
    EXPECT_EQ(w.slots(), (std::vector<ActivitySlot>{{kTenSlot - 1, 10, 0}, {kTenSlot, 900, 0}, {kTenSlot + 1, 100, 0}}));
}

TEST(ActivityAccumulator, PromptsAndUntimedTime) {
    ActivityAccumulator a;
    a.addPrompt(std::nullopt);
    a.addPrompt(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(a.slots().empty());
    // 3000 / 900 is 3.33, so both prompts land three slots after kTen, in a slot that has no
    // active seconds.
    a.addPrompt(kTen + 3000);
    a.addPrompt(kTen + 3001);
    a.addSpan(kTen, kTen + 30);
    // Untimed time has no place in the slots and joins only the total: 30 s of spans plus 5 s
    // gives 35000.
    a.addUntimed(5000);
    a.addUntimed(0);
    a.addUntimed(-7000);  // damaged input must not shrink the active time
    EXPECT_EQ(a.slots(), (std::vector<ActivitySlot>{{kTenSlot, 30, 0}, {kTenSlot + 3, 0, 2}}));
    EXPECT_EQ(a.totalActiveMs(), 35000);
    EXPECT_EQ(a.untimedMs(), 5000);
}

TEST(ActivityAccumulator, TotalTruncatesAndCaps) {
    ActivityAccumulator frac;
    frac.addSpan(kTen, kTen + 0.5);
    // The fractions are summed before truncation: 0.5 s + 0.5009 s is 1000.9 ms, reported as 1000.
    frac.addSpan(kTen + 10, kTen + 10.5009);
    EXPECT_EQ(frac.totalActiveMs(), 1000);

    ActivityAccumulator a;
    a.addSpan(kTen, kTen + 10);
    // Only a positive cap below the total has an effect. Zero, negative and absent caps mean no
    // limit, and a larger cap does not raise the total.
    const std::pair<std::optional<int64_t>, int64_t> caps[] = {
        {4000, 4000}, {0, 10000}, {-5, 10000}, {std::nullopt, 10000}, {20000, 10000}};
    for (const auto& [cap, want] : caps) EXPECT_EQ(a.totalActiveMs(cap), want);
}

TEST(ActivityAccumulator, SpanEndingAt) {
    ActivityAccumulator a;
    a.addSpanEndingAt(kTen, 1500);
    EXPECT_EQ(a.spans(), (std::vector<ClosedSpan>{{kTen - 1.5, kTen}}));
    a.addSpanEndingAt(kTen + 100, 0);
    a.addSpanEndingAt(kTen + 100, -5);
    // This length is a full week in milliseconds, so the same limit applies as for a span given by
    // its two ends.
    a.addSpanEndingAt(kTen + 100, 604800000);
    EXPECT_EQ(a.spans().size(), 1u);
}

TEST(ActivityAccumulator, CompactsWhenTheListOutgrowsItsThreshold) {
    ActivityAccumulator disjoint;
    // The 4097th span takes the list over its limit of 4096. Nothing can merge because of the
    // 9-second gaps, so the list is only sorted and the limit becomes twice the remaining size,
    // 8194. Without that growth, each further span would trigger another useless pass.
    for (int i = 4096; i >= 0; --i) disjoint.addSpan(i * 10.0, i * 10.0 + 1);  // added in reverse order
    ASSERT_EQ(disjoint.spans().size(), 4097u);
    EXPECT_EQ(disjoint.compactAt(), 8194);
    EXPECT_TRUE(std::is_sorted(disjoint.spans().begin(), disjoint.spans().end(),
                               [](const ClosedSpan& a, const ClosedSpan& b) { return a.start < b.start; }));
    EXPECT_EQ(disjoint.totalActiveMs(), 4097000);

    ActivityAccumulator overlapping;
    // Exactly 4096 entries do not compact yet; the limit has to be exceeded.
    for (int i = 0; i < 4096; ++i) overlapping.addSpan(kTen + i, kTen + i + 10);
    EXPECT_EQ(overlapping.spans().size(), 4096u);  // not yet
    const auto before = overlapping.slots();
    overlapping.addSpan(kTen + 4096, kTen + 4106);
    EXPECT_EQ(overlapping.spans(), (std::vector<ClosedSpan>{{kTen, kTen + 4106}}));
    // One span remains, but the limit does not drop to twice that; 4096 is its lower bound.
    EXPECT_EQ(overlapping.compactAt(), 4096);
    EXPECT_EQ(overlapping.totalActiveMs(), 4106000);
    EXPECT_EQ(overlapping.slots().size(), before.size());
}

TEST(ActivityAccumulator, RestoredStateContinues) {
    ActivityAccumulator a;
    // Enough separate spans to move the limit away from its starting value, so the check for 8194
    // after decoding proves that it was stored.
    for (int i = 0; i <= 4096; ++i) a.addSpan(kTen + i * 10.0, kTen + i * 10.0 + 1);
    a.addPrompt(kTen);
    a.addPrompt(kTen - 1000);
    a.addUntimed(250);
    const Coded coded = encodeRecord(a);
    // Prompts are stored as one flat list of slot and count in turn, so two slots give four
    // numbers.
    EXPECT_EQ(coded.find("prompts")->array()->size(), 4u);

    for (const Coded& back : {Plist::fromBinary(Plist::toBinary(coded)), CodedJSON::fromJSON(CodedJSON::toJSON(coded))}) {
        ActivityAccumulator r = decodeRecord<ActivityAccumulator>(back);
        EXPECT_EQ(r.spans(), a.spans());
        EXPECT_EQ(r.compactAt(), 8194);
        EXPECT_EQ(r.slots(), a.slots());
        EXPECT_EQ(r.totalActiveMs(), a.totalActiveMs());
        // The stored count for this slot was 1, so 2 shows that counting resumes from it.
        r.addPrompt(kTen + 10);
        auto slots = r.slots();
        auto it = std::find_if(slots.begin(), slots.end(), [](const ActivitySlot& s) { return s.slot == kTenSlot; });
        ASSERT_NE(it, slots.end());
        EXPECT_EQ(it->prompts, 2);
    }
}

TEST(ActivityAccumulator, StoredFormIsStrict) {
    ActivityAccumulator a;
    a.addSpan(kTen, kTen + 10);
    a.addPrompt(kTen);
    const Coded coded = encodeRecord(a);
    // Each key is required: a missing one is an error and is not filled with a default.
    for (const char* key : {"spans", "prompts", "untimedMs", "compactAt"}) {
        Coded c = coded;
        std::erase_if(std::get<CodedDict>(c.value), [&](const auto& e) { return e.first == key; });
        EXPECT_THROW(decodeRecord<ActivityAccumulator>(c), CodingError) << key;
    }
    Coded odd = coded;
    // Three numbers cannot be split into pairs of slot and count.
    at(odd, "prompts") = Coded(CodedArray{Coded(int64_t(1)), Coded(int64_t(2)), Coded(int64_t(3))});
    EXPECT_THROW(decodeRecord<ActivityAccumulator>(odd), CodingError);
    Coded wide = coded;
    // 2^40 does not fit a 32-bit slot number and is refused rather than cut down.
    at(wide, "prompts") = Coded(CodedArray{Coded(int64_t(1) << 40), Coded(int64_t(2))});
    EXPECT_THROW(decodeRecord<ActivityAccumulator>(wide), CodingError);

    Coded slot = encodeRecord(ActivitySlot{1, 2, 3});
    EXPECT_EQ(decodeRecord<ActivitySlot>(slot), (ActivitySlot{1, 2, 3}));
    std::erase_if(std::get<CodedDict>(slot.value), [](const auto& e) { return e.first == "prompts"; });
    EXPECT_THROW(decodeRecord<ActivitySlot>(slot), CodingError);
    Coded span = encodeRecord(ClosedSpan{1, 2});
    std::erase_if(std::get<CodedDict>(span.value), [](const auto& e) { return e.first == "end"; });
    EXPECT_THROW(decodeRecord<ClosedSpan>(span), CodingError);
}

TEST(ActivityAccumulator, DamagedStoredSpansCannotStallSlots) {
    ActivityAccumulator a;
    a.addSpan(kTen, kTen + 60);
    Coded c = encodeRecord(a);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double lastSlotStart = 2147483647.0 * 900;
    CodedArray& spans = std::get<CodedArray>(at(c, "spans").value);
    // Each of these breaks a rule for spans (too long, not a number, or backwards). Decoding drops
    // them one by one and keeps the rest, leaving two spans in the end.
    for (auto [s, e] : {std::pair{0.0, 1e18}, {nan, kTen}, {kTen, nan}, {kTen + 100, kTen + 50}, {-1e18, 1e18}})
        spans.push_back(encodeRecord(ClosedSpan{s, e}));
    // A plausible span that runs past the last 32-bit slot.
    spans.push_back(encodeRecord(ClosedSpan{lastSlotStart + 800, lastSlotStart + 5000}));
    at(c, "compactAt") = Coded(int64_t(-3));

    ActivityAccumulator r = decodeRecord<ActivityAccumulator>(c);
    EXPECT_EQ(r.spans().size(), 2u);
    EXPECT_EQ(r.compactAt(), 4096);
    std::vector<ActivitySlot> slots;
    int64_t total = 0;
    ASSERT_TRUE(finishesWithin(std::chrono::seconds(10), [&] {
        slots = r.slots();
        total = r.totalActiveMs();
    }));
    // The late span lasts 4200 seconds, but only its first 100 fall in the last slot that 32 bits
    // can number. The remainder gets no slot yet still counts in the total.
    EXPECT_EQ(slots, (std::vector<ActivitySlot>{{kTenSlot, 60, 0}, {std::numeric_limits<int32_t>::max(), 100, 0}}));
    EXPECT_EQ(total, 60000 + 4200000);
}

TEST(ActivityAccumulator, CountsSaturate) {
    ActivityAccumulator a;
    a.addSpan(kTen, kTen + 10);
    Coded c = encodeRecord(a);
    // The count starts at the largest 32-bit value and the untimed time one below the 64-bit
    // maximum, so the next additions would overflow if they did not stop at the limit.
    at(c, "prompts") = Coded(CodedArray{Coded(int64_t(kTenSlot)), Coded(int64_t(std::numeric_limits<int32_t>::max()))});
    at(c, "untimedMs") = Coded(std::numeric_limits<int64_t>::max() - 1);
    ActivityAccumulator r = decodeRecord<ActivityAccumulator>(c);
    r.addPrompt(kTen);
    r.addUntimed(10);
    EXPECT_EQ(r.slots().at(0).prompts, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(r.untimedMs(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(r.totalActiveMs(), std::numeric_limits<int64_t>::max());
    // The cap is applied after the sum has saturated, so it still gives an ordinary value.
    EXPECT_EQ(r.totalActiveMs(1000), 1000);
}

}  // namespace activity_tests
