#include "Ludrel/Util/JSONHead.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
            // Long strings and runs of backslashes move each byte across the blocks' edges; an escaped
            // quote and backslash after a whole block inside a string, across the edge after it; a
            // run of backslashes of every length after such a block, up to a quote it may escape.
            for (const std::string& filler : {std::string(shift, ' '), "\"" + std::string(shift, 'x') + "\",",
                                              "\"" + std::string(shift, '\\') + "\"],",
                                              "\"" + std::string(64 + shift, 'x') + "\\\"\\\\\",",
                                              "\"" + std::string(70, 'x') + std::string(shift, '\\') + "\"\"],"}) {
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

// A string's closing quote after escapes of every kind, each on every place of the 64-byte blocks,
// by each walk this processor runs: the first quote no backslash escapes, or none.
TEST(JSONHead, StringEndIsTheByteWalk) {
    // The escapes JSON has, and runs of backslashes longer than a block, of both parities, before a quote.
    for (const std::string& escapes : std::vector<std::string>{"\\\"", "\\\\", "\\\\\\\"", "\\n", "\\\\\\\\\\\"", "\\u00e9\\/", std::string(67, '\\') + "\"",
                                                                std::string(130, '\\') + "\""}) {
        for (size_t shift = 0; shift < 140; ++shift) {
            for (const std::string& tail : {std::string("\"],"), std::string("never closed"), std::string("ends on \\")}) {
                const std::string text = "\"" + std::string(shift, 'x') + escapes + std::string(shift % 7, 'y') + escapes + tail;
                const std::string padded = text + std::string(JSONText::kPadding, '"');
                const std::string_view view(padded.data(), text.size());
                SCOPED_TRACE(text);
                const size_t end = ludrel::testing::stringEndByBytes(text, 1);
                ASSERT_EQ(JSONHead::stringEnd(view, 1), end);
                for (JSONHead::Walk walk : {JSONHead::Walk::baseline, JSONHead::Walk::avx2})
                    if (JSONHead::canWalk(walk)) ASSERT_EQ(JSONHead::stringEnd(view, 1, walk), end);
            }
        }
    }
}

namespace {

// A head over `text`, followed by padding of quotes and brackets, which the head must not read.
struct Padded {
    explicit Padded(const std::string& text) : bytes(text + std::string(JSONText::kPadding, ']')), size(text.size()) {
        bytes[size] = '"';
    }
    JSONHead head() const { return JSONHead(std::string_view(bytes.data(), size)); }
    std::string bytes;
    size_t size;
};

}  // namespace

// A value passed over lands the reader on what follows it; one cut short fails the reading.
TEST(JSONHead, SkipValueLandsAfterTheValue) {
    // The values read in place (flags, nulls, empty containers, strings, which end at their closing
    // quote whatever bytes they hold: control bytes in the scan's first step and past it) and those
    // read by a walk (a string with escapes), ending the record or followed by more.
    const std::vector<std::string> values = {"true", "false", "null", "[]", "{}", "[ ]", "{ }", "1.5e3", "-0", "\"x\"", "[[]]", "{\"a\":{}}",
                                             "\"a\x01" "b\"", "\"" + std::string(20, 'x') + "\t\x1f\"", "\"x\\\"y\\\\\""};
    for (const std::string& value : values) {
        for (const std::string& text : {"{\"k\":" + value + "}", "{\"k\":" + value + ",\"n\":0}", "{\"k\": " + value + " }"}) {
            SCOPED_TRACE(text);
            const Padded p(text);
            JSONHead h = p.head();
            ASSERT_TRUE(h.openObject());
            ASSERT_TRUE(h.key());
            ASSERT_TRUE(h.skipValue());
            EXPECT_EQ(h.offset(), text.find(value) + value.size());
            std::vector<std::string> rest;
            while (auto k = h.key()) {
                rest.emplace_back(*k);
                ASSERT_TRUE(h.skipValue());
            }
            EXPECT_FALSE(h.failed());
            EXPECT_EQ(rest.size(), text.find("\"n\"") == std::string::npos ? 0u : 1u);
        }
    }
    // Each of them cut short, and words that only start like a literal, are refused.
    std::vector<std::string> refused;
    for (const std::string& value : values)
        for (size_t cut = 1; cut < value.size(); ++cut) refused.push_back("{\"k\":" + value.substr(0, cut));
    for (const std::string wrong : {"tru", "nul", "fals", "truE", "nill", "falsy"}) refused.push_back("{\"k\":" + wrong + "}");
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        const Padded p(text);
        JSONHead h = p.head();
        ASSERT_TRUE(h.openObject());
        ASSERT_TRUE(h.key());
        // A number cut short is still a number; the record it was in is not closed.
        if (h.skipValue()) EXPECT_FALSE(h.key());
        EXPECT_TRUE(h.failed());
    }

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
        "\xc3\\n\xa9",  // an escape inside a character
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

// Counts leading an object are read in one go and the object is entered; any other shape reads
// nothing, and the member-by-member reading takes it as before.
TEST(JSONHead, LeadingCountsEnterTheObject) {
    struct Case {
        std::string text;
        bool taken;
        int64_t a = 0, b = 0;
        std::vector<std::string> rest = {};  // the keys after the counts
    };
    const std::vector<Case> cases = {
        {R"({"a":1,"b":22,"c":{"d":3}})", true, 1, 22, {"c"}},
        {R"({"a":1,"b":22})", true, 1, 22},
        {R"({"a":0,"b":999999999999999999,"a":5})", true, 0, 999999999999999999, {"a"}},
        {R"({"a":1,"c":2,"b":3})", false},
        {R"({"a":null,"b":2})", false},
        {R"({"a":01,"b":2})", false},
        {R"({"a":1,"b":1234567890123456789})", false},
        {R"({"a":-1,"b":2})", false},
        {R"({ "a":1,"b":2})", false},
        {R"({"a":1,"b")", false},
        {R"(["a",1])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Padded p(c.text);
        JSONHead h = p.head();
        int64_t n[2] = {-1, -1};
        ASSERT_EQ(h.leadingCounts(n, "a", "b"), c.taken);
        EXPECT_FALSE(h.failed());
        if (!c.taken) {
            EXPECT_EQ(h.offset(), 0u);
            continue;
        }
        EXPECT_EQ(n[0], c.a);
        EXPECT_EQ(n[1], c.b);
        std::vector<std::string> rest;
        while (auto k = h.key()) {
            rest.emplace_back(*k);
            ASSERT_TRUE(h.skipValue());
        }
        EXPECT_FALSE(h.failed());
        EXPECT_EQ(h.offset(), c.text.size());
        EXPECT_EQ(rest, c.rest);
    }
    // Entered like openObject(): an object nested in one read this way closes where it should.
    const Padded nested(R"({"u":{"a":1,"b":2,"c":[]},"v":true})");
    JSONHead h = nested.head();
    ASSERT_TRUE(h.openObject());
    ASSERT_TRUE(h.nextIs("u"));
    int64_t n[2];
    ASSERT_TRUE(h.leadingCounts(n, "a", "b"));
    ASSERT_EQ(h.key(), std::optional<std::string_view>("c"));
    ASSERT_TRUE(h.skipValue());
    EXPECT_FALSE(h.key());
    EXPECT_EQ(h.key(), std::optional<std::string_view>("v"));
    EXPECT_TRUE(h.skipValue());
    EXPECT_FALSE(h.key());
    EXPECT_FALSE(h.failed());
    EXPECT_EQ(h.offset(), nested.size);
}

namespace {

// counts() of an object of two members whose keys are `N` bytes long, and of the same object with
// any one byte changed (of the keys, their quotes, the brace, comma and colons, or the counts): the
// one is read, each of the others is refused without a byte read.
template <size_t N>
void expectCountsKeysOfLength() {
    char first[N + 1], second[N + 1];
    for (size_t i = 0; i < N; ++i) {
        first[i] = static_cast<char>('a' + i % 26);
        second[i] = static_cast<char>('A' + (i * 7) % 26);
    }
    first[N] = second[N] = 0;
    const std::string text = "{\"" + std::string(first) + "\":12,\"" + std::string(second) + "\":3456}";
    const auto read = [&](const std::string& t, int64_t (&n)[2]) {
        const Padded p(t);
        JSONHead h = p.head();
        const bool taken = h.counts(n, first, second);
        EXPECT_FALSE(h.failed());
        EXPECT_EQ(h.offset(), taken ? t.size() : 0u);
        return taken;
    };
    SCOPED_TRACE(text);
    int64_t n[2] = {-1, -1};
    ASSERT_TRUE(read(text, n));
    EXPECT_EQ(n[0], 12);
    EXPECT_EQ(n[1], 3456);
    for (size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        changed[at] = changed[at] == 'x' ? 'y' : 'x';
        SCOPED_TRACE(at);
        EXPECT_FALSE(read(changed, n));
    }
}

template <size_t... N>
void expectCountsKeysOfLengths(std::index_sequence<N...>) {
    (expectCountsKeysOfLength<N + 1>(), ...);
}

}  // namespace

// A fixed record of counts is compared in place, keys of every length falling differently on the
// words their members' starts are compared as: any byte of it changed, nothing is read.
TEST(JSONHead, CountsCompareEveryByteOfTheKeys) { expectCountsKeysOfLengths(std::make_index_sequence<34>()); }

// A kept text is refused when its bytes are not UTF-8 and taken as written when they are, wherever
// its bytes fall among the 16-byte steps; the bytes after its closing quote do not count.
TEST(JSONHead, TextIsTakenOnlyAsUTF8) {
    for (size_t shift = 0; shift < 40; ++shift) {
        const std::string filler(shift, 'x');
        struct Case {
            std::string text;
            bool taken;
        };
        for (const Case& c : {Case{filler + "caf\xc3\xa9", true}, Case{filler + "\xe2\x82\xac" + filler, true},
                              Case{filler + "\xff", false}, Case{"\xc3" + filler, false}, Case{filler + "\xe2\x82", false},
                              Case{filler, true}}) {
            const std::string text = "{\"k\":\"" + c.text + "\",\"after\":\"\xff\"}";
            SCOPED_TRACE(text);
            const Padded p(text);
            for (const bool orAbsent : {false, true}) {
                JSONHead h = p.head();
                ASSERT_TRUE(h.openObject());
                ASSERT_TRUE(h.key());
                std::optional<std::string_view> out;
                std::string_view plain;
                const bool read = orAbsent ? h.textOrAbsent(out) : h.text(plain);
                if (!orAbsent && read) out = plain;
                EXPECT_EQ(read, c.taken);
                EXPECT_EQ(h.failed(), !c.taken);
                if (c.taken) {
                    EXPECT_EQ(out, std::optional<std::string_view>(c.text));
                    // Not kept, the member after it is read as plain bytes.
                    ASSERT_EQ(h.key(), std::optional<std::string_view>("after"));
                    std::string_view after;
                    EXPECT_TRUE(h.string(after));
                }
            }
        }
    }
}

// A record cut at any byte is read no further than the cut, whatever follows it in the padding: a
// padding of quotes and colons would close any key or string the head took past the text's end.
TEST(JSONHead, ACutRecordIsNotReadPastItsEnd) {
    const std::string record = R"({"type":"user","cwd":"/home/dev/a-project-folder","n":12,"ok":true,"m":{"id":"x"},"s":"\u00e9"})";
    for (size_t cut = 1; cut < record.size(); ++cut) {
        SCOPED_TRACE(record.substr(0, cut));
        std::string bytes = record.substr(0, cut);
        while (bytes.size() < cut + JSONText::kPadding) bytes += "\":";
        const char* end = bytes.data() + cut;
        for (const bool kept : {false, true}) {
            JSONHead h(std::string_view(bytes.data(), cut));
            ASSERT_TRUE(h.openObject());
            while (const auto k = h.key()) {
                EXPECT_LT(k->data() + k->size(), end);
                std::optional<std::string_view> v;
                if (!(kept ? h.textOrAbsent(v) : h.stringOrAbsent(v))) break;
                if (v) EXPECT_LT(v->data() + v->size(), end);
            }
            EXPECT_TRUE(h.failed());
            EXPECT_LE(h.offset(), cut);
        }
    }
}
