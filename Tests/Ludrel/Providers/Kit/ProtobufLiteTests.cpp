/*
 * Pins down how ProtobufLite splits wire bytes into fields and what its accessors, hex helpers and
 * text search give for good, broken and absent input. Exact bytes, malformed ones among them, are
 * spelled with bytesOf, while larger messages are chained with Pb, whose bytes() is handed to
 * parse. The optional that comes back is then queried by field number. Where a test reads it
 * without an ASSERT, the fixture has to parse, since an empty optional must not be dereferenced.
 * The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/ProtobufWriter.h"

using namespace ludrel;
using ludrel::testing::Pb;
using Wire = ProtobufLite::Field::Wire;

namespace {

// Takes ints so that values such as 0xFF can be listed without a narrowing error; each is cut to
// one char.
std::string bytesOf(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

}  // namespace

TEST(ProtobufLite, WireRules) {
    // A tag is the field number shifted left by 3 with the wire type in the low three bits: 0x08
    // is field 1 as a varint, 0x0A field 1 with a length, 0x0B field 1 with wire type 3.
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // Nine bytes carry 63 bits, so the tenth supplies bit 63. The tag is 2^63 + 8: wire type 0 and
    // field number 2^60 + 1. The byte appended after it is the field's value.
    const std::string tenByteTag = bytesOf({0x88, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}) + "\x01";
    const std::string elevenByteTag = bytesOf({0x88, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x01}) + "\x01";
    const Case cases[] = {
        {"empty", "", true},
        {"varint 150", bytesOf({0x08, 0x96, 0x01}), true},
        {"field number 0", bytesOf({0x00}), false},
        {"group start", bytesOf({0x0B}), false},
        {"group end", bytesOf({0x0C}), false},
        {"wire type 6", bytesOf({0x0E, 0x00}), false},
        {"empty payload", bytesOf({0x0A, 0x00}), true},
        {"payload past the end", bytesOf({0x0A, 0x05, 0x61}), false},
        {"ten-byte tag", tenByteTag, true},
        {"tag needing an eleventh byte", elevenByteTag, false},
        {"truncated tag", bytesOf({0x88}), false},
        {"tag without value", bytesOf({0x08}), false},
        {"truncated varint value", bytesOf({0x08, 0x96}), false},
        {"value of eleven bytes", bytesOf({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x01}), false},
        {"ten-byte value", bytesOf({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), true},
        {"fixed64 short by one", bytesOf({0x09, 1, 2, 3, 4, 5, 6, 7}), false},
        {"fixed32", bytesOf({0x0D, 0x01, 0x02, 0x03, 0x04}), true},
        {"length without payload byte", bytesOf({0x0A}), false},
        {"bad field after good ones", bytesOf({0x08, 0x01, 0x0B}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ProtobufLite::parse(c.bytes).has_value(), c.parses) << c.name;

    const auto varint = ProtobufLite::parse(bytesOf({0x08, 0x96, 0x01}));
    ASSERT_TRUE(varint);
    ASSERT_EQ(varint->fields().size(), 1u);
    EXPECT_EQ(varint->fields()[0].number, 1);
    // 0x96 gives its low seven bits, 22, and 0x01 adds 1 << 7, so 22 + 128 = 150.
    EXPECT_EQ(varint->varint(1), 150u);

    const auto fixed = ProtobufLite::parse(bytesOf({0x0D, 0x01, 0x02, 0x03, 0x04}));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->fields()[0].wire, Wire::fixed32);
    EXPECT_EQ(fixed->fields()[0].value, 0x04030201u);
    EXPECT_FALSE(fixed->varint(1)) << "a fixed32 is no varint";

    const auto big = ProtobufLite::parse(tenByteTag);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->fields()[0].number, (int64_t(1) << 60) + 1) << "the tenth byte gives only its lowest bit";

    // A negative number travels as its 64-bit two's complement, here ten bytes (0xFB, eight 0xFF,
    // 0x01), and int_ has to turn it back into a signed value.
    const auto negative = ProtobufLite::parse(Pb().varint(1, static_cast<uint64_t>(-5)).bytes());
    EXPECT_EQ(negative->int_(1), -5);

    // Empty input is a valid message without fields, so parse succeeds; single accessors then give
    // nullopt and the list ones an empty list.
    const auto empty = ProtobufLite::parse("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->fields().empty());
    EXPECT_FALSE(empty->string(1));
    EXPECT_TRUE(empty->messages(1).empty());
    EXPECT_TRUE(empty->varints(1).empty());

    // A field that is present with length zero gives an empty string, which callers can tell from
    // the nullopt of an absent field.
    const auto blank = ProtobufLite::parse(bytesOf({0x0A, 0x00}));
    EXPECT_EQ(blank->bytes(1), "");
}

TEST(ProtobufLite, AccessorsPickTheirWireTypeAndKeepOrder) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    const std::string invalid = "\xC3\x28";
    // Numbers repeat on purpose: field 3 with two wire types, field 4 with a bad text before a
    // good one, field 5 with a payload between two messages that is a lone group-start tag and so
    // does not parse.
    const auto m = ProtobufLite::parse(Pb().varint(3, 9)
                                           .text(3, "three")
                                           .text(4, invalid)
                                           .text(4, "four")
                                           .msg(5, Pb().text(1, "inner"))
                                           .text(5, "\x0B")
                                           .msg(5, Pb().varint(1, 2))
                                           .bytes());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->int_(3), 9);
    EXPECT_EQ(m->string(3), "three");
    ASSERT_EQ(m->all(3).size(), 2u);
    EXPECT_EQ(m->all(3)[0].wire, Wire::varint);
    EXPECT_EQ(m->all(3)[1].wire, Wire::bytes);

    EXPECT_FALSE(m->string(4)) << "the first field 4 is not UTF-8 and no later one is tried";
    EXPECT_EQ(m->strings(4), std::vector<std::string>{"four"});
    // The raw accessor makes no UTF-8 check, so it returns the very payload that string(4)
    // refuses.
    EXPECT_EQ(m->bytes(4), invalid);
    EXPECT_EQ(m->allBytes(4).size(), 2u);

    ASSERT_TRUE(m->message(5));
    EXPECT_EQ(m->message(5)->string(1), "inner");
    ASSERT_EQ(m->messages(5).size(), 2u) << "the payload that does not parse is left out";
    EXPECT_EQ(m->messages(5)[1].int_(1), 2);

    const auto brokenFirst = ProtobufLite::parse(Pb().text(6, "\x0B").msg(6, Pb().varint(1, 1)).bytes());
    EXPECT_FALSE(brokenFirst->message(6)) << "a later field is not tried";
}

TEST(ProtobufLite, PackedVarints) {
    const std::string packed = bytesOf({0x01, 0x96, 0x01});
    // The length-delimited field is read as a run of varints, 1 and 150, and joins the plain 7 in
    // field order. The fixed32 with the same number is passed over.
    const auto m = ProtobufLite::parse(Pb().varint(2, 7).text(2, packed).fixed32(2, 4).bytes());
    EXPECT_EQ(m->varints(2), (std::vector<uint64_t>{7, 1, 150}));

    // 0x96 announces another byte that the payload lacks. The 1 before it is kept, but the 9 in
    // the later field is not reached.
    const auto broken = ProtobufLite::parse(Pb().varint(2, 7).text(2, bytesOf({0x01, 0x96})).varint(2, 9).bytes());
    EXPECT_EQ(broken->varints(2), (std::vector<uint64_t>{7, 1})) << "a run that breaks off ends the list";
}

TEST(ProtobufLite, DatesHaveBounds) {
    struct Case {
        uint64_t ms;
        std::optional<double> at;
    };
    // Both bounds are exclusive, and the result is in seconds: 1,000,000,000,001 ms gives
    // 1,000,000,000.001.
    for (const Case& c : {Case{1'000'000'000'000ull, std::nullopt}, Case{1'000'000'000'001ull, 1'000'000'000.001},
                          Case{4'102'444'800'000ull, std::nullopt}, Case{4'102'444'799'999ull, 4'102'444'799.999}})
        EXPECT_EQ(ProtobufLite::parse(Pb().varint(1, c.ms).bytes())->epochMs(1), c.at) << c.ms;

    // The lower bound here is 946,684,800 s, earlier than the 1,000,000,000 s of epochMs; the
    // upper one is the same.
    EXPECT_FALSE(ProtobufLite::parse(Pb().time(1, 946'684'800).bytes())->timestamp(1));
    EXPECT_TRUE(ProtobufLite::parse(Pb().time(1, 946'684'801).bytes())->timestamp(1));
    EXPECT_FALSE(ProtobufLite::parse(Pb().time(1, 4'102'444'800).bytes())->timestamp(1));
    EXPECT_EQ(ProtobufLite::parse(Pb().time(1, 1'700'000'000, 500'000'000).bytes())->timestamp(1), 1'700'000'000.5);
    EXPECT_FALSE(ProtobufLite::parse(Pb().msg(1, Pb().varint(2, 5)).bytes())->timestamp(1)) << "no seconds";
}

TEST(ProtobufLite, Hex) {
    // Whitespace at the ends and mixed case are accepted, while an odd digit count or a non-hex
    // character gives nullopt. hex writes lowercase, so a round trip need not restore the input.
    EXPECT_EQ(ProtobufLite::fromHex(" 0aFF\n"), std::string("\x0A\xFF", 2));
    EXPECT_FALSE(ProtobufLite::fromHex("abc"));
    EXPECT_FALSE(ProtobufLite::fromHex("zz"));
    EXPECT_EQ(ProtobufLite::fromHex(""), "");
    EXPECT_EQ(ProtobufLite::hex(std::string("\x0A\xFF", 2)), "0aff");
    EXPECT_EQ(ProtobufLite::hex(""), "");
}

TEST(ProtobufLite, FirstTextFindsTheLongestPlausibleText) {
    // Field 2 is valid UTF-8 but holds U+000A U+0005 ... as a nested message, so it is searched.
    const auto m = ProtobufLite::parse(Pb().text(1, "x").msg(2, Pb().text(1, "hello")).text(3, "abcde").bytes());
    EXPECT_EQ(ProtobufLite::firstText(*m), "hello") << "of equal lengths the earlier wins";

    const auto tabbed = ProtobufLite::parse(Pb().text(1, "a\tb\nc").bytes());
    EXPECT_EQ(ProtobufLite::firstText(*tabbed), "a\tb\nc");

    // A text with U+0007 is no text; its bytes are tried as a message (and fail here).
    const auto bell = ProtobufLite::parse(Pb().text(1, "ring\x07").text(2, "ok").bytes());
    // Read as a message, "ring" starts with 'r' (0x72, field 14 with a length) and 'i' (105), far
    // more than the three bytes left, so only "ok" remains.
    EXPECT_EQ(ProtobufLite::firstText(*bell), "ok");
    // The explicit length keeps the NUL and what follows it; a plain literal would end at "ab".
    const auto nul = ProtobufLite::parse(Pb().text(1, std::string("ab\0cd", 5)).bytes());
    EXPECT_FALSE(ProtobufLite::firstText(*nul));

    const auto longText = ProtobufLite::parse(Pb().text(1, std::string(5000, 'q')).bytes());
    EXPECT_EQ(ProtobufLite::firstText(*longText)->size(), 4000u);

    // Characters, not bytes: two e-acute clusters beat three ASCII letters only by count.
    const auto accents = ProtobufLite::parse(Pb().text(1, "\xC3\xA9\xC3\xA9").text(2, "abc").bytes());
    // The accented text has 4 bytes but 2 characters, so a count of bytes would have picked it
    // over "abc".
    EXPECT_EQ(ProtobufLite::firstText(*accents), "abc");

    // One character is too short to count as text, although the two of "ok" above are enough.
    EXPECT_FALSE(ProtobufLite::firstText(*ProtobufLite::parse(Pb().varint(1, 5).text(2, "x").bytes())));
}

TEST(ProtobufLite, FirstTextSearchesThreeLevelsBelowTheTop) {
    auto nested = [](int levels) {
        Pb inner;
        inner.text(1, "deep");  // its length byte, 0x04, keeps every wrapper from reading as text
        // The new wrapper copies inner's bytes before the assignment replaces inner, so it can
        // stand on both sides.
        for (int i = 0; i < levels; ++i) inner = Pb().msg(1, inner);
        return *ProtobufLite::parse(inner.bytes());
    };
    // levels = 0: the text stands in the top message; each level wraps it once more.
    EXPECT_EQ(ProtobufLite::firstText(nested(3)), "deep");
    EXPECT_FALSE(ProtobufLite::firstText(nested(4)));
    // The second argument is the depth the search starts from: 0 leaves three levels to descend, 3
    // leaves none.
    EXPECT_EQ(ProtobufLite::firstText(nested(3), 0), "deep");
    EXPECT_FALSE(ProtobufLite::firstText(nested(1), 3)) << "at depth 3 nothing is parsed further";
}
