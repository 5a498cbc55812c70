/*
 * Feeds JSON lines of session logs to a ClaudeBuilder and checks what the lines leave in it: its
 * state, its public counters and the summary made from them. Small helpers paste the lines
 * together as text, and feed() passes them in order to a builder whose path has already set the
 * session, parent and workflow. Order matters throughout, because a tool result closes a call
 * opened earlier, a repeated reply replaces its earlier usage, and a ledger acts on pages
 * published before it. Further tests store a builder through ResumeCodec and restore it, directly
 * or through ClaudeProvider::parse. The last ones read the same lines through ingest and
 * ingestPadded and require equal stored records after each line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Claude/ClaudeTestSupport.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/Dates.h"

namespace claude_builder_tests {

using namespace ludrel;
using namespace claudetest;

namespace {

// The path carries meaning of its own: the file stem gives the session id s1, and the folder under
// projects gives a working folder when its name decodes to one that exists. Tests that pass no
// path of their own rest on both.
constexpr const char* kPath = "/h/.claude/projects/-Users-me-app/s1.jsonl";

// Returns the builder with no closing step, so callers see the state just as the last line left
// it, with open calls still pending. Fields taken from the path are set before the first line is
// read.
ClaudeBuilder feed(const std::vector<std::string>& lines, const std::string& path = kPath) {
    ClaudeBuilder b(path);
    for (const std::string& line : lines) b.ingest(line);
    return b;
}

// Builds the record by pasting text, with nothing escaped. `content` must be a complete JSON
// value, and `extra` lands inside the message right after it, so it has to be empty or start with
// a comma. The final braces close the message and then the record. The timestamp is fixed, so
// replies made here share one time.
std::string assistant(const std::string& id, const std::string& req, const std::string& content,
                      const std::string& extra = "", const std::string& model = "m1") {
    // An empty id leaves the member out altogether instead of writing an empty string, which lets
    // a test build a reply without a message id. The id "m" gives "id":"m", with its trailing
    // comma. `req` has no such case: an empty one is still written as an empty requestId.
    std::string idPart = id.empty() ? "" : R"("id":")" + id + R"(",)";
    return R"({"type":"assistant","timestamp":"2025-07-01T10:00:01Z","requestId":")" + req + R"(","message":{)" + idPart +
           R"("model":")" + model + R"(","content":)" + content + extra + "}}";
}

// Starts with a comma so that it fits the `extra` argument of assistant(). The four token counts
// are all different, so a total that mixes up two of them fails.
const std::string kUsage = R"(,"usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":3,"cache_creation_input_tokens":2,"server_tool_use":{"web_search_requests":2,"web_fetch_requests":1}})";
// One second earlier than the replies made by assistant(), with plain text that is counted as a
// prompt.
const std::string kPrompt = R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"role":"user","content":"hello"}})";

// The parsed time is dereferenced unchecked, so `t` must be a valid ISO time. The result is in
// seconds: the tests add 3600 for an hour and multiply by 1000 where a record wants milliseconds.
double at(const char* t) { return *DateParse::iso(std::string_view(t)); }

}  // namespace

// No line is read here, so what the state holds comes from the path alone.
TEST(ClaudeBuilder, CreationFromThePath) {
    ClaudeBuilder top(kPath);
    EXPECT_EQ(top.state().sessionID, "s1");
    EXPECT_FALSE(top.state().isSubagentFile);
    ClaudeBuilder sub("/h/.claude/projects/-Users-me-app/s1/subagents/agent-7.jsonl");
    EXPECT_TRUE(sub.state().isSubagentFile);
    EXPECT_EQ(sub.state().parentSessionID, std::optional<std::string>("s1"));
    EXPECT_EQ(sub.state().workflowID, std::nullopt);
    // The workflow folders stand between `subagents` and the file, yet the parent is still the
    // folder above `subagents`. Taking the folder nearest to the file would give w9 as the parent.
    ClaudeBuilder wf("/h/p/-x/s1/subagents/workflows/w9/agent-2.jsonl");
    EXPECT_EQ(wf.state().workflowID, std::optional<std::string>("w9"));
    EXPECT_EQ(wf.state().parentSessionID, std::optional<std::string>("s1"));
}

// Shows three different rules for the shared members. Branch and folder keep the first usable
// value, the version keeps the last non-empty one, and the two times are the earliest and latest
// seen, whatever the line order. HEAD does not count as a branch, nor an empty string as a folder,
// so the second line supplies both.
TEST(ClaudeBuilder, RecordFieldsFirstAndLast) {
    ClaudeBuilder b = feed({
        R"({"type":"user","gitBranch":"HEAD","version":"1.0.1","cwd":"","entrypoint":"sdk-py","timestamp":"2025-07-01T10:00:05Z","message":{"content":"a"}})",
        R"({"type":"x","gitBranch":"main","version":"1.0.2","cwd":"/w","timestamp":"2025-07-01T09:00:00Z"})",
        R"({"type":"x","gitBranch":"dev","version":"","cwd":"/other","timestamp":"garbage"})",
    });
    EXPECT_EQ(b.state().gitBranch, std::optional<std::string>("main"));
    EXPECT_EQ(b.state().version, std::optional<std::string>("1.0.2"));
    EXPECT_EQ(b.state().cwd, std::optional<std::string>("/w"));
    // The earliest time stands on the second line, 09:00:00 against 10:00:05 on the first. The
    // third line's timestamp cannot be parsed and moves neither bound.
    EXPECT_EQ(b.firstTs, at("2025-07-01T09:00:00Z"));
    EXPECT_EQ(b.lastTs, at("2025-07-01T10:00:05Z"));
    auto s = b.summary(10);
    ASSERT_TRUE(s);
    // The entrypoint sdk-py, given on the first line alone, yields both the label SDK and the
    // programmatic flag.
    EXPECT_EQ(s->source, std::optional<std::string>("SDK"));
    EXPECT_TRUE(s->isProgrammatic);
}

// Two identical records count as one message and one request, with 10 input tokens and not 20, but
// as two tool calls. Counts that belong to the response follow its identity, while tool calls are
// added per record.
TEST(ClaudeBuilder, RepliesAreCountedOnceButToolCallsEveryTime) {
    const std::string tool = R"([{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls"}}])";
    ClaudeBuilder dup = feed({assistant("m", "r", tool, kUsage), assistant("m", "r", tool, kUsage)});
    EXPECT_EQ(dup.messageCount, 1);
    EXPECT_EQ(dup.usage.requests(), 1);
    EXPECT_EQ(dup.toolCalls, 2);
    // Web searches and fetches come from the usage and so follow the reply: 2 searches for the two
    // records together, not 4.
    EXPECT_EQ(dup.webSearches, 2);
    EXPECT_EQ(dup.webFetches, 1);
    EXPECT_EQ(dup.usage.total().input, 10);

    // The model name <synthetic> keeps a reply out of the message count and the usage, even with
    // full token counts present. Its tool call is still counted.
    ClaudeBuilder synthetic = feed({assistant("m", "r", tool, kUsage, "<synthetic>")});
    EXPECT_EQ(synthetic.messageCount, 0);
    EXPECT_TRUE(synthetic.usage.models().empty());
    EXPECT_EQ(synthetic.toolCalls, 1);

    // A message id names one response, under whatever request id a record gives it; a reply without
    // one is known by its request id, and a record with neither is a reply of its own. A reply
    // written again stands with its last record's usage.
    const std::string grown = R"(,"usage":{"input_tokens":10,"output_tokens":50})";
    const ClaudeBuilder retried = feed({assistant("m", "r1", "[]", kUsage), assistant("m", "r2", "[]", grown)});
    const ClaudeBuilder noID = feed({assistant("", "r", "[]", kUsage), assistant("", "r", "[]", grown)});
    for (const ClaudeBuilder* b : {&retried, &noID}) {
        EXPECT_EQ(b->messageCount, 1);
        EXPECT_EQ(b->usage.requests(), 1);
        // `grown` has no cache members, and the expected total has none either: the 3 cache reads
        // and 2 cache writes of the first record are gone. The later usage replaces the earlier
        // one as a whole; taking the larger of each count or merging the members would leave them
        // in.
        EXPECT_EQ(b->usage.total(), (TokenUsage{.input = 10, .output = 50}));
    }
    // Written out by hand because assistant() puts a requestId in its records even when given an
    // empty one, and this case needs a record with neither id.
    const std::string bare = R"({"type":"assistant","timestamp":"2025-07-01T10:00:01Z","message":{"model":"m1","content":[])" + kUsage + "}}";
    const ClaudeBuilder neither = feed({bare, bare});
    EXPECT_EQ(neither.messageCount, 2);
    EXPECT_EQ(neither.usage.requests(), 2);
    // Without usage the model is noted, no request counted.
    ClaudeBuilder noUsage = feed({assistant("m", "r", "[]")});
    EXPECT_EQ(noUsage.usage.requests(), 0);
    EXPECT_EQ(noUsage.usage.models().at("m1"), 1);

    // A negative count is no count: it must not lower the session's totals.
    const std::string negative =
        R"(,"usage":{"input_tokens":-1000,"output_tokens":5,"cache_read_input_tokens":-3,"cache_creation_input_tokens":2,"server_tool_use":{"web_search_requests":-4}})";
    // The two ids differ, so both replies count. Input is 10 + 0, output 5 + 5, cache reads 3 + 0
    // and cache writes 2 + 2. A negative number is dropped by itself, and the valid numbers beside
    // it are still added.
    ClaudeBuilder neg = feed({assistant("a", "r1", "[]", kUsage), assistant("b", "r2", "[]", negative)});
    EXPECT_EQ(neg.usage.total(), (TokenUsage{.input = 10, .output = 10, .cacheRead = 3, .cacheWrite = 4}));
    EXPECT_EQ(neg.webSearches, 2);
}

// Goes through ClaudeProvider::parse and a real file, so the bytes take the same way as those of a
// log on disk. Neither fault may cost a record: the byte order mark stands before the first brace,
// and the lone byte E9 is not valid UTF-8.
TEST(ClaudeBuilder, LinesWithAByteOrderMarkOrBadBytesStillCount) {
    TempDir dir;
    const std::string log = dir.path() + "/s1.jsonl";
    writeFile(log, "\xEF\xBB\xBF" + kPrompt + "\n" +
                       "{\"type\":\"user\",\"timestamp\":\"2025-07-01T10:00:02Z\",\"message\":{\"role\":\"user\",\"content\":\"caf\xE9 ok\"}}\n");
    FileScanner::ParseOutcome o = ClaudeProvider::parse(log, "fp", nullptr);
    // The two assertions guard the dereference and the [0] below them; with an EXPECT the test
    // would go on into an absent source or an empty list.
    ASSERT_TRUE(o.source);
    ASSERT_EQ(o.source->summaries.size(), 1u);
    const SessionSummary& s = o.source->summaries[0];
    EXPECT_EQ(s.promptCount, 2);
    EXPECT_EQ(s.firstPrompt, "hello");
    // The bad byte becomes U+FFFD, the three bytes EF BF BD, and the text on both sides of it is
    // kept.
    EXPECT_EQ(s.lastPrompt, "caf\xEF\xBF\xBD ok");
}

// A user record can hold a typed prompt, the results of tool calls, or text put there by the
// harness. The cases show which of these count as prompts and which close a pending call.
TEST(ClaudeBuilder, UserRecords) {
    // %META% stands directly before "message", so its replacement must be empty or bring its own
    // trailing comma.
    const std::string result =
        R"({"type":"user","timestamp":"2025-07-01T10:00:02Z",%META%"message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":"boom"}]}})";
    const std::string call = assistant("m", "r", R"([{"type":"tool_use","id":"t1","name":"Bash","input":{}}])");
    auto with = [&](const std::string& meta) {
        std::string r = result;
        r.replace(r.find("%META%"), 6, meta);
        return r;
    };
    // A record marked isMeta is not applied to the calls: the error goes uncounted and t1 stays
    // pending. The same record without the flag, in the next case, closes the call and counts one
    // error.
    ClaudeBuilder meta = feed({call, with(R"("isMeta":true,)")});
    EXPECT_EQ(meta.toolErrors, 0);
    EXPECT_EQ(meta.state().pending.size(), 1u);
    ClaudeBuilder plain = feed({call, with("")});
    EXPECT_EQ(plain.toolErrors, 1);
    EXPECT_TRUE(plain.state().pending.empty());
    // A record made up of tool results alone is the harness answering the model, so it adds no
    // prompt.
    EXPECT_EQ(plain.promptCount, 0);

    // An image by itself counts as a prompt but offers no text. Code that reads the first prompt
    // must therefore accept its absence even when promptCount is above zero.
    ClaudeBuilder image = feed({R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"AA=="}}]}})"});
    EXPECT_EQ(image.promptCount, 1);
    EXPECT_EQ(image.firstPrompt, std::nullopt);

    // The text of a compaction summary is not a prompt, yet a tool result in the same record still
    // closes its call. Skipping such a record whole would leave t1 pending.
    ClaudeBuilder compact = feed({call, R"({"type":"user","isCompactSummary":true,"timestamp":"2025-07-01T10:00:02Z","message":{"content":[{"type":"tool_result","tool_use_id":"t1"},{"type":"text","text":"summary text"}]}})"});
    EXPECT_EQ(compact.promptCount, 0);
    EXPECT_TRUE(compact.state().pending.empty());

    ClaudeBuilder injected = feed({R"({"type":"user","timestamp":"2025-07-01T10:00:00Z","message":{"content":"<system-reminder>x</system-reminder>"}})"});
    EXPECT_EQ(injected.promptCount, 0);

    // A prompt that was queued during a reply arrives as an attachment, not as a user record. It
    // raises the prompt count and becomes the last prompt, but unlike a user prompt it leaves
    // endedOnAssistant as the reply set it.
    ClaudeBuilder queued = feed({assistant("m", "r", R"([{"type":"text","text":"Done"}])"),
                                 R"({"type":"attachment","timestamp":"2025-07-01T10:00:03Z","attachment":{"type":"queued_command","prompt":"and then this"}})"});
    EXPECT_EQ(queued.promptCount, 1);
    EXPECT_EQ(queued.lastPrompt, std::optional<std::string>("and then this"));
    EXPECT_TRUE(queued.state().endedOnAssistant);
}

// The flag needs a final reply that has text and leaves no call open. Text followed by a tool call
// in the same reply gives false, since the turn goes on with t2, and so does a prompt coming after
// the finished reply.
TEST(ClaudeBuilder, EndedOnAssistant) {
    const std::string callT1 = assistant("m1", "r1", R"([{"type":"tool_use","id":"t1","name":"Bash","input":{}}])");
    const std::string resultT1 = R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1"}]}})";
    const std::string text = assistant("m2", "r2", R"([{"type":"text","text":"All done."}])");
    const std::string textAndCall =
        assistant("m3", "r3", R"([{"type":"text","text":"Next"},{"type":"tool_use","id":"t2","name":"Read","input":{}}])");
    EXPECT_TRUE(feed({callT1, resultT1, text}).state().endedOnAssistant);
    EXPECT_FALSE(feed({callT1, resultT1, textAndCall}).state().endedOnAssistant);
    EXPECT_FALSE(feed({callT1, resultT1, text, kPrompt}).state().endedOnAssistant);
}

// The timestamp of a duration record marks the end of the turn, so its span starts that much
// earlier: 10:01:30 less 90,000 ms is 10:00:00. A duration without a timestamp cannot be placed
// and goes to untimedMs. Zero and negative durations add to neither.
TEST(ClaudeBuilder, TurnDurations) {
    ClaudeBuilder b = feed({R"({"type":"system","timestamp":"2025-07-01T10:01:30Z","durationMs":90000})",
                            R"({"type":"system","durationMs":5000})", R"({"type":"system","durationMs":0})",
                            R"({"type":"system","timestamp":"2025-07-01T11:00:00Z","durationMs":-3})"});
    ASSERT_EQ(b.activity.spans().size(), 1u);
    EXPECT_EQ(b.activity.spans()[0].start, at("2025-07-01T10:00:00Z"));
    EXPECT_EQ(b.activity.untimedMs(), 5000);
}

// Covers the limit on unanswered calls and the choice of paths that count as files worked on.
TEST(ClaudeBuilder, BoundsAndFiles) {
    std::vector<std::string> lines;
    // Each reply opens a call of its own that gets no result. After the 257th the pending set is
    // empty, not one entry shorter, so going past the limit drops the whole set.
    for (int i = 0; i < 257; ++i)
        lines.push_back(assistant("m" + std::to_string(i), "r",
                                  R"([{"type":"tool_use","id":"t)" + std::to_string(i) + R"(","name":"Bash","input":{}}])"));
    ClaudeBuilder b = feed(lines);
    EXPECT_TRUE(b.state().pending.empty());
    // After that drop the summary reports no pending call, although none of the 257 was answered.
    EXPECT_FALSE(b.summary(1)->pendingToolCall);

    // Four calls in one reply. The blank path is dropped, and the Edit path loses its leading
    // space and the tab at its end, which is a JSON escape until the line is parsed. NotebookEdit
    // gives its file under notebook_path. Read changes nothing, so b.c is left out.
    ClaudeBuilder files = feed({assistant("m", "r",
                                          R"([{"type":"tool_use","id":"a","name":"Write","input":{"file_path":"   "}},)"
                                          R"({"type":"tool_use","id":"b","name":"Edit","input":{"file_path":" /home/me/src/a.c\t"}},)"
                                          R"({"type":"tool_use","id":"c","name":"NotebookEdit","input":{"notebook_path":"/home/me/n.ipynb"}},)"
                                          R"({"type":"tool_use","id":"d","name":"Read","input":{"file_path":"/home/me/src/b.c"}}])")});
    EXPECT_EQ(files.workFiles, (std::set<std::string>{"/home/me/n.ipynb", "/home/me/src/a.c"}));
}

TEST(ClaudeBuilder, SummaryOfTitlesAndSubagents) {
    // Neither of these two logs yields a summary, so callers of summary() have to check the result
    // before using it.
    EXPECT_FALSE(feed({"not json", R"({"type":"summary","summary":"T"})"}).summary(1));
    EXPECT_FALSE(feed({R"({"type":"system","subtype":"x"})"}).summary(1));

    TempDir dir;
    const std::string log = dir.path() + "/s9.jsonl";
    // The builder gets its line from feed(), not from this file, so the content does not matter.
    // The file has to exist because the title record carries no time, and both dates then come
    // from the file's modification time.
    writeFile(log, "x");
    auto titled = feed({R"({"type":"custom-title","customTitle":"Mine","sessionId":"s9"})"}, log).summary(1);
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title, "Mine");
    EXPECT_EQ(titled->titleSource, TitleSource::custom);
    ASSERT_TRUE(titled->createdAt);
    EXPECT_EQ(titled->createdAt, titled->updatedAt);  // the file's modification time

    auto sub = feed({kPrompt}, "/h/.claude/projects/-Users-me-app/s1/subagents/agent-7.jsonl").summary(1);
    ASSERT_TRUE(sub);
    // A sub-agent's id joins its parent's session id and its own file stem, so files named agent-7
    // under different sessions stay apart.
    EXPECT_EQ(sub->nativeID(), "s1/agent-7");
    EXPECT_EQ(sub->parentID, std::optional<std::string>("s1"));
    EXPECT_EQ(sub->extras.at("Subagent"), "agent-7");
    // Being a sub-agent is enough for the flag: the one record fed here has no entrypoint to
    // derive it from.
    EXPECT_TRUE(sub->isProgrammatic);
    // The folder name decodes to /Users/me/app, which does not exist here: no guessed folder.
    EXPECT_EQ(sub->cwd, std::nullopt);

    // Works on the text alone: a leading dash is required, and dashes then turn into slashes. The
    // folder itself need not exist for a result, which is why the summary above could still refuse
    // the decoded folder.
    EXPECT_EQ(ClaudeBuilder::decodeProjectDir("/h/.claude/projects/-Users-me-src-app/s.jsonl"),
              std::optional<std::string>("/Users/me/src/app"));
    // Two refusals: the first path has no `projects` folder above the encoded name, the second has
    // a name without the leading dash.
    EXPECT_EQ(ClaudeBuilder::decodeProjectDir("/h/x/-Users/s.jsonl"), std::nullopt);
    EXPECT_EQ(ClaudeBuilder::decodeProjectDir("/h/projects/Users/s.jsonl"), std::nullopt);
    // Known entrypoints get a display label, an empty one counts as CLI, and an unknown one such
    // as mobile is passed through unchanged.
    EXPECT_EQ(ClaudeBuilder::sourceLabel("sdk-py"), "SDK");
    EXPECT_EQ(ClaudeBuilder::sourceLabel("mobile"), "mobile");
    EXPECT_EQ(ClaudeBuilder::sourceLabel(""), "CLI");
    EXPECT_EQ(ClaudeBuilder::sourceLabel("vscode"), "VS Code");

    // An existing folder that the name decodes to is taken as the working folder.
    // (A folder name of letters and digits only, so that it decodes back to itself.)
    std::string plain = (fs::temp_directory_path() / "claudecwdXXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
    // The encoded copy has to be made after this call, or it would still hold the X's.
    ASSERT_TRUE(::mkdtemp(plain.data()));
    std::string encoded = plain;
    // A folder /tmp/claudecwdAb12Cd becomes -tmp-claudecwdAb12Cd. The slash at the front supplies
    // the leading dash that decoding asks for.
    for (char& c : encoded)
        if (c == '/') c = '-';
    auto decoded = feed({kPrompt}, "/h/.claude/projects/" + encoded + "/s1.jsonl").summary(1);
    // The folder must exist until the summary has been made, since a decoded name is accepted only
    // for an existing folder. Removing it before the assertion keeps a failed test from leaving it
    // behind.
    fs::remove(plain);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->cwd, std::optional<std::string>(plain));
}

// The builder is stored in the middle of its work, with t1 unanswered and one reply seen. Both
// must survive: without `pending` a result read after resuming would find no call to close, and
// without `seen` a reply written again would be counted a second time.
TEST(ClaudeBuilder, StoredFormRoundTrips) {
    ClaudeBuilder b = feed({kPrompt, assistant("m", "r", R"([{"type":"tool_use","id":"t1","name":"Write","input":{"file_path":"/home/me/x"}}])", kUsage),
                            R"({"type":"agent-name","agentName":"helper"})"});
    std::optional<CodedData> bytes = ResumeCodec::encode(b);
    ASSERT_TRUE(bytes);
    std::optional<ClaudeBuilder> back = ResumeCodec::decode<ClaudeBuilder>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->summary(5), b.summary(5));
    // These fields are compared directly because equal summaries would not prove that the
    // bookkeeping needed for further lines came back.
    EXPECT_EQ(back->state().pending, b.state().pending);
    EXPECT_EQ(back->state().seen, b.state().seen);
    EXPECT_EQ(back->state().agentLabel, std::optional<std::string>("helper"));
}

// ---------------------------------------------------------------- published pages

namespace {

// The message id is made from the call id, so calls with different ids are separate replies and
// not repeats of one. `input` is pasted in as raw JSON.
std::string publishCall(const std::string& id, const std::string& input) {
    return assistant("m" + id, "r", R"([{"type":"tool_use","id":")" + id + R"(","name":"Artifact","input":)" + input + "}]");
}

// The page's details travel in toolUseResult, next to the message and not inside the tool_result
// block. The block supplies the call id that ties the answer to its publishCall, and the error
// flag.
std::string publishResult(const std::string& id, const std::string& ts, const std::string& result, bool error = false) {
    return R"({"type":"user","timestamp":")" + ts + R"(","message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
           R"(","is_error":)" + (error ? "true" : "false") + R"(}]},"toolUseResult":)" + result + "}";
}

// savedAt is in milliseconds. The cast to a whole number matters because std::to_string writes a
// double with six decimals. The artifact key is fixed to a1, so a page has to carry that
// artifact_id to be found in the ledger.
std::string ledger(const std::string& account, double savedAtMs) {
    return R"({"type":"artifact-autoreact-ledger","accountUuid":")" + account +
           R"(","artifacts":{"a1":{"savedAt":)" + std::to_string(static_cast<int64_t>(savedAtMs)) + "}}}";
}

}  // namespace

// Follows a page from the call through its result to the ledger, which names the account. The page
// is entered under its URL when the result arrives.
TEST(ClaudeBuilder, PublishedPagesAndTheirAccounts) {
    const double ten = at("2025-07-01T10:00:00Z");
    const std::string url = "https://claude.ai/public/artifacts/p1";
    // Its artifact_id a1 is the key under which ledger() lists the page.
    const std::string published = R"({"url":")" + url + R"(","title":"First","artifact_id":"a1"})";

    // Confirmed by a ledger saved 14 minutes after the publication, not by one 16 minutes after.
    for (const auto& [minutes, confirmed] : std::vector<std::pair<int, bool>>{{14, true}, {16, false}}) {
        SCOPED_TRACE(minutes);
        // The ledger is saved at 10:14 in the first round and at 10:16 in the second, so the limit
        // lies between 14 and 16 minutes after publication. The records are otherwise the same in
        // both rounds.
        ClaudeBuilder b = feed({publishCall("t1", R"({"action":"publish","title":"x"})"),
                                publishResult("t1", "2025-07-01T10:00:00Z", published),
                                ledger("acct-1", (ten + minutes * 60) * 1000)});
        // `pages` can be absent, so its presence is tested before count(), and both before the
        // at() below.
        ASSERT_TRUE(b.state().pages && b.state().pages->count(url));
        const PublishedPage& page = b.state().pages->at(url);
        EXPECT_EQ(page.accountConfirmed, confirmed);
        // No ledger came before the page, so there is no account to assume, and a ledger that is
        // too late leaves the field empty instead of supplying a doubtful one.
        EXPECT_EQ(page.accountUUID, confirmed ? std::optional<std::string>("acct-1") : std::nullopt);
        // Holds in both rounds: a ledger that is too late also ends the wait, so the page does not
        // stay open for a later ledger to claim.
        EXPECT_TRUE(b.state().awaitingLedger->empty());
        auto s = b.summary(1);
        EXPECT_EQ(s->publishedCount, 1);
        ASSERT_TRUE(s->published);
        EXPECT_EQ(s->published->size(), 1u);
        EXPECT_EQ(s->publishedFormat, 2);
    }

    // Published twice: first time kept, last time moved, title follows the latest result. After a
    // ledger, a new page takes that account provisionally.
    ClaudeBuilder b = feed({
        ledger("acct-0", ten * 1000),
        publishCall("t1", R"({})"),
        publishResult("t1", "2025-07-01T10:00:00Z", published),
        publishCall("t2", R"({"action":"publish"})"),
        publishResult("t2", "2025-07-01T11:00:00Z", R"({"url":")" + url + R"(","title":"Second"})"),
        publishCall("t3", R"({"action":"publish","asset":true})"),
        publishResult("t3", "2025-07-01T11:00:00Z", R"({"url":"https://x/asset"})"),
        publishCall("t4", R"({"action":"publish"})"),
        publishResult("t4", "2025-07-01T11:00:00Z", R"({"url":"https://x/failed"})", true),
    });
    // Both results carry the same URL, so they share one entry although the second has no
    // artifact_id. The first call has empty input, which shows that a call without an action
    // counts as a publication too.
    const PublishedPage& page = b.state().pages->at(url);
    EXPECT_EQ(page.firstAt, ten);
    EXPECT_EQ(page.lastAt, ten + 3600);
    EXPECT_EQ(page.title, std::optional<std::string>("Second"));
    EXPECT_EQ(page.accountUUID, std::optional<std::string>("acct-0"));
    // The ledger line stands before the publications. Its account is taken over but stays
    // unconfirmed, even though its saved time equals that of the first publication.
    EXPECT_FALSE(page.accountConfirmed);
    EXPECT_EQ(b.state().published.size(), 1u);  // not the asset, not the failed one

    // The page's kind from a quick-start answer about its type.
    ClaudeBuilder kinds = feed({
        publishCall("q", R"({"action":"quickstart"})"),
        publishResult("q", "2025-07-01T10:00:00Z", R"({"quickstart":{"match":{"type_url":"https://t/slides","title":"Slides"}}})"),
        publishCall("p", R"({"type_url":"https://t/slides","icon":"chart"})"),
        publishResult("p", "2025-07-01T10:01:00Z", R"({"url":"https://x/deck"})"),
        publishCall("u", R"({"type_url":"https://t/unknown"})"),
        publishResult("u", "2025-07-01T10:02:00Z", R"({"url":"https://x/other"})"),
    });
    EXPECT_EQ(kinds.state().pages->at("https://x/deck").kind, std::optional<std::string>("Slides"));
    // The icon is given in the call's input and the result holds nothing but a URL, so details of
    // the call have to be kept until its result arrives.
    EXPECT_EQ(kinds.state().pages->at("https://x/deck").icon, std::optional<std::string>("chart"));
    EXPECT_EQ(kinds.state().pages->at("https://x/other").kind, std::nullopt);
}

// A stored builder of the earlier page bookkeeping is not resumed when it holds pages.
TEST(ClaudeParse, OlderPageBookkeepingIsReadAgain) {
    // The log holds one publication and is not changed between the parses. Differences between
    // their outcomes therefore come from the stored builder handed in with the cached source.
    TempDir dir;
    const std::string log = dir.path() + "/s.jsonl";
    writeFile(log, publishCall("t1", "{}") + "\n" +
                       publishResult("t1", "2025-07-01T10:00:00Z", R"({"url":"https://x/p","title":"T"})") + "\n");
    FileScanner::ParseOutcome first = ClaudeProvider::parse(log, "fp", nullptr);
    ASSERT_TRUE(first.source && first.source->resume);
    auto resume = ResumeCodec::decode<ClaudeResume>(first.source->resume);
    ASSERT_TRUE(resume);
    // Make it look like a record of the earlier version: pages unknown.
    auto olderBookkeeping = [&](bool withPublished) {
        // Edits the builder in its stored form, as a dictionary, because fields have to be missing
        // and not merely empty. Decoding then puts the result back into `resume`, so the second
        // call of this lambda works on what the first one left.
        CodedDict dict = *encodeRecord(resume->builder).dict();
        std::erase_if(dict, [](const auto& kv) { return kv.first == "pages" || kv.first == "pagesFormat"; });
        for (auto& [key, value] : dict)
            if (key == "published")
                value = withPublished ? Coded(CodedArray{Coded(std::string("https://x/p")), Coded(std::string("https://x/stale"))})
                                      : Coded(CodedArray{});
        resume->builder = decodeRecord<ClaudeBuilder>(Coded(dict));
    };
    // The stale address is in no line of the log. Resuming from this record would carry over two
    // addresses, so a count of 1 below shows that it was discarded.
    olderBookkeeping(true);
    CachedSource old(log, "fp", first.source->summaries, ResumeCodec::encode(*resume));
    auto again = ClaudeProvider::parse(log, "fp2", &old);
    ASSERT_TRUE(again.source);
    EXPECT_EQ(again.source->summaries.at(0).publishedCount, 1);  // read from byte 0: no stale page
    ASSERT_TRUE(again.source->summaries.at(0).published);
    EXPECT_EQ(again.source->summaries.at(0).published->size(), 1u);

    // Without pages at all, the old record is reused and brought to the current format.
    olderBookkeeping(false);
    // This stored record claims no pages while the log still contains one. That makes the two
    // outcomes easy to tell apart: 0 means the record was resumed, 1 that the log was read again
    // from its start.
    CachedSource noPages(log, "fp", first.source->summaries, ResumeCodec::encode(*resume));
    auto reused = ClaudeProvider::parse(log, "fp3", &noPages);
    auto decoded = ResumeCodec::decode<ClaudeResume>(reused.source->resume);
    ASSERT_TRUE(decoded);
    // The key was removed from the stored record, so the 2 was set during this parse. Left unset,
    // the record would look like the earlier form again next time, when it may hold pages.
    EXPECT_EQ(decoded->builder.state().pagesFormat, 2);
    EXPECT_EQ(reused.source->summaries.at(0).publishedCount, 0);  // resumed: the earlier lines are not re-read
}

namespace {

// Feeds `lines` to `whole` as the full parse reads them and to `padded` as the scan hands them over
// (padded), holding the two builders' stored records equal after every line.
void readWholeAndPadded(const std::vector<std::string>& lines, ClaudeBuilder& whole, ClaudeBuilder& padded) {
    for (const std::string& line : lines) {
        whole.ingest(line);
        // Puts kPadding readable zero bytes behind the line. The view passed on has the line's own
        // length, so the padding can be read past the end but is not part of the record. `copy`
        // must outlive the call, as the view points into it.
        const std::string copy = line + std::string(JSONText::kPadding, '\0');
        padded.ingestPadded(std::string_view(copy.data(), line.size()));
        const auto a = ResumeCodec::encode(whole), b = ResumeCodec::encode(padded);
        // A failed ASSERT returns from this function alone, and gtest allows it only where the
        // function returns void. Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(a && b);
        // The JSON form is compared before the bytes because its failure message can be read.
        // Comparing after each line names the first line that parts the two builders, before later
        // lines can cover the difference.
        ASSERT_EQ(CodedJSON::toJSON(encodeRecord(padded)), CodedJSON::toJSON(encodeRecord(whole))) << "after: " << line;
        ASSERT_EQ(a->bytes, b->bytes) << "after: " << line;
    }
}

}  // namespace

// The logs of a session whose sub-agents open with copies of its replies: read padded, each line
// leaves its log's builder where the full parse leaves it, the calls' keys in the ledger included.
TEST(ClaudeBuilder, PaddedLinesOfRepeatedCallsComeToTheStateOfTheFullParse) {
    const std::string root = std::string(TOVARIN_FIXTURES) + "/claude/repeats";
    size_t logs = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".jsonl") continue;
        SCOPED_TRACE(e.path().string());
        ++logs;
        std::vector<std::string> lines;
        std::istringstream in(readText(e.path().string()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // A new pair for each log: the path sets session and parent, and replies or pending calls
        // of one log must not reach the next.
        ClaudeBuilder whole(e.path().string()), padded(e.path().string());
        ASSERT_NO_FATAL_FAILURE(readWholeAndPadded(lines, whole, padded));
    }
    // Guards against an empty pass. If the folder held no logs the loop would compare nothing and
    // the test would still succeed, so a fixture added or removed means changing this number.
    EXPECT_EQ(logs, 4u);
}

// Lines as the scan hands them over (padded) are read partly by their members alone; every line
// must leave the builder exactly where the full parse of the same line leaves it.
TEST(ClaudeBuilder, PaddedLinesComeToTheStateOfTheFullParse) {
    // The shared members at the end of a record, without the comma before them or the brace after
    // them; each line that uses them adds both.
    const std::string common = R"("userType":"external","entrypoint":"cli","cwd":"/w/app","sessionId":"s1","version":"2.1.9","gitBranch":"main")";
    // One pair of builders reads the whole list, so a line's effect can depend on those before it.
    // The call c5, for instance, is opened by m16 and m2 is written twice. A line put in or moved
    // can therefore change what later lines test, and with it the figures checked at the end.
    std::vector<std::string> lines = {
        // Records of Claude Code's own format, shortened.
        R"({"type":"api-request-route","provider":"firstParty","credential":"oauth","sessionId":"s1"})",
        R"({"type":"queue-operation","operation":"enqueue","timestamp":"2026-12-16T03:30:34.120Z","sessionId":"s1","content":"fix \"it\""})",
        R"({"parentUuid":null,"isSidechain":false,"attachment":{"type":"environment","snapshot":{"os":"linux","cwd":"/elsewhere","tools":[1,2.5e3,true,null,{"a":[]}]}},"type":"attachment","uuid":"u1","timestamp":"2026-12-16T03:30:35.000Z","rendered":"<env>\n</env>",)" + common + "}",
        R"({"type":"api-request-shape","sessionId":"s1","shapeHash":"h1","timestamp":"2026-12-16T03:30:36Z","version":"2.1.10","shape":{"tools":[{"name":"Bash","input_schema":{"type":"object","properties":{"command":{"type":"string","description":"a \\ \"quoted\" \u00e9 text"}}}}]}})",
        R"({"type":"cost-state","sessionId":"s1","totalCostUSD":0.0123,"modelUsage":{"m1":{"inputTokens":10}},"hasUnknownModelCost":false})",
        R"({"parentUuid":"u1","isSidechain":false,"attachment":{"type":"queued_command","prompt":"queued work"},"type":"attachment","uuid":"u2","timestamp":"2026-12-16T03:30:37Z",)" + common + "}",
        R"({"parentUuid":"u2","isSidechain":false,"message":{"id":"msg1","type":"message","role":"assistant","model":"m1","content":[{"type":"text","text":"done"}],"usage":{"input_tokens":3,"output_tokens":4}},"requestId":"r1","type":"assistant","uuid":"u3","timestamp":"2026-12-16T03:30:38Z",)" + common + "}",
        R"({"parentUuid":"u3","isSidechain":false,"promptId":"p1","type":"user","message":{"role":"user","content":"next step"},"uuid":"u4","timestamp":"2026-12-16T03:30:39Z",)" + common + "}",
        R"({"type":"last-prompt","lastPrompt":"next step","leafUuid":"u4","sessionId":"s1"})",
        // Records that name the session or its last prompt: the last text of their kind's member.
        R"({"type":"ai-title","aiTitle":"Fix the build","sessionId":"s1"})",
        R"({"type":"custom-title","customTitle":"My \"title\"","sessionId":"s1"})",
        R"({"type":"agent-name","agentName":"reviewer","agentName":"","timestamp":"2026-12-16T03:30:40Z"})",
        R"({"summary":"before its kind","type":"summary","leafUuid":"u4"})",
        R"({"type":"ai-title","aiTitle":7})",
        R"({"type":"last-prompt","lastPrompt":"next step","summary":"another kind's member"})",
        R"({"type":"mode","lastPrompt":"not a naming record"})",
        R"({"type":"ai-title","lastPrompt":"another kind's member alone"})",
        "{\"type\":\"custom-title\",\"customTitle\":\"bad \xff byte\"}",
        R"({"type":"mode","mode":"default","sessionId":"s1"})",
        // Replies in every shape the full parse reads them: the message before its kind or after it,
        // blocks of each kind, usage counts plain, null or of another kind, a reply seen again.
        R"({"message":{"id":"m2","role":"assistant","model":"m1","content":[{"type":"thinking","thinking":"a \"long\" thought","signature":"c2ln"}],"usage":{"input_tokens":10,"cache_creation_input_tokens":7,"cache_read_input_tokens":null,"cache_creation":{"ephemeral_5m_input_tokens":7},"output_tokens":2,"server_tool_use":{"web_search_requests":2,"web_fetch_requests":1}}},"requestId":"r2","type":"assistant","timestamp":"2026-12-16T06:00:00Z",)" + common + "}",
        R"({"type":"assistant","requestId":"r2","message":{"id":"m2","model":"m1","content":[{"type":"text","text":"again"}],"usage":{"input_tokens":10}},"timestamp":"2026-12-16T06:00:01Z"})",
        // A reply streamed over three records, its usage growing; one naming an advisor's call in its
        // iterations (read by the full parse alone), then again with the advisor's final counts.
        R"({"message":{"id":"m2s","model":"m1","content":[{"type":"thinking","thinking":"t"}],"usage":{"input_tokens":5,"cache_creation_input_tokens":0,"cache_read_input_tokens":9,"output_tokens":10}},"requestId":"r2s","type":"assistant","timestamp":"2026-12-16T06:00:02Z"})",
        R"({"message":{"id":"m2s","model":"m1","content":[{"type":"text","text":"so"}],"usage":{"input_tokens":5,"cache_creation_input_tokens":0,"cache_read_input_tokens":9,"output_tokens":120}},"requestId":"r2s","type":"assistant","timestamp":"2026-12-16T06:00:03Z"})",
        R"({"message":{"id":"m2s","model":"m1","content":[{"type":"text","text":"done"}],"usage":{"input_tokens":5,"cache_creation_input_tokens":0,"cache_read_input_tokens":9,"output_tokens":340}},"requestId":"r2s","type":"assistant","timestamp":"2026-12-16T06:00:04Z"})",
        R"({"message":{"id":"m2a","model":"m1","content":[{"type":"text","text":"asked"}],"usage":{"input_tokens":5,"output_tokens":6,"iterations":[{"type":"message","input_tokens":5,"output_tokens":6},{"type":"advisor_message","model":"m9","input_tokens":300,"output_tokens":8}]}},"requestId":"r2a","type":"assistant","timestamp":"2026-12-16T06:00:05Z"})",
        R"({"message":{"id":"m2a","model":"m1","content":[{"type":"text","text":"asked"}],"usage":{"input_tokens":5,"output_tokens":7,"iterations":[{"type":"advisor_message","model":"m9","input_tokens":300,"output_tokens":80},{"model":"","input_tokens":1}]}},"requestId":"r2a","type":"assistant","timestamp":"2026-12-16T06:00:06Z"})",
        R"({"message":{"id":"m3","model":"m1","content":[{"type":"tool_use","id":"call1","name":"Write","input":{"content":"x\ny","file_path":" /w/app/a.txt "}},{"type":"tool_use","id":"call2","input":{"notebook_path":"/w/n.ipynb"},"name":"NotebookEdit"},{"name":"Edit","type":"tool_use","input":{"file_path":7,"notebook_path":"/w/b.txt"}},{"type":"tool_use","input":"none"},"text",[1]],"usage":{"output_tokens":5}},"type":"assistant","timestamp":"2026-12-16T06:01:00Z"})",
        R"({"message":{"id":"m4","model":"m2","content":[{"type":"text","text":"  "},{"text":"\n","type":"text"},{"type":"text","text":"\u00a0"},{"type":"text","text":7}],"usage":"none"},"requestId":"r4","type":"assistant","timestamp":"2026-12-16T06:02:00Z"})",
        R"({"message":{"id":"m5","model":"m2","content":[{"type":"text","text":" \tshown"}],"usage":{"output_tokens":1,"server_tool_use":"none"}},"requestId":"r5","type":"assistant","timestamp":"2026-12-16T06:03:00Z"})",
        "{\"message\":{\"id\":\"m5b\",\"content\":[{\"type\":\"text\",\"text\":\"  \"},{\"type\":\"text\",\"text\":\"\xe3\x80\x80\"},{\"type\":\"text\",\"text\":\"\"}]},\"type\":\"assistant\"}",
        R"({"message":{"id":"m5c","content":[{"type":"text","text":7},{"type":"text","text":" shown"}],"usage":{"output_tokens":1,"server_tool_use":"none"}},"type":"assistant"})",
        R"({"message":{"id":"m6","model":"<synthetic>","content":[{"type":"text","text":"No response requested."}],"usage":{"input_tokens":0}},"type":"assistant","timestamp":"2026-12-16T06:04:00Z"})",
        R"({"message":{"id":"m7","content":"plain","usage":{"input_tokens":-1,"output_tokens":2.5}},"type":"assistant"})",
        R"({"message":{"id":"m7b","content":"plain","usage":{"input_tokens":9223372036854775807,"output_tokens":8999999999999999999,"cache_read_input_tokens":9000000000000000000,"cache_creation_input_tokens":123456789012345678}},"type":"assistant"})",
        R"({"message":{"id":"m8","model":7,"content":[{"type":"tool_use","id":"call3","name":"Artifact","input":{"action":"publish","icon":"i"}}],"usage":{"input_tokens":"12"}},"type":"assistant"})",
        R"({"message":{"id":"m9","role":"user","content":[{"type":"text","text":"a prompt in a reply"}]},"type":"assistant"})",
        R"({"message":{"id":"m10","content":[{"type":"text","text":"first"}]},"message":"then none","type":"assistant"})",
        R"({"type":"mode","message":{"id":"m11","content":[]},"type":"assistant","timestamp":"2026-12-16T06:05:00Z"})",
        R"({"message":{"id":"m12","content":[]},"type":"assistant","type":"mode"})",
        R"({"message":{"id":"m\u0031\u0033","model":"m\u0031","content":[]},"requestId":"r\u0031","type":"assistant"})",
        R"({"message":{"model":"m1","content":[{"type":"text","text":"no id"}],"id":null},"type":"assistant"})",
        R"({"message":{"id":"m14","content":[{"type":"tool_use","id":"c\u0034","name":"Bash"}]},"type":"assistant"})",
        "{\"message\":{\"id\":\"m15\",\"model\":\"m\xff\",\"content\":[]},\"type\":\"assistant\"}",
        R"({"message":"none","type":"assistant","timestamp":"2026-12-16T06:06:00Z"})",
        R"({"type":"assistant","timestamp":"2026-12-16T06:07:00Z"})",
        R"({"message":{"id":"m16","content":[{"type":"tool_use","id":"c5","name":"Bash"}],"usage":{"input_tokens":1}},"type":"assistant","timestamp":"2026-12-16T06:08:00Z","message":{"id":"m17","content":[{"type":"text","text":"last wins"}],"usage":{"input_tokens":2}}})",
        // Prompt records of tool results alone, and those the full parse must read.
        R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":"call1","type":"tool_result","content":"done \"ok\""},{"type":"tool_result","tool_use_id":"call2","is_error":true,"content":[{"type":"text","text":"failed"}]}]},"timestamp":"2026-12-16T06:10:00Z","toolUseResult":{"stdout":"x"},)" + common + "}",
        R"({"type":"user","isMeta":null,"message":{"content":[{"type":"tool_result","tool_use_id":7,"is_error":null},{"type":"thinking"},"text",{"content":"no type"}]},"isMeta":false})",
        R"({"type":"user","isMeta":true,"message":{"content":[{"type":"tool_result","tool_use_id":"c5","is_error":true}]},"timestamp":"2026-12-16T06:11:00Z"})",
        R"({"type":"user","isMeta":"yes","message":{"content":[{"type":"tool_result","tool_use_id":"c5"}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5","is_error":1}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5"},{"type":"text","text":"and a prompt"}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5"},{"type":"image","source":{}}]}})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"call3","content":"published"}]},"toolUseResult":{"url":"https://p/1","title":"Page"}})",
        R"({"message":{"content":[{"type":"tool_result","tool_use_id":"c5"}]},"type":"user"})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5"}]},"message":"a prompt"})",
        R"({"type":"user","message":"none","isCompactSummary":true,"timestamp":"2026-12-16T06:12:00Z"})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c\u0035"}]}})",
        // Prompts written as one string: escapes undone as the full parse undoes them (a character
        // outside the basic plane, or half of one, and any escape JSON lacks left to it), texts the
        // harness put in the user's role, image annotations, the flags and a repeated content key.
        R"({"type":"user","message":{"role":"user","content":"two\nlines, \"quoted\" \\ \/ \t\r\b\f caf\u00e9 \u20AC \u0000 \u001f"},"timestamp":"2026-12-16T06:13:00Z"})",
        R"({"type":"user","message":{"content":"smile \ud83d\ude00"},"timestamp":"2026-12-16T06:14:00Z"})",
        R"({"type":"user","message":{"content":"half \ud83d of one"}})",
        R"({"type":"user","message":{"content":"bad \x escape"}})",
        "{\"type\":\"user\",\"message\":{\"content\":\"raw\ttab\"}}",
        "{\"type\":\"user\",\"message\":{\"content\":\"bad \xff byte\"},\"timestamp\":\"2026-12-16T06:15:00Z\"}",
        "{\"type\":\"user\",\"message\":{\"content\":\"\xe6\x97\xa5\xe6\x9c\xac\\n\xf0\x9f\x98\x80 wide\"},\"timestamp\":\"2026-12-16T06:16:00Z\"}",
        R"({"type":"user","message":{"content":""},"timestamp":"2026-12-16T06:17:00Z"})",
        R"({"type":"user","message":{"content":" \n\t "}})",
        R"({"type":"user","message":{"content":"<command-name>/clear</command-name>\n<command-message>clear</command-message>"}})",
        R"({"type":"user","message":{"content":"<local-command-stdout></local-command-stdout>"}})",
        R"({"type":"user","message":{"content":"Caveat: the messages below were generated by the user"},"isMeta":true})",
        R"({"type":"user","message":{"content":"[Request interrupted by user]"}})",
        R"({"type":"user","message":{"content":"[Image: original 1024x768, displayed at 512x384]"},"timestamp":"2026-12-16T06:18:00Z"})",
        R"({"type":"user","message":{"content":"look [Image: source: /tmp/a.png] here"}})",
        R"({"type":"user","isCompactSummary":true,"message":{"content":"This session is being continued"},"timestamp":"2026-12-16T06:19:00Z"})",
        R"({"type":"user","isCompactSummary":false,"message":{"content":"not compacted"},"isCompactSummary":null})",
        R"({"type":"user","isCompactSummary":1,"message":{"content":"a count for a flag"}})",
        R"({"type":"user","message":{"content":"compacted after"},"isCompactSummary":false,"isCompactSummary":true})",
        R"({"type":"user","message":{"content":"first","content":"second wins"},"timestamp":"2026-12-16T06:20:00Z"})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5"}],"content":"a prompt after results"}})",
        R"({"type":"user","message":{"content":"a prompt before results","content":[{"type":"tool_result","tool_use_id":"c5"}]}})",
        R"({"type":"user","message":{"content":"the first message"},"message":{"content":"the second"}})",
        R"({"type":"user","message":{"content":"a prompt"},"message":"then none"})",
        R"({"type":"user","message":{"role":"assistant","content":"a prompt of another role"},"toolUseResult":"ignored"})",
        R"({"type":"user","message":{"content":"cut short)",
        R"({"type":"user","message":{"content":"read as a prompt's"},"type":"assistant"})",
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"c5"}]},"type":"assistant"})",
        // The shared members in every shape the full parse reads them.
        R"({"type":"mode","cwd":"","gitBranch":"HEAD","version":"","timestamp":"2026-12-16T04:00:00Z"})",
        R"({"type":"mode","gitBranch":"feature","entrypoint":"sdk-ts","timestamp":"not a time"})",
        R"({"type":"mode","version":"2.2.0","version":"2.2.1","timestamp":"2026-12-16T04:01:00Z","timestamp":7})",
        R"({"type":"mode","version":3,"timestamp":["2026-12-16T04:02:00Z"]})",
        R"({"type":"mode","version":"2.\u0033.0","timestamp":"2026-12-16T04:03:00Z"})",
        R"({"type":"mod\u0065","timestamp":"2026-12-16T04:04:00Z"})",
        R"({"type":"mode","timestamp":"2026-12-16T04:05:00Z","type":"summary","summary":"a title"})",
        R"({"type":"api-request-blob","sessionId":"s1","hash":"h2","message":{"role":"user","content":[{"type":"text","text":"x"}]},"timestamp":"2026-12-16T04:06:00Z"})",
        R"({"type":5,"timestamp":"2026-12-16T04:07:00Z"})",
        " { \"type\" : \"mode\" , \"timestamp\" : \"2026-12-16T04:08:00Z\" }\r",
        R"({"attachment":"text","type":"attachment","timestamp":"2026-12-16T04:09:00Z"})",
        R"({"attachment":{"type":"queued_command","type":"other","prompt":"not queued"},"type":"attachment","timestamp":"2026-12-16T04:10:00Z"})",
        R"({"attachment":{"type":"queued_\u0063ommand","prompt":"escaped kind"},"type":"attachment","timestamp":"2026-12-16T04:11:00Z"})",
        R"({"attachment":{"prompt":"kind last","type":"queued_command"},"type":"attachment","timestamp":"2026-12-16T04:12:00Z"})",
        "{\"type\":\"mode\",\"note\":\"bad \xff byte\",\"timestamp\":\"2026-12-16T04:13:00Z\"}",
        "{\"type\":\"mode\",\"cwd\":\"/bad\xff\",\"timestamp\":\"2026-12-16T04:14:00Z\"}",
        // Damaged lines: cut short, or more after the record.
        R"({"message":{"id":"m18","content":[{"type":"text","text":"cut)",
        R"({"message":{"id":"m19","content":[]},"type":"assistant","timestamp":"2026-12-16T06:09:00Z"},)",
        R"({"type":"mode","timestamp":"2026-12-16T05:00:00Z","shape":{"a":[1,2)",
        R"({"type":"mode","timestamp":"2026-12-16T05:01:00Z")",
        R"({"type":"mode","timestamp":"2026-12-16T05:02:00Z"}{"type":"mode"})",
        R"({"type":"mode","timestamp":"2026-12-16T05:03:00Z","text":"open)",
        R"({"type":"mode","timestamp":"2026-12-16T05:04:00Z",})",
        R"(["type","mode"])",
    };
    // Records as Claude Code writes them, every member in its place, which the skim compares in place,
    // then near misses of each: a key one byte different, a value of another type, a repeated key,
    // an escape, a cut line.
    const std::string reply =
        R"({"parentUuid":"u4","isSidechain":false,"message":{"id":"msg_w1","type":"message","role":"assistant","model":"m1","content":[{"type":"tool_use","id":"toolu_w1","name":"Write","input":{"file_path":"/w/b.txt","content":"x"}}],"stop_reason":"tool_use","stop_sequence":null,"usage":{"input_tokens":14,"cache_creation_input_tokens":7,"cache_read_input_tokens":50,"output_tokens":32,"output_tokens_details":{"thinking_tokens":0},"server_tool_use":{"web_search_requests":0,"web_fetch_requests":0},"service_tier":"standard","cache_creation":{"ephemeral_1h_input_tokens":0,"ephemeral_5m_input_tokens":7},"inference_geo":"","iterations":[],"speed":"standard","fallback_credit":null},"stop_details":null},"thinkingDurationMs":1,"thinkingDisplay":"omitted","toolInputStreamMs":1,"apiBlockIndex":0,"requestId":"req_w1","requestRef":"rr1","requestedModel":"m1","promptCacheRequested":"5m","type":"assistant","uuid":"u5","timestamp":"2026-12-16T07:00:00.000Z","perTurnEffort":null,"madeBy":"model",)" +
        common + "}";
    // The prompt follows the reply in the parent chain, u5 to u6, and has its text as a plain
    // string. The next record has a list of tool results in the same place.
    const std::string prompt =
        R"({"parentUuid":"u5","isSidechain":false,"promptId":"p2","type":"user","message":{"role":"user","content":"write b"},"uuid":"u6","timestamp":"2026-12-16T07:01:00.000Z","permissionMode":"default","promptSource":"cli","sentAtMs":1797400000000,"rowSource":"r","turnOrigin":"user","turnPromptId":"p2","turnPosition":0,)" +
        common + "}";
    // Answers toolu_w1, the call opened by `reply`. With the two in this order, both opening and
    // closing a call are compared for records in the full written form.
    const std::string result =
        R"({"parentUuid":"u6","isSidechain":false,"promptId":"p2","type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_w1","type":"tool_result","content":"done"}]},"uuid":"u7","timestamp":"2026-12-16T07:02:00.000Z","toolUseResult":{"type":"create","filePath":"/w/b.txt"},"sandboxed":false,"sourceToolAssistantUUID":"u5","toolResultScreened":false,"permissionDecision":{"decision":"accept"},)" +
        common + "}";
    const std::string attachment =
        R"({"parentUuid":"u7","isSidechain":false,"attachment":{"type":"date","date":"2026-12-16"},"type":"attachment","uuid":"u8","timestamp":"2026-12-16T07:03:00.000Z","rendered":[{"content":"x"}],"renderedRole":"system","renderedBesideToolResult":true,)" +
        common + "}";
    // Replaces the first occurrence only, so `from` needs enough of its surroundings to hit the
    // right place: "type":"assistant" is given with the "uuid" that follows it. A text that is not
    // found is reported through EXPECT, because ASSERT cannot be used where a value is returned,
    // and the line comes back unchanged. Inside the lambda `at` is a position and hides the time
    // helper.
    auto with = [](std::string line, std::string_view from, std::string_view to) {
        const size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    };
    // The unaltered records come first, then the variants. Those that keep the id msg_w1 tell one
    // reply again, so the replacing of its usage is compared too; msg_w2 is a separate reply with
    // 4 web searches. Both cut lines end inside a key: dropping ten characters leaves "gitBranc,
    // and the other stops at "fall.
    const std::vector<std::string> written = {
        reply,
        prompt,
        result,
        attachment,
        with(reply, R"("parentUuid":"u4")", R"("parentUuid":null)"),
        with(reply, R"("parentUuid")", R"("parentUuiD")"),
        with(reply, R"("isSidechain":false,"message")", R"("isSidechain":false,"messagE")"),
        with(reply, R"("id":"msg_w1")", R"("id":7)"),
        with(reply, R"("id":"msg_w1","type":"message","role":"assistant")", R"("id":"msg_w1","type":"message","role":"user")"),
        with(reply, R"("model":"m1","content")", R"("model":"m2","content")"),
        with(reply, R"("model":"m1","content")", R"("model":"m1","model":"m3","content")"),
        with(reply, R"("output_tokens":32,)", R"("output_tokens":32,"output_tokens":33,)"),
        with(reply, R"({"thinking_tokens":0})", R"({"thinking_tokens":0,"other":1})"),
        with(with(reply, R"("web_search_requests":0)", R"("web_search_requests":4)"), "msg_w1", "msg_w2"),
        with(reply, R"("web_search_requests":0)", R"("web_search_requests":null)"),
        with(reply, R"("web_search_requests":0,"web_fetch_requests":0})", R"("web_search_requests":3,"web_fetch_requests":01})"),
        with(reply, R"("web_search_requests":0)", R"("web_search_requests":1.5)"),
        with(reply, R"("service_tier")", R"("server_tool_use":{"web_search_requests":1,"web_fetch_requests":0},"service_tier")"),
        with(reply, R"("server_tool_use":{"web_search_requests":0,"web_fetch_requests":0})", R"("server_tool_use":"none")"),
        with(reply, R"({"ephemeral_1h_input_tokens":0,"ephemeral_5m_input_tokens":7})", R"({"ephemeral_5m_input_tokens":7,"ephemeral_1h_input_tokens":0})"),
        with(reply, R"("iterations":[])", R"("iterations":[{"type":"message","input_tokens":14,"output_tokens":32}])"),
        with(reply, R"("iterations":[])", R"("iterationS":[{"input_tokens":1}])"),
        with(reply, R"("fallback_credit":null})", R"("fallback_credit":null,"input_tokens":15})"),
        with(reply, R"("requestId":"req_w1")", R"("requestId":"req_w2","requestId":5)"),
        with(reply, R"("type":"assistant","uuid")", R"("type":"assistanT","uuid")"),
        with(reply, R"("type":"assistant","uuid")", R"("type":"system","uuid")"),
        with(reply, R"("timestamp":"2026-12-16T07:00:00.000Z")", R"("timestamp":"2026-12-16T07:00:01.000Z")"),
        with(reply, R"("madeBy":"model",)", R"("madeBy":"model","isMeta":true,)"),
        with(reply, R"("cwd":"/w/app")", R"("cwd":"/w/app")"),
        with(reply, R"("cwd":"/w/app")", R"("cwd":7)"),
        with(reply, R"("cwd":"/w/app")", R"("cwd ":"/elsewhere")"),
        with(reply, R"("gitBranch":"main")", R"("gitBranch":"main","cwd":"/w/app","gitBranch":"next")"),
        with(reply, R"("version":"2.1.9")", "\"version\":\"2.1.\xff\""),
        // The folder, branch and entrypoint are the log's first ones: later ones, escaped or not, change nothing.
        with(with(with(reply, R"("cwd":"/w/app")", R"("cwd":"/w/\u0061pp2")"), R"("gitBranch":"main")", R"("gitBranch":"n\u0065xt")"),
             R"("entrypoint":"cli")", R"("entrypoint":"sdk\"ts")"),
        reply.substr(0, reply.size() - 10),
        reply.substr(0, reply.find("\"fallback_credit\"") + 5),
        reply + " ",
        with(prompt, R"("promptId":"p2","type":"user")", R"("promptId":"p2","type":"system")"),
        with(prompt, R"("turnPosition":0,)", R"("turnPosition":0,"isCompactSummary":true,)"),
        with(prompt, R"("uuid":"u6")", R"("uuid":"u6","type":"assistant")"),
        with(result, R"("sandboxed":false)", R"("sandboxed":false,"isMeta":"yes")"),
        with(attachment, R"({"type":"date","date":"2026-12-16"})", R"({"type":"queued_command","prompt":"queued"})"),
        with(attachment, R"("type":"attachment","uuid")", R"("type":"attachment","attachment":{"type":"queued_command"},"uuid")"),
    };
    // Places these records after the shortened prompt and before the lines on titles, replies and
    // damage. The text searched for must equal the list's line exactly: if just one of them is
    // edited, find returns the end and the records are appended there without notice.
    lines.insert(std::find(lines.begin(), lines.end(), std::string(R"({"type":"last-prompt","lastPrompt":"next step","leafUuid":"u4","sessionId":"s1"})")), written.begin(), written.end());
    // A long prompt, cut where the builder cuts it, with escapes at every offset of the 16-byte scan.
    std::string longPrompt = R"({"type":"user","message":{"content":")";
    for (int i = 0; i < 300; ++i) longPrompt += std::string(static_cast<size_t>(i % 17), 'w') + (i % 3 ? "\\n" : "\\u00e9");
    lines.push_back(longPrompt + R"("},"timestamp":"2026-12-16T06:21:00Z"})");
    ClaudeBuilder whole(kPath), padded(kPath);
    ASSERT_NO_FATAL_FAILURE(readWholeAndPadded(lines, whole, padded));
    // The lines were read, not passed over alike by both.
    const auto s = whole.summary(1, std::nullopt);
    ASSERT_TRUE(s);
    // Set by the first record that has a folder of its own. The /elsewhere inside the environment
    // attachment belongs to the snapshot, and later folders do not replace the first.
    EXPECT_EQ(s->cwd, "/w/app");
    EXPECT_EQ(s->agentVersion, "2.3.0");
    // Further prompts follow in the list, down to the long one at its end, but the summary shows
    // the text named by the last-prompt records.
    EXPECT_EQ(s->lastPrompt, "next step");
    EXPECT_GE(s->messageCount, 10);
    EXPECT_EQ(s->webSearches, 6);  // 2 in a reply of the shortened format, 4 in one as Claude Code writes it
    // b.txt is named both by the Write call of msg_w1 and by the Edit call in m3, and counts once.
    // In m3 the Edit's file_path is a number, so the path is taken from notebook_path.
    EXPECT_EQ(s->artifactCount, 3);  // a.txt, b.txt and the notebook
    EXPECT_TRUE(s->toolCounts.count(Interned("Write")));
}

// A log's first folder, branch and entrypoint are taken however they are written (the padded
// reading leaves an escaped one to the full parse), and none after them.
TEST(ClaudeBuilder, PaddedLinesTakeTheFirstSharedMembersOnly) {
    // The second line gives the folder, but HEAD and the empty entrypoint leave those two open.
    // The third supplies main and cli, both written with escapes, and its folder comes too late.
    // The fourth changes the version alone, and the fifth has values of other types that must be
    // ignored. The version follows the opposite rule and moves with each line that has one, ending
    // at 2.1.12.
    const std::vector<std::string> lines = {
        R"({"type":"mode","timestamp":"2026-12-16T04:00:00Z"})",
        R"({"type":"mode","cwd":"/w/\u0061pp","gitBranch":"HEAD","entrypoint":"","version":"2.1.9"})",
        R"({"type":"mode","cwd":"/w/other","gitBranch":"m\u0061in","entrypoint":"c\u006ci","version":"2.1.10"})",
        R"({"type":"mode","cwd":"/w/\u006fther","gitBranch":"next","entrypoint":"sdk-ts","version":"2.\u0031.11"})",
        R"({"type":"mode","cwd":7,"gitBranch":null,"entrypoint":["x"],"version":"2.1.12","timestamp":"2026-12-16T04:01:00Z"})",
    };
    ClaudeBuilder whole(kPath), padded(kPath);
    ASSERT_NO_FATAL_FAILURE(readWholeAndPadded(lines, whole, padded));
    // Taken from the padded builder, so the values below are checked for that reading directly and
    // not just through its equality with the full parse.
    const auto s = padded.summary(1, std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cwd, "/w/app");
    EXPECT_EQ(s->gitBranch, "main");
    EXPECT_EQ(s->agentVersion, "2.1.12");
    // The state keeps the entrypoint as it was written, with its escape undone, and not the
    // display label made from it.
    EXPECT_EQ(padded.state().entrypoint, std::optional<std::string>("cli"));
}

}  // namespace claude_builder_tests
