/*
 * Follows text from the builder's add and addRecap calls, where it is capped, to the items, recaps
 * and prompts read back. An item's id is its position in the list, which is how attachTokens finds
 * its target and how a recap names its system item. Expected strings are put together from repeat
 * and notice, so a changed limit or a changed wording of the notice shows as a mismatch. The last
 * tests turn to prompts(), to the texts that stand for kinds, and to item equality.
 */
#include "Ludrel/Model/Transcript.h"

#include <gtest/gtest.h>

#include <string>

namespace transcript_tests {

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

// n counts pieces, not bytes: with a three-byte piece and n = 24001 the result is 72003 bytes
// long. With n = 0 it is empty.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// Must match the builder's notice byte for byte, including the blank line before it. Caps are
// measured in characters, but the number given here is the byte size of what was cut.
std::string notice(std::size_t bytesLeftOut) {
    return "\n\n\u2026 [truncated \u2014 " + std::to_string(bytesLeftOut) + " bytes more]";
}

}  // namespace

TEST(TranscriptBuilder, NumbersItemsAndPointsRecapsAtTheirSystemItem) {
    TranscriptBuilder b;
    EXPECT_EQ(b.add(Kind::user, "hello"), 0);
    EXPECT_EQ(b.add(Kind::assistant, "hi", {.at = 10.5, .model = "m1"}), 1);
    // One call adds two things: a system item, which takes the next free id (2, after the user and
    // assistant items), and a recap entry that stores this 2 as its last field.
    b.addRecap("so far", 20.0);
    b.notes.push_back("note");

    Transcript t = b.build();
    ASSERT_EQ(t.items.size(), 3u);
    for (std::size_t i = 0; i < t.items.size(); ++i) EXPECT_EQ(t.items[i].id, static_cast<int64_t>(i));
    EXPECT_EQ(t.items[1].timestamp, 10.5);
    EXPECT_EQ(t.items[1].model, "m1");
    EXPECT_EQ(t.items[2].kind, Kind::system);
    EXPECT_EQ(t.items[2].text, "Recap: so far");
    ASSERT_EQ(t.recaps.size(), 1u);
    EXPECT_EQ(t.recaps[0], (TranscriptRecap{"so far", 20.0, 2}));
    EXPECT_EQ(t.notes, std::vector<std::string>{"note"});
    // Building again gives the same transcript; the builder is unchanged.
    EXPECT_EQ(b.build(), t);
}

TEST(TranscriptBuilder, CapsTextAndToolInputByKind) {
    // wantTruncated covers text and tool input together: the user row keeps its text "short"
    // whole, yet expects true because its input was cut.
    struct Case {
        const char* name;
        Kind kind;
        std::string text;
        std::optional<std::string> toolInput;
        std::optional<std::string> toolSummary;
        std::string wantText;
        std::optional<std::string> wantInput;
        bool wantTruncated;
    };
    const std::string a5000 = repeat("a", 5000);
    const std::string a4000 = repeat("a", 4000);
    const std::string b4500 = repeat("b", 4500);
    const std::string longSummary = repeat("s", 50000);
    // Tool calls and results are cut at 4000 characters, assistant and thinking text at 24000.
    // Tool input has the 4000 limit even on a user item, so 4500 leaves 4000 and a notice of 500.
    // The fillers are ASCII, so characters and bytes agree in these rows.
    const Case cases[] = {
        {"tool result over 4000", Kind::toolResult, a5000, {}, {}, a4000 + notice(1000), {}, true},
        {"tool call over 4000", Kind::toolCall, a5000, {}, {}, a4000 + notice(1000), {}, true},
        {"tool result at 4000", Kind::toolResult, a4000, {}, {}, a4000, {}, false},
        {"assistant under 24000", Kind::assistant, a5000, {}, {}, a5000, {}, false},
        {"thinking over 24000", Kind::thinking, repeat("t", 24001), {}, {}, repeat("t", 24000) + notice(1), {}, true},
        {"tool input on a user item", Kind::user, "short", b4500, {}, "short", repeat("b", 4000) + notice(500), true},
        {"summary never capped", Kind::toolCall, "x", {}, longSummary, "x", {}, false},
    };
    for (const auto& c : cases) {
        TranscriptBuilder b;
        b.add(c.kind, c.text, {.toolInput = c.toolInput, .toolSummary = c.toolSummary});
        const TranscriptItem& item = b.items().at(0);
        EXPECT_EQ(item.text, c.wantText) << c.name;
        EXPECT_EQ(item.toolInput, c.wantInput) << c.name;
        EXPECT_EQ(item.toolSummary, c.toolSummary) << c.name;
        EXPECT_EQ(item.truncated, c.wantTruncated) << c.name;
    }
}

TEST(TranscriptBuilder, CapNeverSplitsACharacter) {
    // "e" + combining acute is one character of three bytes; a family emoji joined by ZWJs is one
    // character of 25 bytes.
    const std::string accented = "e\u0301";
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    {
        TranscriptBuilder b;
        // The 3999 letters and the family emoji make exactly 4000 characters, so the emoji stays
        // whole and the single byte "b" is all that goes. A cap counted in bytes would have cut
        // inside the emoji.
        b.add(Kind::toolResult, repeat("a", 3999) + family + "b");
        const auto& item = b.items()[0];
        EXPECT_TRUE(item.truncated);
        EXPECT_EQ(item.text, repeat("a", 3999) + family + notice(1));
    }
    {
        TranscriptBuilder b;
        // One character too many: its three bytes go together, so the notice says 3 and the accent
        // is not parted from its letter.
        b.add(Kind::assistant, repeat(accented, 24001));
        const auto& item = b.items()[0];
        EXPECT_TRUE(item.truncated);
        EXPECT_EQ(item.text, repeat(accented, 24000) + notice(3));
    }
    {
        // 4000 characters of 3 bytes each are within the cap although they are 12000 bytes.
        TranscriptBuilder b;
        b.add(Kind::toolCall, "x", {.toolInput = repeat(accented, 4000)});
        EXPECT_FALSE(b.items()[0].truncated);
        EXPECT_EQ(b.items()[0].toolInput, repeat(accented, 4000));
    }
}

TEST(TranscriptBuilder, RecapTextIsCappedOnlyInTheItem) {
    TranscriptBuilder b;
    const std::string text = repeat("r", 30000);
    b.addRecap(text);
    const auto& item = b.items()[0];
    // The prefix "Recap: " takes 7 of the 24000 characters. That leaves 23993 of the text and a
    // notice of 6007 bytes.
    EXPECT_EQ(item.text, "Recap: " + repeat("r", 24000 - 7) + notice(30000 - (24000 - 7)));
    EXPECT_TRUE(item.truncated);
    EXPECT_EQ(b.recaps()[0].text, text);
    EXPECT_FALSE(b.recaps()[0].timestamp.has_value());
    EXPECT_TRUE(b.build().prompts().empty()) << "a recap's system item is not a prompt";
}

TEST(TranscriptBuilder, AttachTokensSumsFieldByFieldAndIgnoresOutsideIds) {
    TranscriptBuilder b;
    b.add(Kind::assistant, "a");
    b.add(Kind::assistant, "b");
    // Both calls name item 0. The second adds to the first instead of replacing it, so the first
    // field becomes 1 + 10 = 11.
    b.attachTokens(TokenUsage{1, 2, 3, 4, 5}, 0);
    b.attachTokens(TokenUsage{10, 20, 30, 40, 50}, 0);
    EXPECT_EQ(b.items()[0].tokens, (TokenUsage{11, 22, 33, 44, 55}));

    const auto before = b.build();
    // With two items the valid ids are 0 and 1, so these are the nearest ids outside on either
    // side. Comparing whole transcripts shows that neither call left a trace anywhere.
    b.attachTokens(TokenUsage{1, 1, 1, 1, 1}, -1);
    b.attachTokens(TokenUsage{1, 1, 1, 1, 1}, 2);
    EXPECT_EQ(b.build(), before);

    b.attachTokens(TokenUsage{}, 1);
    ASSERT_TRUE(b.items()[1].tokens.has_value()) << "a zero usage is still attached";
    EXPECT_TRUE(b.items()[1].tokens->isZero());
}

TEST(TranscriptBuilder, OversizedImagesKeepOnlyANote) {
    TranscriptImage small{"i1", "image/png", std::string(1000, 'A'), std::nullopt, std::nullopt};
    // Four characters are one base64 group, so this image is a single group past the cap.
    TranscriptImage big{"i2", "image/png", std::string(TranscriptBuilder::imageCap + 4, 'A'), std::nullopt, std::nullopt};
    TranscriptImage bigWithNote{"i3", "image/png", std::string(TranscriptBuilder::imageCap + 4, 'A'), "/x.png",
                                "reader's note"};
    TranscriptBuilder b;
    b.add(Kind::user, "look", {.images = {small, big, bigWithNote}});
    const auto& images = b.items()[0].images;
    // An oversized image loses its data but keeps its place in the list, so later images do not
    // move up. The generated note is for images that came without one; a note already present
    // stays, as does the file path.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0], small);
    EXPECT_FALSE(images[1].base64.has_value());
    EXPECT_EQ(images[1].note, "Image too large to keep (6.3 MB).");
    EXPECT_FALSE(images[2].base64.has_value());
    EXPECT_EQ(images[2].filePath, "/x.png");
    EXPECT_EQ(images[2].note, "reader's note");
    // Dropping image data does not set the flag, which in these tests goes with cut text or tool
    // input.
    EXPECT_FALSE(b.items()[0].truncated);
}

TEST(Transcript, PromptsAreTheUserItemsInOrder) {
    EXPECT_TRUE(Transcript::empty().prompts().empty());
    EXPECT_TRUE(Transcript::empty().items.empty() && Transcript::empty().notes.empty() &&
                Transcript::empty().recaps.empty());

    TranscriptBuilder b;
    b.add(Kind::assistant, "no prompt yet");
    b.add(Kind::user, "first");
    b.add(Kind::toolCall, "call");
    b.add(Kind::user, "second");
    auto prompts = b.build().prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].text, "first");
    // A prompt keeps the id it has in the whole transcript: the assistant item took 0, so the
    // first prompt is 1 and not 0.
    EXPECT_EQ(prompts[0].id, 1);
    EXPECT_EQ(prompts[1].text, "second");
}

TEST(TranscriptItem, KindTextsAreExactAndEqualityCoversEveryField) {
    for (auto kind : {Kind::user, Kind::assistant, Kind::thinking, Kind::toolCall, Kind::toolResult, Kind::system,
                      Kind::subagent}) {
        std::string text(TranscriptItem::kindText(kind));
        EXPECT_EQ(TranscriptItem::kindFromText(text), kind);
        // A changed first letter must be enough to make the text unknown, as matching is
        // case-sensitive. The cast to unsigned char is needed because toupper is undefined for
        // negative char values.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        EXPECT_FALSE(TranscriptItem::kindFromText(text).has_value()) << text;
    }
    EXPECT_EQ(TranscriptItem::kindText(Kind::toolCall), "toolCall");
    EXPECT_FALSE(TranscriptItem::kindFromText("").has_value());

    TranscriptItem a;
    a.kind = Kind::toolResult;
    a.text = "out";
    TranscriptItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.isTool());
    b.truncated = true;
    EXPECT_NE(a, b);
    // Starting again from a clears the earlier difference, so the inequality below rests on the
    // images alone. Even a default-constructed image counts.
    b = a;
    b.images.push_back({});
    EXPECT_NE(a, b);
    a.kind = Kind::subagent;
    EXPECT_FALSE(a.isTool());
}

}  // namespace transcript_tests
