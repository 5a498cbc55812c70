#include "Ludrel/Util/JSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json_tests {

using namespace ludrel;

namespace {
JSONObject obj(std::string_view text) {
    auto o = JSONText::parseObject(text);
    EXPECT_TRUE(o.has_value()) << text;
    return o ? *o : JSONObject();
}
}  // namespace

TEST(JSONTextParse, TopLevelKindsAndAbsence) {
    EXPECT_EQ(JSONText::parse("42"), JSONValue(42));
    const auto null = JSONText::parse("null");
    ASSERT_TRUE(null.has_value());  // present, unlike a failed parse
    EXPECT_TRUE(null->isNull());
    EXPECT_EQ(JSONText::parse("  \"x\"\n"), JSONValue("x"));
    EXPECT_EQ(JSONText::parse("true"), JSONValue(true));
    EXPECT_FALSE(JSONText::parse(""));
    EXPECT_FALSE(JSONText::parse("   "));
    EXPECT_FALSE(JSONText::parse("{\"a\":1"));
    EXPECT_FALSE(JSONText::parse("{\"a\":1} x"));
    EXPECT_FALSE(JSONText::parse("[1,]"));

    EXPECT_FALSE(JSONText::parseObject("[1,2]"));
    EXPECT_FALSE(JSONText::parseObject("42"));
    auto o = JSONText::parseObject("  {\"a\": [1, 2.5, \"s\", null, {}]}  ");
    ASSERT_TRUE(o);
    const JSONArray* a = o->arr("a");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 5u);
    EXPECT_EQ((*a)[0].kind(), JSONValue::Kind::integer);
    EXPECT_EQ((*a)[1].kind(), JSONValue::Kind::number);  // ints and doubles stay apart
    EXPECT_TRUE((*a)[3].isNull());
    EXPECT_TRUE((*a)[4].isObject());
}

TEST(JSONTextParse, RepeatedKeysKeepTheLast) {
    const JSONObject o = obj(R"({"b":1,"a":2,"b":3})");
    EXPECT_EQ(o.size(), 2u);
    EXPECT_EQ(o.int_("b"), 3);
}

// What simdjson alone would refuse, and what we decided for each: a record is not lost for one
// odd field that the platform parser accepted, but text that is not UTF-8 is refused.
TEST(JSONTextParse, SimdjsonEdgesArePinned) {
    // 20 digits above uint64: held as a double, the rest of the record intact.
    auto big = JSONText::parseObject(R"({"id":123456789012345678901,"type":"user"})");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->find("id")->kind(), JSONValue::Kind::number);
    EXPECT_DOUBLE_EQ(*big->double_("id"), 123456789012345678901.0);
    EXPECT_FALSE(big->int_("id"));  // outside int64
    EXPECT_EQ(big->str("type"), "user");
    // Largest uint64 stays an exact integer of its own kind.
    auto u = JSONText::parse("18446744073709551615");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->kind(), JSONValue::Kind::unsignedInteger);
    EXPECT_EQ(std::get<uint64_t>(u->variant()), 18446744073709551615ull);
    EXPECT_FALSE(u->int_());
    EXPECT_EQ(JSONText::parse("-9223372036854775808"), JSONValue(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ(JSONText::parse("-9223372036854775809")->kind(), JSONValue::Kind::number);

    // Too large for a double: kept as infinity, never handed out by a getter.
    auto huge = JSONText::parseObject(R"({"x":1e400,"y":2})");
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->double_("x"));
    EXPECT_FALSE(huge->int_("x"));
    EXPECT_EQ(huge->int_("y"), 2);

    // Lone surrogate escapes (a JavaScript string cut inside an emoji) become U+FFFD.
    EXPECT_EQ(JSONText::parseObject(R"({"t":"a\ud83d"})")->str("t"), "a\xEF\xBF\xBD");
    EXPECT_EQ(JSONText::parseObject(R"({"t":"\ude00b"})")->str("t"), "\xEF\xBF\xBD" "b");
    EXPECT_EQ(JSONText::parseObject(R"({"t":"\ud83d\u0041"})")->str("t"), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(JSONText::parseObject(R"({"t":"\ud83d\ude00"})")->str("t"), "\xF0\x9F\x98\x80");
    // The lenient path is still strict about everything else.
    EXPECT_FALSE(JSONText::parse(R"({"t":"\ud83d", })"));
    EXPECT_FALSE(JSONText::parse(R"(["\x"])"));
    EXPECT_FALSE(JSONText::parse("[01]"));
    EXPECT_FALSE(JSONText::parse("[1.]"));
    EXPECT_FALSE(JSONText::parse("[\"a\tb\", 123456789012345678901]"));  // raw control character

    // Invalid UTF-8 is refused, as the platform parser refuses it.
    EXPECT_FALSE(JSONText::parse("{\"t\":\"\xff\"}"));
    EXPECT_FALSE(JSONText::parse("{\"t\":\"\xed\xa0\xbd\"}"));  // an encoded surrogate
}

TEST(JSONTextParse, DeepNestingIsRefusedNotACrash) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(JSONText::parse(deep));
    // The lenient path has its own depth limit (the big number sends it there).
    const std::string deepBig = std::string(100000, '[') + "123456789012345678901" + std::string(100000, ']');
    EXPECT_FALSE(JSONText::parse(deepBig));
}

TEST(JSONObjectGetters, EachGetterOverATableOfOddValues) {
    const JSONObject o = obj(R"({
        "s007":"007", "plus5":"+5", "minus0":"-0", "sp5":" 5", "5sp":"5 ", "s5.0":"5.0", "minus":"-",
        "empty":"", "over":"9223372036854775808", "min":"-9223372036854775808",
        "n39":3.9, "nm39":-3.9, "t":true, "f":false, "n2":2, "n1":1, "n0":0, "nul":null,
        "s1e3":"1e3", "sp1":" 1", "1sp":"1 ", "comma":"1,5", "hex":"0x1p3", "inf":"inf", "nan":"nan",
        "bigS":"1e999", "space":" ", "strTrue":"true", "half":0.5, "tab":"\t1"
    })");
    EXPECT_EQ(o.int_("s007"), 7);
    EXPECT_EQ(o.int_("plus5"), 5);
    EXPECT_EQ(o.int_("minus0"), 0);
    for (const char* k : {"sp5", "5sp", "s5.0", "minus", "empty", "over", "nul", "missing"}) EXPECT_FALSE(o.int_(k)) << k;
    EXPECT_EQ(o.int_("min"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(o.int_("n39"), 3);
    EXPECT_EQ(o.int_("nm39"), -3);
    EXPECT_EQ(o.int_("t"), 1);
    EXPECT_EQ(o.int_("f"), 0);

    EXPECT_EQ(o.double_("s1e3"), 1000.0);
    EXPECT_EQ(o.double_("hex"), 8.0);
    EXPECT_EQ(o.double_("t"), 1.0);
    EXPECT_EQ(o.double_("n2"), 2.0);
    // Leading or trailing space, leftovers, and (deliberately) infinity and not-a-number.
    for (const char* k : {"sp1", "1sp", "comma", "tab", "empty", "inf", "nan", "bigS", "nul"}) EXPECT_FALSE(o.double_(k)) << k;

    EXPECT_EQ(o.bool_("n2"), true);
    EXPECT_EQ(o.bool_("n1"), true);
    EXPECT_EQ(o.bool_("n0"), false);
    EXPECT_EQ(o.bool_("f"), false);
    EXPECT_FALSE(o.bool_("strTrue"));
    EXPECT_FALSE(o.bool_("nul"));
    EXPECT_FALSE(o.bool_("half"));  // a fraction is no flag

    EXPECT_FALSE(o.str("n2"));
    EXPECT_EQ(o.str("empty"), "");
    EXPECT_FALSE(o.nonEmpty("empty"));
    EXPECT_EQ(o.nonEmpty("space"), " ");
    EXPECT_EQ(o.strView("s007"), "007");
}

TEST(JSONObjectGetters, NestedAccess) {
    const JSONObject o = obj(R"({"a":[1,{"k":1},"s",{}],"s":"x","n":null,"d":{"b":{"c":5}},"arr":[{"x":1}]})");
    const auto ds = o.dicts("a");
    ASSERT_EQ(ds.size(), 2u);
    EXPECT_EQ(ds[0]->int_("k"), 1);
    EXPECT_TRUE(ds[1]->empty());
    EXPECT_TRUE(o.dicts("s").empty());
    EXPECT_TRUE(o.dicts("missing").empty());
    EXPECT_TRUE(o.dict("d"));
    EXPECT_FALSE(o.dict("a"));
    EXPECT_TRUE(o.arr("a"));
    EXPECT_FALSE(o.arr("d"));

    EXPECT_EQ(o.at({"d", "b", "c"}), JSONValue(5));
    EXPECT_FALSE(o.at({"arr", "x"}));  // arrays are never indexed by a path
    EXPECT_FALSE(o.at({"a", "b"}));
    const auto n = o.at({"n"});
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->isNull());
    EXPECT_EQ(o.at({}), JSONValue(o));
    EXPECT_FALSE(o.at({"x", "y"}));
    EXPECT_FALSE(o.at({"n", "y"}));
    EXPECT_EQ(o.find({"d", "b"}), &*o.dict("d")->find("b"));
    EXPECT_EQ(o.find(std::initializer_list<std::string_view>{}), nullptr);
}

TEST(JSONObjectGetters, BuildingAndEquality) {
    JSONObject o{{"b", 1}, {"a", "x"}};
    o.set("c", JSONArray{JSONValue(nullptr), JSONValue(2.5)});
    o.set("a", "y");
    EXPECT_EQ(o.str("a"), "y");
    EXPECT_TRUE(o.erase("b"));
    EXPECT_FALSE(o.erase("b"));
    EXPECT_EQ(o, obj(R"({"c":[null,2.5],"a":"y"})"));
    EXPECT_NE(JSONValue(1), JSONValue(1.0));
    EXPECT_EQ(JSONValue(uint64_t(5)), JSONValue(int64_t(5)));  // small unsigned values are plain integers
}

TEST(JSONTextPretty, SortedKeysUnescapedSlashAndPlainScalars) {
    EXPECT_EQ(JSONText::pretty(std::nullopt), "");
    EXPECT_EQ(JSONText::pretty(JSONValue("a/b \"q\"")), "a/b \"q\"");
    EXPECT_EQ(JSONText::pretty(*JSONText::parse(R"({"z":{"y":1,"b":[true,null]},"a":"p/q","m":1.0})")),
              "{\n"
              "  \"a\": \"p/q\",\n"
              "  \"m\": 1.0,\n"
              "  \"z\": {\n"
              "    \"b\": [\n"
              "      true,\n"
              "      null\n"
              "    ],\n"
              "    \"y\": 1\n"
              "  }\n"
              "}");
    EXPECT_EQ(JSONText::pretty(JSONObject()), "{}");
    EXPECT_EQ(JSONText::pretty(JSONValue(JSONArray{})), "[]");
    EXPECT_EQ(JSONText::pretty(JSONValue(3.5)), "3.5");
    EXPECT_EQ(JSONText::pretty(JSONValue(42)), "42");
    EXPECT_EQ(JSONText::pretty(JSONValue(true)), "true");
    EXPECT_EQ(JSONText::pretty(JSONValue(nullptr)), "null");
    EXPECT_EQ(JSONText::pretty(JSONValue(JSONObject{{"t", "a\nb\x01"}})), "{\n  \"t\": \"a\\nb\\u0001\"\n}");
    // A tree the writer refuses (a non-finite number) falls back to a plain description.
    const std::string described = JSONText::pretty(JSONValue(JSONArray{JSONValue(std::nan(""))}));
    EXPECT_EQ(described, "[nan]");
    EXPECT_EQ(JSONText::compact(JSONValue(JSONObject{{"b", 1}, {"a", JSONArray{JSONValue(1.5)}}})), R"({"a":[1.5],"b":1})");
}

}  // namespace json_tests
