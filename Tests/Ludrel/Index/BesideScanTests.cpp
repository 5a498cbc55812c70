// A part of a scan run beside the rest: it gives back what it found or threw, under the scopes the
// caller has open, whichever thread ran it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "Ludrel/Index/BesideScan.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/ScanProgress.h"
#include "Ludrel/Index/WorkerPool.h"

namespace beside_scan_tests {

using namespace ludrel;

// The job waits for a value the caller gives only after it started the job (as a database's read
// waits for the task ids), counts into the caller's progress and sees its stop flag and cutoff.
// The job is given a while to start on a worker; one that did not (a machine of one processor, a
// busy pool) runs on the caller, and must see the same.
TEST(BesideScan, RunsUnderTheCallersScopesAndWaitsForItsValue) {
    ScanProgress progress;
    const std::atomic<bool> stop{false};
    const FileScanner::StopScope stopping(&stop);
    const FileScanner::ResumeCutoffScope recent(1'700'000'000.0);
    const ScanProgress::Scope counting(progress, AgentID::kilo);

    std::promise<int> given;
    std::shared_future<int> value = given.get_future().share();
    std::promise<void> started;
    const std::atomic<bool>* seenStop = nullptr;
    double seenCutoff = 0;
    BesideScan beside([&, value] {
        started.set_value();
        seenStop = FileScanner::StopScope::current();
        seenCutoff = FileScanner::ResumeCutoffScope::current();
        ScanProgress::Tally::current().found(3);
        ScanOutput out;
        out.sources.emplace_back("key", std::to_string(value.get()), std::vector<SessionSummary>{});
        out.parsedCount = 1;
        return out;
    });
    if (WorkerPool::activeProcessorCount() > 1) started.get_future().wait_for(std::chrono::seconds(5));
    given.set_value(42);
    const ScanOutput out = beside.result();
    ASSERT_EQ(out.sources.size(), 1u);
    EXPECT_EQ(out.sources[0].fingerprint, "42");
    EXPECT_EQ(out.parsedCount, 1);
    EXPECT_EQ(seenStop, &stop);
    EXPECT_EQ(seenCutoff, 1'700'000'000.0);
    EXPECT_EQ(progress.running().at(AgentID::kilo).total, 3);
}

// What the job throws comes out of result(); outside the caller's scopes the job saw none.
TEST(BesideScan, PassesOnWhatTheJobThrew) {
    std::optional<const std::atomic<bool>*> seenStop;
    BesideScan beside([&]() -> ScanOutput {
        seenStop = FileScanner::StopScope::current();
        throw std::runtime_error("the store went away");
    });
    try {
        beside.result();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the store went away");
    }
    EXPECT_EQ(seenStop, std::optional<const std::atomic<bool>*>(nullptr));
}

// A job the caller keeps (a first scan, whose reads would peak together) runs in result(), on the
// caller's thread, and not before.
TEST(BesideScan, AJobKeptByTheCallerRunsInResult) {
    std::atomic<bool> ran{false};
    std::thread::id where;
    BesideScan kept([&] {
        ran = true;
        where = std::this_thread::get_id();
        return ScanOutput{};
    }, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);
    kept.result();
    EXPECT_TRUE(ran);
    EXPECT_EQ(where, std::this_thread::get_id());
}

}  // namespace beside_scan_tests
