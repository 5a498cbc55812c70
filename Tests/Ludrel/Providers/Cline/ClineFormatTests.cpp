/*
 * Pins down how a Cline task log is read, counted and drawn. Most tests feed a small hand-written
 * JSON log through parse(), which yields the messages, and then follow one of two paths:
 * ClineFormat::requests() for token and cost accounting, or ClineRender::events() and then
 * ClineRender::transcript() for the rows a user sees. File changes take a side path, where
 * ClineFormat::interpret() and ops() turn edit bodies and tool inputs into operations that
 * opsText() prints as one comparable string. The order of the messages in a log matters
 * throughout, since ids, usage and results depend on a message's place. The parsed documents live
 * in a static store inside parse(), because the messages refer back to them.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Text.h"

using namespace ludrel;
using ludrel::testing::TempDir;

namespace {

// The text must be valid JSON with an array at its top, since both the parse result and the array
// are dereferenced unchecked. A typing slip in a test log therefore breaks here and not at an
// expectation.
std::vector<ClineFormat::Message> parse(std::string_view json) {
    // Static, so a document outlives the call that parsed it. With a local vector the returned
    // messages would refer to freed JSON as soon as the helper returned. Documents pile up until
    // the test program ends, which is fine for logs this small.
    static std::vector<JSONValue> keep;  // the messages point into their document
    keep.push_back(*JSONText::parse(json));
    return ClineFormat::messages(*keep.back().array());
}

// Flattens operations into one string so that a table row can state the whole expected result,
// order included. An edit of p that turns a into b prints as "edit p [a→b];", two operations print
// one after the other, and no operations give the empty string.
std::string opsText(const std::vector<TesselFileOp>& ops) {
    std::string out;
    for (const TesselFileOp& o : ops) {
        // Indexed by the numeric value of the operation, so the words must stay in the order of
        // the enum. A new enum value needs a word here too, or the index runs past the array.
        static const char* names[] = {"read", "write", "edit", "patch", "delete"};
        out += std::string(names[static_cast<int>(o.op)]) + " " + o.path;
        // Content that is set but empty still prints " =", so "write b.txt =;" can be told apart
        // from an operation that carries no content at all.
        if (o.content) out += " =" + *o.content;
        // Three states: unset prints nothing, true prints "(new)" and false prints "(over)". The
        // tool inputs further down leave it unset for a write, while the newFileCreated and
        // editedExistingFile payloads set it.
        if (o.isCreate) out += *o.isCreate ? " (new)" : " (over)";
        for (const EditPair& h : o.hunks) out += " [" + h.first + "→" + h.second + "]";
        out += ";";
    }
    return out;
}

}  // namespace

TEST(ClineFormat, MessagesKeepTheirPlaceAndFields) {
    // The number and the string at the front are no messages, but they still take up places: the
    // first message kept has index 2, not 0. Ids built from the index later on rely on this. The
    // two times are one moment, written once as a number of milliseconds and once as text in
    // seconds.
    const auto list = parse(R"([1, "x", {"type": "ask", "ask": "followup", "ts": 1764500000000, "partial": 1,
        "reasoning": "  ", "images": ["a", 2]}, {"say": "text", "ts": "1764500000", "modelInfo": {"modelId": ""},
        "images": ["data:image/png;base64,AA"], "partial": "true"}, {"type": "ask"}])");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].index, 2);
    EXPECT_TRUE(list[0].isAsk);
    EXPECT_EQ(list[0].kind, "followup");
    // The number 1 sets the flag here, while the text "true" on the next message does not.
    EXPECT_TRUE(list[0].partial);
    // Reasoning of nothing but spaces counts as absent, so no blank thinking item can come of it.
    EXPECT_FALSE(list[0].reasoning);
    EXPECT_TRUE(list[0].images.empty());
    EXPECT_EQ(list[1].index, 3);
    EXPECT_FALSE(list[1].isAsk);
    EXPECT_EQ(list[1].kind, "text");
    EXPECT_EQ(list[0].ts, list[1].ts);
    EXPECT_FALSE(list[1].partial);
    EXPECT_FALSE(list[1].modelID);
    EXPECT_EQ(list[1].images.size(), 1u);
    // An ask that names no kind is kept with an empty kind instead of being dropped, so the list
    // still shows that a message stood there.
    EXPECT_EQ(list[2].kind, "");

    TempDir dir;
    // An empty file, an object at the top and a cut-off array all fail to load. That differs from
    // the valid "[]" below, which loads and simply holds no messages, so a caller can tell a
    // broken log from an empty one.
    for (std::string_view bad : {"", "{}", "[1,"}) EXPECT_FALSE(ClineFormat::loadMessages(dir.file("bad.json", bad))) << bad;
    EXPECT_TRUE(ClineFormat::loadMessages(dir.file("empty.json", "[]"))->messages.empty());
    EXPECT_FALSE(ClineFormat::loadMessages(dir.path() + "/missing.json"));
}

// A prompt loses the wrapper tags around it and the environment block the extension appends, but
// only where the block is closed: an opening tag without its end stays in the text, so nothing the
// user wrote after it is lost. A wrapper is recognised with attributes as well, as in the "act"
// case.
TEST(ClineFormat, PromptsAndWorkingFolder) {
    struct Case {
        std::string_view in, want;
    } cases[] = {
        {"<task>\nFix the cart\n</task>", "Fix the cart"},
        {"Fix it\n<environment_details>\n# Current Working Directory (/w) Files\n</environment_details>", "Fix it"},
        {"<user_input mode=\"act\">Go</user_input>", "Go"},
        {"<feedback>\nMore tests\n</feedback>", "More tests"},
        {"Keep <environment_details>open", "Keep <environment_details>open"},
        // The inner text starts with a line break, so the task element keeps its tags.
        {"<user_input>\n<task>x</task>\n</user_input>", "<task>x</task>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClineFormat::cleanPrompt(c.in), c.want) << c.in;

    // The path may hold spaces, so it runs to the closing bracket and not to the first blank.
    EXPECT_EQ(ClineFormat::workspaceDirectory("# Current Working Directory (/home/u/my app) Files\n"), "/home/u/my app");
    // A relative path is not accepted, and the search goes on past it to the next heading, which
    // gives /w. A path broken by a line feed is refused as well, and with no other heading left
    // the answer is empty.
    EXPECT_EQ(ClineFormat::workspaceDirectory("Current Working Directory (rel) Files Current Workspace Directory (/w)"), "/w");
    EXPECT_FALSE(ClineFormat::workspaceDirectory("Current Working Directory (/a\nb)"));
}

TEST(ClineFormat, RequestsPairStartsWithFinishes) {
    // Nine rows give six requests, in log order. The finish row is merged into a start, the ask of
    // the same name is no request, and the condense row with a cost of 0 adds nothing. The deleted
    // requests and the condense row with a cost are kept for their usage, though they are not
    // calls.
    const auto list = parse(R"([
        {"say": "api_req_started", "ts": 1000, "text": "{\"tokensIn\": 1000, \"cacheReads\": 800, \"cacheWrites\": 100}"},
        {"say": "api_req_started", "ts": 2000, "text": "{\"tokensIn\": 500}", "modelInfo": {"modelId": "m1"}},
        {"say": "deleted_api_reqs", "text": "{\"tokensIn\": 10, \"cost\": 0.5}"},
        {"say": "api_req_finished", "text": "{\"cost\": 0.02, \"tokensOut\": 7}"},
        {"say": "api_req_started", "text": "not json"},
        {"type": "ask", "ask": "api_req_started", "text": "{\"tokensIn\": 9}"},
        {"say": "condense_context", "contextCondense": {"cost": 0.01}},
        {"say": "condense_context", "contextCondense": {"cost": 0}},
        {"say": "api_req_started", "text": "{\"tokensIn\": \"1200\", \"cancelReason\": \"user_cancelled\"}"}])");
    const std::vector<ClineFormat::Request> r = ClineFormat::requests(list);
    ASSERT_EQ(r.size(), 6u);
    // The row names no protocol, so its tokensIn is taken to include the cache: 1000 - 800 read -
    // 100 written leaves 100.
    EXPECT_EQ(r[0].tokens.input, 100);
    // Finished without a finish row of its own; the one finish row in the log belongs to the
    // second start.
    EXPECT_TRUE(r[0].finished);
    EXPECT_EQ(r[1].tokens.input, 500);
    // The finish row follows the second start, so its 7 output tokens and its cost land there. The
    // merge adds to what the start already said: the input of 500, the model and the time 2000 all
    // stay.
    EXPECT_EQ(r[1].tokens.output, 7);
    EXPECT_EQ(r[1].cost, 0.02);
    EXPECT_EQ(r[1].model, "m1");
    EXPECT_EQ(r[1].ts, 2000);
    EXPECT_FALSE(r[2].isCall);
    EXPECT_TRUE(r[3].isCall);
    // Text that is not JSON still marks a call that was made, but one with no usage and no sign of
    // an end.
    EXPECT_FALSE(r[3].hasUsage || r[3].finished);
    EXPECT_EQ(r[4].cost, 0.01);
    EXPECT_FALSE(r[4].isCall);
    EXPECT_EQ(r[5].tokens.input, 0);  // a count written as text is no count
    EXPECT_FALSE(r[5].hasUsage);
    // It has no usable count, yet it is finished, because its text gives a reason for the cancel.
    // Compare the unreadable row above, which stays open.
    EXPECT_TRUE(r[5].finished);
}

// Roo Code and Kilo Code name each request's protocol: an Anthropic-protocol "tokensIn" already
// leaves the cache out, an OpenAI one holds it. A request the log holds twice (again exactly, or
// partial and then whole with the same usage or time) is one call, and a count is a whole number of at least 0.
TEST(ClineFormat, InputByProtocolReplaysOnceAndOnlyCounts) {
    // Each row of the table is a whole log with the sum and the number of calls it must give.
    // Checking both catches two opposite mistakes: a replay counted twice raises the sum and the
    // calls, while two real requests merged into one lower them.
    struct Case {
        const char* name;
        const char* log;
        // Worked from the logs: under the OpenAI protocol 12000 - 9000 cached leaves 3000, under
        // Anthropic's 1150 stays as it is. Where only the second request names Anthropic, the
        // first follows it, so 12000 + 100 gives 12100; the protocol has to be settled over the
        // whole log before an earlier row is counted. A partial row with its own usage is kept, so
        // 10 + 30 gives 40.
        TokenUsage want;
        // Counts rows that survive as calls, whether or not their numbers were usable. In the case
        // of bad counts the first request adds 0 to each sum and still counts, so 2 calls give an
        // input of 30. In the exact replay, the third row differs from the first two in time
        // alone, and that makes it a second call.
        size_t calls;
    } cases[] = {
        {"anthropic protocol", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":1150,\"tokensOut\":200,\"cacheWrites\":3000,\"cacheReads\":9000,\"cost\":0.05}"}])",
         {.input = 1150, .output = 200, .cacheRead = 9000, .cacheWrite = 3000}, 1},
        {"openai protocol", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"openai\",\"tokensIn\":12000,\"tokensOut\":200,\"cacheWrites\":0,\"cacheReads\":9000,\"cost\":0.05}"}])",
         {.input = 3000, .output = 200, .cacheRead = 9000}, 1},
        {"a request without one takes the task's", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"tokensIn\":12000,\"tokensOut\":1,\"cacheReads\":9000}"},
            {"ts": 2000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":100,\"tokensOut\":1,\"cacheReads\":50}"}])",
         {.input = 12100, .output = 2, .cacheRead = 9050}, 2},
        {"an Anthropic provider", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"tokensIn\":12000,\"tokensOut\":1,\"cacheReads\":9000}",
             "modelInfo": {"providerId": "anthropic", "modelId": "claude-sonnet-4-5"}}])",
         {.input = 12000, .output = 1, .cacheRead = 9000}, 1},
        {"no protocol at all", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"tokensIn\":12000,\"tokensOut\":1,\"cacheReads\":9000}"}])",
         {.input = 3000, .output = 1, .cacheRead = 9000}, 1},
        {"replayed exactly", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1001, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 20, .output = 10}, 2},
        {"counts that are not counts", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":\"7777\",\"tokensOut\":12.5,\"cacheReads\":-40,\"cacheWrites\":true}"},
            {"ts": 2000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":30,\"tokensOut\":4.0}"}])",
         {.input = 30, .output = 4}, 2},
        {"a partial row, then the same request whole", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1004, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"request\":\"Fix it\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 10, .output = 5}, 1},
        {"a partial row, then the same message whole with its final usage", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":2}"},
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 10, .output = 5}, 1},
        {"a partial row, then another request", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 2000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":30,\"tokensOut\":4,\"cost\":0.02}"}])",
         {.input = 40, .output = 9}, 2},
        {"partial rows of one time growing, then the message whole", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":1}"},
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":3}"},
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 10, .output = 5}, 1},
        {"two partial rows of the next complete row's usage", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1002, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1004, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"request\":\"Fix it\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 10, .output = 5}, 1},
        {"a partial row of a time after the complete row of that time", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":2}"}])",
         {.input = 10, .output = 5}, 1},
        {"a partial row of its own before another that the complete row writes whole", R"([
            {"ts": 1000, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":7,\"tokensOut\":1,\"cost\":0.001}"},
            {"ts": 1002, "type": "say", "say": "api_req_started", "partial": true, "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"},
            {"ts": 1004, "type": "say", "say": "api_req_started", "text": "{\"apiProtocol\":\"anthropic\",\"tokensIn\":10,\"tokensOut\":5,\"cost\":0.01}"}])",
         {.input = 17, .output = 6}, 2},
    };
    for (const Case& c : cases) {
        TokenUsage sum;
        size_t calls = 0;
        for (const ClineFormat::Request& r : ClineFormat::requests(parse(c.log))) {
            sum += r.tokens;
            // Adds 1 for a call and 0 otherwise, as a bool converts to a number.
            calls += r.isCall;
        }
        EXPECT_EQ(sum, c.want) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    // The task's entry names the provider where its messages do not.
    const auto plain = parse(R"([{"ts": 1, "type": "say", "say": "api_req_started", "text": "{\"tokensIn\":900,\"cacheReads\":800}"}])");
    // The second argument is only a hint from outside the log. With "claude-code" the 900 is taken
    // as already free of cache; with "openrouter" it becomes 900 - 800 = 100.
    EXPECT_EQ(ClineFormat::requests(plain, "claude-code")[0].tokens.input, 900);
    EXPECT_EQ(ClineFormat::requests(plain, "openrouter")[0].tokens.input, 100);
    // More cache than input would give 500 - 800 = -300, and the result is held at 0 so that a
    // faulty log cannot pull a total down.
    EXPECT_EQ(ClineFormat::inputTokens(500, 0, 800, ClineFormat::Protocol::openai), 0);
}

TEST(ClineFormat, ModelOfTheAPIHistoryTailThenHead) {
    TempDir dir;
    // The line breaks here are the two characters backslash and n, as they stand inside a JSON
    // string in the file. The later tail text has real line breaks, so the search has to cope with
    // both forms in the raw text.
    const std::string head = "[{\"text\": \"# Current Mode\\n<slug>code</slug>\\n<model>claude-x</model>\"}";
    // The padding puts 300000 spaces between the start and the end of the file. The name sits at
    // the very start, so a look at the end alone finds nothing and the head has to be read too.
    std::string big = head + std::string(300000, ' ') + "]";
    EXPECT_EQ(ClineFormat::apiHistoryModel(dir.file("a.json", big)), "claude-x");
    // Both ends name a model and the one at the end wins, being the later one in the history. The
    // spaces around the name are trimmed. The text is not valid JSON as a whole, which shows that
    // the search does not depend on parsing the file.
    const std::string both = head + std::string(300000, ' ') + "# Current Mode\n<model> tail-model </model>]";
    EXPECT_EQ(ClineFormat::apiHistoryModel(dir.file("b.json", both)), "tail-model");
    // The model tag has to come close after the heading: 700 spaces between them are too many.
    // This keeps an unrelated tag further on from being taken for the model.
    EXPECT_FALSE(ClineFormat::apiHistoryModel(dir.file("c.json", "# Current Mode" + std::string(700, ' ') + "<model>x</model>")));
    // A name of 200 characters is refused, not cut short.
    EXPECT_FALSE(ClineFormat::apiHistoryModel(dir.file("d.json", "# Current Mode <model>" + std::string(200, 'm') + "</model>")));
}

TEST(ClineFormat, EditBodies) {
    // The line with the start number and the dashes under it belong to the format and not to the
    // searched text, so the hunk starts at "  foo". Its leading spaces are kept, since an edit
    // must match the file's indentation.
    const std::string block = "<<<<<<< SEARCH\n:start_line:3\n-------\n  foo\n=======\n  bar\n>>>>>>> REPLACE";
    EXPECT_EQ(ClineFormat::kind(block), ClineFormat::BodyKind::searchReplace);
    EXPECT_EQ(ClineFormat::searchReplaceHunks(block), (std::vector<EditPair>{{"  foo", "  bar"}}));
    // The dashed and plus-signed markers are read as well. An empty search part is a valid hunk
    // that only inserts. The second block never reaches its closing marker and is left out, so a
    // half-written edit does not show as a change.
    EXPECT_EQ(ClineFormat::searchReplaceHunks("------- SEARCH>\n=======\nnew\n+++++++ REPLACE\n<<<<<<< SEARCH\nx\n======="),
              (std::vector<EditPair>{{"", "new"}}));
    // The bare words are not enough; markers are needed to make a search and replace body.
    EXPECT_EQ(ClineFormat::kind("SEARCH and REPLACE are words"), ClineFormat::BodyKind::plainText);
    EXPECT_EQ(ClineFormat::kind("--- a\n+++ b\n-x\n+y"), ClineFormat::BodyKind::unifiedDiff);
    // A hunk header counts only near the start of a body. After 400 line breaks it is not seen,
    // and the body is taken as plain text.
    EXPECT_EQ(ClineFormat::kind(std::string(400, '\n') + "@@ -1 +1 @@"), ClineFormat::BodyKind::plainText);

    // The tool's name decides what a body means when its own form does not: "plain" is the whole
    // file for editedExistingFile, an insertion for insertContent, and no usable hunk for
    // searchAndReplace. A patch names its own files, which replace the given path p; only an empty
    // patch falls back to p. A move turns into a delete of the old path followed by an edit of the
    // new one, and a line without a plus sign in an added file is skipped.
    struct Case {
        std::string_view body, tool, want;
    } cases[] = {
        {"*** Begin Patch\n*** Update File: a\n*** Move to: b\n@@\n-x\n+y\n*** End Patch", "appliedDiff", "delete a;edit b [x→y];"},
        {"*** Begin Patch\n*** Add File: n.txt\n+one\nskip\n+two\n*** End Patch", "appliedDiff", "write n.txt =one\ntwo (new);"},
        {"*** Begin Patch\n*** End Patch", "appliedDiff", "edit p;"},
        {"@@ -1 +1,2 @@\n+a\n+b", "newFileCreated", "write p =a\nb (new);"},
        {"plain", "editedExistingFile", "write p =plain (over);"},
        {"plain", "insertContent", "edit p [→plain];"},
        {"plain", "searchAndReplace", "edit p;"},
    };
    for (const Case& c : cases) EXPECT_EQ(opsText(ClineFormat::interpret(c.body, "p", c.tool)), c.want) << c.body;
}

TEST(ClineFormat, ToolOperations) {
    // Tool names match whatever their case, and an empty path gives way to the next key that holds
    // one. For the editor, new_str alone is the whole file, while an empty old_str with an
    // insert_line is an insertion. A search with no replacement deletes the text, and a file entry
    // with no path yields nothing. A tool that changes or reads no file, such as list_files, gives
    // no operations.
    struct Case {
        std::string_view tool, input, want;
    } cases[] = {
        {"Write_To_File", R"({"filePath": "a.txt", "content": "hi"})", "write a.txt =hi;"},
        {"write_to_file", R"({"path": "", "file_path": "b.txt"})", "write b.txt =;"},
        {"editor", R"({"path": "e", "old_str": "", "new_str": "all", "insert_line": 3})", "edit e [→all];"},
        {"editor", R"({"path": "e", "new_str": "all"})", "write e =all;"},
        {"str_replace", R"({"path": "e", "old_str": "", "new_str": "x"})", "edit e [→x];"},
        {"read_file", R"({"path": "r", "files": ["s", ""]})", "read r;read s;read ;"},
        {"search_and_replace", R"({"path": "s", "operations": [{"search": "a", "replace": "b"}, {"search": "c"}]})",
         "edit s [a→b] [c→];"},
        {"apply_patch", R"({"path": "ignored", "patch": "*** Begin Patch\n*** Delete File: gone\n*** End Patch"})", "delete gone;"},
        {"replace_in_file", R"({"files": [{"path": "f", "diffs": [{"content": "<<<<<<< SEARCH\na\n=======\nb\n>>>>>>> REPLACE"}]}, {"diff": "x"}]})",
         "edit f [a→b];"},
        {"list_files", R"({"path": "x"})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(opsText(ClineFormat::ops(c.tool, *JSONText::parseObject(c.input))), c.want) << c.tool << c.input;

    // Here the payload itself names the tool, as the log's tool messages do. An empty batch means
    // no files and gives nothing even with a path beside it, whereas a batch holding only a plain
    // string falls back to that path. For whole-file tools the content wins over the diff; for
    // appliedDiff an empty diff gives way to edit blocks found in the content.
    struct Payload {
        std::string_view json, want;
    } payloads[] = {
        {R"({"tool": "readFile", "path": "p", "batchFiles": []})", ""},
        {R"({"tool": "readFile", "path": "p", "batchFiles": ["x"]})", "read p;"},
        {R"({"tool": "editedExistingFile", "path": "p", "content": "whole", "diff": "@@ -1 +1 @@\n-a\n+b"})", "write p =whole (over);"},
        {R"({"tool": "newFileCreated", "path": "p", "content": "whole", "diff": "@@ -1 +1 @@\n-a\n+b"})", "write p =whole (new);"},
        {R"({"tool": "appliedDiff", "path": "p", "diff": "", "content": "<<<<<<< SEARCH\na\n=======\nb\n>>>>>>> REPLACE"})", "edit p [a→b];"},
        {R"({"tool": "appliedDiff", "batchDiffs": [{"path": "q", "diffs": [{"content": "<<<<<<< SEARCH\na\n=======\nb\n>>>>>>> REPLACE"}]}]})",
         "edit q [a→b];"},
        {R"({"tool": "fileDeleted", "path": "p"})", "delete p;"},
        {R"({"tool": "listFilesTopLevel", "path": "p"})", ""},
        {R"({"path": "p"})", ""},
    };
    for (const Payload& p : payloads) EXPECT_EQ(opsText(ClineFormat::ops(*JSONText::parseObject(p.json))), p.want) << p.json;

    // The path comes with a space in front and a line break behind, and both are gone after
    // apply(). The three paths cover the three ways to resolve one: joined to the folder, climbing
    // out of it with "..", and starting at the home directory.
    std::vector<TesselFileOp> ops = ClineFormat::interpret("x", " src/a.txt\n", "newFileCreated");
    ops.push_back(ClineFormat::interpret("x", "../x", "newFileCreated").front());
    ops.push_back(ClineFormat::interpret("x", "~/notes.md", "newFileCreated").front());
    // Changes the operations in place. The summary level empties the content but leaves it set, so
    // the operation is still recognisable as a write.
    ClineFormat::apply(ops, std::string("/w/p"), TesselDetail::summary);
    EXPECT_EQ(ops[0].path, "/w/p/src/a.txt");
    // Joining gives /w/p/../x, which is then reduced to /w/x.
    EXPECT_EQ(ops[1].path, "/w/x");
    EXPECT_EQ(ops[2].path, PathDisplay::home() + "/notes.md");
    EXPECT_EQ(ops[0].content, "");
    std::vector<TesselFileOp> relative = ClineFormat::interpret("x", "a", "newFileCreated");
    // A working folder that is itself relative cannot anchor a path, so "a" stays as written and
    // does not become "w/a".
    ClineFormat::apply(relative, std::string("w"), TesselDetail::full);
    EXPECT_EQ(relative[0].path, "a");
}

TEST(ClineRender, UsageCommandOutputAndTheLastItem) {
    // Nine messages become seven events: the two request rows show nothing themselves and only
    // hand on their usage, the text message splits into thinking and text, and the two output
    // chunks join into one result.
    const auto list = parse(R"([
        {"say": "task", "ts": 1000, "text": "<task>Go</task>", "images": ["data:image/png;base64,AA"]},
        {"say": "api_req_started", "ts": 1001, "text": "{\"tokensIn\": 10, \"tokensOut\": 2}"},
        {"say": "text", "ts": 1002, "text": "Working", "reasoning": "think"},
        {"type": "ask", "ask": "command", "ts": 1003, "text": "ls"},
        {"type": "ask", "ask": "command_output", "ts": 1004, "text": "a"},
        {"type": "ask", "ask": "command_output", "ts": 1005, "text": "b"},
        {"say": "error", "ts": 1006, "text": "oops"},
        {"say": "completion_result", "ts": 1007, "text": "Done.HAS_CHANGES"},
        {"say": "api_req_started", "ts": 1008, "text": "{\"tokensIn\": 5, \"tokensOut\": 1}"}])");
    const std::vector<TesselEvent> events = ClineRender::events(list, std::nullopt, TesselDetail::full);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, TesselEvent::Kind::user);
    EXPECT_EQ(events[0].text, "Go");
    EXPECT_EQ(events[0].images, 1);
    EXPECT_EQ(events[1].kind, TesselEvent::Kind::thinking);
    EXPECT_EQ(events[1].tokens->input, 10);  // the first agent item after the request takes it
    // The text comes from the same message as the thinking before it, which already took the
    // usage. Giving it to both would count the request twice.
    EXPECT_FALSE(events[2].tokens);
    EXPECT_EQ(events[3].toolName, "execute_command");
    // The number is the command's place in the log, counted from 0, so the id is the same on each
    // reading of the log. The result repeats it, and that is the link between the two.
    EXPECT_EQ(events[3].toolID, "ui-3");
    EXPECT_TRUE(events[4].resultOnly);
    EXPECT_EQ(events[4].toolID, "ui-3");
    EXPECT_EQ(events[4].toolResult, "a\nb") << "one result, a line break between the chunks";
    EXPECT_EQ(events[5].kind, TesselEvent::Kind::system);
    EXPECT_TRUE(events[5].isError);
    // The marker at the end of the completion text is meant for the extension and is cut off
    // before display.
    EXPECT_EQ(events[6].text, "Done.");
    // Usage after the last item stays on it, so the transcript's total matches the summary's.
    ASSERT_TRUE(events[6].tokens);
    EXPECT_EQ(events[6].tokens->input, 5);
}

TEST(ClineRender, PastedImagesComeWithTheirDataAndTheirPlaceInTheMessage) {
    // Built from the cap itself and four characters longer, so the test keeps its meaning if the
    // cap changes.
    const std::string huge = "data:image/png;base64," + std::string(TranscriptBuilder::imageCap + 4, 'A');
    const auto list = parse(R"([
        {"say": "task", "ts": 1000, "text": "<task>Look</task>",
         "images": ["data:image/jpeg;base64,/9j/", "https://example.com/a.png", "data:;base64,iVBO"]},
        {"say": "text", "ts": 1001, "text": "Seen."},
        {"say": "user_feedback", "ts": 1002, "text": "", "images": ["data:image/webp;base64,UklG"]},
        {"say": "user_feedback", "ts": 1003, "text": "", "images": ["/tmp/not-inline.png"]},
        {"say": "user_feedback", "ts": 1004, "text": "big one", "images": [")" + huge + R"("]}])");
    // Filled by events() and handed over to transcript(), which puts each image on its item. The
    // two calls have to run in this order and with the same store, or the prompts come out without
    // pictures.
    ClineRender::Images images;
    std::vector<TesselEvent> events = ClineRender::events(list, std::nullopt, TesselDetail::full, &images);
    const Transcript t = ClineRender::transcript(std::move(events), {}, std::move(images));
    std::vector<TranscriptItem> prompts = t.prompts();
    ASSERT_EQ(prompts.size(), 3u);  // the feedback with no text and no inline image shows nothing

    // Positions count every entry, the web address included; a header without a type is a PNG.
    EXPECT_EQ(prompts[0].text, "Look");
    // An id is the message's place in the log, then the image's place in its list. The web address
    // at place 1 is not shown, yet the third image stays "0-2"; numbering only the shown ones
    // would shift ids.
    EXPECT_EQ(prompts[0].images, (std::vector<TranscriptImage>{
                                     {.id = "0-0", .mediaType = "image/jpeg", .base64 = "/9j/"},
                                     {.id = "0-2", .mediaType = "image/png", .base64 = "iVBO"}}));
    EXPECT_EQ(prompts[1].text, "");
    // A prompt with an image but no text is still shown, and its id starts with 2 because it is
    // the third message in the log.
    EXPECT_EQ(prompts[1].images, (std::vector<TranscriptImage>{{.id = "2-0", .mediaType = "image/webp", .base64 = "UklG"}}));
    // An image past the transcript's cap keeps a note in place of its data.
    ASSERT_EQ(prompts[2].images.size(), 1u);
    EXPECT_FALSE(prompts[2].images[0].base64);
    EXPECT_TRUE(prompts[2].images[0].note);

    // A scan reads no image data.
    ClineRender::Images none;
    // The store is passed in just as before, so what keeps it empty is the summary level and not a
    // missing argument.
    ClineRender::events(list, std::nullopt, TesselDetail::summary, &none);
    EXPECT_TRUE(none.empty());
}

TEST(ClineRender, BrowserScreenshotsShowOnTheirResults) {
    const auto list = parse(R"([
        {"say": "task", "ts": 1000, "text": "<task>Check the page</task>"},
        {"say": "browser_action_launch", "ts": 1001, "text": "http://localhost:3000"},
        {"say": "browser_action_result", "ts": 1002,
         "text": "{\"currentUrl\": \" http://localhost:3000/ \", \"logs\": \"ready\", \"screenshot\": \"data:image/webp;base64,UklG\"}"},
        {"say": "browser_action", "ts": 1003, "text": "{\"action\": \"click\", \"coordinate\": \"10,20\"}"},
        {"say": "browser_action_result", "ts": 1004, "text": "{\"screenshot\": \"https://example.com/shot.png\"}"},
        {"say": "tool", "ts": 1005, "text": "{\"tool\": \"readFile\", \"path\": \"a.ts\", \"content\": \"x\"}"},
        {"say": "browser_action", "ts": 1006, "text": "{\"action\": \"close\"}"},
        {"say": "browser_action_result", "ts": 1007, "text": "{\"screenshot\": \"data:;base64,iVBO\"}"},
        {"say": "browser_action_result", "ts": 1008, "text": "{}"}])");
    ClineRender::Images images;
    std::vector<TesselEvent> events = ClineRender::events(list, std::nullopt, TesselDetail::full, &images);
    const Transcript t = ClineRender::transcript(std::move(events), {}, std::move(images));
    // Holds pointers into the transcript's own items. They stay valid because the transcript is
    // const and outlives this list.
    std::vector<const TranscriptItem*> results;
    for (const TranscriptItem& item : t.items)
        if (item.kind == TranscriptItem::Kind::toolResult) results.push_back(&item);
    ASSERT_EQ(results.size(), 4u);  // the file read has no result of its own

    // The address loses its surrounding spaces and the page's log follows on a line of its own.
    EXPECT_EQ(results[0]->text, "http://localhost:3000/\nready");
    // A screenshot's id joins the message's place with "shot", as a browser result carries at most
    // one and needs no position.
    EXPECT_EQ(results[0]->images, (std::vector<TranscriptImage>{{.id = "2-shot", .mediaType = "image/webp", .base64 = "UklG"}}));
    // A web address is no inline screenshot: an empty result, no image.
    EXPECT_EQ(results[1]->text, "");
    EXPECT_TRUE(results[1]->images.empty());
    // Both results of the close are kept, each with its own screenshot or none, as a PNG when the
    // URL names no type.
    EXPECT_EQ(results[2]->images, (std::vector<TranscriptImage>{{.id = "7-shot", .mediaType = "image/png", .base64 = "iVBO"}}));
    EXPECT_EQ(results[2]->toolCallID, results[3]->toolCallID);
    EXPECT_TRUE(results[3]->images.empty());
    // Each result answers its own call, past the file read between them.
    for (const TranscriptItem* r : results) {
        // Looks the call up by kind and id together, since a result carries the same id as its
        // call and would otherwise match itself.
        auto call = std::find_if(t.items.begin(), t.items.end(), [&](const TranscriptItem& i) {
            return i.kind == TranscriptItem::Kind::toolCall && i.toolCallID == r->toolCallID;
        });
        // Must stop the test if no call was found, because the next line reads through the
        // iterator.
        ASSERT_NE(call, t.items.end());
        EXPECT_EQ(call->toolName, "browser_action");
    }
}

// Every result the log holds is a result of its own: of the last call before it, of none before the
// first call (command output then answers its own message), never one replacing another.
TEST(ClineRender, ResultsOfTheirCalls) {
    struct Case {
        const char* what;
        std::string log;
        std::vector<std::string> rows;  // "<kind>: <text> @<call id>"
    };
    // The number in an id is the place of the call's message. In the approval case the command is
    // ui-0 and the launch ui-2, so the page address must land on ui-2; tying it to the first call
    // would show it as output of the command. Two spaces after "toolCall:" mean that the item has
    // an empty text.
    const std::vector<Case> cases = {
        {"an MCP answer before any call",
         R"([{"say": "task", "text": "Go"}, {"say": "mcp_server_response", "text": "42"}])",
         {"user: Go @", "toolResult: 42 @"}},
        {"a browser result before any call",
         R"([{"say": "browser_action_result", "text": "{\"currentUrl\": \"http://a/\"}"}])",
         {"toolResult: http://a/ @"}},
        // Each chunk answers its own message then: no call gathers them.
        {"command output before any call",
         R"([{"type": "ask", "ask": "command_output", "text": "x"}, {"type": "ask", "ask": "command_output", "text": "y"}])",
         {"toolResult: x @ui-0", "toolResult: y @ui-1"}},
        {"two answers of one call",
         R"([{"type": "ask", "ask": "use_mcp_server", "text": "{\"serverName\": \"s\", \"toolName\": \"t\"}"},
             {"say": "mcp_server_response", "text": "first"}, {"say": "mcp_server_response", "text": "second"}])",
         {"toolCall:  @ui-0", "toolResult: first @ui-0", "toolResult: second @ui-0"}},
        {"a browser launch asked for approval",
         R"([{"type": "ask", "ask": "command", "text": "ls"}, {"type": "ask", "ask": "command_output", "text": "a.txt"},
             {"type": "ask", "ask": "browser_action_launch", "text": "http://localhost:3000"},
             {"say": "browser_action_result", "text": "{\"currentUrl\": \"http://localhost:3000/\"}"}])",
         {"toolCall:  @ui-0", "toolResult: a.txt @ui-0", "toolCall:  @ui-2", "toolResult: http://localhost:3000/ @ui-2"}},
        {"output of two commands",
         R"([{"type": "ask", "ask": "command", "text": "ls"}, {"type": "ask", "ask": "command_output", "text": "a"}, {"type": "ask", "ask": "command", "text": "pwd"},
             {"type": "ask", "ask": "command_output", "text": "/w"}])",
         {"toolCall:  @ui-0", "toolResult: a @ui-0", "toolCall:  @ui-2", "toolResult: /w @ui-2"}},
    };
    // Runs without an image store, which events() allows. An item with no call id prints a bare
    // "@", so the expected rows also prove that an early answer was not tied to a made-up call.
    for (const Case& c : cases) {
        const Transcript t = ClineRender::transcript(ClineRender::events(parse(c.log), std::nullopt, TesselDetail::full));
        std::vector<std::string> rows;
        for (const TranscriptItem& i : t.items)
            rows.push_back(std::string(TranscriptItem::kindText(i.kind)) + ": " + i.text + " @" + i.toolCallID.value_or(""));
        EXPECT_EQ(rows, c.rows) << c.what;
    }
}

// The rows a task's UI log gives for what the extension showed: a cancelled request, a follow-up's
// answer options, a change the user edited before approving it, an MCP call and its answer, a
// sub-task, sub-agents, a command's output and the last message while it still streams.
TEST(ClineRender, RowsOfWhatTheExtensionShowed) {
    // Twenty-one messages give eighteen rows. The three output chunks form one result, and the
    // empty one in the middle still adds its line break. Of the two partial texts only the last
    // message is shown, as "Half" was not the end of the log. Entries with missing fields fall
    // back to general wording: "{}" becomes the call mcp/tool, and a diff without a path becomes
    // "the proposed change". An answer option may be an object, a string or a number.
    const auto list = parse(R"([
        {"ts": 1000, "type": "say", "say": "task", "text": "Fix the parser"},
        {"ts": 1001, "type": "say", "say": "api_req_started", "text": "{\"tokensIn\": 10, \"tokensOut\": 2, \"cancelReason\": \"user_cancelled\"}"},
        {"ts": 1002, "type": "ask", "ask": "followup", "text": "{\"question\": \"Which file?\", \"options\": [\"a.txt\", \"b.txt\"]}"},
        {"ts": 1003, "type": "ask", "ask": "followup", "text": "{\"question\": \"Go on?\", \"suggest\": [{\"answer\": \"Yes\"}, {\"answer\": \"No\", \"mode\": \"ask\"}, 3]}"},
        {"ts": 1004, "type": "say", "say": "user_feedback_diff", "text": "{\"tool\": \"editedExistingFile\", \"path\": \"src/a.ts\", \"diff\": \"@@\"}"},
        {"ts": 1005, "type": "say", "say": "user_feedback_diff", "text": "{}"},
        {"ts": 1006, "type": "ask", "ask": "use_mcp_server", "text": "{\"type\": \"use_mcp_tool\", \"serverName\": \"github\", \"toolName\": \"create_issue\", \"arguments\": \"{\\\"title\\\": \\\"x\\\"}\"}"},
        {"ts": 1007, "type": "say", "say": "mcp_server_response", "text": "created #4"},
        {"ts": 1008, "type": "ask", "ask": "use_mcp_server", "text": "{}"},
        {"ts": 1009, "type": "ask", "ask": "tool", "text": "{\"tool\": \"newTask\", \"mode\": \"code\", \"content\": \"Write the\\nparser\"}"},
        {"ts": 1010, "type": "say", "say": "new_task", "text": "{\"context\": \" Parser work \"}"},
        {"ts": 1011, "type": "say", "say": "subagent", "text": "{\"prompts\": [\"find uses\", \"write tests\"]}"},
        {"ts": 1012, "type": "say", "say": "use_subagents", "text": "{\"items\": [{\"prompt\": \"one\"}, {\"other\": 1}]}"},
        {"ts": 1013, "type": "ask", "ask": "command", "text": "make  test"},
        {"ts": 1014, "type": "ask", "ask": "command_output", "text": "line 1"},
        {"ts": 1015, "type": "ask", "ask": "command_output", "text": ""},
        {"ts": 1016, "type": "ask", "ask": "command_output", "text": "line 2"},
        {"ts": 1016, "type": "say", "say": "api_req_started", "text": "{\"streamingFailedMessage\": \"overloaded\"}"},
        {"ts": 1016, "type": "say", "say": "info", "text": "Checkpoint restored"},
        {"ts": 1017, "type": "say", "say": "text", "text": "Half", "partial": true},
        {"ts": 1018, "type": "say", "say": "text", "text": "Still writ", "partial": true}])");
    const Transcript t = ClineRender::transcript(ClineRender::events(list, std::nullopt, TesselDetail::full));
    using K = TranscriptItem::Kind;
    std::vector<std::string> rows;
    for (const TranscriptItem& i : t.items) {
        std::string row = std::string(TranscriptItem::kindText(i.kind)) + ": " + i.text;
        if (i.toolName) row += " [" + *i.toolName + "]";
        if (i.toolSummary) row += " {" + *i.toolSummary + "}";
        // Only a call prints its input, and on one line. This folds line breaks and indentation of
        // the printed JSON, so the expected rows do not depend on its layout. It folds the double
        // space in the command as well, so that row says nothing about the spacing of the stored
        // input.
        if (i.kind == K::toolCall && i.toolInput) row += " <" + TextClean::oneLine(*i.toolInput, 200) + ">";
        if (i.isError) row += " (error)";
        rows.push_back(row);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "user: Fix the parser",
                        "system: Request cancelled",
                        "assistant: Which file?\n\n- a.txt\n- b.txt",
                        "assistant: Go on?\n\n- Yes\n- No\n- 3",
                        "system: You edited src/a.ts before approving",
                        "system: You edited the proposed change before approving",
                        "toolCall:  [github/create_issue] {MCP github · create_issue} <{ \"title\": \"x\" }>",
                        "toolResult: created #4 [github/create_issue]",
                        "toolCall:  [mcp/tool] {MCP mcp · tool} <{}>",
                        "toolCall:  [newTask] {Subtask (code) · Write the parser} <{ \"content\": \"Write the\\nparser\", \"mode\": \"code\", \"tool\": \"newTask\" }>",
                        "subagent: Parser work",
                        "subagent: - find uses\n- write tests",
                        "subagent: - one",
                        "toolCall:  [execute_command] {$ make test} <make test>",
                        "toolResult: line 1\n\nline 2 [execute_command]",
                        "system: API request failed: overloaded (error)",
                        "system: Checkpoint restored",
                        "assistant: Still writ",
                    }));
    // The cancelled request's usage goes on the first agent item after it.
    ASSERT_TRUE(t.items[2].tokens);
    // Item 1 is the system note about the cancel. It is not the model's own output, so the usage
    // passes over it to the first question.
    EXPECT_EQ(t.items[2].tokens->input, 10);
}

// The model of each agent item: the message's own, else the one the task's metadata had in use at
// its time, else the task's most used one, else the one in force; user and plain items carry none.
TEST(ClineRender, EachMessagesModel) {
    // The message of time 2001 stands before the one of 1002 on purpose: a lookup by the message's
    // own time gives the latter no metadata model, whereas one that followed the position in the
    // log would carry "m-meta" on.
    const auto list = parse(R"([
        {"ts": 1000, "type": "say", "say": "task", "text": "Go"},
        {"ts": 1001, "type": "say", "say": "text", "text": "own", "modelInfo": {"modelId": "m-own"}},
        {"ts": 2001, "type": "say", "say": "text", "text": "at its time"},
        {"ts": 1002, "type": "say", "say": "text", "text": "most used"},
        {"ts": 1003, "type": "say", "say": "info", "text": "note"}])");
    // A function from a time to a model, then the task's most used model. The time is optional
    // because a message may have none, and an empty answer sends the choice on to the next source,
    // as happens for time 1002.
    ClineRender::Models models{[](std::optional<double> at) -> std::optional<std::string> {
                                   if (at && *at >= 2000) return std::string("m-meta");
                                   return std::nullopt;
                               },
                               std::string("m-most")};
    const Transcript t = ClineRender::transcript(ClineRender::events(list, std::nullopt, TesselDetail::full, nullptr, models));
    ASSERT_EQ(t.items.size(), 5u);
    EXPECT_EQ(t.items[0].model, std::nullopt);
    EXPECT_EQ(t.items[1].model, "m-own");
    EXPECT_EQ(t.items[2].model, "m-meta");
    EXPECT_EQ(t.items[3].model, "m-most");
    EXPECT_EQ(t.items[4].model, std::nullopt);
    // Without those sources, the last model a message named for itself carries forward, so "m-own"
    // reaches past the item between them.
    const Transcript bare = ClineRender::transcript(ClineRender::events(list, std::nullopt, TesselDetail::full));
    EXPECT_EQ(bare.items[3].model, "m-own") << "with neither, the model in force stays";
}

// The API history: an entry without a role is the model's; each entry's model is its own; a tool
// result's content flattened, its error flag a JSON true or a number other than zero.
TEST(ClineRender, APIHistoryEntries) {
    // The entries below are pointers into this parsed document, so it has to outlive them, and
    // nothing may be added to the vector once they are taken.
    std::vector<JSONValue> keep;
    keep.push_back(*JSONText::parse(R"([
        {"role": "user", "ts": 1000, "content": "<task>Go</task>"},
        {"ts": 1001, "modelInfo": {"modelId": "m-1"}, "content": [{"type": "text", "text": "no role"},
            {"type": "tool_use", "id": "t1", "name": "read_file", "input": {"path": "a"}},
            {"type": "tool_use", "id": "t2", "input": {}}]},
        {"role": "user", "ts": 1002, "content": [
            {"type": "tool_result", "tool_use_id": "t1", "is_error": "true",
             "content": [{"type": "text", "text": "one"}, {"type": "image"}, "three", {"content": [1]}]},
            {"type": "tool_result", "tool_use_id": "t2", "is_error": 1}]},
        {"role": "assistant", "ts": 1003, "content": [{"type": "text", "text": "later"}]}])"));
    std::vector<const JSONObject*> entries = keep[0].dicts();
    const Transcript t = ClineRender::transcript(ClineRender::events(entries, std::nullopt, TesselDetail::full));
    using K = TranscriptItem::Kind;
    // In the log both calls come before both results, but in the transcript each result follows
    // its own call: text, t1, result of t1, t2, result of t2. With the prompt in front and the
    // later reply behind, that makes seven.
    ASSERT_EQ(t.items.size(), 7u);
    EXPECT_EQ(t.items[1].kind, K::assistant);
    EXPECT_EQ(t.items[1].model, "m-1");
    EXPECT_EQ(t.items[2].toolName, "read_file");
    EXPECT_EQ(t.items[3].kind, K::toolResult);
    // The parts are joined by line breaks. An image leaves a placeholder, a bare string counts as
    // text, and a part with neither text nor a known type is dropped without leaving an empty
    // line.
    EXPECT_EQ(t.items[3].text, "one\n[image]\nthree");
    EXPECT_FALSE(t.items[3].isError) << "the text \"true\" is no error flag";
    // A call without a name gets a general one, so its row is not blank and its result can still
    // be matched by id.
    EXPECT_EQ(t.items[4].toolName, "tool");
    EXPECT_EQ(t.items[5].kind, K::toolResult);
    EXPECT_TRUE(t.items[5].isError);
    EXPECT_EQ(t.items[6].text, "later");
    EXPECT_EQ(t.items[6].model, std::nullopt) << "no model carries over from an earlier entry";

    JSONValue lone = *JSONText::parse(R"({"text": "x"})");
    // An object by itself is not a list of parts, so its text is not picked up, although the same
    // object inside an array would be. A missing value gives an empty string too, which lets a
    // result without content pass through.
    EXPECT_EQ(ClineRender::flatten(&lone), "");
    EXPECT_EQ(ClineRender::flatten(nullptr), "");
}
