/*
 * Checks the provider against real files: the tests that read data build a temporary home folder
 * with databases in it and point a ProviderContext at that folder. A scan's output is turned into
 * the cache for the next scan, so the incremental path runs over files that change in between. The
 * global folder and resume command tests need no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Ludrel/Providers/Crush/CrushFixture.h"
#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Util/FS.h"
#include "Support/FolderState.h"

namespace crush_provider_tests {

using namespace ludrel;
using namespace ludrel::testing;
namespace fs = std::filesystem;

namespace {

// The clock is fixed later than every timestamp in these tests, so no row lies in the future
// whatever day they run.
ProviderContext contextFor(const std::string& home) {
    ProviderContext c;
    c.home = home;
    c.now = 1.9e9;
    return c;
}

// Replaces a file that exists. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the file can be read at once.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The writer is local, so it is destroyed on return, before a provider opens the file.
void makeDatabase(const std::string& path, const std::string& rows = "") {
    fs::create_directories(fs::path(path).parent_path());
    SQLiteWriter w{path};
    w.exec(kCrushSchema);
    if (!rows.empty()) w.exec(rows);
}

// Sorted, so that a comparison does not depend on the order in which sources or sessions come
// back.
std::vector<std::string> ids(const ScanOutput& out) {
    std::vector<std::string> v;
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries) v.push_back(summary.nativeID());
    std::sort(v.begin(), v.end());
    return v;
}

// Makes the cache argument of the next scan from the result of the last one; on a repeated key the
// first source wins.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> c;
    for (const CachedSource& s : out.sources) c.emplace(s.key, s);
    return c;
}

// Points into the output's own summaries, so the result is good only while they live; null when no
// session has the id.
const SessionSummary* find(const ScanOutput& out, const std::string& id) {
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries)
            if (summary.nativeID() == id) return &summary;
    return nullptr;
}


constexpr const char* kRows =
    "INSERT INTO sessions (id, title, updated_at, created_at) VALUES ('s1', 'One', 1748856600, 1748856600),"
    " ('s2', 'Two', 1748856600, 1748856600);"
    "INSERT INTO messages (id, session_id, role, parts, created_at, updated_at) VALUES"
    " ('m1', 's1', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"first\"}}]', 1748856600, 1748856600),"
    " ('m2', 's2', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"second\"}}]', 1748856600, 1748856600);";

}  // namespace

TEST(CrushProvider, GlobalDataFolder) {
    ProviderContext ctx = contextFor("/home/me");
    EXPECT_EQ(CrushProvider::globalDataDir(ctx), "/home/me/.local/share/crush");
    // A value of nothing but spaces counts as unset.
    ctx.env["CRUSH_GLOBAL_DATA"] = "   ";
    EXPECT_EQ(CrushProvider::globalDataDir(ctx), "/home/me/.local/share/crush");
    ctx.env["CRUSH_GLOBAL_DATA"] = "  ~/crush-data \n";
    EXPECT_EQ(CrushProvider::globalDataDir(ctx), "/home/me/crush-data");
    // The override wins over the environment variable, which is still set here, and its tilde is
    // expanded too.
    ctx.overrides[AgentID::crush] = "~";
    EXPECT_EQ(CrushProvider::globalDataDir(ctx), "/home/me");
}

TEST(CrushProvider, DatabasesFromProjectsThenHome) {
    TempDir home;
    const std::string h = home.path();
    for (const char* db : {"/shop/.crush/crush.db", "/old/.crush/crush.db", "/.crush/crush.db", "/x/crush.db"})
        makeDatabase(h + db);
    // Two entries share one data_dir and give one database, under the first entry's path. An empty
    // data_dir means .crush inside the project. The entry without a path is skipped even though
    // ~/x/crush.db exists, and so are the empty path, the project with no database and the element
    // that is not an object.
    writeFile(h + "/.local/share/crush/projects.json",
              R"({"projects":[{"path":"~/shop","data_dir":"~/shop/.crush"},{"path":"/elsewhere","data_dir":"~/shop/.crush"},)"
              R"({"path":"~/old","data_dir":""},{"data_dir":"~/x"},{"path":""},{"path":"~/missing"},7]})");
    ProviderContext ctx = contextFor(h);
    const std::vector<CrushProvider::Database> want = {
        {h + "/shop/.crush/crush.db", h + "/shop"},
        {h + "/old/.crush/crush.db", h + "/old"},
        {h + "/.crush/crush.db", h},
    };
    EXPECT_EQ(CrushProvider::databases(ctx), want);

    const AgentInstallation inst = CrushProvider().detect(ctx);
    EXPECT_TRUE(inst.isInstalled);
    EXPECT_EQ(inst.note, "3 project databases");
    // The folder of projects.json comes first, then each database's folder in the order
    // databases() gives.
    EXPECT_EQ(CrushProvider().watchPaths(ctx),
              (std::vector<std::string>{h + "/.local/share/crush", h + "/shop/.crush", h + "/old/.crush", h + "/.crush"}));

    // Not JSON: only the home database.
    writeFile(h + "/.local/share/crush/projects.json", "{oops");
    ASSERT_EQ(CrushProvider::databases(ctx).size(), 1u);
    EXPECT_EQ(CrushProvider().detect(ctx).note, "1 project database");
    fs::remove(h + "/.crush/crush.db");
    const AgentInstallation bare = CrushProvider().detect(ctx);
    EXPECT_TRUE(bare.isInstalled);  // projects.json is there
    EXPECT_FALSE(bare.note);
    fs::remove_all(h + "/.local/share/crush");
    EXPECT_FALSE(CrushProvider().detect(ctx).isInstalled);
}

TEST(CrushProvider, ScansIncrementallyAndKeepsSessionsOfAFailedDatabase) {
    TempDir home;
    const std::string db = home.path() + "/.crush/crush.db";
    makeDatabase(db, kRows);
    const ProviderContext ctx = contextFor(home.path());
    const CrushProvider p;
    // Taken once the fixture's writer is gone, so a later difference comes from the scan.
    const auto before = ludrel::testing::folderState(home.path(), {.contents = true});

    const ScanOutput first = p.scan(ctx, {});
    EXPECT_EQ(ids(first), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(ludrel::testing::folderState(home.path(), {.contents = true}), before);  // nor a journal, -wal or -shm beside it
    EXPECT_EQ(find(first, "s1")->cwd, home.path());

    const ScanOutput again = p.scan(ctx, cacheOf(first));
    // The file is as the cache knows it, so nothing is parsed again, yet both sessions are still
    // reported.
    EXPECT_EQ(again.parsedCount, 0);
    EXPECT_EQ(ids(again), ids(first));

    {
        SQLiteWriter w{db};
        w.exec("INSERT INTO messages (id, session_id, role, parts, created_at, updated_at) VALUES"
               " ('m3', 's2', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"more\"}}]', 1748856700, 1748856700)");
    }
    const ScanOutput changed = p.scan(ctx, cacheOf(again));
    // Only s2 got a message, and the count is 1 although the database holds two sessions.
    EXPECT_EQ(changed.parsedCount, 1);
    EXPECT_EQ(find(changed, "s2")->promptCount, 2);

    // The database turns into something that is not SQLite: its sessions stay, one sentence says why.
    writeFile(db, std::string(4096, 'x'));
    // The sessions can only come from the cache passed in, as the file no longer holds any row.
    const ScanOutput broken = p.scan(ctx, cacheOf(changed));
    EXPECT_EQ(ids(broken), ids(changed));
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_NE(broken.errors[0].find(FS::displayPath(db)), std::string::npos) << broken.errors[0];
}

TEST(CrushProvider, TranscriptArtifactsAndGoneSessions) {
    TempDir home;
    const std::string db = home.path() + "/.crush/crush.db";
    makeDatabase(db, kRows);
    const ProviderContext ctx = contextFor(home.path());
    const CrushProvider p;
    const ScanOutput out = p.scan(ctx, {});
    const SessionSummary s1 = *find(out, "s1");
    const Transcript t = p.transcript(s1, ctx);
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].text, "first");
    EXPECT_TRUE(p.artifacts(s1, ctx).artifacts.empty());

    {
        SQLiteWriter w{db};
        w.exec("DELETE FROM messages WHERE session_id = 's1'; DELETE FROM sessions WHERE id = 's1'");
    }
    try {
        p.transcript(s1, ctx);
        FAIL() << "a deleted session has no transcript";
    } catch (const ProviderError& e) {
        EXPECT_EQ(e.kind(), ProviderError::Kind::notFound);
        EXPECT_STREQ(e.what(), "Session row is gone.");
    }
    SessionSummary keyless = s1;
    keyless.storage.key.reset();
    EXPECT_THROW(p.artifacts(keyless, ctx), ProviderError);
}

TEST(CrushProvider, ResumeCommand) {
    struct Case {
        std::string id;
        std::optional<std::string> cwd;
        std::optional<std::string> parent;
        std::optional<std::string> command;
    };
    // The directory is quoted only when it needs to be, and an empty one counts as none. A session
    // with a parent gets no command, nor does an id with a leading dash, which a command line
    // could take for options.
    const Case cases[] = {
        {"abc", "/p q", {}, "cd '/p q' && crush --session abc"},
        {"abc", {}, {}, "crush --session abc"},
        {"a b", "", {}, "crush --session 'a b'"},
        {"abc", "/p", "parent", {}},
        {"-rf", "/p", {}, {}},
    };
    const CrushProvider p;
    for (const Case& c : cases) {
        SessionSummary s(AgentID::crush, c.id, StorageRef{});
        s.cwd = c.cwd;
        s.parentID = c.parent;
        EXPECT_EQ(p.resumeCommand(s), c.command) << c.id;
    }
}

}  // namespace crush_provider_tests
