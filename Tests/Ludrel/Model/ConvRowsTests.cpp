/*
 * Drives a builder that turns a growing transcript into display rows, a search over those rows,
 * and a cache that expands them into items. Transcripts are made in memory with each id equal to
 * its position, so an expected row list doubles as a list of transcript indexes. A builder keeps
 * state between updates, so the order of updates is part of what is checked. The cache takes a
 * shared list of rows plus a version number, and its items point back into that list.
 */
#include "Ludrel/Model/ConvItem.h"
#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Util/TextFold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ludrel::conv_rows_tests {
namespace {

using Kind = TranscriptItem::Kind;

// The id stays unset here, because an item's position is not known until it sits in a transcript;
// transcript() fills it in, and code that appends later has to do so itself.
TranscriptItem item(Kind kind, std::string text, TranscriptBuilder::Details d = {}) {
    TranscriptItem i;
    i.kind = kind;
    i.text = std::move(text);
    i.model = d.model;
    i.toolName = d.toolName;
    i.toolCallID = d.toolCallID;
    i.toolInput = d.toolInput;
    i.toolSummary = d.toolSummary;
    i.tokens = d.tokens;
    return i;
}

Transcript transcript(std::vector<TranscriptItem> items) {
    for (std::size_t i = 0; i < items.size(); ++i) items[i].id = static_cast<int64_t>(i);
    return Transcript(std::move(items), {}, {});
}

std::vector<int64_t> ids(const ConvRowsBuilder& b) {
    std::vector<int64_t> out;
    for (const ConvRow& r : b.rows()) out.push_back(r.id);
    return out;
}

// Rows published after one read stay as they were while the builder goes on: a joined result, a
// refreshed token count and appended rows reach only the builder's own list, across block bounds.
TEST(ConvRowsBuilder, PublishedRowsStayPut) {
    std::vector<TranscriptItem> items;
    for (int i = 0; i < 300; ++i) items.push_back(item(Kind::user, "u" + std::to_string(i)));
    items.push_back(item(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "x", .toolInput = "ls"}));
    auto t = transcript(items);
    ConvRowsBuilder b;
    b.update(t);
    const ConvRowList published = b.rows();
    const std::vector<ConvRow> before(published.begin(), published.end());
    EXPECT_TRUE(published == b.rows());

    t.items[5].tokens = TokenUsage{7, 8, 0, 0, 0};
    t.items.push_back(item(Kind::toolResult, "done", {.toolCallID = "x"}));
    for (int i = 0; i < 200; ++i) t.items.push_back(item(Kind::user, "v" + std::to_string(i)));
    for (std::size_t i = 0; i < t.items.size(); ++i) t.items[i].id = static_cast<int64_t>(i);
    b.update(t);

    ASSERT_EQ(published.size(), before.size());
    EXPECT_TRUE(std::equal(published.begin(), published.end(), before.begin()));
    EXPECT_FALSE(published[300].result);
    EXPECT_FALSE(published[5].item.tokens);
    // The transcript now holds 300 + 1 + 1 + 200 = 502 items, but the result joined row 300
    // instead of making a row, which leaves 501.
    ASSERT_EQ(b.rows().size(), 301u + 200u);
    EXPECT_EQ(b.rows()[300].result->text, "done");
    EXPECT_EQ(b.rows()[5].item.tokens, t.items[5].tokens);
    EXPECT_EQ(b.rows().back().item.text, "v199");
    EXPECT_FALSE(published == b.rows());
    EXPECT_TRUE(ConvRowList(std::vector<ConvRow>(b.rows().begin(), b.rows().end())) == b.rows());
}

TEST(ConvRowsBuilder, GrowsAndStartsOver) {
    ConvRowsBuilder b;
    b.update(transcript({}));
    EXPECT_TRUE(b.rows().empty());
    EXPECT_EQ(b.processed(), 0);

    auto t = transcript({item(Kind::user, "Hi"), item(Kind::assistant, "Hello")});
    b.update(t);
    // Updating twice with an unchanged transcript must not duplicate rows.
    b.update(t);
    EXPECT_EQ(ids(b), (std::vector<int64_t>{0, 1}));

    // Tokens a reader attached later reach the row; nothing else changes.
    t.items[1].tokens = TokenUsage{1, 2, 0, 0, 0};
    t.items.push_back(item(Kind::user, "More"));
    t.items.back().id = 2;
    b.update(t);
    EXPECT_EQ(ids(b), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(b.rows()[1].item.tokens, t.items[1].tokens);
    EXPECT_EQ(b.generation(), 0);

    // Each case replaces the three items already processed: Hi, Hello and More. The builder itself
    // notices that the first is shorter, the second changes the last text and the third changes
    // the first. In the fourth both ends still match and just the middle differs, so the caller
    // passes restarted to force a new start.
    struct Restart {
        const char* name;
        Transcript next;
        bool restarted;
    } restarts[] = {
        {"shorter", transcript({item(Kind::user, "Hi")}), false},
        {"last text differs", transcript({item(Kind::user, "Hi"), item(Kind::assistant, "Hello"), item(Kind::user, "Other")}), false},
        {"first item rewritten, last equal", transcript({item(Kind::user, "New"), item(Kind::assistant, "x"), item(Kind::user, "More")}), false},
        {"reader read from the start", transcript({item(Kind::user, "Hi"), item(Kind::user, "y"), item(Kind::user, "More")}), true},
    };
    for (const Restart& r : restarts) {
        ConvRowsBuilder c = b;
        c.update(r.next, r.restarted);
        EXPECT_EQ(c.generation(), 1) << r.name;
        EXPECT_EQ(c.rows().size(), r.next.items.size()) << r.name;
        EXPECT_EQ(c.rows().back().item.text, r.next.items.back().text) << r.name;
    }
    // Canonically equivalent text continues.
    ConvRowsBuilder nfc;
    // The accented letter is one code point here and a plain e plus a combining accent in the next
    // update. The bytes differ, yet the old row is kept and x is appended.
    nfc.update(transcript({item(Kind::user, "caf\xC3\xA9")}));
    nfc.update(transcript({item(Kind::user, "cafe\xCC\x81"), item(Kind::user, "x")}));
    EXPECT_EQ(nfc.generation(), 0);
    EXPECT_EQ(nfc.rows().size(), 2u);
}

TEST(ConvRowsBuilder, ModelFlagAndFilters) {
    ConvRowsBuilder b;
    b.update(transcript({item(Kind::assistant, "1", {.model = "A"}), item(Kind::assistant, "2", {.model = "A"}),
                         item(Kind::assistant, "3"), item(Kind::assistant, "4", {.model = "B"}),
                         item(Kind::assistant, "5", {.model = "B"})}));
    // A row is flagged when its model differs from the one before: for A, A, none, B, B that is
    // rows 0 and 3. A reply without a model gets no flag.
    std::vector<bool> flags;
    for (const ConvRow& r : b.rows()) flags.push_back(r.showModel);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, true, false}));

    // The call and its result both lack an id, so result 3 joins call 2 and index 3 is missing
    // from each expected list below.
    auto mixed = transcript({item(Kind::user, "u"), item(Kind::thinking, "t"), item(Kind::toolCall, "", {.toolName = "Bash"}),
                             item(Kind::toolResult, "r"), item(Kind::system, "s")});
    struct Case {
        bool declutter, thinking;
        std::vector<int64_t> rows;
    } cases[] = {{false, true, {0, 1, 2, 4}}, {false, false, {0, 2, 4}}, {true, true, {0, 4}}, {true, false, {0, 4}}};
    // Declutter leaves just the user and system rows here, so the thinking switch makes no
    // difference with it; without it, the switch decides whether row 1 appears.
    for (const Case& c : cases) {
        ConvRowsBuilder f(c.declutter, c.thinking);
        f.update(mixed);
        EXPECT_EQ(ids(f), c.rows) << c.declutter << c.thinking;
    }
}

TEST(ConvRowsBuilder, PairsResultsWithTheirCalls) {
    auto call = [](const char* id) {
        return item(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = id ? std::optional<std::string>(id) : std::nullopt});
    };
    auto result = [](const char* id, std::string text = "out") {
        return item(Kind::toolResult, std::move(text), {.toolCallID = id ? std::optional<std::string>(id) : std::nullopt});
    };
    struct Case {
        const char* name;
        std::vector<TranscriptItem> items;
        std::vector<int64_t> rows;
        std::vector<int64_t> joined;  // per row: the joined result's id, or -1
    } cases[] = {
        {"second result with same id is its own row", {call("X"), result("X"), result("X")}, {0, 2}, {1, -1}},
        {"unknown id never falls back", {call(nullptr), result("Y")}, {0, 1}, {-1, -1}},
        {"id-less results", {call(nullptr), call(nullptr), result(nullptr), result(nullptr)}, {0, 1, 3}, {-1, 2, -1}},
        {"joined call takes no id-less result", {call("X"), result("X"), result(nullptr)}, {0, 2}, {1, -1}},
        {"result before any call", {result(nullptr), call("X")}, {0, 1}, {-1, -1}},
    };
    // In the id-less case, result 2 joins the latest call, 1. Result 3 finds that call taken and
    // does not go back to call 0, so it stays a row of its own: rows 0, 1, 3 with joined ids -1,
    // 2, -1. A result that carries an id joins by that id or not at all.
    for (Case& c : cases) {
        ConvRowsBuilder b;
        b.update(transcript(c.items));
        EXPECT_EQ(ids(b), c.rows) << c.name;
        std::vector<int64_t> joined;
        for (const ConvRow& r : b.rows()) joined.push_back(r.result ? r.result->id : -1);
        EXPECT_EQ(joined, c.joined) << c.name;
    }
}

TEST(ConvRowsBuilder, HaystacksAreFoldedAndCut) {
    // An emoji with a skin tone is one character of two scalars: the cut never splits it.
    std::string longInput;
    // 3999 letters put the emoji exactly at the limit of 4000 characters, so a cut that counted
    // bytes or scalars would drop or halve it.
    for (int i = 0; i < 3999; ++i) longInput += "a";
    longInput += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // character 4000
    longInput += "BEYOND";
    std::string longResult = std::string(4000, 'b') + " HIDDEN";
    ConvRowsBuilder b;
    b.update(transcript({item(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "1", .toolInput = longInput,
                                                   .toolSummary = "Ran Caf\xC3\x89"}),
                         item(Kind::toolResult, longResult, {.toolCallID = "1"}),
                         item(Kind::toolResult, longResult, {.toolCallID = "2"})}));
    ASSERT_EQ(b.rows().size(), 2u);
    const std::string& hay = b.rows()[0].haystack;
    // The haystack runs summary, tool name, input, in lower case and without accents.
    EXPECT_TRUE(hay.starts_with("ran cafe bash aaa"));
    EXPECT_NE(hay.find("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), std::string::npos);
    EXPECT_EQ(hay.find("beyond"), std::string::npos);
    EXPECT_EQ(hay.find("hidden"), std::string::npos);
    EXPECT_NE(b.rows()[1].haystack.find("hidden"), std::string::npos);  // its own row: whole text
}

TEST(ExpandCache, SplitsLongRepliesAndRemembers) {
    int parsed = 0;
    ExpandCache cache([&](const std::string& text) {
        ++parsed;
        return MarkdownParser::parse(text);
    });
    auto t = transcript({item(Kind::user, "q"), item(Kind::assistant, "a\n\nb"), item(Kind::assistant, "# h\n\np\n\n- l"),
                         item(Kind::assistant, "")});
    ConvRowsBuilder b;
    b.update(t);
    const auto rows = std::make_shared<const ConvRowList>(b.rows());
    const auto& items = cache.items(rows, 1);
    std::vector<std::string> got;
    for (const ConvItem& i : items) got.push_back(i.id + (i.first ? "*" : ""));
    // The star marks the first item. Row 1 has two blocks and stays whole, while row 2 has three
    // and becomes a header followed by 2.0, 2.1 and 2.2. The empty reply keeps a single item.
    EXPECT_EQ(got, (std::vector<std::string>{"0*", "1", "2", "2.0", "2.1", "2.2", "3"}));
    EXPECT_EQ(items[2].kind, ConvItem::Kind::header);
    EXPECT_EQ(items[5].block->kind, MDBlock::Kind::list);
    EXPECT_EQ(parsed, 2);  // the empty reply is never parsed
    // Items show the rows and blocks themselves, shared rather than copied.
    EXPECT_EQ(items[1].row.get(), &(*rows)[1]);
    EXPECT_EQ(items[3].row.get(), items[5].row.get());
    EXPECT_EQ(*items[4].block, MarkdownParser::parse("# h\n\np\n\n- l")[1]);
    EXPECT_FALSE(items[2].block);
    // The address is saved because finding it again in the next expansion proves the block was
    // reused, not parsed into an equal copy.
    const MDBlock* heading = items[3].block.get();

    cache.items(rows, 1);
    const auto& next = cache.items(rows, 2);  // a new version expands again from the remembered blocks
    EXPECT_EQ(parsed, 2);
    EXPECT_EQ(next[3].block.get(), heading);
    EXPECT_TRUE(cache.items(std::make_shared<const ConvRowList>(), 3).empty());

    // Same id, new text (after a start-over): split again, not the old text's blocks.
    auto rewritten = transcript({item(Kind::user, "q"), item(Kind::assistant, "a\n\nb"), item(Kind::assistant, "x\n\ny\n\nz\n\nw")});
    ConvRowsBuilder c;
    c.update(rewritten);
    // Row 2 now parses into four paragraphs, so its last block is 2.3; blocks remembered under the
    // id alone would end at 2.2.
    const auto& again = cache.items(std::make_shared<const ConvRowList>(c.rows()), 4);
    EXPECT_EQ(again.back().id, "2.3");
    EXPECT_EQ(again.back().block->text, "w");

    // Filters that keep count and ends but differ between them do not share an expansion.
    EXPECT_EQ(cache.items(rows, {&(*rows)[0], &(*rows)[1], &(*rows)[3]}, 5).size(), 3u);
    EXPECT_EQ(cache.items(rows, {&(*rows)[0], &(*rows)[2], &(*rows)[3]}, 5).size(), 6u);

    // The items keep their rows alive after the list they came from is dropped.
    ExpandCache alone([](const std::string& text) { return MarkdownParser::parse(text); });
    // The temporary list pointer ends with this statement, so the next line reads a row that has
    // to be kept alive by the cached items. The vector itself belongs to the cache.
    const std::vector<ConvItem>* kept = &alone.items(std::make_shared<const ConvRowList>(b.rows()), 1);
    EXPECT_EQ(kept->front().row->item.text, "q");
}

}  // namespace
}  // namespace ludrel::conv_rows_tests

namespace ludrel::conv_rows_tests {
namespace {

TEST(ConvRowsBuilder, FindFollowsFiltersOrderAndFolding) {
    ConvRowsBuilder b;
    b.update(transcript({item(Kind::user, "Caf\xC3\xA9 one"), item(Kind::thinking, "cafe two"),
                         item(Kind::toolCall, "", {.toolName = "Bash", .toolInput = "cafe"}), item(Kind::assistant, "CAFE")}));
    const std::string term = TextFold::fold("CAFE");
    // The switches after the rows are declutter, thinking and newest first, in that order.
    EXPECT_EQ(ConvRowsBuilder::find(b.rows(), false, true, false, term), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(ConvRowsBuilder::find(b.rows(), false, false, true, term), (std::vector<int64_t>{3, 2, 0}));
    EXPECT_EQ(ConvRowsBuilder::find(b.rows(), true, true, false, term), (std::vector<int64_t>{0, 3}));
    // An empty term occurs in any string, so without this rule the search would return each row.
    EXPECT_TRUE(ConvRowsBuilder::find(b.rows(), false, true, false, "").empty());
    // The space is matched literally: "cafe one" contains "e o", while "cafe two" does not.
    EXPECT_EQ(ConvRowsBuilder::find(b.rows(), false, true, false, "e o"), (std::vector<int64_t>{0}));
}

}  // namespace
}  // namespace ludrel::conv_rows_tests
