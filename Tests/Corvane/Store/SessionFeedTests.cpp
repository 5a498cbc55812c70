// What the session feed keeps of a scan besides its sessions: the reader's problems per agent and
// the index's reports about its files.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "Support/AppFakes.h"

namespace session_feed_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

TEST(SessionFeedProblems, EachScanReplacesItsAgentsProblemsAndACleanScanClearsThem) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    auto& codex = rig.addReader(AgentID::codex);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 10)};
    claude.errors = {"Couldn't read /x/a.jsonl: permission denied.", "Line 3 of /x/b.jsonl is longer than 64 MiB."};
    SessionFeed& feed = rig.make().feed();
    QSignalSpy changed(&feed, &SessionFeed::problemsChanged);

    rig.model->start();
    rig.clock.advance(0.1);
    EXPECT_EQ(feed.problems(AgentID::claude), claude.errors);
    EXPECT_TRUE(feed.problems(AgentID::codex).empty());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<AgentID>(), AgentID::claude);
    // The sessions of a scan with problems are still published.
    EXPECT_EQ(feed.store(AgentID::claude).sessions().size(), 1u);

    // The same sentences again: nothing to tell.
    feed.rescan(AgentID::claude);
    rig.clock.advance(0.1);
    EXPECT_EQ(changed.count(), 1);

    claude.errors.clear();
    codex.errors = {"Couldn't open state_5.sqlite: database is locked."};
    feed.rescan(AgentID::claude);
    feed.rescan(AgentID::codex);
    rig.clock.advance(0.1);
    EXPECT_TRUE(feed.problems(AgentID::claude).empty());
    EXPECT_EQ(feed.problems(AgentID::codex), codex.errors);
    EXPECT_EQ(changed.count(), 3);
}

TEST(SessionFeedProblems, ADamagedIndexFileIsReportedUntilDismissed) {
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    claude.sessions = {makeSession(AgentID::claude, "a", rig.clock.wall - 10)};
    SessionFeed& feed = rig.make().feed();
    // An index file that is not one: it is moved aside and read again, and the index says so once.
    QFile damaged(QString::fromStdString(rig.index->directory() + "/" + ludrel::SessionIndex::fileName(AgentID::claude)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a property list");
    damaged.close();
    QSignalSpy reports(&feed, &SessionFeed::indexReportsChanged);

    rig.model->start();
    rig.clock.advance(0.1);
    ASSERT_EQ(feed.indexReports().size(), 1u);
    EXPECT_NE(feed.indexReports().front().find("moved"), std::string::npos) << feed.indexReports().front();
    EXPECT_EQ(feed.store(AgentID::claude).sessions().size(), 1u);  // read again from the agent's files
    // The user is told as it happens.
    ASSERT_EQ(rig.toasts.size(), 1u);
    EXPECT_EQ(rig.toasts[0].first.toStdString(), feed.indexReports().front());
    EXPECT_EQ(rig.toasts[0].second, ToastKind::warning);

    // Told once: a later clean scan keeps the report, dismissing clears it.
    feed.rescan(AgentID::claude);
    rig.clock.advance(0.1);
    EXPECT_EQ(feed.indexReports().size(), 1u);
    EXPECT_TRUE(feed.problems(AgentID::claude).empty());
    EXPECT_EQ(rig.toasts.size(), 1u);
    feed.dismissIndexReports();
    EXPECT_TRUE(feed.indexReports().empty());
    EXPECT_EQ(reports.count(), 2);
}

}  // namespace session_feed_tests
