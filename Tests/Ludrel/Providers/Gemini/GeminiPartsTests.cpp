/*
 * Feeds literal JSON to the helpers that read message content, prompts and token counts, and
 * compares the results with fixed values. Where one rule meets many inputs, a loop runs over them
 * and streams the input into the failure message, so a failing case names itself. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Providers/Gemini/GeminiTokens.h"

namespace gemini_parts_tests {

using namespace ludrel;

namespace {

// The text must be valid JSON, since the parse result is dereferenced without a check.
JSONValue json(std::string_view text) { return *JSONText::parse(text); }

TEST(GeminiParts, ContentShapes) {
    struct Case {
        const char* content;
        const char* text;
        size_t parts;
    };
    // In the mixed list the number 3 is no part, so five elements give 4 parts. text() then leaves
    // out the part whose "thought" is true but keeps the one with 0, which gives "xyu".
    const Case cases[] = {
        {R"("hi")", "hi", 1},
        {R"({"parts":[{"text":"a"},{"text":"b"}]})", "ab", 2},
        {R"({"text":"solo"})", "solo", 1},
        {R"(["x", {"text":"y"}, 3, {"text":"t","thought":true}, {"text":"u","thought":0}])", "xyu", 4},
        {R"(7)", "", 0},
    };
    for (const auto& c : cases) {
        const JSONValue v = json(c.content);
        EXPECT_EQ(GeminiParts::text(&v), c.text) << c.content;
        EXPECT_EQ(GeminiParts::parts(&v).size(), c.parts) << c.content;
    }
    EXPECT_EQ(GeminiParts::text(nullptr), "");
    const JSONValue thoughts = json(R"([{"text":"  deep  ","thought":true},{"text":"  ","thought":1},{"text":"plain"}])");
    EXPECT_EQ(GeminiParts::thoughts(&thoughts), std::vector<std::string>{"deep"});
}

TEST(GeminiParts, ToolResultsAndImages) {
    const JSONValue results = json(R"([
        {"functionResponse":{"response":{"output":"out"}}},
        {"functionResponse":{"response":{"content":{"k":1}}}},
        {"functionResponse":{"name":"x"}, "text":"ignored"},
        {"text":"plain"}])");
    // An "output" is taken as it stands, while a response without one is pretty-printed whole. A
    // functionResponse without a response adds nothing, not even the text beside it. The pieces
    // are joined by line breaks.
    EXPECT_EQ(GeminiParts::toolResultText(&results), "out\n{\n  \"content\": {\n    \"k\": 1\n  }\n}\nplain");
    const JSONValue images = json(R"([{"text":"t"},{"inlineData":{"data":"QUJD","mimeType":"text/plain"}},
        {"inlineData":{"data":"QUJD","mimeType":"image/png"}},{"fileData":{"mimeType":"image/jpeg"}}])");
    auto list = GeminiParts::images(&images, "m0");
    ASSERT_EQ(list.size(), 2u);
    // The id ends in the part's zero-based place in the whole list, so the skipped text/plain part
    // still counts and the PNG gets 2.
    EXPECT_EQ(list[0].id, "m0-2");
    EXPECT_EQ(list[0].base64, "QUJD");
    EXPECT_EQ(list[1].id, "m0-3");
    EXPECT_EQ(list[1].note, "image");
    EXPECT_EQ(GeminiParts::imageCount(&images), 2u);
}

TEST(GeminiPrompt, CommandsAndCleaning) {
    for (const char* s : {"?", "? help", "/help", "/", "/chat save x"}) EXPECT_TRUE(GeminiPrompt::isCommand(s)) << s;
    for (const char* s : {"/usr/bin/env x", "word", "?x"}) EXPECT_FALSE(GeminiPrompt::isCommand(s)) << s;
    // The marker line and what follows it are cut off, and the rest is trimmed.
    EXPECT_EQ(GeminiPrompt::clean("  fix it\n--- Content from referenced files ---\nbody"), "fix it");
    EXPECT_EQ(GeminiPrompt::clean("/usr/bin/x is broken"), "/usr/bin/x is broken");
    for (const char* s : {"  <session_context> x", "/help", "   ", "<hook_context>", "This is the Gemini CLI. We are setting up the context"})
        EXPECT_FALSE(GeminiPrompt::clean(s).has_value()) << s;
}

TEST(GeminiTokens, TotalsSettleWhetherOutputHoldsThoughts) {
    struct Case {
        const char* record;
        bool d;
        TokenUsage want;  // input, output, cacheRead, cacheWrite, reasoning
    };
    // Input is 100 + 5 for tools - 30 cached = 75. As 105 + 20 + 10 = 135, that total shows output
    // lacks the thoughts, so 30 is expected; a total of 125 shows they are inside, so 20 stays.
    // Without a total, d decides: false adds the thoughts, true does not. Cached tokens are capped
    // at the input: 50 of 10 becomes 10.
    const Case cases[] = {
        {R"({"input":100,"output":20,"cached":30,"thoughts":10,"tool":5,"total":135})", true, {75, 30, 30, 0, 10}},
        {R"({"input":100,"output":20,"cached":30,"thoughts":10,"tool":5,"total":125})", false, {75, 20, 30, 0, 10}},
        {R"({"input":100,"output":20,"cached":30,"thoughts":10,"tool":5})", false, {75, 30, 30, 0, 10}},
        {R"({"input":100,"output":20,"cached":30,"thoughts":10,"tool":5})", true, {75, 20, 30, 0, 10}},
        {R"({"total":500})", false, {500, 0, 0, 0, 0}},
        {R"({"totalTokens":250})", false, {250, 0, 0, 0, 0}},
        {R"({"total_tokens":125,"cached":0})", false, {125, 0, 0, 0, 0}},
        {R"({"input":10,"output":-4,"cached":50})", false, {0, 0, 10, 0, 0}},
        {R"({"prompt":"7","candidates":3})", false, {7, 3, 0, 0, 0}},
        {R"({"input":"x","output":[1]})", false, {0, 0, 0, 0, 0}},
        // A fraction is no count, nor is the largest 64-bit number: the other counts stay.
        {R"({"input":9.5,"output":3})", false, {0, 3, 0, 0, 0}},
        {R"({"input":9223372036854775807,"output":3,"total":9223372036854775810})", false, {0, 3, 0, 0, 0}},
        {R"({"total":9.5})", false, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(GeminiTokens::fromSummary(*JSONText::parseObject(c.record), c.d), c.want) << c.record;
    // The flag is true here, yet the total of 135 overrules it and output becomes 20 + 10 = 30.
    EXPECT_EQ(GeminiTokens::fromUsageMetadata(*JSONText::parseObject(R"({"promptTokenCount":100,"candidatesTokenCount":20,
        "cachedContentTokenCount":30,"thoughtsTokenCount":10,"toolUsePromptTokenCount":5,"totalTokenCount":135})"), true),
              (TokenUsage{75, 30, 30, 0, 10}));
}

}  // namespace

}  // namespace gemini_parts_tests
