// The session document over an injected reader, clock and scroll deferral.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <any>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/SessionDocument.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Support/AppFakes.h"

namespace session_document_tests {

using namespace corvane;
using corvane::testing::FakeScheduler;
using ludrel::SessionSummary;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

SessionSummary summary(int64_t size, std::optional<double> updated = 10.5, int64_t messages = 3) {
    SessionSummary s;
    s.sizeBytes = size;
    s.updatedAt = updated;
    s.messageCount = messages;
    return s;
}

ludrel::Transcript transcriptOf(int items) {
    ludrel::TranscriptBuilder b;
    for (int i = 0; i < items; ++i) b.add(i % 2 ? Kind::assistant : Kind::user, "turn " + std::to_string(i));
    return b.build();
}

// A document over a scripted reader: each read returns `items` items (or throws `failWith`), and
// takes `readSeconds` of the fake clock.
struct Rig {
    FakeScheduler clock;
    int reads = 0;
    int items = 2;
    double readSeconds = 0.2;
    std::optional<std::string> failWith;
    std::vector<int64_t> sizesRead;
    std::vector<std::function<void()>> deferred;
    bool deferHolds = false;
    int artifactReads = 0;
    int gitReads = 0;
    int digestBuilds = 0;
    std::unique_ptr<SessionDocument> doc;

    Rig() {
        SessionDocument::Services s;
        s.scheduler = &clock;
        s.parse = [this](const SessionSummary& sum, const ludrel::ProviderContext&, const std::optional<ludrel::TranscriptCursor>&) {
            ++reads;
            sizesRead.push_back(sum.sizeBytes);
            clock.addTime(readSeconds);
            if (failWith) throw ludrel::ProviderError(ludrel::ProviderError::Kind::notFound, *failWith);
            return ludrel::TranscriptRead{transcriptOf(items), std::nullopt};
        };
        s.readArtifacts = [this](const SessionSummary&, const ludrel::ProviderContext&) {
            ++artifactReads;
            return ludrel::ArtifactReport::empty();
        };
        s.defer = [this](const QString&, std::function<void()> work) {
            if (deferHolds) deferred.push_back(std::move(work));
            else work();
        };
        s.digest.readGit = [this](const SessionSummary&, const ludrel::Transcript&) {
            ++gitReads;
            return std::any(std::string("main"));
        };
        s.digest.build = [this](const SessionSummary& sum, const ludrel::Transcript* t, const ludrel::ArtifactReport*, const std::any&) {
            ++digestBuilds;
            return std::any(t ? int64_t(t->items.size()) : -sum.sizeBytes);
        };
        s.digest.same = [](const std::any& a, const std::any& b) {
            if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
            return std::any_cast<int64_t>(a) == std::any_cast<int64_t>(b);
        };
        doc = std::make_unique<SessionDocument>("claude:s1", std::move(s));
    }
};

}  // namespace

TEST(SessionDocument, Fingerprints) {
    EXPECT_EQ(SessionDocument::fingerprint(summary(900, 2.25, 7)), "900|2.25|7");
    EXPECT_EQ(SessionDocument::fingerprint(summary(900, 2.0, 7)), "900|2.0|7");
    EXPECT_EQ(SessionDocument::fingerprint(summary(900, std::nullopt, 7)), "900|0.0|7");
    EXPECT_EQ(SessionDocument::fingerprint(summary(1, 1750000000.125, 0)), "1|1750000000.125|0");
    EXPECT_EQ(SessionDocument::defaultReloadGap(0.2), 1.5);
    EXPECT_EQ(SessionDocument::defaultReloadGap(1.0), 4.0);
}

TEST(SessionDocument, FirstReadAppliesAtOnceAndSameFingerprintDoesNothing) {
    Rig r;
    r.deferHolds = true;  // the first result never waits for scrolling
    r.doc->load(summary(100));
    EXPECT_TRUE(r.doc->loading());
    r.clock.advance(0);
    EXPECT_FALSE(r.doc->loading());
    EXPECT_EQ(r.reads, 1);
    EXPECT_EQ(r.doc->version(), 1);
    EXPECT_EQ(r.doc->rows().size(), 2u);
    EXPECT_EQ(r.artifactReads, 1);
    r.clock.advance(10);
    r.doc->load(summary(100));
    r.clock.advance(10);
    EXPECT_EQ(r.reads, 1);
    EXPECT_EQ(r.doc->version(), 1);
}

TEST(SessionDocument, GapCoalescesAndLaterResultsWaitForScrolling) {
    Rig r;
    r.doc->load(summary(100));
    r.clock.advance(0);
    r.deferHolds = true;
    r.items = 4;
    r.doc->load(summary(200));
    r.clock.advance(0.5);
    r.doc->load(summary(300));  // replaces the waiting one
    r.clock.advance(0.5);
    EXPECT_EQ(r.reads, 1);
    r.clock.advance(1.0);  // 1.5 s after the first read finished
    EXPECT_EQ(r.sizesRead, (std::vector<int64_t>{100, 300}));
    EXPECT_EQ(r.doc->version(), 1);  // held while scrolling
    ASSERT_EQ(r.deferred.size(), 1u);
    r.deferred.front()();
    EXPECT_EQ(r.doc->version(), 2);
    EXPECT_EQ(r.doc->rows().size(), 4u);
}

TEST(SessionDocument, SummariesDuringAReadAndWhileHidden) {
    Rig r;
    r.clock.holdBackground = true;
    r.doc->load(summary(100));
    r.clock.advance(0);
    ASSERT_TRUE(r.doc->parsing());
    r.doc->load(summary(200));
    r.doc->load(summary(100));  // newest while reading: the one being read
    r.clock.releaseBackground();
    r.clock.advance(5);
    r.clock.releaseBackground();
    r.clock.advance(5);
    EXPECT_EQ(r.sizesRead, (std::vector<int64_t>{100}));

    r.doc->deactivate();
    r.doc->load(summary(400));
    r.doc->load(summary(500));
    r.clock.advance(5);
    r.clock.releaseBackground();
    EXPECT_EQ(r.reads, 1);
    r.doc->activate();
    r.clock.advance(0);
    r.clock.releaseBackground();
    EXPECT_EQ(r.sizesRead, (std::vector<int64_t>{100, 500}));

    // Without a transcript yet, a hidden document reads at once.
    Rig fresh;
    fresh.doc->deactivate();
    fresh.doc->load(summary(1));
    fresh.clock.advance(0);
    EXPECT_EQ(fresh.doc->version(), 1);
}

TEST(SessionDocument, FailureKeepsRowsAndWaitsTheGap) {
    Rig r;
    r.doc->load(summary(100));
    r.clock.advance(0);
    r.clock.advance(2);
    r.failWith = "The session file could not be read.";
    r.doc->load(summary(200));
    r.clock.advance(0);
    EXPECT_EQ(r.doc->error(), "The session file could not be read.");
    EXPECT_EQ(r.doc->rows().size(), 2u);
    EXPECT_EQ(r.doc->version(), 1);
    EXPECT_FALSE(r.doc->loading());
    // The same summary reads again, but only once the gap after the failed read has passed.
    r.doc->load(summary(200));
    r.clock.advance(1.0);
    EXPECT_EQ(r.reads, 2);
    r.failWith.reset();
    r.clock.advance(1.0);
    EXPECT_EQ(r.reads, 3);
    EXPECT_FALSE(r.doc->error());
    EXPECT_EQ(r.doc->version(), 2);

    // A failed first read: loading goes back to false, and nothing is shown.
    Rig first;
    first.failWith = "no";
    first.doc->load(summary(1));
    EXPECT_TRUE(first.doc->loading());
    first.clock.advance(0);
    EXPECT_FALSE(first.doc->loading());
    EXPECT_FALSE(first.doc->transcript());
}

TEST(SessionDocument, RemovedSessionsAndDigest) {
    Rig r;
    SessionSummary removed = summary(7);
    removed.removedAt = 5.0;
    r.doc->refreshDigest(removed);  // nothing before a transcript
    EXPECT_EQ(r.digestBuilds, 0);
    r.doc->load(removed);
    r.clock.advance(0);
    EXPECT_EQ(r.reads, 0);
    EXPECT_EQ(std::any_cast<int64_t>(r.doc->digest()), -7);

    Rig live;
    live.doc->load(summary(1));
    live.clock.advance(0);
    EXPECT_EQ(std::any_cast<int64_t>(live.doc->digest()), 2);
    EXPECT_EQ(live.gitReads, 1);
    for (int i = 2; i < 8; ++i) {
        live.clock.advance(5);
        live.doc->load(summary(i));
        live.clock.advance(0);
    }
    EXPECT_EQ(live.reads, 7);
    EXPECT_EQ(live.gitReads, 2);  // at most every 30 s
    // Reads go first: artifact reports and digests wait behind them.
    EXPECT_EQ(live.clock.lowPriority, live.artifactReads + live.digestBuilds);
    // Digest requests during a build coalesce into one more build.
    live.clock.holdBackground = true;
    int builds = live.digestBuilds;
    live.doc->refreshDigest(summary(1));
    live.doc->refreshDigest(summary(2));
    live.doc->refreshDigest(summary(3));
    live.clock.releaseBackground();
    live.clock.releaseBackground();
    EXPECT_EQ(live.digestBuilds, builds + 2);
    // A removed summary later keeps what was shown.
    SessionSummary gone = summary(99);
    gone.removedAt = 1.0;
    live.doc->load(gone);
    EXPECT_EQ(live.doc->rows().size(), 2u);
    EXPECT_EQ(std::any_cast<int64_t>(live.doc->digest()), 2);
}

TEST(SessionDocument, InitialTabRequestsAreUsedOnce) {
    SessionDetailState::requestInitialTab("a", DetailTab::artifacts);
    EXPECT_EQ(SessionDetailState::takeInitialTab("a"), DetailTab::artifacts);
    EXPECT_EQ(SessionDetailState::takeInitialTab("a"), std::nullopt);
    EXPECT_EQ(detailTabTitle(DetailTab::insights), "Insights");
}

// Work handed over at low priority waits while other work waits for a worker.
TEST(QtScheduler, LowPriorityWorkWaitsBehindOtherWork) {
    QObject context;
    QtScheduler scheduler(&context);
    QThreadPool* pool = &workerPool();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    std::mutex mutex;
    std::vector<std::string> order;
    auto record = [&](const char* what) {
        std::lock_guard lock(mutex);
        order.emplace_back(what);
    };
    scheduler.background([&] { gate.acquire(); });  // the one worker is busy
    scheduler.backgroundLow([&] { record("artifacts"); });
    scheduler.background([&] { record("read"); });
    gate.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(order, (std::vector<std::string>{"read", "artifacts"}));
    scheduler.close();
}

// Qt's painter runs pieces of a large fill on its own global pool and waits for them: work of ours that
// holds every worker (a long scan, a feed that does not answer) must not hold the painting thread too.
TEST(QtScheduler, PaintingNeverWaitsForWorkHeldOnTheWorkers) {
    QObject context;
    QtScheduler scheduler(&context);
    const int held = std::max(workerPool().maxThreadCount(), QThreadPool::globalInstance()->maxThreadCount()) + 2;
    std::mutex mutex;
    std::condition_variable changed;
    bool painted = false, released = false;
    for (int i = 0; i < held; ++i)
        scheduler.background([&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
        });
    // Only a failsafe for the failing case: without it a regression would hang the run instead of failing.
    std::thread failsafe([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return painted; });
        released = true;
        changed.notify_all();
    });
    QImage image(1600, 1600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 120, 220, 180));
        p.drawEllipse(QRectF(image.rect()).adjusted(3, 3, -3, -3));
        p.drawImage(QRectF(0, 0, 1200, 1200), image.scaled(900, 900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    bool paintedFirst = false;
    {
        std::lock_guard lock(mutex);
        paintedFirst = !released;
        painted = true;
    }
    changed.notify_all();
    failsafe.join();
    EXPECT_TRUE(paintedFirst) << "the painter waited for the workers' held work";
    EXPECT_GT(qAlpha(image.pixel(800, 800)), 180);  // the fill and the image drawn over it
    scheduler.close();
}

}  // namespace session_document_tests
