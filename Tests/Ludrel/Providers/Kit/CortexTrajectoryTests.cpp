/*
 * These tests write small SQLite stores with TrajectoryWriter, read them back with
 * CortexTrajectory::read and compare the events, models and token counts. Pb builds the protobuf
 * blobs field by field, so a test decides exactly which fields a row has. The second argument of
 * read chooses between a full read and a light scan that leaves out longer texts and some events.
 * The writer usually lives in an inner block, so it is destroyed before the store is read; the
 * last test keeps it open on purpose. The helpers for model names, tool arguments and file
 * operations are also called directly, without a store.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TrajectoryFixture.h"
#include "Ludrel/TestSupport.h"

namespace cortex_trajectory_tests {

using namespace ludrel;
using ludrel::testing::Pb;
using ludrel::testing::TempDir;
using ludrel::testing::TrajectoryWriter;
using K = TesselEvent::Kind;
using S = TesselEvent::ToolStatus;

namespace {

// A whole number, so it passes through the int64_t cast unchanged and the times can be compared
// exactly as doubles.
constexpr double T0 = 1'760'000'000;

// Turns the events into one letter each, in order, so a whole sequence can be compared as a
// string. T is thinking and X is a tool; S is system and G a subagent. A kind without a case would
// add no letter and go unnoticed in the comparison.
std::string kinds(const std::vector<TesselEvent>& events) {
    std::string out;
    for (const TesselEvent& e : events) {
        switch (e.kind) {
            case K::user: out += "U"; break;
            case K::assistant: out += "A"; break;
            case K::thinking: out += "T"; break;
            case K::tool: out += "X"; break;
            case K::system: out += "S"; break;
            case K::subagent: out += "G"; break;
        }
    }
    return out;
}

}  // namespace

// Two outcomes are kept apart: no result at all when the file is missing, is not a database or has
// no steps table, and an empty result when the table exists without rows.
TEST(CortexTrajectory, StoresWithoutStepsGiveNothing) {
    TempDir dir;
    EXPECT_FALSE(CortexTrajectory::read(dir.path() + "/missing.db", true));
    EXPECT_FALSE(CortexTrajectory::read(dir.file("junk.db", "not a database at all, just text"), true));
    { TrajectoryWriter w(dir.path() + "/nosteps.db", false); w.exec("CREATE TABLE other(x);"); }
    EXPECT_FALSE(CortexTrajectory::read(dir.path() + "/nosteps.db", false));

    { TrajectoryWriter w(dir.path() + "/empty.db", false); w.exec("CREATE TABLE steps(idx, step_type, status, metadata, step_payload);"); }
    const auto empty = CortexTrajectory::read(dir.path() + "/empty.db", true);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->steps, 0);
    EXPECT_TRUE(empty->events.empty());
    EXPECT_FALSE(empty->createdAt);
    EXPECT_FALSE(empty->cwd);
}

TEST(CortexTrajectory, WorkingFolderBranchAndParent) {
    // One row of stored metadata and what must be read from it. The workspace message goes into
    // field 1 and field7 into field 7; an empty field7 is not written at all.
    struct Case {
        std::optional<Pb> workspace;
        std::string field7;
        std::optional<std::string> cwd;
        std::optional<std::string> branch;
    };
    // In order: a file URI is decoded, so "%20" becomes a space; a plain path is trimmed and a
    // blank branch counts as none; a remote URI is no local folder, so field 7 is used; field 7
    // may be a file URI too; a relative path is refused and leaves no folder.
    const Case cases[] = {
        {TrajectoryWriter::workspace("file:///Users/a/My%20Project", "main"), "", "/Users/a/My Project", "main"},
        {TrajectoryWriter::workspace("  /srv/app ", " \n "), "", "/srv/app", std::nullopt},
        {TrajectoryWriter::workspace("vscode-remote://host/app"), "/fallback", "/fallback", std::nullopt},
        {std::nullopt, "file:///from/seven", "/from/seven", std::nullopt},
        {std::nullopt, "relative/path", std::nullopt, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/t.db";
        {
            TrajectoryWriter w(path);
            Pb m;
            if (c.workspace) m.msg(1, *c.workspace);
            // The spaces around the parent's id must be gone after the read.
            m.time(2, static_cast<int64_t>(T0)).text(5, " parent-1 ");
            if (!c.field7.empty()) m.text(7, c.field7);
            w.metadata(m);
        }
        const auto info = CortexTrajectory::read(path, false);
        ASSERT_TRUE(info) << n;
        EXPECT_EQ(info->cwd, c.cwd) << n;
        EXPECT_EQ(info->branch, c.branch) << n;
        EXPECT_EQ(info->parentID, "parent-1") << n;
        EXPECT_EQ(info->createdAt, T0) << n;
        // The rows have no names, so n tells in a failure message which one broke.
        ++n;
    }
}

TEST(CortexTrajectory, PromptsRepliesToolsAndTokensInBothReads) {
    TempDir dir;
    const std::string path = dir.path() + "/t.db";
    {
        // Each step gets an index, a type, a status, a metadata blob and a payload blob. Together
        // the rows cover a prompt, replies with and without calls, tool results, an error,
        // checkpoints, a note and a damaged row.
        TrajectoryWriter w(path);
        w.metadata(Pb().msg(1, TrajectoryWriter::workspace("/w")));
        // Field 2 wins over field 1; two fields 5 and a field 9 are three images; origin 3 is injected.
        w.step(1, 14, 0, TrajectoryWriter::at(T0).varint(3, 3),
               Pb().msg(19, Pb().text(1, "old").text(2, "Fix the build").text(5, "a").text(5, "b").varint(9, 1)));
        // This one step becomes four events in the full read: the thinking, the reply and two
        // calls. Its token counts sit in field 9 of the metadata.
        w.step(2, 15, 0, TrajectoryWriter::at(T0 + 1).msg(9, TrajectoryWriter::tokens(100, 20)),
               TrajectoryWriter::planner(" Done. ", "let me think",
                                         {TrajectoryWriter::call("c1", "write_to_file", R"({"TargetFile":"src/a.txt","CodeContent":"x"})"),
                                          TrajectoryWriter::call("c2", "run_command", R"({"CommandLine":"make","toolAction":"x"})")}));
        // Steps 3 and 4 answer the calls c1 and c2 by id. They fill in those calls' events and add
        // none of their own. Status 6 replaces the result text with "Canceled".
        w.step(3, 21, 3, Pb().msg(4, Pb().text(1, "c1")), TrajectoryWriter::result("wrote it"));
        w.step(4, 21, 6, Pb().msg(4, Pb().text(1, "c2")), TrajectoryWriter::result("ignored"));
        // Tool calls only: the tokens ride on the first call.
        w.step(5, 15, 0, Pb().msg(9, TrajectoryWriter::tokens(7, 3)),
               TrajectoryWriter::planner("", "", {TrajectoryWriter::call("c3", "  ", "not json")}));
        // Neither reply nor call: the tokens ride on an empty thinking event, in both reads.
        w.step(6, 15, 0, Pb().msg(9, TrajectoryWriter::tokens(5, 1)), TrajectoryWriter::planner(""));
        w.step(7, 17, 0, std::nullopt, std::nullopt);
        w.step(8, 23, 0, std::nullopt, TrajectoryWriter::checkpoint("First title"));
        // Both checkpoints give an event, but the later title replaces the earlier one.
        w.step(9, 23, 0, std::nullopt, TrajectoryWriter::checkpoint("Second title"));
        w.step(10, 101, 0, std::nullopt, Pb().msg(114, Pb().text(1, " A note ")));
        // The step still counts, which makes 11, but it yields no event and must not spoil the
        // rest of the read.
        w.stepBytes(11, 15, "\x0B\x0C", "\xFF\xFF");  // blobs that are not protobuf
    }
    const auto full = CortexTrajectory::read(path, true);
    const auto light = CortexTrajectory::read(path, false);
    ASSERT_TRUE(full && light);
    EXPECT_EQ(full->steps, 11);
    // Step 1 gives U, step 2 TAXX, step 5 X, step 6 T, and steps 7 to 10 one S each. The light
    // scan below drops the thinking text of step 2 and the four system events.
    EXPECT_EQ(kinds(full->events), "UTAXXXTSSSS");
    EXPECT_EQ(kinds(light->events), "UAXXXT");
    EXPECT_EQ(full->title, "Second title");
    // The light scan returns no checkpoint event, yet it still has to take the title from those
    // steps.
    EXPECT_EQ(light->title, "Second title");

    const TesselEvent& prompt = full->events[0];
    EXPECT_EQ(prompt.text, "Fix the build");
    EXPECT_EQ(prompt.images, 3);
    EXPECT_TRUE(prompt.injected);
    EXPECT_EQ(prompt.at, T0);

    EXPECT_EQ(full->events[1].text, "let me think");
    // The thinking event comes first but has no counts; otherwise the step's tokens would be added
    // up twice.
    EXPECT_FALSE(full->events[1].tokens);
    EXPECT_EQ(full->events[2].text, "Done.");
    // The scan keeps a placeholder instead of the reply's text, so the event and its tokens stay.
    EXPECT_EQ(light->events[1].text, "(reply)");
    for (const auto* info : {&*full, &*light}) {
        const auto& e = info->events;
        // The reply is at index 2 in the full read and at 1 in the scan, which has no thinking
        // event before it. From there the offsets agree: +1 to +3 are the calls c1, c2 and c3, and
        // +4 is the empty thinking event.
        const size_t reply = info == &*full ? 2 : 1;
        ASSERT_TRUE(e[reply].tokens);
        EXPECT_EQ(e[reply].tokens->input, 100);
        EXPECT_FALSE(e[reply + 1].tokens) << "the reply carries the tokens, not the calls";
        EXPECT_EQ(e[reply + 1].toolStatus, S::done);
        EXPECT_EQ(e[reply + 2].toolStatus, S::done);
        // The stored key was "CommandLine"; the arguments are normalized in both reads, and
        // "toolAction" is removed.
        EXPECT_EQ(e[reply + 2].toolArgs.str("command"), "make");
        EXPECT_FALSE(e[reply + 2].toolArgs.contains("toolAction"));
        ASSERT_TRUE(e[reply + 1].file);
        // The relative "src/a.txt" is joined to the working folder "/w" from the metadata.
        EXPECT_EQ(e[reply + 1].file->path, "/w/src/a.txt");
        // A blank tool name falls back to "tool".
        EXPECT_EQ(e[reply + 3].toolName, "tool");
        EXPECT_EQ(e[reply + 3].toolStatus, S::pending) << "a call whose step never came stays pending";
        ASSERT_TRUE(e[reply + 3].tokens);
        EXPECT_EQ(e[reply + 3].tokens->input, 7);
        ASSERT_TRUE(e[reply + 4].tokens);
        EXPECT_EQ(e[reply + 4].kind, K::thinking);
        EXPECT_EQ(e[reply + 4].text, "");
        EXPECT_EQ(e[reply + 4].tokens->input, 5);
    }
    EXPECT_EQ(full->events[3].toolResult, "wrote it");
    EXPECT_EQ(full->events[3].file->content, "x");
    EXPECT_FALSE(light->events[2].file->content) << "a scan keeps no file text";
    EXPECT_EQ(full->events[4].toolResult, "Canceled");
    // Arguments that are not JSON are kept as raw text, with toolArgs left empty. The scan keeps
    // no raw input.
    EXPECT_EQ(full->events[5].toolInput, "not json");
    EXPECT_TRUE(full->events[5].toolArgs.empty());
    EXPECT_FALSE(light->events[3].toolInput);
    EXPECT_EQ(full->events[7].text, "Error: Error");
    EXPECT_EQ(full->events[8].text, "Context checkpoint — earlier steps summarized");
    EXPECT_EQ(full->events[10].text, "A note");
}

TEST(CortexTrajectory, ToolStepsMatchPendingCallsOnce) {
    // A stored status number and the tool status it must turn into.
    struct Case {
        int64_t status;
        S want;
    };
    // 0, 3, 6, 10 and 12 end as done, 7 as an error, and the others listed stay pending. A
    // canceled call, 6, counts as done because nothing more will come for it.
    const Case cases[] = {{0, S::done}, {1, S::pending}, {2, S::pending}, {3, S::done}, {6, S::done},
                          {7, S::error}, {8, S::pending}, {9, S::pending}, {10, S::done}, {11, S::pending}, {12, S::done}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/t.db";
        {
            TrajectoryWriter w(path);
            // The planner step leaves c1 pending; the tool steps after it look for a pending call
            // by id.
            w.step(1, 15, 0, std::nullopt, TrajectoryWriter::planner("", "", {TrajectoryWriter::call("c1", "grep_search", "{}")}));
            w.step(2, 21, c.status, Pb().msg(4, Pb().text(1, "c1")), Pb().text(3, "plain result text"));
            // Step 2 has used up c1, so a second step with that id becomes an event of its own,
            // named by field 2. The same happens to step 4, which has no id.
            w.step(3, 21, 0, Pb().msg(4, Pb().text(1, "c1").text(2, "again")), std::nullopt);  // already taken
            w.step(4, 21, 0, Pb().msg(4, Pb().text(2, "no_id")), std::nullopt);
            w.step(5, 21, 0, Pb(), std::nullopt);  // no call: nothing
        }
        const auto info = CortexTrajectory::read(path, true);
        ASSERT_TRUE(info);
        // Three events from five steps: the call merged with its result, then "again" and "no_id".
        ASSERT_EQ(kinds(info->events), "XXX") << c.status;
        EXPECT_EQ(info->events[0].toolStatus, c.want) << c.status;
        // Status 6 alone replaces the text. A step that is still pending already shows the result
        // it has.
        EXPECT_EQ(info->events[0].toolResult, c.status == 6 ? "Canceled" : "plain result text") << c.status;
        EXPECT_EQ(info->events[1].toolName, "again");
        EXPECT_EQ(info->events[2].toolName, "no_id");
        EXPECT_FALSE(info->events[2].toolID);
    }
}

TEST(CortexTrajectory, ModelsAndTokensFromGenerationsAndExecutors) {
    TempDir dir;
    const std::string path = dir.path() + "/t.db";
    {
        TrajectoryWriter w(path);
        // The second argument is the last step an executor covers. The rows are written with the
        // higher bound first, so the reader cannot rely on row order: steps up to 10 belong to
        // exec-m1 and steps 11 to 20 to exec-m2.
        w.executor(1, 20, "exec-m2");
        w.executor(2, 10, "exec-m1");
        // The step list in field 2 may be packed into one blob, as here for 4, 5 and 6, or be a
        // plain varint, as in the next record. Both forms have to be read.
        const std::string packed = Pb::varintBytes(4) + Pb::varintBytes(5) + Pb::varintBytes(6);
        w.generation(1, Pb().msg(1, Pb().text(21, "model-a").msg(4, TrajectoryWriter::tokens(50, 5))).text(2, packed));
        w.generation(2, Pb().msg(1, Pb().text(21, "model-b")).varint(2, 6));
        w.generation(3, Pb().msg(1, Pb().msg(4, TrajectoryWriter::tokens(9, 9))));  // keyed by its idx, 3
        // Each reply's text is its step index, which lets the checks below look events up by text.
        for (int64_t idx : {3, 5, 6, 7, 11, 30}) w.step(idx, 15, 0, std::nullopt, TrajectoryWriter::planner("r" + std::to_string(idx)));
    }
    const auto info = CortexTrajectory::read(path, true);
    ASSERT_TRUE(info);
    std::map<std::string, std::string> modelOf;
    // "-" marks an event without a model, while an event that is missing altogether would show up
    // as an empty string.
    for (const TesselEvent& e : info->events) modelOf[e.text] = e.model.value_or("-");
    EXPECT_EQ(modelOf["r3"], "exec-m1") << "generation 3 names no model: its executor's";
    EXPECT_EQ(modelOf["r5"], "model-a");
    EXPECT_EQ(modelOf["r6"], "model-b") << "a later generation overwrites";
    EXPECT_EQ(modelOf["r7"], "exec-m1");
    EXPECT_EQ(modelOf["r11"], "exec-m2");
    EXPECT_EQ(modelOf["r30"], "exec-m2") << "past every executor: the last one";
    // exec-m2 is not listed, although r11 and r30 carry it. The three names are those the
    // generation records resolve to, each once.
    EXPECT_EQ(info->models, (std::vector<std::string>{"exec-m1", "model-a", "model-b"}));

    // Generation tokens are keyed by the largest listed step (6; the second record, without
    // counts, leaves them) or by the record's idx (3).
    for (const TesselEvent& e : info->events) {
        if (e.text == "r3" || e.text == "r6") {
            ASSERT_TRUE(e.tokens) << e.text;
            EXPECT_EQ(e.tokens->input, e.text == "r3" ? 9 : 50);
        } else {
            // r5 belongs to the first record too but gets no counts, so that record's tokens are
            // added up just once.
            EXPECT_FALSE(e.tokens) << e.text;
        }
    }
}

// Counts from generation records serve steps until one has counts in its own metadata. Step 1
// takes 11 from its record and step 2 brings its own 22. After that step 3 gets none, although a
// record with 33 exists for it.
TEST(CortexTrajectory, MetadataTokensEndGenerationTokens) {
    TempDir dir;
    const std::string path = dir.path() + "/t.db";
    {
        TrajectoryWriter w(path);
        w.generation(1, Pb().msg(1, Pb().msg(4, TrajectoryWriter::tokens(11, 1))).varint(2, 1));
        w.generation(2, Pb().msg(1, Pb().msg(4, TrajectoryWriter::tokens(33, 3))).varint(2, 3));
        w.step(1, 15, 0, std::nullopt, TrajectoryWriter::planner("one"));
        w.step(2, 15, 0, Pb().msg(9, TrajectoryWriter::tokens(22, 2)), TrajectoryWriter::planner("two"));
        w.step(3, 15, 0, std::nullopt, TrajectoryWriter::planner("three"));
    }
    const auto info = CortexTrajectory::read(path, false);
    ASSERT_EQ(info->events.size(), 3u);
    EXPECT_EQ(info->events[0].tokens->input, 11);
    EXPECT_EQ(info->events[1].tokens->input, 22);
    EXPECT_FALSE(info->events[2].tokens);
}

TEST(CortexTrajectory, ModelNames) {
    // Both lists hold one executor that covers steps up to 100, so step 1 falls under it.
    const std::vector<CortexTrajectory::Executor> high{{100, "model-b-high"}};
    const std::vector<CortexTrajectory::Executor> other{{100, "other-high"}};
    auto details = [](const Pb& p) { return ProtobufLite::parse(p.bytes()); };
    // Field 21 wins over field 19 and is not changed by the executor's name.
    EXPECT_EQ(CortexTrajectory::modelName(details(Pb().text(21, "model-a").text(19, "model-b")), high, 1), "model-a");
    // A blank field 21 is passed over. The name in field 19 and the executor's share "model-b", so
    // the executor's fuller name is taken. With "other-high", below, nothing matches and the
    // stored name stays whole, suffix included.
    EXPECT_EQ(CortexTrajectory::modelName(details(Pb().text(21, " ").text(19, "model-b-exp-b")), high, 1), "model-b-high");
    EXPECT_EQ(CortexTrajectory::modelName(details(Pb().text(21, " ").text(19, "model-b-exp-b")), other, 1), "model-b-exp-b");
    EXPECT_EQ(CortexTrajectory::modelName(details(Pb().text(19, "model-b")), {}, 1), "model-b");
    // A name of digits alone is not plausible, so the executor decides, as it does when there are
    // no details at all.
    EXPECT_EQ(CortexTrajectory::modelName(details(Pb().text(19, "12345")), high, 1), "model-b-high");
    EXPECT_EQ(CortexTrajectory::modelName(std::nullopt, high, 1), "model-b-high");
    EXPECT_FALSE(CortexTrajectory::modelName(details(Pb()), {}, 1));

    struct Case {
        std::string text;
        bool plausible;
    };
    // 64 characters is the longest name accepted. An accented letter, digits alone, an empty text
    // and a space each rule a name out.
    for (const Case& c : {Case{"gemini-3-pro", true}, Case{std::string(64, 'a'), true}, Case{std::string(65, 'a'), false},
                          Case{"modèle", false}, Case{"1234", false}, Case{"", false}, Case{"two words", false}})
        EXPECT_EQ(CortexTrajectory::plausibleModel(c.text), c.plausible) << c.text;
}

TEST(CortexTrajectory, ArgumentsAndFileOperations) {
    auto args = [](const char* json) { return *JSONText::parseObject(json); };
    // The arguments as stored, the key to look up after normalizing, and its expected value;
    // nullopt means that no string is there.
    struct Norm {
        const char* in;
        const char* key;
        std::optional<std::string> want;
    };
    // Several spellings lead to one lower-case key. An empty value is skipped for the next
    // spelling, so "make" is found behind an empty "Command". A lower-case key already present
    // wins, SearchDirectory comes before File, and toolSummary before Description. A number such
    // as 7 is not taken as a path.
    const Norm norms[] = {
        {R"({"CommandLine":"ls","toolAction":"run"})", "command", "ls"},
        {R"({"Command":"","CommandLine":"make"})", "command", "make"},
        {R"({"command":"a","CommandLine":"b"})", "command", "a"},
        {R"({"SearchDirectory":"/x","File":"/y"})", "path", "/x"},
        {R"({"SearchPattern":"foo"})", "pattern", "foo"},
        {R"({"URL":"https://e"})", "url", "https://e"},
        {R"({"Prompt":"find"})", "query", "find"},
        {R"({"toolSummary":"Listing","Description":"other"})", "description", "Listing"},
        {R"({"Path":7})", "path", std::nullopt},
    };
    for (const Norm& n : norms) {
        const JSONObject out = CortexTrajectory::normalizedArgs(args(n.in));
        EXPECT_EQ(out.str(n.key), n.want) << n.in;
        EXPECT_FALSE(out.contains("toolAction"));
        EXPECT_FALSE(out.contains("toolSummary"));
    }
    // Normalizing adds the common key and leaves the original one in place.
    EXPECT_TRUE(CortexTrajectory::normalizedArgs(args(R"({"CommandLine":"ls"})")).contains("CommandLine"));

    const std::optional<std::string> cwd = "/w";
    using Op = TesselFileOp::Op;
    // The result is optional: a tool that does not work on files, or a blank path, gives none.
    auto op = [&](const char* tool, const char* json) { return CortexTrajectory::fileOp(tool, args(json), cwd); };
    auto w = op("write_to_file", R"({"TargetFile":"src/a.txt","CodeContent":"x","Overwrite":true})");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->op, Op::write);
    EXPECT_EQ(w->path, "/w/src/a.txt");
    EXPECT_EQ(w->content, "x");
    // Overwrite is true, so this is not a new file. The next call leaves it out and counts as a
    // creation.
    EXPECT_FALSE(w->isCreate);
    EXPECT_EQ(op("write_file", R"({"AbsolutePath":"/a","Content":"y"})")->isCreate, true);
    // A creation without content gives an empty text, not a missing one.
    EXPECT_EQ(op("create_file", R"({"FilePath":"/a"})")->content, "");
    EXPECT_EQ(op("view_file", R"({"AbsolutePath":"/r"})")->op, Op::read);
    EXPECT_FALSE(op("read_file", R"({"TargetFile":"   "})"));
    EXPECT_FALSE(op("run_command", R"({"TargetFile":"/a"})"));
    EXPECT_EQ(op("delete_file", R"({"TargetFile":"/d"})")->op, Op::delete_);
    auto edit = op("replace_file_content", R"({"TargetFile":"/e","TargetContent":"a","ReplacementContent":"b"})");
    EXPECT_EQ(edit->hunks, (std::vector<EditPair>{{"a", "b"}}));
    auto multi = op("multi_replace_file_content",
                    R"({"TargetFile":"/e","ReplacementChunks":[{"TargetContent":"a","ReplacementContent":"b"},{"TargetContent":"c"},3]})");
    // The second chunk names no replacement, which reads as deleting "c". The 3 is not an object
    // and is skipped.
    EXPECT_EQ(multi->hunks, (std::vector<EditPair>{{"a", "b"}, {"c", ""}}));
    // Without any chunks the edit is still reported, with its path but no hunks.
    EXPECT_TRUE(op("multi_replace_file_content", R"({"TargetFile":"/e"})")->hunks.empty());
}

TEST(CortexTrajectory, AStoreLockedByItsWriterIsStillRead) {
    TempDir dir;
    const std::string path = dir.path() + "/t.db";
    // No inner block here: the writer has to stay open so that its transaction is still running
    // during the read.
    TrajectoryWriter w(path);
    w.step(1, 14, 0, std::nullopt, TrajectoryWriter::user("Before the lock"));
    // The editor holds the store in an open write transaction.
    w.exec("BEGIN EXCLUSIVE; INSERT INTO steps VALUES(2, 14, 0, NULL, NULL);");
    // Outside WAL mode, SQLite's exclusive transaction keeps other connections from reading, so a
    // plain query would fail as busy. The step written before the transaction must come through
    // all the same.
    const auto info = CortexTrajectory::read(path, false);
    ASSERT_TRUE(info);
    ASSERT_FALSE(info->events.empty());
    // Just the first event is checked, so the test does not depend on whether the uncommitted
    // second row is seen.
    EXPECT_EQ(info->events[0].text, "Before the lock");
    w.exec("COMMIT;");
}

}  // namespace cortex_trajectory_tests
