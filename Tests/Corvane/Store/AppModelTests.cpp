// Start-up, rescan scheduling and publishing of the root state, driven by a fake clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <fstream>

#include "Corvane/Store/AISummaries.h"
#include "Support/AppFakes.h"

namespace app_model_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// Fills the index with one reader's sessions, the way an earlier run of the application left it.
void seedIndex(ModelRig& rig, FakeProvider& reader) {
    rig.index->scan(reader, ludrel::ProviderContext{});
    ASSERT_TRUE(rig.index->flush());
    reader.scans = 0;
}

}  // namespace

TEST(AppModelStartup, CachedSessionsAreShownBeforeTheFirstScanReadsAFile) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    rig.addReader(AgentID::codex, /*installed*/ false);
    auto& gemini = rig.addReader(AgentID::gemini);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 100), makeSession(AgentID::claude, "b", rig.clock.wall - 50)};
    AppModel& model = rig.make();
    seedIndex(rig, claude);
    claude.sessions.push_back(makeSession(AgentID::claude, "c", rig.clock.wall - 10));

    // The scans are held so the state between first paint and first scan can be looked at.
    rig.clock.holdBackground = true;
    model.start();
    model.start();  // a second start does nothing
    rig.clock.drain();
    EXPECT_TRUE(model.feed().detected());
    EXPECT_EQ(model.feed().installedAgents(), (std::vector<AgentID>{AgentID::claude, AgentID::gemini}));
    EXPECT_EQ(model.feed().installations().size(), 3u);
    EXPECT_EQ(model.feed().existingStore(AgentID::codex), nullptr);

    // Cached reads, then their prepares; no reader has scanned yet.
    while (rig.clock.heldBackground() > 0 && model.feed().scanning().empty()) rig.clock.releaseBackground();
    EXPECT_EQ(claude.scans.load(), 0);
    EXPECT_EQ(model.feed().store(AgentID::claude).sessions().size(), 2u);
    EXPECT_EQ(model.feed().indexing(), std::set<AgentID>{AgentID::gemini});  // its store is still empty

    QSignalSpy finished(&model, &AppModel::bootstrapFinished);
    rig.clock.holdBackground = false;
    rig.clock.releaseBackground();
    rig.clock.advance(0.1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(claude.scans.load(), 1);
    EXPECT_EQ(gemini.scans.load(), 1);
    EXPECT_TRUE(model.feed().indexing().empty());
    // Claude had sessions, so its scan went through the batch: three sessions now.
    EXPECT_EQ(model.feed().store(AgentID::claude).sessions().size(), 3u);
    EXPECT_TRUE(rig.limits->started());
}

// The cached reads start within start(), so they overlap with building the window; each agent's read
// and preparation is one worker step, and all of them are under way at once.
TEST(AppModelStartup, CachedReadsOfEveryInstalledAgentStartWithinStart) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    rig.addReader(AgentID::codex, /*installed*/ false);
    auto& gemini = rig.addReader(AgentID::gemini);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 100)};
    gemini.sessions = {makeSession(AgentID::gemini, "g", rig.clock.wall - 100)};
    AppModel& model = rig.make();
    seedIndex(rig, claude);
    seedIndex(rig, gemini);

    rig.clock.holdBackground = true;
    QSignalSpy queued(&model.feed(), &SessionFeed::firstPaintQueued);
    model.start();
    EXPECT_TRUE(model.feed().detected());
    // Account discovery, then one step reading claude's and gemini's cached lists in turn (not the
    // absent codex's); each list is prepared in a step of its own.
    EXPECT_EQ(rig.clock.heldBackground(), 2u);
    EXPECT_TRUE(rig.accounts.found().empty()) << "no folder is listed on the main thread";

    EXPECT_EQ(queued.count(), 0);
    rig.clock.releaseBackground();
    EXPECT_EQ(model.feed().store(AgentID::claude).sessions().size(), 1u);
    EXPECT_EQ(model.feed().store(AgentID::gemini).sessions().size(), 1u);
    EXPECT_EQ(queued.count(), 1);
    // The first screen's list went first; the full one followed it into the store.
    EXPECT_TRUE(model.feed().store(AgentID::claude).listed()->complete);
    EXPECT_EQ(model.feed().scanning(), (std::set<AgentID>{AgentID::claude, AgentID::gemini}));  // first scans follow
    EXPECT_EQ(claude.scans.load() + gemini.scans.load(), 0);
}

// A list that waits for the user to stop scrolling is replaced by the agent's next one; the first
// scans, which wait for every cached list, still start once the last one is applied.
TEST(AppModelStartup, CachedListsHeldByScrollingStillLeadToTheFirstScans) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 100)};
    AppModel& model = rig.make();
    seedIndex(rig, claude);

    rig.scrolling = true;
    model.start();
    rig.clock.advance(0.01);
    EXPECT_TRUE(model.feed().store(AgentID::claude).sessions().empty());
    EXPECT_TRUE(model.feed().scanning().empty());

    rig.scrolling = false;
    rig.clock.advance(1);
    EXPECT_EQ(model.feed().store(AgentID::claude).sessions().size(), 1u);
    EXPECT_TRUE(model.feed().store(AgentID::claude).listed()->complete);
    EXPECT_EQ(claude.scans.load(), 1);
}

TEST(AppModelStartup, DisabledAgentGetsNoStoreAndNoScan) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    auto& codex = rig.addReader(AgentID::codex);
    AppModel& model = rig.make();
    rig.prefs->setDisabledAgents({AgentID::codex});
    model.start();
    rig.clock.advance(1);
    EXPECT_EQ(model.feed().installedAgents(), std::vector<AgentID>{AgentID::claude});
    EXPECT_TRUE(model.feed().installations().at(AgentID::codex).isInstalled);
    EXPECT_EQ(codex.scans.load(), 0);
    EXPECT_EQ(claude.scans.load(), 1);
    EXPECT_EQ(model.feed().existingStore(AgentID::codex), nullptr);
}

// Once every installed agent was scanned, summaries of sessions the index no longer holds are dropped;
// an agent that is not installed keeps its summaries.
TEST(AppModelStartup, SummariesOfSessionsGoneFromTheIndexArePrunedAfterTheFirstScans) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    rig.addReader(AgentID::codex, /*installed*/ false);
    claude.sessions = {makeSession(AgentID::claude, "kept", rig.clock.wall - 100)};
    const std::string kept = claude.sessions[0].id();
    const auto entry = [] { return ludrel::SummaryEntry{.text = "t", .at = 1714557600, .messages = 3}; };
    {
        std::ofstream out(rig.dir.filePath("ai-summaries.json").toStdString());
        out << ludrel::SummariesFile::encode({{kept, entry()}, {"claude:gone", entry()}, {"codex:other", entry()}});
    }
    AISummaries::Services services;
    services.scheduler = &rig.clock;
    services.supportDirectory = rig.dir.path().toStdString();
    AISummaries summaries(std::move(services));
    AppContext context = rig.make().appContext();
    context.summaries = &summaries;
    AppModel model(std::move(context));
    QSignalSpy finished(&model, &AppModel::bootstrapFinished);
    model.start();
    rig.clock.advance(1);
    ASSERT_EQ(finished.count(), 1);
    rig.clock.drain();
    std::set<std::string> left;
    for (const auto& [id, e] : summaries.entries()) left.insert(id);
    EXPECT_EQ(left, (std::set<std::string>{kept, "codex:other"}));
}

class RescanScheduling : public ::testing::Test {
protected:
    void SetUp() override {
        a = &rig.addReader(AgentID::claude);
        b = &rig.addReader(AgentID::codex);
        a->sessions = {makeSession(AgentID::claude, "x", rig.clock.wall)};
        b->sessions = {makeSession(AgentID::codex, "y", rig.clock.wall)};
        model = &rig.make();
        model->start();
        rig.clock.advance(0.01);
        a->scans = 0;
        b->scans = 0;
    }
    ModelRig rig;
    FakeProvider* a = nullptr;
    FakeProvider* b = nullptr;
    AppModel* model = nullptr;
};

TEST_F(RescanScheduling, BurstOfRequestsGivesOneScanAfterTheLast) {
    rig.clock.advance(30);  // well past any back-off
    a->scans = 0;
    for (int i = 0; i < 3; ++i) {
        model->feed().scheduleRescan(AgentID::claude, 0.6);
        rig.clock.advance(0.2);
    }
    EXPECT_EQ(a->scans.load(), 0);
    rig.clock.advance(0.39);
    EXPECT_EQ(a->scans.load(), 0);
    rig.clock.advance(0.02);
    EXPECT_EQ(a->scans.load(), 1);
    rig.clock.advance(5);
    EXPECT_EQ(a->scans.load(), 1);
}

TEST_F(RescanScheduling, SteadyStreamOfChangesStillGetsARescanWithinABoundedDelay) {
    rig.clock.advance(30);
    a->scans = 0;
    // A change every 0.3 s for 10 s: a pure debounce would never fire.
    for (int i = 0; i < 34; ++i) {
        model->feed().scheduleRescan(AgentID::claude, 0.6);
        rig.clock.advance(0.3);
    }
    EXPECT_GE(a->scans.load(), 3);
    EXPECT_EQ(a->overlaps.load(), 0);
}

TEST_F(RescanScheduling, BackOffFollowsTheAgentsOwnLastScan) {
    a->duration = 2.0;
    model->feed().scheduleRescan(AgentID::claude, 0);
    rig.clock.advance(0.01);
    ASSERT_EQ(a->scans.load(), 1);
    rig.clock.advance(1.0);  // the 2-s scan ended 1 s ago
    model->feed().scheduleRescan(AgentID::claude, 0.6);
    ASSERT_TRUE(model->feed().rescanDueAt(AgentID::claude));
    EXPECT_NEAR(*model->feed().rescanDueAt(AgentID::claude) - rig.clock.wall, 7.0, 1e-6);

    // Codex is not held back by Claude's back-off.
    model->feed().scheduleRescan(AgentID::codex, 0);
    rig.clock.advance(0.01);
    EXPECT_EQ(b->scans.load(), 1);
    EXPECT_EQ(a->scans.load(), 1);
    rig.clock.advance(7.0);
    EXPECT_EQ(a->scans.load(), 2);
}

TEST_F(RescanScheduling, ShortPastScanWaitsOnlyTheRequestedDelay) {
    a->duration = 0.1;
    model->feed().scheduleRescan(AgentID::claude, 0);
    rig.clock.advance(5.0);
    model->feed().scheduleRescan(AgentID::claude, 0.6);
    EXPECT_NEAR(*model->feed().rescanDueAt(AgentID::claude) - rig.clock.wall, 0.6, 1e-6);
}

TEST_F(RescanScheduling, AgentsDueTogetherScanInOneGroup) {
    rig.clock.advance(30);
    model->feed().scheduleRescan(AgentID::claude, 0.6);
    model->feed().scheduleRescan(AgentID::codex, 0);
    rig.clock.advance(0.01);
    EXPECT_EQ(a->scans.load(), 1);
    EXPECT_EQ(b->scans.load(), 1);
}

TEST_F(RescanScheduling, RequestDuringAScanGivesExactlyOneFollowUp) {
    rig.clock.advance(30);
    rig.clock.holdBackground = true;
    model->feed().scheduleRescan(AgentID::claude, 0);
    rig.clock.advance(0.01);
    ASSERT_EQ(model->feed().scanning(), std::set<AgentID>{AgentID::claude});
    model->feed().scheduleRescan(AgentID::claude, 0.6);
    rig.clock.advance(1.0);  // the new task finds the scan still running
    EXPECT_EQ(model->feed().scanning(), std::set<AgentID>{AgentID::claude});
    rig.clock.holdBackground = false;
    rig.clock.releaseBackground();
    rig.clock.advance(10);
    EXPECT_EQ(a->scans.load(), 2);
    EXPECT_EQ(a->overlaps.load(), 0);
}

TEST_F(RescanScheduling, EveryEighthClockTickRescansEveryAgent) {
    a->scans = 0;
    rig.clock.advance(15 * 7 + 1);
    EXPECT_EQ(a->scans.load(), 0);
    rig.clock.advance(15);
    EXPECT_EQ(a->scans.load(), 1);
    EXPECT_EQ(b->scans.load(), 1);
    rig.clock.advance(15 * 8);
    EXPECT_EQ(a->scans.load(), 2);
}

// ---- publishing ----

class Publishing : public ::testing::Test {
protected:
    void SetUp() override {
        reader = &rig.addReader(AgentID::claude);
        model = &rig.make();
        model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "seed", rig.clock.wall)});
        rig.clock.drain();
    }
    ModelRig rig;
    FakeProvider* reader = nullptr;
    AppModel* model = nullptr;
};

TEST_F(Publishing, FirstBatchRunsAtOnceLaterOnesKeepTheGap) {
    AgentStore& store = model->feed().store(AgentID::claude);
    ASSERT_EQ(store.version(), 1);
    model->feed().enqueuePublish(AgentID::claude, {makeSession(AgentID::claude, "a", rig.clock.wall)});
    rig.clock.advance(0);
    EXPECT_EQ(store.version(), 2);

    model->feed().enqueuePublish(AgentID::claude, {makeSession(AgentID::claude, "b", rig.clock.wall)});
    model->feed().enqueuePublish(AgentID::claude, {makeSession(AgentID::claude, "c", rig.clock.wall)});
    rig.clock.advance(1.49);
    EXPECT_EQ(store.version(), 2);
    rig.clock.advance(0.02);
    EXPECT_EQ(store.version(), 3);  // one publish, with the newest list
    ASSERT_EQ(store.sessions().size(), 1u);
    EXPECT_EQ(store.sessions()[0].nativeID(), "c");

    rig.clock.active = false;  // in the background the gap is 6 s
    model->feed().enqueuePublish(AgentID::claude, {makeSession(AgentID::claude, "d", rig.clock.wall)});
    rig.clock.advance(5.9);
    EXPECT_EQ(store.version(), 3);
    rig.clock.advance(0.2);
    EXPECT_EQ(store.version(), 4);
}

TEST_F(Publishing, OvertakenResultIsDroppedAndUnchangedListChangesNothing) {
    AgentStore& store = model->feed().store(AgentID::claude);
    QSignalSpy dataVersion(&model->feed(), &SessionFeed::dataVersionChanged);
    rig.clock.holdBackground = true;
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "old", rig.clock.wall)});
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "new", rig.clock.wall)});
    rig.clock.releaseBackground();
    ASSERT_EQ(store.sessions().size(), 1u);
    EXPECT_EQ(store.sessions()[0].nativeID(), "new");
    EXPECT_EQ(store.version(), 2);
    EXPECT_EQ(dataVersion.count(), 1);

    rig.clock.holdBackground = false;
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "new", rig.clock.wall)});
    rig.clock.drain();
    EXPECT_EQ(store.version(), 2);
    EXPECT_EQ(dataVersion.count(), 1);
}

TEST_F(Publishing, ApplyWaitsWhileTheUserScrolls) {
    AgentStore& store = model->feed().store(AgentID::claude);
    rig.scrolling = true;
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "a", rig.clock.wall)});
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "b", rig.clock.wall)});
    rig.clock.drain();
    EXPECT_EQ(store.version(), 1);
    rig.scrolling = false;
    rig.clock.advance(0.2);
    EXPECT_EQ(store.version(), 2);
    EXPECT_EQ(store.sessions()[0].nativeID(), "b");
}

TEST_F(Publishing, ClaudePagesAreNotedOnlyWhenTheListChanged) {
    const int before = rig.pages.notedCount();
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "seed", rig.clock.wall)});
    rig.clock.drain();
    EXPECT_EQ(rig.pages.notedCount(), before);
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "other", rig.clock.wall),
                                     makeSession(AgentID::claude, "third", rig.clock.wall - 1)});
    rig.clock.drain();
    EXPECT_EQ(rig.pages.notedCount(), before + 1);
    EXPECT_EQ(rig.pages.lastNotedSessions(), 2u);

    // A list the store holds already by the time it is delivered: nothing is applied, and the record
    // is still given the store's list rather than the prepared one the store took apart.
    rig.clock.holdBackground = true;
    model->feed().publish(AgentID::claude, {makeSession(AgentID::claude, "same", rig.clock.wall)});
    AgentStore& store = model->feed().store(AgentID::claude);
    store.apply(AgentStore::prepare({makeSession(AgentID::claude, "same", rig.clock.wall)}, {},
                                    store.options(rig.clock.wall)),
                rig.clock.wall);
    rig.clock.releaseBackground();
    EXPECT_EQ(rig.pages.lastNotedSessions(), 1u);
}

TEST(AppModelWatchers, AFolderNotMadeYetIsWatchedThroughItsParent) {
    ModelRig rig;
    auto& codex = rig.addReader(AgentID::codex);
    QDir().mkpath(rig.dir.filePath("codex-home/archived"));
    codex.watch = {rig.dir.filePath("codex-home/sessions").toStdString(), rig.dir.filePath("codex-home/archived").toStdString(),
                   rig.dir.filePath("nowhere/at/all").toStdString()};
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(0.1);
    EXPECT_EQ(model.feed().watchedPaths(AgentID::codex),
              (std::vector<std::string>{rig.dir.filePath("codex-home").toStdString(),
                                        rig.dir.filePath("codex-home/archived").toStdString()}));
}

TEST(AppModelQuit, FlushSavesTheIndexWithinTheBound) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(1);
    EXPECT_TRUE(rig.index->hasUnsavedChanges());
    EXPECT_TRUE(model.flushBeforeQuit(2.0));
    EXPECT_FALSE(rig.index->hasUnsavedChanges());
}

}  // namespace app_model_tests
