// The insight widgets as the host draws them from the snapshot the application's bridge builds: over
// the sessions the readers find in the fixture homes, and over the agents' real homes (the shared real
// files). One sheet per kind, home and appearance, every size the kind is offered in, kept as
// thumbnails: the samples' sheets hold the strokes, these the real figures, names and lengths.
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "Corvane/Store/WidgetBridge.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "RealFilesFolder.h"
#include "Support/AppFakes.h"
#include "Support/HomeCopy.h"
#include "Support/ShotBaseline.h"
#include "WidgetSheet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <map>

namespace bridge_snapshot_shots_tests {

using namespace corvwidgets;
using corvane::testing::copyHome;
using corvane::testing::kRealFilesTime;
using ludrel::AgentID;

namespace {

namespace fs = std::filesystem;
using Found = std::map<AgentID, std::vector<ludrel::SessionSummary>>;

constexpr std::string_view kHome = "/home/dev";

// What every reader of the registry finds in each home, scanned at `now` from a copy whose files are
// dated `dated`.
Found scanHomes(const std::vector<fs::path>& homes, double dated, double now) {
    Found found;
    for (const fs::path& home : homes) {
        const ludrel::testing::TempDir copy;  // removes names that are not UTF-8 too
        copyHome(home, copy.path(), dated);
        ludrel::ProviderContext ctx;
        ctx.home = copy.path();
        ctx.now = now;
        for (const auto& reader : ludrel::ProviderRegistry::all())
            for (auto& s : reader->scan(ctx, {}).summaries()) {
                // The copy stands for the user's home: a folder in it reads as it would there, the
                // same in every run.
                if (s.cwd && s.cwd->rfind(copy.path() + "/", 0) == 0)
                    s.cwd = std::string(kHome) + s.cwd->substr(copy.path().size());
                found[reader->descriptor().id].push_back(std::move(s));
            }
    }
    return found;
}

// What the bridge writes over these sessions at `now`, read back from its file as the host reads it,
// with the agents' glyph images beside it in the widgets' folder. Its first pass asks for the usage
// figures; the second, 20 s later, writes them.
WidgetSnapshot writtenSnapshot(const Found& found, double now, const corvane::PublishedPages::Store& pages = {}) {
    corvane::testing::ModelRig rig;
    rig.clock.wall = now;
    for (const auto& [agent, sessions] : found) rig.addReader(agent).sessions = sessions;
    corvane::AppModel& model = rig.make();
    rig.pages.setStore(pages);
    model.start();
    rig.clock.drain();
    model.analytics().setCalendar(ludrel::Calendar::utc());
    corvane::WidgetBridge bridge;
    bridge.reloadAllTimelines = [] {};
    bridge.retireStaleHosts = [] {};
    bridge.start({model.feed(), model.liveTracker(), model.menuBar(), model.operations(), model.analytics(),
                  model.appContext()});
    rig.clock.advance(corvane::WidgetBridge::firstDelay + corvane::WidgetBridge::passInterval);
    auto read = WidgetStore::read();
    EXPECT_TRUE(read) << "the bridge wrote a snapshot the host reads";
    return read.value_or(WidgetSnapshot{});
}

// Every insight kind in each of its sizes, small and medium side by side, then large, then extra
// large; light and dark.
void expectSheets(const WidgetSnapshot& snapshot, double now, const QString& home) {
    const std::vector<std::string_view> islands(WidgetStore::islandKinds.begin(), WidgetStore::islandKinds.end());
    for (const auto& kind : host::widgetKinds()) {
        if (std::find(islands.begin(), islands.end(), kind.kind) != islands.end()) continue;
        shots::Sheet sheet{now};
        std::vector<shots::Sheet::Cell> narrow;
        for (WidgetFamily family : kind.sizes) {
            shots::Sheet::Cell cell{family, [&snapshot, family, k = kind.kind](QPainter& p, const QRectF& r,
                                                                              const WidgetContext& c, WidgetLink& l) {
                                        host::paintWidget(p, r, k, &snapshot, family, c, l);
                                    }};
            if (family == WidgetFamily::small || family == WidgetFamily::medium)
                narrow.push_back(cell);
            else
                sheet.rows.push_back({cell});
        }
        if (!narrow.empty()) sheet.rows.insert(sheet.rows.begin(), narrow);
        for (bool dark : {false, true})
            EXPECT_TRUE(corvane::testing::matchesBaseline(
                sheet.paint(dark), "widgets",
                QString::fromUtf8(kind.kind.data(), qsizetype(kind.kind.size())) + "-" + home + (dark ? "-dark" : "-light"),
                corvane::testing::ShotDetail::thumbnail))
                << kind.kind;
    }
}

}  // namespace

class BridgeSnapshotShots : public ::testing::Test {
protected:
    QTemporaryDir data;
    // The widgets' folder, and the glyphs the views look up there, in a folder of the test's own.
    ludrel::testing::ScopedEnv xdg{"XDG_DATA_HOME", data.path().toStdString()};
};

TEST_F(BridgeSnapshotShots, OverTheFixtureHomes) {
    // The fixtures' activity ends on the afternoon of 30 November 2025; the sheets are drawn at five
    // and the copies dated that morning, so that the sessions a reader dates by their file's time
    // (all alike) come after the dated ones and the newest cards have times of their own. The two
    // fixtures dated a year on are left out, so that no session ends in the future.
    const double now = 1'764'522'000;  // 2025-11-30 17:00 UTC
    const double dated = now - 9 * 3600;
    Found found = scanHomes(ludrel::testing::homesUnder(fs::path(TOVARIN_FIXTURES), false), dated, now);
    for (auto& [agent, sessions] : found)
        std::erase_if(sessions, [&](const ludrel::SessionSummary& s) { return s.updatedAt.value_or(0) > now; });
    std::erase_if(found, [](const auto& entry) { return entry.second.empty(); });
    ASSERT_GT(found.size(), 10u) << "most readers find their fixtures";

    // The application's own record of published pages, as the fixtures keep it.
    const std::string pages = ludrel::testing::readText(std::string(TOVARIN_FIXTURES) + "/published-pages/published-pages.json");

    const WidgetSnapshot s = writtenSnapshot(found, now, corvane::PublishedPages::decode(pages));
    ASSERT_TRUE(s.tiles && s.projects && s.year && s.hours && s.recent && s.published);
    EXPECT_EQ(s.tiles->size(), found.size());
    EXPECT_FALSE(s.recent->empty());
    EXPECT_FALSE(s.projects->empty());
    EXPECT_FALSE(s.published->empty());
    EXPECT_GT(s.year->activeDays, 10) << "the fixtures' year of activity";
    expectSheets(s, now, "fixture-homes");
}

TEST_F(BridgeSnapshotShots, OverTheRealHomes) {
    TOVARIN_NEEDS_REALFILES();
    const double now = kRealFilesTime + 3600;  // an hour after the last run, the same day
    const Found found = scanHomes(ludrel::testing::homesUnder(fs::path(TOVARIN_REALFILES), true), kRealFilesTime, now);
    ASSERT_TRUE(found.count(AgentID::claude) && found.count(AgentID::codex)) << found.size();

    const WidgetSnapshot s = writtenSnapshot(found, now);
    ASSERT_TRUE(s.tiles && s.projects && s.year && s.hours && s.recent && s.published && s.today);
    EXPECT_GT(s.today->tokens, 0) << "the runs were made today";
    EXPECT_GT(s.year->activeDays, 0);
    expectSheets(s, now, "real-homes");
}

}  // namespace bridge_snapshot_shots_tests
