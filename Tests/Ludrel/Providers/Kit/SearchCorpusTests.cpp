#include "Ludrel/Providers/Kit/SearchCorpus.h"

#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace ludrel;

TEST(SearchCorpus, PiecesAreJoinedCleanedAndLowerCased) {
    SearchCorpus c(24000);
    c.add(std::optional<std::string>());
    c.add("");
    EXPECT_EQ(c.text(), "");
    c.add("Hello   World\nAgain");
    EXPECT_EQ(c.text(), "hello world again");
    c.add("ÄÖ İstanbul ΣΑΣ");
    EXPECT_EQ(c.text(), "hello world again \x1f \xc3\xa4\xc3\xb6 i\xcc\x87stanbul \xcf\x83\xce\xb1\xcf\x83");
    c.add(" \n\t ");  // cleans to nothing, still a piece
    EXPECT_TRUE(c.text().ends_with(" \x1f "));
}

TEST(SearchCorpus, PiecesAreCleanedAndLoweredWhereTheyLand) {
    // The corpus writes each piece in place; the result is the piece's own cleaned, lowered line.
    const std::string pieces[] = {
        "Plain ASCII Prompt With  Double  Spaces And A Long Enough Tail To Cross Blocks\n",
        "  \xc3\x84nderung \xc4\xb0n The Middle, then ASCII again AFTER it   ",
        "Stray \xff byte and a cut \xe2\x80",
        std::string(1300, 'Z'),
        "\t\n",
    };
    SearchCorpus c(24000);
    std::string expected;
    for (const std::string& piece : pieces) {
        c.add(piece);
        if (!expected.empty()) expected += SearchCorpus::separator;
        expected += SearchText::lowercased(TextClean::oneLine(piece, SearchCorpus::pieceLimit));
    }
    EXPECT_EQ(c.text(), expected);
}

TEST(SearchCorpus, LongPieceIsCutAt1200Characters) {
    SearchCorpus c(24000);
    c.add(std::string(5000, 'A'));
    EXPECT_EQ(c.text(), std::string(1200, 'a') + "\xe2\x80\xa6");
}

TEST(SearchCorpus, BudgetIsTestedBeforeAdding) {
    SearchCorpus c(24000);
    c.add(std::string(1000, 'x'));
    while (23999 - c.text().size() > 1203) c.add(std::string(1000, 'x'));
    c.add(std::string(23999 - c.text().size() - 3, 'y'));  // separator plus the rest
    ASSERT_EQ(c.text().size(), 23999u);
    c.add("Last Piece");
    EXPECT_TRUE(c.text().ends_with(" \x1f last piece"));
    ASSERT_GE(c.text().size(), 24000u);
    auto full = c.text();
    c.add("ignored");
    EXPECT_EQ(c.text(), full);
}

TEST(SearchCorpus, StoredFormRoundTripsAndNeedsBothKeys) {
    SearchCorpus c(100);
    c.add("Some Text");
    Coded coded = encodeRecord(c);
    EXPECT_EQ(decodeRecord<SearchCorpus>(Plist::fromBinary(Plist::toBinary(coded))), c);
    EXPECT_THROW(decodeRecord<SearchCorpus>(Coded(CodedDict{{"text", Coded(std::string("x"))}})), CodingError);
}

TEST(RecentKeys, RingKeepsFirstSightings) {
    RecentKeys empty(0);
    EXPECT_TRUE(empty.insert("a"));
    EXPECT_TRUE(empty.insert("a"));
    EXPECT_TRUE(empty.keys().empty());

    RecentKeys r(2);
    EXPECT_TRUE(r.insert("A"));
    EXPECT_FALSE(r.insert("A"));
    EXPECT_TRUE(r.insert("B"));
    EXPECT_FALSE(r.insert("B"));
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(r.insert("C"));
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"B", "C"}));
    EXPECT_TRUE(r.insert("A"));
    EXPECT_EQ(r.keys(), (std::vector<std::string>{"C", "A"}));
    EXPECT_FALSE(r.insert("C"));
    EXPECT_TRUE(r.insert("a"));  // case-sensitive
}

TEST(RecentKeys, StoredFormRoundTripsAndNeedsBothKeys) {
    RecentKeys r(3);
    r.insert("x");
    r.insert("y");
    Coded coded = encodeRecord(r);
    RecentKeys back = decodeRecord<RecentKeys>(Plist::fromBinary(Plist::toBinary(coded)));
    EXPECT_EQ(back, r);
    // What it read back it still knows.
    EXPECT_TRUE(back.contains("x"));
    EXPECT_FALSE(back.insert("y"));
    EXPECT_TRUE(back.insert("z"));
    EXPECT_THROW(decodeRecord<RecentKeys>(Coded(CodedDict{{"ring", Coded(CodedArray{})}})), CodingError);
    // A ring that went round is stored oldest first, and goes on dropping its oldest key.
    RecentKeys round(2);
    for (const char* key : {"a", "b", "c"}) round.insert(key);
    RecentKeys roundBack = decodeRecord<RecentKeys>(encodeRecord(round));
    EXPECT_EQ(roundBack.keys(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(roundBack, round);
    EXPECT_TRUE(roundBack.insert("d"));
    EXPECT_EQ(roundBack.keys(), (std::vector<std::string>{"c", "d"}));
    EXPECT_TRUE(roundBack.insert("b"));
    // A damaged record with more keys than its capacity keeps the newest ones.
    Coded damaged(CodedDict{{"capacity", Coded(int64_t(1))},
                            {"ring", Coded(CodedArray{Coded(std::string("old")), Coded(std::string("new"))})}});
    const RecentKeys trimmed = decodeRecord<RecentKeys>(damaged);
    EXPECT_EQ(trimmed.keys(), (std::vector<std::string>{"new"}));
    EXPECT_TRUE(trimmed.contains("new"));
    EXPECT_FALSE(trimmed.contains("old"));
}

// A ring of more slots than one block of tags, filled past its capacity by keys that come back
// (many of one length and prefix, as a log's reply ids are), answers as a plain list of its
// newest first sightings would, read back from its stored form midway too.
TEST(RecentKeys, ManyKeysAnswerAsAPlainListOfFirstSightings) {
    for (int64_t capacity : {1, 15, 16, 17, 40, 48}) {
        RecentKeys ring(capacity);
        std::deque<std::string> model;
        uint32_t state = 7;
        for (int i = 0; i < 2000; ++i) {
            state = state * 1103515245u + 12345u;
            const uint32_t n = (state >> 16) % (3 * static_cast<uint32_t>(capacity) + 5);
            const std::string key = n % 7 ? "msg_01" + std::string(20, 'x') + std::to_string(n) + "|req_011" : std::to_string(n);
            const bool fresh = std::find(model.begin(), model.end(), key) == model.end();
            ASSERT_EQ(ring.insert(key), fresh) << "capacity " << capacity << ", key " << i;
            if (fresh) {
                model.push_back(key);
                if (static_cast<int64_t>(model.size()) > capacity) model.pop_front();
            }
            if (i == 1000) ring = decodeRecord<RecentKeys>(encodeRecord(ring));
        }
        EXPECT_EQ(ring.keys(), std::vector<std::string>(model.begin(), model.end())) << "capacity " << capacity;
        for (const std::string& key : model) EXPECT_TRUE(ring.contains(key));
    }
}
