/*
 * Checks token arithmetic, the numbering of quarter-hour slots, and the accumulator that files
 * usage by slot and model. An add reaches the overall total and, depending on its time, its cost
 * and its last argument, also a bucket, the recorded cost, the request count and the model count.
 * Buckets come back sorted by slot and then by model. The stored form keys them as "slot|model",
 * and some tests edit that encoded tree to reach limits and failures that plain adds would not
 * reach in reasonable time.
 */
#include "Ludrel/Model/Usage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace usage_tests {

using namespace ludrel;

namespace {
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
// Divides evenly by 900, so kTen - 1 already belongs to the slot before, while kTen + 840 is still
// in this one and kTen + 900 opens the next.
constexpr double kTen = 1714557600;  // 2024-05-01T10:00:00Z, the start of a slot

// Returns a reference into the tree, so assigning through it changes the encoded record in place.
// A missing key throws instead of being created; otherwise a renamed key would let a test edit
// something the decoder never reads.
Coded& at(Coded& dict, const std::string& key) {
    for (auto& [k, v] : std::get<CodedDict>(dict.value))
        if (k == key) return v;
    throw std::runtime_error("no key " + key);
}
// A key that is not there is passed over silently. The strictness tests would still notice,
// because the untouched record would then decode without the expected exception.
void drop(Coded& dict, const std::string& key) {
    std::erase_if(std::get<CodedDict>(dict.value), [&](const auto& e) { return e.first == key; });
}
}  // namespace

TEST(UsageTokenUsage, DerivedValues) {
    const TokenUsage u{10, 5, 3, 2, 7};
    // The five fields add up to 27, so total() does not count them all; 20 fits the first four, 10
    // + 5 + 3 + 2, without the last.
    EXPECT_EQ(u.total(), 20);
    EXPECT_EQ(u.promptSide(), 15);
    EXPECT_FALSE(u.isZero());
    EXPECT_TRUE(TokenUsage::zero.isZero());
    // Counts that cancel out are still usage.
    EXPECT_FALSE((TokenUsage{5, -5, 0, 0, 0}.isZero()));
    EXPECT_FALSE((TokenUsage{0, 0, 0, 0, 1}.isZero()));
    // Each field is clamped on its own: -3 and -1 become 0 while 4 and 2 stay, with nothing
    // carried over from one field to another.
    EXPECT_EQ((TokenUsage{-3, 4, 0, -1, 2}.clampedNonNegative()), (TokenUsage{0, 4, 0, 0, 2}));
    EXPECT_EQ(u + u, (TokenUsage{20, 10, 6, 4, 14}));
    // Subtraction does not clamp at zero, so a difference can be negative until clampedNonNegative
    // is called.
    EXPECT_EQ(TokenUsage::zero - u, (TokenUsage{-10, -5, -3, -2, -7}));
}

TEST(UsageTokenUsage, SumsSaturateInsteadOfOverflowing) {
    TokenUsage big{kMax64, kMax64, kMax64, kMax64, kMax64};
    // Plain signed addition past the maximum would be undefined behaviour, so every field has to
    // stop at the limit. The sums inside total() and promptSide() need the same care, since they
    // add fields that are already at the maximum.
    big += TokenUsage{1, 1, 1, 1, 1};
    EXPECT_EQ(big, (TokenUsage{kMax64, kMax64, kMax64, kMax64, kMax64}));
    EXPECT_EQ(big.total(), kMax64);
    EXPECT_EQ(big.promptSide(), kMax64);
    const TokenUsage low{kMin64, 0, 0, 0, 0};
    EXPECT_EQ((low - TokenUsage{1, 0, 0, 0, 0}).input, kMin64);
    EXPECT_EQ((TokenUsage{kMin64, -1, 0, 0, 0}.total()), kMin64);
}

TEST(UsageSlot, NumbersQuarterHoursAndClamps) {
    struct Case {
        double t;
        int32_t slot;
    } cases[] = {
        {899.9, 0},
        {900, 1},
        {-1, 0},
        {-900.5, -1},
        {kTen + 7 * 60, 1905064},
        {2147483647.0 * 900 + 10, kMax32},
        {1e30, kMax32},
        {-1e30, kMin32},
        {std::numeric_limits<double>::infinity(), kMax32},
        {-std::numeric_limits<double>::infinity(), kMin32},
        {std::nan(""), 0},
    };
    // The quotient is cut toward zero, not rounded down: -1 / 900 gives slot 0 and -900.5 / 900
    // gives -1. Values beyond 32 bits, infinities included, end at the nearest limit, and NaN
    // gives 0. This has to be settled before the conversion, because turning an out-of-range
    // double into an integer is undefined.
    for (const auto& c : cases) EXPECT_EQ(Slot::of(c.t), c.slot) << c.t;
    EXPECT_EQ(Slot::start(1), 900);
    EXPECT_EQ(Slot::start(-1), -900);
    EXPECT_EQ(Slot::start(1905064), kTen);
    // The product needs more than 32 bits: -2147483648 * 900 = -1932735283200.
    EXPECT_EQ(Slot::start(kMin32), -1932735283200.0);
}

TEST(UsageAccumulator, CountsCallsWithoutModelUnderUnknown) {
    // An absent model and an empty name must behave alike. Both are filed under "unknown", so the
    // call still shows up in the model counts and in a bucket.
    for (const std::optional<std::string>& model : {std::optional<std::string>(), std::optional<std::string>("")}) {
        UsageAccumulator acc;
        acc.add({1, 2, 0, 0, 0}, model, kTen, std::nullopt, true);
        EXPECT_EQ(acc.requests(), 1);
        EXPECT_EQ(acc.models(), (std::map<std::string, int64_t>{{"unknown", 1}}));
        ASSERT_EQ(acc.buckets().size(), 1u);
        EXPECT_EQ(acc.buckets()[0].model, "unknown");
    }
}

TEST(UsageAccumulator, NoteModelCountsUsesOnly) {
    UsageAccumulator acc;
    // Unlike add, noteModel has no "unknown" fallback: a missing or empty name leaves no entry at
    // all.
    acc.noteModel(std::nullopt);
    acc.noteModel("");
    EXPECT_TRUE(acc.models().empty());
    acc.noteModel("gpt-5");
    acc.noteModel("gpt-5");
    EXPECT_EQ(acc.models(), (std::map<std::string, int64_t>{{"gpt-5", 2}}));
    EXPECT_EQ(acc.requests(), 0);
    EXPECT_TRUE(acc.buckets().empty());
}

TEST(UsageAccumulator, BucketsBySlotAndModel) {
    UsageAccumulator acc;
    acc.add({1, 1, 0, 0, 0}, "opus", kTen + 60, std::nullopt, true);   // slot 10:00
    acc.add({2, 0, 0, 0, 0}, "opus", kTen + 840, std::nullopt, true);  // same slot
    acc.add({5, 0, 0, 0, 0}, "haiku", kTen + 100, std::nullopt, true);
    acc.add({7, 0, 0, 0, 0}, "aaa", kTen + 900, std::nullopt, true);   // slot 10:15
    acc.add({0, 0, 0, 0, 0}, "zero", kTen - 1, std::nullopt, true);    // slot 09:45, all-zero still counts
    acc.add({100, 0, 0, 0, 0}, "opus", std::nullopt, std::nullopt, true);  // no time: totals only
    acc.add({1, 0, 0, 0, 0}, "opus", std::numeric_limits<double>::quiet_NaN(), std::nullopt, true);

    const int32_t s = Slot::of(kTen);
    // The slot decides the order before the name does, so "aaa" comes last although it sorts first
    // as text. Within one slot "haiku" precedes "opus", whose bucket joins two adds: input 1 + 2 =
    // 3.
    const std::vector<UsageBucket> expected = {
        {s - 1, "zero", TokenUsage::zero, 1, std::nullopt},
        {s, "haiku", {5, 0, 0, 0, 0}, 1, std::nullopt},
        {s, "opus", {3, 1, 0, 0, 0}, 2, std::nullopt},
        {s + 1, "aaa", {7, 0, 0, 0, 0}, 1, std::nullopt},
    };
    EXPECT_EQ(acc.buckets(), expected);
    // The totals include the two adds without a usable time: 1 + 2 + 5 + 7 + 0 + 100 + 1 = 116,
    // whereas the buckets hold 15. For the same reason "opus" counts 4 uses but has 2 requests in
    // its bucket.
    EXPECT_EQ(acc.total(), (TokenUsage{116, 1, 0, 0, 0}));
    EXPECT_EQ(acc.requests(), 7);
    EXPECT_EQ(acc.models().at("opus"), 4);
}

// Each add goes to the bucket and the model count it belongs to, whatever the adds before it did
// to this accumulator or to the one it was copied or moved from.
TEST(UsageAccumulator, AddsLandInTheirOwnBucketAfterCopiesMovesAndRetractions) {
    const int32_t s = Slot::of(kTen);
    UsageAccumulator acc;
    // The inputs are distinct powers of two, so a bucket's sum tells exactly which adds reached
    // it. For instance 19 can only be 1 + 2 + 16.
    acc.add({1, 0, 0, 0, 0}, "opus", kTen, std::nullopt, true);
    acc.add({2, 0, 0, 0, 0}, "opus", kTen + 1, std::nullopt, true);
    acc.add({4, 0, 0, 0, 0}, "haiku", kTen + 2, std::nullopt, true);  // the same slot, another model
    acc.add({8, 0, 0, 0, 0}, "haiku", kTen + 900, std::nullopt, true);  // the same model, another slot
    acc.add({16, 0, 0, 0, 0}, "opus", kTen + 3, std::nullopt, true);   // back to the first bucket

    UsageAccumulator copy = acc;
    copy.add({32, 0, 0, 0, 0}, "opus", kTen + 4, std::nullopt, true);
    // Added after the copy was taken, so the 64 must show in acc (8 + 64 = 72) and not in copy,
    // just as the 32 above shows in copy alone (19 + 32 = 51).
    acc.add({64, 0, 0, 0, 0}, "haiku", kTen + 901, std::nullopt, true);
    EXPECT_EQ(acc.buckets(), (std::vector<UsageBucket>{{s, "haiku", {4, 0, 0, 0, 0}, 1, std::nullopt},
                                                       {s, "opus", {19, 0, 0, 0, 0}, 3, std::nullopt},
                                                       {s + 1, "haiku", {72, 0, 0, 0, 0}, 2, std::nullopt}}));
    EXPECT_EQ(copy.buckets(), (std::vector<UsageBucket>{{s, "haiku", {4, 0, 0, 0, 0}, 1, std::nullopt},
                                                        {s, "opus", {51, 0, 0, 0, 0}, 4, std::nullopt},
                                                        {s + 1, "haiku", {8, 0, 0, 0, 0}, 1, std::nullopt}}));
    EXPECT_EQ(acc.models(), (std::map<std::string, int64_t>{{"haiku", 3}, {"opus", 3}}));
    EXPECT_EQ(copy.models(), (std::map<std::string, int64_t>{{"haiku", 2}, {"opus", 4}}));

    // A retraction that empties the bucket and the model count of the last add drops both; the next
    // add of the two starts them again.
    UsageAccumulator one;
    one.add({5, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    // Takes the same arguments as the add it undoes, since time and model are what lead back to
    // the bucket and the model count.
    one.retract({5, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    EXPECT_TRUE(one.buckets().empty());
    EXPECT_TRUE(one.models().empty());
    one.add({3, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    EXPECT_EQ(one.buckets(), (std::vector<UsageBucket>{{s, "m", {3, 0, 0, 0, 0}, 1, std::nullopt}}));
    EXPECT_EQ(one.models().at("m"), 1);

    // Moved away, assigned over, and the one moved from used again.
    UsageAccumulator moved = std::move(one);
    moved.add({1, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    // Assigning a fresh accumulator gives the moved-from object a known state, so its bucket
    // afterwards holds the 7 alone. The 3 from before went with the move and makes 3 + 1 = 4
    // there.
    one = UsageAccumulator();
    one.add({7, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    // Assignment replaces all that copy held, including its own opus add. The next add then makes
    // 72 + 1 = 73 in copy while acc stays at 72.
    copy = acc;
    copy.add({1, 0, 0, 0, 0}, "haiku", kTen + 900, std::nullopt, true);
    EXPECT_EQ(moved.buckets(), (std::vector<UsageBucket>{{s, "m", {4, 0, 0, 0, 0}, 2, std::nullopt}}));
    EXPECT_EQ(one.buckets(), (std::vector<UsageBucket>{{s, "m", {7, 0, 0, 0, 0}, 1, std::nullopt}}));
    EXPECT_EQ(copy.buckets().back(), (UsageBucket{s + 1, "haiku", {73, 0, 0, 0, 0}, 3, std::nullopt}));
    EXPECT_EQ(acc.buckets().back(), (UsageBucket{s + 1, "haiku", {72, 0, 0, 0, 0}, 2, std::nullopt}));
    EXPECT_EQ(copy.models().at("haiku"), 4);
    EXPECT_EQ(acc.models().at("haiku"), 3);
}

TEST(UsageAccumulator, UncountedCallsAndCosts) {
    UsageAccumulator acc;
    // With false as the last argument the tokens are still filed, but neither requests nor models
    // go up. The bucket therefore exists with 0 requests.
    acc.add({4, 0, 0, 0, 0}, "m", kTen, std::nullopt, false);
    EXPECT_EQ(acc.requests(), 0);
    EXPECT_TRUE(acc.models().empty());
    EXPECT_EQ(acc.buckets().at(0).requests, 0);
    EXPECT_EQ(acc.buckets().at(0).tokens.input, 4);

    // A cost in another bucket does not give this bucket a cost.
    acc.add({1, 0, 0, 0, 0}, "other", kTen, 0.25, true);
    EXPECT_TRUE(acc.hasRecordedCost());
    EXPECT_EQ(acc.buckets().at(0).model, "m");
    EXPECT_EQ(acc.buckets().at(0).recordedCost, std::nullopt);
    EXPECT_EQ(acc.buckets().at(1).recordedCost, 0.25);
    acc.add({1, 0, 0, 0, 0}, "m", kTen, 0.5, true);
    EXPECT_EQ(acc.buckets().at(0).recordedCost, 0.5);
    // With neither time nor model, this cost joins the overall sum without a bucket: 0.25 + 0.5 +
    // 1.0 = 1.75.
    acc.add({}, std::nullopt, std::nullopt, 1.0, false);
    EXPECT_DOUBLE_EQ(acc.recordedCost(), 1.75);
}

TEST(UsageAccumulator, StoredFormRoundTripsAndContinues) {
    UsageAccumulator acc;
    acc.add({1, 2, 3, 4, 5}, "opus", kTen, 0.1, true);
    acc.add({1, 0, 0, 0, 0}, "haiku", kTen + 900, std::nullopt, true);
    // Gives the model counts an entry that no bucket has, so a decoder that rebuilt them from the
    // buckets would lose "sonnet" and fail the comparison below.
    acc.noteModel("sonnet");
    const Coded coded = encodeRecord(acc);
    ASSERT_NE(coded.find("map"), nullptr);
    EXPECT_NE(coded.find("map")->find(std::to_string(Slot::of(kTen)) + "|opus"), nullptr);

    // The binary property list and the JSON text must both bring back the same state.
    for (const Coded& back : {Plist::fromBinary(Plist::toBinary(coded)), CodedJSON::fromJSON(CodedJSON::toJSON(coded))}) {
        UsageAccumulator restored = decodeRecord<UsageAccumulator>(back);
        EXPECT_EQ(restored.buckets(), acc.buckets());
        EXPECT_EQ(restored.total(), acc.total());
        EXPECT_EQ(restored.requests(), 2);
        EXPECT_EQ(restored.models(), acc.models());
        EXPECT_TRUE(restored.hasRecordedCost());
        EXPECT_DOUBLE_EQ(restored.recordedCost(), 0.1);
        // Later adds land in the restored buckets.
        restored.add({1, 0, 0, 0, 0}, "opus", kTen + 5, 0.2, true);
        ASSERT_EQ(restored.buckets().size(), 2u);
        EXPECT_EQ(restored.buckets()[0].requests, 2);
        // 0.1 + 0.2 in binary floating point, which is not exactly 0.3.
        EXPECT_DOUBLE_EQ(*restored.buckets()[0].recordedCost, 0.30000000000000004);
    }
}

TEST(UsageAccumulator, StoredFormIsStrict) {
    UsageAccumulator acc;
    acc.add({1, 2, 3, 4, 5}, "opus", kTen, std::nullopt, true);
    const Coded coded = encodeRecord(acc);
    for (const char* key : {"map", "total", "requests", "recordedCost", "hasRecordedCost", "models"}) {
        // A fresh copy for every key, so that each failure comes from one missing key and not from
        // those dropped before it.
        Coded c = coded;
        drop(c, key);
        EXPECT_THROW(decodeRecord<UsageAccumulator>(c), CodingError) << key;
    }
    Coded tokens = encodeRecord(TokenUsage{1, 2, 3, 4, 5});
    drop(tokens, "reasoning");
    EXPECT_THROW(decodeRecord<TokenUsage>(tokens), CodingError);

    // A bucket without a cost reads with no cost and leaves no key when written.
    const UsageBucket b{3, "m", {1, 0, 0, 0, 0}, 1, std::nullopt};
    Coded bc = encodeRecord(b);
    EXPECT_EQ(bc.find("recordedCost"), nullptr);
    EXPECT_EQ(decodeRecord<UsageBucket>(bc), b);
    for (const char* key : {"slot", "model", "tokens", "requests"}) {
        Coded c = bc;
        drop(c, key);
        EXPECT_THROW(decodeRecord<UsageBucket>(c), CodingError) << key;
    }
    // A bucket slot beyond 32 bits is refused rather than cut.
    at(bc, "slot") = Coded(int64_t(1) << 40);
    EXPECT_THROW(decodeRecord<UsageBucket>(bc), CodingError);
}

TEST(UsageAccumulator, CountsSaturateInRestoredState) {
    UsageAccumulator acc;
    acc.add({1, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    Coded c = encodeRecord(acc);
    // Refers into c, so the edits through it are part of what gets decoded. The edits that follow
    // replace values and add no keys, which keeps the reference valid.
    Coded& bucket = at(at(c, "map"), std::to_string(Slot::of(kTen)) + "|m");
    at(bucket, "requests") = Coded(int64_t(kMax32));
    at(at(bucket, "tokens"), "input") = Coded(kMax64);
    at(c, "requests") = Coded(kMax64);
    at(at(c, "models"), "m") = Coded(kMax64);
    UsageAccumulator restored = decodeRecord<UsageAccumulator>(c);
    // One more add pushes every counter against its ceiling. The bucket's request count stops at
    // the 32-bit maximum, the tokens and the overall counts at the 64-bit one; none may wrap
    // around.
    restored.add({5, 0, 0, 0, 0}, "m", kTen, std::nullopt, true);
    EXPECT_EQ(restored.buckets()[0].requests, kMax32);
    EXPECT_EQ(restored.buckets()[0].tokens.input, kMax64);
    EXPECT_EQ(restored.requests(), kMax64);
    EXPECT_EQ(restored.models().at("m"), kMax64);
}

}  // namespace usage_tests
