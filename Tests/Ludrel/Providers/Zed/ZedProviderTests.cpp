/*
 * Runs ZedProvider against a temporary home whose database holds one thread with an unreadable
 * zstd blob. One context and the summary that the scan finds pass through the steps: the scan
 * yields the summary, and the transcript, artifacts and live state are then asked for with it. The
 * path given to the hand-built summary is that of the same database.
 */
#include <gtest/gtest.h>

#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Providers/Zed/ZedProvider.h"

namespace zed_provider_tests {

using namespace ludrel;
using namespace ludrel::testing;

TEST(ZedProvider, DatabasesTranscriptsAndLinks) {
    TempDir home;
    const std::string standard = home.folder(".local/share/zed/threads") + "/threads.db";
    {
        // The writer lives only in this block, so it is destroyed before the provider opens the
        // file.
        SQLiteWriter w(standard);
        w.exec("CREATE TABLE threads (id TEXT PRIMARY KEY, summary TEXT, updated_at TEXT, data_type TEXT, data BLOB);"
               "INSERT INTO threads VALUES ('z', 'Packed', '2025-03-01T10:00:00Z', 'zstd', X'28B52FFD00');");
    }
    ProviderContext ctx = homeContext(home.path());
    ctx.overrides[AgentID::zed] = "~/.local/share/zed";  // the same file by its folder: read once
    EXPECT_EQ(ZedProvider::databases(ctx), std::vector<std::string>{standard});
    // An override that names a missing file adds no path and does not hide the standard one.
    ctx.overrides[AgentID::zed] = "~/missing.db";
    EXPECT_EQ(ZedProvider::databases(ctx), std::vector<std::string>{standard});

    ZedProvider zed;
    const ScanOutput out = zed.scan(ctx, {});
    const SessionSummary* found = nullptr;
    for (const CachedSource& s : out.sources)
        for (const SessionSummary& summary : *s.summaries) found = &summary;
    ASSERT_TRUE(found);
    const Transcript t = zed.transcript(*found, ctx);
    EXPECT_TRUE(t.items.empty());
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0], "This thread is stored zstd-compressed (data_type zstd) and could not be read (the data is "
                          "corrupt), so only its title, folders and times are shown.");
    EXPECT_TRUE(zed.artifacts(*found, ctx).artifacts.empty());

    // Id and path are right but the row key is left out, so transcript must throw instead of
    // falling back on the id.
    SessionSummary keyless(AgentID::zed, "z", StorageRef{StorageRef::Kind::sqliteRow, standard, {}, std::nullopt});
    try {
        zed.transcript(keyless, ctx);
        ADD_FAILURE();
    } catch (const ProviderError& e) {
        EXPECT_EQ(std::string(e.what()), "Thread reference is missing.");
    }
    keyless.cwd = "/work/my app";
    EXPECT_EQ(zed.openURL(keyless), "zed://file/work/my%20app");
    // A relative folder cannot form a file URL, so no link is offered.
    keyless.cwd = "work";
    EXPECT_FALSE(zed.openURL(keyless));

    // Live state follows the row's time alone.
    SessionSummary recent = *found;
    // Thirty seconds old with an empty process snapshot: the row's time must be enough for
    // running.
    recent.updatedAt = ctx.now - 30;
    const auto states = zed.liveStates(SessionList{recent}, ctx, ProcessSnapshot::empty());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.begin()->second, LiveState::running);
}

}  // namespace zed_provider_tests
