#include "Ludrel/Model/ArtifactCollector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Ludrel/TestSupport.h"

namespace artifact_collector_tests {

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

const std::string P = "/home/u/app/src/a.c";
const std::string Q = "/home/u/app/src/b.c";

}  // namespace

TEST(ArtifactCollector, PathsAreTrimmedAndBlankOnesIgnored) {
    ArtifactCollector c;
    c.write("   \t", "x");
    c.edit("\n", {{"a", "b"}});
    c.delete_(" ");
    c.read("  ");
    EXPECT_TRUE(c.artifacts().empty());
    EXPECT_TRUE(c.readFirst().empty());

    c.write(P + "\n", "x");
    c.edit("  " + P, {{"a", "b"}});
    c.delete_(P + "\r\n");
    ASSERT_EQ(c.artifacts().size(), 1u);
    EXPECT_EQ(c.artifacts()[0].path, P);
    EXPECT_EQ(c.artifacts()[0].writes, 1);
    EXPECT_EQ(c.artifacts()[0].edits, 2);

    c.read("\t" + Q + " ");
    EXPECT_EQ(c.readFirst(), std::set<std::string>{Q});
    EXPECT_EQ(c.artifact(Q), nullptr) << "reading starts no artifact";
}

TEST(ArtifactCollector, FirstOperationDecidesCreatedAndCountedLines) {
    using Op = std::function<void(ArtifactCollector&)>;
    const struct {
        const char* name;
        std::vector<Op> ops;
        bool created;
        const char* firstOp;
        int64_t linesAdded;
    } cases[] = {
        {"write never read", {[](auto& c) { c.write(P, "a\nb\nc"); }}, true, "write", 3},
        {"read, then write", {[](auto& c) { c.read(P); }, [](auto& c) { c.write(P, "a\nb\nc"); }}, false, "write", 3},
        {"write, isCreate false", {[](auto& c) { c.write(P, "a\nb", std::nullopt, false); }}, false, "write", 2},
        {"read, then write with isCreate true",
         {[](auto& c) { c.read(P); }, [](auto& c) { c.write(P, "a\nb", std::nullopt, true); }}, true, "write", 2},
        {"edit, then write",
         {[](auto& c) { c.edit(P, {{"x", "y"}}); }, [](auto& c) { c.write(P, "a\nb\nc"); }}, false, "edit", 1},
        {"edit, then creating write",
         {[](auto& c) { c.edit(P, {{"x", "y"}}); }, [](auto& c) { c.write(P, "a\nb\nc", std::nullopt, true); }},
         false, "edit", 4},
        {"write three times", {[](auto& c) { c.write(P, "a\nb"); }, [](auto& c) { c.write(P, "a\nb"); },
                               [](auto& c) { c.write(P, "a\nb"); }},
         true, "write", 6},
        {"delete, then write",
         {[](auto& c) { c.delete_(P); }, [](auto& c) { c.write(P, "a", std::nullopt, false); }}, false, "delete", 0},
    };
    for (const auto& t : cases) {
        ArtifactCollector c;
        for (const auto& op : t.ops) op(c);
        const Artifact* a = c.artifact(P);
        ASSERT_NE(a, nullptr) << t.name;
        EXPECT_EQ(a->created, t.created) << t.name;
        EXPECT_EQ(c.firstOp(P), t.firstOp) << t.name;
        EXPECT_EQ(a->linesAdded, t.linesAdded) << t.name;
    }
}

TEST(ArtifactCollector, WrittenTextLinesAndPreviewCap) {
    const std::string accented = "e\u0301";  // one character, three bytes
    const struct {
        std::string text;
        int64_t lines;
        std::string content;
        bool truncated;
    } cases[] = {
        {"a\nb", 2, "a\nb", false},
        {"a\n", 2, "a\n", false},
        {"", 0, "", false},
        {repeat("x", 12000), 1, repeat("x", 12000), false},
        {repeat("x", 12001), 1, repeat("x", 12000), true},
        {repeat("\n", 12001), 12002, repeat("\n", 12000), true},
        {repeat(accented, 12000), 1, repeat(accented, 12000), false},
        {repeat(accented, 12001), 1, repeat(accented, 12000), true},
    };
    for (const auto& t : cases) {
        ArtifactCollector c;
        c.write(P, t.text);
        const Artifact& a = *c.artifact(P);
        EXPECT_EQ(a.lines, t.lines);
        ASSERT_TRUE(a.content.has_value());
        EXPECT_EQ(*a.content, t.content);
        EXPECT_EQ(a.contentTruncated, t.truncated) << t.text.size();
    }
}

TEST(ArtifactCollector, WriteWithoutContentCountsButKeepsNoText) {
    ArtifactCollector c;
    c.write(P, "old\ntext");
    c.edit(P, {{"old", "new"}});
    c.write(P, std::nullopt);
    const Artifact& a = *c.artifact(P);
    EXPECT_EQ(a.writes, 2);
    EXPECT_FALSE(a.content.has_value()) << "the earlier text no longer describes the file";
    EXPECT_EQ(a.lines, 0);
    EXPECT_TRUE(a.hunks.empty());
    EXPECT_EQ(a.totalHunks, 1);
    EXPECT_EQ(a.linesAdded, 2 + 1);
    EXPECT_TRUE(a.created);
}

TEST(ArtifactCollector, EditsKeepTheLatestHunksCutPerSide) {
    ArtifactCollector c;
    for (int i = 1; i <= 13; ++i) c.edit(P, {{std::to_string(i), "n\nn"}});
    const Artifact* a = c.artifact(P);
    ASSERT_EQ(a->hunks.size(), 12u);
    EXPECT_EQ(a->hunks.front().old, "2");
    EXPECT_EQ(a->hunks.back().old, "13");
    EXPECT_EQ(a->totalHunks, 13);
    EXPECT_EQ(a->edits, 13);
    EXPECT_EQ(a->linesRemoved, 13);
    EXPECT_EQ(a->linesAdded, 26);

    ArtifactCollector e;
    e.edit(P, {});
    EXPECT_EQ(e.artifact(P)->hunks, (std::vector<DiffHunk>{{"", "", false, false}}));
    EXPECT_EQ(e.artifact(P)->edits, 1);
    EXPECT_EQ(e.artifact(P)->totalHunks, 1);
    EXPECT_EQ(e.artifact(P)->linesAdded, 0);

    ArtifactCollector s;
    s.edit(P, {{repeat("o", 1601), repeat("n", 1600)}, {repeat("\u00e9", 1601), ""}});
    const auto& hunks = s.artifact(P)->hunks;
    EXPECT_EQ(hunks[0], (DiffHunk{repeat("o", 1600), repeat("n", 1600), true, false}));
    EXPECT_EQ(hunks[1], (DiffHunk{repeat("\u00e9", 1600), "", true, false}));

    // A whole-file write empties the hunks but not their total.
    c.write(P, "x");
    EXPECT_TRUE(c.artifact(P)->hunks.empty());
    EXPECT_EQ(c.artifact(P)->totalHunks, 13);
}

TEST(ArtifactCollector, DeleteAndWriteOrder) {
    ArtifactCollector c;
    c.delete_(P);
    c.write(P, "x");
    EXPECT_FALSE(c.artifact(P)->deleted);
    EXPECT_EQ(c.artifact(P)->edits, 1);
    EXPECT_EQ(c.artifact(P)->writes, 1);

    ArtifactCollector d;
    d.write(P, "kept");
    d.delete_(P);
    EXPECT_TRUE(d.artifact(P)->deleted);
    EXPECT_EQ(d.artifact(P)->content, "kept");
}

TEST(ArtifactCollector, FileLimitAndSkippedGroups) {
    ArtifactCollector c;
    for (int i = 0; i < 501; ++i) c.write("/home/u/app/f" + std::to_string(i) + ".c", "x");
    EXPECT_EQ(c.artifacts().size(), 500u);
    EXPECT_EQ(c.skipped().at("dropped"), std::set<std::string>{"/home/u/app/f500.c"});
    c.edit("/home/u/app/f0.c", {{"a", "b"}});
    EXPECT_EQ(c.artifact("/home/u/app/f0.c")->edits, 1) << "held paths keep being updated";

    c.write("/tmp/s.txt", "x");
    c.write("/tmp/s.txt", "y");
    c.delete_("/home/u/app/.git/index");
    c.edit("/home/u/.codex/sessions/r.jsonl", {});
    c.write("/home/u/app/f501.c", "x");

    ArtifactReport r = c.build(false);
    EXPECT_EQ(r.skipped, (std::map<std::string, int64_t>{{"scratch", 1}, {"vcs", 1}, {"internal", 1}, {"dropped", 2}}));
    EXPECT_EQ(r.artifacts.size(), 500u);
    EXPECT_TRUE(r.hosted.empty());
    EXPECT_EQ(ArtifactCollector().build(false).skipped,
              (std::map<std::string, int64_t>{{"scratch", 0}, {"vcs", 0}, {"internal", 0}, {"dropped", 0}}));
}

TEST(ArtifactCollector, CountsByKind) {
    ArtifactCollector c;
    c.write("/home/u/app/CLAUDE.md", "rules");
    c.write("/home/u/.claude/projects/p/memory/m.md", "memo");
    c.write(P, "x");
    c.write(Q, "y");
    c.write("/tmp/z", "z");
    EXPECT_EQ(c.workCount(), 2);
    EXPECT_EQ(c.agentOwnCount(), 2);
    EXPECT_EQ(c.artifact("/home/u/.claude/projects/p/memory/m.md")->kind, ArtifactKind::memory);
}

TEST(ArtifactCollector, LastTouchedOnlyMovesForward) {
    ArtifactCollector c;
    c.edit(P, {}, 100.0);
    c.edit(P, {}, 50.0);
    c.edit(P, {});
    EXPECT_EQ(c.artifact(P)->lastTouched, 100.0);
    c.delete_(P, 150.0);
    EXPECT_EQ(c.artifact(P)->lastTouched, 150.0);

    c.edit(Q, {});
    EXPECT_FALSE(c.artifact(Q)->lastTouched.has_value());
    c.edit(Q, {}, 1.0);
    EXPECT_EQ(c.artifact(Q)->lastTouched, 1.0);
}

TEST(ArtifactCollector, ReportOrderCreatedFirstThenLatest) {
    ArtifactCollector c;
    c.edit("/home/u/app/untimed.c", {});
    c.edit("/home/u/app/old-edit.c", {}, 10.0);
    c.write("/home/u/app/created-long-ago.c", "x", 1.0);
    c.edit("/home/u/app/new-edit.c", {}, 1000.0);
    c.write("/home/u/app/created-untimed.c", "x");
    c.edit("/home/u/app/untimed-2.c", {});
    std::vector<std::string> names;
    for (const auto& a : c.build(false).artifacts) names.push_back(a.name());
    EXPECT_EQ(names, (std::vector<std::string>{"created-long-ago.c", "created-untimed.c", "new-edit.c", "old-edit.c",
                                               "untimed.c", "untimed-2.c"}));
}

TEST(ArtifactCollector, DiskCheckMarksOnlyFilesGoneFromExistingFolders) {
    // A folder the classifier takes for work: temporary folders would be scratch.
    const ludrel::testing::WorkDir dir;
    const std::string& root = dir.path();

    const std::string present = root + "/present.c";
    std::ofstream(present) << "x";
    const std::string gone = root + "/gone.c";
    const std::string folderGone = root + "/nofolder/x.c";
    ArtifactCollector c;
    c.write(present, "x");
    c.write(gone, "x");
    c.write(folderGone, "x");
    c.write("relative-name.c", "x");

    std::map<std::string, bool> missing;
    for (const auto& a : c.build(true).artifacts) missing[a.path] = a.missing;
    EXPECT_EQ(missing, (std::map<std::string, bool>{
                           {present, false}, {gone, true}, {folderGone, false}, {"relative-name.c", false}}));
    for (const auto& a : c.build(false).artifacts) EXPECT_FALSE(a.missing);
}

TEST(UnifiedDiff, HunksFromPatchTexts) {
    using Pairs = std::vector<EditPair>;
    const struct {
        const char* name;
        std::string patch;
        Pairs want;
    } cases[] = {
        {"two @@ sections with headers",
         "diff --git a/f.c b/f.c\nindex 1..2 100644\n--- a/f.c\n+++ b/f.c\n"
         "@@ -1,3 +1,3 @@\n ctx1\n-old1\n+new1\n ctx2\n@@ -10,2 +10,2 @@ fn()\n-old2\n+new2\n tail",
         {{"ctx1\nold1\nctx2", "ctx1\nnew1\nctx2"}, {"old2\ntail", "new2\ntail"}}},
        {"patch form", "*** Begin Patch\n*** Update File: a.py\n@@\n-x\n+y\n*** End Patch", {{"x", "y"}}},
        {"patch form, two files",
         "*** Begin Patch\n*** Update File: a\n@@\n-1\n+2\n*** Update File: b\n@@ def f\n-3\n+4\n*** End Patch",
         {{"1", "2"}, {"3", "4"}}},
        {"removed '-- ' and added '++ ' lines in a counted hunk",
         "--- a/q.sql\n+++ b/q.sql\n@@ -1,2 +1,2 @@\n--- old comment\n+++ x\n select 1;",
         {{"-- old comment\nselect 1;", "++ x\nselect 1;"}}},
        {"the same in a bare @@ hunk", "*** Update File: q.sql\n@@\n--- old comment\n+++ x\n select 1;",
         {{"-- old comment\nselect 1;", "++ x\nselect 1;"}}},
        {"two files of a unified diff",
         "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\ndiff --git a/y b/y\n--- a/y\n+++ b/y\n@@ -1 +1 @@\n-c\n+d\n",
         {{"a", "b"}, {"c", "d"}}},
        {"two files under bare @@", "--- a/x\n+++ b/x\n@@\n-a\n+b\n--- a/y\n+++ b/y\n@@\n-c\n+d",
         {{"a", "b"}, {"c", "d"}}},
        {"empty line ignored, single space counts", "@@\n-a\n\n \n+b", {{"a\n", "\nb"}}},
        {"+/- before any @@; context before them not", " ctx\n-a\n+b\n after", {{"a\nafter", "b\nafter"}}},
        {"no newline marker", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file",
         {{"a", "b"}}},
        {"headers only", "--- a/x\n+++ b/x\n", {}},
        {"empty", "", {}},
        {"counts that lie fall back to the line rules", "@@ -1,5 +1,5 @@\n-a\n+b\ndiff --git a/y b/y\n@@\n-c\n+d",
         {{"a", "b"}, {"c", "d"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(UnifiedDiff::hunks(c.patch), c.want) << c.name;

    ArtifactCollector collector;
    collector.patch(P, "@@ -1 +1 @@\n-a\n+b\n", 5.0);
    collector.patch(P, "not a patch");
    const Artifact* a = collector.artifact(P);
    EXPECT_EQ(a->hunks, (std::vector<DiffHunk>{{"a", "b", false, false}, {"", "", false, false}}));
    EXPECT_EQ(a->lastTouched, 5.0);
    EXPECT_EQ(collector.firstOp(P), "edit");
}

}  // namespace artifact_collector_tests
