/*
 * Checks how chat records become transcript rows and an artifact report. Records go one by one
 * into a RecordLog, conversation() gives the folded state, and render() turns that into rows;
 * transcript() and artifacts() start from a file on disk instead. The order of records matters
 * throughout, since a later one can replace, extend or remove what earlier ones gave. Two tests
 * share the chatLines records, and the last one checks a recorded run against the provider's own
 * session summary.
 */
#include <gtest/gtest.h>

#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Providers/Gemini/GeminiReader.h"
#include "Ludrel/Providers/RealFiles.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"

namespace gemini_reader_tests {

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

// The text must be a valid JSON object, since the parse result is dereferenced without a check.
JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

// A message without an id gives an empty string instead of being skipped, so the result also shows
// how many such messages there are.
std::vector<std::string> ids(const GeminiReader::Conversation& c) {
    std::vector<std::string> out;
    for (const auto& m : c.messages) out.push_back(m.str("id").value_or(""));
    return out;
}

TEST(GeminiRecordLog, FoldsRecordsInFileOrder) {
    struct Case {
        std::vector<const char*> records;
        std::vector<std::string> ids;
        // Counts the rewinds that took effect: one to an absent id still counts, one whose target
        // is a number does not.
        int64_t rewinds;
    };
    // In the last case the two lists hold 2 and 3 messages without ids. Matching them by place
    // gives 3 empty ids; appending them blindly would give 5.
    const Case cases[] = {
        // an upsert keeps the first place and the later version
        {{R"({"sessionId":"s"})", R"({"id":"a","type":"user","v":1})", R"({"id":"b","type":"gemini"})", R"({"id":"a","type":"user","v":2})"},
         {"a", "b"}, 0},
        // rewind to a present id removes it and what follows; to an absent id empties
        {{R"({"id":"a","type":"user"})", R"({"id":"b","type":"gemini"})", R"({"id":"c","type":"user"})", R"({"$rewindTo":"b"})"}, {"a"}, 1},
        {{R"({"id":"a","type":"user"})", R"({"$rewindTo":"zz"})"}, {}, 1},
        // a rewind of the wrong kind is tried as the other shapes (here: nothing)
        {{R"({"id":"a","type":"user"})", R"({"$rewindTo":5})"}, {"a"}, 0},
        // $set with messages replaces them, skipping elements without an id or a type; without only merges
        {{R"({"id":"a","type":"user"})", R"({"$set":{"messages":[{"id":"c"},{"x":1},7,{"id":"b"}]}})", R"({"$set":{"lastUpdated":"x"}})"},
         {"c", "b"}, 0},
        // a header with messages adds to those present
        {{R"({"id":"a","type":"user"})", R"({"projectHash":"h","messages":[{"id":"b"}]})"}, {"a", "b"}, 0},
        // an older whole-file conversation's messages have no ids: each keeps its place, once
        {{R"({"sessionId":"s","messages":[{"type":"user"},{"type":"gemini"}]})",
          R"({"sessionId":"s","messages":[{"type":"user"},{"type":"gemini"},{"type":"user"}]})"},
         {"", "", ""}, 0},
    };
    for (const auto& c : cases) {
        // A new log for each case, because records fold into whatever the log already holds.
        GeminiReader::RecordLog log;
        for (const char* r : c.records) log.handle(obj(r));
        const auto conv = log.conversation();
        EXPECT_EQ(ids(conv), c.ids);
        EXPECT_EQ(conv.rewinds, c.rewinds);
    }
    // With true the log also fills "everything", which keeps superseded versions that the folded
    // message list has lost.
    GeminiReader::RecordLog log(true);
    log.handle(obj(R"({"sessionId":"s","messages":[{"id":"a","type":"user"}]})"));
    log.handle(obj(R"({"id":"a","type":"user","v":2})"));
    log.handle(obj(R"({"$set":{"summary":"t"}})"));
    const auto conv = log.conversation();
    // The same id came twice, once inside the header and once as its own record, and both versions
    // are kept.
    EXPECT_EQ(conv.everything.size(), 2u);
    // The $set merged its summary into the header's fields, so sessionId is still there. The
    // messages are moved out of the metadata, which would otherwise hold a second, stale copy of
    // the list.
    EXPECT_EQ(conv.meta.str("summary"), "t");
    EXPECT_EQ(conv.meta.str("sessionId"), "s");
    EXPECT_FALSE(conv.meta.contains("messages"));
}

// Folds the lines into a new log in the given order and renders the outcome. Thinking rows appear
// in the tests below although the flag is false, so it does not switch them on or off.
Transcript renderLines(std::initializer_list<const char*> lines, bool thoughts = false) {
    GeminiReader::RecordLog log;
    for (const char* l : lines) log.handle(obj(l));
    return GeminiReader::render(log.conversation(), thoughts);
}

// Reduces the rows to their kinds, so that one comparison checks both their number and their order
// before single rows are looked at by index.
std::vector<Kind> kinds(const Transcript& t) {
    std::vector<Kind> out;
    for (const auto& i : t.items) out.push_back(i.kind);
    return out;
}

// Rows are addressed by index below, so a row added or dropped early in the list shifts every
// later check. Message 5 (injected context), the empty warning and the unknown type give no row,
// and the thought with a blank subject gives none either.
TEST(GeminiRender, RowsPerMessageKind) {
    const Transcript t = renderLines({
        R"({"id":"1","type":"info","content":"  note "})",
        R"({"id":"2","type":"error","content":"bad"})",
        R"({"id":"3","type":"user","content":"real","displayContent":"shown","timestamp":"2025-01-01T10:00:00Z"})",
        R"({"id":"4","type":"user","content":"/help"})",
        R"({"id":"5","type":"user","content":"<session_context>x"})",
        R"({"id":"6","type":"gemini","model":"g","content":"answer","thoughts":[{"subject":"S","description":"D"},{"subject":" "}],
            "tokens":{"input":10,"output":5,"total":15},
            "toolCalls":[{"id":"c1","name":"read_file","args":{"path":"a"},"status":"success","result":[{"functionResponse":{"response":{"output":"ok"}}}]},
                         {"id":"c2","status":"cancelled"},
                         {"id":"c3","name":"replace","status":"error"},
                         {"id":"c4","name":"x","status":"success","resultDisplay":{"fileDiff":"@@ diff"}},
                         {"id":"c5","name":"y","status":"success"}]})",
        R"({"id":"7","type":"warning","content":""})",
        R"({"id":"8","type":"bogus","content":"x"})",
    });
    // The reply with id 6 spreads over eleven rows: its thought, its text, then each call followed
    // by its result. Call c5 succeeded without output, so it ends the list with no result row.
    EXPECT_EQ(kinds(t), (std::vector<Kind>{Kind::system, Kind::system, Kind::user, Kind::system, Kind::thinking, Kind::assistant,
                                           Kind::toolCall, Kind::toolResult, Kind::toolCall, Kind::toolResult, Kind::toolCall,
                                           Kind::toolResult, Kind::toolCall, Kind::toolResult, Kind::toolCall}));
    EXPECT_TRUE(t.items[1].isError);
    EXPECT_EQ(t.items[2].text, "shown");
    // A command typed by the user is shown as a system row, not as a prompt.
    EXPECT_EQ(t.items[3].text, "/help");
    EXPECT_EQ(t.items[4].text, "**S**\n\nD");
    // A reply's tokens sit on its first row, here the thinking row, not on the answer after it.
    EXPECT_EQ(t.items[4].tokens, (TokenUsage{10, 5, 0, 0, 0}));
    EXPECT_EQ(t.items[7].text, "ok");
    // Call c2 has no name, so a general one stands in.
    EXPECT_EQ(t.items[8].toolName, "tool");
    // With no output to show, the status itself becomes the result text. Cancelled is not an
    // error, while the status "error" two rows later is.
    EXPECT_EQ(t.items[9].text, "cancelled");
    EXPECT_FALSE(t.items[9].isError);
    EXPECT_EQ(t.items[11].text, "error");
    EXPECT_TRUE(t.items[11].isError);
    EXPECT_EQ(t.items[13].text, "@@ diff");
    // The message of unknown type is dropped without leaving a note.
    EXPECT_TRUE(t.notes.empty());
}

// Replies 2 and 3 have tokens but nothing to show, so their counts are added to the user row
// above: 10 + 1 = 11 input and 5 + 1 = 6 output. Reply 4 has a row of its own and keeps its 7 and
// 2. The 3 and 1 of reply 0 appear nowhere.
TEST(GeminiRender, TokensOfAReplyWithoutRowsGoOnTheRowBefore) {
    // As the very first message there is no row to carry them.
    const Transcript t = renderLines({
        R"({"id":"0","type":"gemini","tokens":{"input":3,"output":1}})",
        R"({"id":"1","type":"user","content":"hi"})",
        R"({"id":"2","type":"gemini","model":"m","tokens":{"input":10,"output":5}})",
        R"({"id":"3","type":"gemini","tokens":{"input":1,"output":1}})",
        R"({"id":"4","type":"gemini","content":"there","tokens":{"input":7,"output":2}})",
    });
    ASSERT_EQ(kinds(t), (std::vector<Kind>{Kind::user, Kind::assistant}));
    EXPECT_EQ(t.items[0].tokens, (TokenUsage{11, 6, 0, 0, 0}));
    EXPECT_EQ(t.items[1].tokens, (TokenUsage{7, 2, 0, 0, 0}));
}

// Each form a tool call's outcome takes in a chat record, as the rows show it: the call at its own
// time with the reply's tokens, then its result, if any, at the same time.
TEST(GeminiRender, ToolResultForms) {
    struct Case {
        const char* form;
        const char* members;                // the call's members after id, name, args and time
        std::optional<std::string> result;  // none: no result row
        bool isError;
    };
    // The first case carries both a function response and a display text; the response wins. The
    // error with a message shows that message instead of the bare status.
    const Case cases[] = {
        {"function response", R"("status":"success","resultDisplay":"shown","result":[{"functionResponse":{"id":"c","name":"run_shell_command","response":{"output":"README.md\nhello.txt"}}}])",
         "README.md\nhello.txt", false},
        {"display text", R"("status":"success","resultDisplay":"README.md\nhello.txt")", "README.md\nhello.txt", false},
        {"file diff", R"("status":"success","resultDisplay":{"fileDiff":"--- a.txt\n+++ a.txt\n@@ -0,0 +1 @@\n+Hi\n","fileName":"a.txt","originalContent":"","newContent":"Hi\n"})",
         "--- a.txt\n+++ a.txt\n@@ -0,0 +1 @@\n+Hi\n", false},
        {"cancelled", R"("status":"cancelled")", "cancelled", false},
        {"error", R"("status":"error")", "error", true},
        {"error with its message", R"("status":"error","result":[{"functionResponse":{"response":{"error":"No such file."}}}])", "No such file.", true},
        {"success without output", R"("status":"success")", std::nullopt, false},
    };
    // The call is stamped 1.5 seconds after its reply, so a row that wrongly took the reply's time
    // would fail the comparison.
    const double callTime = *DateParse::iso(std::string_view("2026-12-16T09:35:24.500Z"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        GeminiReader::RecordLog log;
        // The case's members are pasted in as text after a trailing comma, so they must begin with
        // a key and must not end with a comma. The closing brackets end the call, the list and the
        // message.
        log.handle(obj(std::string(R"({"id":"m","type":"gemini","timestamp":"2026-12-16T09:35:23.000Z","model":"gemini-2.5-pro",)"
                                   R"("tokens":{"input":10,"output":5},"toolCalls":[{"id":"c","name":"run_shell_command",)"
                                   R"("args":{"command":"ls"},"timestamp":"2026-12-16T09:35:24.500Z",)") +
                       c.members + "}]}"));
        const Transcript t = GeminiReader::render(log.conversation(), false);
        // Must be an ASSERT: it leaves the test before items[1] is read from a list that is too
        // short.
        ASSERT_EQ(t.items.size(), c.result ? 2u : 1u);
        const TranscriptItem& call = t.items[0];
        EXPECT_EQ(call.kind, Kind::toolCall);
        EXPECT_EQ(call.toolName, "run_shell_command");
        EXPECT_EQ(call.toolCallID, "c");
        EXPECT_EQ(call.timestamp, callTime);
        EXPECT_EQ(call.model, "gemini-2.5-pro");
        // The reply has no text, so the call is its first row and carries the tokens.
        EXPECT_EQ(call.tokens, (TokenUsage{10, 5, 0, 0, 0}));
        if (!c.result) continue;
        const TranscriptItem& result = t.items[1];
        EXPECT_EQ(result.kind, Kind::toolResult);
        EXPECT_EQ(result.text, *c.result);
        EXPECT_EQ(result.isError, c.isError);
        EXPECT_EQ(result.toolCallID, "c");
        EXPECT_EQ(result.toolName, "run_shell_command");
        EXPECT_EQ(result.timestamp, callTime);
        // The tokens already sit on the call; a copy here would count them twice when the rows are
        // added up.
        EXPECT_FALSE(result.tokens.has_value());
    }
}

// When the CLI resumes a session it writes the whole list again from the model's history: every
// message stamped with the time of the resume, tool calls as bare call parts, no tokens. The rows
// keep the times, calls, results and tokens the messages' own records gave them.
TEST(GeminiRender, AListWrittenAgainOnResumeKeepsWhatTheMessagesOwnRecordsSaid) {
    // The first $set leaves just "ctx" in the list, so u1, g1 and g2 are gone when the second $set
    // names them again. Their details can be restored only if the log remembers records of
    // messages that have left the list. The list also brings g1_response, a user message holding
    // the tool's answer, which must not become a prompt or a second result.
    const Transcript t = renderLines({
        R"({"sessionId":"s","startTime":"2026-12-16T09:35:23.129Z"})",
        R"({"id":"u1","timestamp":"2026-12-16T09:35:23.148Z","type":"user","content":[{"text":"Create hello.txt"}]})",
        R"({"id":"g1","timestamp":"2026-12-16T09:35:23.248Z","type":"gemini","content":"","thoughts":[],"tokens":{"input":100,"output":20},"model":"gemini-2.5-pro"})",
        R"({"id":"g1","timestamp":"2026-12-16T09:35:23.248Z","type":"gemini","content":"","thoughts":[],"tokens":{"input":100,"output":20},"model":"gemini-2.5-pro",)"
        R"("toolCalls":[{"id":"w1","name":"write_file","args":{"file_path":"/w/hello.txt","content":"Hi\n"},"status":"success",)"
        R"("timestamp":"2026-12-16T09:35:23.264Z","resultDisplay":{"fileDiff":"+Hi\n"}}]})",
        R"({"id":"g2","timestamp":"2026-12-16T09:35:23.339Z","type":"gemini","content":"Done.","thoughts":[{"subject":"Check","description":"It is written.","timestamp":"2026-12-16T09:35:23.300Z"}],"tokens":{"input":120,"output":10},"model":"gemini-2.5-pro"})",
        R"({"sessionId":"s","startTime":"2026-12-16T09:35:27.408Z"})",
        R"({"$set":{"messages":[{"id":"ctx","timestamp":"2026-12-16T09:35:27.408Z","type":"user","content":[{"text":"<session_context>x"}]}]}})",
        R"({"$set":{"messages":[{"id":"ctx","timestamp":"2026-12-16T09:35:27.408Z","type":"user","content":[{"text":"<session_context>x"}]},)"
        R"({"id":"u1","timestamp":"2026-12-16T09:35:27.418Z","type":"user","content":[{"text":"Create hello.txt"}]},)"
        R"({"id":"g1","timestamp":"2026-12-16T09:35:27.418Z","type":"gemini","content":[{"functionCall":{"id":"w1","name":"write_file","args":{"file_path":"/w/hello.txt","content":"Hi\n"}}}]},)"
        R"({"id":"g1_response","timestamp":"2026-12-16T09:35:27.418Z","type":"user","content":[{"functionResponse":{"id":"w1","name":"write_file","response":{"output":"Wrote."}}}]},)"
        R"({"id":"g2","timestamp":"2026-12-16T09:35:27.418Z","type":"gemini","content":[{"text":"Done."}]}]}})",
        R"({"id":"u2","timestamp":"2026-12-16T09:35:27.427Z","type":"user","content":[{"text":"Thanks"}]})",
    });
    // Six rows remain: the context message and g1_response give none, and g1 has no text, so it
    // starts with its call.
    ASSERT_EQ(kinds(t), (std::vector<Kind>{Kind::user, Kind::toolCall, Kind::toolResult, Kind::thinking, Kind::assistant, Kind::user}));
    const auto at = [](const char* iso) { return DateParse::iso(std::string_view(iso)); };
    EXPECT_EQ(t.items[0].timestamp, at("2026-12-16T09:35:23.148Z"));
    // The call has a time of its own, 16 ms after its reply's, and keeps it over the later stamp
    // of the rewritten list.
    EXPECT_EQ(t.items[1].timestamp, at("2026-12-16T09:35:23.264Z"));
    EXPECT_EQ(t.items[1].toolName, "write_file");
    EXPECT_EQ(t.items[1].model, "gemini-2.5-pro");
    EXPECT_EQ(t.items[1].tokens, (TokenUsage{100, 20, 0, 0, 0}));
    // The text comes from the file diff in g1's own record, not from the "Wrote." that the
    // rewritten list carries.
    EXPECT_EQ(t.items[2].text, "+Hi\n");
    EXPECT_EQ(t.items[3].text, "**Check**\n\nIt is written.");
    // A thought with its own timestamp uses that one, so this row comes 39 ms before the answer
    // below, which has the message's time.
    EXPECT_EQ(t.items[3].timestamp, at("2026-12-16T09:35:23.300Z"));
    EXPECT_EQ(t.items[3].tokens, (TokenUsage{120, 10, 0, 0, 0}));
    EXPECT_EQ(t.items[4].timestamp, at("2026-12-16T09:35:23.339Z"));
    EXPECT_EQ(t.items[5].timestamp, at("2026-12-16T09:35:27.427Z"));

    // A list that brings messages the log never saw (a compressed history) shows them as given.
    const Transcript fresh = renderLines({
        R"({"id":"u1","timestamp":"2026-12-16T09:35:23.148Z","type":"user","content":"first"})",
        R"({"$set":{"messages":[{"id":"sum","timestamp":"2026-12-16T09:40:00.000Z","type":"gemini","content":"Summary so far."}]}})",
    });
    // The user message is gone, because the new list replaces the old one and does not name it.
    // Remembering old records must not bring such messages back.
    ASSERT_EQ(kinds(fresh), (std::vector<Kind>{Kind::assistant}));
    EXPECT_EQ(fresh.items[0].timestamp, at("2026-12-16T09:40:00.000Z"));
}

TEST(GeminiRender, RewindNote) {
    // No rewind gives no value at all, so a caller must check before dereferencing; the other
    // checks cover the singular and the plural.
    EXPECT_EQ(GeminiReader::rewindNote(0), std::nullopt);
    EXPECT_EQ(GeminiReader::rewindNote(1), "The conversation was rewound 1 time; removed turns are not shown.");
    EXPECT_EQ(GeminiReader::rewindNote(2), "The conversation was rewound 2 times; removed turns are not shown.");
}

// A small chat shared by the two tests below. g1 is written twice, the second time with its tool
// call, and the rewind to u2 removes u2 and g2. What remains is u1, g1 and u3, while g2's edit of
// /p/b.txt exists only in the removed turn.
const char* chatLines[] = {
    R"({"sessionId":"s1","projectHash":"h","startTime":"2025-01-01T10:00:00Z"})",
    R"({"id":"u1","timestamp":"2025-01-01T10:00:01Z","type":"user","content":[{"text":"write it"}]})",
    R"({"id":"g1","timestamp":"2025-01-01T10:00:02Z","type":"gemini","content":"","model":"m","tokens":{"input":10,"output":2}})",
    R"({"id":"g1","timestamp":"2025-01-01T10:00:02Z","type":"gemini","content":"","model":"m","tokens":{"input":10,"output":2},"toolCalls":[{"id":"w1","name":"write_file","args":{"file_path":"a.txt","content":"A"},"status":"success"}]})",
    R"({"id":"u2","timestamp":"2025-01-01T10:01:00Z","type":"user","content":"again"})",
    R"({"id":"g2","timestamp":"2025-01-01T10:01:02Z","type":"gemini","content":"sure","toolCalls":[{"id":"w2","name":"replace","args":{"file_path":"/p/b.txt","old_string":"","new_string":"B"},"status":"success"}]})",
    R"({"$rewindTo":"u2"})",
    R"({"id":"u3","timestamp":"2025-01-01T10:02:00Z","type":"user","content":"done?"})",
};

TEST(GeminiChatParser, ChunkedReadsEqualOnePass) {
    ludrel::testing::TempDir dir;
    std::string all;
    for (const char* l : chatLines) all += std::string(l) + "\n";
    const std::string path = dir.file("chats/session-x.jsonl", all);
    const auto whole = GeminiReader::transcript(path, false, std::nullopt).first;
    // Reading without a cursor must give the same as loading the file and rendering it, which
    // makes "whole" a sound yardstick for the stepwise reads.
    EXPECT_EQ(whole, GeminiReader::render(GeminiReader::load(path), false));
    EXPECT_EQ(whole.notes, std::vector<std::string>{*GeminiReader::rewindNote(1)});
    for (size_t k : {2u, 3u, 7u}) {
        // The file grows in k steps, the last cut inside a line; each read resumes the cursor.
        std::ofstream(path, std::ios::trunc).close();
        // Empty for each k, so the first read starts at the top of the newly emptied file.
        std::optional<TranscriptCursor> cursor;
        Transcript t;
        for (size_t step = 1; step <= k; ++step) {
            // Integer division rounds the early cuts down, but the last step gives exactly the
            // full size. For 100 bytes and k = 3 the cuts are 33, 66 and 100.
            const size_t want = all.size() * step / k;
            const size_t have = std::filesystem::file_size(path);
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // in the file before transcript() reads it. Append mode keeps the earlier chunks.
            std::ofstream(path, std::ios::app) << all.substr(have, want - have);
            auto [read, next] = GeminiReader::transcript(path, false, cursor);
            // Each read returns the whole transcript so far, so it replaces t instead of being
            // added to it. The cursor must come from the read just before; a half line at the cut
            // has to be completed by the next read, or its record would be missing from t.
            t = std::move(read);
            cursor = std::move(next);
        }
        EXPECT_EQ(t, whole) << k;
    }
}

TEST(GeminiArtifacts, RewoundTurnsStayAndStatusesFilter) {
    ludrel::testing::TempDir dir;
    std::string all;
    for (const char* l : chatLines) all += std::string(l) + "\n";
    // Adds one reply with a failed write, a read, a write over a file that had content, and a
    // write whose original was empty.
    all += R"({"id":"g3","type":"gemini","toolCalls":[{"id":"e1","name":"write_file","args":{"file_path":"/p/c.txt","content":"C"},"status":"error"},{"id":"r1","name":"Read_File","args":{"absolute_path":"/p/r.txt"},"status":"success"},{"id":"o1","name":"write_file","args":{"file_path":"/p/o.txt","content":"O"},"status":"success","resultDisplay":{"originalContent":"old"}},{"id":"n1","name":"write_file","args":{"file_path":"/p/n.txt","content":"N"},"status":"success","resultDisplay":{"originalContent":"","newContent":"N"}}]})";
    const std::string path = dir.file("chats/session-x.jsonl", all + "\n");
    // The second argument is the directory for relative paths: the recorded "a.txt" is reported as
    // "/p/a.txt".
    const ArtifactReport report = GeminiReader::artifacts(path, std::string("/p"));
    // Holds pointers into report.artifacts, so the report must stay alive and unchanged while the
    // map is used.
    std::map<std::string, const Artifact*> byPath;
    for (const auto& a : report.artifacts) byPath[a.path] = &a;
    // The ASSERTs on count() must come before the lookups: operator[] on a missing path would
    // insert a null pointer, which the next check would dereference.
    ASSERT_TRUE(byPath.count("/p/a.txt"));
    ASSERT_TRUE(byPath.count("/p/b.txt"));  // written in the rewound turn
    // The replace had an empty old_string, which counts as creating the file.
    EXPECT_TRUE(byPath["/p/b.txt"]->created);
    EXPECT_FALSE(byPath.count("/p/c.txt"));
    ASSERT_TRUE(byPath.count("/p/o.txt"));
    // The record holds the earlier content "old", so this write changed an existing file.
    EXPECT_FALSE(byPath["/p/o.txt"]->created);
    ASSERT_TRUE(byPath.count("/p/n.txt"));
    EXPECT_TRUE(byPath["/p/n.txt"]->created) << "an empty original is a file the tool created";
    // A missing file throws, while a file that is there but does not parse gives an empty report.
    EXPECT_THROW(GeminiReader::artifacts(dir.path() + "/missing.jsonl", std::nullopt), std::system_error);
    EXPECT_TRUE(GeminiReader::artifacts(dir.file("bad.json", "{not json"), std::nullopt).artifacts.empty());
}

// The real long run (four prompts, each later one given after a resume, which writes the list again):
// the transcript holds the run's tool calls with their results, every row at the time its own record
// gave it, and all the tokens the session counts.
TEST(GeminiRealFiles, LongRunShowsToolCallsAtTheirOwnTimesWithTheSessionsTokens) {
    TOVARIN_NEEDS_REALFILES();
    const ludrel::testing::RealRun real("gemini", "long");
    const GeminiProvider provider;
    const std::vector<SessionSummary> sessions = provider.scan(real.context(), {}).summaries();
    // One session is expected although the run was resumed several times; the ASSERT also guards
    // sessions[0] below.
    ASSERT_EQ(sessions.size(), 1u);
    const Transcript t = provider.transcript(sessions[0], real.context());

    std::vector<std::string> calls;
    // Each call must be followed directly by its own result, matched by toolCallID. The bounds
    // check stops the test if a call is the last row.
    for (size_t i = 0; i < t.items.size(); ++i) {
        if (t.items[i].kind != Kind::toolCall) continue;
        calls.push_back(t.items[i].toolName.value_or(""));
        ASSERT_LT(i + 1, t.items.size());
        const TranscriptItem& result = t.items[i + 1];
        EXPECT_EQ(result.kind, Kind::toolResult);
        EXPECT_EQ(result.toolCallID, t.items[i].toolCallID);
        EXPECT_FALSE(result.isError);
        // The current call is already in the list, so sizes 1 and 2 stand for the first two calls,
        // which concern hello.txt, and 3 and 4 for those on notes.txt.
        EXPECT_NE(result.text.find(calls.size() < 3 ? "hello.txt" : "notes.txt"), std::string::npos) << result.text;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"write_file", "run_shell_command", "write_file", "run_shell_command"}));

    // The times stay optional, so a prompt without one fails the comparison instead of passing as
    // zero.
    std::vector<std::optional<double>> promptTimes;
    for (const TranscriptItem& p : t.prompts()) promptTimes.push_back(p.timestamp);
    std::vector<std::optional<double>> recorded;
    for (const char* iso : {"2026-12-16T09:35:23.148Z", "2026-12-16T09:35:27.427Z", "2026-12-16T09:35:31.220Z",
                            "2026-12-16T09:35:35.170Z"})
        recorded.push_back(DateParse::iso(std::string_view(iso)));
    EXPECT_EQ(promptTimes, recorded);
    // Equal times are allowed, since a result shares its call's time. A row without a time counts
    // as 0 and fails if it follows a timed one.
    for (size_t i = 1; i < t.items.size(); ++i)
        EXPECT_LE(t.items[i - 1].timestamp.value_or(0), t.items[i].timestamp.value_or(0)) << i;

    // Adds up the tokens of the rows and compares them with the summary from the scan. A reply
    // counted twice after a resume, or one whose tokens were lost with its row, would make the two
    // differ.
    TokenUsage shown;
    for (const TranscriptItem& item : t.items)
        if (item.tokens) {
            shown.input += item.tokens->input;
            shown.output += item.tokens->output;
            shown.cacheRead += item.tokens->cacheRead;
            shown.cacheWrite += item.tokens->cacheWrite;
            shown.reasoning += item.tokens->reasoning;
        }
    EXPECT_EQ(shown, sessions[0].tokens);
}

}  // namespace

}  // namespace gemini_reader_tests
