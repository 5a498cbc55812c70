#include "Ludrel/Providers/Kit/TokenCount.h"

#include <gtest/gtest.h>

#include "Ludrel/Util/JSONL.h"

using namespace ludrel;

namespace {

struct Case {
    const char* written;  // the value as an agent's record holds it
    std::optional<int64_t> strict;
    std::optional<int64_t> loose;
};

// Each case as both readers' objects see it: the loose object and the view over a parsed line.
const Case kCases[] = {
    {"0", 0, 0},
    {"1234", 1234, 1234},
    {"8999999999999999999", 8999999999999999999, 8999999999999999999},
    {"9000000000000000000", std::nullopt, std::nullopt},
    {"9223372036854775807", std::nullopt, std::nullopt},
    {"18446744073709551614", std::nullopt, std::nullopt},  // two of the above added, as unsigned
    {"99999999999999999999999999", std::nullopt, std::nullopt},
    {"1e19", std::nullopt, std::nullopt},
    {"9.1e18", std::nullopt, std::nullopt},
    {"1e3", 1000, 1000},
    {"-1", std::nullopt, std::nullopt},
    {"-0.0", 0, 0},
    {"9.5", std::nullopt, std::nullopt},
    {"\"+7\"", std::nullopt, 7},
    {"\"9.5\"", std::nullopt, std::nullopt},
    {"1e308", std::nullopt, std::nullopt},
    {"\"12\"", std::nullopt, 12},
    {"\"9223372036854775807\"", std::nullopt, std::nullopt},
    {"\"-3\"", std::nullopt, std::nullopt},
    {"\"x\"", std::nullopt, std::nullopt},
    {"true", std::nullopt, std::nullopt},
    {"null", std::nullopt, std::nullopt},
    {"{}", std::nullopt, std::nullopt},
};

}  // namespace

TEST(TokenCount, WhatIsACountAndWhatIsNone) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.written);
        const std::string line = std::string(R"({"n":)") + c.written + "}";
        const std::optional<JSONObject> object = JSONL::object(line);
        ASSERT_TRUE(object);
        EXPECT_EQ(TokenCount::member(*object, "n"), c.strict);
        EXPECT_EQ(TokenCount::looseMember(*object, "n"), c.loose);
        const std::optional<JSONView> view = JSONLine::parse(line, false);
        ASSERT_TRUE(view);
        EXPECT_EQ(TokenCount::member(*view, "n"), c.strict);
        EXPECT_EQ(TokenCount::looseMember(*view, "n"), c.loose);
    }
    EXPECT_EQ(TokenCount::member(JSONObject{}, "n"), std::nullopt);
    EXPECT_EQ(TokenCount::ofInteger(TokenCount::kLimit - 1), TokenCount::kLimit - 1);
    EXPECT_EQ(TokenCount::ofInteger(TokenCount::kLimit), std::nullopt);
    EXPECT_EQ(TokenCount::ofInteger(-1), std::nullopt);
}

// A record with only a total has it counted as input; one with any part of the split keeps its split.
TEST(TokenCount, ATotalWithoutItsSplitCountsAsInput) {
    struct Row {
        const char* record;
        TokenUsage expected;
    };
    const Row rows[] = {
        {R"({"total":70})", {.input = 70}},
        {R"({"totalTokens":70})", {.input = 70}},
        {R"({"total_tokens":70})", {.input = 70}},
        {R"({"input":0,"output":0,"total":70})", {.input = 70}},
        {R"({"total":"70","total_tokens":60})", {.input = 60}},  // a text is no total: the next name is read
        {R"({"input":10,"output":5,"total":70})", {.input = 10, .output = 5}},
        {R"({"cacheRead":4,"total":70})", {.cacheRead = 4}},
        {R"({"total":0})", {}},
        {R"({"total":9223372036854775807})", {}},
        {R"({"total":-70})", {}},
        {R"({})", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.record);
        const JSONObject o = *JSONL::object(r.record);
        const TokenUsage split{.input = TokenCount::member(o, "input").value_or(0),
                               .output = TokenCount::member(o, "output").value_or(0),
                               .cacheRead = TokenCount::member(o, "cacheRead").value_or(0)};
        EXPECT_EQ(TokenCount::withUnsplitTotal(split, TokenCount::total(o)), r.expected);
        const JSONView v = *JSONLine::parse(r.record, false);
        EXPECT_EQ(TokenCount::withUnsplitTotal(split, TokenCount::total(v)), r.expected);
    }
}

// Sums of counts pin at the top instead of wrapping round to a negative total.
TEST(TokenCount, SumsSaturate) {
    const int64_t most = TokenCount::kLimit - 1;
    TokenUsage sum{.input = most, .output = most};
    sum += TokenUsage{.input = most, .output = 1};
    EXPECT_EQ(sum.input, INT64_MAX);
    EXPECT_EQ(sum.output, most + 1);
    EXPECT_EQ(sum.total(), INT64_MAX);
    UsageAccumulator acc;
    for (int i = 0; i < 3; ++i) acc.add({.input = most, .cacheRead = most}, "m", 1000.0);
    EXPECT_EQ(acc.total().input, INT64_MAX);
    EXPECT_EQ(acc.total().total(), INT64_MAX);
    EXPECT_EQ(acc.buckets().at(0).tokens.input, INT64_MAX);
}
