#include "Ludrel/Util/JSONHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ludrel/Util/JSON.h"
#include "Support/JSONByteWalk.h"

using namespace ludrel;

namespace {

// The end every walk this processor runs finds, when they agree (none when they do not).
size_t endOf(const std::string& text, size_t start) {
    const std::string padded = text + std::string(JSONText::kPadding, '\0');
    const std::string_view view(padded.data(), text.size());
    const size_t end = JSONHead::containerEnd(view, start);
    for (JSONHead::Walk walk : {JSONHead::Walk::baseline, JSONHead::Walk::popcnt, JSONHead::Walk::avx2})
        if (JSONHead::canWalk(walk) && JSONHead::containerEnd(view, start, walk) != end) return std::string::npos;
    return end;
}

}  // namespace

// Containers whose strings, escapes and brackets fall on every place of the 64-byte blocks.
TEST(JSONHead, ContainerEndIsTheByteWalks) {
    const std::vector<std::string> values = {
        R"({})",
        R"([[],{},[{}]])",
        R"({"a":"}]","b":["[{",{"c":"\""}],"d":"\\"})",
        R"({"a":"\\\"}","b":"\\\\"})",
        R"({"text":"line\nline \"quoted\" {not} [counted] \\ end"})",
        R"([1,2.5e3,true,null,"x",{"y":[-0,"z"]}])",
        R"({"a":\"}"})",    // a backslash outside a string is a byte like any
        R"({"a":[}])",       // closers are counted, not matched
        R"({"a":"never closed})",
        R"({"a":[1,2)",
        R"({"a":"ends on a backslash\)",
        R"({"a":"x"}}}])",
        "{\"bytes\":\"\xff\x01\x1f\"}",
    };
    for (const std::string& value : values) {
        for (size_t shift = 0; shift < 70; ++shift) {
            // Long strings and runs of backslashes move each byte across the blocks' edges.
            for (const std::string& filler : {std::string(shift, ' '), "\"" + std::string(shift, 'x') + "\",",
                                              "\"" + std::string(shift, '\\') + "\"],"}) {
                const std::string text = "[" + filler + value + "]";
                SCOPED_TRACE(text);
                ASSERT_EQ(endOf(text, 0), ludrel::testing::containerEndByBytes(text, 0));
                const size_t inner = 1 + filler.size();
                ASSERT_EQ(endOf(text, inner), ludrel::testing::containerEndByBytes(text, inner));
            }
        }
    }
    EXPECT_EQ(endOf(R"({"a":"}"} tail)", 0), 8u);
    EXPECT_EQ(endOf(R"({"a":[1,2)", 0), 9u);
}

// A value passed over lands the reader on what follows it; one cut short fails the reading.
TEST(JSONHead, SkipValueLandsAfterTheValue) {
    const std::string text = R"({"a":{"b":["}",{"c":1}]},"d":"e\"f","g":[],"h":2})";
    const std::string padded = text + std::string(JSONText::kPadding, '\0');
    JSONHead h(std::string_view(padded.data(), text.size()));
    ASSERT_TRUE(h.openObject());
    std::vector<std::string> keys;
    while (auto k = h.key()) {
        keys.emplace_back(*k);
        ASSERT_TRUE(h.skipValue()) << *k;
    }
    EXPECT_FALSE(h.failed());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "d", "g", "h"}));
    EXPECT_EQ(h.offset(), text.size());

    const std::string cut = R"({"a":{"b":["}",{"c":1}])";
    const std::string cutPadded = cut + std::string(JSONText::kPadding, '\0');
    JSONHead c(std::string_view(cutPadded.data(), cut.size()));
    ASSERT_TRUE(c.openObject());
    ASSERT_TRUE(c.key());
    EXPECT_FALSE(c.skipValue());
    EXPECT_TRUE(c.failed());
}

// A string read with its escapes undone is the string a full parse reads, wherever the escapes fall
// among the 16-byte steps; one a full parse could read otherwise (or not at all) is refused.
TEST(JSONHead, UnescapedIsTheFullParse) {
    const std::vector<std::string> read = {
        R"(plain)",
        R"()",
        R"(\"q\" \\ \/ \b\f\n\r\t)",
        R"(caf\u00e9 \u20AC \u0041\u0000 \u07ff)",
        "caf\xc3\xa9 \xe2\x82\xac",
        R"(ends on an escape\\)",
    };
    const std::vector<std::string> refused = {
        R"(\ud83d\ude00)",  // a character outside the basic plane, written as a pair
        R"(\ud800)",
        R"(\x41)",
        R"(\u00g1)",
        R"(\u00e)",
        "tab\there",
        "\xff",
        "\xc3",
        "\xe2\x82",
    };
    for (size_t shift = 0; shift < 20; ++shift) {
        const std::string filler(shift, 'x');
        for (const std::string& s : read) {
            const std::string text = "\"" + filler + s + "\"";
            SCOPED_TRACE(text);
            const std::optional<JSONValue> full = JSONText::parse(text);
            ASSERT_TRUE(full && full->string());
            const std::string padded = text + std::string(JSONText::kPadding, '\0');
            JSONHead h(std::string_view(padded.data(), text.size()));
            std::string out;
            ASSERT_TRUE(h.unescaped(out));
            EXPECT_EQ(out, *full->string());
            EXPECT_EQ(h.offset(), text.size());
        }
        for (const std::string& s : refused) {
            const std::string text = "\"" + filler + s + "\"";
            SCOPED_TRACE(text);
            const std::string padded = text + std::string(JSONText::kPadding, '\0');
            JSONHead h(std::string_view(padded.data(), text.size()));
            std::string out;
            EXPECT_FALSE(h.unescaped(out));
            EXPECT_TRUE(h.failed());
        }
    }
}
