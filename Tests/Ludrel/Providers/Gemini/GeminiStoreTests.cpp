/*
 * Builds small Gemini session trees in temporary folders, runs the real layout, store, reader and
 * provider code on them, and checks the summaries, transcripts and stamps that come out. Most
 * store tests go through Fixture, a single project whose marker names its working folder; they
 * write raw log text, parse it, then often change the file and pass the earlier result back in to
 * compare a resumed read with a fresh one. The index of folder hashes is shared by the whole
 * process, so the tests that check its lookups clear it before they start. The last test drives
 * the provider through a long list of file changes, where each change acts on the tree the earlier
 * ones left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Gemini/GeminiChatBuilder.h"
#include "Ludrel/Providers/Gemini/GeminiCheckpoint.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Providers/Gemini/GeminiProjects.h"
#include "Ludrel/Util/Sha256.h"
#include "Ludrel/Providers/Gemini/GeminiPromptLog.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Providers/Gemini/GeminiReader.h"
#include "Ludrel/Providers/Gemini/GeminiStore.h"
#include "Ludrel/Providers/RescanChanges.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/WatchedStats.h"

namespace gemini_store_tests {

using namespace ludrel;
using ludrel::testing::ScopedEnv;
using ludrel::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The parse result is dereferenced unchecked, so pass only text known to be a JSON object. For
// malformed input, write a file and go through parseChat, as the bad-record tests do.
JSONObject obj(std::string_view text) { return *JSONText::parseObject(text); }

TEST(GeminiLayout, HashesAndMatchRoot) {
    // The published SHA-256 example for "abc" anchors the hash itself. Every other hash in these
    // tests comes from the same function, so without a fixed digest a wrong implementation would
    // agree with itself.
    EXPECT_EQ(Sha256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string h = Sha256::hex("/home/a/proj");
    EXPECT_TRUE(GeminiLayout::isHash(h));
    // Dropping one digit leaves 63, and a hash must have its full length. The same shortened text
    // must later fail in matchRoot, even with the right folder among the candidates.
    EXPECT_FALSE(GeminiLayout::isHash(h.substr(1)));
    std::string upper = h;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // The candidate lies two levels below the hashed folder, so the match can come only from
    // hashing its parents in turn: "/home/a/proj/sub/deeper", then "/home/a/proj/sub", then
    // "/home/a/proj", which fits. The answer is the parent that matched, not the candidate.
    EXPECT_EQ(GeminiLayout::matchRoot(h, {"/home/a/proj/sub/deeper"}), "/home/a/proj");
    // Matching is by exact lower-case digits. The candidate here is the very folder that was
    // hashed, so letter case is the one thing that makes it fail.
    EXPECT_EQ(GeminiLayout::matchRoot(upper, {"/home/a/proj"}), std::nullopt);
    EXPECT_EQ(GeminiLayout::matchRoot(h.substr(1), {"/home/a/proj"}), std::nullopt);
    // The candidate "/" is its own parent, so the climb has to end there with no match instead of
    // going round.
    EXPECT_EQ(GeminiLayout::matchRoot(h, {"/x", "/"}), std::nullopt);
}

TEST(GeminiLayout, ProjectFoldersAndTheirWorkingFolders) {
    TempDir dir;
    const std::string home = dir.folder("home");
    const std::string tmp = dir.folder("home/.gemini/tmp");
    const std::string work = dir.folder("home/code/proj");
    const std::string inDocs = dir.folder("home/Documents/paper");
    dir.folder("home/.gemini/tmp/short");
    dir.folder("home/.gemini/tmp/marked");
    // This project is named by both its marker and the registry below, with different folders. The
    // expected "/from/marker" shows that the marker wins, and that the spaces and newline around
    // its text are trimmed.
    dir.file("home/.gemini/tmp/marked/.project_root", "  /from/marker \n");
    dir.folder("home/.gemini/tmp/bin");
    dir.folder("home/.gemini/tmp/.cache");
    // From here on the folder names are bare hashes, which say nothing of the path they came from.
    // The path has to be found by hashing candidate folders until one gives the same digits.
    dir.folder("home/.gemini/tmp/" + Sha256::hex(work));
    dir.folder("home/.gemini/tmp/" + Sha256::hex(home));
    dir.folder("home/.gemini/tmp/" + Sha256::hex(inDocs));
    const std::string missing = Sha256::hex("/nowhere");
    dir.folder("home/.gemini/tmp/" + missing);
    // The registry maps a working folder to a project folder's name, so it is read backwards here:
    // "short" leads to "/reg/short". The entry whose value is a number names no project and must
    // not spoil the ones beside it.
    const std::string registry = dir.file("home/.gemini/projects.json", R"({"projects":{"/reg/short":"short","/reg/marked":"marked","/x":3}})");
    const std::string trusted = dir.file("home/.gemini/trustedFolders.json", "not json");
    // Misses and finds outlive a test in this shared index. Clearing it makes the lookups below
    // depend only on the folders just created.
    GeminiLayout::HashIndex::shared().clear();

    std::map<std::string, std::optional<std::string>> cwd;
    // Cutting off the tmp path and its slash leaves the bare folder name as the key. The size is
    // checked before the lookups that follow because operator[] on a map inserts a name it does
    // not hold, which would raise the count.
    for (const auto& p : GeminiProjects({tmp}, registry, trusted, home, WatchedStats::shared()).dirs()) cwd[p.path.substr(tmp.size() + 1)] = p.cwd;
    EXPECT_EQ(cwd.size(), 6u);  // no "bin", no hidden folder
    EXPECT_EQ(cwd["short"], "/reg/short");
    EXPECT_EQ(cwd["marked"], "/from/marker");
    EXPECT_EQ(cwd[Sha256::hex(work)], work);  // by the walk
    EXPECT_EQ(cwd[Sha256::hex(home)], home);
    EXPECT_EQ(cwd[Sha256::hex(inDocs)], std::nullopt);  // the walk stays out of Documents
    EXPECT_EQ(cwd[missing], std::nullopt);

    // A trusted folder (with a trailing "/") names the one inside Documents.
    const std::string trusted2 = dir.file("home/.gemini/trusted2.json", "{\"" + inDocs + "/\": \"TRUST_FOLDER\"}");
    // The index is not cleared before this second pass, so it still knows the miss for the folder
    // inside Documents. The trusted folder is a new candidate, and that is what makes the hash get
    // looked up again.
    for (const auto& p : GeminiProjects({tmp}, registry, trusted2, home, WatchedStats::shared()).dirs()) {
        if (p.path.ends_with(Sha256::hex(inDocs))) {
            EXPECT_EQ(p.cwd, inDocs);
        }
    }
}

TEST(GeminiLayout, MissesExpireAndFollowTheCandidates) {
    TempDir dir;
    const std::string home = dir.folder("home");
    auto& index = GeminiLayout::HashIndex::shared();
    index.clear();
    const std::string later = home + "/later/proj";
    const std::string h = Sha256::hex(later);
    // The last argument is the current time, handed in by the caller, so expiry can be tested
    // without waiting. This call records a miss at 1000 because the folder does not exist yet.
    EXPECT_TRUE(index.resolve({h}, {}, home, 1000).empty());
    dir.folder("home/later/proj");
    EXPECT_TRUE(index.resolve({h}, {}, home, 1010).empty());  // a recent miss is not searched again
    // One unit past the lifetime counted from the miss at 1000, not from the repeated question at
    // 1010. If asking again renewed the miss, this lookup would still come back empty.
    EXPECT_EQ(index.resolve({h}, {}, home, 1000 + GeminiLayout::HashIndex::missLifetime + 1).at(h), later);
    const std::string other = home + "/elsewhere";
    const std::string h2 = Sha256::hex(other);
    EXPECT_TRUE(index.resolve({h2}, {}, home, 2000).empty());
    // One unit after the miss at 2000, well within its lifetime, so only the changed candidate
    // list can cause a new search. The folder "elsewhere" is never created: a candidate is matched
    // by its hash alone and need not exist on disk.
    EXPECT_EQ(index.resolve({h2}, {other}, home, 2001).at(h2), other);  // new candidates search again
}

TEST(GeminiLayout, WalkBudgetDepthAndSkips) {
    TempDir dir;
    const std::string home = dir.folder("home");
    // A small tree and budget stand for the 8,000 folders (the benchmark walks those).
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) fs::create_directories(home + "/a" + std::to_string(i) + "/b" + std::to_string(j));
    // Below home, a0 is level one, b0 two, c three and d four. Three levels are listed, so c adds
    // one folder to the total and d adds none.
    dir.folder("home/a0/b0/c/d");  // four levels down: not listed
    dir.folder("home/node_modules/x");
    dir.folder("home/snap/x");
    // Following this link would list the twenty folders of a1 a second time under another name,
    // and a link to a parent folder could make the walk go round in circles.
    fs::create_directory_symlink(home + "/a1", home + "/link");
    const auto walked = GeminiLayout::HashIndex::walk(home, 200);
    EXPECT_GE(walked.size(), 200u);
    EXPECT_LT(walked.size(), 200u + 21u);  // the children of the last folder listed are all kept
    // With a budget that cannot run out, the count is exact: 20 "a" folders, 400 "b" folders and c
    // make 421. The node_modules and snap folders and the link add nothing, so a skip rule that
    // stops working shows up here as a larger number.
    EXPECT_EQ(GeminiLayout::HashIndex::walk(home, 100000).size(), 20u + 400u + 1u);  // c under a0/b0, not d
    for (const auto& p : walked) {
        EXPECT_EQ(p.find("node_modules"), std::string::npos);
        EXPECT_EQ(p.find("/snap"), std::string::npos);
        EXPECT_EQ(p.find("/link"), std::string::npos);
    }
    // Depth counts from the folder the walk starts in. Seen from a0, b0 is level one, c two and d
    // three, so the same d that was too deep from home is now listed.
    const auto shallow = GeminiLayout::HashIndex::walk(home + "/a0", 100000);
    EXPECT_NE(std::find(shallow.begin(), shallow.end(), home + "/a0/b0/c/d"), shallow.end());  // depth 3 from a0
}

// A project tree with one of everything.
struct Fixture {
    TempDir dir;
    std::string home, tmp, project, chats;
    // The paths are filled from the folders as they are made, and the chats folder starts empty.
    // The marker gives the project "/work/proj" as its working folder, a path that need not exist.
    Fixture() {
        home = dir.folder("home");
        tmp = dir.folder("home/.gemini/tmp");
        project = dir.folder("home/.gemini/tmp/proj");
        chats = dir.folder("home/.gemini/tmp/proj/chats");
        dir.file("home/.gemini/tmp/proj/.project_root", "/work/proj");
    }
    // Lists the tree afresh on each call, so add or remove files first and call it again after a
    // change; a map taken earlier does not follow the disk. No registry or trusted list is passed,
    // which leaves the marker to name the working folder. The keys are full paths.
    std::map<std::string, GeminiStore::Source> sources() const {
        return GeminiStore::sources({tmp}, std::nullopt, std::nullopt, home, WatchedStats::shared());
    }
};

TEST(GeminiStore, SourcesTwinsNestedLogsAndCovers) {
    Fixture f;
    // Two files with one stem are the same chat in the old and the new format, and only the
    // ".jsonl" may be listed or its prompts would count twice. The second chat has no such twin,
    // so its ".json" stays.
    f.dir.file("home/.gemini/tmp/proj/chats/session-2025-01-01T10-00-abcd1234.json", "{}");
    f.dir.file("home/.gemini/tmp/proj/chats/session-2025-01-01T10-00-abcd1234.jsonl", "");
    f.dir.file("home/.gemini/tmp/proj/chats/session-2025-01-02T10-00-ffff0000.json", "{}");
    f.dir.file("home/.gemini/tmp/proj/chats/abcd1234-full/one.jsonl", "");
    f.dir.file("home/.gemini/tmp/proj/chats/parent/one.jsonl", "");
    f.dir.file("home/.gemini/tmp/proj/chats/parent/two.jsonl", "");
    f.dir.file("home/.gemini/tmp/proj/chats/has.dot/x.jsonl", "");
    f.dir.file("home/.gemini/tmp/proj/logs.json", "[]");
    f.dir.file("home/.gemini/tmp/proj/checkpoint-my%20tag.json", "[]");
    const auto sources = f.sources();
    std::set<std::string> names;
    for (const auto& [path, s] : sources) names.insert(path.substr(f.project.size() + 1));
    EXPECT_EQ(names, (std::set<std::string>{"chats/session-2025-01-01T10-00-abcd1234.jsonl", "chats/session-2025-01-02T10-00-ffff0000.json",
                                            "chats/abcd1234-full/one.jsonl", "chats/parent/one.jsonl", "chats/parent/two.jsonl", "logs.json", "checkpoint-my%20tag.json"}));
    // The cover is the set of short ids that end the names of the project's own chat files. The
    // twins give "abcd1234" once, and nested folders such as "parent" add nothing. The prompt log
    // uses it to leave out sessions that already have a chat log.
    EXPECT_EQ(sources.at(f.project + "/logs.json").covered, (std::set<std::string>{"abcd1234", "ffff0000"}));
    EXPECT_EQ(sources.at(f.project + "/logs.json").project.cwd, "/work/proj");
}

// Each entry gets its newline, the last one too, so a log built here always ends on a finished
// line. A test that wants an unfinished one appends text without the newline itself.
std::string lines(std::initializer_list<const char*> ls) {
    std::string out;
    for (const char* l : ls) out += std::string(l) + "\n";
    return out;
}
// Takes strings put together at run time, such as the slices of a log cut between two records.
std::string lines(const std::vector<std::string>& ls) {
    std::string out;
    for (const std::string& l : ls) out += l + "\n";
    return out;
}

TEST(GeminiStore, RecordLogResumesAndRereadsWhenRewritten) {
    Fixture f;
    const std::string path = f.chats + "/session-a.jsonl";
    const std::string first = lines({R"({"sessionId":"s1"})", R"({"id":"u1","type":"user","content":"one","timestamp":"2025-01-01T10:00:00Z"})"});
    const std::string second = lines({R"({"id":"g1","type":"gemini","content":"ok","model":"m","tokens":{"input":5,"output":1}})"});
    const std::string half = R"({"id":"u2","type":"user","content":"two"})";
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // parse below sees all the bytes. The last record is complete JSON, but without its newline it
    // might still be growing.
    std::ofstream(path) << first << half;
    const GeminiProjectDir project{f.project, std::string("/work/proj")};
    auto a = GeminiStore::parseChat(path, "fp1", nullptr, project, AgentID::gemini, false);
    ASSERT_TRUE(a && a->summaries.size() == 1);
    EXPECT_EQ(a->summaries[0].promptCount, 2);  // the unfinished line shows
    // The state to resume from stops after the last newline. Had the offset moved past the
    // unfinished record, a later read would start in the middle of a line if more of it arrived,
    // and the rest would be lost.
    auto record = GeminiChatResume::resumable(a->resume, path);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->offset, static_cast<int64_t>(first.size()));  // but is not kept
    EXPECT_EQ(record->builder.promptCount, 1);

    std::ofstream(path, std::ios::app) << "\n" << second;
    // The resumed read is given another working folder than the first one. The summary has to show
    // the new one, so the folder comes from the project passed in and not from the state carried
    // over.
    auto b = GeminiStore::parseChat(path, "fp2", &*a, {f.project, std::string("/moved")}, AgentID::gemini, false);
    std::ofstream(path + ".whole") << first << half << "\n" << second;
    auto whole = GeminiStore::parseChat(path + ".whole", "fp", nullptr, {f.project, std::string("/moved")}, AgentID::gemini, false);
    ASSERT_TRUE(b && whole);
    SessionSummary got = b->summaries[0], want = whole->summaries[0];
    EXPECT_EQ(got.cwd, "/moved");
    want.storage = got.storage;
    want.sizeBytes = got.sizeBytes;
    want.searchText = got.searchText;
    EXPECT_EQ(got.promptCount, 2);
    EXPECT_EQ(got.tokens, want.tokens);
    EXPECT_EQ(got.messageCount, 1);

    // Rewritten in place with other bytes before the offset: read from the start.
    std::ofstream(path, std::ios::trunc) << lines({R"({"sessionId":"s2"})", R"({"id":"u9","type":"user","content":"zzzzzzzzzzzzzzzzzz"})"});
    // The state in b belongs to bytes that are no longer there. Resuming from it would mix session
    // s1 into s2; the id "s2" and the single prompt show that nothing of the old session was
    // carried over.
    auto c = GeminiStore::parseChat(path, "fp3", &*b, project, AgentID::gemini, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->summaries[0].nativeID(), "s2");
    EXPECT_EQ(c->summaries[0].promptCount, 1);
    // A missing file and a file whose JSON is a list both give an empty result, not an exception,
    // so one bad path does not stop the caller.
    EXPECT_FALSE(GeminiStore::parseChat(f.chats + "/gone.jsonl", "x", nullptr, project, AgentID::gemini, false));
    EXPECT_FALSE(GeminiStore::parseChat(f.dir.file("home/bad.json", "[1]"), "x", nullptr, project, AgentID::gemini, false));
}

// The CLI writes a reply again under its id as its counts arrive (the tool calls first, then the
// tokens, then the final tokens): the latest record's counts are the reply's, read whole or resumed
// between the records, and a stored record from before the bookings were kept reads back.
TEST(GeminiStore, ALaterRecordOfAReplyReplacesItsCounts) {
    Fixture f;
    const std::string path = f.chats + "/session-r.jsonl";
    // The checks further down pick records out of this list by index: 0 to 3 and then 5. A record
    // added or moved near the start shifts those, so adjust them together.
    const std::vector<std::string> log = {
        R"({"sessionId":"s-r","projectHash":"h","startTime":"2025-03-01T09:00:00.000Z","lastUpdated":"2025-03-01T09:00:00.000Z","kind":"main"})",
        R"({"id":"u1","timestamp":"2025-03-01T09:00:01.000Z","type":"user","content":[{"text":"fix it"}]})",
        R"({"id":"g1","timestamp":"2025-03-01T09:00:04.000Z","type":"gemini","content":"","thoughts":[],"model":"gemini-2.5-pro","toolCalls":[{"id":"c1","name":"read_file","args":{"absolute_path":"/w/a.go"},"status":"success","timestamp":"2025-03-01T09:00:05.000Z"}]})",
        R"({"id":"g1","timestamp":"2025-03-01T09:00:04.000Z","type":"gemini","content":"","thoughts":[],"model":"gemini-2.5-pro","tokens":{"input":1200,"output":40,"cached":0,"thoughts":10,"tool":0,"total":1250}})",
        R"({"$set":{"lastUpdated":"2025-03-01T09:00:06.000Z"}})",
        R"({"id":"g1","timestamp":"2025-03-01T09:00:04.000Z","type":"gemini","content":"Done.","thoughts":[],"model":"gemini-2.5-pro","tokens":{"input":1500,"output":90,"cached":400,"thoughts":30,"tool":0,"total":1620}})",
        R"({"id":"g2","timestamp":"2025-03-01T09:20:00.000Z","type":"gemini","content":"More.","model":"gemini-2.5-flash","tokens":{"input":100,"output":5,"cached":0,"thoughts":0,"tool":0,"total":105}})",
        R"({"id":"g2","timestamp":"2025-03-01T09:20:00.000Z","type":"gemini","content":"More.","tokens":{"input":300,"output":7,"cached":0,"thoughts":0,"tool":0,"total":307}})",
        // Records that measured nothing leave the counts measured before them.
        R"({"id":"g2","timestamp":"2025-03-01T09:20:00.000Z","type":"gemini","content":"More.","tokens":{"input":0,"output":0,"cached":0,"thoughts":0,"tool":0,"total":0}})",
        R"({"id":"g1","timestamp":"2025-03-01T09:00:04.000Z","type":"gemini","content":"Done.","model":"gemini-2.5-pro","tokens":{}})"};
    const GeminiProjectDir project{f.project, std::string("/w")};
    std::ofstream(path) << lines(log);
    auto whole = GeminiStore::parseChat(path, "fp", nullptr, project, AgentID::gemini, false);
    ASSERT_TRUE(whole && whole->summaries.size() == 1);
    const SessionSummary& s = whole->summaries[0];
    // Six records carry a tokens field, but they belong to two ids. A request is counted per
    // reply, not per record.
    EXPECT_EQ(s.requests, 2);
    EXPECT_EQ(s.messageCount, 1);  // a reply first written without text is not counted as one later
    // Only the last real counts of each reply remain. For g1 that is 1500 less the 400 read from
    // the cache, so 1100; for g2 it is 300, with its earlier 100 taken out. Adding up every record
    // would give far more than 1400.
    EXPECT_EQ(s.tokens.input, 1100 + 300);  // the cached share of 1500 is read apart
    EXPECT_EQ(s.tokens.cacheRead, 400);
    // For g1, 1500 + 90 + 30 makes its total of 1620, so the thoughts are not part of the 90 and
    // have to be added: 120, and 7 from g2 makes 127. They are also shown on their own as
    // reasoning.
    EXPECT_EQ(s.tokens.output, 90 + 30 + 7);  // its total holds the thoughts beside the output
    EXPECT_EQ(s.tokens.reasoning, 30);
    EXPECT_EQ(s.models, (std::map<std::string, int64_t>{{"gemini-2.5-flash", 1}, {"gemini-2.5-pro", 1}}));
    // The buckets must add up to the same two requests as the summary. A replaced record that left
    // its old booking behind would show here as a third request.
    int32_t requests = 0;
    for (const UsageBucket& b : s.usage) {
        requests += b.requests;
        if (b.model == "gemini-2.5-flash") {
            EXPECT_EQ(b.tokens.input, 300);  // a record without a model keeps the first's
        }
    }
    EXPECT_EQ(requests, 2);

    // Cuts the log after each record in turn, from 1 to 9, and resumes across the gap. With cut 4
    // the first read ends on 1200 input tokens for g1, and the resumed one has to take those out
    // again before it books 1100. Each cut has its own file, so no state passes from one to the
    // next.
    for (size_t cut = 1; cut < log.size(); ++cut) {
        const std::string split = f.chats + "/session-r" + std::to_string(cut) + ".jsonl";
        std::ofstream(split) << lines(std::vector<std::string>(log.begin(), log.begin() + cut));
        auto first = GeminiStore::parseChat(split, "a", nullptr, project, AgentID::gemini, false);
        // After cut 1 the file holds only the header and no prompt or reply, so just the result is
        // required here. A summary is asked for once the rest has been added.
        ASSERT_TRUE(first);
        std::ofstream(split, std::ios::app) << lines(std::vector<std::string>(log.begin() + cut, log.end()));
        auto grown = GeminiStore::parseChat(split, "b", &*first, project, AgentID::gemini, false);
        ASSERT_TRUE(grown && grown->summaries.size() == 1) << cut;
        EXPECT_EQ(grown->summaries[0].tokens, s.tokens) << cut;
        EXPECT_EQ(grown->summaries[0].usage, s.usage) << cut;
    }

    // A builder stored before its bookings were kept still loads; its replies keep their first counts.
    GeminiChatBuilder b(path, AgentID::gemini, std::nullopt);
    // Ingests the header, the prompt, the tool calls and the first counts of g1, which leaves 1200
    // input tokens booked.
    for (size_t i = 0; i < 4; ++i) b.ingestRecord(obj(log[i]));
    // Emptying the bookings before the round trip gives the stored form of a builder that knows
    // the totals but not which reply they came from.
    b.billedReplies.clear();
    GeminiChatBuilder back = decodeRecord<GeminiChatBuilder>(encodeRecord(b));
    back.ingestRecord(obj(log[5]));
    auto old = back.summary(1, std::nullopt);
    ASSERT_TRUE(old);
    // Without a booking for g1 there is nothing to take back, so its later record must be left
    // out. Adding it would count the reply twice: 1200 + 1100 = 2300.
    EXPECT_EQ(old->tokens.input, 1200);
}

// A line that is not JSON or no object, a rewind to an id never seen, fields of the wrong type and
// a project registry that is not JSON cost only themselves: the session and its project stay.
TEST(GeminiStore, BadRecordsAndFilesCostOnlyThemselves) {
    Fixture f;
    const std::string path = f.chats + "/session-bad.jsonl";
    std::ofstream(path) << lines({
        R"({"sessionId":"s1","startTime":12,"directories":"not a list","summary":["x"]})",
        R"(this is not JSON)",
        R"({"id":"u1","type":"user","content":"one","timestamp":"2025-01-01T10:00:00Z"})",
        R"({"$rewindTo":"nowhere"})",
        R"([1,2,3])",
        R"({"id":"g1","type":"gemini","content":"ok","model":7,"timestamp":false,"tokens":{"input":"12","output":[1],"cached":{}}})",
        R"({"id":5,"type":"user","content":"an id that is no text"})",
        R"({"id":"g2","type":"gemini","content":"fine","model":"m","tokens":{"input":5,"output":1},"toolCalls":"none"})",
        R"({"id":"g3","type":"gemini","content":"","toolCalls":[7,{"name":"write_file","args":"x","status":"success"}]})",
    });
    const GeminiProjectDir project{f.project, std::string("/work/proj")};
    const auto a = GeminiStore::parseChat(path, "fp", nullptr, project, AgentID::gemini, false);
    ASSERT_TRUE(a && a->summaries.size() == 1);
    const SessionSummary& s = a->summaries[0];
    EXPECT_EQ(s.nativeID(), "s1");
    // Only u1 counts. The other user record has a number for its id and is dropped, and the rewind
    // to an unknown id takes nothing away, though it is still counted under "Rewinds".
    EXPECT_EQ(s.promptCount, 1);
    EXPECT_EQ(s.messageCount, 2);
    // The text "none" is no list of calls and the 7 is no call, which leaves write_file. Its
    // arguments are unreadable, yet it was still a call, so it counts here but not as an artifact.
    EXPECT_EQ(s.toolCallCount, 1);
    EXPECT_EQ(s.artifactCount, 0);  // a write without a path names no file
    // 12 from g1, where the number is written as text, and 5 from g2. The output of g1 is a list
    // and counts as nothing, which leaves the 1 from g2 below.
    EXPECT_EQ(s.tokens.input, 17);  // a count written as text still counts
    EXPECT_EQ(s.tokens.output, 1);
    EXPECT_EQ(s.extras.at("Rewinds"), "1");
    EXPECT_EQ(s.title, "one");
    // The transcript is read from the file on its own path, not from the summary, so the same bad
    // lines have to be survived a second time.
    const auto [transcript, cursor] = GeminiReader::transcript(path, false, std::nullopt);
    EXPECT_FALSE(transcript.items.empty());

    // The same broken file stands in for both the registry and the trusted list. The working
    // folder can then come only from the marker, which must still be read.
    const std::string registry = f.dir.file("home/.gemini/projects.json", "{\"projects\": {");
    const auto dirs = GeminiProjects({f.tmp}, registry, registry, f.home, WatchedStats::shared()).dirs();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].cwd, "/work/proj");
}

TEST(GeminiChatBuilder, CountsOncePerIdAndIdlessMessagesApart) {
    GeminiChatBuilder b("/t/chats/session-x.json", AgentID::gemini, std::nullopt);
    // The old format holds the whole session in one object, and these messages have no ids. Each
    // must count by itself: if a missing id were treated as an id, the second prompt and reply
    // would look like repeats of the first.
    b.ingestRecord(obj(R"({"sessionId":"s","projectHash":"h","messages":[
        {"type":"user","content":"first"},{"type":"gemini","content":"a","model":"m","tokens":{"input":1,"output":1}},
        {"type":"user","content":"second"},{"type":"gemini","content":"b","model":"m","tokens":{"input":2,"output":1}}]})"));
    b.ingestRecord(obj(R"({"id":"r","type":"gemini","content":"","tokens":{"input":5}})"));
    b.ingestRecord(obj(R"({"id":"r","type":"gemini","content":"late text","model":"n","tokens":{"input":99}})"));
    // The rewind goes to a reply that was seen, and the checks below still find its request and
    // tokens. What was spent stays counted after the conversation goes back.
    b.ingestRecord(obj(R"({"$rewindTo":"r"})"));
    b.ingestRecord(obj(R"({"$set":{"summary":"  "}})"));
    auto s = b.summary(10, 5.0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->promptCount, 2);
    EXPECT_EQ(s->messageCount, 2);  // the reply first seen without text is never counted
    EXPECT_EQ(s->requests, 3);
    // 1 and 2 from the messages without ids, and 99 from the last record of "r". The 5 booked by
    // its first record has been replaced, not added to.
    EXPECT_EQ(s->tokens.input, 102);  // the reply's later record holds its final counts
    EXPECT_EQ(s->extras.at("Rewinds"), "1");
    EXPECT_EQ(s->extras.at("Format"), "legacy JSON");
    // None of the records carries a time, so the second argument of summary() is used as the
    // creation time.
    EXPECT_EQ(s->createdAt, 5.0);
    EXPECT_EQ(s->source, "CLI");

    GeminiChatBuilder nested("/t/chats/parent-id/sub.jsonl", AgentID::qwen, std::nullopt);
    // For a log one folder below chats, that folder's name is taken as the parent session. It is
    // read from the path alone; no such file exists here.
    EXPECT_EQ(nested.fileParent, "parent-id");
    GeminiChatBuilder empty("/t/chats/s.jsonl", AgentID::gemini, std::nullopt);
    empty.ingestRecord(obj(R"({"sessionId":"s"})"));
    empty.ingestRecord(obj(R"({"id":"i","type":"info","content":"x"})"));
    // A header and an info message hold neither a prompt nor a reply, so there is no session to
    // show and the summary is empty.
    EXPECT_FALSE(empty.summary(0, std::nullopt));
}

TEST(GeminiStore, ChunkedScanThroughTheResumeRecordEqualsOnePass) {
    Fixture f;
    const std::string all = lines({
        R"({"sessionId":"s1","projectHash":"h","startTime":"2025-01-01T10:00:00Z","directories":["/work/proj"]})",
        R"({"id":"u1","timestamp":"2025-01-01T10:00:01Z","type":"user","content":"go"})",
        R"({"id":"g1","timestamp":"2025-01-01T10:04:00Z","type":"gemini","content":"","model":"m","tokens":{"input":10,"output":2,"thoughts":1}})",
        R"({"id":"g1","timestamp":"2025-01-01T10:04:00Z","type":"gemini","content":"","model":"m","toolCalls":[{"id":"c","name":"write_file","args":{"file_path":"x.txt"},"status":"executing"}]})",
        R"({"id":"g1","timestamp":"2025-01-01T10:04:00Z","type":"gemini","content":"","model":"m","toolCalls":[{"id":"c","name":"write_file","args":{"file_path":"x.txt"},"status":"success"}]})",
        R"({"$set":{"lastUpdated":"2025-01-01T10:05:00Z","summary":"Title"}})",
        R"({"id":"u2","timestamp":"2025-01-01T10:10:00Z","type":"user","content":"more"})",
        R"({"id":"g2","timestamp":"2025-01-01T10:11:00Z","type":"gemini","content":"fine","model":"m","tokens":{"input":20,"output":3}})",
    });
    const std::string path = f.chats + "/session-c.jsonl";
    const GeminiProjectDir project{f.project, std::string("/work/proj")};
    std::ofstream(path) << all;
    // The one-pass result and its transcript are taken before the loop, because the loop empties
    // and refills this same file. It has to be the same path, as whole results are compared at the
    // end.
    const auto one = GeminiStore::parseChat(path, "fp", nullptr, project, AgentID::gemini, false);
    ASSERT_TRUE(one && one->summaries.size() == 1);
    // From the prompt at 10:00:01 to its reply at 10:04:00 is 239,000 ms, and from 10:10 to 10:11
    // another 60,000. The six minutes between the first reply and the next prompt add nothing.
    EXPECT_EQ(one->summaries[0].activeMs, 4 * 60 * 1000 - 1000 + 60 * 1000);
    // The call "c" is written twice, first as executing and then as success. It is one call that
    // wrote one file, so it must count once, also when a step ends between the two records.
    EXPECT_EQ(one->summaries[0].artifactCount, 1);
    EXPECT_EQ(one->summaries[0].title, "Title");
    const auto [oneTranscript, oneCursor] = GeminiReader::transcript(path, false, std::nullopt);
    ASSERT_FALSE(oneTranscript.items.empty());
    for (size_t k : {2u, 5u, 11u}) {
        std::ofstream(path, std::ios::trunc).close();
        std::optional<CachedSource> last;
        std::optional<TranscriptCursor> cursor;
        Transcript transcript;
        for (size_t step = 1; step <= k; ++step) {
            // The cut points are shares of the byte count and pay no heed to line ends, so many
            // steps stop inside a record. In the last step, step equals k and the whole text is
            // there. What has been written so far is read from the file's size.
            const size_t want = all.size() * step / k, have = fs::file_size(path);
            std::ofstream(path, std::ios::app) << all.substr(have, want - have);
            // Between steps the source goes through its stored form, as the index keeps it.
            std::optional<CachedSource> stored;
            // Going through the binary form drops whatever the encoding leaves out. A builder
            // field that is not stored is then missing in the next step and shows as a difference
            // from the one-pass result.
            if (last) stored = decodeRecord<CachedSource>(Plist::fromBinary(Plist::toBinary(encodeRecord(*last))));
            // The fingerprint stays "fp" in every step, as in the one-pass read, because it is
            // part of the result compared below. A real caller would have a new one after each
            // change.
            last = GeminiStore::parseChat(path, "fp", stored ? &*stored : nullptr, project, AgentID::gemini, false);
            ASSERT_TRUE(last);
            auto [read, next] = GeminiReader::transcript(path, false, cursor);
            // Each read replaces the transcript instead of adding to it: what comes back through
            // the cursor is already the whole conversation up to that point.
            transcript = std::move(read);
            cursor = std::move(next);
        }
        // The whole output: summaries, the builder's stored state (its written files among it) and
        // the transcript resumed through its cursor.
        EXPECT_EQ(*last, *one) << k;
        EXPECT_EQ(transcript, oneTranscript) << k;
    }
}

TEST(GeminiStore, PromptLogCoverAndFingerprint) {
    Fixture f;
    const std::string log = f.dir.file("home/.gemini/tmp/proj/logs.json", R"([
        {"sessionId":"abcd1234-rest","type":"user","message":"covered","timestamp":"2025-01-01T10:00:00Z"},
        {"sessionId":"other","type":"user","message":"/help","timestamp":"2025-01-01T09:00:00Z","messageId":0},
        {"sessionId":"other","type":"user","message":"second","timestamp":"2025-01-01T10:00:00Z","messageId":"2"},
        {"sessionId":"other","type":"user","message":"first\n--- Content from referenced files ---\nx","timestamp":"2025-01-01T10:00:00Z","messageId":1},
        {"sessionId":"other","type":"gemini","message":"reply"},
        {"sessionId":"","type":"user","message":"nobody"},
        {"sessionId":"cmds","type":"user","message":"/chat list"}])");
    // The short id at the end of this name is the start of the session id "abcd1234-rest" in the
    // prompt log, and that is enough to cover it. The chat file can be empty, since only its name
    // is used.
    const std::string chat = f.dir.file("home/.gemini/tmp/proj/chats/session-2025-abcd1234.jsonl", "");
    auto sources = f.sources();
    const auto covered = GeminiStore::parse(log, "fp", nullptr, sources.at(log), AgentID::gemini, false).source;
    ASSERT_TRUE(covered);
    ASSERT_EQ(covered->summaries.size(), 1u);
    const SessionSummary& s = covered->summaries[0];
    EXPECT_EQ(s.nativeID(), "other");
    // "/help" is a command and the gemini entry is a reply, so neither is a prompt. The session
    // "cmds" has nothing but a command and gets no summary at all.
    EXPECT_EQ(s.promptCount, 2);
    // Both prompts carry the same time and stand in the file in the wrong order, so the message id
    // decides, with the number 1 before the text "2". The referenced file contents pasted after
    // the prompt are cut off.
    EXPECT_EQ(s.firstPrompt, "first");
    EXPECT_EQ(s.lastPrompt, "second");
    // The command at 09:00 is not counted as a prompt, but it still marks when the session began.
    EXPECT_EQ(s.createdAt, *DateParse::iso(std::string_view("2025-01-01T09:00:00Z")));
    // The file is shared by three sessions with an id: the covered one, "other" and "cmds". Each
    // is given a third of its size, so that adding up the sessions does not count the file several
    // times. The entry with an empty id gets no share.
    EXPECT_EQ(s.sizeBytes, static_cast<int64_t>(fs::file_size(log) / 3));
    EXPECT_EQ(s.extras.at("Recorded"), "Prompts only (logs.json)");
    EXPECT_EQ(GeminiStore::stored(s).kind, GeminiStore::Stored::Kind::log);
    const auto before = GeminiStore::fingerprint(log, &sources.at(log));
    fs::remove(chat);
    sources = f.sources();
    // The prompt log itself has not changed by a byte; only the chat that covered one of its
    // sessions is gone. The stamp must change all the same, or the log would not be read again and
    // that session would stay hidden.
    EXPECT_NE(GeminiStore::fingerprint(log, &sources.at(log)), before);
    EXPECT_EQ(GeminiStore::parse(log, "fp", nullptr, sources.at(log), AgentID::gemini, false).source->summaries.size(), 2u);

    // A session made only of commands can still be opened by its id, and its command is shown as a
    // system item and not as something the user said.
    const Transcript t = GeminiPromptLog::transcript(log, "cmds");
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].kind, TranscriptItem::Kind::system);
    EXPECT_EQ(t.notes, std::vector<std::string>{std::string(GeminiPromptLog::note)});
    EXPECT_TRUE(GeminiPromptLog::entries(f.dir.file("home/notjson.json", "{[")).empty());
}

TEST(GeminiCheckpoint, TagSetupContextAndCounts) {
    Fixture f;
    const std::string path = f.dir.file("home/.gemini/tmp/proj/checkpoint-my%20tag.json", R"({"history":[
        {"role":"user","parts":[{"text":"This is the Gemini CLI. We are setting up the context for our chat."}]},
        {"role":"model","parts":[{"text":"Got it."}]},
        {"role":"user","parts":[{"text":"real one"}]},
        {"role":"model","parts":[{"functionCall":{"name":"ls","args":{}}},{"functionCall":{"args":{"x":1}}}]},
        {"role":"user","parts":[{"functionResponse":{"name":"ls","response":{"output":"a b"}}}]},
        {"role":"model","parts":[{"text":"done"}]},
        {"role":"user","parts":[{"text":"/quit"}]},
        {"role":"user","parts":[{"text":"again"}]},
        5]})");
    const auto s = GeminiCheckpoint::summary(path, {f.project, std::string("/w")}, AgentID::gemini);
    ASSERT_TRUE(s);
    // The id keeps the file name as it is on disk, with "%20", and puts the project folder in
    // front, so equal tags in two projects stay apart. Only the title and the resume command use
    // the decoded tag.
    EXPECT_EQ(s->nativeID(), "proj/checkpoint-my%20tag");
    EXPECT_EQ(s->customTitle, "my tag");
    EXPECT_EQ(s->title, "my tag");
    EXPECT_EQ(s->extras.at("Saved chat"), "/chat resume my tag");
    // "real one" and "again" count. The opening context message, the tool's response and "/quit"
    // also have the role "user" but were not asked by anyone.
    EXPECT_EQ(s->promptCount, 2);
    // Only "done" counts. "Got it." answers the context message and is left out along with it.
    EXPECT_EQ(s->messageCount, 1);
    EXPECT_EQ(s->toolCallCount, 2);
    EXPECT_EQ(s->source, "Saved chat");
    // The history carries no times, so the creation time has to come from outside the JSON.
    EXPECT_TRUE(s->createdAt.has_value());
    EXPECT_EQ(GeminiStore::stored(*s).kind, GeminiStore::Stored::Kind::checkpoint);
    const Transcript t = GeminiCheckpoint::transcript(path);
    std::vector<TranscriptItem::Kind> kinds;
    for (const auto& i : t.items) kinds.push_back(i.kind);
    using K = TranscriptItem::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::user, K::toolCall, K::toolCall, K::toolResult, K::assistant, K::user}));
    EXPECT_EQ(t.items[2].toolName, "tool");
    EXPECT_EQ(t.items[3].text, "a b");
    EXPECT_FALSE(GeminiCheckpoint::summary(f.dir.file("home/c.json", "42"), {f.project, {}}, AgentID::gemini));
    EXPECT_TRUE(GeminiCheckpoint::transcript(f.project + "/none.json").items.empty());
}

TEST(GeminiStore, DeleteMovesTheChatAndItsFolderToTheTrash) {
    Fixture f;
    // Points the Trash into the temporary folder. Without it the deleted files would land in the
    // Trash of the user who runs the tests, and the checks below would look in the wrong place.
    ScopedEnv data("XDG_DATA_HOME", f.dir.folder("data"));
    const std::string chat = f.dir.file("home/.gemini/tmp/proj/chats/session-a.jsonl", "{}\n");
    // Nested logs lie in a folder named after the session id, so deleting "s1" has to take this
    // folder along with the chat file.
    f.dir.file("home/.gemini/tmp/proj/chats/s1/sub.jsonl", "{}\n");
    const std::string victim = f.dir.file("home/.gemini/tmp/keep/file", "x");
    SessionSummary s(AgentID::gemini, "s1", StorageRef::file(chat));
    GeminiStore::delete_(s);
    EXPECT_FALSE(fs::exists(chat));
    EXPECT_FALSE(fs::exists(f.chats + "/s1"));
    EXPECT_TRUE(fs::exists(f.dir.path() + "/data/Trash/info/session-a.jsonl.trashinfo"));
    EXPECT_TRUE(fs::exists(f.dir.path() + "/data/Trash/files/s1/sub.jsonl"));
    // The chat is already gone, so a second delete must report an error and not pass as done.
    EXPECT_THROW(GeminiStore::delete_(s), ProviderError);

    // A session id that climbs out of the chats folder moves nothing but the chat itself.
    const std::string evil = f.dir.file("home/.gemini/tmp/proj/chats/session-b.jsonl", "{}\n");
    // From the chats folder "../.." leads to tmp, which holds every project and the "keep" folder.
    // Joined to the path unchecked, this id would send all of that to the Trash.
    GeminiStore::delete_(SessionSummary(AgentID::gemini, "../..", StorageRef::file(evil)));
    EXPECT_FALSE(fs::exists(evil));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(f.chats));

    SessionSummary logged(AgentID::gemini, "x", StorageRef::file(f.dir.file("home/.gemini/tmp/proj/logs.json", "[]")));
    // The key marks a session that is only a part of a shared file. Moving logs.json away would
    // take the prompts of the other sessions with it, so the delete is refused and the file stays.
    logged.storage.key = "x";
    // EXPECT_THROW checks only the type of the exception. The kind matters here, since a missing
    // file raises the same type.
    try {
        GeminiStore::delete_(logged);
        FAIL();
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::refused);
    }
    EXPECT_TRUE(fs::exists(f.project + "/logs.json"));
}

TEST(GeminiProvider, RootsDetectionAndResume) {
    TempDir dir;
    ProviderContext ctx;
    ctx.home = dir.folder("home");
    EXPECT_EQ(GeminiProvider::root(ctx), ctx.home + "/.gemini");
    // A value of blanks counts as not set. Taken literally, it would give a root under a folder
    // named by two spaces.
    ctx.env["GEMINI_CLI_HOME"] = "  ";
    EXPECT_EQ(GeminiProvider::root(ctx), ctx.home + "/.gemini");
    // The variable names a home folder, so ".gemini" is added to it. The override set further down
    // names the root itself and is used as it stands.
    ctx.env["GEMINI_CLI_HOME"] = "/alt";
    EXPECT_EQ(GeminiProvider::root(ctx), "/alt/.gemini");
    ctx.env.clear();
    GeminiProvider p;
    EXPECT_FALSE(p.detect(ctx).isInstalled);
    const std::string cache = dir.folder("home/.cache/.gemini/tmp");
    EXPECT_EQ(p.detect(ctx).dataPaths, std::vector<std::string>{cache});
    EXPECT_EQ(p.watchPaths(ctx), std::vector<std::string>{cache});
    ctx.overrides[AgentID::gemini] = dir.folder("g");
    EXPECT_EQ(GeminiProvider::root(ctx), dir.path() + "/g");
    EXPECT_TRUE(GeminiProvider::tmpRoots(ctx).empty());  // the override stops the cache root

    SessionSummary s(AgentID::gemini, "abc-123", StorageRef::file("/t/chats/session-x.jsonl"));
    // Without a known working folder no command is offered, because the command first has to
    // change into it.
    EXPECT_EQ(p.resumeCommand(s), std::nullopt);
    s.cwd = "/home/a/my proj";
    // The folder is quoted because of its space; without the quotes the shell would see two
    // arguments.
    EXPECT_EQ(p.resumeCommand(s), "cd '/home/a/my proj' && gemini --resume abc-123");
    s.parentID = "p";
    // A session with a parent cannot be resumed by itself, even though its folder is known.
    EXPECT_EQ(p.resumeCommand(s), std::nullopt);
}


// The rescan's stats, and the markers' texts, are those kept while inotify reports nothing in their
// folders: each change to a chat log, a saved chat, a nested log, the prompt log, a checkpoint, a
// marker, or to a folder they lie in, is seen by the next rescan, which then lists what a first
// scan lists, each stamp that of a stat of the whole path. Run with the stats kept (wherever the
// kernel gives the process inotify) and with every watch refused, where each stat is taken.
void everyChangeIsSeenByTheNextRescan(WatchedStats& stats) {
    TempDir dir;
    const std::string home = dir.folder("home");
    // The text is also part of the message's id. "two" and "owt" therefore give files of equal
    // length but different content, which is what a rewrite at the same size needs.
    auto chat = [](std::string_view id, std::string_view said) {
        return lines({"{\"sessionId\":\"" + std::string(id) + "\"}",
                      "{\"id\":\"u" + std::string(said) + "\",\"type\":\"user\",\"content\":\"" + std::string(said) + "\"}"});
    };
    // The ids start with "m" where those of a whole chat start with "u", so an added line is never
    // taken for a record already in the file.
    auto line = [](std::string_view said) { return "{\"id\":\"m" + std::string(said) + "\",\"type\":\"user\",\"content\":\"" + std::string(said) + "\"}\n"; };
    auto promptLog = [](std::string_view said) {
        return "[{\"sessionId\":\"loose\",\"type\":\"user\",\"message\":\"" + std::string(said) + "\",\"timestamp\":\"2025-01-01T10:00:00Z\"}]";
    };
    // These prefixes are relative to tmp, where the change helper works. The calls to dir.file()
    // start from the temporary folder and have to put "home/.gemini/tmp/" in front.
    const std::string a = "a/chats/session-2025-01-01T10-00-", b = "b/chats/session-2025-01-02T10-00-";
    dir.file("home/.gemini/tmp/a/.project_root", "/work/a");
    dir.file("home/.gemini/tmp/a/chats/session-2025-01-01T10-00-aaaa0001.jsonl", chat("aaaa0001", "one"));
    dir.file("home/.gemini/tmp/a/chats/session-2025-01-01T10-00-aaaa0002.jsonl", chat("aaaa0002", "two"));
    dir.file("home/.gemini/tmp/a/chats/session-2025-01-01T10-00-aaaa0003.json",
             R"({"sessionId":"aaaa0003","messages":[{"id":"w1","type":"user","content":"whole"}]})");
    dir.file("home/.gemini/tmp/a/chats/aaaa0001/sub.jsonl", chat("aaaa0001-sub", "nested"));
    dir.file("home/.gemini/tmp/a/logs.json", promptLog("logged"));
    dir.file("home/.gemini/tmp/a/checkpoint-tag.json", R"({"history":[{"role":"user","parts":[{"text":"saved"}]}]})");
    dir.file("home/.gemini/tmp/b/.project_root", "/work/b");
    dir.file("home/.gemini/tmp/b/chats/session-2025-01-02T10-00-bbbb0001.jsonl", chat("bbbb0001", "elsewhere"));

    const GeminiProvider gemini(stats);
    const ProviderContext ctx = ludrel::testing::homeContext(home);
    const std::string tmp = home + "/.gemini/tmp";
    // Every stat taken afresh, by no pass of the stats kept.
    auto wholePathStamp = [&](const std::string& key) {
        WatchedStats unwatched(WatchedStats::System{});
        const auto listed = GeminiStore::sources({tmp}, std::nullopt, std::nullopt, home, unwatched);
        std::string stamp = GeminiStore::fingerprint(key, &listed.at(key)).value();
        // The stamp begins with the file's own stamp, and what the project adds follows after the
        // bar. This has to be EXPECT, as ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(stamp.starts_with(FileScanner::fingerprint(key).value() + "|")) << key;
        return stamp;
    };
    ludrel::testing::FileChanges files(tmp);

    // Nothing is handed over from an earlier scan, so all is read. It must run before the first
    // change, being the state that the rescans are measured against: six sources in a and one in
    // b.
    const ScanOutput first = gemini.scan(ctx, {});
    EXPECT_EQ(first.sources.size(), 7u);
    EXPECT_TRUE(first.errors.empty());
    // The prompt log is stamped with the sessions the project's chat logs cover: one coming or going
    // reads it again too. A marker names the working folder in every stamp of its project.
    const std::vector<ludrel::testing::RescanChange> changes{
        {"nothing", [] {}, 0},
        {"a chat log grows", [&] { files.append(a + "aaaa0001.jsonl", line("more")); }, 1},
        {"a chat log is rewritten in place at its size", [&] { files.inPlace(a + "aaaa0002.jsonl", chat("aaaa0002", "owt")); }, 1},
        {"a chat log is replaced by a rename", [&] { files.replaced(a + "aaaa0001.jsonl", chat("aaaa0001", "another")); }, 1},
        {"a saved whole chat is rewritten", [&] {
             files.inPlace(a + "aaaa0003.json", R"({"sessionId":"aaaa0003","messages":[{"id":"w2","type":"user","content":"again"}]})");
         }, 1},
        {"a nested log grows", [&] { files.append("a/chats/aaaa0001/sub.jsonl", line("deeper")); }, 1},
        {"the prompt log is rewritten", [&] { files.inPlace("a/logs.json", promptLog("relogged")); }, 1},
        {"a checkpoint is rewritten", [&] {
             files.inPlace("a/checkpoint-tag.json", R"({"history":[{"role":"user","parts":[{"text":"resaved"}]}]})");
         }, 1},
        {"a checkpoint comes", [&] { dir.file("home/.gemini/tmp/b/checkpoint-new.json", R"({"history":[{"role":"user","parts":[{"text":"new"}]}]})"); }, 1},
        {"a chat log comes", [&] { dir.file("home/.gemini/tmp/" + a + "aaaa0004.jsonl", chat("aaaa0004", "four")); }, 2},
        {"a nested folder comes", [&] { dir.file("home/.gemini/tmp/b/chats/bbbb0001/sub.jsonl", chat("bbbb0001-sub", "b nested")); }, 1},
        {"a marker is rewritten", [&] { files.inPlace("a/.project_root", "/work/moved"); }, 7},
        {"a marker is replaced by a rename", [&] { files.replaced("b/.project_root", "/work/b2"); }, 3},
        {"a marker goes", [&] { files.removed("b/.project_root"); }, 3},
        {"a marker comes", [&] { dir.file("home/.gemini/tmp/b/.project_root", "/work/b-again"); }, 3},
        {"a chats folder is replaced", [&] { files.folderReplaced("b/chats", "session-2025-01-02T10-00-bbbb0001.jsonl", chat("bbbb0001", "re")); }, 2},
        {"a project is replaced", [&] { files.folderReplaced("b", "checkpoint-new.json", R"({"history":[{"role":"user","parts":[{"text":"r"}]}]})"); }, 3},
        {"a project comes", [&] { dir.file("home/.gemini/tmp/c/chats/session-2025-01-03T10-00-cccc0001.jsonl", chat("cccc0001", "c")); }, 1},
        {"a chat log goes", [&] { files.removed(a + "aaaa0002.jsonl"); }, 1},
        {"a checkpoint goes", [&] { files.removed("a/checkpoint-tag.json"); }, 0},
        {"a nested folder goes", [&] { files.removed("a/chats/aaaa0001"); }, 0},
        {"a project goes", [&] { files.removed("b"); }, 0},
    };
    // The numbers in the list depend on its order. The rewritten marker expects 7 because the log
    // aaaa0004 has come by then: four chats, one nested log, the prompt log and the checkpoint.
    // The marker of b expects 3 for its chat, its nested log and the new checkpoint. Moving,
    // adding or dropping an entry means counting the later ones again. Where something only goes,
    // the number is 0, or 1 if the prompt log loses part of its cover.
    const ScanOutput last = ludrel::testing::expectEveryChangeSeen(gemini, ctx, first, changes, wholePathStamp);
    EXPECT_EQ(last.sources.size(), 5u);  // a's three chats and its prompt log, and c's chat
}

TEST(GeminiProvider, EveryChangeIsSeenByTheNextRescan) {
    // The function makes its own temporary tree on each call, so the run with refused watches does
    // not start from the changes of the other.
    ludrel::testing::withStatsKeptAndRefused(everyChangeIsSeenByTheNextRescan);
}

}  // namespace

}  // namespace gemini_store_tests
