#include <gtest/gtest.h>

#include "Ludrel/Providers/Gemini/GeminiReader.h"
#include "Ludrel/TestSupport.h"

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

std::vector<std::string> ids(const GeminiReader::Conversation& c) {
    std::vector<std::string> out;
    for (const auto& m : c.messages) out.push_back(*m.str("id"));
    return out;
}

TEST(GeminiRecordLog, FoldsRecordsInFileOrder) {
    struct Case {
        std::vector<const char*> records;
        std::vector<std::string> ids;
        int64_t rewinds;
    };
    const Case cases[] = {
        // an upsert keeps the first place and the later version
        {{R"({"sessionId":"s"})", R"({"id":"a","type":"user","v":1})", R"({"id":"b","type":"gemini"})", R"({"id":"a","type":"user","v":2})"},
         {"a", "b"}, 0},
        // rewind to a present id removes it and what follows; to an absent id empties
        {{R"({"id":"a","type":"user"})", R"({"id":"b","type":"gemini"})", R"({"id":"c","type":"user"})", R"({"$rewindTo":"b"})"}, {"a"}, 1},
        {{R"({"id":"a","type":"user"})", R"({"$rewindTo":"zz"})"}, {}, 1},
        // a rewind of the wrong kind is tried as the other shapes (here: nothing)
        {{R"({"id":"a","type":"user"})", R"({"$rewindTo":5})"}, {"a"}, 0},
        // $set with messages replaces them, skipping elements without an id; without only merges
        {{R"({"id":"a","type":"user"})", R"({"$set":{"messages":[{"id":"c"},{"x":1},7,{"id":"b"}]}})", R"({"$set":{"lastUpdated":"x"}})"},
         {"c", "b"}, 0},
        // a header with messages adds to those present
        {{R"({"id":"a","type":"user"})", R"({"projectHash":"h","messages":[{"id":"b"}]})"}, {"a", "b"}, 0},
    };
    for (const auto& c : cases) {
        GeminiReader::RecordLog log;
        for (const char* r : c.records) log.handle(obj(r));
        const auto conv = log.conversation();
        EXPECT_EQ(ids(conv), c.ids);
        EXPECT_EQ(conv.rewinds, c.rewinds);
    }
    GeminiReader::RecordLog log(true);
    log.handle(obj(R"({"sessionId":"s","messages":[{"id":"a","type":"user"}]})"));
    log.handle(obj(R"({"id":"a","type":"user","v":2})"));
    log.handle(obj(R"({"$set":{"summary":"t"}})"));
    const auto conv = log.conversation();
    EXPECT_EQ(conv.everything.size(), 2u);
    EXPECT_EQ(conv.meta.str("summary"), "t");
    EXPECT_EQ(conv.meta.str("sessionId"), "s");
    EXPECT_FALSE(conv.meta.contains("messages"));
}

Transcript renderLines(std::initializer_list<const char*> lines, bool thoughts = false) {
    GeminiReader::RecordLog log;
    for (const char* l : lines) log.handle(obj(l));
    return GeminiReader::render(log.conversation(), thoughts);
}

std::vector<Kind> kinds(const Transcript& t) {
    std::vector<Kind> out;
    for (const auto& i : t.items) out.push_back(i.kind);
    return out;
}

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
    EXPECT_EQ(kinds(t), (std::vector<Kind>{Kind::system, Kind::system, Kind::user, Kind::system, Kind::thinking, Kind::assistant,
                                           Kind::toolCall, Kind::toolResult, Kind::toolCall, Kind::toolResult, Kind::toolCall,
                                           Kind::toolResult, Kind::toolCall, Kind::toolResult, Kind::toolCall}));
    EXPECT_TRUE(t.items[1].isError);
    EXPECT_EQ(t.items[2].text, "shown");
    EXPECT_EQ(t.items[3].text, "/help");
    EXPECT_EQ(t.items[4].text, "**S**\n\nD");
    EXPECT_EQ(t.items[4].tokens, (TokenUsage{10, 5, 0, 0, 0}));
    EXPECT_EQ(t.items[7].text, "ok");
    EXPECT_EQ(t.items[8].toolName, "tool");
    EXPECT_EQ(t.items[9].text, "cancelled");
    EXPECT_FALSE(t.items[9].isError);
    EXPECT_EQ(t.items[11].text, "error");
    EXPECT_TRUE(t.items[11].isError);
    EXPECT_EQ(t.items[13].text, "@@ diff");
    EXPECT_TRUE(t.notes.empty());
}

TEST(GeminiRender, TokenOnlyReplyGetsItsOwnRow) {
    // As the first message its usage still shows; later it does not land on the prompt.
    const Transcript t = renderLines({
        R"({"id":"0","type":"gemini","tokens":{"input":3,"output":1}})",
        R"({"id":"1","type":"user","content":"hi"})",
        R"({"id":"2","type":"gemini","model":"m","tokens":{"input":10,"output":5}})",
        R"({"id":"3","type":"gemini","tokens":{"input":0,"output":0}})",
    });
    ASSERT_EQ(kinds(t), (std::vector<Kind>{Kind::system, Kind::user, Kind::system}));
    EXPECT_EQ(t.items[0].text, "Model call (no output)");
    EXPECT_FALSE(t.items[1].tokens.has_value());
    EXPECT_EQ(t.items[2].tokens, (TokenUsage{10, 5, 0, 0, 0}));
    EXPECT_EQ(t.items[2].model, "m");
}

TEST(GeminiRender, RewindNote) {
    EXPECT_EQ(GeminiReader::rewindNote(0), std::nullopt);
    EXPECT_EQ(GeminiReader::rewindNote(1), "The conversation was rewound 1 time; removed turns are not shown.");
    EXPECT_EQ(GeminiReader::rewindNote(2), "The conversation was rewound 2 times; removed turns are not shown.");
}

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
    EXPECT_EQ(whole, GeminiReader::render(GeminiReader::load(path), false));
    EXPECT_EQ(whole.notes, std::vector<std::string>{*GeminiReader::rewindNote(1)});
    for (size_t k : {2u, 3u, 7u}) {
        // The file grows in k steps, the last cut inside a line; each read resumes the cursor.
        std::ofstream(path, std::ios::trunc).close();
        std::optional<TranscriptCursor> cursor;
        Transcript t;
        for (size_t step = 1; step <= k; ++step) {
            const size_t want = all.size() * step / k;
            const size_t have = std::filesystem::file_size(path);
            std::ofstream(path, std::ios::app) << all.substr(have, want - have);
            auto [read, next] = GeminiReader::transcript(path, false, cursor);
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
    all += R"({"id":"g3","type":"gemini","toolCalls":[{"id":"e1","name":"write_file","args":{"file_path":"/p/c.txt","content":"C"},"status":"error"},{"id":"r1","name":"Read_File","args":{"absolute_path":"/p/r.txt"},"status":"success"},{"id":"o1","name":"write_file","args":{"file_path":"/p/o.txt","content":"O"},"status":"success","resultDisplay":{"originalContent":"old"}}]})";
    const std::string path = dir.file("chats/session-x.jsonl", all + "\n");
    const ArtifactReport report = GeminiReader::artifacts(path, std::string("/p"));
    std::map<std::string, const Artifact*> byPath;
    for (const auto& a : report.artifacts) byPath[a.path] = &a;
    ASSERT_TRUE(byPath.count("/p/a.txt"));
    ASSERT_TRUE(byPath.count("/p/b.txt"));  // written in the rewound turn
    EXPECT_TRUE(byPath["/p/b.txt"]->created);
    EXPECT_FALSE(byPath.count("/p/c.txt"));
    ASSERT_TRUE(byPath.count("/p/o.txt"));
    EXPECT_FALSE(byPath["/p/o.txt"]->created);
    EXPECT_THROW(GeminiReader::artifacts(dir.path() + "/missing.jsonl", std::nullopt), std::system_error);
    EXPECT_TRUE(GeminiReader::artifacts(dir.file("bad.json", "{not json"), std::nullopt).artifacts.empty());
}

}  // namespace
