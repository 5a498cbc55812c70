/*
 * Runs the Cursor record readers against hand-written JSON and small temporary SQLite stores, and
 * pins down what they accept, reject and fall back to. The first tests parse single records held
 * in memory; later ones write rows through a fixture database, open the same path again for
 * reading and compare the light, full and incremental reads. The last ones feed parsed records on
 * into events, tool calls, summaries and the workspace index. Each test builds its own data, so
 * they share no state and can run in any order. Most fixtures mix a normal value with a blank,
 * missing or wrongly typed one, so a single literal often holds several cases at once.
 */
#include "Ludrel/Providers/Cursor/CursorEditor.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "Ludrel/Providers/Cursor/CursorFixture.h"
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Trash.h"

namespace cursor_editor_tests {

using namespace ludrel;
using ludrel::testing::CursorDB;
using ludrel::testing::SQLiteWriter;
using ludrel::testing::TempDir;
namespace CE = ludrel::CursorEditor;

namespace {

// A fixture that is not a JSON object fails here at value(), so a typing mistake in a literal is
// not taken for a result of the reader under test.
JSONObject obj(const std::string& text) { return JSONText::parseObject(text).value(); }

// Counts the statements a connection runs.
struct StatementCounter {
    // SQLite keeps the raw address of this object as the callback's context, so the counter must
    // stay where it was built and live as long as statements run on the connection. The tests
    // declare it right after the database in the same block and never copy it.
    explicit StatementCounter(SQLiteDB& db) {
        // SQLITE_TRACE_STMT fires when a prepared statement starts to run, and its last argument
        // is the SQL with parameters still unexpanded. A bound key therefore shows as "?", which
        // lets a test search for the shape of a query.
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, [](unsigned, void* self, void*, void* sql) -> int {
            static_cast<StatementCounter*>(self)->statements.push_back(static_cast<const char*>(sql));
            return 0;
        }, this);
    }
    std::vector<std::string> statements;
};

// The text is spliced in without escaping, so it must hold no quotes, backslashes or control
// characters. Two texts of equal length give values of equal size, which several tests below
// depend on.
std::string userBubble(const std::string& text) { return R"({"type":1,"text":")" + text + R"(","createdAt":1760000000000})"; }

}  // namespace

TEST(CursorEditor, DocumentRecord) {
    // One record holds many cases. Of its four headers, the one without an id and the one with an
    // empty id must vanish, and the timestamps come once as a number and once as text.
    CE::Doc d = CE::doc(obj(R"({
        "fullConversationHeadersOnly":[{"bubbleId":"a","type":1},{"type":2},{"bubbleId":"","type":2},{"bubbleId":"b","type":2}],
        "name":"  Fix login  ","createdAt":1760000000000,"lastUpdatedAt":"1760000100",
        "unifiedMode":"","forceMode":"chat","status":"aborted",
        "modelConfig":{"modelName":"default"},
        "workspaceIdentifier":{"uri":{"fsPath":"/work/app"}},
        "trackedGitRepos":[{"repoPath":"/work/app","branches":[{"branchName":"old","lastInteractionAt":1},
                            {"branchName":"none"},{"branchName":"new","lastInteractionAt":9},{"branchName":"tie","lastInteractionAt":9}]}],
        "subagentInfo":{"parentComposerId":"p1"},
        "contextUsagePercent":"42.4","contextTokenLimit":200000,"totalLinesAdded":12,"totalLinesRemoved":3,
        "isArchived":1,"generatingBubbleIds":[0]})"));
    EXPECT_EQ(d.headers, (std::vector<CE::Doc::Header>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(d.name, "Fix login");
    // 1760000000000 comes out divided by 1000, while the text 1760000100 is taken as seconds
    // already, so both fields end up in the same unit.
    EXPECT_EQ(d.createdAt, 1760000000.0);
    EXPECT_EQ(d.lastUpdatedAt, 1760000100.0);
    EXPECT_EQ(d.mode, "");  // an empty unified mode hides the forced one
    // The model name "default" is reported as "auto".
    EXPECT_EQ(d.model, "auto");
    EXPECT_EQ(d.cwd, "/work/app");
    EXPECT_EQ(d.branch, "new");  // newest interaction; equal ones keep their order
    EXPECT_EQ(d.parentID, "p1");
    // A parent id alone marks a child composer; the type stays unset instead of getting an
    // invented value.
    EXPECT_EQ(d.subagentType, std::nullopt);
    EXPECT_EQ(d.contextPercent, 42.4);
    EXPECT_TRUE(d.isArchived);
    // The status says "aborted", yet a non-empty list of generating bubbles is enough. The older
    // record below shows the other way in: its list is empty and the status alone decides.
    EXPECT_TRUE(d.generating);
    EXPECT_TRUE(d.inline_.empty());

    // Headers without ids fall back to the inline conversation; blanks give no model.
    CE::Doc old = CE::doc(obj(R"({"fullConversationHeadersOnly":[{"type":1}],
        "modelConfig":{"modelName":"  ","selectedModels":[{"modelId":"gpt"}]},
        "agentLocation":{"environment":{"uri":{"fsPath":"/remote"}}},
        "status":"generating","generatingBubbleIds":[],
        "conversation":[{"bubbleId":"x","type":1,"text":"hi"},7,{"type":2},{"type":2},{"type":2,"text":"fourth"}]})"));
    // The list of selected models names "gpt", but it does not stand in for the blank model name.
    EXPECT_EQ(old.model, std::nullopt);
    EXPECT_EQ(old.cwd, "/remote");
    EXPECT_TRUE(old.generating);
    // The conversation has five elements and the bare 7 is dropped before numbering. The text
    // "fourth" sits at array index 4 but is the object at index 3, so its made-up id is
    // "inline-3". The header and the inline map must agree on that id, or the bubble could not be
    // found from its header.
    ASSERT_EQ(old.headers.size(), 4u);
    EXPECT_EQ(old.headers[3], (CE::Doc::Header{"inline-3", 2}));
    EXPECT_EQ(old.inline_.at("x").text, "hi");
    EXPECT_EQ(old.inline_.at("inline-3").text, "fourth");
}

TEST(CursorEditor, BubbleRecord) {
    // There is no createdAt here, so the time has to come from timingInfo. The tool fields come in
    // three shapes: an object, a text and a null.
    CE::Bubble b = CE::bubble(obj(R"({"type":2,"timingInfo":{"clientStartTime":1760000000500},"text":"héllo",
        "toolFormerData":{"name":"edit_file","status":"completed","params":{"a":1},"rawArgs":"{\"x\":2}","result":null,"toolCallId":"t1"},
        "modelInfo":{"modelName":"claude"},"tokenCount":{"inputTokens":"120","outputTokens":"1.5"},
        "thinking":{"signature":"s"},"thinkingDurationMs":"250",
        "images":["a","b","c"],"context":{"selectedImages":[{"path":"/img.png"}]}})"));
    EXPECT_EQ(b.createdAt, 1760000000.5);
    // The length is in UTF-8 bytes, not characters: "héllo" has five characters, and é takes two
    // bytes.
    EXPECT_EQ(b.textLength, 6);
    // Parameters given as an object are written out again as indented JSON, while raw arguments
    // that are already text pass through unchanged. A null result counts as absent.
    EXPECT_EQ(b.toolParams, "{\n  \"a\": 1\n}");
    EXPECT_EQ(b.toolRawArgs, "{\"x\":2}");
    EXPECT_EQ(b.toolResult, std::nullopt);
    EXPECT_EQ(b.inputTokens, 120);
    EXPECT_EQ(b.outputTokens, 0);  // a fractional text is no count
    // Having reasoning and having its text are separate facts: this thinking object carries only a
    // signature, so the flag is set while the text stays empty.
    EXPECT_TRUE(b.hasThinking);
    EXPECT_EQ(b.thinking, std::nullopt);
    EXPECT_EQ(b.thinkingMs, 250.0);
    EXPECT_EQ(b.images, 3);  // the larger of the object list (one) and the "images" array (three)
    EXPECT_EQ(b.imagePaths, std::vector<std::string>{"/img.png"});
    // A bare string under "thinking" does not count as reasoning.
    EXPECT_FALSE(CE::bubble(obj(R"({"thinking":"text"})")).hasThinking);
}

TEST(CursorEditor, ATokenCountPastTheBoundOrBelowZeroIsNoCount) {
    struct Case {
        const char* tokens;
        int64_t input, output;
    };
    // 9100000000000000000 still fits in a signed 64-bit integer, whose largest value is
    // 9223372036854775807, so the bound lies below the limit of the type. Each side is judged
    // alone: a rejected count becomes 0 and the other keeps its value, whether it is written as a
    // number or as text.
    const std::vector<Case> cases = {
        {R"({"inputTokens":120,"outputTokens":7})", 120, 7},
        {R"({"inputTokens":9100000000000000000,"outputTokens":7})", 0, 7},
        {R"({"inputTokens":120,"outputTokens":9223372036854775807})", 120, 0},
        {R"({"inputTokens":-5,"outputTokens":7})", 0, 7},
        {R"({"inputTokens":"9100000000000000000","outputTokens":"7"})", 0, 7},
    };
    for (const Case& c : cases) {
        const CE::Bubble b = CE::bubble(obj(std::string(R"({"type":2,"tokenCount":)") + c.tokens + "}"));
        EXPECT_EQ(b.inputTokens, c.input) << c.tokens;
        EXPECT_EQ(b.outputTokens, c.output) << c.tokens;
    }
}

TEST(CursorEditor, ListingSizesAndContents) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    {
        // The false leaves out the composerHeaders table, so the listing has to cope with a store
        // that lacks it. The block closes the writer before the reader opens the file.
        CursorDB w(path, false);
        w.composer("c1", R"({"name":"text"})");
        w.composer("c2", R"({"name":"blob"})", true);
        w.bubble("c1", "b1", userBubble("one"));
        w.bubble("c1", "b2", userBubble("two"));
        w.kv("composer.content.abc", "file text");
    }
    SQLiteDB db = SQLiteDB::openForReading(path);
    CE::Listing l = CE::listing(db);
    // Both documents are 15 bytes long, {"name":"text"} and {"name":"blob"}, though one is stored
    // as text and the other as a blob. The size must not depend on the storage type.
    EXPECT_EQ(l.docSizes, (std::map<std::string, int64_t>{{"c1", 15}, {"c2", 15}}));
    EXPECT_EQ(CE::bubbleCount(db, "c1"), 2);
    EXPECT_EQ(CE::bubbleCount(db, "c2"), 0);
    EXPECT_TRUE(l.headerTimes.empty());  // no composerHeaders table
    EXPECT_EQ(CE::loadDoc(db, "c2")->name, "blob");
    // Only the values are counted, not their keys. "one" and "two" have the same length, so each
    // value takes 49 bytes and the sum is 98.
    EXPECT_EQ(CE::bubbleBytes(db, "c1"), 2 * int64_t(userBubble("one").size()));
    EXPECT_EQ(CE::bubbleBytes(db, "c2"), 0);
    // The id is trimmed and may come with or without its key prefix; one that is blank after
    // trimming finds nothing.
    EXPECT_EQ(CE::content(db, "  abc "), "file text");
    EXPECT_EQ(CE::content(db, "composer.content.abc"), "file text");
    EXPECT_EQ(CE::content(db, "   "), std::nullopt);
}

TEST(CursorEditor, LightAndFullReads) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    const std::string longText(10000, 'x');
    {
        CursorDB w(path);
        w.bubble("c", "u", R"({"type":1,"text":")" + longText + R"("})");
        w.bubble("c", "a", R"({"type":2,"text":")" + longText + R"(","thinking":{"text":"hmm"},"tokenCount":{"inputTokens":5,"outputTokens":"7"},
            "toolFormerData":{"name":"read_file","params":"{\"targetFile\":\"a.c\"}","result":"{\"contents\":\"int x;\"}"},
            "images":[{"path":"/i.png"},{"x":1}],"context":{"selectedImages":[{"path":""}]}})");
        w.bubble("c", "bad", "not json");
        // The id "cc" starts with "c", so a key search that did not stop at the colon after the id
        // would pull this bubble into the results for "c".
        w.bubble("cc", "other", userBubble("another composer"));
    }
    SQLiteDB db = SQLiteDB::openForReading(path);
    CE::Bubbles light = CE::lightBubbles(db, "c");
    ASSERT_EQ(light.size(), 2u);  // the value that is not JSON is skipped
    // The light read keeps only the first 3000 characters of a prompt. For a reply it keeps no
    // text, just the length of 10000, so code that uses light bubbles must not take an empty text
    // for an empty reply.
    EXPECT_EQ(light.at("u").text, longText.substr(0, 3000));
    EXPECT_EQ(light.at("a").text, "");
    EXPECT_EQ(light.at("a").textLength, 10000);
    EXPECT_EQ(light.at("a").toolRawArgs, std::nullopt);
    EXPECT_EQ(light.at("a").toolResult, std::nullopt);
    EXPECT_EQ(light.at("a").thinking, std::nullopt);
    // The reasoning text is left out but the flag survives, so the event list can still show that
    // there was some.
    EXPECT_TRUE(light.at("a").hasThinking);
    // Objects from both places are added up: two in "images" and one among the selected images
    // give 3, more than the array's own 2. The full read below must give the same count, though
    // only one of the three has a usable path.
    EXPECT_EQ(light.at("a").images, 3);
    EXPECT_EQ(light.at("a").outputTokens, 7);
    // This is the size of the whole stored value, so it exceeds the 10000 characters of the text
    // alone.
    EXPECT_GT(light.at("a").bytes, 10000);

    CE::Bubbles full = CE::fullBubbles(db, "c");
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full.at("a").text, longText);
    EXPECT_EQ(full.at("a").thinking, "hmm");
    EXPECT_EQ(full.at("a").toolResult, R"({"contents":"int x;"})");
    EXPECT_EQ(full.at("a").imagePaths, std::vector<std::string>{"/i.png"});
    EXPECT_EQ(full.at("a").images, 3);
    // This overload leaves tools unrendered; the one that takes a cache fills that field.
    EXPECT_FALSE(full.at("a").renderedTool);
    EXPECT_TRUE(CE::lightBubbles(db, "none").empty());
}

// The light read parses each value in C++ and must give what the statement that extracts every
// field inside SQLite gives; the values SQLite reads its own way are handed to the statement.
TEST(CursorEditor, LightReadMatchesTheStatement) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    const std::string accented = std::string(2999, 'a') + "\xC3\xA9\xC3\xA9 tail";  // cut inside the accents
    struct Case {
        const char* name;
        std::string value;
        bool readInC;  // false: only SQLite's reading of it is right
    };
    // The position of a case becomes its bubble id, and the checks after the loop name ids 1, 4
    // and 18, so new cases belong at the end. The type 4294967297 is 2^32 + 1: cut down to 32 bits
    // it would turn into 1, a prompt, and its text would wrongly be kept.
    const std::vector<Case> cases = {
        {"prompt", userBubble("Why does the cart test fail?"), true},
        {"long prompt", R"({"type":1,"text":")" + accented + R"("})", true},
        {"reply", R"({"type":2,"text":"Moved the rounding.","createdAt":"2025-06-01T10:00:00Z","thinking":{"text":"hmm"},
            "thinkingDurationMs":1800,"modelInfo":{"modelName":"claude-4.5-sonnet"},"tokenCount":{"inputTokens":5200,"outputTokens":310}})",
         true},
        {"tool", R"({"type":2,"timingInfo":{"clientStartTime":1760000000000},"toolFormerData":{"name":"edit_file","status":"completed",
            "params":"{\"relativeWorkspacePath\":\"src/cart.ts\"}","toolCallId":"tc1","result":"{}"},"images":[{"path":"/i.png"},1],
            "context":{"selectedImages":[{}]}})",
         true},
        {"repeated keys keep the first", R"({"type":1,"text":"first","type":2,"text":"second","modelInfo":{"modelName":"a","modelName":"b"}})", true},
        {"null fields", R"({"type":null,"createdAt":null,"timingInfo":{"clientStartTime":1760000000000},"text":null,"images":{}})", true},
        {"not an object", "[1,2,3]", true},
        {"type too wide for an int", R"({"type":4294967297,"text":"kept out"})", true},
        {"count written as text", R"({"type":2,"tokenCount":{"inputTokens":"5","outputTokens":" 7"}})", false},
        {"fraction", R"({"type":2,"thinkingDurationMs":1800.5,"createdAt":1760000000000.5})", false},
        {"boolean type", R"({"type":true,"text":"yes"})", false},
        {"type written as text", R"({"type":"1","text":"no text kept"})", false},
        {"parameters as an object", R"({"type":2,"toolFormerData":{"name":"read_file","params":{"targetFile":"a.c"}}})", false},
        {"key spelt with an escape", R"({"\u0074ype":1,"type":2,"text":"which type?"})", false},
        {"escaped NUL in the text", R"({"type":1,"text":"cut\u0000here"})", false},
        {"number beyond 64 bits", R"({"type":2,"tokenCount":{"inputTokens":123456789012345678901234}})", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"type\":1}", false},
        {"not UTF-8", "{\"type\":1,\"text\":\"caf\xE9\"}", false},
        {"not JSON", "{\"type\":1,", false},
    };
    {
        CursorDB w(path);
        // Values go in as blobs, so the malformed bytes, the byte-order mark and the broken JSON
        // reach the reader exactly as written.
        for (size_t i = 0; i < cases.size(); ++i)
            w.run("INSERT INTO cursorDiskKV VALUES(?, ?)", "bubbleId:c:" + std::to_string(i), SQLiteWriter::Blob{cases[i].value});
    }
    SQLiteDB db = SQLiteDB::openForReading(path);
    const CE::Bubbles fast = CE::lightBubbles(db, "c"), statement = CE::lightBubblesInSQL(db, "c");
    EXPECT_EQ(fast.size(), statement.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // An empty result means "let SQLite read this one", not "no bubble". If a value marked
        // false were accepted here, the two reads could drift apart without notice.
        EXPECT_EQ(CE::lightBubble(cases[i].value).has_value(), cases[i].readInC);
        const auto a = fast.find(std::to_string(i)), b = statement.find(std::to_string(i));
        // A value must be present in both results or in neither. The check has to come before the
        // field comparison, which would otherwise dereference an end iterator.
        ASSERT_EQ(a == fast.end(), b == statement.end());
        if (a != fast.end()) EXPECT_TRUE(CE::sameFields(a->second, b->second));
    }
    // The cut counts characters: 2999 letters and one é make 3000 characters but 3001 bytes. A cut
    // at byte 3000 would split the é and leave invalid UTF-8.
    EXPECT_EQ(fast.at("1").text, std::string(2999, 'a') + "\xC3\xA9");
    EXPECT_EQ(fast.at("4").text, "first");
    EXPECT_FALSE(fast.count("18"));  // not JSON: skipped by both
}

TEST(CursorEditor, IncrementalReadFetchesOnlyWhatChanged) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    // This writer stays open for the whole test, and each step opens a fresh reader to see what
    // was written since the last one.
    CursorDB w(path);
    for (int i = 0; i < 10; ++i) w.bubble("c", "b" + std::to_string(i), userBubble("text " + std::to_string(i)));
    w.bubble("c", "bad", "{broken");
    w.bubble("c", "t", R"({"type":2,"toolFormerData":{"name":"edit_file_v2","params":"{\"targetFile\":\"/a.c\"}"}})");

    std::optional<CE::BubbleCache> cache;
    {
        SQLiteDB db = SQLiteDB::openForReading(path);
        // With no cache everything is read: ten prompts and one tool bubble are parsed, and the
        // broken value makes the twelfth size. The returned cache is what the next call compares
        // against, so each step must pass on the newest one.
        auto [bubbles, first] = CE::fullBubbles(db, "c", {}, std::nullopt, "/w");
        EXPECT_EQ(bubbles.size(), 11u);
        EXPECT_EQ(first.sizes.size(), 12u);  // the broken value is sized, never read
        ASSERT_TRUE(bubbles.at("t").renderedTool);
        // The tool is rendered during the read, with the version suffix gone from its name.
        EXPECT_EQ(bubbles.at("t").renderedTool->toolName, "edit_file");
        cache = first;
    }

    // One new bubble: the size query and one key read.
    w.bubble("c", "b10", userBubble("new"));
    {
        SQLiteDB db = SQLiteDB::openForReading(path);
        StatementCounter counter(db);
        auto [bubbles, next] = CE::fullBubbles(db, "c", {}, cache, "/w");
        EXPECT_EQ(bubbles.size(), 12u);
        EXPECT_EQ(bubbles.at("b10").text, "new");
        // The count is the point of the test: a correct result that came from reading the whole
        // composer again would otherwise pass unnoticed.
        EXPECT_EQ(counter.statements.size(), 2u);
        cache = next;
    }

    // A recent bubble is read again though its size is the same; a deleted one leaves even when recent.
    w.bubble("c", "b1", userBubble("TEXT 1"));
    w.remove("bubbleId:c:b2");
    {
        SQLiteDB db = SQLiteDB::openForReading(path);
        StatementCounter counter(db);
        // "text 1" and "TEXT 1" have the same length, so comparing sizes would keep the stale
        // text. Naming b1 as recent forces the read, while b2 is gone from the sizes and must not
        // come back out of the cache.
        auto [bubbles, next] = CE::fullBubbles(db, "c", {"b1", "b2"}, cache, "/w");
        EXPECT_EQ(bubbles.at("b1").text, "TEXT 1");
        EXPECT_EQ(bubbles.count("b2"), 0u);
        EXPECT_EQ(counter.statements.size(), 2u);
        cache = next;
    }

    // Most changed: one whole read.
    for (int i = 0; i < 8; ++i) w.bubble("c", "b" + std::to_string(i), userBubble("changed longer " + std::to_string(i)));
    {
        // Eight of the thirteen stored values have a new size or are new since the last cache; b2
        // is one of them, written again after its removal.
        SQLiteDB db = SQLiteDB::openForReading(path);
        StatementCounter counter(db);
        auto [bubbles, next] = CE::fullBubbles(db, "c", {}, cache, "/w");
        EXPECT_EQ(bubbles.at("b7").text, "changed longer 7");
        EXPECT_EQ(counter.statements.size(), 2u);  // the sizes and the whole read
        // The range condition tells the whole read from a fetch by single keys, as both would make
        // two statements.
        EXPECT_NE(counter.statements.back().find("key >= ?"), std::string::npos);
    }
}

TEST(CursorEditor, IncrementalReadKeepsTheCacheWhenSizesCannotBeRead) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    { CursorDB w(path); w.bubble("c", "b", userBubble("kept")); }
    SQLiteDB db = SQLiteDB::openForReading(path);
    auto [bubbles, cache] = CE::fullBubbles(db, "c", {}, std::nullopt, std::nullopt);
    ASSERT_EQ(bubbles.size(), 1u);
    // A connection whose table is gone fails the size query.
    TempDir other;
    { CursorDB w(other.path() + "/state.vscdb"); w.exec("DROP TABLE cursorDiskKV;"); }
    SQLiteDB broken = SQLiteDB::openForReading(other.path() + "/state.vscdb");
    // A failed size query must not look like a composer whose bubbles were all deleted. The cached
    // bubbles come back instead, with their sizes unchanged, so a later read still has a valid
    // base to compare with.
    auto [again, kept] = CE::fullBubbles(broken, "c", {}, cache, std::nullopt);
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(again.at("b").text, "kept");
    EXPECT_EQ(kept.sizes, cache.sizes);
}

TEST(CursorEditor, EventsOfBubbles) {
    CE::Doc doc;
    // The headers set the order of the events. "gone" has no bubble and "x" has a type that is
    // neither prompt nor reply, so neither makes an event.
    doc.headers = {{"u", 1}, {"a", 2}, {"t", 2}, {"k", 2}, {"gone", 1}, {"x", 3}};
    CE::Bubbles bubbles;
    bubbles["u"] = CE::bubble(obj(R"({"type":1,"text":" hi ","images":[{"path":"/p.png"}]})"));
    // The type 0 in this bubble says nothing useful, but it is still shown as a reply, as its
    // header's type 2 says. It yields three events: reasoning, text and tool.
    bubbles["a"] = CE::bubble(obj(R"({"type":0,"text":"answer","thinking":{"text":"think"},"modelInfo":{"modelName":" default "},
        "tokenCount":{"inputTokens":3,"outputTokens":4},"toolFormerData":{"name":"read_file","params":{"targetFile":"a.c"}}})"));
    bubbles["t"] = CE::bubble(obj(R"({"type":2,"tokenCount":{"outputTokens":9},"toolFormerData":{"name":"run_terminal_cmd","status":"running"}})"));
    bubbles["k"] = CE::bubble(obj(R"({"type":2,"tokenCount":{"outputTokens":120}})"));
    bubbles["x"] = CE::bubble(obj(R"({"type":3,"text":"ignored"})"));

    using K = TesselEvent::Kind;
    auto kinds = [](const std::vector<TesselEvent>& events) {
        std::vector<K> out;
        for (const TesselEvent& e : events) out.push_back(e.kind);
        return out;
    };
    std::vector<TesselEvent> light = CE::events(doc, bubbles, "/w", false, nullptr);
    // The last event comes from "k", which has 120 output tokens and no text or tool. The light
    // list shows it as reasoning; the full list below leaves it out because there is no text to
    // show.
    EXPECT_EQ(kinds(light), (std::vector<K>{K::user, K::thinking, K::assistant, K::tool, K::tool, K::thinking}));
    EXPECT_EQ(light[0].text, " hi ");
    EXPECT_EQ(light[0].imagePaths, std::vector<std::string>{"/p.png"});
    EXPECT_EQ(light[1].text, "");
    // A light list never shows the reply itself, only this placeholder, even though the bubble
    // passed in has its text.
    EXPECT_EQ(light[2].text, "(reply)");
    EXPECT_EQ(light[2].model, "auto");
    EXPECT_EQ(light[2].tokens->output, 4);
    // Tokens go on one event per bubble, or a sum over the events would count them twice.
    EXPECT_FALSE(light[3].tokens);  // the text event has the bubble's tokens
    EXPECT_EQ(light[3].file->path, "/w/a.c");
    EXPECT_EQ(light[4].toolStatus, TesselEvent::ToolStatus::pending);
    EXPECT_EQ(light[4].tokens->output, 9);  // a tool without text carries them
    EXPECT_EQ(light[5].tokens->output, 120);

    std::vector<TesselEvent> full = CE::events(doc, bubbles, "/w", true, nullptr);
    EXPECT_EQ(kinds(full), (std::vector<K>{K::user, K::thinking, K::assistant, K::tool, K::tool}));
    EXPECT_EQ(full[1].text, "think");
    EXPECT_EQ(full[2].text, "answer");
    EXPECT_TRUE(full[3].toolInput.has_value());
}

TEST(CursorEditor, ToolCallsAndFileOperations) {
    TempDir dir;
    const std::string path = dir.path() + "/state.vscdb";
    {
        CursorDB w(path);
        w.kv("composer.content.before", "a\nold\nz\n");
        w.kv("composer.content.after", "a\nnew\nz\n");
    }
    SQLiteDB db = SQLiteDB::openForReading(path);
    auto tool = [](const std::string& json) { return CE::bubble(obj(R"({"type":2,"toolFormerData":)" + json + "}")); };
    using Op = TesselFileOp::Op;

    // The result holds only two content ids. With the database, both texts are loaded and
    // compared: the lines "a" and "z" are equal, so the one hunk is "old" to "new".
    CE::Bubble edit = tool(R"({"name":"edit_file","params":"{\"relativeWorkspacePath\":\"src/a.c\"}",
        "result":"{\"beforeContentId\":\"before\",\"afterContentId\":\"after\"}"})");
    TesselEvent withDB = CE::toolEvent(edit, "/w", true, &db);
    EXPECT_EQ(withDB.file->op, Op::edit);
    EXPECT_EQ(withDB.file->path, "/w/src/a.c");
    EXPECT_EQ(withDB.file->hunks, (std::vector<EditPair>{{"old", "new"}}));
    EXPECT_EQ(withDB.toolResult, "Edited file");
    // Without the database the raw-argument rules apply: nothing there, an edit without hunks.
    TesselEvent noDB = CE::toolEvent(edit, "/w", true, nullptr);
    EXPECT_EQ(noDB.file->op, Op::edit);
    EXPECT_TRUE(noDB.file->hunks.empty());
    // Light: the path only.
    EXPECT_FALSE(CE::toolEvent(edit, "/w", false, &db).toolResult);

    CE::Bubble created = tool(R"({"name":"edit_file","params":"{\"targetFile\":\"/n.c\"}","result":"{\"afterContentId\":\"after\"}"})");
    // With an after id and no before id there was no earlier file, so the event is a write of the
    // whole content and not an edit. The path is absolute, so no working folder is needed.
    TesselEvent write = CE::toolEvent(created, std::nullopt, true, &db);
    EXPECT_EQ(write.file->op, Op::write);
    EXPECT_EQ(write.file->content, "a\nnew\nz\n");
    EXPECT_EQ(write.file->isCreate, true);

    struct Case {
        const char* call;
        std::optional<Op> op;
        const char* detail;  // content, diff or the new side of the one hunk
    };
    // No operation means the event must have no file at all. A null detail checks the operation
    // only, while an empty one is a real expectation: the patch adds a file without any lines, so
    // its content is empty. In the diff case the chunk without a diffString is skipped and the
    // other two are joined by a line break.
    const Case cases[] = {
        {R"({"name":"apply_patch","rawArgs":"{\"path\":\"/p\",\"patch\":\"*** Add File: /p\"}","result":"{}"})", Op::write, ""},
        {R"({"name":"search_replace","rawArgs":{"file_path":"/s","old_string":"a","new_string":"b"}})", Op::edit, "b"},
        {R"({"name":"write","params":{"file_path":"/f","contents":"all"}})", Op::write, "all"},
        {R"({"name":"edit_file","params":{"targetFile":"/d"},"result":{"diff":{"chunks":[{"diffString":"-a"},{"x":1},{"diffString":"+b"}]}}})",
         Op::patch, "-a\n+b"},
        {R"({"name":"delete_file","params":{"targetFile":"/gone"}})", Op::delete_, nullptr},
        {R"({"name":"read_file","params":{"relativeWorkspacePath":"  ","target_file":"/x"}})", std::nullopt, nullptr},
        {R"({"name":"codebase_search","params":{"targetFile":"/x"}})", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        TesselEvent e = CE::toolEvent(tool(c.call), "/w", true, nullptr);
        ASSERT_EQ(e.file.has_value(), c.op.has_value()) << c.call;
        if (!c.op) continue;
        EXPECT_EQ(e.file->op, *c.op) << c.call;
        if (!c.detail) continue;
        if (*c.op == Op::write) EXPECT_EQ(e.file->content, c.detail) << c.call;
        if (*c.op == Op::patch) EXPECT_EQ(e.file->diff, c.detail) << c.call;
        if (*c.op == Op::edit) EXPECT_EQ(e.file->hunks.at(0).second, c.detail) << c.call;
    }
}

TEST(CursorEditor, ResultTexts) {
    // A null literal stands for a call without a result, which differs from a result that is JSON
    // null. The pointer refers to the local value, which outlives the call.
    auto render = [](const char* json, std::optional<std::string> status = std::nullopt) {
        std::optional<JSONValue> v = json ? JSONText::parse(json) : std::nullopt;
        return CE::renderResult(v ? &*v : nullptr, status);
    };
    // The status is used when there is no result to describe; without either, there is no text at
    // all.
    EXPECT_EQ(render(nullptr, "cancelled"), "Cancelled");
    EXPECT_EQ(render(nullptr), std::nullopt);
    EXPECT_EQ(render(R"("  ")"), std::nullopt);
    EXPECT_EQ(render(R"({"output":"ok","exitCode":0})"), "ok\n(exit 0)");
    // A rejection hides the output that came with it.
    EXPECT_EQ(render(R"({"output":"ok","rejected":true})"), "Rejected by user");
    EXPECT_EQ(render(R"({"afterContentId":"a"})"), "Created file");
    // Missing or wrongly typed fields become empty but keep their line, so the second entry
    // renders as "[] ". The references below do the same: title, else url, else an empty line.
    EXPECT_EQ(render(R"({"finalTodos":[{"status":"done","content":"tests"},{"content":7}]})"), "[done] tests\n[] ");
    EXPECT_EQ(render(R"({"references":[{"title":"Doc"},{"url":"https://x"},{}]})"), "Doc\nhttps://x\n");
    EXPECT_EQ(render(R"({"markdown":"# hi"})"), "# hi");
    EXPECT_EQ(render("42"), "42");
}

TEST(CursorEditor, ComposerSummary) {
    CE::Doc doc = CE::doc(obj(R"({"fullConversationHeadersOnly":[{"bubbleId":"u","type":1},{"bubbleId":"a","type":2}],
        "unifiedMode":"agent","contextUsagePercent":42.4,"contextTokenLimit":200000,"totalLinesAdded":12,"totalLinesRemoved":3,
        "status":"aborted","generatingBubbleIds":["a"],"subagentInfo":{"parentComposerId":"p"},"repoPath":"/ignored",
        "trackedGitRepos":[{"repoPath":"/repo","branches":[{"branchName":"main"}]}],"modelConfig":{"modelName":"gpt-5"}})"));
    CE::Bubbles bubbles;
    bubbles["u"] = CE::bubble(obj(R"({"type":1,"text":"make it fast","createdAt":1760000000000})"));
    // The bubbles are parsed straight from JSON here, so the test sets their stored sizes by hand
    // for the total below.
    bubbles["u"].bytes = 100;
    bubbles["a"] = CE::bubble(obj(R"({"type":2,"text":"done","createdAt":1760000060000,"tokenCount":{"inputTokens":10,"outputTokens":5}})"));
    bubbles["a"].bytes = 250;
    CE::WorkspaceIndex index;
    index.names["c"] = "Refactor";
    index.transcriptCwd["c"] = "/from/cli";

    std::optional<SessionSummary> s = CE::summary("/db", "c", doc, bubbles, 5000, index);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cwd, "/repo");  // the repository before the CLI's folder
    EXPECT_EQ(s->gitBranch, "main");
    EXPECT_EQ(s->generatedTitle, "Refactor");
    EXPECT_EQ(s->source, "Subagent");
    EXPECT_EQ(s->parentID, "p");
    EXPECT_TRUE(s->isProgrammatic);
    // The document's 5000 bytes plus 100 and 250 for the two bubbles.
    EXPECT_EQ(s->sizeBytes, 5350);
    EXPECT_EQ(s->storage.kind, StorageRef::Kind::sqliteRow);
    EXPECT_EQ(s->createdAt, 1760000000.0);
    // The document has no dates of its own, so the first and last bubble give them, 60 seconds
    // apart.
    EXPECT_EQ(s->updatedAt, 1760000060.0);
    // There is a parent but no type, so the general word is shown.
    EXPECT_EQ(s->extras.find("Subagent")->second, "subagent");
    EXPECT_EQ(s->extras.find("Mode")->second, "Agent");
    EXPECT_EQ(s->extras.find("Context")->second, "42% of 200k tokens");
    // The sign before the 3 is the Unicode minus U+2212, not a hyphen; a search for "-3" would not
    // match.
    EXPECT_EQ(s->extras.find("Lines")->second, "+12 / \u22123");
    // Bubbles still being generated win over the stored status "aborted".
    EXPECT_EQ(s->extras.find("Status")->second, "Generating");
    EXPECT_EQ(s->models.size(), 1u);
    // The search text is in lower case, so the title "Refactor" is found as "refactor".
    EXPECT_NE(s->searchText.get().find("refactor"), std::string::npos) << s->searchText.get();

    // No "Context" without a limit, no "Lines" for nothing changed.
    doc.contextLimit = 0;
    doc.linesAdded = 0;
    doc.linesRemoved = 0;
    s = CE::summary("/db", "c", doc, bubbles, 0, index);
    EXPECT_EQ(s->extras.find("Context"), s->extras.end());
    EXPECT_EQ(s->extras.find("Lines"), s->extras.end());

    // Nothing to show: bubbles all missing, or only reasoning.
    EXPECT_FALSE(CE::summary("/db", "c", doc, {}, 0, index));
    CE::Bubbles reasoning;
    reasoning["a"] = CE::bubble(obj(R"({"type":2,"thinking":{"text":"..."}})"));
    // The headers still list two bubbles, but neither a prompt nor a reply can be shown, so there
    // is no summary instead of an empty one.
    EXPECT_FALSE(CE::summary("/db", "c", doc, reasoning, 0, index));
}

TEST(CursorEditor, WorkspaceIndex) {
    TempDir dir;
    const std::string user = dir.path() + "/User";
    const std::string ws = user + "/workspaceStorage";
    ludrel::testing::writeText(ws + "/a1/workspace.json", R"({"folder":"file:///work/one%20app"})");
    ludrel::testing::writeText(dir.path() + "/work/app.code-workspace", R"({"folders":[{"path":"../api"},{"path":"/second"}]})");
    // The folder is a file URI, so the temporary path must be percent-encoded; the reader decodes
    // it again, as it turns %20 into a space for a1.
    ludrel::testing::writeText(ws + "/m1/workspace.json", R"({"workspace":"file://)" + Trash::percentEncodePath(dir.path()) + R"(/work/app.code-workspace"})");
    ludrel::testing::writeText(ws + "/r1/workspace.json", R"({"folder":"vscode-remote://ssh-remote+box/home/x"})");
    ludrel::testing::writeText(ws + "/z9/workspace.json", R"({"folder":"/zz"})");
    ludrel::testing::writeText(ws + "/bad/workspace.json", "not json");
    {
        CursorDB m(ws + "/m1/state.vscdb");
        m.item("composer.composerData", R"({"allComposers":[{"composerId":"both","name":"Multi"},{"composerId":"multi","name":"M"}]})");
        CursorDB a(ws + "/a1/state.vscdb");
        a.item("composer.composerData", R"({"allComposers":[{"composerId":"both","name":"  "},{"composerId":"g1"},{"name":"no id"}]})");
    }
    const std::map<std::string, CE::WorkspaceFolder> folders = CE::workspaceFolders(user);
    // Six workspace files leave three folders: the remote one and the one that is not JSON drop
    // out. The flag marks a workspace file with several folders, of which the first counts;
    // "../api" is resolved from the folder that holds that file, so it lands beside "work".
    EXPECT_EQ(folders, (std::map<std::string, CE::WorkspaceFolder>{
                           {"a1", {"/work/one app", false}}, {"m1", {dir.path() + "/api", true}}, {"z9", {"/zz", false}}}));

    TempDir g;
    CursorDB global(g.path() + "/state.vscdb");
    // g1 is also listed in workspace a1, whose folder is /work/one app. The global header names z9
    // instead, and the header has to win.
    global.header("g1", 1, "z9", R"({"workspaceIdentifier":{"uri":{"fsPath":"  "}},"name":"Global name"})");
    global.header("g2", 1, "nowhere", R"({"name":"x"})");
    global.header("g3", 1, "", R"({"workspaceIdentifier":{"uri":{"fsPath":"/abs"}}})");
    SQLiteDB db = SQLiteDB::openForReading(g.path() + "/state.vscdb");
    CE::WorkspaceIndex index = CE::workspaceIndex(user, &db, {{"t", "/cli"}});
    EXPECT_EQ(index.cwd.at("both"), "/work/one app");  // the single-folder workspace wins
    EXPECT_EQ(index.names.at("both"), "Multi");          // a blank name replaces nothing
    EXPECT_EQ(index.cwd.at("multi"), dir.path() + "/api");
    EXPECT_EQ(index.cwd.at("g1"), "/zz");  // blank folder: the header's workspace
    EXPECT_EQ(index.names.at("g1"), "Global name");
    // The header names a workspace that is not among the folders, so g2 gets no folder at all
    // instead of a guess.
    EXPECT_EQ(index.cwd.count("g2"), 0u);
    EXPECT_EQ(index.cwd.at("g3"), "/abs");
    // Folders known from transcripts stay in a map of their own and do not mix with cwd, so the
    // summary can rank them below other sources.
    EXPECT_EQ(index.transcriptCwd, (std::map<std::string, std::string>{{"t", "/cli"}}));
    EXPECT_EQ(index.folders.size(), 3u);
    // g3 appears only in the global headers, so without a global database it must be missing, and
    // the null pointer itself must be accepted.
    EXPECT_EQ(CE::workspaceIndex(user, nullptr, {}).cwd.count("g3"), 0u);
}

}  // namespace cursor_editor_tests
