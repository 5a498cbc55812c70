// The Artifacts tab's lists and row texts over small reports.
#include <gtest/gtest.h>

#include "Corvane/Store/ArtifactList.h"

namespace artifact_list_tests {

using namespace corvane;
using namespace corvane::ArtifactList;
using ludrel::Artifact;
using ludrel::ArtifactKind;
using ludrel::HostedArtifact;

namespace {

Artifact file(std::string path, ArtifactKind kind = ArtifactKind::work) {
    Artifact a;
    a.path = std::move(path);
    a.kind = kind;
    return a;
}

// With no source the page stands alone; with one, it belongs to the file at that path. The id is
// copied rather than moved because the url is built from it afterwards.
HostedArtifact page(std::string id, std::optional<std::string> source = std::nullopt, std::optional<std::string> title = std::nullopt) {
    HostedArtifact p;
    p.id = id;
    p.url = "https://claude.ai/public/artifacts/" + id;
    p.source = std::move(source);
    p.title = std::move(title);
    return p;
}

// Files come before pages, each in list order, so one comparison checks both membership and order.
QStringList paths(const Lists& l) {
    QStringList out;
    for (const auto* a : l.files) out << QString::fromStdString(a->path);
    for (const auto* p : l.pages) out << QString::fromStdString(p->id);
    return out;
}

}  // namespace

TEST(ArtifactList, FileTypes) {
    // Case is ignored, and only the last suffix counts: a.tar.gz is ".gz". An extension without a
    // name of its own is shown in lower case with its dot. An empty path gives "Page", which
    // differs from a file name without a dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/README.MD", "Markdown"}, {"/p/build.XYZ", ".xyz"}, {"/p/Makefile", "No extension"}, {"", "Page"},
        {"/p/a.tar.gz", ".gz"},       {"/p/.env", "Env"},       {"/p/x.tsx", "TSX"},              {"/p/photo.JPEG", "Image"}};
    for (const auto& [path, type] : cases) EXPECT_EQ(fileType(path), type) << path;
}

TEST(ArtifactList, FiltersByKindTypeAndQueryAndAttachesPagesToTheirFiles) {
    ludrel::ArtifactReport r({file("/p/a.html"), file("/p/b.html"), file("/p/c.html"), file("/p/notes.md"),
                              file("/home/u/.claude/CLAUDE.md", ArtifactKind::memory), file("/tmp/x", ArtifactKind::scratch)},
                             {{"vcs", 1}, {"scratch", 3}, {"internal", 0}},
                             {page("p1", std::nullopt, "Weekly Report"), page("p2", "/p/a.html"), page("p3", "/p/a.html")});
    // Default filters show work files and hosted pages. The memory file is counted but not listed,
    // and the scratch file appears in neither the list nor these two counts.
    Lists l = lists(r, {});
    EXPECT_EQ(l.work, 4);
    EXPECT_EQ(l.memory, 1);
    EXPECT_EQ(paths(l), (QStringList{"/p/a.html", "/p/b.html", "/p/c.html", "/p/notes.md", "p1", "p2", "p3"}));
    // A page made from a file takes that file's type: three .html files plus p2 and p3 give 5.
    // Only p1, which has no source, counts as "Page".
    EXPECT_EQ(typeMenu(l.types), (std::vector<std::pair<QString, int64_t>>{{"HTML", 5}, {"Markdown", 1}, {"Page", 1}}));
    // The first page made from a path is the one its file row carries.
    EXPECT_EQ(l.pageBySource.at("/p/a.html")->id, "p2");

    Filters f;
    // Type and query must both match; the query ignores case and here finds the title "Weekly
    // Report".
    f.type = "Page";
    f.query = "WEEKLY";
    EXPECT_EQ(paths(lists(r, f)), (QStringList{"p1"}));
    f.query.clear();
    f.hosted = false;  // the chosen type no longer occurs: it waits
    l = lists(r, f);
    EXPECT_FALSE(l.activeType);
    EXPECT_EQ(l.files.size(), 4u);
    EXPECT_TRUE(l.pages.empty());
    // Hiding the pages empties their list but not this map, so file rows keep their page.
    EXPECT_EQ(l.pageBySource.at("/p/a.html")->id, "p2");
    f.memory = true;
    f.work = false;
    f.type.reset();
    EXPECT_EQ(paths(lists(r, f)), (QStringList{"/home/u/.claude/CLAUDE.md"}));

    // Reasons are ordered by count, largest first, and those with zero are left out. When only
    // zeros remain there is no note at all.
    EXPECT_EQ(*leftOutNote(r.skipped), "Left out: 3 scratch, 1 vcs");
    EXPECT_FALSE(leftOutNote({{"internal", 0}}));
    // Equal counts fall back to the name, compared with case: "CSS" comes before "a".
    EXPECT_EQ(typeMenu({{"HTML", 2}, {"CSS", 2}, {"a", 2}})[0].first, "CSS");
    // A report that has files gets a different message from one where everything was skipped.
    EXPECT_EQ(emptyState(r).first, "Nothing to show");
    EXPECT_EQ(emptyState(ludrel::ArtifactReport({}, {{"scratch", 2}})).first, "No files produced");
    EXPECT_EQ(countText(1, "page"), "1 page");
    EXPECT_EQ(countText(2, "file"), "2 files");
}

TEST(ArtifactList, FileRowTexts) {
    struct Case {
        bool created, deleted;
        std::string icon;
        Tint ink;
    };
    // Deletion decides the icon even for a created file, while the tint depends on creation alone:
    // a file both created and deleted gets a trash icon in the success colour.
    for (const Case& c : {Case{true, false, "doc.badge.plus", Tint::success}, Case{true, true, "trash", Tint::success},
                          Case{false, true, "trash", Tint::accent}, Case{false, false, "doc.badge.ellipsis", Tint::accent}}) {
        Artifact a = file("/p/x.swift");
        a.created = c.created;
        a.deleted = c.deleted;
        EXPECT_EQ(fileIcon(a), c.icon);
        EXPECT_EQ(fileIconTint(a), c.ink);
    }
    Artifact a = file("/p/x.swift", ArtifactKind::config);
    // A zero count drops its part together with the separator, and each count picks its own
    // singular or plural.
    const std::tuple<int, int, const char*> ops[] = {{1, 3, "1 write · 3 edits"}, {0, 1, "1 edit"}, {2, 0, "2 writes"}, {0, 0, ""}};
    for (const auto& [writes, edits, text] : ops) {
        a.writes = writes;
        a.edits = edits;
        EXPECT_EQ(operationsText(a), text);
    }
    a.linesRemoved = 5;
    EXPECT_EQ(addedText(a), "");
    EXPECT_EQ(removedText(a), "\u22125");
    a.created = true;
    a.missing = true;
    HostedArtifact p = page("p", "/p/x.swift", "Weekly report");
    p.versions.resize(1);
    // Chip order is fixed: the kind comes first and the published page last. The page's tip
    // mentions versions only from the second one on.
    auto chips = fileChips(a, &p, "claude.ai");
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0], (ChipText{"config", std::nullopt, Tint::accent2, {}}));
    EXPECT_EQ(chips[2].text, "gone");
    EXPECT_EQ(chips[3].tip, "Published as “Weekly report”");
    p.versions.resize(2);
    EXPECT_EQ(fileChips(a, &p, "claude.ai")[3].tip, "Published as “Weekly report” · 2 versions");
    // A plain work file without a page gets no chips.
    EXPECT_EQ(fileChips(file("/w"), nullptr, "claude.ai").size(), 0u);

    // Empty content counts as none, so there is no heading.
    a.content = "";
    EXPECT_FALSE(previewHeading(a));
    a.content = "x";
    a.contentTruncated = true;
    a.lines = 800;
    EXPECT_EQ(*previewHeading(a), "Content written (preview) · 800 lines");
    a.lines = 1;
    a.contentTruncated = false;
    EXPECT_EQ(*previewHeading(a), "Content written · 1 lines");
    // Only 12 of 30 hunks are held, hence "Latest"; when all are held, the total alone is shown.
    a.hunks.resize(12);
    a.totalHunks = 30;
    EXPECT_EQ(*hunksHeading(a), "Latest 12 of 30 edits");
    a.hunks.resize(1);
    a.totalHunks = 1;
    EXPECT_EQ(*hunksHeading(a), "1 edit");
}

TEST(ArtifactList, HunkRows) {
    using R = HunkRow;
    const QString minus = QStringLiteral("\u2212");
    const R cut{" ", "… (truncated)", Tint::muted};
    struct Case {
        ludrel::DiffHunk hunk;
        std::vector<R> rows;
    };
    // Old rows come before new ones, and each side's truncation row follows its own text.
    // Splitting keeps the piece after a final line break, so "a\n" gives the rows "a" and "", but
    // an empty side gives none.
    const Case cases[] = {
        {{"", "word", false, false}, {{"+", "word", Tint::success}}},
        {{"", "", false, false}, {}},
        {{"a\n", "", false, false}, {{minus, "a", Tint::danger}, {minus, "", Tint::danger}}},
        {{"\n", "b", false, false}, {{minus, "", Tint::danger}, {minus, "", Tint::danger}, {"+", "b", Tint::success}}},
        {{"x", "y", true, true}, {{minus, "x", Tint::danger}, cut, {"+", "y", Tint::success}, cut}},
        {{"", "", true, false}, {cut}},
        // A byte that is no UTF-8 shows as the replacement character, never as anything else.
        {{std::string("a\xff"), "", false, false}, {{minus, "a\uFFFD", Tint::danger}}},
    };
    for (const Case& c : cases) EXPECT_EQ(hunkRows(c.hunk), c.rows) << c.hunk.old << "|" << c.hunk.new_;
}

TEST(ArtifactList, PageRowTexts) {
    HostedArtifact p = page("p");
    EXPECT_EQ(pageSubtitle(p), "claude.ai/public/artifacts/p");
    p.url = "http://x.example/https://y";
    EXPECT_EQ(pageSubtitle(p), "http://x.example/y");
    // A summary that is set replaces the address even when it is empty.
    p.summary = "";
    EXPECT_EQ(pageSubtitle(p), "");
    EXPECT_EQ(versionCountText(p), "0 versions");
    p.versions = {{1, std::nullopt, std::nullopt}};
    EXPECT_EQ(versionCountText(p), "Published once");
    // Versions are stored oldest first and shown newest first. One without a number takes its
    // stored position counted from 1, so the third becomes v3 and the first v1, while the second
    // keeps its own 7. Only the newest row carries the true flag.
    p.versions = {{std::nullopt, "first", 10.0}, {7, std::nullopt, 20.0}, {std::nullopt, std::nullopt, std::nullopt}};
    EXPECT_EQ(versionCountText(p), "3 versions");
    const auto rows = versionRows(p);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (VersionRow{"v3", "", std::nullopt, true}));
    EXPECT_EQ(rows[1], (VersionRow{"v7", "", 20.0, false}));
    EXPECT_EQ(rows[2], (VersionRow{"v1", "first", 10.0, false}));
}

}  // namespace artifact_list_tests
